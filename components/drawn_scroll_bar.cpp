/*
 * Turns a range, a step and a value into the rectangles of a scroll bar, paints them and changes
 * the value from mouse input. A press stores which part is held; later moves, releases and draws
 * act on that state. Steps, pages and drags go through MoveBy and are followed by a value notice
 * and a repaint notice. The mouse is tested against the part rectangles the last draw stored.
 */
#include "components/drawn_scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "pages/component.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "pages/window_message.h"

SScrollBarGeometry SScrollBarGeometry::Compute(const CRect& d, bool vertical, double minimum, double maximum,
                                               double step, double value) {
    SScrollBarGeometry g;
    if (maximum == minimum) return g;
    g.empty = false;
    const double range = std::fabs(maximum - minimum);
    const double fraction = (value - minimum) / range;
    const double share = std::fabs(step) / range;

    // Along the bar: the start and end of the track; across it: the full width.
    int32_t a0, b0;
    if (vertical) {
        a0 = static_cast<int32_t>(d.top + 0.9 * (d.right - d.left));
        b0 = d.top + d.bottom - a0;
        g.decrement = {d.left, d.top, d.right, a0};
        g.increment = {d.left, b0, d.right, d.bottom};
        g.track = {d.left, a0, d.right, b0};
    } else {
        a0 = static_cast<int32_t>(d.left + 0.9 * (d.bottom - d.top));
        b0 = d.left + d.right - a0;
        g.decrement = {d.left, d.top, a0, d.bottom};
        g.increment = {b0, d.top, d.right, d.bottom};
        g.track = {a0, d.top, b0, d.bottom};
    }
    const double n = b0 - a0;
    double t = share * n;
    // The upper limit comes first so that the minimum wins on a short track: with n = 8 a thumb of
    // 8 is cut to 2, then raised to 6.
    if (t > n - kMinThumb) t = n - kMinThumb;
    if (t < kMinThumb) t = kMinThumb;

    int32_t p = static_cast<int32_t>(a0 + fraction * std::max(0.0, n - t));
    // The owner may have written a value outside the range, so the thumb is held inside the track:
    // in the example above a value of 150 gives p = 255, the end is cut to 182 and p moves back to
    // 176.
    p = std::max(p, a0);
    const int32_t end = std::min(static_cast<int32_t>(p + t), b0);
    if (p > b0 - t) p = static_cast<int32_t>(b0 - t);
    g.thumb = vertical ? CRect{d.left, p, d.right, end} : CRect{p, d.top, end, d.bottom};
    return g;
}

void CDrawnScrollBar::MoveBy(double amount) {
    // std::clamp needs its bounds in order, so the ends are sorted in case the maximum is below
    // the minimum.
    const double low = std::min(m_dMinimum, m_dMaximum), high = std::max(m_dMinimum, m_dMaximum);
    m_dValue = std::clamp(m_dValue + amount, low, high);
}

