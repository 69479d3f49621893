#pragma once
// Qt input in the form the page events and the components compare: the message key
// flags and the virtual-key codes of the platform the documents were written on.
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstdint>

#include "pages/window_message.h"

constexpr uint32_t kMouseFlagMiddleButton = 0x0010;

// The flags of a mouse message from the keyboard modifiers and the buttons held.
uint32_t WindowsMouseFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
// The virtual-key code of a key event: letters and digits as their upper-case characters,
// the function, cursor, editing and keypad keys by their codes; 0 for a key without one.
uint32_t VirtualKeyCode(const QKeyEvent* event);
// The key message's flags: the repeat bit (bit 30) for an auto-repeated key.
uint32_t KeyMessageFlags(const QKeyEvent* event);
// The key-down or key-up message of a key event, as it reached `window`.
SWindowMessage KeyWindowMessage(const QKeyEvent* event, QWidget* window);
// The mouse-move or left-button message of a mouse event with the given flags.
SWindowMessage MouseWindowMessage(const QMouseEvent* event, uint32_t flags, QWidget* window);
