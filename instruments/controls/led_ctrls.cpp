/*
 * Draws single LEDs of several shapes and a segmented LED bar from property values read at paint
 * time. The single LEDs share a base that chooses between the lit and unlit colour and fills the
 * background. The round, diamond and arrow shapes get their bevel by painting the edge colours
 * first and a body over them, so the drawing order matters. The arrow and the bar are laid out
 * along and across their direction and are turned into control coordinates by one shared helper.
 * The bar works out how many segments fit, then how many are lit, and then paints them from the
 * start of the fill.
 */
#include "instruments/controls/led_ctrls.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "instruments/controls/operator_paint.h"
#include "instruments/controls/shape_paint.h"

using OperatorPaint::Color;
using ShapePaint::FillPolygon;

namespace {

constexpr uint32_t kLightEdge = 0xF0F0F0;
constexpr uint32_t kDarkEdge = 0x606060;

// The colours of the top-left and the bottom-right edge of a bevel (1 raised, 2 lowered);
// false for none.
bool BevelColors(int32_t bevel, QColor& topLeft, QColor& bottomRight) {
    // Other kinds leave both output colours untouched, so callers may use them only after a true
    // result.
    if (bevel != 1 && bevel != 2) return false;
    topLeft = Color(bevel == 1 ? kLightEdge : kDarkEdge);
    bottomRight = Color(bevel == 1 ? kDarkEdge : kLightEdge);
    return true;
}

// Where a point given along and across an arrow or a bar lies in the control, for the way
// it points: along runs from the tail (or the start of the fill) to the tip.
QPointF Oriented(double along, double across, int32_t direction, int32_t width, int32_t height) {
    // Left and up mirror the along axis rather than rotate the shape: along 10 in a control 100
    // wide lands at x = 90 when pointing left. The across axis is never mirrored, so a shape that
    // is not symmetrical across would not turn like a rotated one. Unlisted directions act as
    // right.
    switch (direction) {
    case 1: return {width - along, across};  // left
    case 2: return {across, height - along}; // up
    case 3: return {across, along};          // down
    default: return {along, across};         // right
    }
}

} // namespace

void CLedCtrlBase::PaintBackground(QPainter& p, int32_t w, int32_t h, bool transparent) const {
    if (!transparent) p.fillRect(0, 0, w, h, Color(BackColor(0xB4B4B4)));
}

// --- Round -------------------------------------------------------------------------------------

CiLedX::CiLedX()
    : CLedCtrlBase({kWidth, kHeight, kAfterCreate, kBackColor, -1}, {kLit, kActiveColor, kInactiveColor, kBevel}) {}

void CiLedX::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    PaintBackground(p, w, h, transparent);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double cx = w / 2.0, cy = h / 2.0;
    // The half pixel keeps the smoothed rim inside the control.
    double r = std::min(w, h) / 2.0 - 0.5;
    QColor topLeft, bottomRight;
    if (BevelColors(BevelKind(), topLeft, bottomRight)) {
        const double edge = std::max(1.0, r / 5.0);
        // The whole disc takes the bottom-right colour, then a half disc, closed by its diameter
        // from 45 to 225 degrees, covers the upper left. The array holds half the ellipse's
        // corners plus one, so that both ends of the arc are included.
        ShapePaint::FillEllipse(p, {cx, cy}, r, r, bottomRight);
        std::array<QPointF, ShapePaint::kEllipseCorners / 2 + 1> half;
        ShapePaint::ArcPoints(half.data(), static_cast<int>(half.size()), {cx, cy}, r, r, 45, 225);
        FillPolygon(p, half.data(), static_cast<int>(half.size()), topLeft);
        // Leaves the bevel as a ring: a radius of 20 has an edge of 4 and a body of 16.
        r -= edge;
    }
    const uint32_t color = ShownColor();
    ShapePaint::FillEllipse(p, {cx, cy}, r, r, Color(color));
    // The highlight's centre is about 0.5 r from the middle and its radius is 0.3 r, so it stays
    // inside the body.
    if (Lit()) ShapePaint::FillEllipse(p, {cx - r * 0.35, cy - r * 0.35}, r * 0.3, r * 0.3, Color(color).lighter(170));
}

