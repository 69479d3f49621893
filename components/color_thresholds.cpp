#include "components/color_thresholds.h"

#include "components/colors.h"
#include "core/exposer.h"

namespace {
uint32_t ColorByte(uint32_t color, int shift) {
    return (color >> shift) & 0xFF;
}

uint32_t BlendByte(uint32_t from, uint32_t to, double t) {
    // Infinite thresholds make t not a number: the byte then takes the processor's
    // out-of-range pattern, as every truncation to 32 bits here does.
    return TruncateTo32(from + (static_cast<double>(to) - from) * t) & 0xFF;
}
} // namespace

uint32_t ColorForValue(const CObArray& thresholds, double value, uint32_t defaultColor) {
    if (thresholds.empty()) return defaultColor;
    const auto* first = dynamic_cast<const CColors*>(thresholds.front());
    if (!first) return defaultColor;
    size_t i = 0;
    for (; i < thresholds.size(); ++i) {
        const auto* entry = dynamic_cast<const CColors*>(thresholds[i]);
        if (!entry) return defaultColor;
        // A value that is not a number stops at the first entry.
        if (!(value > entry->m_dThreshold)) break;
    }
    if (i == 0) return first->m_nColor;
    if (i == thresholds.size()) return static_cast<const CColors*>(thresholds.back())->m_nColor;
    const auto* low = static_cast<const CColors*>(thresholds[i - 1]);
    const auto* high = static_cast<const CColors*>(thresholds[i]);
    const double t = (value - low->m_dThreshold) / (high->m_dThreshold - low->m_dThreshold);
    uint32_t color = 0;
    for (int shift : {0, 8, 16})
        color |= BlendByte(ColorByte(low->m_nColor, shift), ColorByte(high->m_nColor, shift), t) << shift;
    return color;
}