void CDrawnScrollBar::Draw(CDC& dc, double scale, int32_t) {
    if (!IsEnabled()) return;

    // The press time is not advanced, so past the delay the stepping pace is that of the draws.
    // This runs before the visibility test and the geometry: a bar out of view still steps, and a
    // visible one shows the new value at once.
    if (m_bDecrementPressed || m_bIncrementPressed) {
        const double now = m_clock ? m_clock() : GetClockTime();
        if (now - m_dPressTime > kRepeatDelay) {
            MoveBy(m_bDecrementPressed ? -m_dStep : m_dStep);
            NotifyChange(kNotifyValueChanged);
            NotifyChange(kNotifyRepaint);
            NotifyChange(kNotifyRepaint);
        }
    }

    const CRect device{static_cast<int32_t>(m_rect.left * scale), static_cast<int32_t>(m_rect.top * scale),
                       static_cast<int32_t>(m_rect.right * scale), static_cast<int32_t>(m_rect.bottom * scale)};
    if (!dc.RectVisible(device)) return;
    const SScrollBarGeometry g =
        SScrollBarGeometry::Compute(device, m_bVertical != 0, m_dMinimum, m_dMaximum, m_dStep, m_dValue);
    if (g.empty) return;
    m_decrementRect = g.decrement;
    m_incrementRect = g.increment;
    m_trackRect = g.track;
    m_thumbRect = g.thumb;

    const int oldMode = dc.SetBkMode(TRANSPARENT);
    dc.FillSolidRect(m_trackRect, m_trackColor);
    dc.FillSolidRect(m_decrementRect, m_buttonColor);
    dc.FillSolidRect(m_incrementRect, m_buttonColor);
    dc.FillSolidRect(m_thumbRect, m_thumbColor);

    CBrush arrowBrush;
    arrowBrush.CreateSolidBrush(m_arrowColor);
    CBrush* oldBrush = dc.SelectObject(&arrowBrush);
    PaintArrow(dc, m_decrementRect, false);
    PaintArrow(dc, m_incrementRect, true);
    dc.SelectObject(oldBrush);

    CRect edge = m_thumbRect;
    dc.DrawEdge(&edge, EDGE_RAISED, BF_RECT);
    edge = m_decrementRect;
    dc.DrawEdge(&edge, m_bDecrementPressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    edge = m_incrementRect;
    dc.DrawEdge(&edge, m_bIncrementPressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    dc.SetBkMode(oldMode);
}

// Fills with the brush the caller selected. For a vertical increment button {0, 182, 20, 200} the
// tip is (10, 194) and the base runs from (6, 189) to (14, 189), so it points down.
void CDrawnScrollBar::PaintArrow(CDC& dc, const CRect& b, bool increment) {
    CPoint points[3];
    if (m_bVertical) {
        const int32_t mid = (b.left + b.right) / 2;
        if (increment)
            points[0] = {mid, b.bottom - 6}, points[1] = {b.left + 6, b.top + 7}, points[2] = {b.right - 6, b.top + 7};
        else
            points[0] = {mid, b.top + 6}, points[1] = {b.left + 6, b.bottom - 7},
            points[2] = {b.right - 6, b.bottom - 7};
    } else {
        const int32_t mid = (b.top + b.bottom) / 2;
        if (increment)
            points[0] = {b.right - 6, mid}, points[1] = {b.left + 7, b.top + 6}, points[2] = {b.left + 7, b.bottom - 6};
        else
            points[0] = {b.left + 6, mid}, points[1] = {b.right - 7, b.top + 6},
            points[2] = {b.right - 7, b.bottom - 6};
    }
    dc.Polygon(points, 3);
}

bool CDrawnScrollBar::OnLButtonDown(uint32_t, int32_t x, int32_t y) {
    if (!IsEnabled()) return false;
    if (!m_rect.PtInRect({x, y})) return false;
    SetFocusControl(this);
    // The thumb lies inside the track and is therefore tested before it; otherwise a press on the
    // thumb would page instead of drag.
    const CPoint point{x, y};
    if (m_decrementRect.PtInRect(point)) {
        m_bDecrementPressed = 1;
        m_dPressTime = m_clock ? m_clock() : GetClockTime();
    } else if (m_incrementRect.PtInRect(point)) {
        m_bIncrementPressed = 1;
        m_dPressTime = m_clock ? m_clock() : GetClockTime();
    } else if (m_thumbRect.PtInRect(point)) {
        m_bThumbDragging = 1;
    } else if (m_trackRect.PtInRect(point)) {
        m_bPagePending = 1;
    } else {
        return false;
    }
    NotifyChange(kNotifyRepaint);
    return true;
}

bool CDrawnScrollBar::ReleaseButton(int32_t x, int32_t y) {
    const CPoint point{x, y};
    if (m_bDecrementPressed || m_bIncrementPressed) {
        const bool increment = m_bIncrementPressed != 0;
        const bool inside = (increment ? m_incrementRect : m_decrementRect).PtInRect(point);
        // Cleared before the notices, so a draw made from the callback does not repeat the step.
        m_bDecrementPressed = m_bIncrementPressed = 0;
        if (!inside) {
            NotifyChange(kNotifyRepaint);
            return false;
        }
        MoveBy(increment ? m_dStep : -m_dStep);
        NotifyChange(kNotifyValueChanged);
        NotifyChange(kNotifyRepaint);
        return true;
    }
    if (m_bThumbDragging) {
        m_bThumbDragging = 0;
        NotifyChange(kNotifyRepaint);
        return true;
    }
    if (m_bPagePending) {
        m_bPagePending = 0;
        NotifyChange(kNotifyRepaint);
        if (!m_trackRect.PtInRect(point)) return false;
        // Judged by the start of the thumb: with a horizontal thumb at 97 to 103, a release at 60
        // goes back ten steps and one at 150 goes forward ten.
        const bool before = m_bVertical ? y < m_thumbRect.top : x < m_thumbRect.left;
        MoveBy(before ? -10.0 * m_dStep : 10.0 * m_dStep);
        NotifyChange(kNotifyValueChanged);
        NotifyChange(kNotifyRepaint);
        return true;
    }
    return false;
}

bool CDrawnScrollBar::OnLButtonUp(uint32_t, int32_t x, int32_t y) {
    if (!IsEnabled()) return false;
    return ReleaseButton(x, y);
}

bool CDrawnScrollBar::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    if (!IsEnabled()) return false;
    // A move without the left button means the release was not delivered here, so the press ends
    // now as if released at this point.
    if (!(flags & kMouseFlagLeftButton)) ReleaseButton(x, y);
    const CPoint point{x, y};
    if (m_bDecrementPressed && !m_decrementRect.PtInRect(point)) {
        m_bDecrementPressed = 0;
        NotifyChange(kNotifyRepaint);
    }
    if (m_bIncrementPressed && !m_incrementRect.PtInRect(point)) {
        m_bIncrementPressed = 0;
        NotifyChange(kNotifyRepaint);
    }
    if (m_bThumbDragging) {
        // A track without length gives no position to drag to.
        const int32_t length = m_bVertical ? m_trackRect.bottom - m_trackRect.top : m_trackRect.right - m_trackRect.left;
        if (length > 0) {
            // On a track from 18 to 182 with range 0 to 100, a pointer at 100 is 82 from the end,
            // giving 100 * (1 - 82 / 164) = 50. Going from the minimum through MoveBy keeps a
            // pointer beyond the track inside the range.
            const double toEnd = m_bVertical ? m_trackRect.bottom - y : m_trackRect.right - x;
            m_dValue = m_dMinimum;
            MoveBy((m_dMaximum - m_dMinimum) * (1.0 - toEnd / length));
            NotifyChange(kNotifyValueChanged);
            NotifyChange(kNotifyRepaint);
        }
    }
    if (m_bPagePending && !m_trackRect.PtInRect(point)) {
        m_bPagePending = 0;
        NotifyChange(kNotifyRepaint);
    }
    return true;
}

bool CDrawnScrollBar::OnSetCursor(int32_t& cursor, uint32_t, uint32_t, int32_t x, int32_t y) {
    if (!IsEnabled()) return false;
    if (!m_rect.PtInRect({x, y})) return false;
    cursor = CComponent::kHandCursor;
    return true;
}
