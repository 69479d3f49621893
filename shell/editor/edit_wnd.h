#pragma once
#include <QAbstractScrollArea>
#include <QFont>
#include <QKeyCombination>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "shell/editor/edit_ctrl.h"

class QAction;
class QMenu;
class QMimeData;
class QPainter;
class QPrinter;
class CQRReplaceDlg;

// Print margins in twips (1/1440 inch).
struct SPrintMargins {
    int left = 720;
    int top = 720;
    int right = 720;
    int bottom = 720;
    bool operator==(const SPrintMargins&) const = default;
};
// The margins every editor made from now on starts with; page setup replaces them.
SPrintMargins& SharedPrintMargins();
// Where editors find the application's printer (null: none); the application sets it.
void SetApplicationPrinterAccess(QPrinter* (*access)());
QPrinter* GetApplicationPrinter();

// A print job's state: the page being printed (1-based), whether printing goes on, the
// last page once known, and the drawing rectangle in device pixels.
struct SPrintInfo {
    int m_nCurPage = 1;
    bool m_bContinuePrinting = true;
    int m_nMaxPage = 0xFFFF;
    QRect m_rectDraw;
};

// A margin in thousandths of an inch brought to the nearest multiple of ten, halves away
// from zero.
int NearestTen(int value);
// Twips to thousandths of an inch as the page setup shows them, and back.
int TwipsToThousandths(int twips);
int ThousandthsToTwips(int thousandths);

// The colouring edit control on screen: a scroll area that draws the control's coloured
// runs, caret and selection, and turns keys, mouse, clipboard, drops, input-method text and
// focus into the control's operations. The text changes only through the control.
//
// Commands are QActions named after their menu texts that keep their numbers; the context
// menu and the accelerator table are picked by the resource number (28165 unless a
// subclass set another). GUI thread only.
class CQREditWnd : public QAbstractScrollArea, public IQREditView, public CQREditCtrl {
    Q_OBJECT

public:
    // Command numbers.
    static constexpr int kCopy = 57634, kCut = 57635, kFind = 57636, kPaste = 57637, kRepeat = 57640,
                         kReplace = 57641, kUndo = 57643, kRedo = 57644, kPageSetup = 57605, kStatusPane = 60704,
                         kOptions = 60705, kIndent = 60712, kUnindent = 60713, kComment = 60714,
                         kUncomment = 60715;
    // The Replace dialog's buttons.
    static constexpr int kFindNextButton = 28204, kMarkAllButton = 28205, kReplaceButton = 28206,
                         kReplaceAllButton = 28207;
    static constexpr int kDefaultResource = 28165;
    // Pixels between the client's left edge and the text.
    static constexpr int kTextIndent = 2;

    explicit CQREditWnd(QWidget* parent = nullptr);
    ~CQREditWnd() override;

    void Initialize(bool loadSettings) override;
    void SetEditorFont(const char* face, int height) override;

    // The accelerator table and context menu of that number.
    void SetAccelerators(int resource);
    int GetResource() const { return m_nResource; }
    // Context-menu commands go to the parent window (as an action of that object name)
    // instead of the control.
    void SetMenuToParent(bool on) { m_bMenuToParent = on; }

    // Character height of the editor font.
    int GetLineHeight() const { return m_nLineHeight; }
    int GetFirstVisibleLine() const;
    // The position of the character at the client point (the nearest character boundary).
    int CharFromPos(const QPoint& point) const;
    // The command's action (created on first use), named after its menu text, its number kept.
    QAction* GetAction(int id);
    // Runs a command as the menu would; false when the control does not handle it or it is
    // disabled.
    bool RunCommand(int id);
    bool IsCommandEnabled(int id);
    // The last status text shown (also given to the main frame's pane when there is one).
    const std::string& GetStatusText() const { return m_strStatus; }
    int GetBeepCount() const { return m_nBeeps; }
    const QFont& GetTextFont() const { return m_fonts[0]; }

    // --- Dialogs (find, replace, options) ----------------------------------------------
    virtual void ShowFindDialog();
    virtual void ShowReplaceDialog();
    virtual bool EditOptions();
    // What the Replace dialog's buttons do while it is open; answers whether a match was
    // selected.
    bool OnFindReplaceCommand(int button, CQRReplaceDlg& dialog);
    // Moves the dialog off the selection start; true when it covered it.
    bool MoveDialogAway(QWidget& dialog);