// --- Diamond -----------------------------------------------------------------------------------

CiLedDiamondX::CiLedDiamondX()
    : CLedCtrlBase({kWidth, kHeight, kAfterCreate, kBackColor, -1}, {kLit, kActiveColor, kInactiveColor, kBevel}) {}

void CiLedDiamondX::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    PaintBackground(p, w, h, transparent);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double cx = w / 2.0, cy = h / 2.0;
    double rx = w / 2.0, ry = h / 2.0;
    QColor topLeft, bottomRight;
    if (BevelColors(BevelKind(), topLeft, bottomRight)) {
        // Split along the line through the middles of the upper-right and lower-left edges.
        const QPointF left(0, cy), top(cx, 0), right(w, cy), bottom(cx, h);
        // The two halves share these points, so they meet without a gap along the diagonal.
        const QPointF upperRight = (top + right) / 2, lowerLeft = (bottom + left) / 2;
        const QPointF light[] = {lowerLeft, left, top, upperRight};
        const QPointF dark[] = {upperRight, right, bottom, lowerLeft};
        FillPolygon(p, light, 4, topLeft);
        FillPolygon(p, dark, 4, bottomRight);
        const double edge = std::max(1.0, std::min(rx, ry) / 4.0);
        rx -= edge;
        ry -= edge;
    }
    // The bevel is at least 1 pixel wide, so on a tiny control it can use up the whole shape: a
    // width of 2 gives rx = 1 - 1 = 0, and only the bevel shows.
    if (rx <= 0 || ry <= 0) return;
    const QPointF body[] = {{cx - rx, cy}, {cx, cy - ry}, {cx + rx, cy}, {cx, cy + ry}};
    FillPolygon(p, body, 4, Color(ShownColor()));
}

// --- Rectangle ---------------------------------------------------------------------------------

CiLedRectangleX::CiLedRectangleX()
    : CLedCtrlBase({kWidth, kHeight, kAfterCreate, -1, -1}, {kLit, kActiveColor, kInactiveColor, kBevel}) {}

// The transparent flag is left unnamed because the fill covers the whole rectangle and no
// background is painted.
void CiLedRectangleX::Paint(QPainter& p, int32_t w, int32_t h, bool) {
    const QColor fill = Color(ShownColor());
    const int32_t bevel = BevelKind();
    if (bevel == 1 || bevel == 2)
        OperatorPaint::Bevel(p, 0, 0, w, h, fill, bevel == 1);
    else
        OperatorPaint::Box(p, 0, 0, w, h, fill);
}

// --- Arrow ---------------------------------------------------------------------------------------

CiLedArrowX::CiLedArrowX()
    : CLedCtrlBase({kWidth, kHeight, kAfterCreate, kBackColor, kEnableUpdates},
                   {kLit, kActiveColor, kInactiveColor, kBevel}) {}

