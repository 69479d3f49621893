#pragma once
// The date and time component's value, seconds since 1970 in local time, and the C time
// values (seconds since 1970, UTC) its pickers hold. The local offset at a time is the
// platform's (localtime_r with the TZ of the process), so zones whose daylight saving
// moves the clocks by other than an hour come out right too.
#include <cstdint>

// The local offset from UTC in seconds at the C time.
int64_t LocalOffsetAt(int64_t time);

// The local midnight of the date picker's day plus the local time of day of the time
// picker's value (each read with the offset at its own time, so a time kept from a day on
// the other side of a daylight-saving change keeps its clock time); without a time the
// day's local midnight.
double CombinePickerTimes(int64_t date, int64_t time, bool withTime);

// The C time whose local clock reads the local seconds: what the pickers show for a value.
int64_t PickerTimeOf(double localSeconds);
