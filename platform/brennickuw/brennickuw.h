/* The B12 unit's driver library ("brennickuw"): the calls the B12 plug-in and the unit
 * ID dialog make, with C linkage under these exact names. This build's library is a
 * simulator (see brennickuw_sim.h); it keeps the arguments and results below.
 *
 * Conventions of every call:
 *  - A unit is addressed by its local ID; -1 means the first unit found. Calls that take
 *    the ID through a pointer write back the local ID of the unit they used.
 *  - Calls answer 0 on success or an error code whose text GetErrorString gives; the
 *    two version calls answer 0 on failure instead.
 *  - Voltage buffers hold four floats per scan, in the order of the channels passed.
 *  - IO states carry IO line n in bit n (lines 0 to 3); D states carry D line n in bit n
 *    (lines 0 to 15); a direction bit set makes the line an output.
 */
#ifndef KELVARA_PLATFORM_BRENNICKUW_BRENNICKUW_H
#define KELVARA_PLATFORM_BRENNICKUW_BRENNICKUW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRENNICKUW_ERROR_TEXT_SIZE 50 /* GetErrorString's buffer, terminating zero included */
#define BRENNICKUW_MAX_SCANS 4096     /* scans one burst or stream read may return */
#define BRENNICKUW_MAX_UNITS 127      /* entries of each ListAll list */

/* One sample of 1, 2 or 4 analog inputs. `ioState` points to the IO state word: written
 * to the lines first when `updateIO` is set, and replaced by the lines' states. */
int32_t AISample(int32_t* unitId, int32_t demo, int32_t* ioState, int32_t updateIO, int32_t ledOn,
                 int32_t channelCount, const int32_t* channels, const int32_t* gains, int32_t disableCal,
                 int32_t* overVoltage, float* voltages);

/* Up to 4096 scans at a fixed rate, started by an IO line (trigger 1 to 4 for IO0 to
 * IO3; 0 starts at once). The actual rate is written back. */
int32_t AIBurst(int32_t* unitId, int32_t demo, int32_t ioState, int32_t updateIO, int32_t ledOn,
                int32_t channelCount, const int32_t* channels, const int32_t* gains, float* scanRate,
                int32_t disableCal, int32_t triggerLine, int32_t triggerState, int32_t scanCount, int32_t timeout,
                float (*voltages)[4], int32_t* ioStates, int32_t* overVoltage, int32_t transferMode);

/* Starts a continuous scan; with `readCount` 1 the event counter takes the place of
 * channels 1 to 3. The actual rate and the unit to read from are written back. */
int32_t AIStreamStart(int32_t* unitId, int32_t demo, int32_t ioState, int32_t updateIO, int32_t ledOn,
                      int32_t channelCount, const int32_t* channels, const int32_t* gains, float* scanRate,
                      int32_t disableCal, int32_t reserved, int32_t readCount);

/* Waits for the next `scanCount` scans of the unit's stream (at most `timeout` seconds).
 * Answers 1 when the stream was cleared meanwhile. With the counter in the stream,
 * channels 1, 2 and 3 carry its bits 0-11, 12-23 and 24-31. */
int32_t AIStreamRead(int32_t unitId, int32_t scanCount, int32_t timeout, float (*voltages)[4], int32_t* ioStates,
                     int32_t* reserved, int32_t* backlog, int32_t* overVoltage);

/* Ends the unit's stream; a read waiting on it returns 1. */
int32_t AIStreamClear(int32_t unitId);

/* Sets both analog outputs (volts); with `updateDigital` also the D and IO lines. */
int32_t AOUpdate(int32_t* unitId, int32_t demo, int32_t dDirections, int32_t ioDirections, int32_t* dStates,
                 int32_t* ioStates, int32_t updateDigital, int32_t resetCounter, uint32_t* count, float output0,
                 float output1);

/* Writes the output lines (with `updateDigital`) and reads every line back. */
int32_t DigitalIO(int32_t* unitId, int32_t demo, int32_t* dDirections, int32_t ioDirections, int32_t* dStates,
                  int32_t* ioStates, int32_t updateDigital, int32_t* dLatches);

/* Reads the event counter, then resets it when `reset` is set. */
int32_t Counter(int32_t* unitId, int32_t demo, int32_t* dStates, int32_t* ioStates, int32_t reset,
                int32_t strobeEnable, uint32_t* count);

/* Reads the temperature and humidity sensor. */
int32_t SHT1X(int32_t* unitId, int32_t demo, int32_t softComm, int32_t mode, int32_t statusRegister,
              float* degreesC, float* degreesF, float* humidity);

/* Pulses on the D lines of `lines`; each half-period is given by a pair of timing
 * constants from PulseOutCalc. */
int32_t PulseOut(int32_t* unitId, int32_t demo, int32_t lowFirst, int32_t lines, int32_t pulseCount,
                 int32_t timeB1, int32_t timeC1, int32_t timeB2, int32_t timeC2);
/* The timing constants for a frequency (Hz); the frequency they give is written back. */
int32_t PulseOutCalc(float* frequency, int32_t* timeB, int32_t* timeC);

float GetDriverVersion(void);
float GetFirmwareVersion(int32_t* unitId);
/* The text of an error code, at most BRENNICKUW_ERROR_TEXT_SIZE bytes with its zero. */
void GetErrorString(int32_t code, char* text);

/* The attached units: serial numbers and local IDs (BRENNICKUW_MAX_UNITS entries each)
 * and their number; the other lists are scratch the driver may fill. */
int32_t ListAll(int32_t* productIds, int32_t* serials, int32_t* localIds, int32_t* powerList, int32_t* calibration,
                int32_t* found, int32_t* reserved1, int32_t* reserved2);
/* Gives the unit with that serial number a new local ID, used from its next ReEnum. */
int32_t LocalID(int32_t* serial, int32_t localId);
/* Makes the unit with that serial number attach again. */
int32_t ReEnum(int32_t* serial);

#ifdef __cplusplus
}
#endif

#endif /* KELVARA_PLATFORM_BRENNICKUW_BRENNICKUW_H */
