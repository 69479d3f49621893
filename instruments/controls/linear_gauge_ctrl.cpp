/*
 * Draws a straight gauge, linear or logarithmic, horizontal or vertical, with one paint routine
 * for both kinds. A table of dispids per control tells that routine which properties to read and
 * which the control lacks. The paint measures the end labels first, because they decide how much
 * room the scale gets, then lays everything out along and across the scale and maps it to the page
 * at the last step. Sections are drawn before the ticks so that the ticks stay visible on them,
 * and the markers and pointer follow. Fonts, ticks and label texts are kept in members and used
 * again by later paints.
 */
#include "instruments/controls/linear_gauge_ctrl.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "instruments/controls/paint_cache.h"

// The values are matched to fields by position, so their order must follow the struct. A -1 stands
// for a property the control does not have; Paint tests for it where it needs another course, such
// as showing the ticks when there is no switch for them.
const SLinearGaugeDispids CiLinearGaugeX::kDispids = {
    {112, 113, 56, 21, -1}, false,
    /*labelMargin*/ 40, 42, 33, 32, 34,
    /*maxColor*/ 27, 28, 35, 36, 38, 37,
    /*mmMargin*/ 26, 25, 4, 6, 7, 5,
    /*firstSectionColor*/ 11, 16, 17, 31, 29, 30,
    /*tickMargin*/ 39, 80, 3, -1, 60, 48, 49,
    /*pointer*/ 47, 23, 44, 24, 45, 2,
};

// The flag after the first group makes this scale logarithmic, which also changes the fallback
// bounds to 1 and 100, since a logarithmic scale cannot start at 0.
const SLinearGaugeDispids CiLogGaugeX::kDispids = {
    {103, 104, 53, 31, -1}, true,
    /*labelMargin*/ 18, 20, 12, -1, 13,
    /*maxColor*/ 37, 38, 14, -1, 16, 15,
    /*mmMargin*/ 36, 35, 4, 6, 7, 5,
    /*firstSectionColor*/ 21, 26, 27, -1, -1, -1,
    /*tickMargin*/ 17, 64, 3, 9, 50, 44, 45,
    /*pointer*/ 43, 33, 40, 34, 41, 2,
};

namespace {
double Pixels(int32_t value, double room) {
    // Raising a negative room to 0 keeps the bounds in the order std::clamp requires. A value of
    // 10 in a room of 6 gives 6, and -3 gives 0.
    return std::clamp(static_cast<double>(value), 0.0, std::max(room, 0.0));
}
} // namespace

CLinearGaugeCtrl::CLinearGaugeCtrl(const SLinearGaugeDispids& dispids) : CIoCompCtrl(dispids.common), m_map(dispids) {}

