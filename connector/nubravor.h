/* The cloud connector library's whole contract with the program: twelve plain C
 * functions. Texts cross as zero-terminated byte strings; the library copies every text
 * it is given before the call returns, and the texts it passes to the callbacks are
 * valid only during the call. The callbacks' user value is the program's object,
 * passed back unchanged. */
#ifndef KV_CONNECTOR_NUBRAVOR_H
#define KV_CONNECTOR_NUBRAVOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QKV_EXPORT __attribute__((visibility("default")))

/* Room the program gives QKV_getConnectorUuid: 255 characters and the terminator. */
#define QKV_CONNECTOR_UUID_SIZE 256

/* One log line ("[DEBUG]: ", "[INFO]: " or "[ERROR]: " and the message), the library
 * clock when it was written, the user value. */
typedef void (*QKV_StatusCallback)(const char* line, double time, void* user);
/* One control pair of a reply (key, value), the user value. */
typedef void (*QKV_ControlCallback)(const char* key, const char* value, void* user);

/* Stops the current connection (the auto-flush task may make one last flush); always 1. */
QKV_EXPORT int QKV_shutdown(void);
/* Replaces the current connection by a new one posting under the connector id to
 * connectHost; always 1. */
QKV_EXPORT int QKV_initConnection(const char* host, int port, const char* connectHost, const char* connectorId);
/* Copies the connector id (at most 255 characters and the terminator); 0 without a
 * connection, the buffer then untouched. */
QKV_EXPORT int QKV_getConnectorUuid(char* buffer);
/* Lets the user claim the connector on the service's pages and returns when that ends;
 * always 0. The window opens only over https (an address without a scheme gets
 * "https://"; another scheme is refused with an "[ERROR]: " line) and runs modally on the
 * calling thread, which must be the program's GUI thread: elsewhere, or without a widget
 * application, the claim ends without an id. A claimed id re-initialises the connection
 * before the call returns. */
QKV_EXPORT int16_t QKV_displayConnectWindow(const char* host, int port, const char* connectHost,
                                            const char* finishPage);
/* Queues one value (a time below 1e9 means now; quality -1 means none); 0 without a
 * connection, else 1. */
QKV_EXPORT int QKV_addValue(const char* tag, double value, double time, int quality);
/* Register (or, with a null function, clear) the callbacks; always 1. Once the call
 * returns, the previous function is no longer running on any other thread. */
QKV_EXPORT int QKV_setStatusCallback(QKV_StatusCallback callback, void* user);
QKV_EXPORT int QKV_setControlCallback(QKV_ControlCallback callback, void* user);
/* The library clock: UTC seconds since 1970 with milliseconds. */
QKV_EXPORT double QKV_getSystemTime(void);
/* The claim page's path and extra query text; always 1. */
QKV_EXPORT int QKV_setWebPath(const char* basePath, const char* suffix);
/* The library clock of the last accepted batch; 0 before one. */
QKV_EXPORT double QKV_getLastSuccessTime(void);
/* The current connection's queue limit (1000 without one, and for every new connection). */
QKV_EXPORT int QKV_getMaxQueueSize(void);
QKV_EXPORT void QKV_setMaxQueueSize(int size);

#ifdef __cplusplus
}
#endif

#endif
