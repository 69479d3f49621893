// The page view's mouse and keyboard input: page events with their variables, then the
// components of the shown pages (through the document's routing) or, in development mode,
// the editing gestures.
#include "pages/ui/control_view_input.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "core/alert.h"
#include "core/command_line.h"
#include "core/main_thread_calls.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "expr/value.h"
#include "pages/component.h"
#include "pages/ui/control_view.h"
#include "pages/ui/control_view_input_keys.h"
#include "pages/ui/control_view_shared.h"
#include "pages/window_message.h"
#include "scripting/variable_list.h"
#include "shell/frame_services.h"

using namespace control_view_detail;

namespace {

constexpr const char* kUnknownError = "Unknown Error, save you document under a different name before proceeding: in ";

// Guarded: the window may be gone by the time it is asked for.
QPointer<QWidget> g_lastLeftButtonWindow; // GUI thread
// The components' own menus running over the view.
std::atomic<int> g_componentMenus{0};

// One variable list per page event, made on its first use and kept for the program.
CVariableList& EventVariables(const char* event) {
    // The map is keyed by the event's text, so equal names share a list wherever the literal
    // stands. It has no lock and relies on calls from the GUI thread. A list keeps its values
    // between runs, so callers set each of the event's variables again before running the event.
    static std::map<std::string, std::unique_ptr<CVariableList>> lists;
    std::unique_ptr<CVariableList>& list = lists[event];
    if (!list) list = std::make_unique<CVariableList>(CVariableList::kOwnVariables);
    return *list;
}

void SetNumber(CVariableList& list, const char* name, double number) {
    // The name is declared on each call, including when an earlier run of the event already put it
    // in the list.
    list.DeclareVariable(name, 0, 0, 0);
    CValue value;
    value.SetNumber(number);
    list.SetVariableByName(name, value, nullptr, 1);
}

void SetLocation(CVariableList& list, int32_t x, int32_t y) {
    list.DeclareVariable("Loc", 0, 0, 0);
    CValue value;
    // Loc is one row of two numbers, x and then y: a press at (12, 30) gives 12 and 30. Button and
    // move events pass viewport coordinates, while the wheel and the context menu pass screen
    // coordinates.
    value.SetSize(1, 2, 1, false, true);
    value.SetNumberAt(x, 0, 0, 0, 0);
    value.SetNumberAt(y, 0, 0, 1, 0);
    list.SetVariableByName("Loc", value, nullptr, 1);
}

bool Held(uint32_t flags, uint32_t key) {
    return (flags & key) != 0;
}

// A mouse event's location and its message flags.
double RunMouseEvent(CControlDoc& document, const char* event, int32_t x, int32_t y, bool shift, bool ctrl) {
    CVariableList& list = EventVariables(event);
    SetLocation(list, x, y);
    SetNumber(list, "Shift", shift ? 1 : 0);
    SetNumber(list, "Ctrl", ctrl ? 1 : 0);
    // Callers that look at the result take any nonzero number as "handled" and skip their own
    // routing, so a handler that returns 0 lets the event go on.
    return RunPageEvent(document, event, list);
}

// The release and double-click rule: Shift only without Ctrl, Ctrl only without Shift.
double RunButtonEvent(CControlDoc& document, const char* event, uint32_t flags, QPoint point) {
    const bool shift = Held(flags, kMouseFlagShift), ctrl = Held(flags, kMouseFlagControl);
    // The two variables exclude each other: with Shift and Ctrl both held, the handler sees 0 for
    // both. The left press does not use this rule and passes both flags as they are.
    return RunMouseEvent(document, event, point.x(), point.y(), shift && !ctrl, ctrl && !shift);
}

double RunKeyEvent(CControlDoc& document, const char* event, const char* variable, uint32_t code,
                   Qt::KeyboardModifiers modifiers) {
    CVariableList& list = EventVariables(event);
    // The variable is called Char for OnChar and Key for the key events. Shift and Ctrl are
    // reported independently here, so both can be 1.
    SetNumber(list, variable, code);
    SetNumber(list, "Shift", modifiers & Qt::ShiftModifier ? 1 : 0);
    SetNumber(list, "Ctrl", modifiers & Qt::ControlModifier ? 1 : 0);
    return RunPageEvent(document, event, list);
}

// Reports an exception of a handler with its word: a message box (after the handler), or
// an alert for the handlers that must not flood the screen.
void ReportHandlerError(const char* word, bool asAlert) {
    const std::string text = std::string(kUnknownError) + word;
    if (asAlert) {
        PostAlert(text);
        return;
    }
    // The text is captured by value because the queued lambda runs from the event loop, after this
    // function has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [text] { AlertMessageBox(text, "", 0); }, Qt::QueuedConnection);
}

// Catches whatever the handler throws, so that no exception travels up through Qt's event
// dispatch. A return inside the passed lambda leaves only the lambda; the method that called
// Guarded carries on after it.
template <class Handler> void Guarded(const char* word, bool asAlert, Handler&& handler) {
    try {
        handler();
    } catch (...) {
        ReportHandlerError(word, asAlert);
    }
}

} // namespace

