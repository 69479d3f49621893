/*
 * Draws two round dials from settings that the base class hands out by dispid, each read with a
 * default while painting. Both paints work from back to front, so later shapes cover earlier ones:
 * background, discs, ticks, scale labels, pointers, then the figures in the middle. A heading
 * passes through AngleOf to become a painter's angle and through PolarPoint to become a point, and
 * lengths are measured inwards from the dial's outer radius. The compass keeps its fonts and texts
 * in members between paints, while the dual compass makes them anew each time.
 */
#include "instruments/controls/compass_ctrls.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "instruments/controls/gauge_paint.h"
#include "instruments/controls/operator_paint.h"
#include "instruments/controls/paint_cache.h"

namespace {

// A pixel size limited to what a picture of `extent` pixels can show.
double Pixels(int32_t value, double extent) {
    // std::clamp needs its upper bound not to lie below the lower one, hence the max on a negative
    // extent. With an extent of 50, -3 gives 0, 12 stays 12 and 9000 gives 50.
    return std::clamp(static_cast<double>(value), 0.0, std::max(extent, 0.0));
}

// A heading in degrees clockwise from north as the painter's angle (anticlockwise from
// three o'clock); headings that are not finite point north.
double AngleOf(double heading) {
    // fmod of an infinity is NaN, which would spread into every point worked out from the angle.
    if (!std::isfinite(heading)) heading = 0;
    // East, 90, gives 0, which is three o'clock, and 450 gives the same. fmod keeps the sign, so
    // -90 gives 180, which is west; the angle needs no further wrapping because sine and cosine
    // repeat.
    return 90.0 - std::fmod(heading, 360.0);
}

QFont LabelFont(double pixels) {
    QFont font(QStringLiteral("Liberation Sans"));
    // The cast drops the fraction, and the max keeps the size at 1 or more because Qt refuses a
    // pixel size of 0.
    font.setPixelSize(std::max(1, static_cast<int>(pixels)));
    return font;
}


// A pointer from the centre outwards at the painter's angle: triangle (0), circle (1) or
// line (2); other types draw as the triangle.
void CompassPointer(QPainter& p, const QPointF& c, double radius, double angle, double size, int32_t type,
                    const QColor& color) {
    // The pen and brush stay set on the painter after the return, so whatever is drawn next has to
    // choose its own.
    p.setPen(PaintCache::Pen(color));
    p.setBrush(PaintCache::Brush(color));
    const QPointF tip = PolarPoint(c, radius, angle);
    if (type == 1) {
        // The circle is centred on the tip, so half of it reaches beyond `radius`.
        OperatorPaint::Circle(p, tip.x(), tip.y(), std::max(size / 2.0, 1.0), color);
    } else if (type == 2) {
        // The line is a quarter of the size wide and at least one pixel: size 12 gives 3.
        p.setPen(PaintCache::Pen(color, std::max(size / 4.0, 1.0)));
        p.drawLine(c, tip);
    } else {
        // The base lies `size` inwards from the tip but stops at the centre. Radius 40 and size 12
        // put it at 28, with corners 6 to either side.
        const QPointF base = PolarPoint(c, std::max(radius - size, 0.0), angle);
        const QPointF triangle[] = {tip, PolarPoint(base, size / 2.0, angle + 90), PolarPoint(base, size / 2.0, angle - 90)};
        p.drawPolygon(triangle, 3);
    }
}

// The box a text centred on the point is drawn in.
QRectF CentredBox(const QPointF& at) {
    // For a text that fits, only the middle of the box matters: the point (100, 80) gives a box
    // from (-100, -20) to (300, 180).
    return QRectF(at.x() - 200, at.y() - 100, 400, 200);
}

void CentredText(QPainter& p, const QPointF& at, const QString& text) {
    p.drawText(CentredBox(at), Qt::AlignCenter, text);
}

// Indexed by degrees / 90, so the order has to stay clockwise from north.
const char* const kCardinals[] = {"N", "E", "S", "W"};

} // namespace

