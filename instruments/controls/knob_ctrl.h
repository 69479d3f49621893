#pragma once
// The knob control: a round knob on a ring of ticks with tick labels, an indicator at the
// position's angle and the position as text. Angles count counter-clockwise from the
// right in degrees: the scale starts at the start angle and runs clockwise over the arc
// length (a negative arc runs the other way). The knob takes no mouse input of its own:
// its component turns it (the pointer method) and reads the position back.
#include "instruments/controls/io_comp_ctrl.h"

class CKnobCtrl : public CIoCompCtrl {
public:
    enum EDispid : int32_t {
        kPositionPrecision = 2,
        kPositionUnits = 3,
        kActiveColor = 4,
        kIndicatorColor = 5,
        kIndicatorMargin = 6,
        kIndicatorSize = 7,
        kIndicatorStyle = 8,
        kArrowStep = 9,
        kPageStep = 10,
        kBackColor = 11,
        kKnobStyle = 13,
        kArcLength = 14,
        kStartDegrees = 15,
        kShowPosition = 17,
        kShowMajorTicks = 21,
        kShowMinorTicks = 22,
        kShowTickLabels = 23,
        kMajorTickCount = 24,
        kMajorTickColor = 25,
        kMajorTickLength = 26,
        kMinorTickAlign = 27,
        kMinorTickCount = 28,
        kMinorTickColor = 29,
        kMinorTickLength = 30,
        kTicksMargin = 31,
        kTickLabelMargin = 32,
        kTickLabelPrecision = 34,
        kPosition = 39,
        kRangeMax = 40,
        kRangeMin = 41,
        kMovePointer = 46,
        kWidth = 50,
        kHeight = 51,
        kAfterCreate = 52,
        kEnableUpdates = 53,
        kMouseWheel = 68,
    };

    CKnobCtrl();

    // The pointer method: the position becomes the value (no change event).
    void MovePointer(double value) { PutDouble(kPosition, value); }
    double Position() const { return GetDouble(kPosition, 0.0); }
    // While active (the operator's focus is on the knob) the indicator is drawn in the
    // active colour instead of the indicator colour.
    void SetActive(bool active) { m_active = active; }

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;

private:
    bool m_active = false;
};
