#pragma once
// Qt input in the form pages and components compare: message key flags and virtual-key
// codes.
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstdint>

#include "pages/window_message.h"

// The hit-test code of the client area and the mouse-move message, for the page's cursor.
constexpr uint32_t kHitClient = 1, kMouseMoveMessage = 0x0200;

inline uint32_t PopupMouseFlags(const QMouseEvent* event) {
    uint32_t flags = 0;
    if (event->buttons() & Qt::LeftButton) flags |= kMouseFlagLeftButton;
    if (event->buttons() & Qt::RightButton) flags |= kMouseFlagRightButton;
    if (event->modifiers() & Qt::ShiftModifier) flags |= kMouseFlagShift;
    if (event->modifiers() & Qt::ControlModifier) flags |= kMouseFlagControl;
    if (event->buttons() & Qt::MiddleButton) flags |= 0x0010;
    return flags;
}

// The repeat bit (bit 30) of an auto-repeated key.
inline uint32_t PopupKeyFlags(const QKeyEvent* event) { return event->isAutoRepeat() ? 1u << 30 : 0; }

// Letters and digits as their upper-case characters, the common editing, cursor and
// function keys by their codes; 0 for a key without one.
inline uint32_t PopupKeyCode(const QKeyEvent* event) {
    const int key = event->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}