void CLinearGaugeCtrl::Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) {
    const SLinearGaugeDispids& d = m_map;
    if (!transparent) painter.fillRect(0, 0, width, height, GaugeColor(BackColor(0xB4B4B4)));
    painter.setRenderHint(QPainter::Antialiasing, true);

    const bool horizontal = GetInt(d.horizontal, 0) != 0;
    const double along = horizontal ? width : height;
    const double cross = horizontal ? height : width;
    const bool flipped = GetInt(d.orientation, 0) == 1; // ticks on the bottom or right side

    SGaugeScale scale;
    scale.logarithmic = d.logarithmic;
    scale.lower = GetDouble(d.lowerBound, d.logarithmic ? 1.0 : 0.0);
    scale.upper = GetDouble(d.upperBound, d.logarithmic ? 100.0 : 10.0);
    scale.reversed = GetBool(d.reversed, false);

    // The font follows the gauge's size within 7 to 48: a gauge 280 long and 60 across gets
    // min(20, 15) = 15.
    const QFont& font = m_font.At(std::clamp(static_cast<int>(std::min(along / 14.0, cross / 4.0)), 7, 48));
    const QFontMetricsF metrics(font);
    const int32_t precision = GetInt(d.labelPrecision, 0);
    const bool scientific = d.labelStyle >= 0 && GetInt(d.labelStyle, 0) == 1;
    const bool showLabels = d.showLabels < 0 || GetBool(d.showLabels, true);
    char text[64];

    // The room the labels take across the scale (one line, or the widest end label) and
    // at the ends of the scale (half a line, or half the widest end label).
    double widest = 0;
    for (size_t end = 0; end < 2; ++end) {
        const int n = GaugeLabel(end ? scale.upper : scale.lower, precision, scientific, text, sizeof text);
        m_ends[end].Set(painter, font, std::string_view(text, static_cast<size_t>(n)));
        widest = std::max(widest, m_ends[end].Advance());
    }
    const double labelExtent = showLabels ? (horizontal ? metrics.height() : widest) : 0.0;
    // Labels are centred on their ticks, so half of an end label reaches past the scale; the extra
    // 2 keep it off the border.
    const double endMargin = (showLabels ? (horizontal ? widest : metrics.height()) / 2.0 : 0.0) + 2.0;
    // These limits keep a0 from exceeding a1, so a gauge too short for its labels shrinks the
    // scale to a point instead of reversing it. A length of 200 with an end margin of 10 gives 10
    // to 190.
    const double a0 = std::min(endMargin, along / 2.0);
    const double a1 = std::max(along - endMargin, a0);

    // Across the scale, from the label side: labels, label margin, ticks, tick margin, the
    // scale line, then the pointer side.
    const double majorLength = Pixels(GetInt(d.majorTickLength, 10), cross);
    const double minorLength = Pixels(GetInt(d.minorTickLength, 5), majorLength);
    const double labelMargin = Pixels(GetInt(d.labelMargin, 5), cross);
    const double tickMargin = Pixels(GetInt(d.tickMargin, 2), cross);
    const double ticksStart = labelExtent + labelMargin;
    // Label room 20, label margin 5, major ticks 10 and tick margin 2 put the ticks at 25 to 35
    // and the scale line at 37.
    const double line = std::min(ticksStart + majorLength + tickMargin, cross);

    // Page point of (along, across) as the orientation and direction say.
    const auto at = [&](double a, double c) {
        // Mirroring here lets the rest of the layout assume that the labels are on the near side.
        if (flipped) c = cross - c;
        // A vertical scale grows upward while y grows downward, so along 10 on a height of 200 is
        // y = 190.
        return horizontal ? QPointF(a, c) : QPointF(c, along - a);
    };
    const auto alongOf = [&](double t) { return a0 + t * (a1 - a0); };

    // Sections under the ticks.
    const int32_t sections = std::clamp(GetInt(d.sectionCount, 0), 0, 5);
    double from = scale.lower;
    for (int32_t i = 0; i < sections; ++i) {
        // Colours and ends are read from consecutive dispids counted from the first one, with four
        // ends for five sections; the fifth always runs to the upper bound. Two sections with ends
        // 5 and 8 on 0 to 10 leave 8 to 10 uncoloured.
        const double to = i < 4 ? GetDouble(d.firstSectionEnd + i, scale.upper) : scale.upper;
        const double s0 = alongOf(scale.PositionOf(from));
        const double s1 = alongOf(scale.PositionOf(to));
        // Moves on before the skip below, so that the next section starts at this end even when
        // this one is not drawn.
        from = to;
        if (s0 == s1 || majorLength <= 0) continue;
        const QColor colour = GaugeColor(GetColor(d.firstSectionColor + i, 0x00FF00));
        const QPointF band[4] = {at(s0, ticksStart), at(s1, ticksStart), at(s1, ticksStart + majorLength),
                                 at(s0, ticksStart + majorLength)};
        painter.setPen(Qt::NoPen);
        painter.setBrush(PaintCache::Brush(colour));
        painter.drawPolygon(band, 4);
    }

    const QColor majorColour = GaugeColor(GetColor(d.majorTickColor, 0));
    painter.setPen(PaintCache::Pen(majorColour));
    painter.drawLine(at(a0, line), at(a1, line));

    const bool showMajor = d.showMajor < 0 || GetBool(d.showMajor, true);
    const bool showMinor = d.showMinor < 0 || GetBool(d.showMinor, true);
    // Fills m_ticks for the loop below; a control without a count property passes 0 for it.
    GaugeTicks(scale, d.majorTickCount >= 0 ? GetInt(d.majorTickCount, 11) : 0,
               d.minorTickCount >= 0 ? GetInt(d.minorTickCount, 4) : 0, a1 - a0, m_ticks);
    const int32_t alignment = GetInt(d.minorAlignment, 0);
    const double majorEnd = ticksStart + majorLength; // the end next to the scale line
    // With major ticks from 25 to 35 and minor ones 5 long, the minor ticks start at 30 for
    // inside, 27.5 for centred and 25 for outside.
    double minorStart = majorEnd - minorLength;      // inside: next to the scale line
    if (alignment == 1) minorStart = ticksStart + (majorLength - minorLength) / 2.0;
    if (alignment == 2) minorStart = ticksStart;
    const QColor minorColour = GaugeColor(GetColor(d.minorTickColor, 0));
    const QColor labelColour = GaugeColor(GetColor(d.labelColor, 0));
    size_t labels = 0;
    for (const SGaugeTick& tick : m_ticks) {
        const double a = alongOf(tick.t);
        if (!tick.major) {
            if (!showMinor || minorLength <= 0) continue;
            painter.setPen(PaintCache::Pen(minorColour));
            painter.drawLine(at(a, minorStart), at(a, minorStart + minorLength));
            continue;
        }
        // Hiding the major ticks hides only their lines; their labels are drawn as long as labels
        // are shown.
        if (showMajor && majorLength > 0) {
            painter.setPen(PaintCache::Pen(majorColour));
            painter.drawLine(at(a, ticksStart), at(a, majorEnd));
        }
        if (showLabels) {
            const int n = GaugeLabel(tick.value, precision, scientific, text, sizeof text);
            // The list of label texts grows when a paint needs more and is not cut back here, so
            // each slot is used again in tick order.
            if (labels == m_labels.size()) m_labels.emplace_back();
            CPaintedText& label = m_labels[labels++];
            label.Set(painter, font, std::string_view(text, static_cast<size_t>(n)));
            // On a vertical gauge each label is placed by its own width, so labels line up at the
            // ticks: with a label room of 20, one 8 wide spans 12 to 20.
            const double w = label.Advance();
            const double h = label.LineHeight();
            // The label's centre, half its extent from the label side's edge of the ticks.
            const QPointF centre = at(a, labelExtent - (horizontal ? h : w) / 2.0);
            painter.setPen(PaintCache::Pen(labelColour));
            label.Draw(painter, QRectF(centre.x() - w / 2.0, centre.y() - h / 2.0, w, h), Qt::AlignCenter);
        }
    }

    // Markers and the pointer, on the other side of the scale line, pointing at it.
    const double markerSize = Pixels(GetInt(d.mmSize, 5), cross);
    const double markerTip = line + Pixels(GetInt(d.mmMargin, 5), cross);
    // The maximum is drawn first, so the minimum marker lies on top where the two meet.
    for (const auto& [shown, position, colour] :
         {std::tuple{d.maxShown, d.maxPosition, d.maxColor}, std::tuple{d.minShown, d.minPosition, d.minColor}}) {
        if (!GetBool(shown, false)) continue;
        const double a = alongOf(scale.PositionOf(GetDouble(position, scale.lower)));
        // The base lies farther from the scale than the tip: with the line at 37, margin 5 and
        // size 5, the tip is at 42 and the base at 52.
        DrawPointerShape(painter, 3, at(a, markerTip + markerSize * 2.0), at(a, markerTip), markerSize,
                         GetColor(colour, 0));
    }
    const double pointerSize = Pixels(GetInt(d.pointerSize, 5), cross);
    const double pointerTip = line + Pixels(GetInt(d.pointerMargin, 2), cross);
    const double a = alongOf(scale.PositionOf(GetDouble(d.pointer, scale.lower)));
    const uint32_t pointerColour = GetColor(d.pointerColor, 0x0000FF);
    switch (GetInt(d.pointerType, 3)) {
    case 0: // pointer
        DrawPointerShape(painter, 0, at(a, pointerTip + pointerSize * 3.0), at(a, pointerTip), pointerSize, pointerColour);
        break;
    case 1: // triangle
        DrawPointerShape(painter, 3, at(a, pointerTip + pointerSize * 2.0), at(a, pointerTip), pointerSize, pointerColour);
        break;
    case 2: { // T-line: a bar across the value's line
        DrawPointerShape(painter, 2, at(a, pointerTip + pointerSize * 3.0), at(a, pointerTip), 3, pointerColour);
        // The crossbar is centred on the value and as long as the pointer size, so size 5 reaches
        // 2.5 to either side.
        DrawPointerShape(painter, 2, at(a - pointerSize / 2.0, pointerTip), at(a + pointerSize / 2.0, pointerTip), 3,
                         pointerColour);
        break;
    }
    default: { // colour bar from the lower end of the scale to the value
        // On a reversed scale the lower bound sits at the far end, so the bar has to grow from
        // there. Pointer types without a case of their own are drawn as this bar too.
        const double start = alongOf(scale.reversed ? 1.0 : 0.0);
        const QColor c = GaugeColor(pointerColour);
        const QPointF bar[4] = {at(start, pointerTip), at(a, pointerTip), at(a, pointerTip + pointerSize),
                                at(start, pointerTip + pointerSize)};
        painter.setPen(Qt::NoPen);
        painter.setBrush(PaintCache::Brush(c));
        painter.drawPolygon(bar, 4);
        break;
    }
    }
}
