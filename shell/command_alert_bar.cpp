/*
 * Shows alerts and command results as coloured lines above a one-line command line, and runs what
 * is typed there. An alert goes first to the "OnAlert" script event, which can drop it; otherwise
 * it enters the alert history, is logged and, outside runtime mode, is appended to the output. A
 * typed command is echoed, run or evaluated through the document, and remembered for recall. Both
 * paths write through AppendText, which also trims the output. The event's variables and result
 * are shared by the whole process, while the command history and colours belong to the pane.
 */
#include "shell/command_alert_bar.h"

#include <QContextMenuEvent>
#include <QDockWidget>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cmath>

#include "core/clock.h"
#include "core/command_line.h"
#include "core/object_registry.h"
#include "core/registry_settings.h"
#include "core/section_lock.h"
#include "core/string_ops.h"
#include "core/time_text.h"
#include "document/alert_history.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "expr/compiler.h"
#include "expr/formula_list.h"
#include "expr/value.h"
#include "pages/kv_dc.h"
#include "scripting/variable_list.h"
#include "core/resource_text.h"
#include "shell/control_id.h"

namespace {

bool IsWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == '-' || c == '.';
}

bool IsSeparator(QChar c) {
    return c == ' ' || c == ',';
}

// The "OnAlert" event's input and result, kept for the whole process. The input variable
// lives in the object registry, so it is declared again when a new registry replaces the
// one it was declared in (serial 0: not yet declared).
struct SAlertEvent {
    CVariableList variables;
    CValue result;
    uint64_t registrySerial = 0;
};

SAlertEvent& AlertEvent() {
    static SAlertEvent* event = new SAlertEvent; // used until the process ends
    return *event;
}

} // namespace

int AlertWordBreak(const QString& text, int position, int code) {
    const int length = static_cast<int>(text.size());
    position = std::clamp(position, 0, length);
    switch (code) {
    case 2: // is-delimiter
        if (position >= length) return 0;
        return IsSeparator(text[position]) ? 1 : (IsWordCharacter(text[position]) ? 0 : 1);
    case 1: { // right: past the next separator, to the next word character
        bool separated = false;
        // In "ab, cd" from 0, the comma at 2 sets the flag and the "c" at 4 is returned; with no
        // later word the answer is the text's length.
        for (int i = position; i < length; ++i) {
            if (!IsWordCharacter(text[i]))
                separated = true;
            else if (separated)
                return i;
        }
        return length;
    }
    case 6: { // left break
        // Steps back to the word's start, then answers one position before it, on the separator:
        // in "ab, cd" from 5, `i` stops at 4 and the answer is 3. A word starting at 0 and one
        // starting at 1 both give 0, so the caller must tell them apart.
        int i = position;
        while (i > 0 && IsWordCharacter(text[i - 1])) --i;
        return i > 0 ? i - 1 : 0;
    }
    default:
        return code > 7 ? code : 1;
    }
}

CAlertOutput::CAlertOutput(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    // Each appended line is a document edit and would otherwise pile up on the undo stack.
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
}

