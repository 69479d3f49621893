#pragma once
// Drawing pieces the operator controls share (knob, slider, switches, valve, LED
// controls): colours from the stored form, filled circles and bevels as polygons in solid
// colours, ticks along an arc or a line, and numbers as the controls label them.
#include <QColor>
#include <QString>
#include <cstdint>

class QPainter;

namespace OperatorPaint {

// 0x00BBGGRR to a colour.
QColor Color(uint32_t colorRef);
// The colour lightened (factor above 100) or darkened.
QColor Shade(uint32_t colorRef, int factor);

// A filled circle (a polygon of 48 corners) with an outline of `edge` when set.
void Circle(QPainter& p, double cx, double cy, double r, const QColor& fill, const QColor* edge = nullptr);
// A rectangle filled with `fill` and a 2-pixel edge: light top-left and dark bottom-right
// when raised, the other way round when sunken.
void Bevel(QPainter& p, int x, int y, int w, int h, const QColor& fill, bool raised);
// A solid rectangle.
void Box(QPainter& p, int x, int y, int w, int h, const QColor& fill);

// Ticks of a scale: `count` major ticks from `from` to `to` (count 1: one at `from`) with
// `minor` minor ticks between two majors. `place` maps a fraction of the scale (0..1) and
// an offset across the scale (pixels outward) to a point. Counts beyond what the scale can
// show are limited.
struct STicks {
    bool showMajor = true;
    int majorCount = 5;
    int majorLength = 7;
    uint32_t majorColor = 0;
    bool showMinor = true;
    int minorCount = 4;
    int minorLength = 3;
    uint32_t minorColor = 0;
    int minorAlign = 0; // 0 inside, 1 centre, 2 outside
};
template <class Place> void Ticks(QPainter& p, const STicks& t, int margin, Place place);

// The number as the controls print it: `precision` decimals (0 to 10).
QString Number(double value, int precision);

// The limit the tick drawing keeps counts to.
constexpr int kMaxTicks = 200;

} // namespace OperatorPaint

#include <QPainter>
#include <QPointF>
#include <algorithm>

#include "instruments/controls/paint_cache.h"

template <class Place> void OperatorPaint::Ticks(QPainter& p, const STicks& t, int margin, Place place) {
    const int majors = std::clamp(t.majorCount, 0, kMaxTicks);
    const int minors = std::clamp(t.minorCount, 0, kMaxTicks);
    if (majors == 0) return;
    auto line = [&](double f, int from, int to, uint32_t color) {
        p.setPen(PaintCache::Pen(Color(color)));
        p.drawLine(place(f, from), place(f, to));
    };
    const double step = majors > 1 ? 1.0 / (majors - 1) : 0;
    for (int i = 0; i < majors; ++i) {
        const double f = i * step;
        if (t.showMajor) line(f, margin, margin + t.majorLength, t.majorColor);
        if (!t.showMinor || i + 1 >= majors) continue;
        for (int k = 1; k <= minors; ++k) {
            const double g = f + step * k / (minors + 1);
            const int shift = t.minorAlign == 1 ? (t.majorLength - t.minorLength) / 2
                              : t.minorAlign == 2 ? t.majorLength - t.minorLength
                                                  : 0;
            line(g, margin + shift, margin + shift + t.minorLength, t.minorColor);
        }
    }
}