void CiLedArrowX::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    PaintBackground(p, w, h, transparent);
    p.setRenderHint(QPainter::Antialiasing, true);
    const int32_t style = GetInt(kStyle, kRight);
    const bool vertical = style == kUp || style == kDown || style == kUpDown;
    const bool both = style == kLeftRight || style == kUpDown;
    // The numbers of the four one-way styles are also the directions Oriented expects, so they
    // pass straight through and must stay in step with it. A two-way arrow is symmetrical, so only
    // its axis matters.
    const int32_t direction = style == kUpDown ? kDown : style == kLeftRight ? kRight : style;
    const double length = vertical ? h : w;
    const double cross = vertical ? w : h;
    double head = std::max(0, GetInt(kHeadSize, 41));
    double body = std::max(0, GetInt(kBodyLength, 49));
    const double total = body + head * (both ? 2 : 1);
    if (total <= 0 || length <= 0 || cross <= 0) return;
    // Head and body shrink by the same factor, taken from the total before either changes. With
    // head 41 and body 49 on a length of 60 the factor is 2/3, giving about 27.3 and 32.7, which
    // fill the 60 exactly.
    if (total > length) {
        head *= length / total;
        body *= length / total;
    }
    const double edge = std::max(1.0, cross / 20.0);
    const double start = (length - (body + head * (both ? 2 : 1))) / 2;
    // The head stays one edge width away from the sides, so the bevel copies shifted by that much
    // still fit across the control. With a cross of 40 the body runs from 10 to 30.
    const double middle = cross / 2, half = cross / 4, side = edge;
    // The outline along (u) and across (v), pointing to growing u.
    std::array<QPointF, 10> shape;
    int count = 0;
    const auto add = [&](double u, double v) { shape[count++] = QPointF(u, v); };
    // The two-way outline has ten corners and fills the arrays completely; the one-way outline has
    // seven. Another corner needs larger arrays.
    if (both) {
        const double a = start + head, b = a + body, tip = b + head;
        add(start, middle), add(a, side), add(a, middle - half), add(b, middle - half), add(b, side);
        add(tip, middle), add(b, cross - side), add(b, middle + half), add(a, middle + half), add(a, cross - side);
    } else {
        const double a = start + body, tip = a + head;
        add(start, middle - half), add(a, middle - half), add(a, side), add(tip, middle), add(a, cross - side);
        add(a, middle + half), add(start, middle + half);
    }
    std::array<QPointF, 10> points;
    const auto place = [&](double du, double dv) {
        for (int i = 0; i < count; ++i) {
            const QPointF at = Oriented(shape[i].x(), shape[i].y(), direction, w, h);
            // The shift is added after turning the shape, so the light comes from the top left
            // whichever way the arrow points.
            points[i] = at + QPointF(du, dv);
        }
    };
    QColor topLeft, bottomRight;
    if (BevelColors(BevelKind(), topLeft, bottomRight)) {
        // Each call overwrites the same points, so a placed outline must be filled before the next
        // is placed. The unshifted body comes last and leaves only the rims of the two copies
        // visible.
        place(edge, edge);
        FillPolygon(p, points.data(), count, bottomRight);
        place(-edge, -edge);
        FillPolygon(p, points.data(), count, topLeft);
    }
    place(0, 0);
    FillPolygon(p, points.data(), count, Color(ShownColor()));
}

// --- LED bar -------------------------------------------------------------------------------------

CiLedBarX::CiLedBarX() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}) {}

int32_t CiLedBarX::SegmentCount() const {
    const int32_t orientation = GetInt(kOrientation, kUp);
    // The sums are done in 64 bits so that large margins, sizes or spacings cannot overflow.
    const int64_t along = orientation == kRight || orientation == kLeft ? Width() : Height();
    const int64_t margin = std::max(0, GetInt(kMargin, 2));
    const int64_t size = std::max(1, GetInt(kSize, 5));
    const int64_t spacing = std::max(0, GetInt(kSpacing, 2));
    const int64_t usable = along - 2 * margin;
    if (usable < size) return 0;
    // The last segment needs no spacing after it, hence the added spacing. A length of 100 with
    // margin 2, size 5 and spacing 2 leaves 96 usable, and 98 / 7 = 14 segments, which take 14 * 5
    // + 13 * 2 = 96.
    return static_cast<int32_t>(std::min<int64_t>(kMaxSegments, (usable + spacing) / (size + spacing)));
}

int32_t CiLedBarX::LitCount(int32_t segments) const {
    const double lower = GetDouble(kLower, 0.0);
    const double upper = GetDouble(kUpper, 10.0);
    const double position = GetDouble(kPosition, lower);
    // Written as a negated comparison so that a NaN bound is refused along with an empty or
    // reversed range.
    if (!(upper > lower) || !std::isfinite(upper - lower)) return 0;
    const double fraction = (position - lower) / (upper - lower);
    // An infinite position lights nothing, while a finite one above the range is cut to 1 below
    // and lights every segment. Position 6 on 0 to 10 with 14 segments gives 8.4, so 8 are lit.
    if (!std::isfinite(fraction) || fraction <= 0) return 0;
    // A little slack, so that a position on a segment's upper end lights it.
    return static_cast<int32_t>(std::floor(std::min(1.0, fraction) * segments + 1e-9));
}

