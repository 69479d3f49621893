/*
 * Runs a syntax colouring editor between a text object, which calls back as its listener, and a
 * view. An edit passes through OnProtected before it happens, where it can be refused, named by
 * cause and recorded for undo, and through OnChange afterwards, where marks are moved, paired and
 * the text coloured again. The two share the m_nChange and m_nDrop fields, so they must run in
 * that order. m_classes holds one class per byte and lets ColorChange recolour only a small part
 * of a line. The control's own edits run with m_bInternalChange set, which keeps them out of undo
 * and change tracking.
 */
#include "shell/editor/edit_ctrl.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "shell/editor/colored_rtf.h"
#include "shell/editor/formater.h"
#include "shell/editor/generic_formater.h"

KV_IMPLEMENT_DYNAMIC(CQRTextUndoAction, CQRUndoAction)

namespace {

// Change kinds: what caused the change being tracked.
enum : int {
    KIND_NONE = 0,
    KIND_TYPING = 1,
    KIND_REPLACE = 2,
    KIND_DELETE = 3,
    KIND_CUT = 5,
    KIND_PASTE = 6,
    KIND_DRAG_MOVE = 7, // the drop of a drag that moves text within the control
    KIND_DRAG_COPY = 8, // the drop of a drag that copies it (Ctrl)
};

// The line operations look at no more than this many bytes of a line when they search for its
// indent and marker.
constexpr int kMaxLineRead = 2047;

// ASCII only and independent of the locale, so the bytes of a multi-byte character do not count.
bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A class no formatter gives: the byte's class is not known (put in and not coloured yet).
constexpr uint16_t kUnknownClass = 0xFFFF;

// Sets a flag for the length of a scope and restores its value afterwards.
template <typename T>
class CFlagScope {
public:
    // m_old takes the flag's value before the body overwrites it, so scopes can nest and each
    // gives back what it found, on early returns too.
    CFlagScope(T& flag, T value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~CFlagScope() { m_flag = m_old; }
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;

private:
    T& m_flag;
    T m_old;
};

} // namespace

// --- Undo records -----------------------------------------------------------------------

CQRTextUndoAction::CQRTextUndoAction(CQREditCtrl& owner, int selStart, int selEnd, std::string text)
    : m_owner(owner), m_beforeStart(selStart), m_beforeEnd(selEnd), m_strBefore(std::move(text)) {}

// The text and selection to return to are taken only here, just before they are replaced, so Redo
// has something to restore only after an Undo. SetTextForUndo sets the text under m_bSettingText,
// so undoing adds no record of its own.
bool CQRTextUndoAction::Undo() {
    m_owner.m_text.GetSel(m_afterStart, m_afterEnd);
    m_strAfter = m_owner.m_text.GetText();
    m_owner.SetTextForUndo(m_strBefore, m_beforeEnd, m_beforeStart, m_beforeEnd);
    return true;
}

bool CQRTextUndoAction::Redo() {
    m_owner.SetTextForUndo(m_strAfter, m_afterStart, m_afterStart, m_afterEnd);
    return true;
}

// --- Life cycle ---------------------------------------------------------------------------

CQREditCtrl::CQREditCtrl(IQREditView& view) : m_view(view) {
    m_text.SetListener(this);
}

CQREditCtrl::~CQREditCtrl() {
    // Detached first, so that nothing the text does while the control is being destroyed calls
    // back into it.
    m_text.SetListener(nullptr);
}

// The defaults apply both when no settings are wanted and when loading them fails.
void CQREditCtrl::Initialize(bool loadSettings) {
    if (!loadSettings || !LoadSettings(nullptr)) SetDefaultSettings();
    m_text.SetLimitText(CQRRichText::kDefaultLimit);
}

void CQREditCtrl::SetEditorFont(const char* face, int height) {
    CQREditSettings::SetEditorFont(face, height);
    // Plain text's look becomes the default; italic is renewed over the whole text while
    // the runs keep their colours and bold.
    const SColorSlot& plain = GetColorSlots()[0];
    m_text.SetDefaultCharFormat({plain.color, plain.bold != 0, plain.italic != 0});
    CFlagScope<bool> internal(m_bInternalChange, true);
    // One byte at a time, because neighbouring bytes may differ in the colour and bold that must
    // be kept; only italic is replaced.
    for (int i = 0; i < m_text.GetTextLength(); ++i) {
        SCharFormat format = m_text.GetCharFormat(i);
        format.italic = plain.italic != 0;
        m_text.SetCharFormat(i, i + 1, format);
    }
}

void CQREditCtrl::ResetContent() {
    SetText(nullptr);
    ResetUndo();
}

// Kind 0 matches neither typing nor deleting in JoinsLastUndo, so the next edit starts a record of
// its own.
void CQREditCtrl::ResetUndo() {
    m_nLastUndoKind = 0;
    m_nLastUndoStart = -1;
    m_nLastUndoEnd = -1;
    m_undo.Clear();
}

void CQREditCtrl::SetCaretPos(int line, int offset) {
    const int start = m_text.LineIndex(line);
    if (start < 0) return;
    m_text.SetSel(start + offset, start + offset);
    m_view.ScrollCaret();
}

// --- Setting the text -----------------------------------------------------------------------

void CQREditCtrl::SetText(const char* text) {
    // While this is set, OnProtected neither refuses the change nor records undo, and
    // OnTextChanged does not flag the document as modified.
    CFlagScope<bool> setting(m_bSettingText, true);
    m_view.SetWaitCursor(true);
    BeginUpdate(false);
    m_marks.Clear();
    m_bTooLong = false;
    // A null pointer counts as the empty text.
    const std::string_view content = text ? text : "";
    const bool fits = content.size() <= static_cast<size_t>(m_text.GetLimitText());
    bool colored = false;
    if (m_bSyntaxColoring && fits && m_pFormater) {
        // Coloured at once: each byte's class, and its slot's format, given to the text.
        // The classes go where the last text's were, in memory already in use.
        std::string normalized = NormalizeLineBreaks(content);
        // Moved into a local because OnProtected clears m_classes for a whole new text. They go
        // back only after the text has been taken, so m_classes never describes a text that was
        // turned down.
        std::vector<uint16_t> classes = std::move(m_classes);
        m_classes.clear();
        ClassifyWholeText(normalized, &m_marks, m_pFormater, classes);
        std::array<SCharFormat, kColorSlotCount> looks;
        for (size_t i = 0; i < looks.size(); ++i) {
            const SColorSlot& s = GetColorSlots()[i];
            looks[i] = {s.color, s.bold != 0, s.italic != 0};
        }
        CFlagScope<bool> internal(m_bInternalChange, true);
        colored = m_text.SetFormattedText(std::move(normalized), classes, looks, ClassToSlot);
        if (colored) m_classes = std::move(classes);
    }
    // Reached without colouring, without a formatter, for a text past the limit, or when the
    // formatted text was not accepted.
    if (!colored) {
        bool set = false;
        {
            CFlagScope<bool> internal(m_bInternalChange, true);
            set = m_text.SetWindowText(content);
        }
        if (set) {
            // Loading must not rewrite words, so case fixing is off while the new text is
            // coloured.
            CFlagScope<int> keywordCase(m_bKeywordCase, 0);
            ColorRange(0, m_text.GetTextLength(), false);
        } else {
            // Past the limit the text is still never cut or dropped (an owner's OK stores
            // what the box holds): it is shown as it is, uncoloured and read only.
            const int limit = m_text.GetLimitText();
            m_text.SetLimitText(INT_MAX);
            {
                CFlagScope<bool> internal(m_bInternalChange, true);
                m_text.SetWindowText(content);
            }
            // The real limit comes back at once: the warning below prints it, and the next SetText
            // measures against it. From here on m_bTooLong is what makes OnProtected refuse edits.
            m_text.SetLimitText(limit);
            m_bTooLong = true;
        }
    }
    EndUpdate();
    m_view.SetWaitCursor(false);
    if (m_bTooLong) {
        char why[200];
        std::snprintf(why, sizeof why,
                      "This text is %.1f MB long, more than the %.1f MB this editor takes: it is kept as it is and "
                      "shown read only.",
                      static_cast<double>(content.size()) / (1024 * 1024),
                      static_cast<double>(m_text.GetLimitText()) / (1024 * 1024));
        m_view.ShowWarning(why);
    }
}

// The caret is set and scrolled to before the selection is restored, so the view goes to the
// caret's place and not to wherever the selection would take it.
void CQREditCtrl::SetTextForUndo(const std::string& text, int caret, int selStart, int selEnd) {
    SetText(text.c_str());
    m_text.SetSel(caret, caret);
    m_view.ScrollCaret();
    m_text.SetSel(selStart, selEnd);
}

// --- Change tracking ------------------------------------------------------------------------

bool CQREditCtrl::IsOneChar(int start, int end) const {
    // A character can be several bytes long, so the length alone does not tell. This reads the
    // text as it is now and must be asked before the change is made.
    return end > start && m_text.NextChar(start) == end;
}

bool CQREditCtrl::JoinsLastUndo(int kind, const STextChange& change) const {
    // Typing joins when it goes on exactly where the last insertion ended: after 1 byte put in at
    // 10, the next must go in at 11, and neither may replace anything.
    if (kind == KIND_TYPING)
        return m_nLastUndoKind == KIND_TYPING && m_nLastUndoStart == m_nLastUndoEnd && change.start == change.end &&
               change.start == m_nLastUndoStart + m_nLastUndoInserted;
    // The Delete key removes at the same start again, while Backspace ends where the last removal
    // began: after [10, 11) both [10, 11) and [9, 10) join. Both removals must be of a single
    // character.
    if (kind == KIND_DELETE)
        return m_nLastUndoKind == KIND_DELETE && m_bLastUndoOneChar && IsOneChar(change.start, change.end) &&
               (m_nLastUndoStart == change.start || m_nLastUndoStart == change.end);
    return false;
}

// Answers true to refuse the change. It runs while the old text is still there, and the undo
// snapshot, the delimiter check and the one-character test all depend on that.
bool CQREditCtrl::OnProtected(const STextChange& change) {
    if (!m_bInternalChange && !m_bSettingText && (m_bReadOnly || m_bTooLong || IsEditBlocked(change))) {
        m_view.Beep(0);
        return true;
    }
    // The change is made now: the classes follow the text. A whole new text has none yet
    // (its setter gives them, or a colouring does).
    if (change.cause == ETextChange::SetText) {
        m_classes.clear();
    } else {
        // Classes whose number does not fit the text say nothing about its bytes, so they all
        // become unknown before the change is applied to them.
        if (m_classes.size() != static_cast<size_t>(m_text.GetTextLength()))
            m_classes.assign(static_cast<size_t>(m_text.GetTextLength()), kUnknownClass);
        // Replacing [5, 8) by 2 bytes takes out three classes and puts two unknown ones at 5 and
        // 6; those behind move back by one.
        const auto at = m_classes.erase(m_classes.begin() + change.start, m_classes.begin() + change.end);
        m_classes.insert(at, static_cast<size_t>(change.inserted), kUnknownClass);
    }
    // The classes above must follow internal edits too, such as a rewritten keyword; only the
    // tracking below is skipped for them.
    if (m_bInternalChange) return false;
    // A move's drop removes nothing: what its cut removed still counts.
    if (m_eDragStep != EDragStep::MoveDrop) m_bRemovedDelimiter = HoldsDelimiter(change.start, change.end);
    int kind = KIND_NONE;
    switch (change.cause) {
    case ETextChange::Typing: kind = KIND_TYPING; break;
    case ETextChange::ReplaceSel: kind = KIND_REPLACE; break;
    case ETextChange::DeleteKey: kind = KIND_DELETE; break;
    case ETextChange::Cut: kind = KIND_CUT; break;
    // A paste right after a cut is taken for the drop of a move; the change notification
    // settles what it was.
    case ETextChange::Paste: kind = m_nPreviousKind == KIND_CUT ? KIND_DRAG_MOVE : KIND_PASTE; break;
    case ETextChange::SetText: kind = KIND_NONE; break;
    }
    if (m_eDragStep == EDragStep::MoveDrop || m_eDragStep == EDragStep::CopyDrop)
        kind = m_eDragStep == EDragStep::MoveDrop ? KIND_DRAG_MOVE : KIND_DRAG_COPY;
    m_nPreviousKind = kind;
    // A move's drop is described by these fields alone, since m_nChangeStart and m_nChangeEnd
    // still hold the range its source was cut from.
    if (kind == KIND_DRAG_MOVE || kind == KIND_DRAG_COPY) {
        m_nDropStart = change.start;
        m_nDropEnd = change.start + change.inserted;
        m_nDropReplacedEnd = change.end;
    }
    // A word boundary starts a new undo record; the characters after it join that one.
    if (kind == KIND_TYPING && (change.key == '\t' || change.key == '\r' || change.key == '\n' || change.key == ' '))
        m_nLastUndoKind = 0;
    m_nChangeKind = kind;
    // A move's drop keeps the range its source was cut from.
    if (kind != KIND_DRAG_MOVE) {
        m_nChangeStart = change.start;
        m_nChangeEnd = change.end;
    }
    m_nLengthBefore = m_text.GetTextLength();
    // The record holds the whole text before the change, so it must be made here. The fields after
    // it describe this edit for the next call of JoinsLastUndo, also when no new record was
    // needed.
    if (!m_bUndoSuppressed && !m_bSettingText) {
        if (!JoinsLastUndo(kind, change)) RecordUndo(change.start, change.end, kind);
        m_nLastUndoKind = kind;
        m_nLastUndoStart = change.start;
        m_nLastUndoEnd = change.end;
        m_nLastUndoInserted = change.inserted;
        m_bLastUndoOneChar = IsOneChar(change.start, change.end);
    }
    // The cut that starts a drag is settled together with its drop.
    m_bChangePending = m_eDragStep != EDragStep::SourceCut;
    return false;
}

// Settles what OnProtected noted, now that the text has changed. In each case the marks are
// updated and paired before anything is coloured, because ClassifyRange reads their states.
void CQREditCtrl::OnChange() {
    if (m_bInternalChange || m_eDragStep == EDragStep::SourceCut) return;
    int selStart = 0;
    int selEnd = 0;
    m_text.GetSel(selStart, selEnd);
    const int length = m_text.GetTextLength();
    int start = m_nChangeStart;
    int end = m_nChangeEnd;
    // A paste taken for a move's drop: with the caret after it, it was a plain paste (of
    // its own range, not the cut's); with text selected and Ctrl down, the drop of a copy.
    // A drop within the control selects what it put in and chose copy or move already.
    if (m_nChangeKind == KIND_DRAG_MOVE && m_eDragStep != EDragStep::MoveDrop) {
        if (selStart == selEnd) {
            m_nChangeKind = KIND_PASTE;
            start = m_nDropStart;
            end = m_nDropReplacedEnd;
        } else if (m_view.IsCtrlDown()) {
            m_nChangeKind = KIND_DRAG_COPY;
        }
    }
    switch (m_nChangeKind) {
    case KIND_TYPING:
    case KIND_REPLACE:
    case KIND_PASTE: {
        const bool paragraph = m_nChangeKind == KIND_PASTE;
        // Nothing was replaced and the length is the same although the caret moved on by one, so
        // there is no shift to apply to the marks; only pairing and colours are renewed.
        if (length == m_nLengthBefore && start == end && selStart == start + 1) {
            PairBlockMarks(true);
            ColorChange(start, selEnd, paragraph);
            OnTextChanged(false, start, start);
            break;
        }
        // The caret stands behind what was put in, so selEnd is the new end of the changed range.
        UpdateBlockMarks(start, end, selEnd);
        PairBlockMarks(true);
        ColorChange(start, selEnd, paragraph);
        // Only the net difference is passed on: [10, 15) replaced by 2 bytes leaves selEnd at 12
        // and is reported as a removal of [10, 13).
        if (selEnd < end)
            OnTextChanged(true, start, start + end - selEnd);
        else
            OnTextChanged(false, start, start + selEnd - end);
        break;
    }
    case KIND_DELETE:
    case KIND_CUT:
        // Nothing took the place of the removed text, so its new end is its start.
        UpdateBlockMarks(start, end, start);
        PairBlockMarks(true);
        ColorChange(selStart, selEnd, false);
        OnTextChanged(true, start, end);
        break;
    case KIND_DRAG_MOVE: {
        // The source [start, end) was cut from the text as it was; the drop lies where it
        // is now. The marks follow both in text order.
        const int inserted = m_nDropEnd - m_nDropStart;
        // Source [10, 14) dropped at 20 lands at 16, so the removal lies at 10. Source [20, 24)
        // dropped at 5 puts 4 bytes in before it, so the removal now lies at 20 + 4 = 24.
        const bool sourceFirst = start < m_nDropStart;
        const int removedAt = sourceFirst ? start : start + inserted;
        if (sourceFirst) {
            UpdateBlockMarks(start, end, start);
            UpdateBlockMarks(m_nDropStart, m_nDropStart, m_nDropEnd);
        } else {
            // Here the drop lies before the source. The insertion must be applied first, because
            // removedAt already counts the dropped bytes.
            UpdateBlockMarks(m_nDropStart, m_nDropStart, m_nDropEnd);
            UpdateBlockMarks(removedAt, removedAt + end - start, removedAt);
        }
        PairBlockMarks(true);
        ColorLines(removedAt, removedAt, false);
        ColorLines(m_nDropStart, m_nDropEnd, false);
        OnTextChanged(true, removedAt, removedAt + end - start);
        OnTextChanged(false, m_nDropStart, m_nDropEnd);
        break;
    }
    case KIND_DRAG_COPY:
        UpdateBlockMarks(m_nDropStart, m_nDropStart, m_nDropEnd);
        PairBlockMarks(true);
        ColorLines(m_nDropStart, m_nDropEnd, false);
        OnTextChanged(false, m_nDropStart, m_nDropEnd);
        break;
    default:
        break;
    }
    // With no kind left, a further notification without a tracked edit before it falls into the
    // default case and does nothing.
    m_nChangeKind = KIND_NONE;
    m_bChangePending = false;
}

void CQREditCtrl::OnTextChanged(bool, int start, int end) {
    if (m_bSettingText || start == end) return;
    m_bModified = true;
    m_view.SetDocumentModified();
}

void CQREditCtrl::OnSelChange(int start, int end) {
    if (m_bInternalChange) return;
    // A keyword whose case was left alone while the caret was in it is handled once the caret
    // leaves. For a pending word [4, 8) a caret at 4 or 8 still waits; one at 9, or a selection,
    // lets ColorRange rewrite it.
    if (m_nPendingStart != m_nPendingEnd && (start != end || start < m_nPendingStart || start > m_nPendingEnd)) {
        const int pendingStart = m_nPendingStart;
        const int pendingEnd = m_nPendingEnd;
        ColorRange(pendingStart, pendingEnd, false);
        m_nPendingStart = m_nPendingEnd = 0;
    }
    // Line changes count only for a bare caret, and not while a text is being set or undo is
    // suppressed, as in ReplaceAll.
    if (!m_bSettingText && !m_bUndoSuppressed && start == end) {
        const int line = m_text.LineFromChar(start);
        if (line != m_nCaretLine) {
            m_nCaretLine = line;
            OnCaretLineChanged(line, start);
        }
    }
    // The moving side of a selection is its end when its start stayed.
    const int position = (start != end && start == m_nLastSelStart) ? end : start;
    const int lineStart = m_text.LineIndex(m_text.LineFromChar(position));
    // At most 2048 bytes are read, so the work stays bounded on very long lines and the column
    // stops growing beyond that.
    const std::string before = m_text.GetTextRange(lineStart, std::min(position, lineStart + 2048));
    int column = 1;
    // A tab adds the full tab size wherever it stands: with size 4 the column behind "a" and a tab
    // is 1 + 1 + 4 = 6. UTF-8 continuation bytes add nothing, so a character counts once.
    for (char c : before) {
        if (c == '\t')
            column += GetTabSize();
        else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++column;
    }
    const int line = m_text.LineFromChar(position) + 1;
    if (column != m_nStatusColumn || line != m_nStatusLine) {
        m_nStatusColumn = column;
        m_nStatusLine = line;
        UpdateStatusBar();
    }
    // Stored only after use, since the choice of the moving side above compares with the selection
    // before this one.
    m_nLastSelStart = start;
    m_nLastSelEnd = end;
    OnSelectionChanged(start, end);
}

// Without the focus the text is emptied. Otherwise it shows the line and column that OnSelChange
// worked out last.
void CQREditCtrl::UpdateStatusBar() {
    if (!m_view.HasFocus()) {
        m_view.SetStatusText({});
        return;
    }
    char text[80];
    std::snprintf(text, sizeof text, "Cursor Pos Line: %d, Column: %d", m_nStatusLine, m_nStatusColumn);
    m_view.SetStatusText(text);
}

// The arguments are not used: a record is a copy of the whole text with its selection, so it costs
// memory in proportion to the text. It has to be made before the change.
void CQREditCtrl::RecordUndo(int, int, int) {
    int selStart = 0;
    int selEnd = 0;
    m_text.GetSel(selStart, selEnd);
    m_undo.AddAction(std::make_unique<CQRTextUndoAction>(*this, selStart, selEnd, m_text.GetText()), true);
}

// --- Input ------------------------------------------------------------------------------------

void CQREditCtrl::OnChar(std::string_view character, bool ctrl, bool shift) {
    // With a selection, Tab moves lines instead of replacing the text; with Ctrl held the
    // character goes on to TypeChar below.
    if (character == "\t" && !ctrl) {
        int selStart = 0;
        int selEnd = 0;
        m_text.GetSel(selStart, selEnd);
        if (selStart == selEnd)
            m_text.ReplaceSel("\t");
        else if (shift)
            UnindentSelection();
        else
            IndentSelection();
        return;
    }
    if ((character == "\r" || character == "\n") && m_bAutoIndent) {
        int selStart = 0;
        int selEnd = 0;
        m_text.GetSel(selStart, selEnd);
        int line = m_text.LineFromChar(selStart);
        if (selStart == m_text.LineIndex(line) && line > 1) --line;
        // Read before the break is typed, because splitting the line would change what it holds.
        const std::string copied = m_text.LineLength(m_text.LineIndex(line)) > 0 ? m_text.GetLine(line) : "";
        const int column = selStart - m_text.LineIndex(m_text.LineFromChar(selStart));
        if (!m_text.TypeChar("\r") || copied.empty() || !m_pFormater) return;
        // The new line gets no more indent than stood before the caret: 8 blanks with the caret at
        // column 3 give 3.
        int count = 0;
        while (count < column && count < static_cast<int>(copied.size()) && (copied[count] == ' ' || copied[count] == '\t'))
            ++count;
        // If the line's first word is of a class that opens an indented part, three more blanks
        // are added, so an indent of 4 becomes 7.
        const size_t first = copied.find_first_not_of(" \t\r\n");
        if (first != std::string::npos) {
            size_t last = first;
            while (last < copied.size() && IsAlnum(copied[last])) ++last;
            if (m_pFormater->GetKeywordClass(std::string_view(copied).substr(first, last - first)) & kIndentClass)
                count += 3;
        }
        if (count > 0) m_text.ReplaceSel(std::string(static_cast<size_t>(count), ' '));
        return;
    }
    m_text.TypeChar(character);
}

void CQREditCtrl::OnKeyDown(int key, bool ctrl) {
    if (key != CQRRichText::kBackspace && key != CQRRichText::kDelete) return;
    if (!ctrl) {
        m_text.DeleteKey(key);
        return;
    }
    int selStart = 0;
    int selEnd = 0;
    m_text.GetSel(selStart, selEnd);
    // With Ctrl and no selection, the one character beside the caret is selected first, so the
    // same call removes either.
    if (selStart == selEnd) {
        if (key == CQRRichText::kDelete)
            m_text.SetSel(selStart, m_text.NextChar(selStart));
        else
            m_text.SetSel(m_text.PreviousChar(selStart), selStart);
    }
    m_text.ReplaceSel({});
}

void CQREditCtrl::Copy() {
    int selStart = 0;
    int selEnd = 0;
    m_text.GetSel(selStart, selEnd);
    if (selStart != selEnd) m_view.SetClipboardText(m_text.GetTextRange(selStart, selEnd));
}

void CQREditCtrl::Cut() {
    int selStart = 0;
    int selEnd = 0;
    m_text.GetSel(selStart, selEnd);
    if (selStart == selEnd || m_bReadOnly) {
        if (m_bReadOnly) m_view.Beep(0);
        return;
    }
    // Copied before the cut takes it away, but given to the clipboard only when the cut went
    // through, so a refused cut leaves the clipboard as it was.
    const std::string cut = m_text.GetTextRange(selStart, selEnd);
    if (m_text.Cut()) m_view.SetClipboardText(cut);
}

void CQREditCtrl::Paste() {
    // Index -1 stands for the caret's line. It is read before and after the paste, so that all
    // lines in between can be coloured.
    const int firstLine = m_text.LineIndex(-1);
    m_view.SetWaitCursor(true);
    const std::string text = m_view.GetClipboardText();
    if (!text.empty()) {
        // The paste and its colouring under one update, so a long paste is drawn once.
        BeginUpdate(true);
        {
            // Case fixing is off only for colouring that happens while the text goes in. The
            // ColorRange below runs with the setting restored and can fix keywords in the pasted
            // lines.
            CFlagScope<int> keywordCase(m_bKeywordCase, 0);
            m_text.ReplaceSel(text);
        }
        const int lastLine = m_text.LineIndex(-1);
        ColorRange(std::min(firstLine, lastLine),
                   std::max(firstLine, lastLine) + m_text.LineLength(std::max(firstLine, lastLine)), false);
        EndUpdate();
    }
    m_view.SetWaitCursor(false);
}

// --- Dragging the selection ----------------------------------------------------------------------

bool CQREditCtrl::DropSelection(int position, bool copy) {
    int selStart = 0;
    int selEnd = 0;
    m_text.GetSel(selStart, selEnd);
    // Brought into the text and back to the start of a character, so a drop cannot split a
    // multi-byte one.
    position = m_text.CharStart(std::clamp(position, 0, m_text.GetTextLength()));
    // A drop inside the selection is refused. At its edges a move would change nothing, but a copy
    // is allowed there.
    if (selStart == selEnd || (position > selStart && position < selEnd)) return false;
    if (!copy && (position == selStart || position == selEnd)) return false;
    const std::string dragged = m_text.GetTextRange(selStart, selEnd);
    // Refused before anything changes, so a move never loses its source.
    const int length = static_cast<int>(dragged.size());
    if (m_bReadOnly || m_bTooLong || IsEditBlocked({ETextChange::ReplaceSel, 0, position, position, length}) ||
        (!copy && IsEditBlocked({ETextChange::Cut, 0, selStart, selEnd, 0}))) {
        m_view.Beep(0);
        return false;
    }
    // The cut and the drop are two edits with a record each; the group makes them one step for
    // undo.
    m_undo.BeginGroup();
    bool dropped = false;
    if (copy) {
        m_eDragStep = EDragStep::CopyDrop;
        m_text.SetSel(position, position);
        dropped = m_text.ReplaceSel(dragged);
    } else {
        // During this step OnChange returns at once, so the marks are not touched until the drop
        // is known and both halves can be settled together.
        m_eDragStep = EDragStep::SourceCut;
        if (m_text.Cut()) {
            // Behind the source the target moves back by what was cut: [10, 14) dropped at 20 goes
            // to 16.
            const int target = position > selEnd ? position - (selEnd - selStart) : position;
            m_eDragStep = EDragStep::MoveDrop;
            m_text.SetSel(target, target);
            // As long as what was cut: never past the limit.
            dropped = m_text.ReplaceSel(dragged);
            if (!dropped) {
                // Settled as the plain cut it became.
                m_eDragStep = EDragStep::None;
                OnChange();
            }
        }
    }
    m_eDragStep = EDragStep::None;
    m_undo.EndGroup();
    if (!dropped) {
        m_text.SetSel(selStart, selEnd);
        return false;
    }
    m_text.SetSel(m_nDropStart, m_nDropEnd);
    return true;
}

// Goes through the text's own cut and leaves the view's clipboard alone. The edit counts as a cut,
// so a paste that follows is first taken for the drop of a move.
void CQREditCtrl::RemoveDraggedSelection() {
    int selStart = 0;
    int selEnd = 0;
    m_text.GetSel(selStart, selEnd);
    if (selStart != selEnd) m_text.Cut();
}

// --- Line operations ----------------------------------------------------------------------------

void CQREditCtrl::IndentSelection() {
    ModifySelectedLines(false, true);
}

void CQREditCtrl::UnindentSelection() {
    ModifySelectedLines(false, false);
}

void CQREditCtrl::CommentSelection() {
    ModifySelectedLines(true, true);
}

void CQREditCtrl::UncommentSelection() {
    ModifySelectedLines(true, false);
}

std::string CQREditCtrl::GetCommentMarker() const {
    return m_pFormater ? m_pFormater->GetLineComment() : "?";
}

// Serves all four line commands: comment chooses between marker and indent, add between putting in
// and taking out.
void CQREditCtrl::ModifySelectedLines(bool comment, bool add) {
    int selStart = 0;
    int selEnd = 0;
    m_text.GetSel(selStart, selEnd);
    if (selStart == selEnd) return;
    m_undo.BeginGroup();
    const int firstLine = m_text.LineFromChar(selStart);
    int lastLine = m_text.LineFromChar(selEnd);
    // A selection that ends at the very start of a line has none of its text, so that line is left
    // out.
    if (lastLine > firstLine && selEnd == m_text.LineIndex(lastLine)) --lastLine;
    BeginUpdate(false);
    // The loop edits line by line, and each edit would colour again. The marks still follow every
    // edit; colours are renewed once after the loop.
    m_bColoringSuppressed = true;
    const std::string marker = comment ? GetCommentMarker() : std::string("   ");
    bool changed = false;
    for (int line = firstLine; line <= lastLine; ++line) {
        // Read anew for each line, since earlier edits have moved it. Line numbers stay valid
        // because no breaks are added or removed.
        const int lineStart = m_text.LineIndex(line);
        const std::string text = m_text.GetLine(line).substr(0, kMaxLineRead);
        // A line of blanks only has no first character to find; its whole length then counts as
        // indent, which keeps compare within the string.
        const size_t indent = std::min(text.find_first_not_of(" \t"), text.size());
        const bool marked = !marker.empty() && text.compare(indent, marker.size(), marker) == 0;
        int removeStart = lineStart;
        int removeCount = 0;
        // A marker goes in at the line's start but is taken out behind the indent. Lines that
        // already have one, or have none to remove, are skipped.
        if (comment && add) {
            if (marked) continue;
        } else if (comment) {
            if (!marked) continue;
            removeStart = lineStart + static_cast<int>(indent);
            removeCount = static_cast<int>(marker.size());
        } else if (!add) {
            // Takes one tab, or up to three blanks and a tab behind them if the blanks are fewer
            // than the tab size. With tab size 4, two blanks and a tab lose 3 bytes.
            if (!text.empty() && text[0] == '\t') {
                removeCount = 1;
            } else {
                while (removeCount < 3 && removeCount < static_cast<int>(text.size()) && text[removeCount] == ' ')
                    ++removeCount;
                if (removeCount < GetTabSize() && removeCount < static_cast<int>(text.size()) && text[removeCount] == '\t')
                    ++removeCount;
            }
            if (removeCount == 0) continue;
        }
        // When adding, removeCount is 0, so the selection is empty and the replacement is a plain
        // insertion.
        m_text.SetSel(removeStart, removeStart + removeCount);
        m_text.ReplaceSel(add ? marker : std::string());
        changed = true;
    }
    // Must be off again before ColorRange, which does nothing while it is set.
    m_bColoringSuppressed = false;
    const int newStart = m_text.LineIndex(firstLine);
    const int newEnd = m_text.LineIndex(lastLine) + m_text.LineLength(m_text.LineIndex(lastLine));
    if (comment && changed) ColorRange(newStart, newEnd, false);
    m_text.SetSel(newStart, newEnd);
    EndUpdate();
    m_undo.EndGroup();
}

// --- Colouring ------------------------------------------------------------------------------------

bool CQREditCtrl::ClassifyText(const char* text, int length, uint16_t* classes) {
    if (!m_pFormater) return false;
    m_pFormater->ColorText(text, length, classes);
    return true; // the generic formatter answers 0, which is no failure
}

void CQREditCtrl::FindBlockComments(const char* text, int length, std::vector<CQRBlockCommentMark>& marks) {
    if (m_pFormater) m_pFormater->FindBlockComments(text, length, marks);
}

bool CQREditCtrl::FixKeywordCase(std::string& word, uint16_t cls) {
    return m_pFormater && m_pFormater->FixKeywordCase(word, cls) != 0;
}

// Calls may nest, and keepDrawing only counts a level. If an inner call turns drawing off, it
// stays off until the outermost EndUpdate, so the view is redrawn once.
void CQREditCtrl::BeginUpdate(bool keepDrawing) {
    ++m_nUpdateNesting;
    if (!keepDrawing && !m_bRedrawOff) {
        m_view.SetRedraw(false);
        m_bRedrawOff = true;
    }
}

void CQREditCtrl::EndUpdate() {
    if (--m_nUpdateNesting > 0 || !m_bRedrawOff) return;
    m_nUpdateNesting = 0;
    m_view.SetRedraw(true);
    m_bRedrawOff = false;
}

void CQREditCtrl::ApplyRunFormat(int start, int end, int slot, bool) {
    if (start >= end) return;
    const SColorSlot& s = GetColorSlots()[static_cast<size_t>(slot)];
    // The text changes only the bytes whose format differs: an unchanged run costs nothing.
    m_text.SetCharFormat(start, end, {s.color, s.bold != 0, s.italic != 0});
}

// Widens the range to whole lines, because what a byte means can depend on what stands before it
// in its line.
void CQREditCtrl::ColorLines(int a, int b, bool applyParagraph) {
    const int start = m_text.LineIndex(m_text.LineFromChar(a));
    const int lastStart = m_text.LineIndex(m_text.LineFromChar(b));
    ColorRange(start, lastStart + m_text.LineLength(lastStart), applyParagraph);
}

void CQREditCtrl::RecolorAll() {
    ColorRange(0, m_text.GetTextLength(), false);
}

// end is exclusive, so the last byte is asked for at end - 1 and the range must not be empty. If
// the view cannot place either byte, the answer is false.
bool CQREditCtrl::IsPartlyHidden(int start, int end) const {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    if (!m_view.PosFromChar(start, x1, y1) || !m_view.PosFromChar(end - 1, x2, y2)) return false;
    return x1 < 0 || y1 != y2 || x2 >= m_view.GetClientWidth();
}

void CQREditCtrl::ColorRange(int start, int end, bool) {
    ColorClasses(start, end, nullptr);
}

bool CQREditCtrl::ClassifyRange(int start, int end, std::vector<uint16_t>& classes) {
    // A copy, so unpaired delimiters can be blanked out for the formatter without touching the
    // text. The blanks have the same length, which keeps classes[i] at position start + i.
    std::string text = m_text.GetTextRange(start, end);
    classes.assign(text.size(), 0);
    // The marks are sorted, and a block is shorter than kMaxBlock: only the marks from that
    // far before the range on can touch it.
    const std::vector<CQRBlockCommentMark>& marks = m_marks.Marks();
    const auto first = std::lower_bound(marks.begin(), marks.end(), start - CQRBlockMarks::kMaxBlock,
                                        [](const CQRBlockCommentMark& m, int pos) { return m.m_nPos < pos; });
    for (auto it = first; it != marks.end() && it->m_nPos < end; ++it)
        if (it->m_nReserved == 0 && it->m_nPos >= start && it->m_nPos + it->m_nLength <= end)
            text.replace(static_cast<size_t>(it->m_nPos - start), static_cast<size_t>(it->m_nLength),
                         static_cast<size_t>(it->m_nLength), ' ');
    if (!ClassifyText(text.data(), static_cast<int>(text.size()), classes.data())) return false;
    // Paired blocks are comment even where the formatter saw only part of them.
    int pending = -1;
    // Goes on past the end of the range because a block covering it may close later. For [500,
    // 520) and a block from 100 to a closing mark at 900, from is 500 and to is 520: all 20 bytes
    // become comment.
    for (auto it = first; it != marks.end() && it->m_nPos < end + CQRBlockMarks::kMaxBlock; ++it) {
        const CQRBlockCommentMark& mark = *it;
        if (mark.m_nReserved == 0) {
            pending = -1;
        } else if (mark.m_nKind == 1) {
            // Only the first opening counts; further ones lie inside the same block and must not
            // shorten it.
            if (pending < 0) pending = mark.m_nPos;
        } else {
            const int from = std::max(pending, start);
            const int to = std::min(mark.m_nPos + mark.m_nLength, end);
            for (int i = from; i < to; ++i) classes[static_cast<size_t>(i - start)] = FORMAT_CLASS_COMMENT;
            pending = -1;
        }
    }
    return true;
}

// Formats [start, end) and stores its classes. Classes passed in must number one per byte of the
// range; without them the range is classified here.
void CQREditCtrl::ColorClasses(int start, int end, std::vector<uint16_t>* classified) {
    start = std::max(start, 0);
    end = std::min(end, m_text.GetTextLength());
    if (start >= end || m_bColoringSuppressed) return;
    CFlagScope<bool> internal(m_bInternalChange, true);
    // Any pending keyword is forgotten; the loop below notes it again if it still needs fixing and
    // the caret is still in it.
    m_nPendingStart = m_nPendingEnd = 0;
    const bool large = end - start > kLargeRange;
    const bool hidden = !large && IsPartlyHidden(start, end);
    if (large || hidden) BeginUpdate(false);
    int selStart = 0;
    int selEnd = 0;
    m_text.GetSel(selStart, selEnd);

    std::vector<uint16_t> own;
    std::vector<uint16_t>& classes = classified ? *classified : own;
    // The order of the tests matters: with a key waiting, the costly classification is not even
    // started.
    const bool known = m_bSyntaxColoring && !m_view.IsKeyWaiting() && (classified || ClassifyRange(start, end, classes));
    // The bytes get the plain look, but their classes become unknown rather than 0. IsNeutralBlank
    // then does not stop at them, and a later ColorChange reads across them.
    if (!known) {
        ApplyRunFormat(start, end, 0, false);
        if (m_classes.size() == static_cast<size_t>(m_text.GetTextLength()))
            std::fill(m_classes.begin() + start, m_classes.begin() + end, kUnknownClass);
    } else {
        // A large range is made plain in one call, which lets the loop skip its runs of class 0.
        if (large) ApplyRunFormat(start, end, 0, true);
        for (int run = 0; run < static_cast<int>(classes.size());) {
            const uint16_t cls = classes[static_cast<size_t>(run)];
            int runEnd = run + 1;
            while (runEnd < static_cast<int>(classes.size()) && classes[static_cast<size_t>(runEnd)] == cls) ++runEnd;
            const int runStart = start + run;
            const int runStop = start + runEnd;
            run = runEnd;
            if (large && cls == 0) continue;
            ApplyRunFormat(runStart, runStop, ClassToSlot(cls), large);
            if (!m_bKeywordCase || large || !(cls & kCaseClasses)) continue;
            std::string word = m_text.GetTextRange(runStart, runStop);
            const size_t size = word.size();
            // Runs and classes are tied to positions, so a word may only be replaced by one of the
            // same length.
            if (!FixKeywordCase(word, cls) || word.size() != size) continue;
            if (selStart == selEnd && selStart >= runStart && selStart <= runStop) {
                m_nPendingStart = runStart; // not rewritten while the caret is in it
                m_nPendingEnd = runStop;
                m_nPendingClass = cls;
            } else {
                // The replacement runs through OnProtected, which sets these classes to unknown;
                // the copy after the loop fills them in again. The new bytes also need the run's
                // format applied once more.
                m_text.SetSel(runStart, runStop);
                m_text.ReplaceSel(word);
                ApplyRunFormat(runStart, runStop, ClassToSlot(cls), large);
            }
        }
        if (m_classes.size() != static_cast<size_t>(m_text.GetTextLength()))
            m_classes.assign(static_cast<size_t>(m_text.GetTextLength()), kUnknownClass);
        std::copy(classes.begin(), classes.begin() + (end - start), m_classes.begin() + start);
    }
    // Rewriting keywords moved the selection, so it is put back. Where the range was partly out of
    // view, the caret is scrolled to as well.
    m_text.SetSel(selStart, selEnd);
    if (hidden) m_view.ScrollCaret();
    if (large || hidden) EndUpdate();
}

// A blank inside a string or comment has a class other than 0 and does not count. m_classes must
// have one entry per byte of the text.
bool CQREditCtrl::IsNeutralBlank(int position) const {
    return IsBlank(m_text.GetText()[static_cast<size_t>(position)]) && m_classes[static_cast<size_t>(position)] == 0;
}

// Colours as little as the change needs. After typing "b" at 5 in the line "int ab = 1", the
// blanks at 3 and 6 bound the work, and only [4, 6) is formatted again.
void CQREditCtrl::ColorChange(int start, int end, bool paragraph) {
    if (paragraph) {
        ColorLines(start, end, true);
        return;
    }
    const int length = m_text.GetTextLength();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    const int lineStart = m_text.LineIndex(m_text.LineFromChar(start));
    const int lastStart = m_text.LineIndex(m_text.LineFromChar(end));
    const int lineEnd = lastStart + m_text.LineLength(lastStart);
    // Without stored classes that fit the text there is nothing to compare with, so the whole
    // lines are coloured.
    if (!m_bSyntaxColoring || m_bColoringSuppressed || m_view.IsKeyWaiting() ||
        m_classes.size() != static_cast<size_t>(length)) {
        ColorRange(lineStart, lineEnd, false);
        return;
    }
    // From the last neutral blank before the change: no token spans it, so the formatter
    // reads on from there as it read the whole line.
    int from = start;
    while (from > lineStart && !IsNeutralBlank(from - 1)) --from;
    // To the first blank after it that is neutral now and was before: beyond it the
    // formatter reads the same bytes from the same state, so the classes stay. Read in
    // growing pieces, a piece's last token possibly cut short, but never past a neutral
    // blank, which only a token ended before it leaves.
    const std::string& text = m_text.GetText();
    std::vector<uint16_t> classes;
    for (int reach = 16;; reach *= 4) {
        // The sum is made in 64 bits since reach keeps growing by a factor of 4. stop reaches
        // lineEnd in the end, which closes the loop.
        const int stop = static_cast<int>(std::min<int64_t>(lineEnd, static_cast<int64_t>(end) + reach));
        if (!ClassifyRange(from, stop, classes)) {
            ColorRange(lineStart, lineEnd, false);
            return;
        }
        int to = stop;
        // The search begins behind the change, as a blank within it has no former class to
        // compare. The blank itself stays out of the range.
        for (int i = end; i < stop; ++i)
            if (IsBlank(text[static_cast<size_t>(i)]) && classes[static_cast<size_t>(i - from)] == 0 &&
                m_classes[static_cast<size_t>(i)] == 0) {
                to = i;
                break;
            }
        if (to < stop || stop == lineEnd) {
            // Classes behind the blank may come from a token cut short by the piece; they are
            // dropped, which also gives ColorClasses one class per byte.
            classes.resize(static_cast<size_t>(to - from));
            ColorClasses(from, to, &classes);
            return;
        }
    }
}

int CQREditCtrl::DelimiterReach() const {
    if (!m_pFormater) return 0;
    // A delimiter of n bytes can be made or broken by bytes up to n - 1 away.
    return static_cast<int>(std::max({m_pFormater->GetLineComment().size(), m_pFormater->GetSecondLineComment().size(),
                                      m_pFormater->GetBlockCommentStart().size(),
                                      m_pFormater->GetBlockCommentEnd().size(), size_t{1}})) -
           1;
}

// Looks at single bytes, not whole delimiters, so a true may be needless and costs only a scan.
// With a reach of 1, the range [10, 11) has the bytes at 9, 10 and 11 checked.
bool CQREditCtrl::HoldsDelimiter(int start, int end) const {
    if (!m_pFormater) return start != end;
    const auto* generic = dynamic_cast<const CQRGenericFormater*>(m_pFormater);
    if (!generic) return true; // no knowing its delimiters
    std::string delimiters = m_pFormater->GetLineComment() + m_pFormater->GetSecondLineComment();
    delimiters += m_pFormater->GetBlockCommentStart() + m_pFormater->GetBlockCommentEnd() + generic->GetStringDelimiters();
    if (generic->GetEscapeChar() != 0) delimiters += generic->GetEscapeChar();
    // Delimiters made of letters may stand in the text in either case, so both forms are added to
    // the set.
    delimiters += UpperCaseAscii(delimiters) + LowerCaseAscii(delimiters);
    const int reach = DelimiterReach();
    const std::string& text = m_text.GetText();
    const int from = std::max(0, start - reach);
    const int to = std::min(m_text.GetTextLength(), end + reach);
    for (int i = from; i < to; ++i)
        if (delimiters.find(text[static_cast<size_t>(i)]) != std::string::npos) return true;
    return false;
}

// A false only costs a longer scan: RescanBlockMarks then starts from a delimiter or the line's
// start.
bool CQREditCtrl::ScanRestartsAtNeutralBlanks() const {
    // The formatter's strings and line comments, read from the line's start, end where the
    // delimiter scan's do: no escape character, which the two treat apart, and no line
    // comment of letters, which the colouring takes only as a word of its own.
    const auto* generic = dynamic_cast<const CQRGenericFormater*>(m_pFormater);
    if (!generic || generic->GetEscapeChar() != 0) return false;
    for (const std::string& marker : {generic->GetLineComment(), generic->GetSecondLineComment()})
        if (!marker.empty() && std::isalpha(static_cast<unsigned char>(marker[0]))) return false;
    return true;
}

void CQREditCtrl::UpdateBlockMarks(int start, int oldEnd, int newEnd) {
    if (oldEnd == start && newEnd == start) return;
    // The removal comes first, since the insertion counts in positions after it. With [10, 13)
    // replaced by 5 bytes, a mark at 20 moves to 17 and then to 22.
    m_marks.Removed(start, oldEnd);
    m_marks.Inserted(start, newEnd);
    // Bytes that are no delimiter's, next to none either, make or break no delimiter: the
    // marks have only moved, and the lines need no new scan.
    if (!(oldEnd > start && m_bRemovedDelimiter) && !HoldsDelimiter(start, newEnd)) return;
    RescanBlockMarks(start, newEnd);
}

// Expects marks already moved to their new positions, because it compares what it finds with them
// to learn where the old list holds again.
void CQREditCtrl::RescanBlockMarks(int start, int end) {
    const int reach = DelimiterReach();
    const int lineStart = m_text.LineIndex(m_text.LineFromChar(start));
    const int lastStart = m_text.LineIndex(m_text.LineFromChar(end));
    const int linesEnd = lastStart + m_text.LineLength(lastStart);
    const std::vector<CQRBlockCommentMark>& marks = m_marks.Marks();
    const auto byPosition = [](const CQRBlockCommentMark& m, int pos) { return m.m_nPos < pos; };
    // The scan reads on from where it stands in no string or comment: the line's start, the
    // end of a delimiter the change cannot have touched, or a neutral blank.
    int from = lineStart;
    for (auto it = std::lower_bound(marks.begin(), marks.end(), start, byPosition); it != marks.begin();) {
        --it;
        if (it->m_nPos < lineStart) break;
        // With a reach of 1 and a change at 20, a mark ending at 19 can serve as the start. One
        // ending at 20 cannot, as a byte put in there might join it.
        if (it->m_nPos + it->m_nLength <= start - reach) {
            from = it->m_nPos + it->m_nLength;
            break;
        }
    }
    if (m_classes.size() == static_cast<size_t>(m_text.GetTextLength()) && ScanRestartsAtNeutralBlanks())
        for (int p = start - reach; p > from; --p)
            if (IsNeutralBlank(p - 1)) {
                from = p;
                break;
            }
    // To the first delimiter after the change that was found there before, or the end of
    // the lines: from a delimiter both scans found on, they read alike. Read in growing
    // pieces; a delimiter found in a piece is the one the whole line gives.
    const std::string& text = m_text.GetText();
    std::vector<CQRBlockCommentMark> found;
    for (int piece = 64;; piece *= 4) {
        const int stop = static_cast<int>(std::min<int64_t>(linesEnd, static_cast<int64_t>(std::max(end, from)) + piece));
        found.clear();
        FindBlockComments(text.data() + from, stop - from, found);
        int to = stop;
        for (CQRBlockCommentMark& mark : found) {
            // The scan counts from the start of its piece, so its positions are turned into text
            // positions before they are compared.
            mark.m_nPos += from;
            if (to < stop || mark.m_nPos < end) continue;
            const auto old = std::lower_bound(marks.begin(), marks.end(), mark.m_nPos, byPosition);
            if (old != marks.end() && old->m_nPos == mark.m_nPos && old->m_nLength == mark.m_nLength &&
                old->m_nKind == mark.m_nKind)
                to = mark.m_nPos + mark.m_nLength;
        }
        if (to < stop || stop == linesEnd) {
            // The list keeps its own marks from that point on. Leaving these in would store them
            // twice, as Rescanned replaces only those in [from, to).
            std::erase_if(found, [to](const CQRBlockCommentMark& m) { return m.m_nPos >= to; });
            m_marks.Rescanned(from, to, found);
            return;
        }
    }
}

void CQREditCtrl::PairBlockMarks(bool recolour) {
    // Pairing can recolour text far from the caret, and words there are not to be rewritten
    // because of it.
    CFlagScope<int> keywordCase(m_bKeywordCase, 0);
    const std::vector<CQRBlockMarks::Stretch> stretches = m_marks.Pair(m_text.GetTextLength());
    if (!recolour) return;
    for (const CQRBlockMarks::Stretch& s : stretches) ColorChange(s.first, s.second, false);
}

// --- Find and replace -----------------------------------------------------------------------------

bool CQREditCtrl::FindNextMatch(const CQRFindState& state) {
    m_view.SetWaitCursor(true);
    int selStart = 0;
    int selEnd = 0;
    m_text.GetSel(selStart, selEnd);
    // The origin is where this round of searching began. It is kept over repeated calls, so the
    // round ends after one pass through the text.
    if (m_bFindRestart) {
        m_nFindOrigin = selStart;
        m_bFindRestart = false;
    }
    const int length = m_text.GetTextLength();
    const int size = static_cast<int>(state.m_strFind.size());
    // With a selection the search starts one byte further, so the current match is not found
    // again.
    int found = m_text.FindText(selStart + (selStart != selEnd ? 1 : 0), m_nFindOrigin < 0 ? length + m_nFindOrigin : length,
                                state.m_strFind, state.m_bMatchCase, state.m_bWholeWord);
    if (found < 0 && m_nFindOrigin >= 1) { // wrap once around the end
        found = m_text.FindText(0, m_nFindOrigin, state.m_strFind, state.m_bMatchCase, state.m_bWholeWord);
        // A negative origin marks a search that has wrapped. With length 100 and origin 40 it
        // becomes -60, and later calls search up to 100 - 60 = 40, where the round began.
        m_nFindOrigin -= length;
    }
    if (found >= 0) m_text.SetSel(found, found + size);
    m_view.SetWaitCursor(false);
    return found >= 0;
}

// When a round is used up, a new one starts at once from the present selection. A second failure
// is only returned, without the beep of FindNext.
bool CQREditCtrl::FindAgain() {
    if (FindNextMatch(GetFindState())) return true;
    m_bFindRestart = true;
    return FindNextMatch(GetFindState());
}

bool CQREditCtrl::FindNext(const CQRFindState& state) {
    if (FindNextMatch(state)) return true;
    m_bFindRestart = true;
    OnTextNotFound(state.m_strFind);
    return false;
}

void CQREditCtrl::OnTextNotFound(const std::string&) {
    m_view.Beep(16);
}

// Each search goes on behind the last match, so matches do not overlap: "aa" in "aaaa" is found at
// 0 and 2.
void CQREditCtrl::MarkAll(const CQRFindState& state) {
    m_view.SetWaitCursor(true);
    const int size = static_cast<int>(state.m_strFind.size());
    for (int found = m_text.FindText(0, -1, state.m_strFind, state.m_bMatchCase, state.m_bWholeWord); found >= 0;
         found = m_text.FindText(found + size, -1, state.m_strFind, state.m_bMatchCase, state.m_bWholeWord))
        MarkFoundLine(m_text.LineFromChar(found));
    m_view.SetWaitCursor(false);
}

// Replaces only when the selection is itself a match; otherwise the call just moves on to the next
// one, which a second call then replaces.
bool CQREditCtrl::Replace(const CQRFindState& state) {
    int selStart = 0;
    int selEnd = 0;
    m_text.GetSel(selStart, selEnd);
    const size_t size = state.m_strFind.size();
    if (!state.m_strFind.empty() && static_cast<size_t>(selEnd - selStart) == size &&
        m_text.FindText(selStart, selEnd, state.m_strFind, state.m_bMatchCase, false) == selStart)
        m_text.ReplaceSel(state.m_strReplace);
    return FindNext(state);
}

bool CQREditCtrl::ReplaceAll(const CQRFindState& state, bool inSelection) {
    m_view.SetWaitCursor(true);
    int selStart = 0;
    int selEnd = 0;
    m_text.GetSel(selStart, selEnd);
    int rangeStart = inSelection ? selStart : 0;
    int rangeEnd = inSelection ? selEnd : m_text.GetTextLength();
    const int findSize = static_cast<int>(state.m_strFind.size());
    // Measured after the line breaks are normalized, because the offsets below must count the
    // bytes that really go into the text.
    const int replaceSize = static_cast<int>(NormalizeLineBreaks(state.m_strReplace).size());
    m_undo.BeginGroup();
    // One undo record, of the text before the first replacement, for them all: a record
    // per match would copy the whole text each time.
    const bool undoSuppressed = m_bUndoSuppressed;
    int replaced = 0;
    for (int found = m_text.FindText(rangeStart, rangeEnd, state.m_strFind, state.m_bMatchCase, state.m_bWholeWord);
         found >= 0;
         found = m_text.FindText(rangeStart, rangeEnd, state.m_strFind, state.m_bMatchCase, state.m_bWholeWord)) {
        m_text.SetSel(found, found + findSize);
        if (replaced == 0 && !undoSuppressed) {
            RecordUndo(found, found + findSize, KIND_REPLACE);
            // The kind is cleared so that later typing does not join this record.
            m_nLastUndoKind = KIND_NONE;
            m_bUndoSuppressed = true;
        }
        // A refused replacement ends the loop; going on would find the same match again.
        if (!m_text.ReplaceSel(state.m_strReplace)) break;
        ++replaced;
        // The range's end follows each change in length, and the search resumes behind the new
        // text. With 3 bytes replaced by 5 at 10 in [0, 50), the range becomes [15, 52), so
        // replacing "a" by "aa" comes to an end.
        rangeEnd += replaceSize - findSize;
        rangeStart = found + replaceSize;
    }
    m_bUndoSuppressed = undoSuppressed;
    // The replacements shifted the text, so the old search origin no longer marks the same place.
    m_bFindRestart = true;
    if (replaced == 0) OnTextNotFound(state.m_strFind);
    // The restored selection grows or shrinks with the text replaced inside it.
    if (inSelection) selEnd = rangeEnd;
    m_text.SetSel(selStart, selEnd);
    m_undo.EndGroup();
    m_view.SetWaitCursor(false);
    return replaced > 0;
}
