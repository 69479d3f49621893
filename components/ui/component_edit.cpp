/*
 * Lays a Qt text editor over a page window for an edit box, and holds the helpers it shares with
 * the other hosted editors. Mouse messages come in through SendMouse, which shows and focuses the
 * editor on a press and then replays the message as a Qt event. Key presses reach BeforeKey ahead
 * of Qt's own handling, and text changes go through TextChanged to the owner. Either m_line or
 * m_lines is set, never both, and m_widget points to the same widget; all are QPointers that turn
 * null when the parent window deletes it.
 */
#include "components/ui/component_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/value.h"
#include "pages/kv_dc.h"
#include "pages/ui/control_view_input_keys.h"
#include "platform/thread.h"
#include "scripting/variable_list.h"

namespace {

// The two widgets: each hands its key presses to the editor first and keeps them.
template <class Base> class CEditWidget : public Base {
public:
    CEditWidget(QWidget* parent, CComponentEdit* edit) : Base(parent), m_edit(edit) {}
    CComponentEdit* m_edit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // m_edit is null once the editor object is gone while its widget still waits for deletion;
        // keys then get Qt's handling alone.
        if (m_edit) m_edit->BeforeKey(event);
        Base::keyPressEvent(event);
        // Qt's handler may leave a key ignored, and Qt would then offer it to the parent window;
        // accepting it afterwards stops that.
        event->accept();
    }
};
using CEditLine = CEditWidget<QLineEdit>;
using CEditLines = CEditWidget<QPlainTextEdit>;

void SetNumber(CVariableList& list, const char* name, double number) {
    list.DeclareVariable(name, 0, 0, 0);
    CValue value;
    value.SetNumber(number);
    list.SetVariableByName(name, value, nullptr, 1);
}

