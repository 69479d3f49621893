/*
 * Shows a valve in a pipe and flips it between open and closed when pressed. OnMouse changes the
 * state property and raises the change event; Paint reads that state to pick the colours and draws
 * pipe ends, body, stem and hand wheel in that order, so later parts cover earlier ones.
 */
#include "instruments/controls/valve_ctrl.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>

#include "instruments/controls/operator_paint.h"
#include "pages/window_message.h"

using namespace OperatorPaint;

CValveCtrl::CValveCtrl() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}) {}

bool CValveCtrl::OnMouse(uint32_t message, uint32_t, int32_t, int32_t) {
    // A disabled valve refuses the press, so its state stays and no event is raised.
    if (message != kMsgLButtonDown || !GetBool(kEnabled, true)) return false;
    PutBool(kState, !State());
    RaiseChange();
    return true;
}

void CValveCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    if (!transparent) p.fillRect(0, 0, w, h, Color(BackColor(0xB4B4B4)));
    const bool horizontal = GetInt(kHorizontal, 1) != 0;
    const bool enabled = GetBool(kEnabled, true);
    const uint32_t stateColor = State() ? GetColor(kOpenColor, 0x00FF00) : GetColor(kCloseColor, 0x0000FF);
    const QColor grey = Color(0x909090);
    // The wheel shows the state whenever the valve is enabled; the body follows it only if asked
    // to and otherwise stays a fixed grey. Disabled, both turn grey and the state is not visible.
    const QColor body = !enabled ? grey : GetBool(kChangeBodyColor, true) ? Color(stateColor) : Color(0x808080);
    const QColor wheel = enabled ? Color(stateColor) : grey;
    // Drawn for a horizontal pipe, then turned a quarter for a vertical one.
    const int length = horizontal ? w : h;
    const int across = horizontal ? h : w;
    // Takes a distance along the pipe and one across it. Swapping them for a vertical pipe moves
    // the wheel from above the pipe to its left.
    auto pt = [&](double a, double c) { return horizontal ? QPointF(a, c) : QPointF(c, a); };
    // The pipe lies below the middle to leave room for the wheel: across 100 puts it at 60, the
    // stem's end at 25 and the wheel's far edge near 17.
    const double mid = across * 0.6;
    const double half = std::max(2.0, across / 6.0);
    // The pipe ends.
    p.setPen(Qt::NoPen);
    p.setBrush(Color(0x606060));
    // The pipe ends are half as thick as the body and stop where it begins, at a fifth of the
    // length from each side.
    p.drawPolygon(QPolygonF{pt(0, mid - half / 2), pt(length * 0.2, mid - half / 2), pt(length * 0.2, mid + half / 2),
                            pt(0, mid + half / 2)});
    p.drawPolygon(QPolygonF{pt(length * 0.8, mid - half / 2), pt(length, mid - half / 2), pt(length, mid + half / 2),
                            pt(length * 0.8, mid + half / 2)});
    // The body: two triangles meeting in the middle.
    p.setPen(QPen(Color(0), 1));
    p.setBrush(body);
    p.drawPolygon(QPolygonF{pt(length * 0.2, mid - half), pt(length * 0.5, mid), pt(length * 0.2, mid + half)});
    p.drawPolygon(QPolygonF{pt(length * 0.8, mid - half), pt(length * 0.5, mid), pt(length * 0.8, mid + half)});
    // The stem and the hand wheel.
    p.setPen(QPen(Color(0x404040), std::max(2, across / 40)));
    p.drawLine(pt(length * 0.5, mid), pt(length * 0.5, mid - across * 0.35));
    p.setPen(QPen(Color(0), 1));
    p.setBrush(wheel);
    // The lower limits keep the wheel visible in a very small control.
    const double ww = std::max(4.0, length * 0.3);
    const double wh = std::max(3.0, across / 12.0);
    p.drawPolygon(QPolygonF{pt(length * 0.5 - ww / 2, mid - across * 0.35 - wh), pt(length * 0.5 + ww / 2, mid - across * 0.35 - wh),
                            pt(length * 0.5 + ww / 2, mid - across * 0.35), pt(length * 0.5 - ww / 2, mid - across * 0.35)});
}
