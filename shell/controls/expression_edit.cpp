/*
 * Edits expressions with colouring, completion, tips, breakpoint marks and evaluation. Keys enter
 * through keyPressEvent, which settles Enter, Tab and F6 and leaves the rest to the base;
 * HandleChar drives the completion list before a character changes the text. An ordinary paint may
 * compile and evaluate the whole text, which sets the background and feeds the result handler.
 * Inside a grid, losing the focus sends the text to the owning grid once; a marker then replaces
 * it in the box to show that it has been sent, and the current cell moves on.
 */
#include "shell/controls/expression_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <cstdio>
#include <cstring>

#include "core/doc_exposer.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/editor_lists.h"
#include "expr/evaluator.h"
#include "expr/formula_list.h"
#include "expr/value.h"
#include "pages/page.h"
#include "scripting/completion.h"
#include "shell/control_id.h"
#include "shell/controls/data_grid.h"
#include "shell/editor/popup_wnd.h"
#include "shell/expression_expand_dlg.h"
#include "shell/main_frame.h"
#include "shell/preference_values.h"

namespace {

// Plain ASCII only: a byte of a multi-byte character counts as neither letter nor digit.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters that take the list's selected entry before they go into the text.
bool AcceptsListEntry(std::string_view c) {
    return c.size() == 1 && (c[0] == '\n' || c[0] == '\r' || std::strchr("().^+-*/<>=![,&|", c[0]) != nullptr);
}

// Packs an image number and a colour group into one flags value; the mask keeps the kind within
// its own bits.
int ItemFlags(int kind, int group) { return (kind & CQRListItem::kImageMask) | (group << CQRListItem::kColorShift); }

struct SMenuEntry {
    int id;
    const char* text;
};
// The part after the tab character is only shown as the shortcut and binds no key; F6, for one, is
// acted on in keyPressEvent.
constexpr SMenuEntry kExpressionMenu[] = {
    {CExpressionEdit::kExpandCommand, "&Expand Edit Box...\tF6"},
    {CQREditWnd::kCut, "Cu&t\tCtrl-X"},
    {CQREditWnd::kCopy, "&Copy\tCtrl-C"},
    {CQREditWnd::kPaste, "&Paste\tCtrl-V"},
    {CQREditWnd::kUndo, "&Undo\tCtrl-Z"},
    {CQREditWnd::kRedo, "&Redo\tCtrl-Y"},
    {CQREditWnd::kFind, "&Find\tCtrl-F"},
    {CQREditWnd::kRepeat, "Re&peat Find\tF3"},
    {CQREditWnd::kReplace, "R&eplace\tCtrl-H"},
    {CQREditWnd::kIndent, "&Indent Block\tTab"},
    {CQREditWnd::kUnindent, "&Outdent Block\tShift-Tab"},
};

// The connection the box's names come from: the named one, else the last dotted part
// of the typed scope, else the default connection.
std::string NamesConnection(CConnectionList& connections, const std::string& named, const std::string& scope) {
    if (!named.empty()) return named;
    // The scope "Rig.Axis" gives "Axis"; "Rig", having no dot, is taken whole.
    if (!scope.empty()) {
        const size_t dot = scope.rfind('.');
        return dot == std::string::npos ? scope : scope.substr(dot + 1);
    }
    return connections.GetDefaultConnectionName();
}

} // namespace

CExpressionEdit::CExpressionEdit(QWidget* parent) : CQRMarginEditCtrl(parent) {
    setObjectName("CExpressionEdit");
}

CExpressionEdit::~CExpressionEdit() = default;

std::string CExpressionEdit::GetText() { return GetRichText().GetText(); }

// --- Set-up -------------------------------------------------------------------------------

