/* The contract between the program and a device plug-in library: the exports the
 * program binds by name (all optional; the program never calls one that is missing),
 * and the table of host callbacks a plug-in receives at start-up.
 *
 * Rules both sides keep (x86-64, C calling convention, natural alignment):
 *  - Texts the program hands over are zero-terminated and valid only during the call;
 *    a plug-in that keeps one copies it. Texts a plug-in hands to the program (alerts)
 *    are copied by the program before the callback returns.
 *  - Texts a plug-in returns go into buffers the program owns, of the sizes given here
 *    or passed with the buffer, always zero-terminated.
 *  - Buffers that change hands (result records of "DoFunction", replaced buffers of
 *    write-back arguments) are allocated with malloc and released with free.
 *  - No C++ object crosses: acquired data reaches the program as the archive bytes of a
 *    data object (its class record followed by its own archive form).
 *  - A plug-in catches its own exceptions; none may leave an export.
 *  - The program calls the request exports, "DoRead" and "DoFunction" from several
 *    threads at once and holds no lock while doing so; the plug-in guards its own state.
 */
#ifndef KELVARA_PLUGINS_SHARED_PLUGIN_CONTRACT_H
#define KELVARA_PLUGINS_SHARED_PLUGIN_CONTRACT_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/shared/dll_value.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Buffers of "GetFunctionNames": 255 bytes of text and the terminating zero. */
#define KV_PLUGIN_NAME_SIZE 256
/* The error buffer of "DoFunction": 255 bytes of text and the terminating zero. */
#define KV_PLUGIN_ERROR_SIZE 256
/* Most argument records of one "DoFunction" call. */
#define KV_PLUGIN_MAX_ARGUMENTS 20
/* Size of each text buffer the program passes to the wizard exports. */
#define KV_PLUGIN_WIZARD_TEXT_SIZE 65536
/* Flag bits of a DllValue's isText word on the "DoFunction" road. */
#define KV_DLL_FLAG_TEXT 1u
#define KV_DLL_FLAG_WRITE_BACK 2u

/* --- Host callbacks, in the order of the start-up calls ------------------------------- */

/* 1. Stores acquired data: `length` bytes holding one archived data object (class
 *    record, then its archive form). Null or 0 bytes store nothing. A non-zero finish
 *    flag hands everything stored so far to the channels at once. */
typedef void (*KvHostStoreDataFn)(const void* bytes, uint64_t length, int32_t finish);
/* 2. Program time: seconds since 1970 as local time. */
typedef double (*KvHostGetClockTimeFn)(void);
/* 3. High-resolution clock: nanoseconds since 1970. */
typedef int64_t (*KvHostGetClockNanosecondsFn)(void);
/* 4. Posts an alert; the program copies the text. */
typedef void (*KvHostPostAlertFn)(const char* text);
/* 5. Leaves an object of the calling thread to the program: when that thread's work
 *    ends, the program calls destroy(object) once, on that thread. */
typedef void (*KvHostRegisterThreadObjectFn)(void* object, void (*destroy)(void* object));
/* 6. 1 when the object was registered (by any thread) and not yet destroyed, else 0. */
typedef int32_t (*KvHostIsThreadObjectFn)(const void* object);

/* --- Exports --------------------------------------------------------------------------- */

/* "Startup2": the six callbacks. Preferred over "Startup". */
typedef void (*KvStartup2Fn)(KvHostStoreDataFn, KvHostGetClockTimeFn, KvHostGetClockNanosecondsFn,
                             KvHostPostAlertFn, KvHostRegisterThreadObjectFn, KvHostIsThreadObjectFn);
/* "Startup": the first four callbacks; called only when "Startup2" is not exported. */
typedef void (*KvStartupFn)(KvHostStoreDataFn, KvHostGetClockTimeFn, KvHostGetClockNanosecondsFn,
                            KvHostPostAlertFn);
/* "Initialize": once per load, after the start-up call. */
typedef int32_t (*KvInitializeFn)(void);
/* "GetFunctionNames": for index 0, 1, 2 ... writes the function's name and prototype
 * (each at most KV_PLUGIN_NAME_SIZE - 1 bytes and a zero) and answers non-zero; 0 ends
 * the list. */
