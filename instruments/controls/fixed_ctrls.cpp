/*
 * Draws instruments whose figures, levels and positions are constants in the code; the paints ask
 * the settings for the background colour alone. Each paint fills the background, works out its
 * shapes as fractions of the width and height, returns early when too little room is left, and
 * then draws from back to front. Label texts are made at the first paint and shared by all
 * controls of a class, while each control that prints text keeps a font of its own, which UseFont
 * resizes before any text is drawn.
 */
#include "instruments/controls/fixed_ctrls.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "instruments/controls/operator_paint.h"
#include "instruments/controls/shape_paint.h"

using OperatorPaint::Color;
using ShapePaint::FillEllipse;
using ShapePaint::FillPolygon;

namespace {

constexpr uint32_t kDefaultBack = 0xB4B4B4;

// The texts the controls print, made once for the program.
template <size_t N> std::array<QString, N> Labels(int first, int step) {
    // Labels<6>(0, 20) gives the texts 0, 20, 40, 60, 80 and 100. The caller has to turn a value
    // back into its index with the same start and step.
    std::array<QString, N> labels;
    for (size_t i = 0; i < N; ++i) labels[i] = QString::number(first + static_cast<int>(i) * step);
    return labels;
}

void Background(QPainter& p, int32_t w, int32_t h, bool transparent, uint32_t color) {
    // A transparent paint leaves whatever the painter's target already shows.
    if (!transparent) p.fillRect(0, 0, w, h, Color(color));
}

// Changes the control's own font in place, and only when the whole-pixel size differs, so repeated
// paints at one size leave it untouched.
void UseFont(QPainter& p, QFont& font, double pixels) {
    const int size = std::max(1, static_cast<int>(pixels));
    if (font.pixelSize() != size) font.setPixelSize(size);
    p.setFont(font);
}

// The size of 10 is just a start; the paints that print text set the real one through UseFont.
QFont LabelFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(10);
    return font;
}

} // namespace

// --- Odometer ----------------------------------------------------------------------------------

CiOdometerX::CiOdometerX()
    : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, kEnableUpdates}), m_font(LabelFont()) {}

void CiOdometerX::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    Background(p, w, h, transparent, BackColor(kDefaultBack));
    constexpr int kWheels = 6;
    static const QString zero = QStringLiteral("0");
    // At 240 by 60 the margin is 6, a wheel is (240 - 12) / 6 = 38 wide, and the height is 48, the
    // smaller of 60 - 12 and 38 x 1.8.
    const double margin = std::max(1.0, w / 40.0);
    const double wheel = (w - 2 * margin) / kWheels;
    const double tall = std::min(h - 2 * margin, wheel * 1.8);
    // Also catches the negative sizes that come from a control narrower or lower than its margins.
    if (wheel < 1 || tall < 1) return;
    const double top = (h - tall) / 2;
    // The dark frame reaches one pixel beyond the wheels and shows through the two-pixel gaps
    // between their faces.
    p.fillRect(QRectF(margin - 1, top - 1, wheel * kWheels + 2, tall + 2), Color(0x202020));
    UseFont(p, m_font, tall * 0.6);
    for (int i = 0; i < kWheels; ++i) {
        // The last wheel has its colours turned round: a dark figure on a light face.
        const bool last = i == kWheels - 1;
        const QRectF face(margin + i * wheel + 1, top, wheel - 2, tall);
        p.fillRect(face, Color(last ? 0xF0F0F0 : 0x101010));
        // The wheel's curve: darker bands above and below the figure.
        const QColor band = Color(last ? 0xA0A0A0 : 0x000000);
        // The bands take 15% at either end and are drawn before the figure, whose font is 60% of
        // the height and so fits in the 70% between them.
        p.fillRect(QRectF(face.left(), face.top(), face.width(), tall * 0.15), band);
        p.fillRect(QRectF(face.left(), face.bottom() - tall * 0.15, face.width(), tall * 0.15), band);
        p.setPen(Color(last ? 0x000000 : 0xFFFFFF));
        p.drawText(face, Qt::AlignCenter, zero);
    }
}

// --- Pipe ----------------------------------------------------------------------------------------

