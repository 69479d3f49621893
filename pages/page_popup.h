#pragma once
// The window in which a page is shown on its own, modal or modeless. The window library
// makes it (the runtime sees no widgets): it registers a factory, and a page asks for its
// window the first time it opens a popup and keeps it for its life. GUI thread only.
//
// This header includes no Qt.
#include <memory>

#include "pages/gdi_types.h"

class CPage;

class CPagePopup {
public:
    virtual ~CPagePopup() = default;
    // Whether the window is open (created and shown).
    virtual bool IsOpen() const = 0;
    // Opens the window with the page name as its title, at the requested rectangle (right
    // -1: centred on the screen at the size of the page's components), refusing its close
    // box when noClose. A modal window returns when it is closed.
    virtual void Open(bool modal, const CRect& requested, bool noClose) = 0;
    // An open window moves to the rectangle.
    virtual void MoveTo(const CRect& rect) = 0;
    // Stops the drawing (a running background draw has ended when it returns), ends the
    // dialog and destroys the window.
    virtual void Close() = 0;
    // Redraws the rectangle of an open window (page pixels).
    virtual void Invalidate(const CRect& rect) = 0;

    // Any thread, as the page goes: the window stops drawing and no longer reaches the
    // page. Dispose must follow, on the GUI thread.
    virtual void PageGoing() = 0;
    // GUI thread: closes the window when it is open and deletes this object (once a modal
    // run of it has returned).
    virtual void Dispose() = 0;
};

using PagePopupFactory = std::unique_ptr<CPagePopup> (*)(CPage& page);
// The window library's maker of popup windows; without one a page opens none.
void SetPagePopupFactory(PagePopupFactory factory);
