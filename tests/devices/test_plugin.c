/* A device plug-in for the loader tests. Every call it receives is written to a log the
 * tests read back through "TestTakeLog". Variants (compile definitions) differ in the
 * exports they offer:
 *   KV_PLUGIN_AR3  AppendRead3, AppendRead4, AppendRead2, AppendRead; Startup2 and Startup
 *   KV_PLUGIN_AR4  AppendRead4, AppendRead2, AppendRead; Startup2
 *   KV_PLUGIN_AR2  AppendRead2, AppendRead; Startup2; Wizard2; the script functions
 *   KV_PLUGIN_AR1  AppendRead; Startup only; no script functions
 * Every variant can hold a read until the test releases it (TestHoldNextRead).
 */
#include <ctype.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "plugins/shared/plugin_contract.h"
#include "tests/support/call_log.h"

/* A read that the test holds: once armed, the next request blocks inside the plug-in until
 * the test releases it, so the host's thread stays in a plug-in call as long as the test
 * wants (past a document's close, for example). Its own lock, so that the calls a held
 * read overlaps (Shutdown, DoRead) are not kept waiting. */
static pthread_mutex_t g_holdLock = PTHREAD_MUTEX_INITIALIZER;
/* Both directions of the hold share this condition: HoldIfArmed announces on it that a read is
   held, and TestReleaseRead that the hold is over. Both broadcast, because waiters for different
   changes can be asleep on it together. */
static pthread_cond_t g_holdChanged = PTHREAD_COND_INITIALIZER;
/* A one-shot request guarded by g_holdLock: TestHoldNextRead sets it, and the first read to find
   it set clears it. */
static int g_holdArmed;
/* 1 while a read sits in HoldIfArmed. It is also the condition of the wait loop there, so clearing
   it is what lets the read go on. */
static int g_holding;

/* Only arms the hold and returns at once. Arming twice before a read arrives still holds one read,
   since this is a flag and not a count. */
EXPORT void TestHoldNextRead(void) {
    pthread_mutex_lock(&g_holdLock);
    g_holdArmed = 1;
    pthread_mutex_unlock(&g_holdLock);
}

/* 1 once a read is held, 0 when none was within the time. */
EXPORT int32_t TestWaitReadHeld(uint32_t ms) {
    return WaitForFlag(&g_holdLock, &g_holdChanged, &g_holding, ms);
}

/* Clears both flags, so a hold that was armed but not yet reached is cancelled too. With nothing
   armed or held the call changes nothing, which lets a test make it during cleanup. */
EXPORT void TestReleaseRead(void) {
    pthread_mutex_lock(&g_holdLock);
    g_holdArmed = 0;
    g_holding = 0;
    pthread_cond_broadcast(&g_holdChanged);
    pthread_mutex_unlock(&g_holdLock);
}

/* The AppendRead functions call this before they log, so the line of a held read appears in the
   log only after its release. */
static void HoldIfArmed(void) {
    pthread_mutex_lock(&g_holdLock);
    if (g_holdArmed) {
        /* Disarmed before the wait, so a request arriving on another thread during the hold passes
           straight through. */
        g_holdArmed = 0;
        g_holding = 1;
        pthread_cond_broadcast(&g_holdChanged);
        /* The loop checks the flag again because a wait can wake without cause, and because the
           broadcast just above uses the same condition. The wait gives up g_holdLock while it
           sleeps; without that TestReleaseRead could never take the lock to clear the flag. */
        while (g_holding)
            pthread_cond_wait(&g_holdChanged, &g_holdLock);
    }
    pthread_mutex_unlock(&g_holdLock);
}

static KvHostPostAlertFn g_postAlert;

/* Slow enough that two first uses overlap while the library starts. */
EXPORT int32_t Initialize(void) {
    /* The second field is in nanoseconds: 20 * 1000 * 1000 is 20 ms. */
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, NULL);
    Log("Initialize");
    return 0;
}

