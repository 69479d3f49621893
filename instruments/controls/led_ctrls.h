#pragma once
// The LED controls: a round, a diamond, a rectangular and an arrow-shaped LED that show
// their active colour while lit and their inactive colour otherwise, inside a bevel
// (0 none, 1 raised, 2 lowered); and the LED bar, a row of segments that lights as many of
// them as its position fills between its two bounds, coloured by up to three sections.
//
// The arrow points right, left, up, down, both ways across or both ways along (styles 0 to
// 5). Its body and head lengths are pixels along the arrow; when together they are longer
// than the control they shrink in proportion, so the arrow always fits. The head spans the
// control across the arrow and the body half of it.
//
// The LED bar fills up, down, right or left (orientation 0 to 3) from the margin inward;
// each segment is `Size` pixels along the bar with `Spacing` pixels between two, shaped as
// a rectangle, a circle or a triangle pointing the way the bar fills (style 0 to 2). A
// segment is lit while the position reaches its upper end; unlit segments show darkened
// when the off segments are shown and not at all otherwise. A segment takes the colour
// of the section its upper end falls in (section count 1 to 3; the ends are values of the
// range).
//
// Paints allocate nothing once warm: every shape is a polygon on the stack.
#include "instruments/controls/io_comp_ctrl.h"

// The parts the four LEDs share: the dispids of their lit state, colours and bevel, and
// the paint of their shape.
class CLedCtrlBase : public CIoCompCtrl {
public:
    struct SLedDispids {
        int32_t lit;
        int32_t activeColor;
        int32_t inactiveColor;
        int32_t bevel;
    };

    static constexpr uint32_t kDefaultActive = 0x00FF00;
    static constexpr uint32_t kDefaultInactive = 0x008000;

    bool Lit() const { return GetBool(m_led.lit, false); }
    uint32_t ActiveColor() const { return GetColor(m_led.activeColor, kDefaultActive); }
    uint32_t InactiveColor() const { return GetColor(m_led.inactiveColor, kDefaultInactive); }
    int32_t BevelKind() const { return GetInt(m_led.bevel, 2); }

protected:
    CLedCtrlBase(const SIoCompDispids& dispids, const SLedDispids& led) : CIoCompCtrl(dispids), m_led(led) {}
    // The colour the LED shows now.
    uint32_t ShownColor() const { return Lit() ? ActiveColor() : InactiveColor(); }
    void PaintBackground(QPainter& painter, int32_t width, int32_t height, bool transparent) const;

private:
    SLedDispids m_led;
};

// The round LED.
class CiLedX : public CLedCtrlBase {
public:
    enum EDispid : int32_t {
        kLit = 2, kActiveColor = 3, kBevel = 4, kFixedFalse = 10, kInactiveColor = 11,
        kWidth = 20, kHeight = 21, kAfterCreate = 22, kBackColor = 23,
    };
    CiLedX();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};

class CiLedDiamondX : public CLedCtrlBase {
public:
    enum EDispid : int32_t {
        kLit = 1, kActiveColor = 2, kBevel = 3, kFixedFalse = 8, kInactiveColor = 9,
        kWidth = 20, kHeight = 21, kAfterCreate = 22, kBackColor = 23,
    };
    CiLedDiamondX();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};

// The rectangular LED has no back colour: it fills its whole rectangle.
class CiLedRectangleX : public CLedCtrlBase {
public:
    enum EDispid : int32_t {
        kLit = 1, kActiveColor = 2, kBevel = 3, kFixedFalse = 13, kInactiveColor = 14,
        kWidth = 20, kHeight = 21, kAfterCreate = 22,
    };
    CiLedRectangleX();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};

class CiLedArrowX : public CLedCtrlBase {
public:
    enum EDispid : int32_t {
        kStyle = 2, kBodyLength = 3, kHeadSize = 4, kLit = 5, kActiveColor = 6, kBevel = 7, kFixedFalse = 12,
        kInactiveColor = 13, kWidth = 20, kHeight = 21, kAfterCreate = 22, kBackColor = 23, kEnableUpdates = 24,
    };
    enum EStyle : int32_t { kRight, kLeft, kUp, kDown, kLeftRight, kUpDown };
    CiLedArrowX();

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
};

class CiLedBarX : public CIoCompCtrl {
public:
    enum EDispid : int32_t {
        kOrientation = 1, kMargin = 2, kSize = 3, kSpacing = 4, kStyle = 5, kFixedOne = 7,
        kSectionColor1 = 8, kSectionColor2 = 9, kSectionColor3 = 10, kSectionEnd1 = 11, kSectionEnd2 = 12,
        kSectionCount = 13, kShowOffSegments = 14, kPosition = 19, kLower = 20, kUpper = 21,
        kWidth = 30, kHeight = 31, kAfterCreate = 32, kBackColor = 33,
    };
    enum EOrientation : int32_t { kUp, kDown, kRight, kLeft };
    // More segments than this are not drawn (a size of 1 on a very long bar).
    static constexpr int32_t kMaxSegments = 2000;
    CiLedBarX();

    // The number of segments the bar shows at its size, and how many of them are lit.
    int32_t SegmentCount() const;
    int32_t LitCount(int32_t segments) const;

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;

private:
    // The colour of the section holding the value.
    uint32_t SectionColorAt(double value) const;
};
