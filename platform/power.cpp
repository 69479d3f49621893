#include "platform/power.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>

extern char** environ;

namespace {
std::mutex g_fakeLock;
std::function<int(int)> g_fake;
} // namespace

int RequestSystemRestart(int reboot) {
    {
        std::lock_guard guard(g_fakeLock);
        if (g_fake) return g_fake(reboot);
    }
    // The system's own shutdown command gives the logged-in users their warning; its
    // shortest delay is one minute.
    char program[] = "shutdown";
    char mode[] = "-r";
    char off[] = "-P";
    char when[] = "+1";
    char* argv[] = {program, reboot ? mode : off, when, nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return 0;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}

void SetSystemRestartForTesting(std::function<int(int)> fake) {
    std::lock_guard guard(g_fakeLock);
    g_fake = std::move(fake);
}
