#include "instruments/controls/shape_paint.h"

#include <QPainter>
#include <array>
#include <cmath>
#include <numbers>

namespace ShapePaint {

void FillPolygon(QPainter& p, const QPointF* points, int count, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(points, count);
}

void ArcPoints(QPointF* points, int corners, const QPointF& centre, double rx, double ry, double from, double to) {
    for (int i = 0; i < corners; ++i) {
        const double a = (from + (to - from) * i / std::max(1, corners - 1)) * std::numbers::pi / 180.0;
        points[i] = QPointF(centre.x() + rx * std::cos(a), centre.y() - ry * std::sin(a));
    }
}

void FillEllipse(QPainter& p, const QPointF& centre, double rx, double ry, const QColor& fill) {
    if (!(rx > 0) || !(ry > 0)) return;
    std::array<QPointF, kEllipseCorners> points;
    ArcPoints(points.data(), kEllipseCorners, centre, rx, ry, 0, 360.0 * (kEllipseCorners - 1) / kEllipseCorners);
    FillPolygon(p, points.data(), kEllipseCorners, fill);
}

} // namespace ShapePaint
