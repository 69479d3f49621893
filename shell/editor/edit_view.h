#pragma once
#include <string>

// What the editor control asks of the window that shows it. A widget implements it; tests
// fake it. Every operation has a harmless answer for a view that cannot tell.
class IQREditView {
public:
    virtual ~IQREditView() = default;
    // A warning sound: 0 for a refused change, 16 (the hand icon's) for a text not found.
    virtual void Beep(int kind) = 0;
    // The text of the status pane that shows the caret's line and column.
    virtual void SetStatusText(const std::string& text) = 0;
    virtual bool HasFocus() const { return true; }
    // Whether Ctrl is held now (no, when the view cannot tell).
    virtual bool IsCtrlDown() const { return false; }
    // Drawing off, or on again (the whole window is then drawn once).
    virtual void SetRedraw(bool on) = 0;
    // Whether a key press is waiting to be handled (no, when the view cannot tell).
    virtual bool IsKeyWaiting() const { return false; }
    // The client position of the character at the position; false when the view cannot
    // tell (the control then takes the range as fully shown).
    virtual bool PosFromChar(int position, int& x, int& y) const {
        (void)position;
        x = y = 0;
        return false;
    }
    virtual int GetClientWidth() const { return 0; }
    virtual void ScrollCaret() {}
    virtual std::string GetClipboardText() = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    virtual void SetWaitCursor(bool on) { (void)on; }
    // The owning document has unsaved changes.
    virtual void SetDocumentModified() = 0;
    // Tells the user why the editor did not do what was asked.
    virtual void ShowWarning(const std::string& text) { (void)text; }
};