CControlViewInput::CControlViewInput(CControlView& view, CControlDoc& document) : m_view(view), m_document(document) {
    // The callback keeps a reference to the view, so the view must outlive the tracker's use of
    // it. CRect stores edges while QRect takes a position and a size, hence Width and Height.
    m_tracker.SetView(&document, [&view](const CRect& rect) {
        view.RequestFullRedraw();
        view.viewport()->update(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
    });
}

QWidget* CControlViewInput::LastLeftButtonWindow() {
    // Null before the first recorded press and again once the recorded window has been destroyed,
    // so callers must check it.
    return g_lastLeftButtonWindow;
}

void CControlViewInput::SetLastLeftButtonWindow(QWidget* window) {
    g_lastLeftButtonWindow = window;
}

void CControlViewInput::EnterComponentMenu() {
    // A count rather than a flag, so that overlapping menus work: FocusOut spares the focused
    // component until the last one has left. Each call needs its matching LeaveComponentMenu, or
    // the focus would never be cleared again.
    ++g_componentMenus;
}

void CControlViewInput::LeaveComponentMenu() {
    --g_componentMenus;
}

// --- Dispatch --------------------------------------------------------------------------------

bool CControlViewInput::HandleViewEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Every key, Tab included, reaches the page before focus handling takes it.
        if (event->type() == QEvent::KeyPress && m_tracker.IsTracking() &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Escape ends the drag with true, where a normal button release passes false. This is
            // tested before PreTranslateMessage, so neither the components nor the page events see
            // this key press.
            m_tracker.EndTrack(true);
            m_view.viewport()->update();
            return true;
        }
        if (PreTranslateMessage(event, 0)) return true;
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // A press that yields text runs both handlers, OnKeyDown first and then OnChar; an
            // arrow key has no text and runs only the first.
            OnKeyDown(key);
            if (!key->text().isEmpty()) OnChar(key);
        } else {
            OnKeyUp(static_cast<QKeyEvent*>(event));
        }
        // Key events are consumed even when nothing handled them, so the scroll area does not act
        // on them as well.
        return true;
    case QEvent::ShortcutOverride:
        // The keys of the editing commands follow the states of this moment.
        m_view.UpdateCommandStates();
        return false;
    default:
        return false;
    }
}

