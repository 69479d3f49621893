#pragma once
#include <cstdint>

class QWidget;

// The key and button flags that mouse messages carry.
constexpr uint32_t kMouseFlagLeftButton = 1;
constexpr uint32_t kMouseFlagRightButton = 2;
constexpr uint32_t kMouseFlagShift = 4;
constexpr uint32_t kMouseFlagControl = 8;

// The kinds of window message that the page view and the popup page window offer to the
// components of their pages before they handle them themselves.
enum EWindowMessage : uint32_t {
    kMsgKeyDown = 0x0100,
    kMsgKeyUp = 0x0101,
    kMsgChar = 0x0102,
    kMsgMouseMove = 0x0200,
    kMsgLButtonDown = 0x0201,
    kMsgLButtonUp = 0x0202,
    kMsgLButtonDblClk = 0x0203,
};

// One window message, as the windows translate their input for the components.
struct SWindowMessage {
    uint32_t message = 0; // an EWindowMessage
    // Mouse messages: the kMouseFlag... bits; key and character messages: the key data.
    uint32_t flags = 0;
    // Key messages: the virtual-key code; characters: the character code.
    uint32_t key = 0;
    uint32_t repeat = 0;
    // Mouse messages: the point in the window's client pixels.
    int32_t x = 0;
    int32_t y = 0;
    // The window the message came to (the page view or a popup page window); the runtime
    // only hands it on, to the components that lay a control of their own over it.
    QWidget* window = nullptr;
};