void CExpressionEdit::Initialize(bool loadSettings) {
    CQRMarginEditCtrl::Initialize(loadSettings);
    ShowMargin(false);
    if (m_bSingleLine) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    SetKeywordCase(true);
    SetAutoIndent(true);
    const SPreferenceValues& preferences = ProgramPreferences();
    const uint32_t plain = preferences.colors[SPreferenceValues::kDefault];
    const uint32_t comment = preferences.colors[SPreferenceValues::kComment];
    const uint32_t string = preferences.colors[SPreferenceValues::kString];
    const uint32_t number = preferences.colors[SPreferenceValues::kNumber];
    const uint32_t operators = preferences.colors[SPreferenceValues::kOperator];
    SetColorSlot(0, plain, 0, 0);
    SetColorSlot(1, plain, 1, 0);
    SetColorSlot(2, comment, 1, 0);
    SetColorSlot(3, string, 1, 0);
    SetColorSlot(4, number, 1, 0);
    SetColorSlot(5, operators, 1, 0);
    SetColorSlot(7, plain, 0, 1);
    SetColorSlot(9, operators, 1, 0);
    // Comes after the last slot is set, so that the text is coloured with the final values.
    RecolorAll();
}

// --- Validation ---------------------------------------------------------------------------

void CExpressionEdit::SetBackground(uint32_t color) {
    // The low byte is red: 0xFF8000 gives red 0, green 128 and blue 255.
    m_nBackground = color;
    const QColor wanted(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                        static_cast<int>((color >> 16) & 0xFF));
    // Validate runs from paintEvent, and a palette change there leads to another paint, so the
    // palette is touched only when the colour really differs.
    if (palette().color(QPalette::Base) == wanted) return;
    QPalette colours = palette();
    colours.setColor(QPalette::Base, wanted);
    setPalette(colours);
}

// Runs on each ordinary paint and caches nothing, so the result is as fresh as the last redraw.
// Syntax colouring or a result handler is each reason enough to compile; with neither, only the
// generic background is set.
void CExpressionEdit::Validate() {
    const SPreferenceValues& preferences = ProgramPreferences();
    const std::string text = GetText();
    // Empty text and the single word Time skip the evaluation, and the result handler is not
    // called for them.
    if (text.empty() || text == "Time") {
        SetBackground(preferences.colors[SPreferenceValues::kGenericBk]);
        return;
    }
    const bool syntaxColor = preferences.syntaxColor != 0;
    if (syntaxColor || m_resultHandler) {
        CFormulaList code;
        CValue value;
        std::string result;
        // The starting assumption: a failed compile or evaluation simply leaves this colour in
        // place.
        uint32_t background = preferences.colors[SPreferenceValues::kInvalidBk];
        try {
            if (CompileFormula(text, code, m_placeholders, m_replacements, result)) {
                // Drops what a successful compile wrote, so that after a failed evaluation the
                // handler gets the evaluator's text. After a failed compile it gets the
                // compiler's.
                result.clear();
                const int evaluated = m_pEvaluationScope
                                          ? EvaluateFormula(&code, nullptr, value, m_pEvaluationScope, &result)
                                          : EvaluateFormulaInDocument(&code, nullptr, value, &result);
                if (evaluated) {
                    result = value.FormatDisplay(3, 0);
                    background = preferences.colors[value.IsString() ? SPreferenceValues::kStringBk
                                                                     : SPreferenceValues::kNumberBk];
                }
            }
        } catch (...) {
            // Whatever went wrong shows as an invalid expression; the paint goes on.
            background = preferences.colors[SPreferenceValues::kInvalidBk];
        }
        // Reached after an exception too, so the items of a partly built list are also released.
        DeleteFormulaItems(code);
        if (syntaxColor) SetBackground(background);
        if (m_resultHandler) m_resultHandler(result, m_pResultData);
    }
    // With a handler but no syntax colouring the result is still reported, while the background
    // stays generic.
    if (!syntaxColor) SetBackground(preferences.colors[SPreferenceValues::kGenericBk]);
}

void CExpressionEdit::paintEvent(QPaintEvent* event) {
    // Done before the base paints, so that the background fits the text being drawn. m_bPlainPaint
    // skips the evaluation and leaves the background as it is.
    if (!m_bPlainPaint) Validate();
    CQRMarginEditCtrl::paintEvent(event);
}

// --- Completion and tips --------------------------------------------------------------------

