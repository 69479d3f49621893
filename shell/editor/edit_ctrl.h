#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/editor/block_marks.h"
#include "shell/editor/edit_settings.h"
#include "shell/editor/edit_view.h"
#include "shell/editor/find_state.h"
#include "shell/editor/rich_text.h"
#include "shell/editor/undo_manager.h"

class CQRFormater;
class CQREditCtrl;

// The editor's undo record: the whole text and selection before a change, and once undone
// the text and selection it replaced. Both are restored through SetText, which colours the
// text again and records nothing.
class CQRTextUndoAction : public CQRUndoAction {
    KV_DECLARE_DYNAMIC(CQRTextUndoAction)

public:
    CQRTextUndoAction(CQREditCtrl& owner, int selStart, int selEnd, std::string text);
    bool Do() override { return true; }
    bool Undo() override;
    bool Redo() override;

private:
    CQREditCtrl& m_owner;
    int m_beforeStart;
    int m_beforeEnd;
    std::string m_strBefore;
    int m_afterStart = 0;
    int m_afterEnd = 0;
    std::string m_strAfter;
};

// The syntax-colouring editor without its window: program text coloured per byte from the
// classes a formatter gives, block comments tracked over the whole text, its own undo
// history, auto-indent, block indent and comment commands, keyword letter case, find and
// replace, the caret's line and column, and its settings. Every change of the text is
// announced to it first (and refused while it is read only), so it can take an undo record
// and afterwards recolour exactly the lines touched; what it changes itself runs under the
// internal-change flag and is neither tracked nor recoloured.
//
// The window reaches it through the text (GetRichText), the key handlers and the commands;
// it reaches the window through IQREditView. GUI thread only.
class CQREditCtrl : public CQREditSettings, private IRichTextListener {
public:
    static constexpr int kUndoLimit = 40;
    static constexpr int kLargeRange = 1536;
    // Class bits: a first word of this class indents the next line further; runs of these
    // classes have their keyword letter case fixed.
    static constexpr uint16_t kIndentClass = 8192;
    static constexpr uint16_t kCaseClasses = 2048 | 4096;

    explicit CQREditCtrl(IQREditView& view);
    ~CQREditCtrl() override;
    CQREditCtrl(const CQREditCtrl&) = delete;
    CQREditCtrl& operator=(const CQREditCtrl&) = delete;

    // Settings from the profile (or the defaults when not asked or none are stored), and
    // the 10 MB text limit.
    virtual void Initialize(bool loadSettings);
    void SetFormater(CQRFormater* formater) { m_pFormater = formater; }
    CQRFormater* GetFormater() const { return m_pFormater; }
    CQRRichText& GetRichText() { return m_text; }
    const CQRRichText& GetRichText() const { return m_text; }
    const CQRBlockMarks& GetBlockMarks() const { return m_marks; }

    // --- Text -------------------------------------------------------------------------
    // Replaces the whole text (null: the empty text) from its coloured document, or
    // plainly and then coloured; records no undo and leaves the history as it is.
    void SetText(const char* text);
    std::string GetTextRange(int start, int end) const { return m_text.GetTextRange(start, end); }
    virtual void ResetContent();
    // The caret at the line's first position plus the offset.
    virtual void SetCaretPos(int line, int offset);
    // 1-based line and column last shown.
    void GetCaretLineColumn(int& line, int& column) const {
        line = m_nStatusLine;
        column = m_nStatusColumn;
    }
    void SetAutoIndent(bool on) { m_bAutoIndent = on; }
    void SetKeywordCase(bool on) { m_bKeywordCase = on; }
    void SetReadOnly(bool on) { m_bReadOnly = on; }
    bool IsReadOnly() const { return m_bReadOnly; }
    // The text set was longer than the limit: it is shown as it is and cannot be edited.
    bool IsTooLong() const { return m_bTooLong; }
    bool IsModified() const { return m_bModified; }
    void SetModified(bool on) { m_bModified = on; }
    void SetEditorFont(const char* face, int height) override;

    // --- Input (the window passes keys and clipboard commands) ---------------------------
    virtual void OnChar(std::string_view character, bool ctrl = false, bool shift = false);
    // Backspace and Delete (with Ctrl: one character, not a word); other keys are the
    // window's.
    virtual void OnKeyDown(int key, bool ctrl = false);
    void Copy();
    void Cut();
    // The clipboard's text in place of the selection, coloured from the first to the last
    // line it touched.
    void Paste();

