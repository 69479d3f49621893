/* The contract between the program and a protocol library: the exports the program
 * binds by name (each optional; the program never calls one that is missing) and the
 * host functions through which a library stores readings, posts alerts and talks to
 * the port of the comm device that called it.
 *
 * Rules both sides keep (x86-64, C calling convention, natural alignment):
 *  - The device argument is the address of the calling comm device. The library keeps
 *    it only as a handle to pass back to the host functions; the host refuses (answers
 *    0) a handle of a device that no longer exists or has no port.
 *  - Texts the program passes by value (const char*) are zero-terminated and valid only
 *    during the call; texts a library passes by value (alerts) are copied by the host.
 *  - Port traffic and texts handed back may hold zero bytes, so they cross as a byte
 *    record (pointer and length). A record the library hands over is read during the
 *    call only. A record filled by one side holds a buffer allocated with malloc (none
 *    when the length is 0) that its receiver releases, with free or with the host's
 *    FreeText; its former content is overwritten, not released.
 *  - Each double of a request crosses as two 32-bit halves of its bits, low half first.
 *  - Buffers the program passes for texts are zero-filled; the program reads them up
 *    to their last byte, so a text that fills a buffer needs no terminating zero.
 *  - Acquired data reaches the program as the archive bytes of a data object, as with
 *    device plug-ins (KvHostStoreDataFn).
 *  - A library catches its own exceptions; none may leave an export. The program calls
 *    the exports from several threads at once; only the loading is serialised.
 */
#ifndef KELVARA_PLUGINS_SHARED_PROTOCOL_CONTRACT_H
#define KELVARA_PLUGINS_SHARED_PROTOCOL_CONTRACT_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/shared/plugin_contract.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KvByteText {
    char* data;
    uint64_t length;
} KvByteText;

/* --- Host functions, in the order of the start-up calls ----------------------------------
 * 1. KvHostStoreDataFn: a data object's archive bytes to the acquired-data store;
 * 2. KvHostGetClockTimeFn: the program's clock;
 * 3. KvHostPostAlertFn: an alert (the host copies the text);
 * 4 to 11. the comm-device functions below, acting on the port of the device's handle;
 * 12. KvHostFreeTextFn. */

/* Each comm-device function answers 1 on success and 0 on failure or for a refused
 * device. */
typedef int32_t (*KvCommDeviceInitFn)(void* device);
/* Writes the whole record; the 16-bit length is not used. */
typedef int32_t (*KvCommDeviceWriteFn)(void* device, const KvByteText* text, uint16_t length);
/* Count 0 takes every unread byte; a negative count fails at once. */
typedef int32_t (*KvCommDeviceReadFn)(void* device, int32_t count, KvByteText* out);
/* Only the low 8 bits of the end byte count. */
typedef int32_t (*KvCommDeviceReadUntilFn)(void* device, int32_t endByte, KvByteText* out);
typedef int32_t (*KvCommDevicePurgeFn)(void* device);
/* Lock non-zero takes the port lock within the time-out; 0 frees it. */
typedef int32_t (*KvCommDeviceLockFn)(void* device, int32_t lock, int32_t timeoutMs);
typedef void (*KvCommDeviceMarkFn)(void* device);
/* Code 3: the device identifier (as unsigned); others ask the port. */
typedef int32_t (*KvCommDeviceGetParameterFn)(void* device, int32_t code, double* out);

/* 12 (given to "Startup2" only). Releases a byte record's buffer and empties it. */
typedef void (*KvHostFreeTextFn)(KvByteText* text);

/* --- Exports ------------------------------------------------------------------------- */

/* The buffers of "GetFunctionNames" (each) and the error buffer of "DoFunction". */
#define KV_PROTOCOL_NAME_SIZE 255
#define KV_PROTOCOL_ERROR_SIZE 256
/* Most argument records of one "DoFunction" call. */
#define KV_PROTOCOL_MAX_ARGUMENTS 20

/* "Startup2": the twelve host functions, once after loading. */
typedef void (*KvProtocolStartup2Fn)(KvHostStoreDataFn store, KvHostGetClockTimeFn clockTime,
                                     KvHostPostAlertFn alert, KvCommDeviceInitFn init,
                                     KvCommDeviceWriteFn write, KvCommDeviceReadFn read,
                                     KvCommDeviceReadUntilFn readUntil, KvCommDevicePurgeFn purge,
                                     KvCommDeviceLockFn lock, KvCommDeviceMarkFn mark,
                                     KvCommDeviceGetParameterFn getParameter, KvHostFreeTextFn freeText);