uint32_t CiLedBarX::SectionColorAt(double value) const {
    const int32_t count = GetInt(kSectionCount, 3);
    const uint32_t first = GetColor(kSectionColor1, 0x00FF00);
    // A section includes its end value. With ends 5 and 8 and three sections, 5 takes the first
    // colour, 8 the second and anything above 8 the third. Counts above 3 act as 3.
    if (count <= 1 || value <= GetDouble(kSectionEnd1, 5.0)) return first;
    if (count == 2 || value <= GetDouble(kSectionEnd2, 8.0)) return GetColor(kSectionColor2, 0x00FFFF);
    return GetColor(kSectionColor3, 0x0000FF);
}

void CiLedBarX::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    if (!transparent) p.fillRect(0, 0, w, h, Color(BackColor(0xB4B4B4)));
    const int32_t orientation = GetInt(kOrientation, kUp);
    // The fill's direction as the arrow's: up, down, right or left.
    const int32_t direction = orientation == kUp ? 2 : orientation == kDown ? 3 : orientation == kLeft ? 1 : 0;
    const double cross = orientation == kRight || orientation == kLeft ? h : w;
    // Margin, size and spacing use the same fallbacks and lower limits as SegmentCount; change
    // them together, or the segments drawn here no longer match the number that fits.
    const double margin = std::max(0, GetInt(kMargin, 2));
    const double size = std::max(1, GetInt(kSize, 5));
    const double spacing = std::max(0, GetInt(kSpacing, 2));
    const int32_t style = GetInt(kStyle, 0);
    const bool showOff = GetBool(kShowOffSegments, true);
    const double lower = GetDouble(kLower, 0.0), upper = GetDouble(kUpper, 10.0);
    const int32_t segments = SegmentCount();
    const int32_t lit = LitCount(segments);
    const double v0 = margin, v1 = cross - margin;
    if (v1 <= v0) return;
    // Rectangles have whole-pixel edges and need no smoothing; circles and triangles do.
    if (style != 0) p.setRenderHint(QPainter::Antialiasing, true);
    for (int32_t i = 0; i < segments; ++i) {
        // Lit segments run without gaps from the start, so nothing after the first unlit one can
        // be lit.
        if (i >= lit && !showOff) break;
        // The value at the segment's upper end. With 14 segments on 0 to 10 and section ends 5 and
        // 8, segments 1 to 7 take the first colour, 8 to 11 the second and 12 to 14 the third.
        const double end = lower + (upper - lower) * (i + 1) / segments;
        QColor color = Color(SectionColorAt(end));
        if (i >= lit) color = color.darker(300);
        const double u0 = margin + i * (size + spacing), u1 = u0 + size;
        if (style == 1) {
            const QPointF centre = Oriented((u0 + u1) / 2, (v0 + v1) / 2, direction, w, h);
            const double r = std::min(size, v1 - v0) / 2;
            ShapePaint::FillEllipse(p, centre, r, r, color);
        } else if (style == 2) {
            const QPointF triangle[] = {Oriented(u0, v0, direction, w, h), Oriented(u1, (v0 + v1) / 2, direction, w, h),
                                        Oriented(u0, v1, direction, w, h)};
            FillPolygon(p, triangle, 3, color);
        } else {
            const QPointF a = Oriented(u0, v0, direction, w, h), b = Oriented(u1, v1, direction, w, h);
            // Filling up or left mirrors the along axis, so b can lie above or left of a;
            // normalizing restores a positive width and height.
            p.fillRect(QRectF(a, b).normalized(), color);
        }
    }
}
