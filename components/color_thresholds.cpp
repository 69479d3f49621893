#include "components/color_thresholds.h"

#include "components/colors.h"
#include "core/exposer.h"

namespace {
uint32_t ColorByte(uint32_t color, int shift) {
    return (color >> shift) & 0xFF;
}

uint32_t BlendByte(uint32_t from, uint32_t to, double t) {
    const double blended = from + (static_cast<double>(to) - from) * t;
    // Between two bytes the result is a byte: truncated toward zero by the plain cast.
    if (blended >= 0 && blended < 256) return static_cast<uint32_t>(blended);
    // Infinite thresholds make t not a number: the byte then takes the processor's
    // out-of-range pattern, as every truncation to 32 bits here does.
    return TruncateTo32(blended) & 0xFF;
}
} // namespace

template <class Entry>
uint32_t ColorForValue(const std::vector<Entry*>& thresholds, double value, uint32_t defaultColor, bool interpolate) {
    if (thresholds.empty()) return defaultColor;
    size_t i = 0;
    for (; i < thresholds.size(); ++i) {
        const auto* entry = dynamic_cast<const CColors*>(thresholds[i]);
        if (!entry) return defaultColor;
        // A value that is not a number stops at the first entry.
        if (!(value > entry->m_dThreshold)) break;
    }
    // Every entry up to i (and i itself when it stopped the walk) is a CColors now.
    if (i == 0) return static_cast<const CColors*>(thresholds.front())->m_nColor;
    if (i == thresholds.size()) return static_cast<const CColors*>(thresholds.back())->m_nColor;
    const auto* low = static_cast<const CColors*>(thresholds[i - 1]);
    if (!interpolate) return low->m_nColor;
    const auto* high = static_cast<const CColors*>(thresholds[i]);
    const double t = (value - low->m_dThreshold) / (high->m_dThreshold - low->m_dThreshold);
    uint32_t color = 0;
    for (int shift : {0, 8, 16})
        color |= BlendByte(ColorByte(low->m_nColor, shift), ColorByte(high->m_nColor, shift), t) << shift;
    return color;
}

template uint32_t ColorForValue(const CObArray&, double, uint32_t, bool);
template uint32_t ColorForValue(const CTypedObArray<CColors>&, double, uint32_t, bool);