    // --- Dragging the selection ---------------------------------------------------------
    // The selection dragged and dropped at the position in this control: moved there, or a
    // copy put there, in one undo step; the dropped text is selected afterwards. False
    // (nothing changed) without a selection, for a drop inside the selection or a move to
    // either of its ends, and when the change was refused.
    bool DropSelection(int position, bool copy);
    // The selection was dragged to another window, which took it as a move: it goes.
    void RemoveDraggedSelection();

    // --- Line operations (one undo step each) ------------------------------------------
    virtual void IndentSelection();
    virtual void UnindentSelection();
    virtual void CommentSelection();
    virtual void UncommentSelection();
    // The formatter's line comment marker, "?" without a formatter.
    virtual std::string GetCommentMarker() const;

    // --- Colouring ---------------------------------------------------------------------
    void ColorRange(int start, int end, bool applyParagraph);
    void ColorLines(int a, int b, bool applyParagraph);
    void RecolorAll();
    void BeginUpdate(bool keepDrawing);
    void EndUpdate();

    // --- Undo --------------------------------------------------------------------------
    bool Undo() { return m_undo.Undo(true); }
    bool Redo() { return m_undo.Redo(true); }
    bool CanUndo() {
        std::string text;
        return m_undo.GetUndoText(text);
    }
    bool CanRedo() {
        std::string text;
        return m_undo.GetRedoText(text);
    }
    void ResetUndo();
    CQRUndoManager& GetUndoManager() { return m_undo; }
    // While suppressed, no undo record is taken and caret-line changes are not reported.
    void SetUndoSuppressed(bool on) { m_bUndoSuppressed = on; }

    // --- Re-entrancy state (read by subclasses and the window) --------------------------
    bool IsInternalChange() const { return m_bInternalChange; }
    bool IsChangePending() const { return m_bChangePending; }
    bool IsSettingText() const { return m_bSettingText; }
    bool IsColoringSuppressed() const { return m_bColoringSuppressed; }
    // The change being tracked is forgotten (the window lost the focus).
    void ClearChangeRange() {
        m_nChangeKind = 0;
        m_nChangeStart = 0;
        m_nChangeEnd = 0;
    }
    // Shows the status pane's text again (the focus came or went).
    void RefreshStatusBar() { UpdateStatusBar(); }

    // --- Find and replace (the dialogs' buttons) ----------------------------------------
    // Selects the next match of the state's text, in one cycle that wraps once around
    // the end and stops where it began.
    bool FindNextMatch(const CQRFindState& state);
    // FindNextMatch, and when it fails a new cycle from the caret.
    virtual bool FindAgain();
    // Find Next: on failure the cycle restarts and the text not found is reported.
    bool FindNext(const CQRFindState& state);
    // Every line holding a match goes to MarkFoundLine.
    void MarkAll(const CQRFindState& state);
    // Replaces the selection when it is the text sought, then finds the next.
    bool Replace(const CQRFindState& state);
    // Replaces every match in the selection (inSelection) or the whole text, one undo step.
    bool ReplaceAll(const CQRFindState& state, bool inSelection);

protected:
    virtual bool ClassifyText(const char* text, int length, uint16_t* classes);
    virtual void FindBlockComments(const char* text, int length, std::vector<CQRBlockCommentMark>& marks);
    virtual bool FixKeywordCase(std::string& word, uint16_t cls);
    virtual void UpdateStatusBar();
    virtual void OnCaretLineChanged(int line, int caret) {
        (void)line;
        (void)caret;
    }
    virtual void OnTextChanged(bool removed, int start, int end);
    virtual void OnTextNotFound(const std::string& text);
    // The selection changed (after the control's own handling, never during an internal
    // change).
    virtual void OnSelectionChanged(int start, int end) {
        (void)start;
        (void)end;
    }
public:
    virtual void MarkFoundLine(int line) { (void)line; }
protected:
    virtual void RecordUndo(int start, int end, int kind);
    // A subclass may refuse changes.
    virtual bool IsEditBlocked(const STextChange& change) {
        (void)change;
        return false;
    }

private:
    friend class CQRTextUndoAction;

    // The change tracking (the text's announcements).
    bool OnProtected(const STextChange& change) override;
    void OnChange() override;
    void OnSelChange(int start, int end) override;

