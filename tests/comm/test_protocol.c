/* A protocol library for the protocol tests. Every call it receives is written to a log
 * the tests read back through "TestTakeLog". Variants (compile definitions):
 *   KV_PROTOCOL_FULL  every export: Startup2 and Startup, AppendRead5 and AppendRead,
 *                     DoRead, SetLoadedParams, Wizard, Shutdown, and the functions below
 *   KV_PROTOCOL_BARE  Startup, AppendRead, DoFunction without GetFunctionNames
 * Functions of the full variant: Count (how many arguments arrived), Fail (fails with a
 * message), Silent (fails without one), Exchange (writes its text argument to the
 * device's port and answers what comes back up to a "!"), Hold (waits until the
 * test releases it). DoRead hands the bytes set by "TestSetStoreBytes" to the store.
 */
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "plugins/shared/protocol_contract.h"
#include "tests/support/call_log.h"

/* Joins the two 32-bit halves into the bit pattern of one double, so values arrive exactly. For
   example, low 0 and high 0x3FF00000 give 1.0. memcpy reinterprets the bits without breaking the
   aliasing rules. */
static double FromHalves(uint32_t low, uint32_t high) {
    uint64_t bits = ((uint64_t)high << 32) | low;
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

/* Startup fills these pointers except g_freeText, so it has to run before DoRead hands bytes over
   or DoFunction talks to the port. */
static KvHostStoreDataFn g_store;
static KvHostPostAlertFn g_alert;
static KvCommDeviceWriteFn g_write;
static KvCommDeviceReadUntilFn g_readUntil;
static KvCommDevicePurgeFn g_purge;
static KvCommDeviceLockFn g_portLock;
static KvCommDeviceGetParameterFn g_getParameter;
/* Set by Startup2 rather than Startup. Exchange needs it to give back the text it read from the
   port. */
static KvHostFreeTextFn g_freeText;

/* Bytes DoRead hands to the store once (a data object's archive form). */
static char* g_storeBytes;
/* Bytes and length change together under g_lock, so a reader does not pair one buffer with the
   length of another. */
static uint64_t g_storeLength;

/* Keeps a private copy, so the caller may free its buffer at once. A second call before DoRead
   replaces the earlier bytes. */
EXPORT void TestSetStoreBytes(const void* bytes, uint64_t length) {
    pthread_mutex_lock(&g_lock);
    free(g_storeBytes);
    g_storeBytes = malloc(length);
    memcpy(g_storeBytes, bytes, length);
    g_storeLength = length;
    pthread_mutex_unlock(&g_lock);
}

/* Logs "Startup 1" when every pointer arrived and the clock works, otherwise "Startup 0". The
   clock is called last in the && chain, after its own null check; a clock returning 12.5, say,
   would log 0. init, clockTime, read and mark are checked here but not kept. */
EXPORT void Startup(KvHostStoreDataFn store, KvHostGetClockTimeFn clockTime, KvHostPostAlertFn alert,
                    KvCommDeviceInitFn init, KvCommDeviceWriteFn write, KvCommDeviceReadFn read,
                    KvCommDeviceReadUntilFn readUntil, KvCommDevicePurgeFn purge, KvCommDeviceLockFn lock,
                    KvCommDeviceMarkFn mark, KvCommDeviceGetParameterFn getParameter) {
    g_store = store;
    g_alert = alert;
    g_write = write;
    g_readUntil = readUntil;
    g_purge = purge;
    g_portLock = lock;
    g_getParameter = getParameter;
    Log("Startup %d", store && clockTime && alert && init && write && read && readUntil && purge && lock && mark &&
                          getParameter && clockTime() > 1e9);
}

/* Writes every argument except the device to one log line, so a test can compare a whole call as
   text. The text arguments are printed with %s and must be zero-terminated. */
EXPORT void AppendRead(void* device, int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                       uint32_t valueLow, uint32_t valueHigh, uint32_t secondLow, uint32_t secondHigh,
                       const char* valueText, const char* secondText, int32_t isText, const char* specifier,
                       const char* channelName) {
    (void)device;
    Log("AppendRead %d %u %d %u value=%g second=%g texts=%s,%s isText=%d spec=%s name=%s", deviceId, deviceNumber,
        ioType, channel, FromHalves(valueLow, valueHigh), FromHalves(secondLow, secondHigh), valueText, secondText,
        isText, specifier, channelName);
}

EXPORT void DoRead(void* device) {
    (void)device;
    Log("DoRead");
    /* Ownership of the buffer moves to this call while g_lock is held. A later DoRead finds NULL
       and stores nothing, and TestSetStoreBytes cannot free the bytes while g_store is reading
       them. */
    pthread_mutex_lock(&g_lock);
    char* bytes = g_storeBytes;
    uint64_t length = g_storeLength;
    g_storeBytes = NULL;
    g_storeLength = 0;
    pthread_mutex_unlock(&g_lock);
    if (bytes) g_store(bytes, length, 0);
    free(bytes);
}

/* Builds a result of a single cell (1 x 1 x 1). The array comes from malloc and is not freed in
   this library; it passes on with the result. */
static void SetNumberResult(DllValue* result, double number) {
    result->rows = result->columns = result->depth = 1;
    result->isText = 0;
    result->values = malloc(sizeof(double));
    result->values[0] = number;
}

/* Copies the text, so the result stays valid after the source is freed. No terminating zero is
   written: the end is given by length. The extra byte keeps the allocation non-zero for an empty
   text. */
static void SetTextResult(DllValue* result, const char* text, uint64_t length) {
    result->rows = result->columns = result->depth = 1;
    result->isText = 1;
    result->texts = malloc(sizeof(DllTextEntry));
    char* copy = malloc(length + 1);
    memcpy(copy, text, length);
    result->texts[0].text = copy;
    result->texts[0].length = (int32_t)length;
}

/* A function call the test holds until it releases it. */
static pthread_mutex_t g_holdLock = PTHREAD_MUTEX_INITIALIZER;
/* Shared by the waiter for g_holding and the waiter for g_released. Both changes are therefore
   broadcast, as a single signal could wake the wrong one. */
static pthread_cond_t g_holdChanged = PTHREAD_COND_INITIALIZER;
/* Both flags are guarded by g_holdLock. g_holding is 1 while a call sits in Hold. */
static int g_holding;
static int g_released;

/* 1 once a call is held, 0 when none was within the time. */
EXPORT int32_t TestWaitHeld(uint32_t ms) {
    return WaitForFlag(&g_holdLock, &g_holdChanged, &g_holding, ms);
}

/* Call it after TestWaitHeld has returned 1. Hold clears g_released on entry, so a release that
   comes earlier is lost. */
EXPORT void TestRelease(void) {
    pthread_mutex_lock(&g_holdLock);
    g_released = 1;
    pthread_cond_broadcast(&g_holdChanged);
    pthread_mutex_unlock(&g_holdLock);
}

/* Announces that the call is held, then blocks the calling thread until TestRelease. Clearing
   g_released first makes a second Hold wait again instead of passing on the release of the one
   before. */
static void Hold(void) {
    pthread_mutex_lock(&g_holdLock);
    g_holding = 1;
    g_released = 0;
    pthread_cond_broadcast(&g_holdChanged);
    /* The loop rechecks the flag because a wait may wake spuriously or through the broadcast
       above. Waiting gives up the mutex, which lets TestRelease in. */
    while (!g_released)
        pthread_cond_wait(&g_holdChanged, &g_holdLock);
    g_holding = 0;
    pthread_mutex_unlock(&g_holdLock);
}

/* The word selects the function: it is 100 plus the index GetFunctionNames gave, so these cases
   must keep the order of its name table. 1 means the result is filled, 0 means failure. */
EXPORT int32_t DoFunction(void* device, uint32_t word, DllValue* result, int32_t count, DllValue* arguments,
                          char* error) {
    Log("DoFunction %u count=%d", word, count);
    switch (word) {
    case 100:
        SetNumberResult(result, count);
        return 1;
    case 101:
        snprintf(error, KV_PROTOCOL_ERROR_SIZE, "E42 failed on purpose");
        return 0;
    case 102: {
        if (count < 1 || !arguments[0].isText || !arguments[0].texts) return 0;
        KvByteText sent = {(char*)arguments[0].texts[0].text, (uint64_t)arguments[0].texts[0].length};
        KvByteText back = {NULL, 0};
        double id = 0;
        /* The chain stops at the first step that fails; the port must be locked and purged before
           writing, so that old input is not taken for the answer. */
        int ok = g_portLock(device, 1, 1000) && g_purge(device) && g_write(device, &sent, (uint16_t)sent.length) &&
                 g_readUntil(device, '!', &back) && g_getParameter(device, 3, &id);
        /* Runs after a failed step as well, so a failure half way does not leave the port locked. */
        g_portLock(device, 0, 0);
        if (ok) {
            char line[64];
            snprintf(line, sizeof line, "device %g answered", id);
            g_alert(line);
            /* The answer is copied before back goes to g_freeText below; the other way round the
               result would be read from released memory. */
            SetTextResult(result, back.data, back.length);
        }
        g_freeText(&back);
        return ok;
    }
    case 103:
        Hold();
        SetNumberResult(result, 1);
        return 1;
    /* Returns 0 without touching error, which is what sets this failure apart from word 101. */
    default: return 0; /* 104 "Silent" */
    }
}

#ifdef KV_PROTOCOL_FULL
/* Keeps just freeText; the other pointers are checked for the log but not stored. Exchange
   therefore needs both Startup and Startup2 to have been called. */
EXPORT void Startup2(KvHostStoreDataFn store, KvHostGetClockTimeFn clockTime, KvHostPostAlertFn alert,
                     KvCommDeviceInitFn init, KvCommDeviceWriteFn write, KvCommDeviceReadFn read,
                     KvCommDeviceReadUntilFn readUntil, KvCommDevicePurgeFn purge, KvCommDeviceLockFn lock,
                     KvCommDeviceMarkFn mark, KvCommDeviceGetParameterFn getParameter, KvHostFreeTextFn freeText) {
    g_freeText = freeText;
    Log("Startup2 %d", store && clockTime && alert && init && write && read && readUntil && purge && lock && mark &&
                           getParameter && freeText);
}

/* Meant to be called with index 0, 1, 2 and so on until it returns 0, which happens at index 5.
   Index 2, for example, yields "Exchange", "Exchange(...)" and word 102. */
EXPORT int32_t GetFunctionNames(char* name, char* help, uint32_t* word, int32_t index) {
    static const char* const names[] = {"Count", "Fail", "Exchange", "Hold", "Silent"};
    if (index < 0 || index >= 5) return 0;
    /* The first name fills its buffer to the last byte, without a terminating zero. */
    if (index == 0) {
        /* It is the help text that lacks the terminator: "Count(...)" followed by 'h' up to
           KV_PROTOCOL_NAME_SIZE. A reader must stop at the buffer size. The name below is
           terminated. */
        memset(help, 'h', KV_PROTOCOL_NAME_SIZE);
        memcpy(help, "Count(...)", 10);
    } else {
        snprintf(help, KV_PROTOCOL_NAME_SIZE, "%s(...)", names[index]);
    }
    snprintf(name, KV_PROTOCOL_NAME_SIZE, "%s", names[index]);
    *word = 100u + (uint32_t)index;
    return 1;
}

/* Same log line as AppendRead plus the interval, under its own name, so the log shows which of the
   two exports was called. */
EXPORT void AppendRead5(void* device, int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                        uint32_t valueLow, uint32_t valueHigh, uint32_t secondLow, uint32_t secondHigh,
                        const char* valueText, const char* secondText, int32_t isText, const char* specifier,
                        const char* channelName, uint32_t intervalLow, uint32_t intervalHigh) {
    (void)device;
    Log("AppendRead5 %d %u %d %u value=%g second=%g texts=%s,%s isText=%d spec=%s name=%s interval=%g", deviceId,
        deviceNumber, ioType, channel, FromHalves(valueLow, valueHigh), FromHalves(secondLow, secondHigh),
        valueText, secondText, isText, specifier, channelName, FromHalves(intervalLow, intervalHigh));
}

EXPORT void SetLoadedParams(void* device, int32_t deviceId, const char* settings) {
    (void)device;
    Log("SetLoadedParams %d %s", deviceId, settings);
}

/* The data has no terminating zero; length alone marks its end. The buffer passes to the receiver
   of the KvByteText. */
static void SetText(KvByteText* out, const char* text) {
    out->length = strlen(text);
    out->data = malloc(out->length);
    memcpy(out->data, text, out->length);
}

/* Fills both texts even for the settings "cancel", where it returns 0, so a test can see what
   becomes of texts that come with a refusal. For "abc" the new settings are "new abc". */
EXPORT int32_t Wizard(void* device, int32_t deviceId, const char* settings, KvByteText* newSettings,
                      KvByteText* second) {
    (void)device;
    Log("Wizard %d %s", deviceId, settings);
    char text[256];
    snprintf(text, sizeof text, "new %s", settings);
    SetText(newSettings, text);
    SetText(second, "second text");
    return strcmp(settings, "cancel") != 0;
}

EXPORT void Shutdown(void* device) {
    (void)device;
    Log("Shutdown");
}
#endif
