/*
 * Draws three simple controls and handles the mouse for the two switches. A left press writes the
 * new state to the control's settings and Paint reads it back from there, so no state is held in
 * between. Colours are written 0x00BBGGRR, so 0x0000FF is red.
 */
#include "instruments/controls/plain_ctrls.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "instruments/controls/operator_paint.h"
#include "pages/window_message.h"

using namespace OperatorPaint;

CLEDSpiralCtrl::CLEDSpiralCtrl() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, kEnableUpdates}) {}

void CLEDSpiralCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    if (!transparent) p.fillRect(0, 0, w, h, Color(BackColor(0xB4B4B4)));
    const int size = std::min(w, h);
    const double cx = w / 2.0, cy = h / 2.0;
    constexpr int kLeds = 30;
    constexpr int kLit = 12;
    for (int i = 0; i < kLeds; ++i) {
        const double f = double(i) / (kLeds - 1);
        // The angle runs from 90 to 630 degrees, one and a half turns anticlockwise from the top,
        // as y is subtracted. At a size of 100 the distance grows from 10 to 45 and the dots from
        // 2 to 4, which ends at 49, just inside the half size.
        const double a = 3 * M_PI * f + M_PI / 2;
        const double r = size * (0.1 + 0.35 * f);
        Circle(p, cx + r * std::cos(a), cy - r * std::sin(a), std::max(1.5, size * (0.02 + 0.02 * f)),
               Color(i < kLit ? 0x00FF00 : 0x004000));
    }
}

CLEDSwitchCtrl::CLEDSwitchCtrl() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}) {}

bool CLEDSwitchCtrl::OnMouse(uint32_t message, uint32_t, int32_t, int32_t) {
    if (message != kMsgLButtonDown) return false;
    // An unset state reads as off, so the first press switches on, wherever in the control it
    // lands.
    PutBool(kState, !GetBool(kState, false));
    return true;
}

void CLEDSwitchCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    if (!transparent) p.fillRect(0, 0, w, h, Color(BackColor(0xB4B4B4)));
    const int bw = w * 2 / 3, bh = h / 2;
    const bool on = GetBool(kState, false);
    Bevel(p, (w - bw) / 2, (h - bh) / 2, bw, bh, Color(0xC8C8C8), !on);
    Circle(p, w / 2.0, h / 2.0, std::max(2, std::min(bw, bh) / 5), Color(on ? 0x0000FF : 0x000040));
}

CSliderSwitchCtrl::CSliderSwitchCtrl() : CIoCompCtrl({kWidth, kHeight, kAfterCreate, kBackColor, -1}) {}

bool CSliderSwitchCtrl::OnMouse(uint32_t message, uint32_t, int32_t, int32_t y) {
    if (message != kMsgLButtonDown) return false;
    const int32_t h = std::max(1, Height());
    // The 64-bit product can't overflow, and the clamp catches a y outside the control, including
    // y = h. Were kPositions 4, y = 60 of 100 would give 2, whose knob Paint centres at 62.5.
    PutInt(kPosition, std::clamp(static_cast<int32_t>(int64_t(y) * kPositions / h), 0, kPositions - 1));
    return true;
}

void CSliderSwitchCtrl::Paint(QPainter& p, int32_t w, int32_t h, bool transparent) {
    if (!transparent) p.fillRect(0, 0, w, h, Color(BackColor(0xB4B4B4)));
    const int slotW = std::max(4, w / 8);
    Bevel(p, (w - slotW) / 2, h / 8, slotW, h * 3 / 4, Color(0x303030), false);
    // The stored position may come from elsewhere than OnMouse, so it is limited again to keep the
    // knob on the slot.
    const int at = std::clamp(Position(), 0, kPositions - 1);
    const double cy = h * (at + 0.5) / kPositions;
    const int kw = w / 2, kh = std::max(4, h / 8);
    Bevel(p, (w - kw) / 2, int(cy - kh / 2.0), kw, kh, Color(0xC8C8C8), true);
}
