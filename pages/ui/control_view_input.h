#pragma once
// The page view's input routing: mouse and keyboard input becomes page events and goes on
// to the components of the shown pages or, in development mode, to the editing gestures
// (the selection frame, the rubber band, placing a component of the pending type). The
// runtime layout's system menu is reached from here where no component lies under the
// context menu's point. GUI thread.
#include <QPoint>
#include <cstdint>

#include "pages/gdi_types.h"
#include "pages/ui/component_tracker.h"

class CControlDoc;
class CControlView;
class QContextMenuEvent;
class QEvent;
class QFocusEvent;
class QKeyEvent;
class QWheelEvent;
class QWidget;

class CControlViewInput {
public:
    // The selection frame redraws the view as it moves.
    CControlViewInput(CControlView& view, CControlDoc& document);
    CControlViewInput(const CControlViewInput&) = delete;
    CControlViewInput& operator=(const CControlViewInput&) = delete;

    // The view's own events and its viewport's: true when the event is consumed, false
    // when it goes on to the scroll area (after what the view did with it).
    bool HandleViewEvent(QEvent* event);
    bool HandleViewportEvent(QEvent* event);
    // The focused component loses its focus, unless a menu opened over the view.
    void FocusOut(QFocusEvent* event);

    // --- Editing state -----------------------------------------------------------------
    int PendingComponentType() const { return m_pendingType; }
    void SetPendingComponentType(int type) { m_pendingType = type; }
    bool IsMovementLocked() const { return m_movementLock; }
    void SetMovementLock(bool locked) { m_movementLock = locked; }
    bool IsRubberBandActive() const { return m_rubberBandActive; }
    const CRect& RubberBand() const { return m_rubberBand; }
    QPoint ContextPoint() const { return m_contextPoint; }
    CComponentTracker& Tracker() { return m_tracker; }
    const CComponentTracker& Tracker() const { return m_tracker; }
    // The selection frame takes the selection's bounds; false without a selection.
    bool SetTrackerToSelection();

    // The page view or popup window that last received a left-button press (GUI thread).
    static QWidget* LastLeftButtonWindow();
    static void SetLastLeftButtonWindow(QWidget* window);
    // The number of components' own menus running over the view (any thread).
    static void EnterComponentMenu();
    static void LeaveComponentMenu();

private:
    // Answers true when the message is consumed before its handler.
    bool PreTranslateMessage(QEvent* event, uint32_t flags);
    void OnChar(QKeyEvent* event);
    void OnKeyDown(QKeyEvent* event);
    void OnKeyUp(QKeyEvent* event);
    void OnLButtonDown(uint32_t flags, QPoint point);
    void OnLButtonUp(uint32_t flags, QPoint point);
    void OnMouseMove(uint32_t flags, QPoint point);
    void OnLButtonDblClk(uint32_t flags, QPoint point);
    void OnRightButton(const char* eventName, uint32_t flags, QPoint point);
    void OnMouseWheel(QWheelEvent* event);
    void OnContextMenu(QContextMenuEvent* event);
    // The cursor over the point: hidden by the application, the selection frame's, a
    // component's, or the arrow.
    void UpdateCursor(QPoint point);
    void EditOrRouteLButtonDown(uint32_t flags, int32_t x, int32_t y);
    void StartRubberBand(QPoint point);

    // The components of the shown pages.
    // A key or mouse message, with the mouse message's flags after the edit-mode swap.
    bool OfferMessageToPages(QEvent* event, uint32_t flags);
    // The character message before its handler, then the character itself.
    bool OfferCharMessageToPages(uint32_t character, QKeyEvent* event);
    bool OfferCharToPages(uint32_t character, QKeyEvent* event);
    void RouteMouseMove(uint32_t flags, int32_t x, int32_t y);
    void RouteContextMenu(int32_t screenX, int32_t screenY);
    // A component of the shown pages sets the cursor over the point; false when none does.
    bool SetCursorFromPages(int32_t x, int32_t y);
    // A component of the pending type, 250 x 250 at the point; the pending type is cleared.
    void CreatePendingComponent(int32_t x, int32_t y);

    CControlView& m_view;
    CControlDoc& m_document;

    // The selection frame around the selection.
    CComponentTracker m_tracker;
    CRect m_rubberBand;
    bool m_rubberBandActive = false;
    QPoint m_contextPoint;
    int m_pendingType = 0;
    bool m_movementLock = false;
    bool m_inLButtonUp = false;
};
