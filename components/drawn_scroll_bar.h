#pragma once
// A scroll bar the component draws itself: two arrow buttons at the ends, the track
// between them and a thumb whose length shows one step of the range. The decrement button
// is at the top (vertical) or the left; the value grows downwards or to the right.
// Arrow steps, page steps (ten steps) and thumb drags keep the value inside the range;
// a value the owner writes is left as it is.
#include <cstdint>

#include "components/drawn_control.h"

// Where the parts of a scroll bar lie in a device rectangle, for a range, a step and a
// value. Empty (nothing to draw) when the range has no length.
struct SScrollBarGeometry {
    static constexpr int kMinThumb = 6; // pixels

    bool empty = true;
    CRect decrement;
    CRect increment;
    CRect track;
    CRect thumb;

    static SScrollBarGeometry Compute(const CRect& device, bool vertical, double minimum, double maximum,
                                      double step, double value);
};

class CDrawnScrollBar : public CDrawnControl {
public:
    // Time since an arrow was pressed after which every draw steps once more, seconds.
    static constexpr double kRepeatDelay = 0.25;

    CDrawnScrollBar() = default;

    // Repeats a held arrow's step first, then paints the track, the buttons and the thumb
    // at the rectangle times the scale. Disabled, off the visible area or with an empty
    // range it paints nothing.
    void Draw(CDC& dc, double scale, int32_t passThrough) override;
    // A press on an arrow holds it (the step comes on release or by repeat), on the thumb
    // starts a drag, on the track waits for the release to page.
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y) override;
    bool OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;
    // The pointing hand over the control.
    bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message, int32_t x, int32_t y) override;

    // Ends a held arrow (stepping once when released on it), a drag or a page press
    // (paging when released on the track). True when the release took effect.
    bool ReleaseButton(int32_t x, int32_t y);

    // The program clock the repeat reads (tests give one of their own).
    using ClockFn = double (*)();
    void SetClock(ClockFn clock) { m_clock = clock; }

    // Owners read and write these directly.
    double m_dMaximum = 100.0;
    double m_dMinimum = 0.0;
    COLORREF m_trackColor = KvRgb(230, 230, 230);
    COLORREF m_thumbColor = KvRgb(212, 208, 200);
    COLORREF m_buttonColor = KvRgb(212, 208, 200);
    COLORREF m_arrowColor = KvRgb(0, 0, 0);
    int32_t m_bVertical = 0;
    double m_dStep = 1.0;
    double m_dPressTime = 0.0;
    double m_dValue = 0.0;
    int32_t m_bPagePending = 0;
    int32_t m_bThumbDragging = 0;
    int32_t m_bDecrementPressed = 0;
    int32_t m_bIncrementPressed = 0;
    // From the last draw, device pixels.
    CRect m_trackRect;
    CRect m_thumbRect;
    CRect m_decrementRect;
    CRect m_incrementRect;

private:
    // Moves the value by the amount, brought into the range.
    void MoveBy(double amount);
    void PaintArrow(CDC& dc, const CRect& button, bool increment);

    ClockFn m_clock = nullptr; // none: the program clock
};
