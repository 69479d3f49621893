#pragma once
// The compass controls. The compass: a round scale with ticks and the cardinal and degree
// labels, one pointer (triangle, circle or line) at the heading and a numeric direction
// display in the middle. The dual compass: a scale ring with its own background and font
// colour, two pointers (a wide one and a thin one) over an inner area, a centre display of
// a number and a label above and below it, inside an optional raised or lowered border.
// Headings are degrees clockwise from north; any number is taken modulo 360 for drawing.
// Neither control takes the mouse or raises changes.
#include <array>

#include "instruments/controls/io_comp_ctrl.h"
#include "instruments/controls/paint_cache.h"

class CCompassCtrl : public CIoCompCtrl {
public:
    enum EDispid : int32_t {
        kPointerMargin = 2,
        kPointerColor = 3,
        kPointerSize = 4,
        kPointerType = 5,
        kScaleBkColor = 8,
        kTickColor = 9,
        kTickLength = 10,
        kTickWidth = 11,
        kTickMargin = 12,
        kLabelInnerMargin = 13,
        kLabelOuterMargin = 14,
        kValue = 16,
        kDirectionPrecision = 18,
        kShowDirection = 19,
        kBackColor = 20,
        kAfterCreate = 23,
        kWidth = 34,
        kHeight = 35,
        kLabelColor = 43,
        kDirectionColor = 44,
    };

    CCompassCtrl();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;

private:
    CPixelFont m_labelFont{"Liberation Sans"};
    CPixelFont m_directionFont{"Liberation Sans"};
    std::array<CPaintedText, 12> m_labels; // every 30 degrees from north
    CPaintedText m_direction;
};

class CDualCompassCtrl : public CIoCompCtrl {
public:
    enum EDispid : int32_t {
        kInnerColor = 2,
        kScaleBkColor = 3,
        kScaleMargin = 4,
        kFixedSeven = 7, // 0.5 x scale, put by the component
        kTopLabel = 8,
        kFixedTen = 10,  // 0.5 x scale, put by the component
        kBottomLabel = 11,
        kDisplayBkColor = 13,
        kDisplayValue = 14,
        kDisplayWidth = 15,
        kDisplayHeight = 16,
        kDisplayPrecision = 17,
        kPointer1 = 18,
        kPointer1Width = 19,
        kPointer1Color = 20,
        kPointer2 = 21,
        kPointer2Height = 22,
        kPointer2Width = 23,
        kBackColor = 27,
        kBorderType = 28,
        kWidth = 38,
        kHeight = 39,
        kTopLabelColor = 56,
        kScaleFontColor = 57,
        kBottomLabelColor = 58,
        kDisplayColor = 59,
        kAfterCreate = 61,
    };

    CDualCompassCtrl();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};
