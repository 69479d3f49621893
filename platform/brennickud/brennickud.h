/* The BD units' driver library ("brennickud"): the calls the BD plug-in makes, with C
 * linkage under these exact names. This build's library is a simulator (see
 * brennickud_sim.h); it keeps the arguments and results below.
 *
 * Conventions:
 *  - A unit is opened by device type (3, 6 or 9) and connection (1 USB, 2 Ethernet),
 *    by address or as the first unit found over USB; it answers a handle.
 *  - Requests are queued per handle with AddRequest and carried out by GoOne (one
 *    handle) or Go (every handle); their results are read back by I/O type and channel
 *    (GetResult) or in order (GetFirstResult, GetNextResult).
 *  - The channel and x1 of AddRequest, bGet and bPut are pointer-sized: some requests
 *    carry a callback, an object or a buffer address in them.
 *  - Calls answer 0 on success or an error code whose text ErrorToString gives.
 */
#ifndef KELVARA_PLATFORM_BRENNICKUD_BRENNICKUD_H
#define KELVARA_PLATFORM_BRENNICKUD_BRENNICKUD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRENNICKUD_ERROR_TEXT_SIZE 256 /* ErrorToString's text, terminating zero included */

/* I/O types the plug-in relies on. */
enum {
    BRENNICKUD_AIN = 10,            /* analog input */
    BRENNICKUD_AIN_DIFF = 15,       /* differential analog input, x1 = negative channel */
    BRENNICKUD_DAC = 20,            /* analog output */
    BRENNICKUD_DIGITAL_IN = 30,
    BRENNICKUD_DIGITAL_OUT = 40,
    BRENNICKUD_COUNTER = 50,
    BRENNICKUD_TIMER = 60,
    BRENNICKUD_STREAM_ADD = 200,    /* 206 as well */
    BRENNICKUD_STREAM_CLEAR = 201,
    BRENNICKUD_STREAM_START = 202,  /* result: the scan rate */
    BRENNICKUD_STREAM_STOP = 203,
    BRENNICKUD_STREAM_DATA = 204,   /* value: scans wanted; x1: buffer of doubles; result: scans read */
    BRENNICKUD_STREAM_CALLBACK = 205, /* channel: BrennickudStreamCallback or 0; x1: its object */
    BRENNICKUD_STREAM_ADD_DIFF = 206,
    BRENNICKUD_CONNECTION_CALLBACK = 400, /* channel: BrennickudConnectionCallback or 0; x1: object */
    BRENNICKUD_LINE_CONFIG = 2013   /* channel: line; value 1 analog, 0 digital */
};

/* Error codes with a meaning the plug-in relies on. */
enum {
    BRENNICKUD_WRONG_LINE_TYPE = 16,  /* the line is set to the other kind (analog/digital) */
    BRENNICKUD_TRY_AGAIN = 17,        /* the request could not run now */
    BRENNICKUD_NO_REQUESTS = 1005,    /* the results of a GoOne that had nothing to do */
    BRENNICKUD_NO_MORE_RESULTS = 1006 /* past the last result */
};

/* Called on the driver's thread: scans waiting to be read (negative: a stream error). */
typedef void (*BrennickudStreamCallback)(int64_t scans, intptr_t object);
/* Called on the driver's thread: reason 1 the unit went away, 2 it came back. */
typedef void (*BrennickudConnectionCallback)(int64_t reason, intptr_t object);

int32_t OpenBrennick(int32_t deviceType, int32_t connectionType, const char* address, int32_t firstFound,
                     int32_t* handle);
int32_t AddRequest(int32_t handle, int32_t ioType, intptr_t channel, double value, intptr_t x1, double userData);
int32_t Go(void);
int32_t GoOne(int32_t handle);
int32_t GetResult(int32_t handle, int32_t ioType, int32_t channel, double* value);
int32_t GetFirstResult(int32_t handle, int32_t* ioType, int32_t* channel, double* value, intptr_t* x1,
                       double* userData);
int32_t GetNextResult(int32_t handle, int32_t* ioType, int32_t* channel, double* value, intptr_t* x1,
                      double* userData);
/* One request carried out at once: AddRequest, GoOne and GetResult in one call. */
int32_t bGet(int32_t handle, int32_t ioType, intptr_t channel, double* value, intptr_t x1);
int32_t bPut(int32_t handle, int32_t ioType, intptr_t channel, double value, intptr_t x1);
int32_t GetStreamError(int32_t handle);
void ErrorToString(int32_t code, char* text);
double GetDriverVersion(void);
/* The I/O type or constant a name stands for, or -1. */
int32_t StringToConstant(const char* name);
/* The next error of the last GoOne's results: its I/O type and channel (-1 when none). */
int32_t GetNextError(int32_t handle, int32_t* ioType, int32_t* channel);
int32_t ResetBrennick(int32_t handle);

/* Single calls that run at once. */
int32_t bAIN(int32_t handle, int32_t channelP, int32_t channelN, double* value, int32_t range, int32_t resolution,
             int32_t settling, int32_t binary, int32_t reserved1, int32_t reserved2);
int32_t bDAC(int32_t handle, int32_t channel, double voltage, int32_t binary, int32_t reserved1, int32_t reserved2);
int32_t bDI(int32_t handle, int32_t channel, int32_t* state);
int32_t bDO(int32_t handle, int32_t channel, int32_t state);
/* Timers and counters: arrays of 16 entries each. */
int32_t bTCConfig(int32_t handle, const int32_t* enableTimers, const int32_t* enableCounters, int32_t pinOffset,
                  int32_t clockBase, int32_t clockDivisor, const int32_t* modes, const double* values,
                  int32_t reserved1, int32_t reserved2);
int32_t bTCValues(int32_t handle, const int32_t* readTimers, const int32_t* updateResetTimers,
                  const int32_t* readCounters, const int32_t* resetCounters, double* timerValues,
                  double* counterValues, int32_t reserved1, int32_t reserved2);
/* Addresses as numbers: "a.b.c.d" is a x 2^24 + b x 2^16 + c x 2^8 + d; the text holds
 * at most 24 characters and its zero. With hexDot 1 the parts are hexadecimal. */
int32_t DoubleToStringAddress(double number, char* text, int32_t hexDot);
int32_t StringToDoubleAddress(const char* text, double* number, int32_t hexDot);

#ifdef __cplusplus
}
#endif

#endif /* KELVARA_PLATFORM_BRENNICKUD_BRENNICKUD_H */
