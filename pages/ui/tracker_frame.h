#pragma once
// A rectangle with a frame and resize handles that the user drags with the mouse: the
// generic part of the page view's selection frame. The frame draws itself with a QPainter,
// answers which handle lies under a point, gives the cursor for it, and follows a drag
// that the owning widget feeds from its mouse events (BeginTrack, TrackTo, EndTrack), in
// place of a modal tracking loop. Subclasses snap the rectangle (AdjustRect), show or apply
// each step (DrawTrackerRect) and choose the handles (GetHandleMask). GUI thread only.
#include <cstdint>

#include "pages/gdi_types.h"

class QPainter;
class QWidget;

class CTrackerFrame {
public:
    // Style flags.
    static constexpr unsigned kSolidLine = 1, kDottedLine = 2, kHatchedBorder = 4, kResizeInside = 8,
                              kResizeOutside = 16, kHatchInside = 32;
    // Hit-test codes: the eight handles (each one bit of the handle mask, in this order),
    // the inside, or nothing.
    static constexpr int kHitNothing = -1, kHitTopLeft = 0, kHitTopRight = 1, kHitBottomRight = 2,
                         kHitBottomLeft = 3, kHitTop = 4, kHitRight = 5, kHitBottom = 6, kHitLeft = 7,
                         kHitMiddle = 8;

    CTrackerFrame() = default;
    CTrackerFrame(const CTrackerFrame&) = delete;
    CTrackerFrame& operator=(const CTrackerFrame&) = delete;
    virtual ~CTrackerFrame() = default;

    CRect m_rect;
    unsigned m_nStyle = 0;
    int m_nHandleSize = 7;
    // A drag never makes the rectangle narrower or lower than this (0: no limit).
    CSize m_sizeMin{0, 0};

    // Draws the frame and the handles the mask allows; nothing for an empty rectangle.
    void Draw(QPainter& painter) const;
    // The rectangle with the handles and border that lie outside it.
    CRect GetTrueRect() const;
    // The handle under the point (only those of the mask), else kHitMiddle inside the true
    // rectangle, else kHitNothing.
    int HitTest(CPoint point) const;
    // The cursor for the hit-test code at the point, set on the widget; false (nothing
    // set) over no part of the frame.
    bool SetCursor(QWidget& widget, CPoint point) const;

    // A drag: BeginTrack at the press (false when the point hits no part of the frame),
    // TrackTo for every move, EndTrack at the release (or cancel for Esc or the right
    // button, which restores the rectangle). EndTrack answers whether the rectangle
    // changed; the rectangle is normalised at the end of a drag that was not cancelled.
    bool BeginTrack(CPoint point);
    void TrackTo(CPoint point);
    bool EndTrack(bool cancel);
    bool IsTracking() const { return m_trackHandle != kHitNothing; }

    // The handles the frame shows and answers for: one bit per handle code.
    virtual unsigned GetHandleMask() const;
    // Each step of a drag, with the handle being dragged, may change the rectangle.
    virtual void AdjustRect(int handle, CRect& rect);
    // Each changed step shows the new rectangle (the base does nothing).
    virtual void DrawTrackerRect(const CRect& rect);
    // After a drag that changed the rectangle.
    virtual void OnChangedRect(const CRect& oldRect);

protected:
    // The rectangle of a handle, in the style's placement.
    CRect HandleRect(int handle) const;

private:
    int m_trackHandle = kHitNothing;
    CPoint m_trackStart;
    CRect m_trackStartRect;
};