#ifndef KV_PLUGIN_AR1
EXPORT void Startup2(KvHostStoreDataFn store, KvHostGetClockTimeFn clockTime, KvHostGetClockNanosecondsFn nanoseconds,
                     KvHostPostAlertFn postAlert, KvHostRegisterThreadObjectFn registerObject,
                     KvHostIsThreadObjectFn isObject) {
    g_postAlert = postAlert;
    /* The logged number is 1 only when all six callbacks are non-null; a single null one makes it
       0. */
    Log("Startup2 %d", store && clockTime && nanoseconds && postAlert && registerObject && isObject);
}
#endif

#if defined(KV_PLUGIN_AR1) || defined(KV_PLUGIN_AR3)
EXPORT void Startup(KvHostStoreDataFn store, KvHostGetClockTimeFn clockTime, KvHostGetClockNanosecondsFn nanoseconds,
                    KvHostPostAlertFn postAlert) {
    g_postAlert = postAlert;
    Log("Startup %d", store && clockTime && nanoseconds && postAlert);
}
#endif

EXPORT int32_t Shutdown(void) {
    Log("Shutdown");
    return 1;
}

EXPORT int32_t DoRead(void) {
    Log("DoRead");
    return 1;
}

EXPORT void SetLoadedParams(const char* settings) { Log("SetLoadedParams %s", settings); }
EXPORT void SetLoadedParams3(int32_t id, const char* settings) { Log("SetLoadedParams3 %d %s", id, settings); }

EXPORT double GetVer(void) { return 1.0; }
EXPORT void ClearForRead(void) {}

EXPORT void AppendRead(int32_t id, uint32_t number, int32_t ioType, uint32_t channel, double output, double interval,
                       double set, const char* specifier) {
    /* The strings are read only after the hold, so the caller must keep them valid until this call
       returns, however long the test holds it. */
    HoldIfArmed();
    Log("AppendRead %d %u %d %u out=%g interval=%g set=%g spec=%s", id, number, ioType, channel, output, interval,
        set, specifier);
}

#ifndef KV_PLUGIN_AR1
EXPORT void AppendRead2(int32_t id, uint32_t number, int32_t ioType, uint32_t channel, double output,
                        double interval, double set, const char* specifier, const char* outputText,
                        const char* setText, int32_t isText) {
    HoldIfArmed();
    Log("AppendRead2 %d %u %d %u out=%g interval=%g set=%g spec=%s outText=%s setText=%s isText=%d", id, number,
        ioType, channel, output, interval, set, specifier, outputText, setText, isText);
}
#endif

#if defined(KV_PLUGIN_AR3) || defined(KV_PLUGIN_AR4)
/* The argument order differs from AppendRead2: there is no interval, set follows output directly,
   and the specifier comes after the text flag, with the channel name last. */
EXPORT void AppendRead4(int32_t id, uint32_t number, int32_t ioType, uint32_t channel, double output, double set,
                        const char* outputText, const char* setText, int32_t isText, const char* specifier,
                        const char* channelName) {
    HoldIfArmed();
    Log("AppendRead4 %d %u %d %u out=%g set=%g outText=%s setText=%s isText=%d spec=%s name=%s", id, number, ioType,
        channel, output, set, outputText, setText, isText, specifier, channelName);
}
#endif

#ifdef KV_PLUGIN_AR3
EXPORT void AppendRead3(int32_t id, uint32_t number, int32_t ioType, uint32_t channel, const double* outputNumbers,
                        const double* outputTimes, uint32_t rows, uint32_t columns, uint32_t depth, double interval,
                        const double* setNumbers, uint32_t setRows, uint32_t setColumns, uint32_t setDepth,
                        const char* specifier) {
    HoldIfArmed();
    /* "null" stays in place for a null pointer and for zero rows alike; the logged dimensions tell
       the two apart. */
    char output[64] = "null";
    char set[64] = "null";
    if (outputNumbers && rows) snprintf(output, sizeof output, "%g", outputNumbers[0]);
    if (setNumbers && setRows) snprintf(set, sizeof set, "%g", setNumbers[0]);
    /* Of each matrix only the first number is logged, and of the times only whether they were
       passed. */
    Log("AppendRead3 %d %u %d %u out=%s times=%s dims=%u,%u,%u interval=%g set=%s dims=%u,%u,%u spec=%s", id, number,
        ioType, channel, output, outputTimes ? "yes" : "null", rows, columns, depth, interval, set, setRows,
        setColumns, setDepth, specifier);
}
#endif