    void ModifySelectedLines(bool comment, bool add);
    // Colours [start, end) from the classes given (null: the formatter's for the range).
    void ColorClasses(int start, int end, std::vector<uint16_t>* classified);
    // The classes of [start, end): the formatter's, with the marks of no block hidden from
    // it and every paired block comment. False without a formatter.
    bool ClassifyRange(int start, int end, std::vector<uint16_t>& classes);
    // Colours what a change that left [start, end) can have recoloured on its lines: from
    // the last neutral blank before it to the first after it where the classes meet the
    // old ones again (with paragraph, its lines whole).
    void ColorChange(int start, int end, bool paragraph);
    // A blank outside every token: a space, tab or line break of no class.
    bool IsNeutralBlank(int position) const;
    // Whether [start, end), or a byte near enough to form a delimiter with it, is a
    // character of a comment or string delimiter.
    bool HoldsDelimiter(int start, int end) const;
    // How far from a byte a delimiter holding it can begin or end: the longest less one.
    int DelimiterReach() const;
    // Whether the delimiter scan stands in no string or comment at each neutral blank.
    bool ScanRestartsAtNeutralBlanks() const;
    // The marks follow a change that put [start, newEnd) in place of [start, oldEnd), and
    // are found again around it when it made or broke a delimiter.
    void UpdateBlockMarks(int start, int oldEnd, int newEnd);
    // Finds the block delimiters around a change that left [start, end) again: from a point
    // before it where the scan stands in no string or comment to the first delimiter after
    // it that the last scan found too (or the end of its last line).
    void RescanBlockMarks(int start, int end);
    void PairBlockMarks(bool recolour);
    void ApplyRunFormat(int start, int end, int slot, bool force);
    // Whether the range starts left of the visible area, spans rows or ends beyond it.
    bool IsPartlyHidden(int start, int end) const;
    // Whether the undo record of this change joins the previous one.
    bool JoinsLastUndo(int kind, const STextChange& change) const;
    bool IsOneChar(int start, int end) const;
    void SetTextForUndo(const std::string& text, int caret, int selStart, int selEnd);

    IQREditView& m_view;
    CQRRichText m_text;
    // Each byte's class as last coloured, following every change (0xFFFF: not known).
    std::vector<uint16_t> m_classes;
    CQRFormater* m_pFormater = nullptr; // not owned
    CQRBlockMarks m_marks;
    CQRUndoManager m_undo{kUndoLimit};

    bool m_bModified = false;
    bool m_bReadOnly = false;
    int m_nUpdateNesting = 0;
    bool m_bRedrawOff = false;
    bool m_bInternalChange = false;
    bool m_bChangePending = false;
    bool m_bSettingText = false;
    bool m_bColoringSuppressed = false;
    bool m_bUndoSuppressed = false;
    bool m_bTooLong = false;          // the text set was past the limit: read only
    bool m_bRemovedDelimiter = false; // the change being made removes delimiter bytes

    // The step of a drag within the control being made: the source's cut, the drop of a
    // move, the drop of a copy.
    enum class EDragStep { None, SourceCut, MoveDrop, CopyDrop };
    EDragStep m_eDragStep = EDragStep::None;
    // Where the dropped text lies once inserted, and the end of what it replaced.
    int m_nDropStart = 0;
    int m_nDropEnd = 0;
    int m_nDropReplacedEnd = 0;
    // The kind of the last change tracked (a paste right after a cut is told by it).
    int m_nPreviousKind = 0;

    int m_nChangeKind = 0;
    int m_nChangeStart = 0;
    int m_nChangeEnd = 0;
    int m_nLengthBefore = 0;
    int m_nPendingStart = 0;
    int m_nPendingEnd = 0;
    uint16_t m_nPendingClass = 0;
    int m_nCaretLine = 0;
    int m_nStatusColumn = 0;
    int m_nStatusLine = 0;
    int m_nLastSelStart = 0;
    int m_nLastSelEnd = 0;
    bool m_bFindRestart = true;
    int m_nFindOrigin = 0;

    int m_nLastUndoKind = 0;
    int m_nLastUndoStart = -1;
    int m_nLastUndoEnd = -1;
    bool m_bLastUndoOneChar = false;
    int m_nLastUndoInserted = 0;
};
