/*
 * Paints a panel meter from the back to the front: frame and face, arc, ticks with their labels,
 * needle, and a hub over the needle's foot. All sizes derive from the control's width and height,
 * and only the back colour and the needle's position are read from properties. The point and tick
 * lists are members that each paint refills.
 */
#include "instruments/controls/analog_display_ctrl.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>

void CiAnalogDisplayX::Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) {
    if (!transparent) painter.fillRect(0, 0, width, height, GaugeColor(BackColor(0xB4B4B4)));
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A twentieth of the shorter side, at least 2 pixels: a 200 x 100 control gets a frame of 5
    // and a face of 190 x 90.
    const double frame = std::max(2.0, std::min(width, height) / 20.0);
    const QRectF face(frame, frame, width - 2 * frame, height - 2 * frame);
    if (face.width() < 4 || face.height() < 4) return;
    painter.setPen(QPen(QColor(64, 64, 64), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(face);

    // The scale: 150 degrees of arc centred on twelve o'clock, its centre low in the face.
    const QPointF centre(face.center().x(), face.bottom() - face.height() * 0.15);
    // The smaller limit wins, so the arc fits both ways. For the 190 x 90 face it is min(90, 63) =
    // 63.
    const double radius = std::min(face.width() / 2.0 - frame, face.height() * 0.7);
    if (radius < 4) return;
    // Angles fall as the value rises: 0 sits at 165 degrees, 50 at 90 and 100 at 15.
    const double start = 165.0;
    const double range = 150.0;
    SGaugeScale scale;
    scale.lower = 0;
    scale.upper = 100;
    m_points.clear();
    for (int i = 0; i <= 50; ++i) m_points.push_back(PolarPoint(centre, radius, start - range * i / 50.0));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(m_points.data(), static_cast<int>(m_points.size()));
    GaugeTicks(scale, 11, 1, radius * range * 3.14159265358979 / 180.0, m_ticks);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(std::clamp(static_cast<int>(radius / 7.0), 7, 48));
    painter.setFont(font);
    char text[16];
    for (const SGaugeTick& tick : m_ticks) {
        const double angle = start - range * tick.t;
        const double length = tick.major ? radius / 8.0 : radius / 16.0;
        painter.drawLine(PolarPoint(centre, radius, angle), PolarPoint(centre, radius - length, angle));
        // Every tick is drawn, but only major ones at multiples of 50 get a number.
        if (!tick.major || std::lround(tick.value) % 50 != 0) continue;
        const int n = GaugeLabel(tick.value, 0, false, text, sizeof text);
        const QPointF at = PolarPoint(centre, radius * 0.72, angle);
        painter.drawText(QRectF(at.x() - radius / 4.0, at.y() - radius / 8.0, radius / 2.0, radius / 4.0),
                         Qt::AlignCenter, QString::fromLatin1(text, n));
    }
    const double angle = start - range * scale.PositionOf(GetDouble(kDispPosition, 0.0));
    DrawPointerShape(painter, 2, centre, PolarPoint(centre, radius * 0.95, angle), 4, 0x0000C0);
    m_points.clear();
    // 24 steps of 15 degrees close the circle.
    for (int i = 0; i <= 24; ++i) m_points.push_back(PolarPoint(centre, radius / 14.0, i * 15.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(m_points.data(), static_cast<int>(m_points.size()));
}