#ifdef KV_PLUGIN_AR2
/* Returns 0 for the settings "cancel" and leaves both buffers untouched. Otherwise "port=4" gives
   "new:port=4". The one size bounds both buffers, so each must have room for that many bytes. */
EXPORT int32_t Wizard2(const char* settings, char* newSettings, char* wizardText, uint32_t size) {
    Log("Wizard2 %s", settings);
    if (strcmp(settings, "cancel") == 0) return 0;
    snprintf(newSettings, size, "new:%s", settings);
    snprintf(wizardText, size, "wizard text");
    return 1;
}

/* The position of a name is the function's index: it must match the entry in kPrototypes and the
   case in DoFunction, so the three change together. */
static const char* const kNames[] = {"Describe", "Fail", "Twice", "Upper", "Echo"};
static const char* const kPrototypes[] = {"Describe(...)", "Fail()", "Twice(x, ...)", "Upper(text)", "Echo(x)"};

/* A caller can count up from 0 until the result is 0: with five names, index 4 is the last to
   succeed. Both buffers must hold KV_PLUGIN_NAME_SIZE bytes. */
EXPORT int32_t GetFunctionNames(char* name, char* prototype, int32_t index) {
    if (index < 0 || index >= (int32_t)(sizeof kNames / sizeof kNames[0])) return 0;
    snprintf(name, KV_PLUGIN_NAME_SIZE, "%s", kNames[index]);
    snprintf(prototype, KV_PLUGIN_NAME_SIZE, "%s", kPrototypes[index]);
    return 1;
}

/* An unused record is not all zeros: it has no rows, but one column and a depth of one. */
static int IsInitialRecord(const DllValue* record) {
    return record->rows == 0 && record->columns == 1 && record->depth == 1 && record->isText == 0 &&
           !record->values && !record->texts && !record->times && record->borrowed == 0;
}

/* Makes a 1 x 1 x 1 result in a malloc buffer that nothing here frees. isText is left alone, so
   the record must arrive marked as numeric. */
static void SetNumberResult(DllValue* result, double number) {
    result->rows = result->columns = result->depth = 1;
    result->values = malloc(sizeof(double));
    result->values[0] = number;
}

/* The entry carries both a length and a terminated copy: "abc" is stored with length 3 in four
   bytes. */
static void SetTextResult(DllValue* result, const char* text) {
    result->rows = result->columns = result->depth = 1;
    result->isText = KV_DLL_FLAG_TEXT;
    result->texts = calloc(1, sizeof(DllTextEntry));
    result->texts[0].length = (int32_t)strlen(text);
    result->texts[0].text = strdup(text);
}

/* Goes by the given length, so the source needs no terminator; the copy gets one in its extra
   byte. The length must not be negative. */
static char* CopyText(const char* text, int32_t length) {
    char* copy = malloc((size_t)length + 1);
    memcpy(copy, text, (size_t)length);
    copy[length] = 0;
    return copy;
}

/* Returns 1 with the result filled in, or 0 for a failure. Arguments can be changed as well: Twice
   and Upper put new buffers into the records they were given. */
