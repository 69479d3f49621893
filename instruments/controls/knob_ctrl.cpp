/*
 * Draws a rotary knob from the outside in: tick ring, tick labels, edge ring, face, indicator and
 * finally the position as text. The look, the range and the position are read from the control's
 * properties at paint time; the only state kept here is the active flag, which picks the indicator
 * colour. Radii are budgeted inward from the smaller side of the control. One mapping from a
 * fraction of the scale to a point places ticks, labels and indicator alike, so they stay lined
 * up.
 */
#include "instruments/controls/knob_ctrl.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <string>

#include "instruments/controls/operator_paint.h"

using namespace OperatorPaint;

namespace {
constexpr uint32_t kFace = 0xC8C8C8;
}

CKnobCtrl::CKnobCtrl() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, kEnableUpdates}) {}

void CKnobCtrl::Paint(QPainter& p, int32_t width, int32_t height, bool transparent) {
    if (!transparent) p.fillRect(0, 0, width, height, Color(BackColor(0xB4B4B4)));
    const int size = std::min(width, height);
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    const bool labels = GetBool(kShowTickLabels, true);
    const int labelMargin = std::clamp(GetInt(kTickLabelMargin, 15), 0, size);
    const int ticksMargin = std::clamp(GetInt(kTicksMargin, 5), 0, size);
    STicks ticks;
    ticks.showMajor = GetBool(kShowMajorTicks, true);
    ticks.majorCount = GetInt(kMajorTickCount, 5);
    ticks.majorLength = std::clamp(GetInt(kMajorTickLength, 7), 0, size);
    ticks.majorColor = GetColor(kMajorTickColor, 0);
    ticks.showMinor = GetBool(kShowMinorTicks, true);
    ticks.minorCount = GetInt(kMinorTickCount, 4);
    ticks.minorLength = std::clamp(GetInt(kMinorTickLength, 3), 0, size);
    ticks.minorColor = GetColor(kMinorTickColor, 0);
    ticks.minorAlign = GetInt(kMinorTickAlign, 0);
    const double outer = size / 2.0 - 1;
    // What remains for the knob after the rings around it. A 200 by 200 control with the fallback
    // values gives 99 - 15 - 7 - 5 = 72, or 87 with the labels off.
    const double knob = outer - (labels ? labelMargin : 0) - ticks.majorLength - ticksMargin;
    if (knob <= 2) return;

    const double rangeMin = GetDouble(kRangeMin, 0);
    const double rangeMax = GetDouble(kRangeMax, 100);
    const double start = GetInt(kStartDegrees, 225);
    const double arc = GetInt(kArcLength, 270);
    // The angle (radians, counter-clockwise from the right) of a fraction of the scale.
    auto angleOf = [&](double f) { return (start - f * arc) * M_PI / 180; };
    auto at = [&](double f, double r) {
        const double a = angleOf(f);
        // The sine is subtracted because y grows downward on the page. With start 225 and arc 270,
        // fraction 0 lies at the lower left, 0.5 at the top (90 degrees) and 1 at the lower right
        // (-45 degrees).
        return QPointF(cx + r * std::cos(a), cy - r * std::sin(a));
    };

    Ticks(p, ticks, 0, [&](double f, int offset) { return at(f, knob + ticksMargin + offset); });
    if (labels) {
        QFont font("Arial");
        font.setPixelSize(std::max(6, std::min(12, size / 14)));
        p.setFont(font);
        p.setPen(Color(0));
        const int majors = std::clamp(ticks.majorCount, 0, kMaxTicks);
        for (int i = 0; i < majors; ++i) {
            // Five majors give 0, 0.25, 0.5, 0.75 and 1; a single one sits at the start, which
            // also avoids dividing by zero.
            const double f = majors > 1 ? double(i) / (majors - 1) : 0;
            const QPointF c = at(f, knob + ticksMargin + ticks.majorLength + labelMargin / 2.0);
            const QString text = Number(rangeMin + f * (rangeMax - rangeMin), GetInt(kTickLabelPrecision, 0));
            p.drawText(QRectF(c.x() - 30, c.y() - 8, 60, 16), Qt::AlignCenter, text);
        }
    }

    // The knob: an edge ring lit from the top left (raised) or the bottom right (sunken).
    const int style = GetInt(kKnobStyle, 0);
    const bool raised = style == 0 || style == 1;
    const QColor light = Shade(kFace, 160);
    const QColor dark = Shade(kFace, 50);
    Circle(p, cx + 1, cy + 1, knob, raised ? dark : light);
    Circle(p, cx - 1, cy - 1, knob, raised ? light : dark);
    // The face covers all but the rim of the two shifted circles, so it must be drawn after them.
    // Styles 0 and 3 leave a rim of 3 pixels, the others 1.
    const double face = style == 0 || style == 3 ? knob - 3 : knob - 1;
    Circle(p, cx, cy, face, Color(kFace));

    // The indicator.
    const double span = rangeMax - rangeMin;
    // An empty range puts the indicator at the start of the scale. The fraction is not limited to
    // 0 to 1, so a position outside the range turns the indicator past the scale's end.
    double f = span != 0 ? (Position() - rangeMin) / span : 0;
    if (!std::isfinite(f)) f = 0;
    const double indicatorSize = std::clamp(GetInt(kIndicatorSize, 4), 1, size);
    const double margin = std::clamp(GetInt(kIndicatorMargin, 5), 0, size);
    const QColor color = Color(m_active ? GetColor(kActiveColor, 0x0000FF) : GetColor(kIndicatorColor, 0xFF0000));
    // Keeps the dot's outer edge at the margin from the face's edge: face 69, margin 5 and size 4
    // give a centre at 62 and an edge at 64.
    const double r = std::max(0.0, face - margin - indicatorSize / 2);
    const int indicator = GetInt(kIndicatorStyle, 1);
    if (indicator <= 2) {
        if (indicator == 0) Circle(p, at(f, r).x() + 1, at(f, r).y() + 1, indicatorSize / 2, light);
        if (indicator == 1) Circle(p, at(f, r).x() + 1, at(f, r).y() + 1, indicatorSize / 2, dark);
        Circle(p, at(f, r).x(), at(f, r).y(), indicatorSize / 2, color);
    } else if (indicator == 5) {
        const double a = angleOf(f);
        const QPointF tip = at(f, face - margin);
        const QPointF base = at(f, std::max(0.0, face - margin - indicatorSize * 2));
        // At right angles to the pointing direction (cos a, -sin a) on the page, so the triangle's
        // base is twice the indicator size wide.
        const QPointF across(indicatorSize * std::sin(a), indicatorSize * std::cos(a));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF{tip, base + across, base - across});
    } else {
        p.setPen(QPen(color, std::max(1.0, indicatorSize / 2)));
        p.drawLine(at(f, indicator == 3 ? 0 : face / 2), at(f, face - margin));
    }

    if (GetBool(kShowPosition, true)) {
        QFont font("Arial");
        font.setPixelSize(std::max(6, std::min(14, size / 12)));
        p.setFont(font);
        p.setPen(Color(0));
        const CtrlValue units = Get(kPositionUnits);
        // Points into the local copy above, which must outlive it. It is null when the property
        // holds no string, and then the number stands alone.
        const std::string* text = std::get_if<std::string>(&units);
        QString shown = Number(Position(), GetInt(kPositionPrecision, 1));
        if (text && !text->empty()) shown += " " + QString::fromStdString(*text);
        p.drawText(QRectF(cx - face, cy + face / 4, 2 * face, face / 2), Qt::AlignCenter, shown);
    }
}
