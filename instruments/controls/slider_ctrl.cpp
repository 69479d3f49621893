/*
 * Paints a slider from its properties: background, track, ticks, labels and then the pointer, so
 * that the pointer lies on top. The geometry is worked out once in two directions, along the track
 * and across it, and small lambdas turn such pairs into x and y, so one body of code serves both
 * orientations. A position becomes a fraction of the range, and the same mapping places ticks,
 * labels and pointer, which keeps them lined up.
 */
#include "instruments/controls/slider_ctrl.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "instruments/controls/operator_paint.h"

using namespace OperatorPaint;

namespace {
constexpr int kTrackWidth = 6;
}

// The -1 fills the place where the spectrum control passes its enable-updates property; the slider
// has none.
CSliderCtrl::CSliderCtrl() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}) {}

void CSliderCtrl::Paint(QPainter& p, int32_t width, int32_t height, bool transparent) {
    if (!transparent) p.fillRect(0, 0, width, height, Color(BackColor(0xB4B4B4)));
    const bool horizontal = GetInt(kHorizontal, 0) != 0;
    const int length = horizontal ? width : height;
    const int across = horizontal ? height : width;
    // Sizes come from properties that may hold any number, so each is held between 0 and the room
    // there is.
    const int pointerSize = std::clamp(GetInt(kPointerSize, 10), 0, length);
    const int pointerMargin = std::clamp(GetInt(kPointerMargin, 10), 0, across);
    const int ends = std::clamp(GetInt(kEndsMargin, 1), 0, length);
    // Half a pointer is kept free at each end so that the pointer stays inside at the extremes.
    // Length 200, end margin 1 and pointer 10 give start 6 and usable 188, so the track runs from
    // 6 to 194.
    const int start = ends + pointerSize / 2;
    const int usable = length - pointerSize - 2 * ends;
    // With no room for a track only the background is painted; the code below counts on usable
    // being above 0.
    if (usable <= 0) return;
    // Ticks below or right of the track (orientation 0), else above or left.
    const bool ticksAfter = GetInt(kTickOrientation, 0) == 0;
    // The track sits a third of the way in from the side without ticks, leaving the wider part for
    // ticks and labels: across 60 gives 20, or 40 when the ticks come first.
    const int centre = ticksAfter ? across / 3 : across - across / 3;
    const int trackFrom = centre - kTrackWidth / 2;

    const double rangeMin = GetDouble(kRangeMin, 0);
    const double rangeMax = GetDouble(kRangeMax, 100);
    const bool reverse = GetBool(kReverseScale, false);
    // A fraction of the scale along the track, in pixels from the track's start edge.
    auto along = [&](double f) {
        const double g = reverse ? 1 - f : f;
        // Pixel y grows downwards, so a vertical track flips the fraction to put the range start
        // at the bottom. A reversed scale has flipped it once already and so starts at the top.
        return horizontal ? start + g * usable : start + (1 - g) * usable;
    };
    auto point = [&](double f, double offset) {
        const double a = along(f);
        // The offset counts outwards from the track edge on the tick side, so a larger one moves
        // further from the track in either orientation.
        const double c = ticksAfter ? trackFrom + kTrackWidth + offset : trackFrom - offset;
        return horizontal ? QPointF(a, c) : QPointF(c, a);
    };
    auto rect = [&](double a0, double a1, double c0, double c1) {
        // The two ends along the track may come in either order, as they do for a vertical fill,
        // so the smaller is taken as the origin; c0 must not be above c1.
        return horizontal ? QRectF(std::min(a0, a1), c0, std::fabs(a1 - a0), c1 - c0)
                          : QRectF(c0, std::min(a0, a1), c1 - c0, std::fabs(a1 - a0));
    };

    // The track.
    const QColor track = Color(GetColor(kTrackColor, 0xFFFFFF));
    const QRectF bar = rect(start, start + usable, trackFrom, trackFrom + kTrackWidth);
    switch (GetInt(kTrackStyle, 0)) {
    case 1:
        p.setPen(QPen(Color(0), 1));
        p.drawLine(horizontal ? QPointF(start, centre) : QPointF(centre, start),
                   horizontal ? QPointF(start + usable, centre) : QPointF(centre, start + usable));
        break;
    case 2:
    case 3:
        Bevel(p, int(bar.x()), int(bar.y()), int(bar.width()), int(bar.height()), track, GetInt(kTrackStyle, 0) == 3);
        break;
    default:
        p.fillRect(bar, track);
        p.setPen(QPen(Color(0), 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches a pixel past the right and bottom of its rectangle, hence
        // the shrink to keep it on the bar.
        p.drawRect(bar.adjusted(0, 0, -1, -1));
    }

    // Ticks and labels.
    STicks ticks;
    ticks.showMajor = GetBool(kShowMajorTicks, true);
    ticks.majorCount = GetInt(kMajorTickCount, 5);
    ticks.majorLength = std::clamp(GetInt(kMajorTickLength, 7), 0, across);
    ticks.majorColor = GetColor(kMajorTickColor, 0);
    ticks.showMinor = GetBool(kShowMinorTicks, true);
    ticks.minorCount = GetInt(kMinorTickCount, 4);
    ticks.minorLength = std::clamp(GetInt(kMinorTickLength, 3), 0, across);
    ticks.minorColor = GetColor(kMinorTickColor, 0);
    ticks.minorAlign = GetInt(kMinorTickAlign, 0);
    const int ticksMargin = std::clamp(GetInt(kTicksMargin, 5), 0, across);
    Ticks(p, ticks, ticksMargin, [&](double f, int offset) { return point(f, offset); });
    if (GetBool(kShowTickLabels, true)) {
        QFont font("Arial");
        // The text grows with the track between 6 and 12 pixels: length 96 gives 8.
        font.setPixelSize(std::max(6, std::min(12, length / 12)));
        p.setFont(font);
        p.setPen(Color(0));
        const int majors = std::clamp(ticks.majorCount, 0, kMaxTicks);
        const int labelMargin = std::clamp(GetInt(kTickLabelMargin, 15), 0, across);
        for (int i = 0; i < majors; ++i) {
            // The first label is at the range start and the last at its end: 5 ticks over 0 to 100
            // read 0, 25, 50, 75 and 100. A single tick stands at the start, which also avoids
            // dividing by zero.
            const double f = majors > 1 ? double(i) / (majors - 1) : 0;
            const QPointF c = point(f, ticksMargin + ticks.majorLength + labelMargin / 2.0 + 4);
            const QString text = Number(rangeMin + f * (rangeMax - rangeMin), GetInt(kTickLabelPrecision, 0));
            p.drawText(QRectF(c.x() - 25, c.y() - 8, 50, 16), Qt::AlignCenter, text);
        }
    }

    // The pointer.
    const double span = rangeMax - rangeMin;
    double f = span != 0 ? (Position() - rangeMin) / span : 0;
    // This must come before the clamp, which would let a NaN through; such a position is shown at
    // the range start.
    if (!std::isfinite(f)) f = 0;
    f = std::clamp(f, 0.0, 1.0);
    const double at = along(f);
    const QColor active = Color(GetColor(kActiveColor, 0x0000FF));
    const QColor pointer = m_active ? active : Color(GetColor(kInactiveColor, 0xFF0000));
    // The pointer covers the track and half the margin on each side: centre 20, margin 10 and
    // track 6 give 12 to 28.
    const double c0 = centre - pointerMargin / 2.0 - kTrackWidth / 2.0;
    const double c1 = centre + pointerMargin / 2.0 + kTrackWidth / 2.0;
    switch (GetInt(kPointerStyle, 0)) {
    case 1: { // an arrow pointing at the track from the side away from the ticks
        const double tip = ticksAfter ? trackFrom : trackFrom + kTrackWidth;
        const double back = ticksAfter ? tip - pointerMargin - pointerSize / 2.0 : tip + pointerMargin + pointerSize / 2.0;
        QPolygonF arrow;
        if (horizontal)
            arrow << QPointF(at, tip) << QPointF(at - pointerSize / 2.0, back) << QPointF(at + pointerSize / 2.0, back);
        else
            arrow << QPointF(tip, at) << QPointF(back, at - pointerSize / 2.0) << QPointF(back, at + pointerSize / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(pointer);
        p.drawPolygon(arrow);
        break;
    }
    case 4: // the track filled up to the position
        // The fill starts at the scale's own start, so it grows from the opposite end when the
        // scale is reversed. It stays a pixel inside the track edges, and the plain pointer is
        // then drawn over its end.
        p.fillRect(rect(along(0), at, trackFrom + 1, trackFrom + kTrackWidth - 1), active);
        [[fallthrough]];
    case 2:
    case 3:
        p.fillRect(rect(at - pointerSize / 2.0, at + pointerSize / 2.0, c0, c1), pointer);
        if (GetInt(kPointerStyle, 0) == 3) {
            p.setPen(QPen(Color(0), 1));
            p.drawLine(horizontal ? QPointF(at, c0) : QPointF(c0, at), horizontal ? QPointF(at, c1) : QPointF(c1, at));
        }
        break;
    default: { // an LED on a grey bar
        const QRect body = rect(at - pointerSize / 2.0, at + pointerSize / 2.0, c0, c1).toRect();
        Bevel(p, body.x(), body.y(), body.width(), body.height(), QColor(200, 200, 200), true);
        p.fillRect(rect(at - pointerSize / 4.0, at + pointerSize / 4.0, centre - 2, centre + 2), pointer);
    }
    }
}