CiPipeX::CiPipeX() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, -1, -1}) {}

// --- Seven-segment display ---------------------------------------------------------------------

CiSevenSegmentX::CiSevenSegmentX() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, kEnableUpdates}) {}

void CiSevenSegmentX::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    Background(p, w, h, transparent, BackColor(kDefaultBack));
    const double margin = std::max(1.0, std::min(w, h) / 20.0);
    const QRectF panel(margin, margin, w - 2 * margin, h - 2 * margin);
    // Stops before the divisions below would give digits too small to make out.
    if (panel.width() < 4 || panel.height() < 4) return;
    p.fillRect(panel, Color(0x101010));
    p.setRenderHint(QPainter::Antialiasing, true);
    const double cell = panel.width() / kDigits;
    const double height = panel.height() * 0.8;
    // The smaller limit wins, so digits keep their shape in a wide panel and leave a gap between
    // cells in a narrow one.
    const double width = std::min(cell * 0.7, height * 0.55);
    // With a digit 26.4 wide and 48 high, the segments are about 3.8 thick.
    const double t = std::max(1.0, std::min(width, height) / 7.0);
    const double top = panel.top() + (panel.height() - height) / 2;
    const QColor on(255, 0, 0), off(60, 0, 0);
    // One segment as a hexagon from a to b (horizontal or vertical), t thick.
    const auto segment = [&](QPointF a, QPointF b, bool lit) {
        // Comparing the doubles exactly works because both ends of a horizontal segment take their
        // y from the same variable.
        const bool horizontal = a.y() == b.y();
        const QPointF along = horizontal ? QPointF(t / 2, 0) : QPointF(0, t / 2);
        const QPointF across = horizontal ? QPointF(0, t / 2) : QPointF(t / 2, 0);
        // The ends taper to a point so that segments meeting at a corner fit together. From (0, 0)
        // to (20, 0) with t = 4, the outline is (0, 0), (2, -2), (18, -2), (20, 0), (18, 2), (2,
        // 2).
        const QPointF points[] = {a, a + along - across, b - along - across, b, b - along + across, a + along + across};
        FillPolygon(p, points, 6, lit ? on : off);
    };
    // Segments a to g of the figure 0 lit in the last digit; the others are blank.
    constexpr bool kZero[7] = {true, true, true, true, true, true, false};
    for (int d = 0; d < kDigits; ++d) {
        // Blank digits still have all seven segments drawn, in the dark red of an unlit one.
        const bool shown = d == kDigits - 1;
        const double left = panel.left() + d * cell + (cell - width) / 2, right = left + width;
        const double middle = top + height / 2, bottom = top + height;
        const QPointF tl(left, top), tr(right, top), ml(left, middle), mr(right, middle), bl(left, bottom),
            br(right, bottom);
        // The order a to g has to match kZero: top, upper right, lower right, bottom, lower left,
        // upper left, middle. Each pair also runs left to right or top to bottom, because
        // `segment` steps inwards from a by adding and from b by subtracting.
        const std::pair<QPointF, QPointF> ends[7] = {{tl, tr}, {tr, mr}, {mr, br}, {bl, br}, {ml, bl}, {tl, ml}, {ml, mr}};
        for (int s = 0; s < 7; ++s) segment(ends[s].first, ends[s].second, shown && kZero[s]);
    }
}

// --- Sliding compass -----------------------------------------------------------------------------

CiSlidingCompassX::CiSlidingCompassX() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}), m_font(LabelFont()) {}

