#pragma once
// The analog display control: a panel meter with its own fixed settings, a scale from 0 to
// 100 over the upper arc of a white face and a needle at its position (0 until something
// puts one), in a frame of the back colour.
#include <vector>

#include <QPointF>

#include "instruments/controls/gauge_paint.h"
#include "instruments/controls/io_comp_ctrl.h"

class CiAnalogDisplayX : public CIoCompCtrl {
public:
    static constexpr SIoCompDispids kDispids{4, 21, 12, 6, -1};
    // The needle's position on the 0 to 100 scale (a double).
    static constexpr int32_t kDispPosition = 1;

    CiAnalogDisplayX() : CIoCompCtrl(kDispids) {}

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;

private:
    std::vector<SGaugeTick> m_ticks;
    std::vector<QPointF> m_points;
};
