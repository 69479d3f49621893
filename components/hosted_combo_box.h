#pragma once
// The drop-down list that the combo box component lays over a page window while an
// operator chooses. The runtime sees it only through this interface; the window library
// makes it (a hidden child of the page window) and installs its maker when it loads.
// Without a maker (a program without windows) a combo box only draws its closed look.
//
// Threads: GUI thread only. This header includes no Qt.
#include <memory>
#include <string>

#include "pages/gdi_types.h"
#include "pages/window_message.h"

class QWidget;
class CComboBoxComponent;

class CHostedComboBox {
public:
    virtual ~CHostedComboBox() = default;
    virtual void ResetContent() = 0;
    virtual void AddString(const std::string& text) = 0;
    // Selects the entry whose text equals the text exactly; nothing changes without one.
    virtual void SelectExact(const std::string& text) = 0;
    // The selected entry's text, "" without a selection.
    virtual std::string GetWindowText() const = 0;
    virtual bool HasFocus() const = 0;
    // Hidden, unless its list is open (closing the list hides it).
    virtual void Hide() = 0;
    // Lies over the rectangle of its window's pixels, shown or not as it was, not repainted.
    virtual void Move(const CRect& rect) = 0;
    // A mouse message from the window at a point relative to the control's top-left
    // corner; a press shows the control and opens its list.
    virtual void SendMouse(const SWindowMessage& message, int32_t x, int32_t y) = 0;
};

class CHostedComboBoxes {
public:
    virtual ~CHostedComboBoxes() = default;
    // The page view, or null without one.
    virtual QWidget* PageView() = 0;
    // Gives the keyboard focus to the window.
    virtual void FocusWindow(QWidget* window) = 0;
    // A hidden drop-down list, child of the window, that reports a picked entry to the
    // owner's SelectChoice.
    virtual std::unique_ptr<CHostedComboBox> Create(QWidget* window, CComboBoxComponent& owner) = 0;
};

// Installs the maker (null removes it); it must outlive its use.
void SetHostedComboBoxes(CHostedComboBoxes* maker);
CHostedComboBoxes* GetHostedComboBoxes();
