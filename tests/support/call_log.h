/* The call log of the test libraries: each records the calls it receives with Log, and
 * the tests read the log back (and empty it) through the export "TestTakeLog"; and the
 * bounded wait with which a test learns that a call is held in the library. Included
 * once by each library's C source. */
#ifndef KELVARA_TESTS_SUPPORT_CALL_LOG_H
#define KELVARA_TESTS_SUPPORT_CALL_LOG_H

#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#define EXPORT __attribute__((visibility("default")))

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static char g_log[1 << 16];
static size_t g_used;

static void Log(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    pthread_mutex_lock(&g_lock);
    size_t length = strlen(line);
    if (g_used + length + 2 < sizeof g_log) {
        memcpy(g_log + g_used, line, length);
        g_used += length;
        g_log[g_used++] = '\n';
        g_log[g_used] = 0;
    }
    pthread_mutex_unlock(&g_lock);
}

/* Copies the log into the buffer and empties it. */
EXPORT void TestTakeLog(char* buffer, uint32_t size) {
    pthread_mutex_lock(&g_lock);
    snprintf(buffer, size, "%s", g_log);
    g_used = 0;
    g_log[0] = 0;
    pthread_mutex_unlock(&g_lock);
}

/* Waits (at most ms milliseconds) under the lock until *flag is non-zero; its value. */
static int WaitForFlag(pthread_mutex_t* lock, pthread_cond_t* changed, const int* flag, uint32_t ms) {
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += (long)(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(lock);
    int rc = 0;
    while (!*flag && rc == 0)
        rc = pthread_cond_timedwait(changed, lock, &until);
    int value = *flag;
    pthread_mutex_unlock(lock);
    return value;
}

#endif
