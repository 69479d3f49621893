#pragma once
// Drawing pieces the gauge controls share: the value-to-position mapping of a linear or
// logarithmic scale, the ticks and label texts of one, and the shapes (arcs and bands as
// polylines and polygons, pointers, markers) in solid colours. Every count is limited to
// what the given length in pixels can show, and every value that is not finite is
// treated as the scale's lower end, so no property makes a paint fail or run long.
#include <cstdint>
#include <vector>

#include <QColor>
#include <QPointF>

class QPainter;

// A scale between two bounds; t runs from 0 at the lower bound to 1 at the upper one.
struct SGaugeScale {
    double lower = 0.0;
    double upper = 10.0;
    bool logarithmic = false;
    bool reversed = false;

    // The position of a value, limited to 0..1 (reversed: 1 at the lower bound).
    double PositionOf(double value) const;
    // The value at a position (the inverse, without the limit).
    double ValueAt(double t) const;
};

// One tick of a scale: its position and, for a major tick, that it carries a label.
struct SGaugeTick {
    double t = 0.0;
    double value = 0.0;
    bool major = false;
};

// The ticks of the scale, majors and minors, at most about one every two pixels of
// `length`. Linear scales: `majorCount` evenly spaced majors (0: none) with `minorCount`
// minors between two of them. Logarithmic scales: a major at each power of ten inside the
// bounds (thinned to fit) and minors at its multiples 2 to 9. The vector is reused.
void GaugeTicks(const SGaugeScale& scale, int32_t majorCount, int32_t minorCount, double length,
                std::vector<SGaugeTick>& ticks);

// A label text: fixed with `precision` decimals (0 to 15), or scientific.
int GaugeLabel(double value, int32_t precision, bool scientific, char* buffer, int size);

// 0x00BBGGRR as the painter's colour.
QColor GaugeColor(uint32_t color);

// The point at `radius` from the centre at `degrees` (anticlockwise from three o'clock).
QPointF PolarPoint(const QPointF& centre, double radius, double degrees);

// Pointer shapes: 0 arrow line, 1 arrow, 2 line, 3 triangle (others draw as 3), from `base`
// to `tip`, `size` pixels wide.
void DrawPointerShape(QPainter& painter, int32_t type, const QPointF& base, const QPointF& tip, double size,
                      uint32_t color);