void CExpressionEdit::AddListItems(const CQRWordContext& context, std::vector<CQRListItem>& items, int) {
    // Without a document nothing is offered, not even built-in functions or the box's own words.
    // The sources are appended in the order below, each only when its bit is set in
    // m_nCompletionSources.
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return;
    CConnectionList& connections = document->GetConnectionList();
    const std::string& scope = context.m_strObject;
    // True at the start of a dotted name. Connections, built-in functions and "Value" are offered
    // only there, not after a scope.
    const bool noScope = scope.empty();
    const std::string connection = NamesConnection(connections, m_strConnection, scope);
    // Copies the names into the items, so the same vector can be cleared and reused for the next
    // source.
    const auto add = [&](const std::vector<std::string>& names, int kind, int group) {
        for (const std::string& name : names) items.push_back({name, ItemFlags(kind, group)});
    };
    std::vector<std::string> names;
    if (m_nCompletionSources & kListVariables) {
        // A box tied to a connection other than "Local" skips the variables and gets only channels
        // from this source bit.
        if (m_strConnection.empty() || m_strConnection == "Local") {
            GetVariableCompletions(*document, scope, names);
            connections.GetVariableNames(scope, names);
            add(names, 12, 0);
            names.clear();
        }
        connections.GetConnectionChannelNames(names, connection);
        add(names, 3, 3);
        names.clear();
    }
    if (m_nCompletionSources & kListSequences) {
        connections.GetConnectionSequenceNames(names, connection);
        add(names, 8, 2);
        names.clear();
    }
    if (m_nCompletionSources & kListPIDs) {
        connections.GetConnectionPIDNames(names, connection);
        add(names, 8, 2);
        names.clear();
    }
    if ((m_nCompletionSources & kListConnections) && noScope) {
        connections.GetConnectionNames(names);
        add(names, 1, 1);
        names.clear();
    }
    if (m_nCompletionSources & kListFunctions) {
        if (noScope) {
            ListExpressionFunctions(names);
            add(names, 4, 0);
            names.clear();
        }
        GetFunctionCompletions(*document, scope, names);
        connections.GetFunctionNames(scope, names);
        // IsEmpty gets image 4, the one the built-in expression functions have; the other names
        // get 13.
        for (const std::string& name : names) items.push_back({name, ItemFlags(name == "IsEmpty" ? 4 : 13, 0)});
        names.clear();
    }
    if (m_nCompletionSources & kListPages) {
        for (size_t i = 0; i < document->GetPageCount(); ++i)
            if (CPage* page = document->GetPage(i)) names.push_back(page->GetName());
        add(names, 5, 0);
        names.clear();
    }
    if (m_nCompletionSources & kListOwnWords) add(m_ownWords, m_nOwnWordKind, 3);
    if ((m_nCompletionSources & kListValue) && noScope) items.push_back({"Value", ItemFlags(2, 3)});
}

// A word without a scope is first looked up among the formater's tips. A scoped word, or one
// without a tip there, goes to the document as a dotted name: object "Rig" and word "Speed" become
// "Rig.Speed". The answer is empty when there is no document or no help for the name.
std::string CExpressionEdit::GetTipForContext(const CQRWordContext& context) {
    if (context.m_strObject.empty())
        if (CQRFormater* formater = GetFormater()) {
            const std::string tip = formater->GetTip(context.m_strWord);
            if (!tip.empty()) return tip;
        }
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return {};
    CChannelSpecifier name;
    name.SetText(context.m_strObject.empty() ? context.m_strWord : context.m_strObject + "." + context.m_strWord);
    std::string help;
    return GetGlobalHelp(*document, name, help) ? help : std::string();
}

// --- Marks --------------------------------------------------------------------------------

void CExpressionEdit::SetMark(int line, uint8_t kinds, int operation) { SetMarkEx(line, kinds, operation, true); }

// Clearing `notify` changes the marks without telling the document. Only a pure breakpoint change,
// in a box that has a sequence name, is passed on; kinds combined with others are not.
void CExpressionEdit::SetMarkEx(int line, uint8_t kinds, int operation, bool notify) {
    CQRRichText& text = GetRichText();
    if (line == -1) line = text.LineFromChar(-1);
    // Read before the base changes the marks, since afterwards a line just cleared would look as
    // if it had never had one.
    const bool hadRecord = GetMarks(line) != 0;
    CQRMarginEditCtrl::SetMark(line, kinds, operation);
    if (line < 0 || line >= text.GetLineCount()) return;
    if (kinds != CQRLineMark::kBreakpoint || !notify || m_strSequenceName.empty()) return;
    // A clear on a line without a record reports nothing.
    if (operation == CQRLineMarks::kClear && !hadRecord) return;
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return;
    // The mark is read back instead of being derived from `operation`, so the document hears the
    // state that the operation led to.
    if (GetMarks(line) & CQRLineMark::kBreakpoint)
        document->AddBreakpoint(m_strSequenceName, line);
    else
        document->RemoveBreakpoint(m_strSequenceName, line);
    if (CQRMarginWnd* margin = GetMargin()) margin->update();
}

