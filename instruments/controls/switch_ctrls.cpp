/*
 * Handles presses and painting for two families of switches. A two-state switch flips its stored
 * state on a button press and raises the change event. A held switch turns the pressed point into
 * a direction, remembers it until the button is released, and writes it out as a position through
 * its subclass, once on the press and again at each Repeat call. Painting reads the same state, so
 * a press shows in the picture as well as in the properties.
 */
#include "instruments/controls/switch_ctrls.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cstdlib>

#include "instruments/controls/operator_paint.h"
#include "pages/window_message.h"

using namespace OperatorPaint;

namespace {
constexpr uint32_t kMetal = 0xC8C8C8;
constexpr uint32_t kDarkMetal = 0x707070;

// An arrow head pointing along (dx, dy) with its tip at (x, y).
void Arrow(QPainter& p, double x, double y, int dx, int dy, double size, const QColor& color) {
    QPolygonF head;
    // The two base corners lie size behind the tip and size to either side. Pointing up, with (dx,
    // dy) = (0, -1), they are (x + size, y + size) and (x - size, y + size).
    head << QPointF(x, y) << QPointF(x - dx * size - dy * size, y - dy * size - dx * size)
         << QPointF(x - dx * size + dy * size, y - dy * size + dx * size);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(head);
}
} // namespace

// --- Two-state switches --------------------------------------------------------------------

CTwoStateSwitchCtrl::CTwoStateSwitchCtrl(int32_t backColorDispid, int32_t enabledDispid)
    : CIoCompCtrl({kWidth, kHeight, kAfterCreate, backColorDispid, -1}), m_nEnabledDispid(enabledDispid) {}

bool CTwoStateSwitchCtrl::OnMouse(uint32_t message, uint32_t, int32_t, int32_t) {
    if (message != kMsgLButtonDown) return false;
    // A negative id means the switch has no enabled property and takes every press.
    if (m_nEnabledDispid >= 0 && !GetBool(m_nEnabledDispid, true)) return false;
    // The state is put before the event is raised, so whoever handles the event reads the new one.
    ShowState(!State());
    RaiseChange();
    return true;
}

// Neither a background colour nor an enabled property: Paint fills no background, and presses are
// not blocked.
CToggleSwitchCtrl::CToggleSwitchCtrl() : CTwoStateSwitchCtrl(-1, -1) {}

void CToggleSwitchCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool) {
    const bool horizontal = GetInt(kHorizontal, 0) != 0;
    const int size = std::min(w, h);
    const double cx = w / 2.0, cy = h / 2.0;
    // The plate and the nut.
    Bevel(p, int(cx - size / 3.0), int(cy - size / 3.0), int(2 * size / 3.0), int(2 * size / 3.0), Color(kMetal), true);
    Circle(p, cx, cy, size / 6.0, Color(kDarkMetal));
    // The bat: up (or right) when on.
    const double length = std::clamp(GetInt(kSwitchHeight, 22), 0, size / 2);
    // Minus 1 stands for on because y grows downwards: the vertical bat then ends at cy - length,
    // above the centre. The horizontal case subtracts the sign, so on ends at the right.
    const int sign = State() ? -1 : 1;
    const double ex = horizontal ? cx - sign * length : cx;
    const double ey = horizontal ? cy : cy + sign * length;
    p.setPen(QPen(Color(0x404040), std::max(3, size / 16)));
    p.drawLine(QPointF(cx, cy), QPointF(ex, ey));
    Circle(p, ex, ey, std::max(3, size / 14), Color(0x303030));
}

CLeverSwitchCtrl::CLeverSwitchCtrl() : CTwoStateSwitchCtrl(kBackColor, kEnabled) {}

void CLeverSwitchCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    if (!transparent) p.fillRect(0, 0, w, h, Color(BackColor(0xB4B4B4)));
    const int bw = w / 3, bh = h / 2;
    const int bx = (w - bw) / 2, by = (h - bh) / 2;
    const bool enabled = GetBool(kEnabled, true);
    Bevel(p, bx, by, bw, bh, Color(enabled ? 0x303030 : 0x808080), false);
    // The lever: in the upper half when on, the lower when off.
    const int lh = bh / 2 - 4;
    const int ly = State() ? by + 4 : by + bh / 2;
    Bevel(p, bx + 4, ly, bw - 8, lh, Color(State() ? 0x00C000 : 0xC0C0C0), true);
}

CRockerSwitchCtrl::CRockerSwitchCtrl() : CTwoStateSwitchCtrl(kBackColor, kEnabled) {}

void CRockerSwitchCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    if (!transparent) p.fillRect(0, 0, w, h, Color(BackColor(0xB4B4B4)));
    const int bw = w / 2, bh = h * 2 / 3;
    const int bx = (w - bw) / 2, by = (h - bh) / 2;
    Bevel(p, bx, by, bw, bh, Color(0x202020), false);
    // The pressed half is the darker one.
    const bool on = State();
    // The halves get opposite colours and bevels, so that one looks pushed in while the other
    // stands out; on pushes the upper one.
    Bevel(p, bx + 3, by + 3, bw - 6, bh / 2 - 3, Color(on ? 0x404040 : 0x707070), !on);
    Bevel(p, bx + 3, by + bh / 2, bw - 6, bh / 2 - 3, Color(on ? 0x707070 : 0x404040), on);
    const uint32_t led = on ? GetColor(kLEDColor, 0x24C000) : 0x003000;
    Circle(p, w / 2.0, by + bh / 4.0, std::max(2, bw / 8), Color(led));
}

