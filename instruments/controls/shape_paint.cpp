/*
 * Turns ellipses and arcs into corner points and hands solid shapes to the painter as polygons.
 * FillEllipse scales a shared table of unit-circle corners into a stack array and passes it to
 * FillPolygon, which sets pen and brush; ArcPoints only fills the caller's array.
 */
#include "instruments/controls/shape_paint.h"

#include <QPainter>
#include <array>
#include <cmath>
#include <numbers>

#include "instruments/controls/paint_cache.h"

namespace ShapePaint {

namespace {
// The corners of the unit circle, made once: a warm ellipse takes no sines.
const std::array<QPointF, kEllipseCorners>& UnitCircle() {
    static const std::array<QPointF, kEllipseCorners> corners = [] {
        std::array<QPointF, kEllipseCorners> made;
        for (int i = 0; i < kEllipseCorners; ++i) {
            const double a = 2 * std::numbers::pi * i / kEllipseCorners;
            made[static_cast<size_t>(i)] = QPointF(std::cos(a), -std::sin(a));
        }
        return made;
    }();
    return corners;
}
} // namespace

void FillPolygon(QPainter& p, const QPointF* points, int count, const QColor& fill) {
    // A pen left set would outline the shape. The painter is not restored: it keeps no pen and
    // this brush afterwards.
    if (p.pen().style() != Qt::NoPen) p.setPen(Qt::NoPen);
    p.setBrush(PaintCache::Brush(fill));
    p.drawPolygon(points, count);
}

void ArcPoints(QPointF* points, int corners, const QPointF& centre, double rx, double ry, double from, double to) {
    for (int i = 0; i < corners; ++i) {
        // Five corners from 0 to 180 fall at 0, 45, 90, 135 and 180 degrees; the max keeps a
        // single corner from dividing by zero.
        const double a = (from + (to - from) * i / std::max(1, corners - 1)) * std::numbers::pi / 180.0;
        points[i] = QPointF(centre.x() + rx * std::cos(a), centre.y() - ry * std::sin(a));
    }
}

void FillEllipse(QPainter& p, const QPointF& centre, double rx, double ry, const QColor& fill) {
    // Written as negations so that a NaN radius is refused too.
    if (!(rx > 0) || !(ry > 0)) return;
    std::array<QPointF, kEllipseCorners> points;
    const auto& unit = UnitCircle();
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = QPointF(centre.x() + rx * unit[i].x(), centre.y() + ry * unit[i].y());
    FillPolygon(p, points.data(), kEllipseCorners, fill);
}

} // namespace ShapePaint
