#pragma once
// The linear gauge controls: a pointer on a straight scale, horizontal or vertical (the
// lower bound at the left or at the bottom), with the ticks and labels on the top or left
// side (orientation 0) or on the bottom or right side (1) and the pointer and markers on
// the other side of the scale line; coloured sections lie under the ticks. The linear-scale
// control and the logarithmic one differ in their dispids and in how ticks and labels fall.
#include <array>
#include <vector>

#include "instruments/controls/gauge_paint.h"
#include "instruments/controls/io_comp_ctrl.h"
#include "instruments/controls/paint_cache.h"

// Where a linear control keeps each of its settings (-1: it has none).
struct SLinearGaugeDispids {
    SIoCompDispids common;
    bool logarithmic = false;
    int32_t labelMargin, labelPrecision, majorTickColor, majorTickCount, majorTickLength;
    int32_t maxColor, minColor, minorAlignment, minorTickCount, minorTickLength, minorTickColor;
    int32_t mmMargin, mmSize, pointerColor, pointerSize, pointerType, pointerMargin;
    int32_t firstSectionColor, sectionCount, firstSectionEnd, showLabels, showMajor, showMinor;
    int32_t tickMargin, labelColor, orientation, labelStyle, reversed, upperBound, lowerBound;
    int32_t pointer, maxShown, maxPosition, minShown, minPosition, horizontal;
};

class CLinearGaugeCtrl : public CIoCompCtrl {
public:
    explicit CLinearGaugeCtrl(const SLinearGaugeDispids& dispids);
    const SLinearGaugeDispids& Map() const { return m_map; }

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;

private:
    const SLinearGaugeDispids& m_map;
    std::vector<SGaugeTick> m_ticks; // reused by each paint
    CPixelFont m_font{"Liberation Sans"};
    std::array<CPaintedText, 2> m_ends;  // the labels of the lower and upper bounds, measured
    std::vector<CPaintedText> m_labels;  // the major ticks' labels in order
};

// The linear gauge's control.
class CiLinearGaugeX : public CLinearGaugeCtrl {
public:
    static const SLinearGaugeDispids kDispids;
    CiLinearGaugeX() : CLinearGaugeCtrl(kDispids) {}
};

// The logarithmic linear gauge's control.
class CiLogGaugeX : public CLinearGaugeCtrl {
public:
    static const SLinearGaugeDispids kDispids;
    CiLogGaugeX() : CLinearGaugeCtrl(kDispids) {}
};
