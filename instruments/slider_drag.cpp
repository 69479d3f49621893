/*
 * Turns each pointer move of a drag into a new value, relative to the anchor the previous step
 * left.
 */
#include "instruments/slider_drag.h"

#include "pages/gdi_types.h"

std::optional<double> CSliderDrag::Step(int32_t x, int32_t y, const CRect& r, const STrack& track) {
    // Doubles throughout: differences of far-apart coordinates do not fit in 32 bits.
    const double length = track.horizontal ? static_cast<double>(r.right) - r.left
                                           : static_cast<double>(r.bottom) - r.top;
    const double d = track.horizontal ? static_cast<double>(x) - m_nAnchorX : static_cast<double>(m_nAnchorY) - y;
    // A length of 112 less a pointer of 10 and two margins of 1 leaves 100, so 25 pixels change a
    // 0 to 100 range by 25.
    const double usable = length - (static_cast<double>(track.pointerSize) + 2.0 * track.endsMargin);
    if (!(usable > 0)) return std::nullopt;
    const double f = d / usable;
    double t = m_dAnchorValue + (track.reverse ? -f : f) * (track.rangeMax - track.rangeMin);
    if (t > track.rangeMax) t = track.rangeMax;
    if (t < track.rangeMin) t = track.rangeMin;
    // The clamped value is anchored with the new point, so after an overshoot the value turns back
    // at once.
    m_dAnchorValue = t;
    m_nAnchorX = x;
    m_nAnchorY = y;
    return t;
}