bool CControlViewInput::HandleViewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        uint32_t flags = WindowsMouseFlags(mouse->modifiers(), mouse->buttons());
        const QPoint point = mouse->position().toPoint();
        const bool left = mouse->button() == Qt::LeftButton;
        const bool edited = event->type() == QEvent::MouseMove || left;
        // In edit mode the Ctrl bit is inverted for moves and left-button events. A plain click
        // arrives with the bit set and takes the editing branch of EditOrRouteLButtonDown, while
        // Ctrl+click arrives without it and goes to the components. Everything downstream, page
        // event variables included, sees the inverted bit.
        if (edited && m_view.GetMode() == CControlView::kEditMode) flags ^= kMouseFlagControl;
        // Right and middle button events skip this filter; MouseWindowMessage has only move and
        // left-button messages to describe them with.
        if (edited && PreTranslateMessage(event, flags)) return true;
        if (event->type() == QEvent::MouseMove) {
            UpdateCursor(point);
            OnMouseMove(flags, point);
        } else if (left && event->type() == QEvent::MouseButtonPress) {
            OnLButtonDown(flags, point);
        } else if (left && event->type() == QEvent::MouseButtonRelease) {
            OnLButtonUp(flags, point);
        } else if (left) {
            OnLButtonDblClk(flags, point);
        } else if (mouse->button() == Qt::RightButton) {
            const char* name = event->type() == QEvent::MouseButtonPress     ? "OnRButtonDown"
                               : event->type() == QEvent::MouseButtonRelease ? "OnRButtonUp"
                                                                             : "OnRButtonDblClk";
            OnRightButton(name, flags, point);
            // Right-button events go on to the scroll area after their page event. A middle button
            // event matches none of these branches and is consumed below without a handler.
            return false;
        }
        return true;
    }
    case QEvent::Wheel:
        OnMouseWheel(static_cast<QWheelEvent*>(event));
        // The page event's result does not stop the wheel: the scroll area still receives it.
        return false;
    case QEvent::ContextMenu:
        OnContextMenu(static_cast<QContextMenuEvent*>(event));
        return true;
    default:
        return false;
    }
}

bool CControlViewInput::PreTranslateMessage(QEvent* event, uint32_t flags) {
    try {
        // Recorded before the filter runs, so the window is remembered even when a component
        // consumes the press. A double-click is a different event type and does not pass this
        // test.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            g_lastLeftButtonWindow = &m_view;
        // The components of the shown pages filter the message while nothing is selected.
        return OfferMessageToPages(event, flags);
    } catch (...) {
        // An alert instead of a message box, since this path runs for every mouse move. The
        // message then counts as consumed, so its normal handler does not run after a failed
        // filter.
        ReportHandlerError("pretranslate", true);
        return true;
    }
}

// --- Keyboard --------------------------------------------------------------------------------

void CControlViewInput::OnChar(QKeyEvent* event) {
    Guarded("Char", false, [&] {
        // The text can hold several UTF-16 units, and each makes the whole trip by itself: the
        // components' message filter, the page's OnChar event, the components' character handler,
        // and last the built-in keys. The first to take it ends the trip for that unit only.
        for (const QChar character : event->text()) {
            const uint32_t code = character.unicode();
            if (OfferCharMessageToPages(code, event)) continue;
            if (RunKeyEvent(m_document, "OnChar", "Char", code, event->modifiers()) != 0) continue;
            if (OfferCharToPages(code, event)) continue;
            // Space and Return become view commands only when neither the page nor a component
            // wanted them. Return does so only outside runtime mode; in runtime mode it falls
            // through to the speed keys.
            if (code == ' ') {
                emit m_view.CommandRequested(CControlView::kDoActionCommand);
                continue;
            }
            if (!IsRuntimeMode() && code == '\r') {
                emit m_view.CommandRequested(CControlView::kPropertiesCommand);
                continue;
            }
            if (m_document.HandleSpeedKey(QString(character).toStdString(),
                                          event->modifiers() & Qt::ControlModifier))
                m_view.viewport()->update();
        }
    });
}

void CControlViewInput::OnKeyDown(QKeyEvent* event) {
    Guarded("keydown", false, [&] {
        // The result is dropped, so a page handler for OnKeyDown cannot suppress the OnChar that
        // follows. Components have already been offered the key press through PreTranslateMessage.
        RunKeyEvent(m_document, "OnKeyDown", "Key", VirtualKeyCode(event), event->modifiers());
    });
}

void CControlViewInput::OnKeyUp(QKeyEvent* event) {
    Guarded("keyup", false, [&] {
        const uint32_t key = VirtualKeyCode(event);
        // Unlike OnKeyDown, a nonzero result here keeps the release from the components' key-up
        // handler.
        if (RunKeyEvent(m_document, "OnKeyUp", "Key", key, event->modifiers()) != 0) return;
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        if (m_document.OnKeyUpPages(key, 1, KeyMessageFlags(event), modifiers & Qt::ShiftModifier,
                                    modifiers & Qt::ControlModifier))
            m_view.viewport()->update();
    });
}

