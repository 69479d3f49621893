#pragma once
// The chart object behind the handle: its property store, the geometry of its last lay-out
// (for conversions and hot spots) and its picture. Internal to graphs/chart and the print
// window.
#include <QPicture>
#include <QPolygon>
#include <QPolygonF>
#include <QRectF>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "graphs/chart/chart.h"

class QPainter;

namespace kvchart {

// Chart axes the chart keeps settings for (the graph numbers 0 to 5; 6 is accepted).
constexpr int kAxisSlots = 7;
// The most elements one array property holds; longer arrays are cut.
constexpr int kMaxElements = 1 << 24;

// One stored property: numbers for integers and numeric arrays, text, or texts.
struct SValue {
    std::vector<double> nums;
    std::string text;
    std::vector<std::string> texts;
};

// A value-to-position mapping of one axis over a pixel span.
struct SScale {
    double lo = 0.0, hi = 1.0; // values (for log: the values, not their logs)
    bool log = false;
    bool inverted = false;
    double p0 = 0.0, p1 = 1.0; // pixel at lo and at hi (before inversion)
    bool valid = false;
    // Position of a value; false for values a log axis cannot show.
    bool ToPixel(double v, double* p) const;
    double ToValue(double p) const;
};

struct SHotRect {
    QRectF rect;
    SHotSpot spot;
};

// The geometry of a lay-out: plotting rectangle and scales per chart axis.
struct SGeometry {
    bool valid = false;
    int width = 0, height = 0;
    int axes = 0; // chart axes on the chart
    QRectF plot[kAxisSlots];
    SScale left[kAxisSlots], right[kAxisSlots];
    SScale x;
    std::vector<SHotRect> hots; // every hot spot but data points
};

class CChart {
public:
    explicit CChart(const CRect& rect) : m_width(rect.Width()), m_height(rect.Height()) {}

    std::mutex m_mutex;

    // --- store (under m_mutex)
    void SetNumbers(int id, const double* values, int count);
    void SetText(int id, const char* text);
    void SetTexts(int id, const char* joined);
    const SValue* Find(int id, int axis = -1) const;
    int Int(int id, int fallback, int axis = -1) const;
    double Num(int id, double fallback, int axis = -1) const;
    const std::vector<double>* Array(int id) const;
    const std::string& Text(int id, int axis = -1) const;
    const std::vector<std::string>* Texts(int id) const;
    int WorkingAxis() const;
    SValue* Slot(int id); // the store slot a setting of the id writes, or null (ignored)

    // --- lay-out (under m_mutex)
    void LayOut(int width, int height);
    // Lays out and draws at the size on the painter, filling the geometry.
    void Draw(QPainter& painter, int width, int height, SGeometry& geometry);
    int HotSpotAt(int x, int y);

    std::map<long long, SValue> m_values; // key: axis slot * 100000 + id (slot 0 for graph-wide)
    int m_width = 0, m_height = 0;
    QPicture m_picture;
    bool m_hasPicture = false;
    SGeometry m_geometry;
    SHotSpot m_hot;
    // Scratch of the drawing, kept between lay-outs so a warm lay-out allocates little.
    QPolygonF m_poly;
    QPolygon m_pixels;
    std::vector<QPointF> m_points;
    std::vector<int> m_index;                    // point index of each of m_points
    std::vector<std::pair<size_t, int>> m_runs;  // starts of unbroken runs in m_points
};

// Draws the chart at the size on the painter without touching its picture or the geometry
// that conversions use (export and print).
void DrawChartAt(HChart chart, QPainter& painter, int width, int height);

// The size of the chart's last lay-out (0 by 0 before the first).
CSize LastLayOutSize(HChart chart);

bool IsPerAxis(int id);
bool IsGap(double v);

} // namespace kvchart
