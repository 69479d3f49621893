#pragma once
// A size of an instrument at the draw's scale, as its control takes it.
#include <cmath>
#include <cstdint>

// The value times the scale, truncated toward zero and held inside the 32-bit range (not a
// number: 0).
inline int32_t ScaledToInt(double value, double scale) {
    const double scaled = std::trunc(value * scale);
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483647.0) return 2147483647;
    if (scaled <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(scaled);
}
