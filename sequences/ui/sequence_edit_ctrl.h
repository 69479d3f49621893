#pragma once
#include <Qsci/qsciscintillabase.h>

#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "sequences/ui/sequence_edit_text.h"

class CEditorFrame;
#include "sequences/ui/seq_find_replace_dialog.h"

// Who takes what a sequence edit control in single-line command mode does not handle
// itself: Enter (after which the line empties), and the keys it passes on (Up, Down, Tab).
class CSequenceEditOwner {
public:
    virtual ~CSequenceEditOwner() = default;
    virtual void OnEditEnter() = 0;
    virtual void OnEditKey(int key) = 0;
};

// The editor of sequence text: the language's keywords, colours and folding (our own
// lexer, styling on the library's request), breakpoint and current-line markers, automatic
// indentation, member and function completion lists, call tips with the current argument
// highlighted, brace matching, a cursor read-out, block indent and outdent, and a modeless
// find and replace dialog. Hosts create it, call SetupEditor, load text with SCI_SETTEXT
// and read it back with GetText. The library's notifications reach the control before any
// host (it connects to them when it is made). GUI thread only.
class CSequenceEditCtrl : public QsciScintillaBase {
    Q_OBJECT

public:
    // Markers and their masks.
    static constexpr int kBreakpointMarker = 1, kCurrentLineMarker = 2;
    static constexpr unsigned kFoldMarkerMask = 0xFE000000u;
    // Completion-list images.
    static constexpr int kFunctionImage = 1, kVariableImage = 2;
    // What IndentBlock and OutdentBlock move a line by.
    static constexpr int kIndentStep = 3;

    explicit CSequenceEditCtrl(QWidget* parent = nullptr);
    ~CSequenceEditCtrl() override;

    // --- Set by the hosts --------------------------------------------------------------
    // Name under which the document keeps the breakpoints of the edited text.
    std::string m_strSequenceName;
    // Frame whose status bar shows the cursor position (not owned; null: none).
    CEditorFrame* m_pEditorFrame = nullptr;
    // Shows the cursor position in the main frame's status bar.
    int m_bMainFrameStatus = 0;
    // Breakpoints may be toggled.
    int m_bBreakpoints = 0;
    // Single-line command mode: set before SetupEditor; Enter goes to the owner.
    void SetEnterCallback(CSequenceEditOwner* owner) { m_pfnOnEnter = owner; }

    // The keyword lists, filled by the constructor.
    std::vector<std::string> m_arKeywords, m_arBlockOpeners, m_arBlockClosers, m_arExtraKeywords, m_arCaseEnd;

    // --- Operations --------------------------------------------------------------------
    // Applies every setting: scheme and font of the machine settings, lexer, keywords,
    // markers, margins, completion lists, tabs. Once, after creation.
    void SetupEditor();
    // The keyword text SetupEditor gave the lexer (each word followed by a space).
    const std::string& KeywordText() const { return m_keywordText; }

    std::string GetText() const;
    // A line for the status bar that shows the cursor position (the frame's or the main
    // frame's, as set above); the next cursor move replaces it.
    void ShowStatusText(const QString& text);
    // The command line's view of the text (single line): read, replace with the caret at
    // the end, empty.
    QString text() const { return QString::fromStdString(GetText()); }
    void setText(const QString& text);
    void ClearText();

    void ToggleBreakpoint();
    // The first line carrying the current-line marker, or -1.
    int FindCurrentLineMarker() const;
    void ShowCurrentLine();
    void ClearCurrentLineMarker();
    void SetCurrentLineMarker(int line);
    void IndentBlock();
    void OutdentBlock();

    // Completion and call tips (see the .cpp). Each does nothing without a document.
    bool ShowCompletions(const std::string& object, const std::string& typed);
    void CompleteWord();
    bool ShowCallTip();
    // The call tip shown last and its highlight (the library does not tell).
    const std::string& LastCallTip() const { return m_callTip; }
    std::pair<int, int> LastCallTipHighlight() const { return {m_callTipStart, m_callTipEnd}; }
    // Whether a typed word opens a block (any letter case).
    bool IsBlockOpener(const std::string& word) const;
    // Whether the caret stands in a comment (the style two characters before it).
    bool IsInComment() const;

    // --- Find and replace --------------------------------------------------------------
    // Opens the find (findOnly) or the find-and-replace dialog, or raises the open one.
    void ShowFindReplace(bool findOnly);
    // Searches again with the last text and options.
    void RepeatFind();
    bool FindNext(const std::string& text, bool down, bool matchCase, bool wholeWord, bool regex);
    void ReplaceSelection(const std::string& text, bool down, bool matchCase, bool wholeWord, bool regex,
                          const std::string& replacement);
    void ReplaceAll(const std::string& text, const std::string& replacement, bool matchCase, bool wholeWord,
                    bool regex);
    CSeqFindReplaceDialog* FindDialog() const { return m_pFindDialog; }

    // What "not found" sounds like (a test counts the beeps); an empty function restores
    // the system beep.
    static void SetBeepHook(std::function<void()> hook);

    // The messages hosts send, typed for the usual cases.
    long Send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const {
        return SendScintilla(message, wParam, lParam);
    }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The library's notifications.
    void OnStyleNeeded(int position);
    void OnCharAdded(int character);
    void OnUpdateUI(int updated);
    void OnMarginClick(int position, int modifiers, int margin);
    void OnDwellStart(int position, int x, int y);
    void OnDwellEnd(int position, int x, int y);
    // The keys handled before any shortcut of the window; true when consumed.
    bool HandleCommandKey(QKeyEvent* event);
    // Finds the help line of a function name (built-ins first, then the document).
    bool LookUpTip(const std::string& name, std::string& tip) const;
    std::string LineText(int line) const;
    int CurrentPosition() const;
    // The find machinery.
    bool FindTextSimple(const std::string& text, bool down, bool matchCase, bool wholeWord, bool regex);
    long FindAndSelect(int flags, long start, long end, const std::string& text);
    bool SelectionMatches(const std::string& text, bool matchCase, bool wholeWord, bool regex) const;
    void OnTextNotFound();
    void AdjustDialogPosition();
    void StoreFindOptions(const std::string& text, bool down, bool matchCase, bool wholeWord, bool regex);

    void ShowTip(int position, const std::string& tip, int start, int end);

    CSequenceEditOwner* m_pfnOnEnter = nullptr;
    std::string m_callTip;
    int m_callTipStart = 0, m_callTipEnd = 0;
    std::string m_keywordText;
    CSequenceLexer m_lexer;
    QPointer<CSeqFindReplaceDialog> m_pFindDialog;
    int m_bFindOnly = 1;
    std::string m_strFind;
    std::string m_strReplace;
    int m_bMatchCase = 0;
    int m_bSearchDown = 1;
    int m_bWholeWord = 0;
    int m_bFirstSearch = 1;
    int m_bRegex = 0;
    // Reused by the lexer between requests.
    std::vector<char> m_styles;
    std::vector<int> m_levels;
    std::vector<CSequenceLexer::SState> m_states;
};