// --- Mouse -----------------------------------------------------------------------------------

void CControlViewInput::OnLButtonDown(uint32_t flags, QPoint point) {
    Guarded("LButtonDown", false, [&] {
        // The view takes the focus before the page event runs, so it has it even when the event
        // consumes the press.
        m_view.setFocus(Qt::MouseFocusReason);
        const int32_t x = point.x(), y = point.y();
        // The flags are those after the edit-mode inversion, so a plain click in edit mode reports
        // Ctrl as 1 to the page.
        if (RunMouseEvent(m_document, "OnLButtonDown", x, y, Held(flags, kMouseFlagShift), Held(flags, kMouseFlagControl)) == 0)
            EditOrRouteLButtonDown(flags, x, y);
        m_view.viewport()->update();
    });
}

void CControlViewInput::EditOrRouteLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    if (IsRuntimeMode()) {
        // The selection is emptied before the press is routed; the components' message filter
        // works only while nothing is selected.
        m_document.GetSelection().Clear();
        m_document.OnLButtonDownPages(x, y, flags);
        return;
    }
    // Placing a component does not end the press. The code goes on below, and the same press is
    // then routed or hit-tested like any other.
    if (m_pendingType != 0) {
        CreatePendingComponent(x, y);
        SetTrackerToSelection();
        m_document.SetModifiedFlag();
        m_view.RequestRedraw();
    }
    const bool shift = Held(flags, kMouseFlagShift);
    // Without the Ctrl bit the press belongs to the components, even in development mode. Because
    // of the inversion, that means Ctrl+click in edit mode and a plain click in the other modes.
    if (!Held(flags, kMouseFlagControl)) {
        m_document.GetSelection().Clear();
        m_document.OnLButtonDownPages(x, y, flags);
        return;
    }
    // With Shift, the first hit test passes false as its last argument, and an answer of 4 starts
    // the rubber band at once. The second hit test, which passes true, is then never reached.
    if (shift && m_document.HitTestSelect(x, y, true, false) == 4) {
        StartRubberBand(QPoint(x, y));
        return;
    }
    switch (m_document.HitTestSelect(x, y, shift, true)) {
    case 1:
    case 2:
    case 3:
        if (SetTrackerToSelection()) {
            // The rectangles are saved before the drag begins, while the components still stand at
            // their old places. A movement lock prevents the drag but still leaves the frame
            // around the selection.
            m_document.SaveComponentRects();
            if (!m_movementLock) m_tracker.BeginTrack(CPoint{x, y});
        }
        break;
    case 0:
    case 4:
        StartRubberBand(QPoint(x, y));
        break;
    default:
        break;
    }
}

void CControlViewInput::StartRubberBand(QPoint point) {
    // The band starts empty, with both corners on the press point. Only right and bottom follow
    // the mouse, so they can lie left of or above the start until the release normalizes the
    // rectangle.
    m_rubberBand = CRect(point.x(), point.y(), point.x(), point.y());
    m_rubberBandActive = true;
}

bool CControlViewInput::SetTrackerToSelection() {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // Without a selection the frame keeps its previous rectangle, so callers must heed the false
    // result.
    if (!m_document.GetSelectionBounds(left, top, right, bottom)) return false;
    m_tracker.m_rect = CRect(left, top, right, bottom);
    m_tracker.m_rectLast = m_tracker.m_rect;
    return true;
}

void CControlViewInput::OnMouseMove(uint32_t flags, QPoint point) {
    try {
        // While the frame is dragged, moves belong to it alone: no page event runs and
        // RouteMouseMove is not called.
        if (m_tracker.IsTracking()) {
            m_tracker.TrackTo(CPoint{point.x(), point.y()});
            return;
        }
        // Moves report Shift and Ctrl as 0 whatever keys are held.
        if (RunMouseEvent(m_document, "OnMouseMove", point.x(), point.y(), false, false) != 0) return;
        if (!IsRuntimeMode() && m_rubberBandActive) {
            m_rubberBand.right = point.x();
            m_rubberBand.bottom = point.y();
            m_view.viewport()->update();
        }
        RouteMouseMove(flags, point.x(), point.y());
    } catch (...) {
        ReportHandlerError("Mouse Move", true);
    }
}

