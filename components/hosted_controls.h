#pragma once
// The editors that the edit boxes and the date and time component lay over a page window
// while an operator works with them. The runtime sees them only through these interfaces;
// the window library makes them (hidden children of a page window) and installs its maker
// when it loads. Without a maker (a program without windows) a component has no editor and
// only draws its appearance.
//
// Threads: every call here runs on the GUI thread (the page windows' own paints, their
// input and the editors' notifications); the maker itself may be read from any thread.
//
// This header includes no Qt.
#include <cstdint>
#include <memory>
#include <string>

#include "pages/gdi_types.h"
#include "pages/window_message.h"

class QWidget;

// The messages the hosted editors take from their window: the mouse's (key messages are
// not read, as the focused editor takes its keys itself).
inline bool IsMouseMessage(uint32_t message) {
    return message == kMsgMouseMove || message == kMsgLButtonDown || message == kMsgLButtonUp ||
           message == kMsgLButtonDblClk;
}

// What a hosted editor has in common: a place over its window, the keyboard focus and
// mouse messages handed on from the window.
class CHostedControl {
public:
    virtual ~CHostedControl() = default;
    // The window the editor is a child of.
    virtual QWidget* Parent() const = 0;
    virtual bool HasFocus() const = 0;
    virtual void TakeFocus() = 0;
    // The editor lies over the rectangle (the parent's pixels), shown and on top, or hidden.
    virtual void Place(const CRect& rect, bool shown) = 0;
    // The bold font of that height and face.
    virtual void SetFont(const std::string& face, int height) = 0;
    // A mouse message from the parent window at a point relative to the editor's top-left
    // corner. A press on a hidden editor shows it first (at its last place, else at
    // `fallback`) and gives it the focus, as a click on the box gives it to the editor.
    virtual void SendMouse(const SWindowMessage& message, int32_t x, int32_t y, const CRect& fallback) = 0;
};

// The edit boxes' side of their editor.
class CHostedEdit;
class CHostedEditOwner {
public:
    virtual ~CHostedEditOwner() = default;
    // Every change of the editor's text (typed, edited, pasted or set), with its whole text.
    virtual void OnEditText(const std::string& text) = 0;
    // Enter in a single-line editor that is not read-only, after OnEditText of its text.
    virtual void OnEditEnter(CHostedEdit& edit) = 0;
};

class CHostedEdit : public CHostedControl {
public:
    // Line breaks are "\r\n" both ways, as the edit boxes keep them.
    virtual std::string GetText() const = 0;
    // Clears the modified flag; the owner hears the new text.
    virtual void SetText(const std::string& text) = 0;
    // The text was changed by the operator since it was last set.
    virtual bool IsModified() const = 0;
    virtual void SetReadOnly(bool readOnly) = 0;
    // Background and text colours (0x00BBGGRR): the ordinary pair, or the pair used while
    // read-only.
    virtual void SetColors(uint32_t back, uint32_t text, bool whileReadOnly) = 0;
};

// The date and time component's side of its pickers.
class CHostedDateTime;
class CHostedDateTimeOwner {
public:
    virtual ~CHostedDateTimeOwner() = default;
    // The operator changed the picker's value.
    virtual void OnPickerChanged(CHostedDateTime& picker) = 0;
};

class CHostedDateTime : public CHostedControl {
public:
    // The value as seconds since 1970 (UTC), shown in local time; setting it notifies nobody.
    virtual int64_t GetTime() const = 0;
    virtual void SetTime(int64_t time) = 0;
    // The display format in the picker format's letters (d, M, y, h, H, m, s, t and quotes).
    virtual void SetFormat(const std::string& format) = 0;
};

class CHostedControls {
public:
    virtual ~CHostedControls() = default;
    // The edit styles of the three edit box kinds.
    static constexpr uint32_t kMultiLineStyle = 1073745988u;
    static constexpr uint32_t kSingleLineStyle = 1073741952u;
    static constexpr uint32_t kPasswordStyle = 1073741984u;
    static constexpr uint32_t kMultiLineBit = 0x4, kPasswordBit = 0x20;

    // The window editors are made in for a page window (a scrolling window's client area),
    // or null for none.
    virtual QWidget* HostOf(QWidget* window) = 0;
    // The page view's host window, or null without a page view.
    virtual QWidget* PageViewHost() = 0;
    // Gives the keyboard focus to the window (a press outside an editor).
    virtual void FocusWindow(QWidget* window) = 0;
    // A hidden editor of the style, child of the host window.
    virtual std::unique_ptr<CHostedEdit> CreateEdit(QWidget* host, uint32_t style, CHostedEditOwner& owner) = 0;
    // A hidden picker of the time (with up-down buttons) or of the long date (with a
    // calendar), child of the host window.
    virtual std::unique_ptr<CHostedDateTime> CreateDateTime(QWidget* host, bool timePicker,
                                                            CHostedDateTimeOwner& owner) = 0;
};

// Installs the maker (null removes it); it must outlive its use.
void SetHostedControls(CHostedControls* controls);
CHostedControls* GetHostedControls();

// The page window whose own paint draws through the context, else null (any other draw:
// page images, print, PDF, another thread).
class CDC;
QWidget* PaintWindowOf(CDC& dc);