void CiSlidingCompassX::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    Background(p, w, h, transparent, BackColor(kDefaultBack));
    static const std::array<QString, 12> headings = {"N",  "30",  "60",  "E",  "120", "150",
                                                     "S", "210", "240", "W", "300", "330"};
    const double stripTop = h * 0.2, stripHeight = h * 0.6;
    if (stripHeight < 2 || w < 4) return;
    p.fillRect(QRectF(0, stripTop, w, stripHeight), Color(0xF0F0F0));
    // A control 240 wide gives two pixels to a degree, which puts east, at 90, outside the strip.
    const double perDegree = w / 120.0; // sixty degrees either side of the heading
    UseFont(p, m_font, std::max(6.0, stripHeight * 0.3));
    p.setPen(QPen(Color(0x000000), 1));
    // North is at the middle. The marks at 65 either side fall just beyond the edges.
    for (int degrees = -65; degrees <= 65; degrees += 5) {
        const double x = w / 2.0 + degrees * perDegree;
        // The remainder of a negative number is negative in C++, so a full turn is added: -30
        // becomes 330, whose label is at index 11.
        const int heading = ((degrees % 360) + 360) % 360;
        const double tick = heading % 10 == 0 ? stripHeight * 0.3 : stripHeight * 0.15;
        p.drawLine(QPointF(x, stripTop + stripHeight - tick), QPointF(x, stripTop + stripHeight));
        // The text keeps to the upper 60% of the strip, clear of the ticks, which take at most the
        // lower 30%.
        if (heading % 30 == 0)
            p.drawText(QRectF(x - 20, stripTop, 40, stripHeight * 0.6), Qt::AlignCenter, headings[heading / 30]);
    }
    // The fixed mark of the heading.
    p.setRenderHint(QPainter::Antialiasing, true);
    // Drawn after the labels, so the line runs across the N in the middle.
    p.fillRect(QRectF(w / 2.0 - 1, stripTop, 2, stripHeight), Color(0x0000FF));
    // The triangle hangs from the control's top edge and its point touches the strip.
    const QPointF mark[] = {{w / 2.0 - stripTop * 0.6, 0}, {w / 2.0 + stripTop * 0.6, 0}, {w / 2.0, stripTop}};
    FillPolygon(p, mark, 3, Color(0x0000FF));
}

// --- Sliding scale -------------------------------------------------------------------------------

CiSlidingScaleX::CiSlidingScaleX() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}), m_font(LabelFont()) {}

void CiSlidingScaleX::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    Background(p, w, h, transparent, BackColor(kDefaultBack));
    static const auto labels = Labels<11>(-50, 10);
    const double x0 = w * 0.3, x1 = w * 0.9;
    if (x1 - x0 < 2 || h < 4) return;
    p.fillRect(QRectF(x0, 0, x1 - x0, h), Color(0xF0F0F0));
    // At a height of 200 a unit is two pixels, so the value 10 lies at 100 - 20 = 80.
    const double perUnit = h / 100.0; // fifty either side of the value, 0
    UseFont(p, m_font, std::clamp(h / 16.0, 6.0, (x1 - x0) * 0.3));
    p.setPen(QPen(Color(0x000000), 1));
    for (int value = -50; value <= 50; value += 2) {
        // Subtracted because y grows downwards and larger values belong higher up.
        const double y = h / 2.0 - value * perUnit;
        const bool major = value % 10 == 0;
        p.drawLine(QPointF(x0, y), QPointF(x0 + (x1 - x0) * (major ? 0.3 : 0.15), y));
        if (major)
            p.drawText(QRectF(x0 + (x1 - x0) * 0.35, y - h / 20.0, (x1 - x0) * 0.6, h / 10.0),
                       Qt::AlignVCenter | Qt::AlignLeft, labels[static_cast<size_t>((value + 50) / 10)]);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    const double size = std::max(3.0, std::min(x0 * 0.8, h / 12.0));
    // The first corner is the tip, on the left edge of the scale at the height of 0.
    const QPointF pointer[] = {{x0, h / 2.0}, {x0 - size * 1.5, h / 2.0 - size / 2}, {x0 - size * 1.5, h / 2.0 + size / 2}};
    FillPolygon(p, pointer, 3, Color(0x0000FF));
    // Carries the pointer on across the scale; half a pixel up centres the one-pixel line on the
    // value.
    p.fillRect(QRectF(x0, h / 2.0 - 0.5, x1 - x0, 1), Color(0x0000FF));
}

// --- Tank ------------------------------------------------------------------------------------------

CiTankX::CiTankX() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}) {}