void CAlertOutput::mouseDoubleClickEvent(QMouseEvent* event) {
    QTextCursor cursor = cursorForPosition(event->position().toPoint());
    const QString line = cursor.block().text();
    const int at = cursor.positionInBlock();
    if (at >= line.size() || !IsWordCharacter(line[at])) {
        QTextEdit::mouseDoubleClickEvent(event);
        return;
    }
    int start = AlertWordBreak(line, at, 6);
    // The left break lies on the separator, so the word starts one further on, unless the line
    // itself opens with the word. In "Pump PT-101, high" a click at 8 gives 4, so the start is 5,
    // the end 11, and "PT-101" is selected.
    if (start > 0 || !IsWordCharacter(line[0])) ++start;
    int end = at;
    while (end < line.size() && IsWordCharacter(line[end])) ++end;
    const int block = cursor.block().position();
    cursor.setPosition(block + start);
    cursor.setPosition(block + end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

CCommandAlertBar::CCommandAlertBar(QWidget* parent)
    : QWidget(parent), m_output(new CAlertOutput(this)), m_commandLine(new CSequenceEditCtrl(this)),
      m_menu(new QMenu(this)) {
    setObjectName("CCommandAlertBar");
    m_whiteOnBlack = GetRegistryNumber("WhiteOnBlack", 0, "") != 0;
    Named(m_output, kOutput, "output");
    m_output->setContextMenuPolicy(Qt::NoContextMenu); // the pane's menu serves it
    Named(m_commandLine, kCommandLine, "commandLine");
    m_commandLine->SetEnterCallback(this);
    m_commandLine->SetupEditor();
    // The output shows its lines in the command line's editor font.
    const QFont font = m_commandLine->font();
    m_format.setFontFamilies({font.family()});
    m_format.setFontPointSize(font.pointSize());
    m_format.setFontWeight(QFont::Normal);
    // The pane's own colour frames the command line, which shows the opposite one.
    setAutoFillBackground(true);
    QPalette pane = palette();
    pane.setColor(QPalette::Window, m_whiteOnBlack ? Qt::white : Qt::black);
    setPalette(pane);
    if (m_whiteOnBlack) {
        QPalette output = m_output->palette();
        output.setColor(QPalette::Base, Qt::black);
        output.setColor(QPalette::Text, Qt::white);
        m_output->setPalette(output);
        QPalette line = m_commandLine->palette();
        line.setColor(QPalette::Base, Qt::black);
        line.setColor(QPalette::Text, Qt::white);
        m_commandLine->setPalette(line);
    }
    QAction* copy = Named(m_menu->addAction(ResourceText(28607, "Copy to Clipboard")), kCopyCommand, "copy");
    connect(copy, &QAction::triggered, m_output, &QTextEdit::copy);
    QAction* clear = Named(m_menu->addAction(ResourceText(28607, "&Clear Window")), kClearCommand, "clear");
    connect(clear, &QAction::triggered, this, &CCommandAlertBar::ClearWindow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, 2);
    layout->setSpacing(3);
    layout->addWidget(m_output, 1);
    layout->addWidget(m_commandLine);
}

void CCommandAlertBar::AppendText(const std::string& text, uint32_t color) {
    // Colour 0 stands for the default text colour, which would be black on black in this scheme.
    if (m_whiteOnBlack && color == 0) color = kWhite;
    QTextCharFormat format = m_format;
    format.setForeground(CkvDC::ToColor(color));
    QTextDocument* document = m_output->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    if (!document->isEmpty()) cursor.insertBlock();
    // Inserted as plain text: alerts carry peer and device text, which is never markup.
    cursor.insertText(QString::fromStdString(text), format);
    // Keep only the newest characters, so the output never grows without bound.
    const int length = document->characterCount() - 1;
    if (length > kMaxOutput + 1) {
        QTextCursor cut(document);
        cut.setPosition(0);
        cut.setPosition(length - (kMaxOutput + 1), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    m_output->moveCursor(QTextCursor::End);
    m_output->ensureCursorVisible();
}

bool CCommandAlertBar::AddAlert(const std::string& text, int, double time) {
    SAlertEvent& event = AlertEvent();
    const CObjectRegistry* registry = CObjectRegistry::Get();
    const uint64_t serial = registry ? registry->Serial() : 0;
    if (event.registrySerial != serial) {
        event.variables.RemoveAll();
        event.variables.DeclareVariable("strAlert", 0, 1, 0);
        event.registrySerial = serial;
    }
    CValue alert;
    alert.SetString(text);
    event.variables.SetVariableByName("strAlert", alert, nullptr, 0);
    // The result outlives the call, so it is emptied before the event too; an earlier answer must
    // not decide about this alert.
    event.result.Clear();
    if (m_document) {
        m_document->GetConnectionList().RunEvent("OnAlert", &event.variables, &event.result);
        // An answer of anything but 0 drops the alert; one that is no number does not.
        const double answer = event.result.GetNumber();
        // Emptied at once: a handle it held belongs to this registry, not to a later one.
        event.result.Clear();
        // NaN compares unequal to 0, so without the first test an answer that is no number would
        // drop the alert. Leaving here keeps a dropped alert out of the history and the log and
        // does not use up a colour turn.
        if (!std::isnan(answer) && answer != 0) return false;
    }
    const uint32_t color = m_alternate ? kAlertColorAlternate : kAlertColor;
    m_alternate = !m_alternate;
    if (time == 0) time = GetClockTime();
    AddAlertToHistory(text, time);
    if (m_document) {
        CValue logged;
        logged.SetString(text, time);
        CConnectionList& connections = m_document->GetConnectionList();
        // Held from the lookup until the logging is done, so the connection is used under the same
        // lock it was found under.
        CSingleLock lock(&connections.GetLock(), true);
        CConnection* local = nullptr;
        if (connections.FindConnection("Local", local) && local) local->LogConvertedData("Alert", logged);
    }
    if (IsRuntimeMode()) return true;
    AppendText(FormatTimeLocale(time), color);
    AppendText(text, color);
    return true;
}

void CCommandAlertBar::RunCommand() {
    const std::string command = TrimWhiteSpace(m_commandLine->GetText());
    // Echoed before it runs, so that its error or result follows below. Without a document the
    // command is still echoed and remembered, but nothing runs.
    AppendText(command, Scheme(kEchoColor, kWhite));
    if (m_document) {
        std::string error;
        // `rfind` from position 0 can match only at the start, so this branch takes commands
        // without a leading "?". "?a+1" goes to the other branch and compiles as "a+1".
        if (command.rfind('?', 0) != 0) {
            if (!m_document->ExecuteInDebugContext(command, &error) && !error.empty()) AppendText(error, 0);
        } else {
            CFormulaList code;
            CValue value;
            if (!CompileExpression(command.substr(1), code, error) ||
                !m_document->EvaluateWatchExpression(&code, value, &error)) {
                AppendText(error, 0);
            } else {
                const std::string shown = value.FormatDisplay(-1, 10000);
                AppendText(shown, value.IsString() ? kTextResultColor : Scheme(0, kCyan));
            }
            // Runs after success and failure alike, because the items in `code` are this
            // function's to delete.
            DeleteFormulaItems(code);
        }
    }
    m_commandLine->ClearText();
    m_commandLine->setFocus();
    // Repeated and empty commands are stored too, each taking one of the 100 places. The resize
    // drops the oldest from the end, and position -1 makes the next Up show this command.
    m_history.insert(m_history.begin(), command);
    if (m_history.size() > kMaxHistory) m_history.resize(kMaxHistory);
    m_historyPosition = -1;
}

void CCommandAlertBar::OlderCommand() {
    if (m_history.empty()) return;
    // Stops at the oldest entry: with c, b, a stored newest first, Up shows c, b, a and then a
    // again. NewerCommand walks back and clears the line at -1.
    m_historyPosition = std::min(m_historyPosition + 1, static_cast<int>(m_history.size()) - 1);
    m_commandLine->setText(QString::fromStdString(m_history[m_historyPosition]));
}

void CCommandAlertBar::NewerCommand() {
    if (m_history.empty()) return;
    m_historyPosition = std::max(m_historyPosition - 1, -1);
    if (m_historyPosition < 0)
        m_commandLine->ClearText();
    else
        m_commandLine->setText(QString::fromStdString(m_history[m_historyPosition]));
}

void CCommandAlertBar::OnEditKey(int key) {
    if (key == Qt::Key_Up) OlderCommand();
    if (key == Qt::Key_Down) NewerCommand();
}

void CCommandAlertBar::FocusCommandLine() {
    // Without a dock among its parents the pane only passes on the focus. `raise` brings a dock to
    // the front that shares its place with others as tabs.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            dock->show();
            dock->raise();
            break;
        }
    }
    m_commandLine->setFocus();
}

void CCommandAlertBar::ClearWindow() {
    // `textCursor` returns a copy that carries the selection, so inserting through it replaces the
    // whole text. The blank leaves the document not empty, so the next AppendText starts on a
    // second line.
    m_output->selectAll();
    m_output->textCursor().insertText(" ");
}

void CCommandAlertBar::contextMenuEvent(QContextMenuEvent* event) {
    m_menu->popup(event->globalPos());
}
