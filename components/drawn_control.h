#pragma once
// Small controls a component draws itself instead of hosting a widget: they live inside
// the component, take its mouse events in page pixels, paint through the page drawing
// context at its zoom and tell their owner everything through one callback. None is
// archived; the owners store what they need.
//
// Threads: drawing and the mouse run on the GUI thread. One control of the whole program
// holds the focus; the focus lock serialises changes of it and the focus notifications
// run while it is held, so a callback must not change the focus. GetFocusControl reads
// without the lock.
#include <cstdint>

#include "pages/gdi_types.h"

class CDC;

class CDrawnControl {
public:
    // The owner's notification function: (code, owner data, argument) → its answer.
    using NotifyFn = int32_t (*)(int32_t code, void* owner, int32_t argument);

    // The codes the controls send.
    static constexpr int32_t kNotifyRepaint = 1000;
    static constexpr int32_t kNotifyFocusGained = 1001;
    static constexpr int32_t kNotifyFocusLost = 1002;
    static constexpr int32_t kNotifyValueChanged = 2000; // a drawn scroll bar's value
    static constexpr int32_t kNotifyRowClicked = 3000;   // a drawn tree's row; the item

    CDrawnControl() = default;
    CDrawnControl(const CDrawnControl&) = delete;
    CDrawnControl& operator=(const CDrawnControl&) = delete;
    // A control that has the focus gives it up, without a notification.
    virtual ~CDrawnControl();

    // Paints the control; `scale` takes page to device pixels (1.0 on screen); the
    // pass-through is the owner's draw argument, handed on unused. The base draws nothing.
    virtual void Draw(CDC& dc, double scale, int32_t passThrough);
    // Mouse events in page pixels with the mouse-key flags; true when consumed. The base
    // press takes the focus and answers false; the others answer false.
    virtual bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y);
    virtual bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y);
    virtual bool OnMouseMove(uint32_t flags, int32_t x, int32_t y);
    // The pointer at the owner's last mouse position (x, y): true when the control chose the
    // cursor (an application cursor resource, written to `cursor`). The base answers false.
    virtual bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message, int32_t x, int32_t y);
    virtual void SetCallback(NotifyFn callback, void* ownerData);
    // Send 1002 and 1001.
    virtual void OnKillFocus();
    virtual void OnSetFocus();
    virtual bool HasFocus() const;
    // Turning the control off gives up the focus it holds (no notification).
    virtual void SetEnabled(bool enabled);
    virtual bool IsEnabled() const { return m_bEnabled != 0; }
    // Under the focus lock: true (and the focus cleared) when this control held it.
    virtual bool ReleaseFocus();

    // Calls the callback with (code, owner data, argument); 0 without one.
    int32_t NotifyChange(int32_t code, int32_t argument = 0);

    // Under the focus lock: the old control's OnKillFocus, the new pointer (may be null),
    // the new control's OnSetFocus.
    static void SetFocusControl(CDrawnControl* control);
    static CDrawnControl* GetFocusControl();

    // Page pixels, unscaled; the owner sets it before each draw.
    CRect m_rect;

protected:
    NotifyFn m_callback = nullptr;
    void* m_ownerData = nullptr;
    int32_t m_bEnabled = 1;
};