void CiTankX::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    Background(p, w, h, transparent, BackColor(kDefaultBack));
    const double x0 = w * 0.2, x1 = w * 0.8, rx = (x1 - x0) / 2, cx = (x0 + x1) / 2;
    // The ellipses are flattened to 12% of the tank's width to look like circles seen from the
    // side.
    const double ry = std::max(1.0, (x1 - x0) * 0.12);
    // These are the centres of the end ellipses. Moving them in by ry makes the outermost edges
    // fall at 6% and 94% of the height.
    const double top = h * 0.06 + ry, bottom = h * 0.94 - ry;
    if (rx < 1 || bottom <= top) return;
    p.setRenderHint(QPainter::Antialiasing, true);
    // The colour numbers have blue in the high byte and red in the low one: 0xC86400 is red 0,
    // green 100, blue 200.
    const QColor shell = Color(0xA0A0A0), liquid = Color(0xC86400); // grey; blue
    // Drawn before the body, which covers its upper half and leaves the rounded bottom.
    FillEllipse(p, {cx, bottom}, rx, ry, liquid);
    const double level = bottom - (bottom - top) * 0.5; // half full
    p.fillRect(QRectF(x0, top, x1 - x0, level - top), shell);
    p.fillRect(QRectF(x0, level, x1 - x0, bottom - level), liquid);
    // The surface reaches ry above the level, so it has to come after the shell's rectangle or
    // that would cut it in half.
    FillEllipse(p, {cx, level}, rx, ry, liquid.lighter(130));
    FillEllipse(p, {cx, top}, rx, ry, shell.lighter(120));
    p.setPen(QPen(Color(0x404040), 1));
    // The outline is just the two sides; the ellipses close the shape at the top and bottom.
    p.drawLine(QPointF(x0, top), QPointF(x0, bottom));
    p.drawLine(QPointF(x1, top), QPointF(x1, bottom));
}

// --- Thermometer -----------------------------------------------------------------------------------

CiThermometerX::CiThermometerX() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}), m_font(LabelFont()) {}

void CiThermometerX::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    Background(p, w, h, transparent, BackColor(kDefaultBack));
    static const auto labels = Labels<6>(0, 20);
    const double tube = std::max(4.0, std::min(w * 0.12, h * 0.08));
    // This is the bulb's radius, so the bulb is 2.2 times as wide as the tube.
    const double bulb = tube * 1.1;
    const double cx = w * 0.4;
    const double tubeTop = h * 0.06, bulbY = h - h * 0.04 - bulb;
    // The scale stops half a tube's width short of the bulb and of the tube's top. At 100 by 200
    // the tube is 12 wide, 0 lies at 159.6 and 100 at 18.
    const double zeroY = bulbY - bulb - tube * 0.5, fullY = tubeTop + tube * 0.5;
    // In a low control the two ends of the scale meet or cross, and just the background is left.
    if (zeroY <= fullY) return;
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor glass = Color(0xFFFFFF), mercury = Color(0x0000E0);
    p.fillRect(QRectF(cx - tube / 2, tubeTop, tube, bulbY - tubeTop), glass);
    // Centred on the tube's top edge, so its upper half rounds off the glass.
    FillEllipse(p, {cx, tubeTop}, tube / 2, tube / 2, glass);
    FillEllipse(p, {cx, bulbY}, bulb, bulb, mercury);
    const double column = zeroY - (zeroY - fullY) * 0.5; // 50 of 0 to 100
    // The column runs down to the bulb's centre, not its edge, so that no glass shows between
    // them.
    p.fillRect(QRectF(cx - tube / 4, column, tube / 2, bulbY - column), mercury);
    // Smoothing has served the round shapes; without it the thin ticks stay sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    UseFont(p, m_font, std::clamp(h / 18.0, 6.0, 14.0));
    p.setPen(QPen(Color(0x000000), 1));
    const double x = cx + tube / 2 + 3;
    for (int value = 0; value <= 100; value += 10) {
        // In the same 100 by 200 control, 20 lies at 159.6 - 141.6 x 0.2 = 131.28.
        const double y = zeroY - (zeroY - fullY) * value / 100.0;
        const bool major = value % 20 == 0;
        p.drawLine(QPointF(x, y), QPointF(x + (major ? tube : tube / 2), y));
        if (major)
            p.drawText(QRectF(x + tube + 2, y - 8, w, 16), Qt::AlignVCenter | Qt::AlignLeft,
                       labels[static_cast<size_t>(value / 20)]);
    }
}