// --- Typing -------------------------------------------------------------------------------

bool CExpressionEdit::CaretInsideString(int caret) {
    // Scans from the start of the text, so a string opened on an earlier line still counts. Only
    // the quote that opened a string closes it: with the caret after "it's the apostrophe is plain
    // text and the answer is true.
    const std::string& text = GetRichText().GetText();
    char open = 0;
    for (int i = 0; i < caret && i < static_cast<int>(text.size()); ++i) {
        const char c = text[static_cast<size_t>(i)];
        if (open == 0 && (c == '"' || c == '\''))
            open = c;
        else if (c == open)
            open = 0;
    }
    return open != 0;
}

// Works in a fixed order: a shown list may take its entry, a period or letter may open a list, Tab
// and Enter are settled, and what is left goes into the text. `consumed` keeps later steps from
// acting on a character that an earlier one has used up.
void CExpressionEdit::HandleChar(std::string_view character, Qt::KeyboardModifiers modifiers) {
    ClampSelection(1);
    int selStart = 0, selEnd = 0;
    GetRichText().GetSel(selStart, selEnd);
    if (m_pOwningGrid) raise();
    m_bChanged = true;
    // A multi-byte character becomes 0 here, matches none of the special cases and goes into the
    // text as it is.
    const char c = character.size() == 1 ? character[0] : 0;
    bool consumed = false;
    if (IsListShown() && AcceptsListEntry(character)) {
        AcceptListSelection();
        // Enter only takes the entry, while "(" or "+" takes it and is then still typed behind it.
        consumed = c == '\r';
    }
    if (!consumed && c == '.' && selStart != GetListAnchor()) {
        if (IsListShown()) AcceptListSelection();
        // When ShowMemberList answers true, the period is not inserted below.
        consumed = ShowMemberList(true, 3);
    } else if (!consumed && !IsListShown() && !m_bNoAutomaticList && IsLetter(c)) {
        const std::string& text = GetRichText().GetText();
        // At the start of the text nothing stands before the caret, and 'a' lets the tests pass.
        // After a digit no list opens, so the e of 1e5 is plain typing.
        const char before = selStart > 0 ? text[static_cast<size_t>(selStart - 1)] : 'a';
        // The list opens at the caret; the letter then goes in and selects its entry.
        if (before != 0 && !IsDigit(before) && !CaretInsideString(selStart)) ShowCompletionList(0);
    }
    if (c == 0x1b) HideAutoComplete();
    if (!consumed && c == '\t') {
        consumed = true;
        // Tab moves the focus, shifts the selected block, or without a selection types three
        // spaces. The spaces go straight to CQREditWnd, past the list and tip steps of this
        // method.
        if (!m_bTabIsText) {
            MoveFocus((modifiers & Qt::ShiftModifier) != 0);
        } else if (selStart != selEnd) {
            if (modifiers & Qt::ShiftModifier)
                UnindentSelection();
            else
                IndentSelection();
        } else {
            CQREditWnd::HandleChar("   ", modifiers);
        }
    }
    // Keeps line breaks out of a single-line box; the handler is told 13 instead. An Enter that
    // took a list entry was consumed above and is not reported.
    if (!consumed && c == '\r' && m_bSingleLine) {
        if (m_notifyHandler) m_notifyHandler(13, 0, m_pNotifyData);
        consumed = true;
    }
    if (consumed) return;
    // A space or "(" shows the call tip; it goes into the text as any other character
    // (only the characters above take the list's entry), and the tip stays until the
    // selection moves on.
    const bool tipChar = c == ' ' || c == '(';
    if (tipChar) ShowCallTip(true);
    CQREditWnd::HandleChar(character, modifiers);
    if (tipChar) SetTipPending();
    // Comes after the insertion, so that the list's selection follows the word as it now stands,
    // also when a backspace has shortened it.
    if (IsListShown() && (c == '.' || c == '\b' || IsLetter(c) || IsDigit(c))) SelectTypedWordEntry();
}