void CControlViewInput::OnLButtonUp(uint32_t flags, QPoint point) {
    // A release that arrives while an earlier one is still being handled, for instance from an
    // event loop run by a page handler, is dropped. The guard object clears the flag on every way
    // out.
    if (m_inLButtonUp) return;
    m_inLButtonUp = true;
    struct SGuard {
        bool& flag;
        ~SGuard() { flag = false; }
    } guard{m_inLButtonUp};
    Guarded("LButtonUp", false, [&] {
        // A drag of the selection frame ends with its release, which goes no further.
        if (m_tracker.IsTracking()) {
            m_tracker.EndTrack(false);
            return;
        }
        if (RunButtonEvent(m_document, "OnLButtonUp", flags, point) != 0) return;
        const bool shift = Held(flags, kMouseFlagShift), ctrl = Held(flags, kMouseFlagControl);
        if (!IsRuntimeMode() && m_rubberBandActive) {
            m_rubberBandActive = false;
            // A drag from (100, 80) up to (40, 20) is turned into left 40, top 20, right 100,
            // bottom 80 before the selection is made.
            m_rubberBand.NormalizeRect();
            if (m_document.SelectInRect(m_rubberBand, shift && !ctrl)) SetTrackerToSelection();
            m_view.viewport()->update();
        }
        // Only a release with the Ctrl bit and no Shift is withheld from the components. In edit
        // mode that is a plain release, the counterpart of a press that went to editing.
        if (!(ctrl && !shift)) m_document.OnLButtonUpPages(point.x(), point.y(), flags);
    });
}

void CControlViewInput::OnLButtonDblClk(uint32_t flags, QPoint point) {
    Guarded("LButtonDClick", false, [&] {
        if (RunButtonEvent(m_document, "OnLButtonDblClk", flags, point) == 0 && !IsRuntimeMode())
            m_document.OnLButtonDblClkPages(point.x(), point.y(), flags);
    });
}

void CControlViewInput::OnRightButton(const char* eventName, uint32_t flags, QPoint point) {
    // The names are compared as strings, since comparing the pointers would not compare their
    // text. The word serves only the error report.
    const char* word = std::string(eventName) == "OnRButtonDown" ? "RButtonDown"
                       : std::string(eventName) == "OnRButtonUp" ? "RButttonUp"
                                                                 : "RButtonDClick";
    Guarded(word, false, [&] { RunButtonEvent(m_document, eventName, flags, point); });
}

void CControlViewInput::OnMouseWheel(QWheelEvent* event) {
    Guarded("mousewheel", false, [&] {
        CVariableList& list = EventVariables("OnMouseWheel");
        const QPoint screen = event->globalPosition().toPoint();
        // The wheel reports the screen position, not a viewport point as the button events do.
        SetLocation(list, screen.x(), screen.y());
        // Only vertical turning is reported. Qt counts in eighths of a degree, so one notch of a
        // common wheel gives 120 or -120.
        SetNumber(list, "Delta", event->angleDelta().y());
        RunPageEvent(m_document, "OnMouseWheel", list);
    });
}

void CControlViewInput::OnContextMenu(QContextMenuEvent* event) {
    Guarded("context menu", false, [&] {
        const QPoint screen = event->globalPos();
        CVariableList& list = EventVariables("OnContextMenu");
        SetLocation(list, screen.x(), screen.y());
        SetNumber(list, "Shift", event->modifiers() & Qt::ShiftModifier ? 1 : 0);
        SetNumber(list, "Ctrl", event->modifiers() & Qt::ControlModifier ? 1 : 0);
        if (RunPageEvent(m_document, "OnContextMenu", list) != 0) return;
        // Kept apart from the routed coordinates because RouteContextMenu needs the real position
        // even when the components are given (-1, -1).
        m_contextPoint = screen;
        // The menu key gives the components no point: they see (-1, -1).
        if (event->reason() == QContextMenuEvent::Keyboard)
            RouteContextMenu(-1, -1);
        else
            RouteContextMenu(screen.x(), screen.y());
    });
}