// --- Compass ------------------------------------------------------------------------------------

CCompassCtrl::CCompassCtrl() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}) {}

// All radii derive from `outer`, so the picture follows the shorter side and stays centred when
// the control is not square.
void CCompassCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    using OperatorPaint::Color;
    if (!transparent) p.fillRect(0, 0, w, h, Color(BackColor(0xB4B4B4)));
    const double extent = std::min(w, h);
    const QPointF c(w / 2.0, h / 2.0);
    const double outer = extent / 2.0 - 1;
    // Too small for a dial, so just the background is left; a 6 by 6 control has an outer radius
    // of 2 and stops here.
    if (outer <= 2) return;
    OperatorPaint::Circle(p, c.x(), c.y(), outer, Color(GetColor(kScaleBkColor, 0x960000)));

    // Ticks every 10 degrees, the ones at 30 degrees twice as long.
    const double tickMargin = Pixels(GetInt(kTickMargin, 4), outer);
    const double tickLength = Pixels(GetInt(kTickLength, 6), outer);
    const double tickWidth = std::max(1.0, Pixels(GetInt(kTickWidth, 1), outer));
    p.setPen(PaintCache::Pen(Color(GetColor(kTickColor, 0xFFFF00)), tickWidth));
    for (int degrees = 0; degrees < 360; degrees += 10) {
        const double length = degrees % 30 == 0 ? tickLength : tickLength / 2;
        const double angle = AngleOf(degrees);
        p.drawLine(PolarPoint(c, outer - tickMargin, angle), PolarPoint(c, outer - tickMargin - length, angle));
    }

    // Labels between the inner and outer label margins: the cardinal points and the degrees
    // at every 30.
    const double labelOuter = Pixels(GetInt(kLabelOuterMargin, 8), outer);
    const double labelInner = Pixels(GetInt(kLabelInnerMargin, 10), outer);
    // Half the inner margin is taken off so that the labels sit in the middle of it. At 200 by 200
    // with the defaults, 99 - 4 - 6 - 8 - 5 gives 76. Margins that use up the whole radius put the
    // labels at the centre.
    const double labelRadius = std::max(outer - tickMargin - tickLength - labelOuter - labelInner / 2, 0.0);
    const double labelPixels = std::clamp(outer / 8.0, 6.0, 200.0);
    const QFont& labelFont = m_labelFont.At(std::max(1, static_cast<int>(labelPixels)));
    p.setPen(PaintCache::Pen(Color(GetColor(kLabelColor, 0xFFFFFF))));
    char number[8];
    for (int degrees = 0; degrees < 360; degrees += 30) {
        const QPointF at = PolarPoint(c, labelRadius, AngleOf(degrees));
        // Every label has its own slot, 0 to 11, which is given the same text at each paint.
        CPaintedText& label = m_labels[static_cast<size_t>(degrees / 30)];
        if (degrees % 90 == 0) {
            label.Set(p, labelFont, kCardinals[degrees / 90]);
        } else {
            // The longest number is 330, so the buffer is never cut short and n is the true
            // length.
            const int n = std::snprintf(number, sizeof number, "%d", degrees);
            label.Set(p, labelFont, std::string_view(number, static_cast<size_t>(n)));
        }
        label.Draw(p, CentredBox(at), Qt::AlignCenter);
    }

    // The pointer at the heading, inside the ticks by its margin.
    const double pointerSize = Pixels(GetInt(kPointerSize, 12), outer);
    // The pointer's margin counts from the rim, not from the ticks, so with the default of 1 the
    // pointer lies over ticks and labels.
    const double pointerRadius = std::max(outer - Pixels(GetInt(kPointerMargin, 1), outer), 0.0);
    CompassPointer(p, c, pointerRadius, AngleOf(GetDouble(kValue, 0)), pointerSize, GetInt(kPointerType, 0),
                   Color(GetColor(kPointerColor, 0x00FFFF)));

    if (GetBool(kShowDirection, true)) {
        // Sized from the labels' unrounded pixels: 12.375 x 1.2 is 14.85, cut to 14.
        const QFont& font = m_directionFont.At(std::max(1, static_cast<int>(labelPixels * 1.2)));
        p.setPen(PaintCache::Pen(Color(GetColor(kDirectionColor, 0))));
        const int precision = std::clamp(GetInt(kDirectionPrecision, 1), 0, 10);
        // The number is given the stored value, while the pointer takes it modulo 360: a value of
        // 370 points at 10 degrees.
        m_direction.SetNumber(p, font, GetDouble(kValue, 0), precision);
        m_direction.Draw(p, CentredBox(c), Qt::AlignCenter);
    }
}

