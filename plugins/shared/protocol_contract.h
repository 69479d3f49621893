/* The contract between the program and a protocol library: the host functions through
 * which a protocol library talks to the port of the comm device that called it.
 *
 * Rules both sides keep (x86-64, C calling convention, natural alignment):
 *  - The device argument is the handle the host passed to the library; the host refuses
 *    (answers 0) a handle of a device that no longer exists or has no port.
 *  - Port traffic may hold zero bytes, so it crosses as a byte record (pointer and length).
 *    A record the library hands over is read during the call only. A record the host
 *    fills holds a buffer allocated with malloc (none when the length is 0) that the
 *    library releases with free; its former content is overwritten, not released.
 */
#ifndef KELVARA_PLUGINS_SHARED_PROTOCOL_CONTRACT_H
#define KELVARA_PLUGINS_SHARED_PROTOCOL_CONTRACT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KvByteText {
    char* data;
    uint64_t length;
} KvByteText;

/* Each answers 1 on success and 0 on failure or for a refused device. */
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