void CControlViewInput::UpdateCursor(QPoint point) {
    Guarded("setcursor", false, [&] {
        // The order sets the priority: a hidden cursor beats the frame's, the frame's beats a
        // component's, and with none of them the viewport falls back to its default.
        if (IsCursorHidden()) {
            m_view.viewport()->setCursor(Qt::BlankCursor);
            return;
        }
        if (m_tracker.SetCursor(*m_view.viewport(), CPoint{point.x(), point.y()})) return;
        if (SetCursorFromPages(point.x(), point.y())) return;
        m_view.viewport()->unsetCursor();
    });
}

void CControlViewInput::FocusOut(QFocusEvent* event) {
    // A menu opening over the view (a component's context menu, the menu bar) leaves the
    // focused component its focus: the menu's command is meant for it.
    const Qt::FocusReason reason = event->reason();
    // Every condition must hold before the focus is cleared. The counter covers the menus
    // announced through EnterComponentMenu, in case neither the focus reason nor Qt's active popup
    // reveals them.
    if (reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason && !QApplication::activePopupWidget() &&
        g_componentMenus.load() == 0)
        Guarded("killfocus", false, [&] { m_document.ClearFocus(); });
}

// --- Routing to the components of the shown pages -----------------------------------------

bool CControlViewInput::OfferMessageToPages(QEvent* event, uint32_t flags) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return m_document.FilterMessagePages(KeyWindowMessage(static_cast<QKeyEvent*>(event), &m_view));
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return m_document.FilterMessagePages(MouseWindowMessage(static_cast<QMouseEvent*>(event), flags, &m_view));
    default:
        return false;
    }
}

bool CControlViewInput::OfferCharMessageToPages(uint32_t character, QKeyEvent* event) {
    SWindowMessage message;
    message.window = &m_view;
    message.message = kMsgChar;
    message.key = character;
    message.repeat = 1;
    message.flags = KeyMessageFlags(event);
    return m_document.FilterMessagePages(message);
}

bool CControlViewInput::OfferCharToPages(uint32_t character, QKeyEvent* event) {
    return m_document.OfferCharToPages(character, 1, KeyMessageFlags(event));
}

void CControlViewInput::RouteMouseMove(uint32_t flags, int32_t x, int32_t y) {
    // The routing returns a text, which goes to the status pane when frame services are available
    // and is otherwise dropped.
    const std::string position = m_document.OnMouseMovePages(x, y, flags);
    if (IFrameServices* frame = IFrameServices::Get()) frame->SetStatusPaneText(QString::fromStdString(position));
}

void CControlViewInput::RouteContextMenu(int32_t screenX, int32_t screenY) {
    // The page point is where the menu was asked for, also for the menu key.
    const QPoint client = m_view.viewport()->mapFromGlobal(m_contextPoint);
    m_document.OnContextMenuPages(m_view.GetMode(), screenX, screenY, client.x(), client.y());
    // Where no component lies, the runtime layout offers its system menu: a road to it
    // that no window manager takes.
    if (IsRuntimeMode() && m_document.HitTestSelect(client.x(), client.y(), false, false) == 0)
        if (IFrameServices* frame = IFrameServices::Get()) frame->ShowRuntimeMenu(m_contextPoint);
}

// The point is not used: the components are asked for a cursor without it.
bool CControlViewInput::SetCursorFromPages(int32_t, int32_t) {
    int32_t cursor = 0;
    if (!m_document.OnSetCursorPages(cursor, 1, 0x0200)) return false;
    m_view.viewport()->setCursor(CControlView::AppCursor(cursor));
    return true;
}

void CControlViewInput::CreatePendingComponent(int32_t x, int32_t y) {
    const int type = m_pendingType;
    // The type is cleared before the component is created, so a press handled during creation, or
    // an exception from it, cannot lead to a second placement.
    m_pendingType = 0;
    m_document.CreateComponentAt(type, CRect(x, y, x + 250, y + 250));
}