// --- Dual compass --------------------------------------------------------------------------------

CDualCompassCtrl::CDualCompassCtrl() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}) {}

void CDualCompassCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    using OperatorPaint::Color;
    if (!transparent) p.fillRect(0, 0, w, h, Color(BackColor(0)));
    const int32_t border = GetInt(kBorderType, 0);
    // Type 1 has its light edges at the top and left and looks raised; type 2 swaps the colours
    // and looks lowered. Other types draw no border.
    if (border == 1 || border == 2) {
        const QColor light = OperatorPaint::Shade(0xC0C0C0, 140);
        const QColor dark = OperatorPaint::Shade(0x808080, 60);
        p.setPen(QPen(border == 1 ? light : dark, 2));
        p.drawLine(1, 1, w - 1, 1);
        p.drawLine(1, 1, 1, h - 1);
        p.setPen(QPen(border == 1 ? dark : light, 2));
        p.drawLine(w - 1, 1, w - 1, h - 1);
        p.drawLine(1, h - 1, w - 1, h - 1);
    }
    const double extent = std::min(w, h);
    const QPointF c(w / 2.0, h / 2.0);
    // The border's lines are two pixels wide and end two pixels in, so three pixels keep the dial
    // clear of them.
    const double outer = extent / 2.0 - 3;
    if (outer <= 4) return;
    // The setting holds half the scale, so its default of 0.5 gives a scale of 1.
    const double scale = std::max(GetDouble(kFixedTen, 0.5) * 2, 0.01); // the draw's scale
    // At 200 by 200 with the defaults, 97 x 0.18 + 0.25 gives a ring of about 17.7 pixels.
    const double ring = std::clamp(outer * 0.18 + GetDouble(kScaleMargin, 0.25) * scale, 1.0, outer);
    OperatorPaint::Circle(p, c.x(), c.y(), outer, Color(GetColor(kScaleBkColor, 0xC8C800)));
    // The ring is what this smaller disc leaves uncovered of the larger one, so the two have to be
    // drawn in this order.
    OperatorPaint::Circle(p, c.x(), c.y(), outer - ring, Color(GetColor(kInnerColor, 0)));

    // The scale ring's ticks and labels.
    const QColor font = Color(GetColor(kScaleFontColor, 0));
    p.setPen(QPen(font, 1));
    for (int degrees = 0; degrees < 360; degrees += 10)
        p.drawLine(PolarPoint(c, outer, AngleOf(degrees)),
                   PolarPoint(c, outer - (degrees % 30 == 0 ? ring / 3 : ring / 6), AngleOf(degrees)));
    const double labelPixels = std::clamp(ring * 0.45, 5.0, 200.0);
    p.setFont(LabelFont(labelPixels));
    for (int degrees = 0; degrees < 360; degrees += 30) {
        // With a ring of 17.7 the labels stand 11 pixels in from the rim, inside the long ticks,
        // which end at 5.9.
        const QPointF at = PolarPoint(c, outer - ring * 0.62, AngleOf(degrees));
        // Degrees are shown in tens here: 30 is written 3 and 330 is written 33.
        if (degrees % 90 == 0)
            CentredText(p, at, QString::fromLatin1(kCardinals[degrees / 90]));
        else
            CentredText(p, at, QString::number(degrees / 10));
    }

    // Pointer 1: a wide needle through the inner area; pointer 2: a small mark at the ring.
    const double inner = outer - ring;
    const double angle1 = AngleOf(GetDouble(kPointer1, 0));
    // This is the distance from the centre to either side corner, so the default of 3 makes the
    // needle six pixels across there.
    const double width1 = std::clamp(static_cast<double>(GetInt(kPointer1Width, 3)), 1.0, inner);
    const QColor color1 = Color(GetColor(kPointer1Color, 0));
    p.setPen(QPen(color1, 1));
    p.setBrush(color1);
    const QPointF tip = PolarPoint(c, inner, angle1);
    const QPointF tail = PolarPoint(c, inner * 0.6, angle1 + 180);
    // The corners go round the outline, tip, side, tail, side; naming both sides in a row would
    // make the shape cross itself.
    p.drawPolygon(QPolygonF{tip, PolarPoint(c, width1, angle1 + 90), tail, PolarPoint(c, width1, angle1 - 90)});
    const double angle2 = AngleOf(GetDouble(kPointer2, 0));
    // Height and width are fractions of the ring, held between one pixel and the ring itself.
    const double height2 = std::clamp(GetDouble(kPointer2Height, 0.5) * ring, 1.0, ring);
    const double width2 = std::clamp(GetDouble(kPointer2Width, 0.5) * ring, 1.0, ring);
    // Pointer 2 in the centre display's background colour, so that it shows on the inner area.
    const QColor color2 = Color(GetColor(kDisplayBkColor, 0xFFFFFF));
    p.setPen(QPen(color2, 1));
    p.setBrush(color2);
    // The base lies on the inner edge of the ring and the apex `height2` nearer the centre, so the
    // mark points inwards.
    const QPointF base2 = PolarPoint(c, inner, angle2);
    p.drawPolygon(QPolygonF{PolarPoint(c, inner - height2, angle2), PolarPoint(base2, width2 / 2, angle2 + 90),
                            PolarPoint(base2, width2 / 2, angle2 - 90)});

    // The centre display: a box DisplayWidth characters wide and DisplayHeight lines tall.
    const double charPixels = std::clamp(inner / 9.0, 4.0, 200.0);
    p.setFont(LabelFont(charPixels));
    // A character counts as 0.6 of the pixel size in width. With an inner radius of 79.3 the size
    // is 8.8, and 8 characters take about 42 pixels.
    const double boxW = std::clamp(GetDouble(kDisplayWidth, 8.0) * charPixels * 0.6, 2.0, inner * 1.6);
    const double boxH = std::clamp(GetDouble(kDisplayHeight, 1.5) * charPixels, 2.0, inner);
    const QRectF box(c.x() - boxW / 2, c.y() - boxH / 2, boxW, boxH);
    p.setPen(Qt::NoPen);
    p.setBrush(Color(GetColor(kDisplayBkColor, 0xFFFFFF)));
    // Drawn after both pointers, so the box hides the needle where it passes the centre.
    p.drawPolygon(QPolygonF(box));
    p.setPen(Color(GetColor(kDisplayColor, 0)));
    const int precision = std::clamp(GetInt(kDisplayPrecision, 1), 0, 10);
    p.drawText(box, Qt::AlignCenter, OperatorPaint::Number(GetDouble(kDisplayValue, 0), precision));
    // Draws nothing when the setting is not a string or is empty. The text takes the font last set
    // on the painter, which is the display's.
    const auto label = [&](int32_t dispid, int32_t colorId, double dy) {
        const CtrlValue value = Get(dispid);
        const std::string* text = std::get_if<std::string>(&value);
        if (!text || text->empty()) return;
        p.setPen(Color(GetColor(colorId, 0xFFFFFF)));
        CentredText(p, QPointF(c.x(), c.y() + dy), QString::fromStdString(*text));
    };
    // y grows downwards, so the negative offset is the one above the display.
    label(kTopLabel, kTopLabelColor, -inner * 0.45);
    label(kBottomLabel, kBottomLabelColor, inner * 0.45);
}
