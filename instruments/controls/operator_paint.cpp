/*
 * Converts stored colours for Qt and draws discs and edged boxes in flat fills. Circle leaves its
 * pen (perhaps NoPen) and brush set on the painter, while the box functions use fillRect and
 * change neither.
 */
#include "instruments/controls/operator_paint.h"

#include <QPainter>
#include <array>
#include <cmath>

#include "instruments/controls/paint_cache.h"

namespace OperatorPaint {

QColor Color(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QColor Shade(uint32_t c, int factor) {
    const QColor color = Color(c);
    // darker() divides by its percentage, so the factor is inverted: 50 becomes darker(200), half
    // as bright. The floor of 1 avoids a division by zero.
    return factor >= 100 ? color.lighter(factor) : color.darker(10000 / std::max(factor, 1));
}

void Circle(QPainter& p, double cx, double cy, double r, const QColor& fill, const QColor* edge) {
    if (!(r > 0)) return;
    constexpr int kCorners = 48;
    std::array<QPointF, kCorners> polygon;
    for (int i = 0; i < kCorners; ++i) {
        const double a = 2 * M_PI * i / kCorners;
        polygon[static_cast<size_t>(i)] = QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    if (edge) p.setPen(PaintCache::Pen(*edge));
    else p.setPen(Qt::NoPen);
    p.setBrush(PaintCache::Brush(fill));
    p.drawPolygon(polygon.data(), kCorners);
}

void Box(QPainter& p, int x, int y, int w, int h, const QColor& fill) {
    if (w <= 0 || h <= 0) return;
    p.fillRect(x, y, w, h, fill);
}

void Bevel(QPainter& p, int x, int y, int w, int h, const QColor& fill, bool raised) {
    if (w <= 0 || h <= 0) return;
    const QColor light = fill.lighter(160);
    const QColor dark = fill.darker(200);
    // Each fill covers part of the one before. In a raised 10 by 10 box, 8 by 8 dark pixels at
    // (2,2) leave the light top and left edges, then 6 by 6 of the fill leave 2 dark pixels at the
    // right and bottom.
    p.fillRect(x, y, w, h, raised ? light : dark);
    if (w > 2 && h > 2) p.fillRect(x + 2, y + 2, w - 2, h - 2, raised ? dark : light);
    if (w > 4 && h > 4) p.fillRect(x + 2, y + 2, w - 4, h - 4, fill);
}

QString Number(double value, int precision) {
    return QString::number(value, 'f', std::clamp(precision, 0, 10));
}

} // namespace OperatorPaint
