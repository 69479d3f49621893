/* Functions that the script tests declare with "extern" and call. */
#include <stdint.h>
#include <string.h>

static int32_t g_calls = 0;

int32_t AddLongs(int32_t a, int32_t b) { return a + b; }

/* Returns its argument, so a test sees what arrived. */
int32_t EchoLong(int32_t x) { return x; }

uint8_t Return200(void) { return 200; }

uint32_t AllBits(void) { return 0xFFFFFFFFu; }

double Mix(float f, int16_t w, double d) { return (double)f + w + d; }

/* The four doubles as one number (digit per element), then new values 0.5, 1.5 ... */
double TakeFour(double* a) {
    ++g_calls;
    const double seen = a[0] * 1000 + a[1] * 100 + a[2] * 10 + a[3];
    for (int i = 0; i < 4; ++i) a[i] = i + 0.5;
    return seen;
}

/* The length it received, then the text in capitals. */
int32_t Capitals(char* s) {
    ++g_calls;
    const int32_t length = (int32_t)strlen(s);
    for (char* p = s; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    return length;
}

/* Fills an eight-byte buffer without a terminating zero. */
void FillEight(char* s) {
    ++g_calls;
    memset(s, 'x', 8);
}

int32_t Calls(void) { return g_calls; }
