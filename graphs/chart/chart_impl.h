#pragma once
// The chart object behind the handle: its property store, the geometry of its last lay-out
// (for conversions and hot spots) and its picture. Internal to graphs/chart and the print
// window.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QPen>
#include <QHash>
#include <QLineF>
#include <QPainterPath>
#include <QPicture>
#include <QPolygon>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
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

// The properties of a chart: numbers for integers and numeric arrays, texts. The
// per-axis ones are kept per chart axis.
struct SStore {
    std::map<long long, SValue> values; // key: axis slot * 100000 + id (slot 0 for graph-wide)

    const SValue* Find(int id, int axis = -1) const;
    int Int(int id, int fallback, int axis = -1) const;
    double Num(int id, double fallback, int axis = -1) const;
    const std::vector<double>* Array(int id) const;
    const std::string& Text(int id, int axis = -1) const;
    const std::vector<std::string>* Texts(int id) const;
    // Makes this store equal to the other, reusing its buffers.
    void CopyFrom(const SStore& other);
};

// Texts measured and laid out in one font, by text.
struct STextWidths {
    STextWidths() = default;
    STextWidths(STextWidths&&) noexcept = default;
    STextWidths& operator=(STextWidths&&) noexcept = default;
    QFont font;
    QHash<QString, double> widths;
    int ascent = -1; // in whole pixels; -1 until asked for
    // A text laid out as a one-line text box lays it out, with the glyph runs of its line:
    // drawing the runs sets the pixels the line's drawing sets, without walking the line's
    // items and formats again.
    struct SLaidOut {
        std::unique_ptr<QTextLayout> layout;
        QList<QGlyphRun> runs;
    };
    std::unordered_map<QString, SLaidOut> layouts;
};

// The buffers of a two-pixel line filled instead of stroked.
struct SWideLine {
    std::vector<QPoint> merged;
    QPainterPath outline;
    std::vector<QRect> rects;          // what the painter fills: segments across or down, bends, slanted rows
    std::vector<int> spanFrom, spanTo; // a slanted segment's first pixel and end per row
    QBrush brush;                      // the fill's, kept: a brush made anew allocates
    // The rows a slanted segment fills follow from its corners' places relative to its
    // first pixel (in 64ths of a pixel) alone, and a line repeats a few shapes over and
    // over: the rows of the shapes met, a table in which a shape takes the place of the
    // one before it in its entry.
    struct SSegmentShape {
        std::array<int32_t, 8> corners{}; // X then Y, relative to the first pixel
        int count = -1;                   // rectangles; -1: no shape yet
        std::array<QRect, 4> rects;       // relative to the first pixel
    };
    std::vector<SSegmentShape> shapes;
};

// Draws the polyline of whole pixels in the colour as a solid two-pixel pen with flat caps
// and round joins draws it without antialiasing on a painter that only moves by whole
// pixels, pixel for pixel, without the stroker: every segment is its own rectangle, every
// bend the four pixels around its point (all that a round join of radius one reaches
// there), and straight runs across or down are one segment.
void FillTwoPixelPolyline(QPainter& painter, const QPolygon& points, const QColor& color, SWideLine& buffers);

// Draws the lines as the painter's pen draws them when it is the dotted one-pixel pen with
// flat caps (opaque, solid, no dash offset) on a raster target that only moves by whole
// pixels, without antialiasing, pixel for pixel: a dot on the pixel the start rounds to
// (halves up) and on every third pixel after it, up to, not into, the one the end rounds
// to; each line starts its dots afresh. Only lines across (left to right) or down (top to
// bottom) at whole pixels, at least a pixel long, on a 32-bit image and wholly inside what
// the painter surely leaves unclipped (a line it clips may start its dots elsewhere);
// false, with nothing drawn, when the pen, the painter or any line is another.
bool DrawDottedLines(QPainter& painter, const std::vector<QLineF>& lines, SWideLine& buffers);

// A font the drawing made, with what it was made from.
struct SKeptFont {
    std::string face; // empty: the default face
    int pixels = 0;
    bool bold = false, italic = false, underline = false;
    QFont font;
};

struct STick {
    double value;
    bool major;
};

// What a number label was made from: a label made from the same is the same text.
struct SNumberLabelKey {
    double value = 0;
    double step = 0;
    int maxDecimals = 0;
    bool operator==(const SNumberLabelKey&) const = default;
};

// One scale of a lay-out: its mapping, ticks and labels and its settings.
struct SAxisDraw {
    SScale scale;
    std::vector<STick> ticks;
    std::vector<QString> labels; // one per major tick
    // The number labels' keys, one per label, with the format they were made in (empty
    // where a label is no number made by FormatNumber).
    std::vector<SNumberLabelKey> labelKeys;
    std::string labelFormat;
    double majorStep = 1;
    double width = 0; // for Y scales: numbers and label
    bool used = false;
    QColor color;
    QString label;
    std::string format;
    int method = 0;
    bool longTicks = false;
    bool dateTime = false;
    bool manualGrid = false;
    double minorStep = 0, gridStep = 0;
    // Back to a new scale's settings, keeping the buffers and the labels with their keys.
    void Reset();
};

