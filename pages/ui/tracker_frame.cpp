/*
 * Draws a selection frame, maps points to its handles, and turns a drag into a new rectangle.
 * HandleRect places the handles for both Draw and HitTest, so what is painted is also what answers
 * the mouse. BeginTrack stores the press point and the rectangle, TrackTo derives each step from
 * those two, and EndTrack settles or restores the result. Subclasses join in through the virtual
 * methods, whose base versions allow every handle and otherwise do nothing.
 */
#include "pages/ui/tracker_frame.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QWidget>
#include <cstdlib>

namespace {

QRect ToQRect(const CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

CRect Normalized(CRect r) {
    r.NormalizeRect();
    return r;
}

// A drag that would make a side shorter than the minimum keeps the fixed edge and puts the
// moving one at the minimum distance, on the side the mouse is.
void KeepMinimum(int32_t& moving, int32_t fixed, int32_t minimum) {
    // Works with the moving edge on either side of the fixed one. With fixed 100 and minimum 10, a
    // moving edge at 95 goes to 90 and one at 103 goes to 110; a minimum of 0 switches the limit
    // off.
    if (minimum <= 0 || std::abs(moving - fixed) >= minimum) return;
    moving = moving >= fixed ? fixed + minimum : fixed - minimum;
}

} // namespace

CRect CTrackerFrame::HandleRect(int handle) const {
    // Normalised because a drag can carry one edge past its opposite, and low and high must still
    // mean the outer sides.
    const CRect r = Normalized(m_rect);
    const int32_t n = m_nHandleSize;
    const bool outside = (m_nStyle & kResizeOutside) != 0;
    // The handle's left (or top) edge for a handle at the low, middle or high side.
    const auto low = [&](int32_t edge) { return outside ? edge - n : edge; };
    const auto high = [&](int32_t edge) { return outside ? edge : edge - n; };
    // For edges 100 and 200 and size 7 this gives 150 - 3 = 147, so the handle covers 147 to 154
    // and is centred on the side.
    const auto mid = [&](int32_t a, int32_t b) { return (a + b) / 2 - n / 2; };
    int32_t x = 0, y = 0;
    switch (handle) {
    case kHitTopLeft: x = low(r.left), y = low(r.top); break;
    case kHitTopRight: x = high(r.right), y = low(r.top); break;
    case kHitBottomRight: x = high(r.right), y = high(r.bottom); break;
    case kHitBottomLeft: x = low(r.left), y = high(r.bottom); break;
    case kHitTop: x = mid(r.left, r.right), y = low(r.top); break;
    case kHitRight: x = high(r.right), y = mid(r.top, r.bottom); break;
    case kHitBottom: x = mid(r.left, r.right), y = high(r.bottom); break;
    case kHitLeft: x = low(r.left), y = mid(r.top, r.bottom); break;
    default: return {};
    }
    return {x, y, x + n, y + n};
}

CRect CTrackerFrame::GetTrueRect() const {
    CRect r = Normalized(m_rect);
    if (m_nStyle & (kResizeOutside | kHatchedBorder)) r.InflateRect(m_nHandleSize, m_nHandleSize);
    return r;
}

void CTrackerFrame::Draw(QPainter& painter) const {
    const CRect r = Normalized(m_rect);
    if (r == CRect()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_nStyle & (kSolidLine | kDottedLine)) {
        painter.setPen(QPen(Qt::black, 0, (m_nStyle & kDottedLine) ? Qt::DotLine : Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        // QPainter outlines a rectangle one pixel beyond its width and height, so the 1 taken off
        // keeps the line inside: left 10 and width 20 paint columns 10 to 29.
        painter.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
    }
    if (m_nStyle & kHatchedBorder) {
        // A band as wide as a handle, outside the rectangle with outside handles, else inside.
        CRect outer = r, inner = r;
        if (m_nStyle & kResizeOutside)
            outer.InflateRect(m_nHandleSize - 1, m_nHandleSize - 1);
        else
            inner.DeflateRect(m_nHandleSize - 1, m_nHandleSize - 1);
        QRegion band = QRegion(ToQRect(outer)).subtracted(QRegion(ToQRect(inner)));
        painter.setClipRegion(band);
        painter.fillRect(ToQRect(outer), QBrush(Qt::black, Qt::BDiagPattern));
        // The inside hatch and the handles that follow must not be cut to the band.
        painter.setClipping(false);
    }
    if (m_nStyle & kHatchInside) painter.fillRect(ToQRect(r), QBrush(Qt::black, Qt::BDiagPattern));
    if (m_nStyle & (kResizeInside | kResizeOutside)) {
        // Handle codes run from 0 to 7 and serve directly as bit numbers of the mask.
        const unsigned mask = GetHandleMask();
        for (int handle = kHitTopLeft; handle <= kHitLeft; ++handle)
            if (mask & (1u << handle)) painter.fillRect(ToQRect(HandleRect(handle)), Qt::black);
    }
    painter.restore();
}

int CTrackerFrame::HitTest(CPoint point) const {
    if (Normalized(m_rect) == CRect()) return kHitNothing;
    // Handles come before the middle because those placed inside also lie within the true
    // rectangle. Corners have the lowest codes, so they win where handles overlap on a small
    // frame.
    if (m_nStyle & (kResizeInside | kResizeOutside)) {
        const unsigned mask = GetHandleMask();
        for (int handle = kHitTopLeft; handle <= kHitLeft; ++handle)
            if ((mask & (1u << handle)) && HandleRect(handle).PtInRect(point)) return handle;
    }
    return GetTrueRect().PtInRect(point) ? kHitMiddle : kHitNothing;
}

bool CTrackerFrame::SetCursor(QWidget& widget, CPoint point) const {
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (HitTest(point)) {
    case kHitTopLeft:
    case kHitBottomRight: shape = Qt::SizeFDiagCursor; break;
    case kHitTopRight:
    case kHitBottomLeft: shape = Qt::SizeBDiagCursor; break;
    case kHitTop:
    case kHitBottom: shape = Qt::SizeVerCursor; break;
    case kHitLeft:
    case kHitRight: shape = Qt::SizeHorCursor; break;
    case kHitMiddle: shape = Qt::SizeAllCursor; break;
    // Lets the caller choose its own cursor when the point is off the frame.
    default: return false;
    }
    widget.setCursor(shape);
    return true;
}

bool CTrackerFrame::BeginTrack(CPoint point) {
    const int hit = HitTest(point);
    if (hit == kHitNothing) return false;
    m_trackHandle = hit;
    m_trackStart = point;
    m_trackStartRect = m_rect;
    return true;
}

// Each step starts again from the rectangle at the press plus the whole distance moved, so
// snapping does not add up. With an AdjustRect that snaps to 10, moves to 4, 8 and 12 pixels give
// 0, 10 and 10; adding 4 to each snapped result would never leave 0.
void CTrackerFrame::TrackTo(CPoint point) {
    if (!IsTracking()) return;
    const int32_t dx = point.x - m_trackStart.x, dy = point.y - m_trackStart.y;
    CRect rect = m_trackStartRect;
    const int h = m_trackHandle;
    if (h == kHitMiddle) {
        rect.OffsetRect(dx, dy);
    } else {
        if (h == kHitTopLeft || h == kHitBottomLeft || h == kHitLeft) rect.left += dx;
        if (h == kHitTopRight || h == kHitBottomRight || h == kHitRight) rect.right += dx;
        if (h == kHitTopLeft || h == kHitTopRight || h == kHitTop) rect.top += dy;
        if (h == kHitBottomLeft || h == kHitBottomRight || h == kHitBottom) rect.bottom += dy;
        // Only a side the handle moves is held to the minimum; a top or bottom handle leaves the
        // width alone even if it is already below it. The edges may be crossed here, so AdjustRect
        // can receive a rectangle with left greater than right.
        if (h == kHitTopLeft || h == kHitBottomLeft || h == kHitLeft)
            KeepMinimum(rect.left, rect.right, m_sizeMin.cx);
        else if (h != kHitTop && h != kHitBottom)
            KeepMinimum(rect.right, rect.left, m_sizeMin.cx);
        if (h == kHitTopLeft || h == kHitTopRight || h == kHitTop)
            KeepMinimum(rect.top, rect.bottom, m_sizeMin.cy);
        else if (h != kHitLeft && h != kHitRight)
            KeepMinimum(rect.bottom, rect.top, m_sizeMin.cy);
    }
    // Runs after the minimum, so an override has the last word on the rectangle.
    AdjustRect(h, rect);
    if (rect == m_rect) return;
    m_rect = rect;
    DrawTrackerRect(rect);
}

bool CTrackerFrame::EndTrack(bool cancel) {
    if (!IsTracking()) return false;
    // Cleared first, so IsTracking is already false inside OnChangedRect.
    m_trackHandle = kHitNothing;
    if (cancel) {
        // No virtual method is called on a cancel; an owner that showed the steps must show the
        // restored rectangle itself.
        m_rect = m_trackStartRect;
        return false;
    }
    m_rect.NormalizeRect();
    if (m_rect == m_trackStartRect) return false;
    OnChangedRect(m_trackStartRect);
    return true;
}

// Draw and HitTest ask the same mask, so a bit an override clears both hides the handle and stops
// it from answering.
unsigned CTrackerFrame::GetHandleMask() const { return 0xFF; }

void CTrackerFrame::AdjustRect(int, CRect&) {}

void CTrackerFrame::DrawTrackerRect(const CRect&) {}

void CTrackerFrame::OnChangedRect(const CRect&) {}
