/*
 * Converts scale values to positions and back, lists the ticks of a scale, formats their labels
 * and draws pointer shapes. The mapping and the logarithmic ticks take their bounds from Span and
 * so share one rule for unusable bounds; linear ticks get their values through ValueAt. Nothing is
 * remembered between calls here: the tick vector and the label buffer belong to the caller.
 */
#include "instruments/controls/gauge_paint.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "instruments/controls/paint_cache.h"

namespace {

// The scale in the mapping's own units (log10 for a logarithmic scale); false when a
// logarithmic bound is not above 0 or a bound is not finite.
bool Span(const SGaugeScale& scale, double& low, double& high) {
    low = scale.lower;
    high = scale.upper;
    if (!std::isfinite(low) || !std::isfinite(high)) return false;
    if (scale.logarithmic) {
        if (low <= 0 || high <= 0) return false;
        low = std::log10(low);
        high = std::log10(high);
    }
    return true;
}

// At most one tick every two pixels, and never more than this many.
constexpr double kMaxTicks = 4000;

} // namespace

double SGaugeScale::PositionOf(double value) const {
    double low = 0;
    double high = 0;
    double t = 0;
    // A failed test leaves t at 0, the lower end, which a reversed scale returns as 1. Bounds may
    // run downwards: with lower 10 and upper 0 the value 2 gives (2 - 10) / (0 - 10) = 0.8.
    if (Span(*this, low, high) && std::isfinite(value) && high != low) {
        const double v = logarithmic ? (value > 0 ? std::log10(value) : low) : value;
        t = std::clamp((v - low) / (high - low), 0.0, 1.0);
    }
    return reversed ? 1.0 - t : t;
}

double SGaugeScale::ValueAt(double t) const {
    double low = 0;
    double high = 0;
    if (!Span(*this, low, high)) return lower;
    // The reversal is undone before the mapping: on a reversed scale from 0 to 10, t = 0.2 becomes
    // 0.8 and gives 8.
    if (reversed) t = 1.0 - t;
    const double v = low + t * (high - low);
    return logarithmic ? std::pow(10.0, v) : v;
}

void GaugeTicks(const SGaugeScale& scale, int32_t majorCount, int32_t minorCount, double length,
                std::vector<SGaugeTick>& ticks) {
    ticks.clear();
    const double room = std::clamp(std::isfinite(length) ? length / 2.0 : 0.0, 0.0, kMaxTicks);
    if (room < 1) return;
    if (!scale.logarithmic) {
        const int64_t majors = std::clamp<int64_t>(majorCount, 0, static_cast<int64_t>(room));
        if (majors <= 0) return;
        int64_t minors = std::max<int64_t>(minorCount, 0);
        // A length of 100 gives room 50, so 11 majors get at most 50 / 11 = 4 minors per interval,
        // 51 ticks in all.
        if (majors > 1) minors = std::min<int64_t>(minors, static_cast<int64_t>(room / static_cast<double>(majors)));
        else minors = 0;
        for (int64_t i = 0; i < majors; ++i) {
            const double t = majors > 1 ? static_cast<double>(i) / static_cast<double>(majors - 1) : 0.0;
            ticks.push_back({t, scale.ValueAt(t), true});
            // Leaving before the step is computed gives the last major no minors and keeps a
            // single major from dividing by 0.
            if (i + 1 == majors) break;
            const double step = 1.0 / static_cast<double>(majors - 1);
            for (int64_t j = 1; j <= minors; ++j) {
                const double tm = t + step * static_cast<double>(j) / static_cast<double>(minors + 1);
                ticks.push_back({tm, scale.ValueAt(tm), false});
            }
        }
        return;
    }
    double low = 0;
    double high = 0;
    if (!Span(scale, low, high)) return;
    const double lo = std::min(low, high);
    const double hi = std::max(low, high);
    // The tolerance keeps a power of ten that lies on a bound when log10 is off by a rounding
    // error.
    const double first = std::ceil(lo - 1e-9);
    const double last = std::floor(hi + 1e-9);
    const double decades = last - first + 1;
    if (decades < 1) return;
    // Thin the decades so that majors and their minors fit.
    const double perDecade = (hi - lo) > 0 && room / std::max(decades, 1.0) >= 9 ? 9 : 1;
    // 25 decades with room for 10 ticks give ceil(2.5) = 3, a major at every third power of ten.
    const double stride = std::max(1.0, std::ceil(decades * perDecade / room));
    const bool withMinors = perDecade > 1 && stride == 1;
    const auto position = [&](double exponent) {
        const double t = hi > lo ? (exponent - low) / (high - low) : 0.0;
        return scale.reversed ? 1.0 - t : t;
    };
    // With minors the loop starts a decade early to reach those below the first major: for 3 to
    // 5000 it starts at exponent 0, skips the major 1 and adds 4 to 9, since 3 lies on the bound.
    for (double k = first - (withMinors ? 1 : 0); k <= last; k += stride) {
        if (k >= lo - 1e-9) ticks.push_back({position(k), std::pow(10.0, k), true});
        if (!withMinors) continue;
        for (int m = 2; m <= 9; ++m) {
            const double e = k + std::log10(static_cast<double>(m));
            if (e > lo && e < hi) ticks.push_back({position(e), std::pow(10.0, e), false});
        }
    }
}