/* "Startup": the first eleven, once after loading (after "Startup2" when both exist). */
typedef void (*KvProtocolStartupFn)(KvHostStoreDataFn store, KvHostGetClockTimeFn clockTime,
                                    KvHostPostAlertFn alert, KvCommDeviceInitFn init, KvCommDeviceWriteFn write,
                                    KvCommDeviceReadFn read, KvCommDeviceReadUntilFn readUntil,
                                    KvCommDevicePurgeFn purge, KvCommDeviceLockFn lock, KvCommDeviceMarkFn mark,
                                    KvCommDeviceGetParameterFn getParameter);
/* "GetFunctionNames": for index 0, 1, 2 ... fills the name, the help text (buffers of
 * KV_PROTOCOL_NAME_SIZE bytes) and the function's word, and answers non-zero; 0 ends
 * the list. Read only when "DoFunction" is exported too. */
typedef int32_t (*KvProtocolGetFunctionNamesFn)(char* name, char* help, uint32_t* word, int32_t index);
/* "DoFunction": the function of that word on `count` argument records (the array
 * always holds KV_PROTOCOL_MAX_ARGUMENTS records; those past the count are empty). The
 * library reads the arguments and never changes or releases them. The result record
 * arrives empty (no rows, one column, depth one, numbers); the library fills it with
 * malloc buffers, which the program frees. Non-zero on success; 0 with a message in
 * `error` (KV_PROTOCOL_ERROR_SIZE bytes) on failure. */
typedef int32_t (*KvProtocolDoFunctionFn)(void* device, uint32_t word, DllValue* result, int32_t count,
                                          DllValue* arguments, char* error);
/* "AppendRead5": one request. A read carries zero values, empty texts and is-text 0; a
 * write of text the two values as texts and is-text 1; a write of a number the two
 * values as doubles. The interval is the request's timing (-1 for a write). Preferred
 * over "AppendRead", which takes the same without the interval. */
typedef void (*KvProtocolAppendRead5Fn)(void* device, int32_t deviceId, uint32_t deviceNumber, int32_t ioType,
                                        uint32_t channel, uint32_t valueLow, uint32_t valueHigh,
                                        uint32_t secondLow, uint32_t secondHigh, const char* valueText,
                                        const char* secondText, int32_t isText, const char* specifier,
                                        const char* channelName, uint32_t intervalLow, uint32_t intervalHigh);
typedef void (*KvProtocolAppendReadFn)(void* device, int32_t deviceId, uint32_t deviceNumber, int32_t ioType,
                                       uint32_t channel, uint32_t valueLow, uint32_t valueHigh, uint32_t secondLow,
                                       uint32_t secondHigh, const char* valueText, const char* secondText,
                                       int32_t isText, const char* specifier, const char* channelName);
/* "DoRead": the end of a group of requests of that device. */
typedef void (*KvProtocolDoReadFn)(void* device);
/* "SetLoadedParams": the comm device's settings text and its device identifier. */
typedef void (*KvProtocolSetLoadedParamsFn)(void* device, int32_t deviceId, const char* settings);
/* "Wizard": the settings dialog. Non-zero when the user confirmed: the host then takes
 * the new settings and the second text from the two records (filled with malloc). */
typedef int32_t (*KvProtocolWizardFn)(void* device, int32_t deviceId, const char* settings, KvByteText* newSettings,
                                      KvByteText* second);
/* "Shutdown": the comm device shuts down; the program unloads the library afterwards
 * (once no call into it is under way). */
typedef void (*KvProtocolShutdownFn)(void* device);

int32_t CommDeviceInit(void* device);
int32_t CommDeviceWrite(void* device, const KvByteText* text, uint16_t length);
int32_t CommDeviceRead(void* device, int32_t count, KvByteText* out);
int32_t CommDeviceReadUntil(void* device, int32_t endByte, KvByteText* out);
int32_t CommDevicePurge(void* device);
int32_t CommDeviceLock(void* device, int32_t lock, int32_t timeoutMs);
void CommDeviceMark(void* device);
int32_t CommDeviceGetParameter(void* device, int32_t code, double* out);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(KvByteText) == 16, "byte record layout");
static_assert(offsetof(KvByteText, length) == 8, "byte record layout");
#endif

#endif
