/*
 * Translates Qt mouse and key events into Windows-style codes, flags and messages for the page
 * components. The two message builders fill an SWindowMessage: the key one obtains its code and
 * flags from the helpers here, while the mouse one takes its flags from the caller, who may have
 * altered them since WindowsMouseFlags made them. The functions keep no state.
 */
#include "pages/ui/control_view_input_keys.h"

#include <utility>

uint32_t WindowsMouseFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    uint32_t flags = 0;
    // Qt's buttons() leaves out the button just released, so a left release carries no left-button
    // bit unless the caller adds it.
    if (buttons & Qt::LeftButton) flags |= kMouseFlagLeftButton;
    if (buttons & Qt::RightButton) flags |= kMouseFlagRightButton;
    if (buttons & Qt::MiddleButton) flags |= kMouseFlagMiddleButton;
    if (modifiers & Qt::ShiftModifier) flags |= kMouseFlagShift;
    if (modifiers & Qt::ControlModifier) flags |= kMouseFlagControl;
    return flags;
}

uint32_t VirtualKeyCode(const QKeyEvent* event) {
    const int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // Keypad digits have codes of their own and must be caught before the plain digits: keypad 5
    // gives 0x65, the main row's 5 gives 0x35.
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return 0x60 + (key - Qt::Key_0);
    // Qt's letter and digit values equal the uppercase ASCII codes, so they pass unchanged; the A
    // key is 0x41 with or without Shift.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint32_t>(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint32_t>(key);
    // F5 lies four past F1 and gives 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    static constexpr std::pair<int, uint32_t> kKeys[] = {
        {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Backtab, 0x09},   {Qt::Key_Return, 0x0D},
        {Qt::Key_Enter, 0x0D},     {Qt::Key_Shift, 0x10},    {Qt::Key_Control, 0x11},   {Qt::Key_Alt, 0x12},
        {Qt::Key_Pause, 0x13},     {Qt::Key_CapsLock, 0x14}, {Qt::Key_Escape, 0x1B},    {Qt::Key_Space, 0x20},
        {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},
        {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},       {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},
        {Qt::Key_Print, 0x2C},     {Qt::Key_Insert, 0x2D},   {Qt::Key_Delete, 0x2E},    {Qt::Key_Help, 0x2F},
        {Qt::Key_Meta, 0x5B},      {Qt::Key_Menu, 0x5D},     {Qt::Key_NumLock, 0x90},   {Qt::Key_ScrollLock, 0x91},
        {Qt::Key_Asterisk, '8'},   {Qt::Key_Plus, 0xBB},     {Qt::Key_Comma, 0xBC},     {Qt::Key_Minus, 0xBD},
        {Qt::Key_Period, 0xBE},    {Qt::Key_Slash, 0xBF},    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_Semicolon, 0xBA},
        {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_BracketRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
        {Qt::Key_Equal, 0xBB},
    };
    // This must precede the table, where plus is the main key's 0xBB instead of the keypad's 0x6B.
    // Other keypad keys, such as Enter, fall through to the table.
    if (keypad) {
        switch (key) {
        case Qt::Key_Asterisk: return 0x6A;
        case Qt::Key_Plus: return 0x6B;
        case Qt::Key_Minus: return 0x6D;
        case Qt::Key_Period: return 0x6E;
        case Qt::Key_Slash: return 0x6F;
        default: break;
        }
    }
    for (const auto& [qtKey, code] : kKeys)
        if (qtKey == key) return code;
    // Qt names a shifted key by its symbol; the key number is the key's own, the symbol's
    // unshifted key on the US layout (Shift+1 is the key "1", Shift+, the key ",").
    static constexpr std::pair<int, uint32_t> kShifted[] = {
        {Qt::Key_Exclam, '1'},      {Qt::Key_At, '2'},         {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
        {Qt::Key_Percent, '5'},     {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_ParenLeft, '9'},
        {Qt::Key_ParenRight, '0'},  {Qt::Key_Underscore, 0xBD}, {Qt::Key_Colon, 0xBA},    {Qt::Key_QuoteDbl, 0xDE},
        {Qt::Key_Less, 0xBC},       {Qt::Key_Greater, 0xBE},    {Qt::Key_Question, 0xBF}, {Qt::Key_AsciiTilde, 0xC0},
        {Qt::Key_BraceLeft, 0xDB},  {Qt::Key_Bar, 0xDC},        {Qt::Key_BraceRight, 0xDD},
    };
    for (const auto& [qtKey, code] : kShifted)
        if (qtKey == key) return code;
    // Zero means the key has no code here; callers pass it on unchecked.
    return 0;
}

uint32_t KeyMessageFlags(const QKeyEvent* event) {
    // Only auto-repeat is marked; the repeat count in the messages stays 1.
    return event->isAutoRepeat() ? 0x40000000u : 0u;
}

SWindowMessage KeyWindowMessage(const QKeyEvent* event, QWidget* window) {
    SWindowMessage message;
    message.window = window;
    message.message = event->type() == QEvent::KeyPress ? kMsgKeyDown : kMsgKeyUp;
    message.key = VirtualKeyCode(event);
    message.repeat = 1;
    message.flags = KeyMessageFlags(event);
    return message;
}

SWindowMessage MouseWindowMessage(const QMouseEvent* event, uint32_t flags, QWidget* window) {
    SWindowMessage message;
    message.window = window;
    // The button is not examined, so callers must pass only moves and left-button events. Any type
    // not named here becomes a double-click.
    message.message = event->type() == QEvent::MouseMove           ? kMsgMouseMove
                      : event->type() == QEvent::MouseButtonPress   ? kMsgLButtonDown
                      : event->type() == QEvent::MouseButtonRelease ? kMsgLButtonUp
                                                                    : kMsgLButtonDblClk;
    message.flags = flags;
    const QPoint at = event->position().toPoint();
    message.x = at.x();
    message.y = at.y();
    return message;
}