EXPORT int32_t DoFunction(int32_t index, DllValue* result, int32_t count, DllValue* arguments, char* error) {
    Log("DoFunction %d %d", index, count);
    switch (index) {
    case 0: { /* what arrived: the count, each argument's flags, the unused records */
        char text[512];
        int used = snprintf(text, sizeof text, "count=%d flags=", count);
        /* Two arguments with flags 1 and 0 give "count=2 flags=1,0". */
        for (int i = 0; i < count; ++i)
            used += snprintf(text + used, sizeof text - (size_t)used, i ? ",%u" : "%u", arguments[i].isText);
        int initial = 1;
        /* Reads past count up to KV_PLUGIN_MAX_ARGUMENTS, so the caller must pass an array of that
           full size even for a call with no arguments. */
        for (int i = count; i < KV_PLUGIN_MAX_ARGUMENTS; ++i)
            initial = initial && IsInitialRecord(&arguments[i]);
        snprintf(text + used, sizeof text - (size_t)used, " rest=%s", initial ? "initial" : "dirty");
        if (count > 0 && (arguments[0].isText & KV_DLL_FLAG_TEXT) && arguments[0].texts) {
            /* Measured afresh, because used was not moved on when the "rest=" part was added. */
            size_t length = strlen(text);
            snprintf(text + length, sizeof text - length, " first=%.*s", arguments[0].texts[0].length,
                     arguments[0].texts[0].text);
        }
        SetTextResult(result, text);
        return 1;
    }
    case 1:
        snprintf(error, KV_PLUGIN_ERROR_SIZE, "Plug-in says no");
        return 0;
    case 2: { /* doubles every numeric write-back argument into a new buffer */
        int doubled = 0;
        for (int i = 0; i < count; ++i) {
            DllValue* argument = &arguments[i];
            if (!(argument->isText & KV_DLL_FLAG_WRITE_BACK) || (argument->isText & KV_DLL_FLAG_TEXT)) continue;
            /* The cast comes first so that the whole product is computed as size_t; 2 rows, 3
               columns and depth 1 make 6 elements. */
            size_t elements = (size_t)argument->rows * argument->columns * argument->depth;
            /* The extra byte keeps the request above zero for an empty argument, where malloc may
               return NULL. */
            double* numbers = malloc(elements * sizeof(double) + 1);
            for (size_t e = 0; e < elements; ++e)
                numbers[e] = argument->values[e] * 2;
            /* The record is pointed at the new buffer while the old one is neither changed nor
               freed. borrowed goes to 0 because values no longer points at the memory that was
               passed in, and times is dropped with it. */
            argument->values = numbers;
            argument->times = NULL;
            argument->borrowed = 0;
            ++doubled;
        }
        SetNumberResult(result, doubled);
        return 1;
    }
    case 3: { /* the first argument's texts in capitals, in a new entry array */
        if (count < 1 || !(arguments[0].isText & KV_DLL_FLAG_TEXT)) {
            snprintf(error, KV_PLUGIN_ERROR_SIZE, "Upper needs a text");
            return 0;
        }
        DllValue* argument = &arguments[0];
        DllTextEntry* entries = calloc(argument->rows, sizeof(DllTextEntry));
        for (uint32_t r = 0; r < argument->rows; ++r) {
            /* Works on a copy, so the text that was passed in keeps its case. */
            char* text = CopyText(argument->texts[r].text, argument->texts[r].length);
            /* Stops at the first zero byte. The cast matters because toupper is undefined for
               negative char values other than EOF. */
            for (char* c = text; *c; ++c)
                *c = (char)toupper((unsigned char)*c);
            /* The length carries over because capitals are made byte for byte. */
            entries[r].length = argument->texts[r].length;
            entries[r].text = text;
        }
        argument->texts = entries;
        SetNumberResult(result, 1);
        return 1;
    }
    case 4: { /* a copy of the first argument, times included */
        if (count < 1) return 0;
        const DllValue* argument = &arguments[0];
        size_t elements = (size_t)argument->rows * argument->columns * argument->depth;
        result->rows = argument->rows;
        result->columns = argument->columns;
        result->depth = argument->depth;
        /* Only the text bit is kept, so a write-back flag on the argument does not reach the
           result. */
        result->isText = argument->isText & KV_DLL_FLAG_TEXT;
        /* Times go by row, not by element: 3 rows of 2 columns have 6 values but 3 times. */
        if (argument->times) {
            result->times = malloc(argument->rows * sizeof(double) + 1);
            memcpy(result->times, argument->times, argument->rows * sizeof(double));
        }
        if (result->isText) {
            /* One spare entry keeps the allocation above zero size when there are no rows. */
            result->texts = calloc(argument->rows + 1, sizeof(DllTextEntry));
            for (uint32_t r = 0; r < argument->rows; ++r) {
                result->texts[r].length = argument->texts[r].length;
                result->texts[r].text = CopyText(argument->texts[r].text, argument->texts[r].length);
            }
        } else if (argument->values) {
            result->values = malloc(elements * sizeof(double) + 1);
            memcpy(result->values, argument->values, elements * sizeof(double));
        }
        return 1;
    }
    default:
        /* An index outside 0 to 4 ends here, the same range that GetFunctionNames accepts. */
        snprintf(error, KV_PLUGIN_ERROR_SIZE, "No such function");
        return 0;
    }
}
#endif
