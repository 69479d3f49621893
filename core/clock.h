#pragma once
#include <atomic>
#include <cstdint>

// The program clock. Program time is a double of seconds since 1970-01-01 00:00:00 of the
// local clock (universal seconds plus the local offset), unless the optional outside time
// source "UserTime.dll" in the installation folder supplies it. All functions may be
// called from any thread.

// Nanoseconds since 1970-01-01 00:00:00 UTC: anchored once to the system clock, then
// advanced by the monotonic counter, so later changes of the system clock do not move it.
int64_t GetClockNanoseconds();

// The program time now.
double GetClockTime();

// Program time minus universal time in seconds; -999 until the built-in clock has produced
// its first time, and for good when the outside time source is in use.
double GetTimeZoneBias();

// Waits until the program time reaches `target` or `runFlag` becomes zero (another thread
// clears it and queues an APC to end the current sleep at once). Sleeps alertably on an
// absolute deadline, at most one second at a time, with the least timer slack, and
// busy-waits only over a final window as long as the thread's sleeps have been ending
// late, at most 250 us ("MaxSpinTime" ms may shorten it; above 20 it counts as 2) and at
// most a 500th of the time from the call to the target.
// Returns the run flag's value at return.
int32_t WaitUntilTime(double target, const std::atomic<int32_t>& runFlag);

// Reads "MaxSpinTime" from the per-user profile again (default 2) into the setting the
// wait uses, without writing it back; a timing group does so when it is made, so that a
// changed entry takes effect with the next rebuild.
void ReadMaxSpinTime();
// The "MaxSpinTime" setting in use, in milliseconds, as last read.
int32_t GetMaxSpinTime();

// Program time to OLE date (days since 1899-12-30); 0 when out of range (0..100000 days).
double TimeToDate(double time);

// OLE date to program time; 0 when the time falls outside 1e8..1e10 seconds.
double DateToTime(double date);