// The drawing's working buffers, kept between lay-outs so a warm lay-out allocates little.
struct SScratch {
    // The scales and the subsets' and rows' places of the lay-out.
    SAxisDraw left[kAxisSlots], right[kAxisSlots], x;
    std::vector<int> axisOf, rightOf;
    std::vector<int> rowOf; // per chart axis
    std::vector<std::vector<int>> rowAxes;
    std::vector<double> rowShares;
    std::vector<std::pair<double, double>> rowSpans;
    std::vector<int> legendSubsets;
    QPolygonF poly;
    QPolygon pixels;
    SWideLine wide;
    std::vector<QLineF> lines; // grid lines or ticks drawn in one call
    std::vector<QPointF> points;
    std::vector<int> index;                   // point index of each of points
    std::vector<std::pair<size_t, int>> runs; // starts of unbroken runs in points
    // The texts measured and laid out so far, per font: most labels come again in the next
    // lay-out, and measuring or drawing a text shapes it anew.
    std::vector<STextWidths> textWidths;
    std::vector<SKeptFont> fonts; // the fonts made so far
    // The pens and brushes made so far: a pen or brush made anew allocates, and a lay-out
    // sets the same few again every time.
    std::vector<QPen> pens;
    std::vector<QBrush> brushes;
    std::thread::id layoutThread; // the thread whose text lay-outs textWidths holds
    // Tick spacings found, by span, count and decades only (NaN: none yet).
    struct SNiceStep {
        double span = std::numeric_limits<double>::quiet_NaN(), count = 0;
        bool decadesOnly = false;
        double step = 1;
    };
    std::array<SNiceStep, 8> niceSteps;
    size_t nextNiceStep = 0;
    // Date texts by format and chart date, made while the zone read was the one counted.
    QHash<QString, QHash<double, QString>> dateTexts;
    uint64_t dateZone = 0;
};

// Lay-out order: m_layoutMutex (one lay-out or export at a time), then m_mutex (the
// properties and what the last lay-out left, held only to copy or swap them). A lay-out
// draws from its own copy of the properties without m_mutex, so settings, conversions and
// hot-spot queries on other threads wait only for the copy and the swap.
class CChart {
public:
    explicit CChart(const CRect&) {}

    std::mutex m_layoutMutex;
    std::mutex m_mutex;

    // --- the properties as set (under m_mutex)
    void SetNumbers(int id, const double* values, int count);
    void SetText(int id, const char* text);
    void SetTexts(int id, const char* joined);
    const SValue* Find(int id, int axis = -1) const { return m_live.Find(id, axis); }
    int Int(int id, int fallback, int axis = -1) const { return m_live.Int(id, fallback, axis); }
    double Num(int id, double fallback, int axis = -1) const { return m_live.Num(id, fallback, axis); }
    int WorkingAxis() const;
    SValue* Slot(int id); // the store slot a setting of the id writes, or null (ignored)

    // Lays out at the size: a new picture and geometry from the properties as they are now.
    void LayOut(int width, int height);
    // Lays out as LayOut does, drawing on the painter with the image's top left at the
    // point instead of recording; the picture is recorded from the same properties when
    // Picture first asks for it.
    void LayOutInto(QPainter& painter, QPoint at, int width, int height);
    // The picture of the last lay-out (recorded now if that lay-out drew elsewhere), or null.
    const QPicture* Picture();
    // Draws at the size on the painter from the properties as they are now, leaving the
    // picture and geometry alone (export and print).
    void DrawAt(QPainter& painter, int width, int height);
    // Under m_mutex: the hot spot at a pixel of the last lay-out, into m_hot.
    int HotSpotAt(int x, int y);

    SStore m_live;
    // What the last lay-out drew from, its picture and geometry (under m_mutex).
    SStore m_drawn;
    QPicture m_picture;
    bool m_hasPicture = false;
    bool m_pictureBehind = false; // the last lay-out drew on a painter; m_picture is older
    SGeometry m_geometry;
    SHotSpot m_hot;

private:
    // The lay-out of both: on the painter when there is one, else into a new picture.
    void LayOutOn(QPainter* painter, QPoint at, int width, int height);

    // Under m_layoutMutex only.
    SStore m_next;
    QPicture m_nextPicture;
    SGeometry m_nextGeometry;
    SScratch m_scratch;
};

// Draws the chart at the size on the painter without touching its picture or the geometry
// that conversions use (export and print).
void DrawChartAt(HChart chart, QPainter& painter, int width, int height);

// The size of the chart's last lay-out (0 by 0 before the first).
CSize LastLayOutSize(HChart chart);

// The chart date (days since 1899-12-30: the whole days name the local date, the fraction
// the time elapsed since its local midnight) in the QDateTime format, as a local-time
// QDateTime gives it.
QString DateText(double days, const QString& format);

// Makes the C library take up a changed local zone before a lay-out's date labels: a
// changed TZ at once, a changed zone file within a minute. Returns how many times the zone
// has been read so far, which changes whenever date texts may have.
uint64_t NoticeZoneChange();

bool IsPerAxis(int id);
// Inline: the drawing asks for every point.
inline bool IsGap(double v) {
    return !(v < 1e100) || std::isnan(v);
}

// Inline as IsGap: asked for every point twice.
inline bool SScale::ToPixel(double v, double* p) const {
    if (!valid || IsGap(v) || std::isnan(v)) return false;
    double a = lo, b = hi, x = v;
    if (log) {
        if (v <= 0 || lo <= 0 || hi <= 0) return false;
        a = std::log10(lo);
        b = std::log10(hi);
        x = std::log10(v);
    }
    double t = b == a ? 0.0 : (x - a) / (b - a);
    if (inverted) t = 1.0 - t;
    *p = p0 + t * (p1 - p0);
    return std::isfinite(*p);
}

} // namespace kvchart
