/* A stand-in for the cloud-data library. Open gives the id 42, or fails with the code in
 * the environment variable QUENDRIX_OPEN_CODE; Get answers "<channel>@<user>"; the other
 * calls fail with a code the arguments choose. Built without QuendrixPost as well. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int32_t QuendrixOpen(int32_t* id) {
    const char* code = getenv("QUENDRIX_OPEN_CODE");
    if (code && atoi(code) != 0) return atoi(code);
    *id = 42;
    return 0;
}

int32_t QuendrixGet(int32_t id, const char* user, const char* key, const char* channel, char* answer) {
    if (strcmp(key, "secret") != 0) return 7;
    snprintf(answer, 255, "%s@%s#%d", channel, user, (int)id);
    return 0;
}

#ifndef QX_WITHOUT_POST
int32_t QuendrixPost(int32_t id, const char* user, const char* key, const char* channel, const char* value) {
    (void)id;
    (void)user;
    (void)key;
    (void)channel;
    return strcmp(value, "bad") == 0 ? 9 : 0;
}
#endif

int32_t QuendrixClose(int32_t id) { return id == 42 ? 0 : 3; }

double QuendrixGetDLLVersion(void) { return 2.5; }

void QuendrixErrorToString(int32_t code, char* text) { snprintf(text, 256, "code %d", (int)code); }
