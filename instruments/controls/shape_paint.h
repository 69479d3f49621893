#pragma once
// Solid shapes the LED and fixed-look controls paint, built on the stack so that a warm
// paint allocates no points: filled polygons, ellipses (circles) as polygons of 48
// corners, and arcs of an ellipse as points.
#include <QColor>
#include <QPointF>

class QPainter;

namespace ShapePaint {

constexpr int kEllipseCorners = 48;

void FillPolygon(QPainter& painter, const QPointF* points, int count, const QColor& fill);
// The arc from one angle to the other (degrees anticlockwise from three o'clock, y pointing
// down) as `corners` points, both ends included.
void ArcPoints(QPointF* points, int corners, const QPointF& centre, double rx, double ry, double from, double to);
// Nothing when a radius is not above 0.
void FillEllipse(QPainter& painter, const QPointF& centre, double rx, double ry, const QColor& fill);

} // namespace ShapePaint