    // --- Printing and page setup (twips) ------------------------------------------------
    virtual void OnFilePageSetup();
    void BeginPrinting(QPainter& painter, SPrintInfo& info);
    void PreparePrinting(QPainter& painter, SPrintInfo& info);
    bool PaginateTo(QPainter& painter, SPrintInfo& info);
    void PrintPage(QPainter& painter, SPrintInfo& info);
    void EndPrinting(QPainter& painter, SPrintInfo& info);
    // Lays out the text from the first character within the margins of the page (drawing
    // unless the painter clips everything away); answers the first character that did not
    // fit. last -1: the text's end.
    int FormatPage(QPainter& painter, int first, int last);
    // Prints pages from..to (1-based; to 0: all) on the printer, one job.
    bool Print(QPrinter& printer, int fromPage = 1, int toPage = 0);
    const std::vector<int>& GetPageStarts() const { return m_pageStarts; }
    const SPrintMargins& GetPrintMargins() const { return m_margins; }
    void SetPrintMargins(const SPrintMargins& margins) { m_margins = margins; }
    static constexpr int kPageWidth = 12240, kPageHeight = 15840;

    // --- IQREditView ---------------------------------------------------------------------
    void Beep(int kind) override;
    void SetStatusText(const std::string& text) override;
    bool HasFocus() const override;
    bool IsCtrlDown() const override;
    void SetRedraw(bool on) override;
    bool PosFromChar(int position, int& x, int& y) const override;
    int GetClientWidth() const override;
    void ScrollCaret() override;
    std::string GetClipboardText() override;
    void SetClipboardText(const std::string& text) override;
    void SetWaitCursor(bool on) override;
    void SetDocumentModified() override;
    void ShowWarning(const std::string& text) override;

signals:
    // The control changed the owning document's text.
    void documentModified();

protected:
    // A character typed (UTF-8), and Backspace or Delete; subclasses add their rules.
    virtual void HandleChar(std::string_view character, Qt::KeyboardModifiers modifiers);
    virtual void HandleKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Commands of a subclass; false when not its own.
    virtual bool OnCommand(int id);
    virtual bool OnUpdateCommand(int id, bool& enabled);
    // The menu's items before it is shown.
    virtual void OnPrepareContextMenu(QMenu& menu) { (void)menu; }
    virtual void OnContextMenu(QPoint point);
    void OnSelectionChanged(int start, int end) override;
    // The text area's left offset (a margin takes room there).
    void SetTextLeft(int left);
    int GetTextLeft() const { return m_nTextLeft; }
    // The text's pixel x of a position in its line, before scrolling.
    int LineX(int lineStart, int position) const;
    void PostCommand(int id);
    // Runs the drag of the selection's text (the mime data is the drag's to own) and
    // answers what the drop did with it: a move, a copy, or nothing.
    virtual Qt::DropAction RunDrag(QMimeData* data, Qt::DropActions actions, Qt::DropAction defaultAction);

    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct SAccel {
        QKeyCombination key;
        int id;
    };

    bool TranslateAccelerator(QKeyEvent* event);
    bool PreTranslateKey(QKeyEvent* event);
    bool MoveCaret(QKeyEvent* event);
    void MoveTo(int position, bool extend);
    int CharAdvance(int position, int x) const;
    const QFont& FontOf(const SCharFormat& format) const;
    void UpdateScrollBars();
    int VisibleLines() const;
    void BuildMenu(QMenu& menu);
    void RefreshUndoTips();
    void BuildTabStops();
    // Drags the selection: to another window, or back into this control (see dropEvent).
    void StartDrag();

    int m_nResource = 0;
    bool m_bMenuToParent = false;
    std::vector<SAccel> m_accelerators;
    std::vector<QAction*> m_actions;
    std::string m_strStatus;
    int m_nBeeps = 0;
    int m_nWaitNesting = 0;
    int m_nTextLeft = 0;

    // The editor font in its four looks (bit 0 bold, bit 1 italic) and its measures.
    std::array<QFont, 4> m_fonts;
    std::array<std::array<int, 128>, 4> m_asciiAdvance{};
    int m_nLineHeight = 16;
    int m_nAscent = 12;
    int m_nAverageWidth = 8;
    int m_nTabPixels = 32;
    // The end of a keyboard selection that moves, and the pixel column kept by up and down.
    int m_nAnchor = 0;
    int m_nCaret = 0;
    int m_nWantedX = -1;
    bool m_bDragging = false;
    // A press on the selection that starts a drag once the mouse moves far enough (a
    // release before that puts the caret where it was pressed).
    bool m_bDragArmed = false;
    QPoint m_dragOrigin;
    int m_nDragPress = 0;
    // The data of the drag this control runs, while it runs, and whether it was dropped
    // back here.
    const QMimeData* m_pDragData = nullptr;
    bool m_bDroppedHere = false;
    // A drop's text, which the paste takes in place of the clipboard's.
    bool m_bDropping = false;
    std::string m_strDropped;

    // Printing: the first character of each page measured so far, and the margins.
    std::vector<int> m_pageStarts;
    SPrintMargins m_margins;
    int m_nPageWidth = kPageWidth;
    int m_nPageHeight = kPageHeight;
};
