#pragma once
// The valve control: a valve body on a pipe with a hand wheel, open (the open colour) or
// closed (the closed colour); when the body does not change colour only the wheel shows
// the state. A press flips the state while the valve is enabled and raises the change
// event; a disabled valve is drawn greyed and takes no press.
#include "instruments/controls/io_comp_ctrl.h"

class CValveCtrl : public CIoCompCtrl {
public:
    enum EDispid : int32_t {
        kState = 1,
        kOpenColor = 2,
        kCloseColor = 3,
        kChangeBodyColor = 4,
        kBackColor = 5,
        kHorizontal = 6,
        kAfterCreate = 31,
        kWidth = 40,
        kHeight = 42,
        kEnabled = -514,
    };

    CValveCtrl();

    bool State() const { return GetBool(kState, false); }

protected:
    bool OnMouse(uint32_t message, uint32_t flags, int32_t x, int32_t y) override;
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};
