#pragma once
// The controls of the plain instruments, shown at their own default settings: the LED
// spiral (a spiral of LEDs, the inner ones lit), the LED switch (a push button with an LED
// that each press turns on or off) and the slider switch (a lever in a slot of three
// positions that a press moves to the nearest one). Presses change only the picture: the
// plain instruments write nothing.
#include "instruments/controls/io_comp_ctrl.h"

class CLEDSpiralCtrl : public CIoCompCtrl {
public:
    enum EDispid : int32_t { kWidth = 20, kHeight = 21, kAfterCreate = 22, kBackColor = 23, kEnableUpdates = 24 };
    CLEDSpiralCtrl();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};

class CLEDSwitchCtrl : public CIoCompCtrl {
public:
    enum EDispid : int32_t { kState = 1, kWidth = 20, kHeight = 21, kAfterCreate = 22, kBackColor = 23 };
    CLEDSwitchCtrl();

protected:
    bool OnMouse(uint32_t message, uint32_t flags, int32_t x, int32_t y) override;
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};

class CSliderSwitchCtrl : public CIoCompCtrl {
public:
    enum EDispid : int32_t { kPosition = 1, kWidth = 20, kHeight = 21, kAfterCreate = 22, kBackColor = 23 };
    static constexpr int32_t kPositions = 3;
    CSliderSwitchCtrl();

    int32_t Position() const { return GetInt(kPosition, 0); }

protected:
    bool OnMouse(uint32_t message, uint32_t flags, int32_t x, int32_t y) override;
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};
