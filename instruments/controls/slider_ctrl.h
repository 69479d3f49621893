#pragma once
// The slider control: a track with ticks and tick labels beside it and a pointer at the
// position, vertical (the range start at the bottom) or horizontal (at the left), or the
// other way round when the scale is reversed. The track runs between the two end margins
// less half the pointer at each end, as the slider component's drag assumes. The slider
// takes no mouse input of its own: its component moves it (the pointer method) and reads
// the position back.
#include "instruments/controls/io_comp_ctrl.h"

class CSliderCtrl : public CIoCompCtrl {
public:
    enum EDispid : int32_t {
        kEndsMargin = 1,
        kInactiveColor = 2,
        kActiveColor = 3,
        kArrowStep = 4,
        kPageStep = 5,
        kHorizontal = 6,
        kTickOrientation = 7,
        kPointerSize = 8,
        kPointerStyle = 9,
        kPointerMargin = 10,
        kTrackColor = 12,
        kTrackStyle = 13,
        kBackColor = 16,
        kShowMajorTicks = 17,
        kShowMinorTicks = 18,
        kShowTickLabels = 19,
        kMajorTickCount = 20,
        kMajorTickColor = 21,
        kMajorTickLength = 22,
        kMinorTickAlign = 23,
        kMinorTickCount = 24,
        kMinorTickColor = 25,
        kMinorTickLength = 26,
        kTicksMargin = 27,
        kTickLabelMargin = 28,
        kTickLabelPrecision = 30,
        kPosition = 35,
        kRangeMax = 36,
        kRangeMin = 37,
        kMovePointer = 42,
        kReverseScale = 44,
        kAfterCreate = 48,
        kMouseWheel = 62,
        kWidth = 63,
        kHeight = 64,
        kTrackEnabled = 65,
        kEnabled = -514,
    };

    CSliderCtrl();

    // The pointer method: the position becomes the value (no change event).
    void MovePointer(double value) { PutDouble(kPosition, value); }
    double Position() const { return GetDouble(kPosition, 0.0); }
    // While active (the operator's focus is on the slider) the pointer is drawn in the
    // active colour instead of the inactive colour.
    void SetActive(bool active) { m_active = active; }

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;

private:
    bool m_active = false;
};
