// The 3D chart's drawing: an orthographic projection of the axis box turned by the
// rotation about the upright axis and tilted by the viewing height, the back walls and the
// floor with their grids, the data as depth-sorted polygons (far ones first, so near ones
// cover them), polylines for lines and contours, and the scale numbers, axis labels and
// the contour legend as texts.
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "graphs/chart3d/chart3d_impl.h"

namespace kvchart3d {

namespace {

constexpr int kContourLevels = 10;
constexpr double kBarShare = 0.8; // bar width as a share of the step between points

// Unpacks a colour whose lowest byte is red, then green, then blue; 255 gives pure red. Going
// through int64_t lets a negative number, such as a colour stored from an int with its top bit
// set, wrap to the same 32 bits; casting a negative double straight to unsigned is undefined.
QColor ToColor(double colorref) {
    const auto c = static_cast<uint32_t>(static_cast<int64_t>(colorref));
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QColor Scaled(const QColor& c, double factor) {
    const auto f = [factor](int v) { return std::clamp(static_cast<int>(v * factor), 0, 255); };
    return QColor(f(c.red()), f(c.green()), f(c.blue()));
}

// A point or direction in the box, whose sides run from -1 to 1. Without rotation x points right,
// y up and z away from the viewer.
struct SVec {
    double x = 0, y = 0, z = 0;
};

SVec Sub(const SVec& a, const SVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SVec Cross(const SVec& a, const SVec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A range of values mapped onto -1 .. 1 of the box.
struct SRange {
    double lo = 0, hi = 1;
    // Needs hi above lo, since it divides by their difference. For 10 to 30, the value 15 gives 5
    // / 20 * 2 - 1 = -0.5. Values outside the range land beyond the box.
    double Map(double v) const { return (v - lo) / (hi - lo) * 2.0 - 1.0; }
};

// Round steps of about `count` ticks over the range.
std::vector<double> Ticks(const SRange& r, int count) {
    std::vector<double> ticks;
    const double span = r.hi - r.lo;
    if (!(span > 0) || !std::isfinite(span)) return ticks;
    // The step is the first of 1, 2, 5 or 10 times a power of ten that reaches the raw step. For 0
    // to 37 and a count of 5 the raw step is 7.4, the power 1 and the step 10, so the ticks are 0,
    // 10, 20 and 30.
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    // Starts at the first multiple of the step inside the range. The small allowance keeps a tick
    // at the upper end that summing has pushed slightly past it, and a value within rounding of
    // zero becomes exactly 0. The limit of 50 ends the loop even where adding the step no longer
    // changes a huge v.
    for (double v = std::ceil(r.lo / step) * step; v <= r.hi + step * 1e-9 && ticks.size() < 50; v += step)
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

QString Number(double v) { return QString::number(v, 'g', 6); }

// One thing to draw at a depth: a filled polygon with a border, or a polyline.
struct SItem {
    double depth = 0;
    QPolygonF polygon;
    QColor fill;
    QColor border;
    // When false, the polygon is an open polyline drawn in the border colour, and fill and
    // bordered are not used.
    bool filled = true;
    bool bordered = true;
    std::vector<QPolygonF> lines; // drawn over the polygon (contours on top, a waterfall's curve)
    QColor lineColor;
    std::vector<QColor> lineColors; // per line when given, else lineColor
};

// Draws one chart once: Draw adds to m_levels without emptying it, so a second call on the same
// object would repeat the levels. The painter and the data are held by reference and must outlive
// the object.
class CDrawer {
public:
    CDrawer(QPainter& painter, const SChartData& data, int width, int height)
        : m_p(painter), m_d(data), m_width(width), m_height(height) {}

    void Draw();

private:
    // The box coordinates of a point; false for a point without a value.
    bool BoxPoint(int subset, int point, SVec& v) const;
    QPointF Project(const SVec& v) const;
    double Depth(const SVec& v) const;
    QPolygonF Polygon(std::initializer_list<SVec> corners) const;
    double MeanDepth(std::initializer_list<SVec> corners) const;
    QColor PointColor(int subset, int point) const;
    // Shading: the colour lit by a light from above and behind the viewer.
    QColor Lit(const QColor& c, const SVec& normal) const;
    // A face's fill and border by the plotting method: hollow in the point's colour (wire
    // frame), lit (shading), without a border (pixels), else `plain` with the borders.
    void Paint(SItem& item, const QColor& color, const QColor& plain, const SVec& normal) const;
    // The four corners of the cell from (g, i) to (g + 1, i + 1); false when one has no value.
    bool Cell(int g, int i, std::array<SVec, 4>& c) const;

    void Ranges();
    void Fit(const QRectF& area);
    void Walls();
    void SurfaceItems();
    void BarItems();
    void ScatterItems();
    void ContourSegments(int g, int i, double y, std::vector<QPolygonF>& out) const;
    void FloorContours();
    void TopColors();
    void Scales();
    void Legend(const QRectF& area);
    void Flush();

    QPainter& m_p;
    const SChartData& m_d;
    int m_width, m_height;
    SRange m_x, m_y, m_z;
    double m_cosR = 1, m_sinR = 0, m_cosE = 1, m_sinE = 0;
    double m_scale = 1;
    QPointF m_origin;
    QColor m_fore, m_back, m_text;
    QFont m_font;
    bool m_borders = true;
    int m_style = kSurface;
    int m_method = kFilled;
    int m_contour = kNoContour;
    std::vector<double> m_levels;
    std::vector<SItem> m_items;
};

// A missing or NaN Y makes the point a gap; a missing X or Z falls back to the point's or the
// row's index. The height is clamped, so with a manual range of 0 to 10 a Y of 12 sits at the top
// of the box. The indices are not checked here and must lie inside the grid.
bool CDrawer::BoxPoint(int subset, int point, SVec& v) const {
    const size_t k = static_cast<size_t>(subset) * static_cast<size_t>(m_d.points) + static_cast<size_t>(point);
    const double y = m_d.y[k];
    if (!(y < kNoValue)) return false;
    const double x = m_d.x[k] < kNoValue ? m_d.x[k] : point;
    const double z = m_d.z[k] < kNoValue ? m_d.z[k] : subset;
    v = {m_x.Map(x), std::clamp(m_y.Map(y), -1.0, 1.0), m_z.Map(z)};
    return true;
}

// Turns the point about the upright axis, tilts it and drops the remaining depth, so size does not
// shrink with distance. Screen y grows downward, hence the subtraction. At an elevation of 0 the
// height alone sets the vertical place; at 90 the floor is seen from straight above.
QPointF CDrawer::Project(const SVec& v) const {
    const double xr = v.x * m_cosR + v.z * m_sinR;
    const double zr = -v.x * m_sinR + v.z * m_cosR;
    const double sy = v.y * m_cosE + zr * m_sinE;
    return {m_origin.x() + xr * m_scale, m_origin.y() - sy * m_scale};
}

// The coordinate that Project drops, measured along the line of sight, with larger values farther
// away. At an elevation of 90 it is -y, so the top of the box is nearest.
double CDrawer::Depth(const SVec& v) const {
    const double zr = -v.x * m_sinR + v.z * m_cosR;
    return zr * m_cosE - v.y * m_sinE;
}

QPolygonF CDrawer::Polygon(std::initializer_list<SVec> corners) const {
    QPolygonF polygon;
    polygon.reserve(static_cast<int>(corners.size()));
    for (const SVec& v : corners) polygon << Project(v);
    return polygon;
}

double CDrawer::MeanDepth(std::initializer_list<SVec> corners) const {
    double sum = 0;
    for (const SVec& v : corners) sum += Depth(v);
    return sum / static_cast<double>(corners.size());
}

// Colours lie row by row in the same order as the coordinates. Without an array, or past the end
// of a short one, the point takes the foreground colour.
QColor CDrawer::PointColor(int subset, int point) const {
    const auto it = m_d.arrays.find(prop::kPointColors);
    const size_t k = static_cast<size_t>(subset) * static_cast<size_t>(m_d.points) + static_cast<size_t>(point);
    if (it == m_d.arrays.end() || k >= it->second.size()) return m_fore;
    return ToColor(it->second[k]);
}

// The absolute value makes a normal and its opposite give the same light, so callers need not care
// about corner order. The factor runs from 0.35 to 1: an upward normal gives about 0.80 for the
// dot product and 0.87 for the factor, turning a channel of 200 into 173.
QColor CDrawer::Lit(const QColor& c, const SVec& normal) const {
    const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (!(length > 0)) return c;
    // The light comes from above, in front and to the left of the unturned box.
    const SVec light{-0.4, 0.8, -0.45};
    const double ll = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
    const double dot = std::abs((normal.x * light.x + normal.y * light.y + normal.z * light.z) / (length * ll));
    return Scaled(c, 0.35 + 0.65 * dot);
}

void CDrawer::Paint(SItem& item, const QColor& color, const QColor& plain, const SVec& normal) const {
    item.border = m_fore;
    item.bordered = m_borders;
    switch (m_method) {
    case kWireFrame:
        // The background fill makes nearer cells hide the wires behind them.
        item.fill = m_back;
        item.border = color;
        item.bordered = true;
        break;
    case kShaded: item.fill = Lit(color, normal); break;
    case kPixels:
        item.fill = color;
        item.bordered = false;
        break;
    default: item.fill = plain; break;
    }
}

// Corners run round the cell, so they can be joined in order as a polygon. The chain stops at the
// first gap and leaves the later corners unset.
bool CDrawer::Cell(int g, int i, std::array<SVec, 4>& c) const {
    return BoxPoint(g, i, c[0]) && BoxPoint(g, i + 1, c[1]) && BoxPoint(g + 1, i + 1, c[2]) && BoxPoint(g + 1, i, c[3]);
}

// Finds each axis range over the points that have a Y, so a gap's X and Z widen nothing. The index
// fallbacks must stay the same as in BoxPoint, or points would be placed off their scale.
void CDrawer::Ranges() {
    double xlo = 1e300, xhi = -1e300, ylo = 1e300, yhi = -1e300, zlo = 1e300, zhi = -1e300;
    for (int g = 0; g < m_d.subsets; ++g)
        for (int i = 0; i < m_d.points; ++i) {
            const size_t k = static_cast<size_t>(g) * static_cast<size_t>(m_d.points) + static_cast<size_t>(i);
            if (!(m_d.y[k] < kNoValue)) continue;
            const double x = m_d.x[k] < kNoValue ? m_d.x[k] : i;
            const double z = m_d.z[k] < kNoValue ? m_d.z[k] : g;
            xlo = std::min(xlo, x), xhi = std::max(xhi, x);
            ylo = std::min(ylo, m_d.y[k]), yhi = std::max(yhi, m_d.y[k]);
            zlo = std::min(zlo, z), zhi = std::max(zhi, z);
        }
    const auto pick = [this](int control, int minId, int maxId, double lo, double hi) {
        SRange r{lo, hi};
        // A manual end that was not given keeps the data's: a minimum of 5 alone over data from 0
        // to 10 gives 5 to 10.
        if (m_d.Int(control, 0) == 3) r = {m_d.First(minId, lo), m_d.First(maxId, hi)};
        // Written as negated comparisons so that NaN fails too. Without a single point the
        // starting values of 1e300 and -1e300 also end here, as 0 to 1.
        if (!(r.lo <= 1e299) || !(r.hi >= -1e299)) r = {0, 1};
        if (r.hi < r.lo) std::swap(r.lo, r.hi);
        // A flat range would divide by zero in Map; a single value of 7 becomes 6.5 to 7.5.
        if (!(r.hi > r.lo)) r = {r.lo - 0.5, r.hi + 0.5};
        return r;
    };
    m_x = pick(prop::kXScaleControl, prop::kXMin, prop::kXMax, xlo, xhi);
    m_y = pick(prop::kYScaleControl, prop::kYMin, prop::kYMax, ylo, yhi);
    m_z = pick(prop::kZScaleControl, prop::kZMin, prop::kZMax, zlo, zhi);
}

// Measures the turned box by projecting its eight corners, then takes the tighter of the two
// ratios, so rotation and elevation must be set before. Unturned and level, the box measures 2 by
// 2, and an area of 300 by 200 gives a scale of 100.
void CDrawer::Fit(const QRectF& area) {
    // The box's outline at scale 1 around the origin.
    m_scale = 1;
    m_origin = QPointF(0, 0);
    double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    for (double x : {-1.0, 1.0})
        for (double y : {-1.0, 1.0})
            for (double z : {-1.0, 1.0}) {
                const QPointF p = Project({x, y, z});
                left = std::min(left, p.x()), right = std::max(right, p.x());
                top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
            }
    const double w = right - left, h = bottom - top;
    m_scale = std::max(1.0, std::min(area.width() / w, area.height() / h));
    m_origin = QPointF(area.center().x() - (left + right) / 2 * m_scale, area.center().y() - (top + bottom) / 2 * m_scale);
}

void CDrawer::Walls() {
    const QColor floor = ToColor(m_d.Int(prop::kXZAxisBackColor, 0xFFFFFF));
    const QColor wall = ToColor(m_d.Int(prop::kYAxisBackColor, 0xFFFFFF));
    // The upright walls on the far side: x at the side whose centre lies deeper, and z.
    const double wx = Depth({1, 0, 0}) > Depth({-1, 0, 0}) ? 1.0 : -1.0;
    // At a rotation of 30 and an elevation of 20, the far sides are x = -1 and z = 1.
    const double wz = Depth({0, 0, 1}) > Depth({0, 0, -1}) ? 1.0 : -1.0;
    m_p.setPen(QPen(m_fore, 1));
    m_p.setBrush(wall);
    m_p.drawPolygon(Polygon({{wx, -1, -1}, {wx, 1, -1}, {wx, 1, 1}, {wx, -1, 1}}));
    m_p.drawPolygon(Polygon({{-1, -1, wz}, {-1, 1, wz}, {1, 1, wz}, {1, -1, wz}}));
    m_p.setBrush(floor);
    m_p.drawPolygon(Polygon({{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}));
    // Grid lines: Y levels on the walls, X and Z steps on the floor.
    QPen grid(Scaled(m_fore, 1.0), 0, Qt::DotLine);
    grid.setColor(QColor(m_fore.red(), m_fore.green(), m_fore.blue(), 110));
    m_p.setPen(grid);
    // Each level is one line bent where the two walls meet: along the z wall, then along the x
    // wall to the near side. The X and Z lines below bend the same way from floor to wall.
    for (double v : Ticks(m_y, 5)) {
        const double y = m_y.Map(v);
        m_p.drawPolyline(Polygon({{-wx, y, wz}, {wx, y, wz}, {wx, y, -wz}}));
    }
    for (double v : Ticks(m_x, 5)) {
        const double x = m_x.Map(v);
        m_p.drawPolyline(Polygon({{x, -1, -wz}, {x, -1, wz}, {x, 1, wz}}));
    }
    for (double v : Ticks(m_z, 5)) {
        const double z = m_z.Map(v);
        m_p.drawPolyline(Polygon({{-wx, -1, z}, {wx, -1, z}, {wx, 1, z}}));
    }
}

// With y below -2 the segments lie on the surface at the height of their level; any other y puts
// them flat at that height of the box, as -1 does for the floor. Appends to out, and adds nothing
// for a cell with a gap.
void CDrawer::ContourSegments(int g, int i, double y, std::vector<QPolygonF>& out) const {
    // The cell's two triangles; each level crosses a triangle in at most one segment.
    SVec c[4];
    double v[4];
    const int corners[4][2] = {{g, i}, {g, i + 1}, {g + 1, i + 1}, {g + 1, i}};
    for (int k = 0; k < 4; ++k) {
        if (!BoxPoint(corners[k][0], corners[k][1], c[k])) return;
        v[k] = m_d.y[static_cast<size_t>(corners[k][0]) * static_cast<size_t>(m_d.points) +
                     static_cast<size_t>(corners[k][1])];
    }
    for (const auto& tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}})
        for (double level : m_levels) {
            QPolygonF segment;
            for (int e = 0; e < 3; ++e) {
                const int a = tri[static_cast<size_t>(e)], b = tri[static_cast<size_t>((e + 1) % 3)];
                // A value equal to the level counts as above it, so a level through a corner is
                // not counted twice and a triangle yields either no crossing or two. It also
                // ensures that the two values differ, which the division needs.
                if ((v[a] < level) == (v[b] < level)) continue;
                // Share of the way along the edge: from 2 to 6, level 5 gives 0.75.
                const double t = (level - v[a]) / (v[b] - v[a]);
                const SVec p{c[a].x + (c[b].x - c[a].x) * t, y < -2 ? m_y.Map(level) : y,
                             c[a].z + (c[b].z - c[a].z) * t};
                segment << Project(p);
            }
            if (segment.size() == 2) out.push_back(segment);
        }
}

void CDrawer::SurfaceItems() {
    const bool contourLines = m_method == kContours || m_contour == kLinesOnTop;
    for (int g = 0; g + 1 < m_d.subsets; ++g)
        for (int i = 0; i + 1 < m_d.points; ++i) {
            std::array<SVec, 4> corners;
            if (!Cell(g, i, corners)) continue;
            const auto& [a, b, c, d] = corners;
            SItem item;
            item.depth = MeanDepth({a, b, c, d});
            item.polygon = Polygon({a, b, c, d});
            const QColor color = PointColor(g, i);
            Paint(item, color, color, Cross(Sub(c, a), Sub(d, b)));
            if (contourLines) {
                // The contour lines travel with their cell, so nearer cells drawn later hide them;
                // -3 asks for lines at the height of their level.
                ContourSegments(g, i, -3, item.lines);
                item.lineColor = m_fore;
            }
            m_items.push_back(std::move(item));
        }
    if (!m_d.Int(prop::kSkirts, 0)) return;
    // Skirts: each edge of the grid drops to the floor.
    const auto skirt = [this](int g0, int i0, int g1, int i1) {
        SVec a, b;
        if (!BoxPoint(g0, i0, a) || !BoxPoint(g1, i1, b)) return;
        const SVec fa{a.x, -1, a.z}, fb{b.x, -1, b.z};
        SItem item;
        item.depth = MeanDepth({a, b, fb, fa});
        item.polygon = Polygon({a, b, fb, fa});
        item.fill = m_method == kWireFrame ? m_back : Scaled(PointColor(g0, i0), 0.75);
        item.border = m_method == kWireFrame ? PointColor(g0, i0) : m_fore;
        item.bordered = m_borders || m_method == kWireFrame;
        m_items.push_back(std::move(item));
    };
    const int lastG = m_d.subsets - 1, lastI = m_d.points - 1;
    for (int i = 0; i < lastI; ++i) {
        skirt(0, i, 0, i + 1);
        skirt(lastG, i, lastG, i + 1);
    }
    for (int g = 0; g < lastG; ++g) {
        skirt(g, 0, g + 1, 0);
        skirt(g, lastI, g + 1, lastI);
    }
}

void CDrawer::BarItems() {
    // Half a bar in box units: a step of 1 between points spans 2 / range of the box.
    const double hx = kBarShare / (m_x.hi - m_x.lo);
    const double hz = kBarShare / (m_z.hi - m_z.lo);
    for (int g = 0; g < m_d.subsets; ++g)
        for (int i = 0; i < m_d.points; ++i) {
            SVec top;
            if (!BoxPoint(g, i, top)) continue;
            const double x0 = top.x - hx, x1 = top.x + hx;
            const double z0 = top.z - hz, z1 = top.z + hz;
            // Bars stand on the floor, not at the value zero.
            const double y0 = -1, y1 = top.y;
            const QColor color = PointColor(g, i);
            // The faces, each with its outward normal.
            struct SFace {
                SVec a, b, c, d, normal;
            };
            // There is no bottom face: the elevation is held between 0 and 90 degrees, so it is
            // never seen.
            const SFace faces[] = {
                {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {0, 1, 0}},
                {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {0, 0, -1}},
                {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1}},
                {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {-1, 0, 0}},
                {{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, {1, 0, 0}},
            };
            // All faces of a bar are sorted by this depth; an average per face could let a
            // neighbour's face be drawn between them.
            const double centre = Depth({top.x, (y0 + y1) / 2, top.z});
            for (const SFace& f : faces) {
                // Faces turned away from the viewer are hidden by the others.
                const SVec far{top.x + f.normal.x, (y0 + y1) / 2 + f.normal.y, top.z + f.normal.z};
                // One step along the normal from the bar's centre lands deeper when the face
                // points away. A face seen exactly edge-on is kept.
                if (Depth(far) > centre) continue;
                SItem item;
                // Within one bar the top goes last; bars sort by their centres.
                item.depth = centre - (f.normal.y > 0 ? 1e-6 : 0);
                item.polygon = Polygon({f.a, f.b, f.c, f.d});
                Paint(item, color, f.normal.y > 0 ? color : Scaled(color, 0.8), f.normal);
                m_items.push_back(std::move(item));
            }
        }
}

void CDrawer::ScatterItems() {
    const bool points = m_method == kPoints || m_method == kPointsAndLines;
    const bool lines = m_method != kPoints;
    const double mark = std::max(2.0, m_scale * 0.02);
    for (int g = 0; g < m_d.subsets; ++g) {
        // Points with a value, each with its index in the row, since the colour is looked up by
        // that index. A gap is dropped, so a line joins the points on either side of it.
        std::vector<std::pair<SVec, int>> row;
        for (int i = 0; i < m_d.points; ++i) {
            SVec v;
            if (BoxPoint(g, i, v)) row.emplace_back(v, i);
        }
        if (row.empty()) continue;
        if (m_method == kWaterfall && row.size() > 1) {
            // The row's curve closed down to the floor, covering the rows behind it.
            SItem item;
            QPolygonF polygon;
            double depth = 0;
            for (const auto& [v, i] : row) {
                polygon << Project(v);
                depth += Depth(v);
            }
            polygon << Project({row.back().first.x, -1, row.back().first.z})
                    << Project({row.front().first.x, -1, row.front().first.z});
            item.depth = depth / static_cast<double>(row.size());
            item.polygon = polygon;
            item.fill = m_back;
            item.border = m_fore;
            item.bordered = m_borders;
            for (size_t k = 0; k + 1 < row.size(); ++k) {
                item.lines.push_back(QPolygonF{Project(row[k].first), Project(row[k + 1].first)});
                item.lineColors.push_back(PointColor(g, row[k].second));
            }
            m_items.push_back(std::move(item));
            continue;
        }
        if (lines)
            for (size_t k = 0; k + 1 < row.size(); ++k) {
                SItem item;
                item.depth = (Depth(row[k].first) + Depth(row[k + 1].first)) / 2;
                item.filled = false;
                item.polygon = QPolygonF{Project(row[k].first), Project(row[k + 1].first)};
                item.border = PointColor(g, row[k].second);
                m_items.push_back(std::move(item));
            }
        if (points)
            for (const auto& [v, i] : row) {
                const QPointF c = Project(v);
                SItem item;
                item.depth = Depth(v) - 1e-6;
                item.polygon = QPolygonF{c + QPointF(-mark, 0), c + QPointF(0, -mark), c + QPointF(mark, 0),
                                         c + QPointF(0, mark)};
                item.fill = PointColor(g, i);
                item.border = m_fore;
                item.bordered = m_borders;
                m_items.push_back(std::move(item));
            }
    }
}

// Must run after Walls, whose floor would cover the contours, and before Flush, so that the data
// covers them.
void CDrawer::FloorContours() {
    if (m_contour == kColorsOnBottom) {
        m_p.setPen(Qt::NoPen);
        for (int g = 0; g + 1 < m_d.subsets; ++g)
            for (int i = 0; i + 1 < m_d.points; ++i) {
                std::array<SVec, 4> corners;
                if (!Cell(g, i, corners)) continue;
                const auto& [a, b, c, d] = corners;
                m_p.setBrush(PointColor(g, i));
                m_p.drawPolygon(Polygon({{a.x, -1, a.z}, {b.x, -1, b.z}, {c.x, -1, c.z}, {d.x, -1, d.z}}));
            }
    }
    if (m_contour == kLinesOnBottom) {
        std::vector<QPolygonF> segments;
        for (int g = 0; g + 1 < m_d.subsets; ++g)
            for (int i = 0; i + 1 < m_d.points; ++i) ContourSegments(g, i, -1, segments);
        m_p.setPen(QPen(m_fore, 1));
        for (const QPolygonF& s : segments) m_p.drawPolyline(s);
    }
}

void CDrawer::TopColors() {
    if (m_contour != kColorsOnTop) return;
    for (int g = 0; g + 1 < m_d.subsets; ++g)
        for (int i = 0; i + 1 < m_d.points; ++i) {
            std::array<SVec, 4> corners;
            if (!Cell(g, i, corners)) continue;
            const auto& [a, b, c, d] = corners;
            const SVec ta{a.x, 1, a.z}, tb{b.x, 1, b.z}, tc{c.x, 1, c.z}, td{d.x, 1, d.z};
            SItem item;
            // Depths inside the box stay within about 1.73 of zero, so 10 puts these cells after
            // the data while they keep their order among themselves.
            item.depth = MeanDepth({ta, tb, tc, td}) - 10; // over the data
            item.polygon = Polygon({ta, tb, tc, td});
            item.fill = PointColor(g, i);
            item.bordered = false;
            m_items.push_back(std::move(item));
        }
}

void CDrawer::Flush() {
    // Stable, so items of equal depth, such as the side faces of one bar, keep the order in which
    // they were added.
    std::stable_sort(m_items.begin(), m_items.end(), [](const SItem& a, const SItem& b) { return a.depth > b.depth; });
    for (const SItem& item : m_items) {
        if (!item.filled) {
            m_p.setPen(QPen(item.border, 1));
            m_p.drawPolyline(item.polygon);
            continue;
        }
        m_p.setBrush(item.fill);
        // Without a border the polygon's edge takes its own colour, so no seams show.
        m_p.setPen(QPen(item.bordered ? item.border : item.fill, 1));
        m_p.drawPolygon(item.polygon);
        if (!item.lines.empty()) {
            for (size_t k = 0; k < item.lines.size(); ++k) {
                m_p.setPen(QPen(k < item.lineColors.size() ? item.lineColors[k] : item.lineColor, 1));
                m_p.drawPolyline(item.lines[k]);
            }
        }
    }
    m_items.clear();
}

void CDrawer::Scales() {
    m_p.setFont(m_font);
    m_p.setPen(m_text);
    const QFontMetricsF fm(m_font);
    // ax and ay say which share of the text lies left of and above the point: 0 starts there, 0.5
    // centres, 1 ends there.
    const auto text = [&](const QPointF& at, const QString& s, double ax, double ay) {
        const double w = fm.horizontalAdvance(s), h = fm.height();
        m_p.drawText(QRectF(at.x() - w * ax, at.y() - h * ay, w + 1, h), Qt::AlignLeft | Qt::AlignTop, s);
    };
    // The near floor edges carry the X and Z numbers, the near upright edge the Y numbers.
    const double nx = Depth({1, 0, 0}) > Depth({-1, 0, 0}) ? -1.0 : 1.0;
    // The opposites of the far sides chosen in Walls; both places must compare alike, or the
    // numbers would land on a wall's side.
    const double nz = Depth({0, 0, 1}) > Depth({0, 0, -1}) ? -1.0 : 1.0;
    // Moves the point outward by 0.12 of a box unit per unit of out and picks the alignment: a
    // text that moved left ends at the point, another starts there, so it grows away from the box.
    const auto side = [this](const SVec& edge, const SVec& out) {
        const QPointF a = Project(edge), b = Project({edge.x + out.x * 0.12, edge.y, edge.z + out.z * 0.12});
        return std::pair<QPointF, double>(b, b.x() < a.x() ? 1.0 : 0.0);
    };
    for (double v : Ticks(m_x, 5)) {
        const auto [at, ax] = side({m_x.Map(v), -1, nz}, {0, 0, nz});
        text(at, Number(v), ax, 0.2);
    }
    for (double v : Ticks(m_z, 5)) {
        const auto [at, ax] = side({nx, -1, m_z.Map(v)}, {nx, 0, 0});
        text(at, Number(v), ax, 0.2);
    }
    // The Y edge: the upright edge furthest left on the picture.
    SVec edge{-1, 0, -1};
    double leftmost = 1e300;
    for (double x : {-1.0, 1.0})
        for (double z : {-1.0, 1.0})
            if (const double px = Project({x, 0, z}).x(); px < leftmost) leftmost = px, edge = {x, 0, z};
    for (double v : Ticks(m_y, 5)) {
        const QPointF at = Project({edge.x, m_y.Map(v), edge.z}) - QPointF(4, 0);
        text(at, Number(v), 1.0, 0.5);
    }
    const auto label = [&](int id) { return QString::fromUtf8(m_d.Text(id).c_str()); };
    const double pad = fm.height() * 1.6;
    if (!label(prop::kXLabel).isEmpty()) {
        const auto [at, ax] = side({0, -1, nz}, {0, 0, nz * 3});
        text(at + QPointF(0, pad * 0.4), label(prop::kXLabel), ax * 0.5 + 0.25, 0);
    }
    if (!label(prop::kZLabel).isEmpty()) {
        const auto [at, ax] = side({nx, -1, 0}, {nx * 3, 0, 0});
        text(at + QPointF(0, pad * 0.4), label(prop::kZLabel), ax * 0.5 + 0.25, 0);
    }
    if (!label(prop::kYLabel).isEmpty()) {
        const QPointF top = Project({edge.x, 1, edge.z});
        text(top - QPointF(0, fm.height() * 0.8), label(prop::kYLabel), 0.5, 1.0);
    }
}

// Lists as many rows as fit the height and leaves out the rest. Colours take precedence: when they
// are drawn, levels set by the contour method are not listed.
void CDrawer::Legend(const QRectF& area) {
    if (m_levels.empty() && m_contour != kColorsOnTop && m_contour != kColorsOnBottom) return;
    m_p.setFont(m_font);
    const QFontMetricsF fm(m_font);
    const double h = fm.height();
    double y = area.top();
    const double x = area.left();
    if (m_contour == kColorsOnTop || m_contour == kColorsOnBottom) {
        // Each colour with the range of the values that took it, lowest first.
        std::map<uint32_t, std::pair<double, double>> ranges;
        const auto it = m_d.arrays.find(prop::kPointColors);
        for (size_t k = 0; it != m_d.arrays.end() && k < it->second.size() && k < m_d.y.size(); ++k) {
            if (!(m_d.y[k] < kNoValue)) continue;
            auto [r, added] = ranges.try_emplace(static_cast<uint32_t>(static_cast<int64_t>(it->second[k])),
                                                 m_d.y[k], m_d.y[k]);
            if (!added) r->second = {std::min(r->second.first, m_d.y[k]), std::max(r->second.second, m_d.y[k])};
        }
        std::vector<std::pair<std::pair<double, double>, uint32_t>> rows;
        for (const auto& [color, range] : ranges) rows.emplace_back(range, color);
        std::sort(rows.begin(), rows.end());
        for (const auto& [range, color] : rows) {
            if (y + h > area.bottom()) break;
            m_p.setPen(m_fore);
            m_p.setBrush(ToColor(color));
            m_p.drawPolygon(QPolygonF(QRectF(x, y + h * 0.15, h * 0.9, h * 0.7)));
            m_p.setPen(m_text);
            m_p.drawText(QPointF(x + h * 1.3, y + fm.ascent()), Number(range.first) + " - " + Number(range.second));
            y += h * 1.2;
        }
        return;
    }
    for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level) {
        if (y + h > area.bottom()) break;
        m_p.setPen(QPen(m_fore, 1));
        m_p.drawPolyline(QPolygonF{QPointF(x, y + h / 2), QPointF(x + h * 1.1, y + h / 2)});
        m_p.setPen(m_text);
        m_p.drawText(QPointF(x + h * 1.4, y + fm.ascent()), Number(*level));
        y += h * 1.2;
    }
}

// The order matters: the angles come before Fit, the ranges before the contour levels, and the
// font before the margins measured with it. Walls and floor contours are painted at once, the data
// is queued and then flushed, and the scale texts and legend come last.
void CDrawer::Draw() {
    m_fore = ToColor(m_d.Int(prop::kGraphForeColor, 0));
    m_back = ToColor(m_d.Int(prop::kGraphBackColor, 0xFFFFFF));
    m_text = ToColor(m_d.Int(prop::kTextColor, 0));
    m_borders = m_d.Int(prop::kNoPolygonBorders, 0) == 0;
    m_style = m_d.Int(prop::kGraphStyle, kSurface);
    // The fallback of 1 means filled for surfaces and bars but lines for the scatter style, as the
    // methods share numbers.
    m_method = m_d.Int(prop::kMethod, kFilled);
    m_contour = m_d.Int(prop::kContour, kNoContour);
    if (m_style == kScatter && m_contour != kNoContour) m_contour = kNoContour;
    const double rotation = m_d.Int(prop::kRotation, 30) * std::numbers::pi / 180;
    // Rotation may be any number of degrees, as it enters only through sine and cosine. The
    // elevation is held to its limits, which BarItems relies on.
    const double elevation = std::clamp(m_d.Int(prop::kViewingHeight, 20), 0, 90) * std::numbers::pi / 180;
    m_cosR = std::cos(rotation), m_sinR = std::sin(rotation);
    m_cosE = std::cos(elevation), m_sinE = std::sin(elevation);
    static constexpr double kFontShares[] = {0.05, 0.04, 0.032};
    const int size = std::clamp(m_d.Int(prop::kFontSize, 1), 0, 2);
    m_font = QFont(QStringLiteral("Liberation Sans"));
    // Taken from the shorter side: 600 by 400 pixels gives 20, 16 or 12 for large, medium and
    // small, and no size goes below 8.
    m_font.setPixelSize(std::max(8, static_cast<int>(std::min(m_width, m_height) * kFontShares[size])));

    m_p.setRenderHint(QPainter::Antialiasing, false);
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(ToColor(m_d.Int(prop::kDeskColor, 0xFFFFFF)));
    m_p.drawPolygon(QPolygonF(QRectF(0, 0, m_width, m_height)));

    Ranges();
    const bool contourLevels = m_style == kSurface && (m_method == kContours || m_contour == kLinesOnTop ||
                                                       m_contour == kLinesOnBottom);
    // Nine levels at the tenths between the ends, which are left out: 0 to 50 gives 5, 10 and so
    // on to 45.
    if (contourLevels)
        for (int k = 1; k < kContourLevels; ++k) m_levels.push_back(m_y.lo + (m_y.hi - m_y.lo) * k / kContourLevels);
    const bool legend = m_d.Int(prop::kContourLegend, 0) != 0 &&
                        (!m_levels.empty() || m_contour == kColorsOnTop || m_contour == kColorsOnBottom);

    const QFontMetricsF fm(m_font);
    QRectF plot(0, 0, m_width, m_height);
    double top = fm.height() * 0.5;
    m_p.setFont(m_font);
    m_p.setPen(m_text);
    for (int id : {prop::kMainTitle, prop::kSubTitle})
        if (const QString t = QString::fromUtf8(m_d.Text(id).c_str()); !t.isEmpty()) {
            m_p.drawText(QRectF(0, top, m_width, fm.height()), Qt::AlignHCenter | Qt::AlignTop, t);
            top += fm.height() * 1.2;
        }
    const double legendWidth = legend ? fm.horizontalAdvance(QStringLiteral("-0.00000 - -0.00000")) + fm.height() * 2 : 0;
    // Margins in text heights for the numbers and labels around the box. With a height of 20 they
    // are 90 on the left, 70 below and 60 plus the legend on the right.
    plot.adjust(fm.height() * 4.5, top + fm.height() * 2, -fm.height() * 3 - legendWidth, -fm.height() * 3.5);
    // On a small image the margins can use up the area or turn it negative; the box then takes the
    // entire image.
    if (plot.width() < 10 || plot.height() < 10) plot = QRectF(0, 0, m_width, m_height);
    Fit(plot);

    Walls();
    if (m_style == kSurface) FloorContours();
    switch (m_style) {
    case kBars: BarItems(); break;
    case kScatter: ScatterItems(); break;
    default: SurfaceItems(); break;
    }
    if (m_style == kSurface) TopColors();
    Flush();
    Scales();
    if (legend) Legend(QRectF(m_width - legendWidth + fm.height() * 0.5, plot.top(), legendWidth, plot.height()));
}

} // namespace

void DrawChart(QPainter& painter, const SChartData& data, int width, int height) {
    CDrawer(painter, data, width, height).Draw();
}

} // namespace kvchart3d
