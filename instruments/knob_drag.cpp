/*
 * Turns a point into an angle about the knob's centre and an angle change into a value. Step takes
 * an angle such as KnobAngle gives, measures it against the anchor that Start set, and in jog mode
 * has JogPointer fold the result for the pointer.
 */
#include "instruments/knob_drag.h"

#include <cmath>

#include "pages/gdi_types.h"

namespace {
constexpr double kDegreesPerRadian = 57.29577951307855;
constexpr double kJumpDegrees = 20;
} // namespace

double KnobAngle(const CRect& r, int32_t x, int32_t y) {
    // 64 bits: the sums of two far-apart edges do not fit in 32.
    const int64_t cx = (static_cast<int64_t>(r.left) + r.right) / 2;
    const int64_t cy = (static_cast<int64_t>(r.top) + r.bottom) / 2;
    const double dx = static_cast<double>(cx - x);
    const double dy = static_cast<double>(cy - y);
    if (dx == 0) return dy > 0 ? 90 : 270;
    double angle = std::atan(dy / dx) * kDegreesPerRadian;
    if (dx < 0) angle += 180;
    if (angle < 0) angle += 360;
    return angle;
}

double JogPointer(double value, double rangeMax) {
    double pointer = std::fmod(value, rangeMax);
    if (pointer < 0) pointer += rangeMax;
    return pointer;
}

int32_t WrapStartDegrees(int32_t degrees) {
    if (degrees < 0) return (degrees % 360 + 360) % 360;
    // Whole turns end at 360, not 0: 720 gives 719 % 360 + 1 = 360.
    if (degrees > 360) return (degrees - 1) % 360 + 1;
    return degrees;
}

std::optional<CKnobDrag::SMove> CKnobDrag::Step(double angle, const SScale& scale) {
    double d = angle - m_dAnchorAngle;
    if (d < -360) d += 360;
    if (d > 360) d -= 360;
    if (d > kJumpDegrees || d < -kJumpDegrees) {
        m_dAnchorAngle = angle;
        return std::nullopt;
    }
    if (scale.arcLength == 0) return std::nullopt;
    // 13.5 degrees of a 270 arc over 0..100 add 5.
    double t = (scale.rangeMax - scale.rangeMin) * (d / scale.arcLength) + m_dAnchorValue;
    double pointer;
    if (scale.jogMode != 0) {
        pointer = JogPointer(t, scale.rangeMax);
    } else {
        if (t > scale.rangeMax) t = scale.rangeMax;
        if (t < scale.rangeMin) t = scale.rangeMin;
        pointer = t;
    }
    // Outside jog mode the clamped value is stored, so turning back from an end responds at once.
    m_dAnchorValue = t;
    m_dAnchorAngle = angle;
    return SMove{t, pointer};
}