void CExpressionEdit::HandleKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    m_bChanged = true;
    CQRMarginEditCtrl::HandleKeyDown(key, modifiers);
    // Deleting can change how the rest of the line reads, for instance when a quote goes, so the
    // line is coloured again.
    if (key == CQRRichText::kBackspace || key == CQRRichText::kDelete) {
        CQRRichText& text = GetRichText();
        const int line = text.LineFromChar(-1);
        ColorLines(line, line, false);
    }
}

void CExpressionEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    // With the list open, Enter has to go on to the base so that it can take the entry. Ctrl+Enter
    // and boxes where Enter counts as text also pass this by.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !ctrl && !IsListShown() && m_bSingleLine &&
        !m_bEnterIsText) {
        SubmitDialog();
        event->accept();
        return;
    }
    // Qt reports Shift+Tab as Key_Backtab; Shift is added to the modifiers so that HandleChar
    // moves the focus backward.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !m_bTabIsText) {
        // Inside a dialog the focus moves as the character is handled.
        HandleChar("\t", event->modifiers() | (key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier));
        event->accept();
        return;
    }
    if (key == Qt::Key_F6 && m_bExpandAllowed) {
        RunCommand(kExpandCommand);
        event->accept();
        return;
    }
    CQRMarginEditCtrl::keyPressEvent(event);
    if (m_bStatusReadout) ShowCursorReadout();
}

void CExpressionEdit::mouseReleaseEvent(QMouseEvent* event) {
    CQRMarginEditCtrl::mouseReleaseEvent(event);
    if (m_bStatusReadout) ShowCursorReadout();
}

void CExpressionEdit::ShowCursorReadout() {
    int line = 0, column = 0;
    GetCaretLineColumn(line, column);
    // Large enough: 27 fixed characters, two 32-bit numbers of at most 11 characters and the
    // terminator make 50.
    char text[80];
    std::snprintf(text, sizeof text, "Cursor Pos Line: %d, Column: %d", line, column);
    if (CMainFrame* frame = CMainFrame::Get()) frame->SetStatusPaneText(QString::fromLatin1(text));
}

void CExpressionEdit::SubmitDialog() {
    // The data are taken by the dialog's accept; a property sheet ends with OK the same way.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            // Only the nearest enclosing dialog is accepted, and the walk stops at once because
            // accepting may end the dialog that holds this box. Without a dialog nothing happens.
            dialog->accept();
            return;
        }
}

// The control id set for the direction comes first; 0, or an id that is not found, falls back to
// the tab order. The fallback works only inside a dialog; elsewhere the focus stays where it is.
void CExpressionEdit::MoveFocus(bool backward) {
    QWidget* dialog = window();
    const int target = backward ? m_nPreviousControl : m_nNextControl;
    if (target != 0 && dialog) {
        if (QWidget* control = FindControl(dialog, target)) {
            control->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return;
        }
    }
    if (qobject_cast<QDialog*>(dialog)) {
        QWidget* next = backward ? previousInFocusChain() : nextInFocusChain();
        // The focus chain is a ring that also holds hidden, disabled and non-tab widgets. These
        // are passed over, and arriving back at this box ends the search with the focus unmoved.
        while (next && next != this && !(next->focusPolicy() & Qt::TabFocus && next->isVisibleTo(dialog) && next->isEnabled()))
            next = backward ? next->previousInFocusChain() : next->nextInFocusChain();
        if (next && next != this) next->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    }
}

// --- Commands and menu ----------------------------------------------------------------------

bool CExpressionEdit::OnUpdateCommand(int id, bool& enabled) {
    if (id == kExpandCommand) {
        // The return value says that the id is known here, `enabled` whether the command may be
        // used.
        enabled = m_bExpandAllowed;
        return true;
    }
    return CQRMarginEditCtrl::OnUpdateCommand(id, enabled);
}

bool CExpressionEdit::OnCommand(int id) {
    switch (id) {
    case kExpandCommand:
        ExpandEdit();
        return true;
    case kPaste:
    case kReplace:
        // These commands set the changed flag before the base carries them out, as HandleChar does
        // for typing.
        m_bChanged = true;
        return CQRMarginEditCtrl::OnCommand(id);
    default: return CQRMarginEditCtrl::OnCommand(id);
    }
}

