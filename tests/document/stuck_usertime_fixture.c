/* An outside time source that never answers: the program's start-up hangs on its first
   read of the clock, as it would on any call that never returns. It says so on standard
   output first, so that a test knows when the program is stuck. */
#include <unistd.h>

double GetTime(void) {
    static const char text[] = "stuck in GetTime\n";
    if (write(1, text, sizeof text - 1) < 0) {
    }
    for (;;)
        pause();
}
