#pragma once
// The library's module-wide state that the exports and the loggers share: the clock and
// the program's two callbacks.
#include <string>

#include "connector/nubravor.h"
#include "connector/qkv_logger.h"

namespace nubravor {

// UTC seconds since 1970: whole seconds plus milliseconds / 1000.
double LibraryClock();

// Calls the status callback with the line and the clock now; false when none is
// registered. The callback runs outside every lock of the library.
bool CallStatus(const std::string& line);
// Calls the control callback once per pair; the number of pairs, or 0 when none is
// registered.
int CallControls(const ControlPairs& pairs);

// Replace a callback. Unless the calling thread is itself inside that callback, waits
// until calls of the previous one on other threads have returned, so the program may
// free what the previous user value points to.
void SetStatusCallback(QKV_StatusCallback callback, void* user);
void SetControlCallback(QKV_ControlCallback callback, void* user);

} // namespace nubravor
