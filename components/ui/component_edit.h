#pragma once
// The editor an edit box lays over its box: a QLineEdit for the single-line and password
// kinds (password echo), a QPlainTextEdit for the multi-line kind, a hidden child of a
// page window. Every key press first runs the document's "OnKeyDown" event with "Key" (the
// page view's key numbers), "Shift" and "Ctrl", read-only editors included; Enter in a
// single-line editor that is not read-only then hands the owner the text and the Enter.
// Keys the editor takes go no further (to the page view behind it). Every change of the
// text reaches the owner. GUI thread only; the widget goes with its parent window too,
// after which the editor answers as one without a window.
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <string>

#include "components/hosted_controls.h"

class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;

class CComponentEdit : public CHostedEdit {
public:
    CComponentEdit(QWidget* host, uint32_t style, CHostedEditOwner& owner);
    // The widget goes (later, when not on the GUI thread) and calls back no more.
    ~CComponentEdit() override;
    CComponentEdit(const CComponentEdit&) = delete;
    CComponentEdit& operator=(const CComponentEdit&) = delete;

    QWidget* Parent() const override;
    bool HasFocus() const override;
    void TakeFocus() override;
    void Place(const CRect& rect, bool shown) override;
    void SetFont(const std::string& face, int height) override;
    void SendMouse(const SWindowMessage& message, int32_t x, int32_t y, const CRect& fallback) override;
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    bool IsModified() const override;
    void SetReadOnly(bool readOnly) override;
    void SetColors(uint32_t back, uint32_t text, bool whileReadOnly) override;

    // The widget (tests and the widgets' own handlers).
    QWidget* Widget() const { return m_widget; }
    bool IsMultiLine() const { return m_multiLine; }

    // What a key press does before the widget's own handling.
    void BeforeKey(QKeyEvent* event);
    // The text changed.
    void TextChanged();

private:
    void ApplyColors();
    // Shown over the last place (or the fallback) and focused.
    void ShowForInput(const CRect& fallback);

    CHostedEditOwner* m_owner;
    bool m_multiLine;
    QPointer<QWidget> m_widget;
    QPointer<QLineEdit> m_line;
    QPointer<QPlainTextEdit> m_lines;
    bool m_readOnly = false;
    uint32_t m_back = 0xFFFFFF, m_text = 0, m_readOnlyBack = 0xFFFFFF, m_readOnlyText = 0;
    QRect m_place;
    std::string m_face; // the font last given
    int m_height = 0;
};

// What the hosted editors' widgets share: the bold font of a face and pixel height; the
// place over the window, shown on top or hidden; deletion now on the GUI thread, else
// later on it.
void SetBoldFont(QWidget& widget, const std::string& face, int height);
void PlaceEditorWidget(QWidget& widget, const QRect& place, bool shown);
void DeleteEditorWidget(QWidget* widget);

// Sends a mouse message to the widget's child under the point (the text area of an edit,
// the line of a picker), at the point made relative to that child.
void SendMouseToWidget(QWidget& widget, const SWindowMessage& message, int32_t x, int32_t y);

// The document's "OnKeyDown" event for a key pressed in an editor of a screen component:
// "Key", "Shift" and "Ctrl" in one variable list kept for the program (GUI thread).
void RunComponentKeyDown(QKeyEvent* event);