// --- Held switches -------------------------------------------------------------------------

bool CHeldSwitchCtrl::OnMouse(uint32_t message, uint32_t, int32_t x, int32_t y) {
    // A release is handled before the enabled test, so a switch disabled during a push can still
    // let go. The position property keeps its last value here; putting it back is left to the
    // recentre methods. The result says whether a push was under way.
    if (message == kMsgLButtonUp) {
        const bool held = Held();
        m_nHeldX = m_nHeldY = 0;
        return held;
    }
    if (message != kMsgLButtonDown || !Enabled()) return false;
    int32_t dx = 0, dy = 0;
    PushAt(x, y, dx, dy);
    // No direction, as at the exact centre of the quad switch, means no push: nothing is held or
    // reported.
    if (dx == 0 && dy == 0) return false;
    m_nHeldX = dx;
    m_nHeldY = dy;
    // The position goes in before the event, so that a handler finds the push already there.
    PutPush(dx, dy);
    RaiseChange();
    return true;
}

bool CHeldSwitchCtrl::Repeat() {
    // The direction stays as it was at the press, since pointer moves are not followed. No change
    // event is raised here; the caller learns from the result that there is a position to read.
    if (!Held()) return false;
    PutPush(m_nHeldX, m_nHeldY);
    return true;
}

CThreeWayRockerCtrl::CThreeWayRockerCtrl() : CHeldSwitchCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}) {}

void CThreeWayRockerCtrl::PushAt(int32_t, int32_t y, int32_t&, int32_t& dy) const {
    const int32_t h = Height();
    // Only the half counts, not the distance from the middle: at height 100, y 49 is up and y 50
    // is down.
    dy = y < h / 2 ? 1 : -1;
}

// The position is one signed step and not a running total: with step 0.5 a push down gives -0.5,
// and a repeat puts -0.5 again.
void CThreeWayRockerCtrl::PutPush(int32_t, int32_t dy) { PutDouble(kPosition, dy * GetDouble(kStep, 1.0)); }

void CThreeWayRockerCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    if (!transparent) p.fillRect(0, 0, w, h, Color(BackColor(0xB4B4B4)));
    const int bw = w / 2, bh = h * 3 / 4;
    const int bx = (w - bw) / 2, by = (h - bh) / 2;
    Bevel(p, bx, by, bw, bh, Color(0x202020), false);
    const bool enabled = Enabled();
    const QColor arrow = Color(enabled ? 0xFFFFFF : 0x909090);
    Bevel(p, bx + 3, by + 3, bw - 6, bh / 2 - 3, Color(m_nHeldY > 0 ? 0x404040 : 0x707070), m_nHeldY <= 0);
    Bevel(p, bx + 3, by + bh / 2, bw - 6, bh / 2 - 3, Color(m_nHeldY < 0 ? 0x404040 : 0x707070), m_nHeldY >= 0);
    const double size = std::max(3, bw / 6);
    Arrow(p, w / 2.0, by + bh / 8.0, 0, -1, size, arrow);
    Arrow(p, w / 2.0, by + bh * 7 / 8.0, 0, 1, size, arrow);
}

CQuadSwitchCtrl::CQuadSwitchCtrl() : CHeldSwitchCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}) {}

void CQuadSwitchCtrl::PushAt(int32_t x, int32_t y, int32_t& dx, int32_t& dy) const {
    const int32_t rx = x - Width() / 2;
    // Turned round so that up is positive, against the direction of pixel y.
    const int32_t ry = Height() / 2 - y;
    if (rx == 0 && ry == 0) return;
    // In a control of 100 by 100 a press at (80, 30) gives rx 30 and ry 20, so it counts as right.
    // Equal distances go to the horizontal axis, and one axis at most is set.
    if (std::abs(rx) >= std::abs(ry))
        dx = rx > 0 ? 1 : -1;
    else
        dy = ry > 0 ? 1 : -1;
}

void CQuadSwitchCtrl::PutPush(int32_t dx, int32_t dy) {
    // Only the pushed axis is written; the other position property keeps the value it had.
    if (dx != 0) PutDouble(kPositionX, dx * GetDouble(kStepX, 1.0));
    if (dy != 0) PutDouble(kPositionY, dy * GetDouble(kStepY, 1.0));
}

void CQuadSwitchCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    if (!transparent) p.fillRect(0, 0, w, h, Color(BackColor(0xB4B4B4)));
    const int size = std::min(w, h);
    const double cx = w / 2.0, cy = h / 2.0;
    Circle(p, cx, cy, size / 2.0 - 2, Color(0x303030));
    const QColor arrow = Color(Enabled() ? 0xFFFFFF : 0x909090);
    const QColor pressed = Color(0x00C0FF);
    // The arrow tips lie an eighth of the size inside the edge: size 80 puts them 30 from the
    // centre.
    const double r = size / 2.0 - size / 8.0;
    const double head = std::max(3, size / 10);
    Arrow(p, cx, cy - r, 0, -1, head, m_nHeldY > 0 ? pressed : arrow);
    Arrow(p, cx, cy + r, 0, 1, head, m_nHeldY < 0 ? pressed : arrow);
    Arrow(p, cx - r, cy, -1, 0, head, m_nHeldX < 0 ? pressed : arrow);
    Arrow(p, cx + r, cy, 1, 0, head, m_nHeldX > 0 ? pressed : arrow);
    Circle(p, cx, cy, size / 8.0, Color(kMetal));
}