void CExpressionEdit::OnContextMenu(QPoint point) {
    // A point with a negative coordinate is replaced by a spot near the top left corner of the
    // viewport.
    if (point.x() < 0 || point.y() < 0) point = QPoint(5, 5);
    QMenu menu(this);
    Named(&menu, kContextMenu, "expressionMenu");
    for (const SMenuEntry& entry : kExpressionMenu) {
        const QString text = QString::fromLatin1(entry.text);
        QAction* action = NamedAfter(menu.addAction(text), entry.id, text);
        // Read once while the menu is built, so an entry shows the state at the moment of opening.
        action->setEnabled(IsCommandEnabled(entry.id));
        connect(action, &QAction::triggered, this, [this, id = entry.id] { PostCommand(id); });
    }
    menu.exec(viewport()->mapToGlobal(point));
}

// The dialog works on copies, so cancelling leaves the text and the changed flag alone. The
// repaint requested at the end also validates the new text, through paintEvent.
void CExpressionEdit::ExpandEdit() {
    CExpressionExpandDlg dialog(this);
    dialog.m_pFormater = GetFormater();
    dialog.m_strText = QString::fromStdString(GetText());
    dialog.m_replacements = m_replacements;
    dialog.m_placeholders = m_placeholders;
    if (dialog.exec() != QDialog::Accepted) return;
    SetText(dialog.m_strText.toStdString().c_str());
    m_bChanged = true;
    viewport()->update();
}

// --- Focus --------------------------------------------------------------------------------

void CExpressionEdit::focusInEvent(QFocusEvent* event) {
    // The box is a sibling of the grid and has to be on top to be seen over its cell.
    if (m_pOwningGrid) {
        raise();
        m_pOwningGrid->viewport()->update();
    }
    CQRMarginEditCtrl::focusInEvent(event);
}

void CExpressionEdit::focusOutEvent(QFocusEvent* event) {
    // While this flag is set not even the base hears of the loss, and nothing is notified or
    // committed.
    if (m_bIgnoreFocusLoss) return;
    CQRMarginEditCtrl::focusOutEvent(event);
    // The list and its popup belong to the box: focus going there is no leaving.
    QWidget* next = QApplication::focusWidget();
    if (next && (next == GetListBox() || next == GetListPopup())) return;
    // Called before CommitToGrid, which replaces the box's text with the marker.
    if (m_notifyHandler) m_notifyHandler(0, 0, m_pNotifyData);
    if (m_pOwningGrid) CommitToGrid();
}

void CExpressionEdit::CommitToGrid() {
    const std::string text = GetText();
    if (text == kCommittedMarker) return;
    // Kept in a local because finishing the edit can clear m_pOwningGrid, as
    // CExpressionCellGrid::OnEditFinish does, and the grid is still needed afterwards.
    CDataGrid* grid = m_pOwningGrid;
    // Set before the edit is finished: hiding the box can bring another focus loss, which then
    // stops at the test above instead of committing a second time.
    SetText(kCommittedMarker);
    grid->FinishInPlaceEdit(text);
    // A focus loss does not carry the Shift state, so it is read from the keyboard: held, the move
    // goes backward.
    MoveToNextEditableCell(*grid, (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0);
    grid->viewport()->update();
}

// Walks the cells row by row from the current one and stops at the grid's ends without wrapping.
// With 3 columns, forward from column 2 of row 0 comes to column 0 of row 1, and backward from
// there to column 2 of row 0. The result is false, with the current cell unchanged, when there is
// no current row or no editable cell is left in that direction.
bool MoveToNextEditableCell(CDataGrid& grid, bool backward) {
    const int columns = grid.GetNumberCols(), rows = grid.GetNumberRows();
    int column = grid.GetCurrentCol(), row = grid.GetCurrentRow();
    if (columns <= 0 || row < 0) return false;
    for (;;) {
        column += backward ? -1 : 1;
        if (column >= columns) {
            column = 0;
            ++row;
        } else if (column < 0) {
            column = columns - 1;
            --row;
        }
        if (row < 0 || row >= rows) return false;
        const SGridCell* cell = grid.Table().Cell(column, row);
        // A position without a cell is passed over just as a read-only one is.
        if (cell && !cell->readOnly) {
            grid.GotoCell(column, row);
            return true;
        }
    }
}