typedef int32_t (*KvDeviceGetFunctionNamesFn)(char* name, char* prototype, int32_t index);
/* "DoFunction": runs function `index` on `count` argument records (the array always has
 * KV_PLUGIN_MAX_ARGUMENTS records; those past the count are empty). The result record
 * arrives empty; the plug-in fills it with malloc buffers. Non-zero on success; 0 with a
 * zero-terminated message in `error` (KV_PLUGIN_ERROR_SIZE bytes, zero-filled) on failure.
 *
 * An argument with KV_DLL_FLAG_WRITE_BACK came from a variable; after a successful call
 * its record's content is assigned back to that variable when it differs from what was
 * passed. A plug-in that changes such an argument may write into its numbers in place,
 * or replace buffers with new malloc allocations: replaced numbers or times need
 * borrowed set to 0, replaced text entries need a new entry array with new texts. The
 * program frees what it passed and every buffer the plug-in put in its place. */
typedef int32_t (*KvDeviceDoFunctionFn)(int32_t index, DllValue* result, int32_t count, DllValue* arguments,
                                        char* error);

/* The request exports, in the order of preference. Reads carry no output or set value:
 * "AppendRead3" then gets null pointers and zero sizes, the others 0 numbers, empty texts
 * and is-text 0. `interval` is the group's timing for timed reads, 1.0 for immediate
 * reads and -1.0 for writes. */
typedef void (*KvAppendRead3Fn)(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                                const double* outputNumbers, const double* outputTimes, uint32_t outputRows,
                                uint32_t outputColumns, uint32_t outputDepth, double interval,
                                const double* setNumbers, uint32_t setRows, uint32_t setColumns,
                                uint32_t setDepth, const char* specifier);
typedef void (*KvAppendRead4Fn)(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                                double outputNumber, double setNumber, const char* outputText,
                                const char* setText, int32_t isText, const char* specifier,
                                const char* channelName);
typedef void (*KvAppendRead2Fn)(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                                double outputNumber, double interval, double setNumber, const char* specifier,
                                const char* outputText, const char* setText, int32_t isText);
typedef void (*KvAppendReadFn)(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                               double outputNumber, double interval, double setNumber, const char* specifier);
/* "DoRead": performs the queued requests (end of a group read). */
typedef int32_t (*KvDoReadFn)(void);
/* "SetLoadedParams" and "SetLoadedParams3": the device's settings text. */
typedef void (*KvSetLoadedParamsFn)(const char* settings);
typedef void (*KvSetLoadedParams3Fn)(int32_t deviceId, const char* settings);
/* The configuration dialogs: non-zero when the user accepted; the new settings (and
 * the wizard text) are then in the buffers, each `size` bytes with room for the zero. */
typedef int32_t (*KvWizardFn)(const char* settings, char* newSettings, uint32_t size);
typedef int32_t (*KvWizard2Fn)(const char* settings, char* newSettings, char* wizardText, uint32_t size);
typedef int32_t (*KvWizard3Fn)(int32_t deviceId, const char* settings, char* newSettings, char* wizardText,
                               uint32_t size);
/* "Shutdown": releases the plug-in's devices before the library is unloaded. */
typedef int32_t (*KvShutdownFn)(void);
/* "GetVer" and "ClearForRead" are exported by plug-ins but not called by the program.
 * "ClearForRead" empties every device object's planned requests and answers how many
 * device objects the plug-in has. */
typedef double (*KvGetVerFn)(void);
typedef int32_t (*KvClearForReadFn)(void);

#ifdef __cplusplus
#define KV_PLUGIN_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define KV_PLUGIN_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

KV_PLUGIN_STATIC_ASSERT(sizeof(void*) == 8, "the plug-in contract is fixed for 64-bit pointers");
KV_PLUGIN_STATIC_ASSERT(sizeof(double) == 8 && sizeof(int32_t) == 4, "plug-in argument sizes");
KV_PLUGIN_STATIC_ASSERT(sizeof(KvHostStoreDataFn) == sizeof(void*), "callbacks are plain code pointers");

#undef KV_PLUGIN_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* KELVARA_PLUGINS_SHARED_PLUGIN_CONTRACT_H */
