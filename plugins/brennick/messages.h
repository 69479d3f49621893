#pragma once
// The plug-in's message texts, each behind its id.

inline constexpr const char* kMsgNoDriverVersion = "D0004_1002 Brennick B12: Unable to get driver version"; // 9402
inline constexpr const char* kMsgParameterCount = "D0004_1003 Brennick B12: Incorrect number of parameters"; // 9403
inline constexpr const char* kMsgIdNotScalar =
    "D0004_1004 Brennick B12: ID must be a scaler value, not an array or a string"; // 9404
inline constexpr const char* kMsgInvalidParameter = "D0004_1005 Brennick B12: Invalid parameter specified"; // 9405
inline constexpr const char* kMsgNoFirmwareVersion = "D0004_1006 Brennick B12: Unable to get firmware version"; // 9406
inline constexpr const char* kMsgStreamError = "D0004_1007 Brennick B12: Error in stream: ";                      // 9407
inline constexpr const char* kMsgStreamErrorEnd = ", stopping scan";
inline constexpr const char* kMsgOverrun = "D0004_1008 Brennick B12: Driver Buffer Overrun, stopping scan"; // 9408
inline constexpr const char* kMsgGeneralError = "D0004_1009 Brennick B12: General error: ";                // 9409
inline constexpr const char* kMsgScanChannels =
    "D0004_1010 Brennick B12: Invalid # of scan channels, unable to read"; // 9410
inline constexpr const char* kMsgPretrigRunning =
    "D0004_1011 Brennick B12: Already in pretrig mode.  You must Stop Stream first!"; // 9411
// Our own text after 9409 for a burst the capture buffers cannot hold.
inline constexpr const char* kMsgBurstScans = "Burst Number of Scans must be 1 to 4096";
// A stream thread that did not end when its device was deleted.
inline constexpr const char* kMsgThreadLeftRunning =
    "Brennick B12: a stream thread did not stop within 5 seconds and was left running";