// Line breaks as the edit boxes keep them ("\r\n") and as Qt's text edit keeps them ("\n").
std::string WithCarriageReturns(const QString& text) {
    std::string out;
    for (const char c : text.toStdString()) {
        // "a\nb" becomes "a\r\nb". Going byte by byte is fine for UTF-8, where no multi-byte
        // character contains a line feed byte.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

QString WithoutCarriageReturns(const std::string& text) {
    std::string out;
    // Only a carriage return directly before a line feed is dropped: "a\r\nb" becomes "a\nb",
    // while a lone one, or one at the very end, stays.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return QString::fromStdString(out);
}

QEvent::Type MouseEventType(uint32_t message) {
    switch (message) {
    case kMsgLButtonDown: return QEvent::MouseButtonPress;
    case kMsgLButtonUp: return QEvent::MouseButtonRelease;
    case kMsgLButtonDblClk: return QEvent::MouseButtonDblClick;
    default: return QEvent::MouseMove;
    }
}

} // namespace

// Without a document nothing runs. The variable list is static, so each press overwrites the
// values of the last one, and the event's result is not read: a handler cannot stop the key
// through it.
void RunComponentKeyDown(QKeyEvent* event) {
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return;
    static CVariableList variables(CVariableList::kOwnVariables);
    SetNumber(variables, "Key", VirtualKeyCode(event));
    SetNumber(variables, "Shift", event->modifiers() & Qt::ShiftModifier ? 1 : 0);
    SetNumber(variables, "Ctrl", event->modifiers() & Qt::ControlModifier ? 1 : 0);
    CValue result;
    document->GetConnectionList().RunEvent("OnKeyDown", &variables, &result);
}

void SetBoldFont(QWidget& widget, const std::string& face, int height) {
    QFont font(QString::fromStdString(face));
    // Qt accepts only pixel sizes above zero, so a height of 0 or less becomes 1.
    font.setPixelSize(std::max(1, height));
    font.setBold(true);
    widget.setFont(font);
}

void PlaceEditorWidget(QWidget& widget, const QRect& place, bool shown) {
    // The geometry is updated for a hidden widget too, so it is already in place when shown later.
    if (widget.geometry() != place) widget.setGeometry(place);
    if (!shown) {
        widget.hide();
        return;
    }
    widget.show();
    widget.raise();
}

void DeleteEditorWidget(QWidget* widget) {
    if (!widget) return;
    // Qt widgets may be deleted only on the GUI thread; deleteLater leaves the widget alive until
    // that thread's event loop gets to it, so callers detach it first.
    if (IsGuiThread())
        delete widget;
    else
        widget->deleteLater();
}

void SendMouseToWidget(QWidget& widget, const SWindowMessage& message, int32_t x, int32_t y) {
    QPoint at(x, y);
    // childAt gives null when no child lies under the point, and the widget itself is then the
    // target. With a child at (2, 2), the point (50, 12) arrives there as (48, 10).
    QWidget* target = widget.childAt(at);
    if (!target) target = &widget;
    const QPoint local = target->mapFrom(&widget, at);
    const bool left = message.flags & kMouseFlagLeftButton;
    const QEvent::Type type = MouseEventType(message.message);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // Qt's buttons value is the state after the event: none on a release, left on a press or
    // double click, and for a move whatever the message flag says.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                     : type == QEvent::MouseMove        ? (left ? Qt::LeftButton : Qt::NoButton)
                                                                        : Qt::LeftButton;
    Qt::KeyboardModifiers modifiers;
    if (message.flags & kMouseFlagShift) modifiers |= Qt::ShiftModifier;
    if (message.flags & kMouseFlagControl) modifiers |= Qt::ControlModifier;
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

CComponentEdit::CComponentEdit(QWidget* host, uint32_t style, CHostedEditOwner& owner)
    : m_owner(&owner), m_multiLine((style & CHostedControls::kMultiLineBit) != 0) {
    // The multi-line bit is tested first, so a style with both bits gives a plain multi-line
    // editor without password echo.
    if (m_multiLine) {
        auto* lines = new CEditLines(host, this);
        lines->setObjectName("CComponentEdit");
        lines->setFrameShape(QFrame::NoFrame);
        lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        lines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QObject::connect(lines, &QPlainTextEdit::textChanged, lines, [this] { TextChanged(); });
        m_lines = lines;
        m_widget = lines;
    } else {
        auto* line = new CEditLine(host, this);
        line->setObjectName("CComponentEdit");
        line->setFrame(false);
        if (style & CHostedControls::kPasswordBit) line->setEchoMode(QLineEdit::Password);
        QObject::connect(line, &QLineEdit::textChanged, line, [this] { TextChanged(); });
        m_line = line;
        m_widget = line;
    }
    m_widget->setAttribute(Qt::WA_MacShowFocusRect, false);
    // An explicit hide keeps the child hidden even when its parent window is shown later.
    m_widget->hide();
    ApplyColors();
}

CComponentEdit::~CComponentEdit() {
    if (!m_widget) return;
    QObject::disconnect(m_widget, nullptr, nullptr, nullptr);
    // A deferred widget can still receive keys, so its back pointer is cleared along with the
    // signal connections.
    if (auto* line = dynamic_cast<CEditLine*>(m_widget.data())) line->m_edit = nullptr;
    if (auto* lines = dynamic_cast<CEditLines*>(m_widget.data())) lines->m_edit = nullptr;
    DeleteEditorWidget(m_widget);
}

QWidget* CComponentEdit::Parent() const {
    return m_widget ? m_widget->parentWidget() : nullptr;
}

bool CComponentEdit::HasFocus() const {
    return m_widget && m_widget->hasFocus();
}

void CComponentEdit::ShowForInput(const CRect& fallback) {
    if (!m_widget) return;
    if (!m_widget->isVisible()) {
        if (m_place.isEmpty()) m_place = QRect(fallback.left, fallback.top, fallback.Width(), fallback.Height());
        m_widget->setGeometry(m_place);
        m_widget->show();
        m_widget->raise();
    }
    // Focus is set after the widget is shown, since a hidden widget does not receive it at once.
    if (!m_widget->hasFocus()) m_widget->setFocus(Qt::MouseFocusReason);
}

void CComponentEdit::TakeFocus() {
    ShowForInput(CRect());
}

void CComponentEdit::Place(const CRect& rect, bool shown) {
    if (!m_widget) return;
    m_place = QRect(rect.left, rect.top, rect.Width(), rect.Height());
    PlaceEditorWidget(*m_widget, m_place, shown);
}

void CComponentEdit::SetFont(const std::string& face, int height) {
    if (!m_widget || (face == m_face && height == m_height)) return;
    m_face = face;
    m_height = height;
    SetBoldFont(*m_widget, face, height);
}

void CComponentEdit::SendMouse(const SWindowMessage& message, int32_t x, int32_t y, const CRect& fallback) {
    if (!m_widget) return;
    // A press or double click opens a hidden editor; moves and releases do not.
    if (message.message == kMsgLButtonDown || message.message == kMsgLButtonDblClk) ShowForInput(fallback);
    SendMouseToWidget(*m_widget, message, x, y);
}

std::string CComponentEdit::GetText() const {
    if (m_line) return m_line->text().toStdString();
    if (m_lines) return WithCarriageReturns(m_lines->toPlainText());
    return {};
}

// Unlike a picker's SetTime, this does not hold back the signal: text that differs reaches the
// owner through TextChanged. The modified flag is cleared last, so IsModified tells of edits made
// since this call.
void CComponentEdit::SetText(const std::string& text) {
    if (m_line) {
        m_line->setText(QString::fromStdString(text));
        m_line->setModified(false);
    } else if (m_lines) {
        m_lines->setPlainText(WithoutCarriageReturns(text));
        m_lines->document()->setModified(false);
    }
}

bool CComponentEdit::IsModified() const {
    if (m_line) return m_line->isModified();
    if (m_lines) return m_lines->document()->isModified();
    return false;
}

void CComponentEdit::SetReadOnly(bool readOnly) {
    if (readOnly == m_readOnly) return;
    m_readOnly = readOnly;
    if (m_line) m_line->setReadOnly(readOnly);
    if (m_lines) m_lines->setReadOnly(readOnly);
    ApplyColors();
}

void CComponentEdit::SetColors(uint32_t back, uint32_t text, bool whileReadOnly) {
    // Both colour pairs are stored, but ApplyColors paints the one matching m_readOnly; the other
    // shows once SetReadOnly switches over.
    uint32_t& backSlot = whileReadOnly ? m_readOnlyBack : m_back;
    uint32_t& textSlot = whileReadOnly ? m_readOnlyText : m_text;
    if (backSlot == back && textSlot == text) return;
    backSlot = back;
    textSlot = text;
    ApplyColors();
}

void CComponentEdit::ApplyColors() {
    if (!m_widget) return;
    QPalette palette = m_widget->palette();
    palette.setColor(QPalette::Base, CkvDC::ToColor(m_readOnly ? m_readOnlyBack : m_back));
    palette.setColor(QPalette::Text, CkvDC::ToColor(m_readOnly ? m_readOnlyText : m_text));
    m_widget->setPalette(palette);
}

// The document's event runs first and for every key, and m_readOnly is read after it, so a change
// the event makes to it counts for this same key.
void CComponentEdit::BeforeKey(QKeyEvent* event) {
    RunComponentKeyDown(event);
    if (m_readOnly || m_multiLine || !m_owner) return;
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return;
    // The text goes ahead of the Enter, so the owner already has the current text when it handles
    // OnEditEnter.
    m_owner->OnEditText(GetText());
    m_owner->OnEditEnter(*this);
}

void CComponentEdit::TextChanged() {
    if (m_owner) m_owner->OnEditText(GetText());
}
