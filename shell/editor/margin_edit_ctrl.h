#pragma once
#include <QPixmap>
#include <QWidget>
#include <string>
#include <vector>

#include "shell/editor/auto_complete.h"
#include "shell/editor/edit_wnd.h"
#include "shell/editor/formater.h"
#include "shell/editor/line_marks.h"

class CQRMarginEditCtrl;
class CQRListBox;
class CQRPopupWnd;
class CQRTipWnd;
class QListWidgetItem;

// The narrow strip left of the text that shows the line marks; a left click toggles a
// breakpoint, a right click a bookmark.
class CQRMarginWnd : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 21;
    // The mark images (bookmark, breakpoint, third kind): bitmap 28167 cut 17 pixels wide,
    // magenta see-through.
    static constexpr int kMarksBitmap = 28167, kMarkWidth = 17, kMarkHeight = 13;
    explicit CQRMarginWnd(CQRMarginEditCtrl& owner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CQRMarginEditCtrl& m_owner;
    // Taken from the language pack or the program as the margin is made.
    std::vector<QPixmap> m_marks;
};

// The colouring edit control with a margin of line marks (breakpoints, bookmarks and a
// third kind) that stay on their lines while the text is edited, a completion list that
// pops up at the caret, and call tips. Subclasses fill the list and the tips and add their
// own typing rules.
class CQRMarginEditCtrl : public CQREditWnd {
    Q_OBJECT

public:
    // Commands.
    static constexpr int kToggleBreakpoint = 60706, kClearBreakpoints = 60707, kToggleBookmark = 60708,
                         kPreviousBookmark = 60709, kNextBookmark = 60710, kClearBookmarks = 60711,
                         kCallTip = 60716, kCompleteWord = 60717, kContextList = 60718, kWordList = 60719;
    static constexpr int kResource = 28166;
    // Lock bits.
    static constexpr uint8_t kBreakpointsLocked = 1, kBookmarksLocked = 2;

    explicit CQRMarginEditCtrl(QWidget* parent = nullptr);
    ~CQRMarginEditCtrl() override;

    void Initialize(bool loadSettings) override;
    void SetEditorFont(const char* face, int height) override;
    void ResetContent() override;
    void MarkFoundLine(int line) override;

    // --- Marks ---------------------------------------------------------------------------
    void EnableBreakpoints(bool on);
    void EnableBookmarks(bool on);
    bool AreBreakpointsBlocked() const { return (m_nMarkLocks & kBreakpointsLocked) != 0; }
    bool AreBookmarksBlocked() const { return (m_nMarkLocks & kBookmarksLocked) != 0; }
    void ShowMargin(bool show);
    bool IsMarginShown() const;
    CQRMarginWnd* GetMargin() const { return m_pMargin; }
    const std::vector<CQRLineMark>& GetMarkRecords() const { return m_marks.Marks(); }
    void SetBookmark(int line, bool on);
    virtual uint8_t GetMarks(int line);
    // line -1: the caret's line; operation 0 clears, 1 sets, 2 toggles.
    virtual void SetMark(int line, uint8_t kinds, int operation);
    virtual void RemoveMarks(uint8_t kinds);
    void GotoBookmark(bool forward);

    // --- Completion list and tips -------------------------------------------------------
    virtual bool GetWordContext(std::string& line, int position, CQRWordContext& context);
    virtual void FillList(const CQRWordContext& context, int kind);
    // Here, for kind 3 only: the formatter's words, image 3, the default colour.
    virtual void AddListItems(const CQRWordContext& context, std::vector<CQRListItem>& items, int kind);
    virtual std::string GetTipForContext(const CQRWordContext& context);
    // (editable start, length - editable tail) when either is set, else (-1, 0).
    virtual std::pair<int, int> GetEditableRange();
    virtual void ClampSelection(int reason);

    bool ShowMemberList(bool dotTyped, int kind);
    void ShowCompletionList(int kind);
    void ShowContextList(int kind);
    void HideAutoComplete();
    void AcceptListSelection();
    void ShowCallTip(bool typed);
    std::string GetTypedWord();
    int FindListItem(std::string_view text);

    bool IsListShown() const;
    int GetListAnchor() const { return m_nListAnchor; }
    CQRListBox* GetListBox() const { return m_pList; }
    CQRPopupWnd* GetListPopup() const { return m_pPopup; }
    bool m_bGroupByColor = true;

protected:
    void OnTextChanged(bool removed, int start, int end) override;
    void HandleChar(std::string_view character, Qt::KeyboardModifiers modifiers) override;
    void HandleKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, bool& enabled) override;
    void OnPrepareContextMenu(QMenu& menu) override;
    void OnSelectionChanged(int start, int end) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The list's selection follows the typed word: its first entry that begins with the
    // word, none when no entry does; then the tip of that entry.
    void SelectTypedWordEntry();
    // The typed call tip stays until the selection next changes.
    void SetTipPending() { m_bTipPending = true; }

    int m_nEditableStart = 0;
    int m_nEditableTail = 0;

private:
    friend class CQRMarginWnd;
    bool GetContextAtCaret(CQRWordContext& context, bool dotTyped, int position, int& lineStart);
    bool ShowList(int anchor, const std::string& word);
    void OnListSelectionChanged();
    void ReplaceTypedWord(const std::string& text);
    void LayoutMargin();
    QPoint ScreenPointOf(int position);

    CQRMarginWnd* m_pMargin = nullptr;
    CQRLineMarks m_marks;
    uint8_t m_nMarkLocks = 0;
    CQRPopupWnd* m_pPopup = nullptr;
    CQRListBox* m_pList = nullptr;
    CQRTipWnd* m_pTip = nullptr;
    int m_nListAnchor = -1;
    bool m_bTipPending = false;
    int m_nFirstVisibleLine = 0;
};