int GaugeLabel(double value, int32_t precision, bool scientific, char* buffer, int size) {
    const int digits = std::clamp(precision, 0, 15);
    if (!std::isfinite(value)) value = 0;
    if (std::fabs(value) < 1e-12 * std::max(1.0, std::fabs(value))) value = 0;
    int n = std::snprintf(buffer, static_cast<size_t>(size), scientific ? "%.*E" : "%.*f", digits, value);
    if (n < 0) n = 0;
    // snprintf returns the length of the uncut text, so a cut one is counted by what the buffer
    // holds; size must be at least 1.
    if (n >= size) n = size - 1;
    // "-0" reads as "0".
    if (n >= 2 && buffer[0] == '-' && std::strspn(buffer + 1, "0.") == static_cast<size_t>(n - 1)) {
        // -0.04 with one decimal prints as "-0.0" and becomes "0.0"; the n bytes moved include the
        // terminating zero.
        std::memmove(buffer, buffer + 1, static_cast<size_t>(n));
        --n;
    }
    return n;
}

QColor GaugeColor(uint32_t color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QPointF PolarPoint(const QPointF& centre, double radius, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a)};
}

void DrawPointerShape(QPainter& painter, int32_t type, const QPointF& base, const QPointF& tip, double size,
                      uint32_t color) {
    const QPointF along = tip - base;
    const double length = std::hypot(along.x(), along.y());
    if (!(length > 0.5) || !std::isfinite(length)) return;
    const QPointF unit = along / length;
    const QPointF normal(-unit.y(), unit.x());
    // The inner max keeps the limits in order, which std::clamp requires: a length of 0.7 would
    // otherwise put the upper limit below 1.
    size = std::clamp(std::isfinite(size) ? size : 1.0, 1.0, std::max(1.0, length));
    const QColor c = GaugeColor(color);
    painter.setPen(PaintCache::Pen(c));
    painter.setBrush(PaintCache::Brush(c));
    const double half = size / 2.0;
    switch (type) {
    case 0: { // a line with an arrow head
        // Size 10 on a length of 100 gives a head of 15; on a short pointer the head takes the
        // whole length and the neck falls on the base.
        const double head = std::min(size * 1.5, length);
        const QPointF neck = tip - unit * head;
        painter.drawLine(base, neck);
        const QPointF headShape[3] = {tip, neck + normal * half, neck - normal * half};
        painter.drawPolygon(headShape, 3);
        break;
    }
    case 1: { // an arrow: shaft and head filled
        const double head = std::min(size * 1.5, length);
        const QPointF neck = tip - unit * head;
        // This is the offset to each side of the axis, so size 10 gives a shaft 5 pixels wide.
        const double shaft = std::max(1.0, size / 4.0);
        const QPointF arrow[7] = {base + normal * shaft, neck + normal * shaft, neck + normal * half, tip,
                                  neck - normal * half, neck - normal * shaft, base - normal * shaft};
        painter.drawPolygon(arrow, 7);
        break;
    }
    case 2: { // a line as wide as a third of the size
        painter.setPen(PaintCache::Pen(c, std::max(1.0, size / 3.0), Qt::FlatCap));
        painter.drawLine(base, tip);
        break;
    }
    default: { // a triangle from a base as wide as the size
        const QPointF triangle[3] = {base + normal * half, tip, base - normal * half};
        painter.drawPolygon(triangle, 3);
        break;
    }
    }
}
