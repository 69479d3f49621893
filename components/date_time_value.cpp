/*
 * Converts between the pickers' UTC times and the component's local seconds, CombinePickerTimes by
 * adding the local offset, PickerTimeOf by subtracting it.
 */
#include "components/date_time_value.h"

#include <cmath>
#include <ctime>

namespace {
constexpr int64_t kDay = 86400;

// A C++ remainder takes the dividend's sign, so times before 1970 need the correction: -1 over a
// day gives 86399, not -1.
int64_t FloorMod(int64_t value, int64_t divisor) {
    const int64_t rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}
} // namespace

int64_t LocalOffsetAt(int64_t time) {
    const time_t at = static_cast<time_t>(time);
    std::tm fields{};
    // A time localtime_r cannot break down is read as UTC.
    if (!localtime_r(&at, &fields)) return 0;
    return fields.tm_gmtoff;
}

double CombinePickerTimes(int64_t date, int64_t time, bool withTime) {
    const int64_t localDate = date + LocalOffsetAt(date);
    const int64_t midnight = localDate - FloorMod(localDate, kDay);
    if (!withTime) return static_cast<double>(midnight);
    return static_cast<double>(midnight + FloorMod(time + LocalOffsetAt(time), kDay));
}

int64_t PickerTimeOf(double localSeconds) {
    const auto local = static_cast<int64_t>(std::floor(localSeconds));
    // The offset at the local reading taken as UTC, then at the time that gives.
    const int64_t guess = local - LocalOffsetAt(local);
    return local - LocalOffsetAt(guess);
}
