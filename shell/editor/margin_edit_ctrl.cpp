/*
 * Adds to the text editor a left margin with marks per line and a completion list with a tip
 * beside it. Text edits reach the marks through OnTextChanged, and the margin reads them back when
 * it paints. For completion, GetContextAtCaret asks the formatter what stands at the caret,
 * FillList fills the list box, and ShowList places the popup and stores in m_nListAnchor where the
 * word to replace begins. HandleChar, OnSelectionChanged and the focus handlers keep the list in
 * step with the caret or close it. HideAutoComplete empties the list and resets the anchor to -1,
 * so the three functions that open a list call it first.
 */
#include "shell/editor/margin_edit_ctrl.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstring>

#include "pages/ui/resource_pictures.h"
#include "shell/control_id.h"
#include "shell/editor/popup_wnd.h"

namespace {

// ASCII only and independent of the locale: bytes of multi-byte characters count as neither letter
// nor digit.
bool IsAlnumByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Characters that accept the list's entry before they go into the text.
bool AcceptsEntry(std::string_view c) {
    return c.size() == 1 && (c[0] == '\r' || c[0] == '\t' || std::strchr(" ().,;+-*/<>=!?'", c[0]) != nullptr);
}

struct SMarkCommand {
    int id;
    const char* text;
};
constexpr SMarkCommand kMarkCommands[] = {
    {CQRMarginEditCtrl::kToggleBreakpoint, "Toggle &Breakpoint"},
    {CQRMarginEditCtrl::kClearBreakpoints, "Clear All B&reakpoints"},
    {CQRMarginEditCtrl::kToggleBookmark, "Toggle Boo&kmark"},
    {CQRMarginEditCtrl::kPreviousBookmark, "Pre&vious Bookmark"},
    {CQRMarginEditCtrl::kNextBookmark, "Ne&xt Bookmark"},
    {CQRMarginEditCtrl::kClearBookmarks, "Clear All Bookm&arks"},
};

// The program's own marks: a bookmark, a breakpoint and an arrow.
QPixmap ProgramMarkImage(int index) {
    QPixmap pixmap(CQRMarginWnd::kMarkWidth, CQRMarginWnd::kMarkHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The order must match the kinds listed in CQRMarginWnd::paintEvent: the bookmark comes first
    // although its bit is 2, the breakpoint second although its bit is 1.
    switch (index) {
    case 0: // bookmark
        painter.setBrush(QColor(0, 160, 224));
        painter.setPen(QColor(0, 64, 128));
        painter.drawRoundedRect(QRectF(2.5, 1.5, 12, 10), 3, 3);
        break;
    case 1: // breakpoint
        painter.setBrush(QColor(192, 0, 0));
        painter.setPen(QColor(128, 0, 0));
        painter.drawEllipse(QRectF(3.5, 0.5, 11, 11));
        break;
    default: { // third kind: an arrow
        QPainterPath arrow;
        arrow.moveTo(2, 4);
        arrow.lineTo(9, 4);
        arrow.lineTo(9, 1);
        arrow.lineTo(15, 6.5);
        arrow.lineTo(9, 12);
        arrow.lineTo(9, 9);
        arrow.lineTo(2, 9);
        arrow.closeSubpath();
        painter.setBrush(QColor(255, 224, 0));
        painter.setPen(QColor(128, 112, 0));
        painter.drawPath(arrow);
        break;
    }
    }
    return pixmap;
}

// Registers the picture as a side effect of initialising this constant. A function is handed over
// instead of a pixmap, since a QPixmap cannot be made before the application object exists.
const bool kRegistered = [] {
    RegisterProgramBitmap(CQRMarginWnd::kMarksBitmap, [] { return JoinImages(3, ProgramMarkImage); });
    return true;
}();

} // namespace

// --- Margin ------------------------------------------------------------------------------------------

CQRMarginWnd::CQRMarginWnd(CQRMarginEditCtrl& owner) : QWidget(&owner), m_owner(owner) {
    setObjectName(QStringLiteral("margin"));
    setFixedWidth(kWidth);
    m_marks = LoadImageStrip(kMarksBitmap, kMarkWidth, QColor(255, 0, 255));
}

void CQRMarginWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    const int lineHeight = m_owner.GetLineHeight();
    const int lines = m_owner.GetRichText().GetLineCount();
    // Centres the marks in the height of a text line.
    int y = (lineHeight - kMarkHeight) / 2;
    // Image i stands for the kind of bit i; a pack with fewer images draws no mark for the rest.
    constexpr uint8_t kKinds[] = {CQRLineMark::kBookmark, CQRLineMark::kBreakpoint, CQRLineMark::kThird};
    for (int line = m_owner.GetFirstVisibleLine(); line < lines && y < height(); ++line, y += lineHeight) {
        const uint8_t kinds = m_owner.GetMarks(line);
        // All images go to the same spot, so on a line with several kinds the later ones cover the
        // earlier: the arrow lies over the breakpoint, and that over the bookmark.
        for (size_t i = 0; i < std::size(kKinds) && i < m_marks.size(); ++i)
            if (kinds & kKinds[i]) painter.drawPixmap(0, y, m_marks[i]);
    }
}

void CQRMarginWnd::mousePressEvent(QMouseEvent* event) {
    const int line = event->position().toPoint().y() / m_owner.GetLineHeight() + m_owner.GetFirstVisibleLine();
    if (event->button() == Qt::LeftButton && !m_owner.AreBreakpointsBlocked())
        m_owner.SetMark(line, CQRLineMark::kBreakpoint, CQRLineMarks::kToggle);
    else if (event->button() == Qt::RightButton && !m_owner.AreBookmarksBlocked())
        m_owner.SetMark(line, CQRLineMark::kBookmark, CQRLineMarks::kToggle);
}

// --- Life cycle ------------------------------------------------------------------------------------------

CQRMarginEditCtrl::CQRMarginEditCtrl(QWidget* parent) : CQREditWnd(parent) {
    SetAccelerators(kResource);
    m_pMargin = new CQRMarginWnd(*this);
    m_pPopup = new CQRPopupWnd(this);
    m_pPopup->setObjectName(QStringLiteral("listPopup"));
    auto* layout = new QVBoxLayout(m_pPopup);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pList = new CQRListBox(m_pPopup);
    m_pList->setMinimumSize(0, 0);
    layout->addWidget(m_pList);
    // The filter lets eventFilter see the list lose the focus, which the control's own
    // focusOutEvent is not told about.
    m_pList->installEventFilter(this);
    connect(m_pList, &QListWidget::currentRowChanged, this, [this] { OnListSelectionChanged(); });
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { AcceptListSelection(); });
    m_pTip = new CQRTipWnd(this);
    m_pTip->setObjectName(QStringLiteral("tip"));
    m_pTip->setEnabled(false);
    // Comes last because it shows and lays out the margin, which must exist by then.
    ShowMargin(true);
}

CQRMarginEditCtrl::~CQRMarginEditCtrl() {
    // The filter goes first, so that focus events raised while the popup is torn down no longer
    // reach this object. Deleting the children here also takes them off the parent's child list,
    // so QWidget does not delete them again.
    m_pList->removeEventFilter(this);
    delete m_pTip;
    delete m_pPopup;
    delete m_pMargin;
}

void CQRMarginEditCtrl::Initialize(bool loadSettings) {
    CQREditWnd::Initialize(loadSettings);
    // The margin's geometry depends on the frame width and the viewport height, so it is set after
    // the base class has initialised.
    LayoutMargin();
}

void CQRMarginEditCtrl::SetEditorFont(const char* face, int height) {
    CQREditWnd::SetEditorFont(face, height);
    // The margin spaces its marks by the line height, which follows the font.
    if (m_pMargin) m_pMargin->update();
}

void CQRMarginEditCtrl::ResetContent() {
    CQREditWnd::ResetContent();
    // A locked kind keeps its marks when the content is reset, and marks of the third kind stay in
    // either case.
    if (!AreBreakpointsBlocked()) RemoveMarks(CQRLineMark::kBreakpoint);
    if (!AreBookmarksBlocked()) RemoveMarks(CQRLineMark::kBookmark);
}

// --- Margin layout ------------------------------------------------------------------------------------------

void CQRMarginEditCtrl::ShowMargin(bool show) {
    m_pMargin->setVisible(show);
    // The extra pixel separates the margin from the text; a hidden margin gives its room back.
    SetTextLeft(show ? CQRMarginWnd::kWidth + 1 : 0);
    LayoutMargin();
}

bool CQRMarginEditCtrl::IsMarginShown() const {
    // isHidden tells whether the margin itself was hidden. isVisible would also answer false while
    // the control around it is not on screen yet.
    return !m_pMargin->isHidden();
}

void CQRMarginEditCtrl::LayoutMargin() {
    // The margin is a child of the control and not of the viewport, so its coordinates start
    // outside the frame and have to be moved in by the frame width.
    const int frame = frameWidth();
    m_pMargin->setGeometry(frame, frame, CQRMarginWnd::kWidth, viewport()->height());
}

void CQRMarginEditCtrl::resizeEvent(QResizeEvent* event) {
    CQREditWnd::resizeEvent(event);
    LayoutMargin();
}

void CQRMarginEditCtrl::paintEvent(QPaintEvent* event) {
    CQREditWnd::paintEvent(event);
    // The margin is repainted for scrolling only when the top line has changed since the last
    // paint, as it shows nothing else that depends on the scroll position.
    const int first = GetFirstVisibleLine();
    if (first == m_nFirstVisibleLine) return;
    m_nFirstVisibleLine = first;
    // While a change or a colouring pass is going on, the margin's paint is only queued. Otherwise
    // it is drawn at once, so that the marks do not lag behind the scrolled text.
    if (IsInternalChange() || IsChangePending() || IsColoringSuppressed())
        m_pMargin->update();
    else
        m_pMargin->repaint();
}

// --- Marks -------------------------------------------------------------------------------------------------

void CQRMarginEditCtrl::EnableBreakpoints(bool on) {
    // The bits are locks, so switching breakpoints on clears the bit and switching them off sets
    // it.
    m_nMarkLocks = on ? (m_nMarkLocks & ~kBreakpointsLocked) : (m_nMarkLocks | kBreakpointsLocked);
}

void CQRMarginEditCtrl::EnableBookmarks(bool on) {
    m_nMarkLocks = on ? (m_nMarkLocks & ~kBookmarksLocked) : (m_nMarkLocks | kBookmarksLocked);
}

void CQRMarginEditCtrl::SetBookmark(int line, bool on) {
    // The lock is tested here because SetMark does not look at it; whoever calls SetMark or
    // RemoveMarks directly has to test it first.
    if (!AreBookmarksBlocked())
        SetMark(line, CQRLineMark::kBookmark, on ? CQRLineMarks::kSet : CQRLineMarks::kClear);
}

uint8_t CQRMarginEditCtrl::GetMarks(int line) {
    return m_marks.Get(line);
}

void CQRMarginEditCtrl::SetMark(int line, uint8_t kinds, int operation) {
    CQRRichText& text = GetRichText();
    // Line -1 stands for the line of the caret, which is how the toggle commands use it.
    if (line == -1) line = text.LineFromChar(-1);
    // The operation arrives as a plain int, so values outside 0 to 2 are turned away before the
    // cast to the enumeration.
    if (line < 0 || line >= text.GetLineCount() || operation < 0 || operation > 2) return;
    m_marks.Set(line, text.LineIndex(line), kinds, static_cast<CQRLineMarks::EOperation>(operation));
    m_pMargin->update();
}

void CQRMarginEditCtrl::RemoveMarks(uint8_t kinds) {
    m_marks.Remove(kinds);
    m_pMargin->update();
}

void CQRMarginEditCtrl::MarkFoundLine(int line) {
    SetBookmark(line, true);
}

void CQRMarginEditCtrl::GotoBookmark(bool forward) {
    CQRRichText& text = GetRichText();
    const int lines = text.GetLineCount();
    const int caretLine = text.LineFromChar(-1);
    // Moves the caret to the start of the line and answers true if the line has a bookmark, which
    // ends the search.
    const auto tryLine = [&](int line) {
        if (!(GetMarks(line) & CQRLineMark::kBookmark)) return false;
        SetCaretPos(line, 0);
        return true;
    };
    if (forward) {
        for (int line = caretLine + 1; line < lines; ++line)
            if (tryLine(line)) return;
        for (int line = 0; line < caretLine; ++line)
            if (tryLine(line)) return;
    } else {
        for (int line = caretLine - 1; line >= 0; --line)
            if (tryLine(line)) return;
        for (int line = lines - 1; line > caretLine; --line)
            if (tryLine(line)) return;
    }
}

void CQRMarginEditCtrl::OnTextChanged(bool removed, int start, int end) {
    // While a whole text is being set the marks keep their lines; ResetContent is the place that
    // removes them.
    if (IsSettingText() || start == end) return;
    m_marks.TextChanged(GetRichText(), removed, start, end);
    if (end - start > 1) m_pMargin->update();
    CQREditWnd::OnTextChanged(removed, start, end);
}

// --- Commands --------------------------------------------------------------------------------------------------

bool CQRMarginEditCtrl::OnUpdateCommand(int id, bool& enabled) {
    // True means the command is known here and enabled has been filled in. For other ids the flag
    // is left untouched.
    switch (id) {
    case kToggleBreakpoint:
    case kClearBreakpoints: enabled = !AreBreakpointsBlocked(); return true;
    case kToggleBookmark:
    case kPreviousBookmark:
    case kNextBookmark:
    case kClearBookmarks: enabled = !AreBookmarksBlocked(); return true;
    case kCallTip:
    case kCompleteWord:
    case kContextList:
    case kWordList: enabled = true; return true;
    default: return false;
    }
}

bool CQRMarginEditCtrl::OnCommand(int id) {
    switch (id) {
    case kToggleBreakpoint:
        if (!AreBreakpointsBlocked()) SetMark(-1, CQRLineMark::kBreakpoint, CQRLineMarks::kToggle);
        return true;
    case kClearBreakpoints:
        if (!AreBreakpointsBlocked()) RemoveMarks(CQRLineMark::kBreakpoint);
        return true;
    case kToggleBookmark:
        if (!AreBookmarksBlocked()) SetMark(-1, CQRLineMark::kBookmark, CQRLineMarks::kToggle);
        return true;
    case kPreviousBookmark:
    case kNextBookmark:
        if (!AreBookmarksBlocked()) GotoBookmark(id == kNextBookmark);
        return true;
    case kClearBookmarks:
        if (!AreBookmarksBlocked()) RemoveMarks(CQRLineMark::kBookmark);
        return true;
    case kCallTip:
        ShowCallTip(false);
        // Set after the tip is up, so that the next change of the selection hides it.
        m_bTipPending = true;
        return true;
    case kCompleteWord: ShowCompletionList(0); return true;
    case kContextList: ShowContextList(0); return true;
    case kWordList: ShowCompletionList(3); return true;
    case kCut:
        // The selection is pulled into the editable range before the cut, and the answer false
        // leaves the cut itself to the usual handling. Paste below works the same way.
        ClampSelection(5);
        return false;
    case kPaste:
        ClampSelection(1);
        return false;
    default: return false;
    }
}

void CQRMarginEditCtrl::OnPrepareContextMenu(QMenu& menu) {
    menu.addSeparator();
    for (const SMarkCommand& command : kMarkCommands) {
        QAction* action = NamedAfter(GetAction(command.id), command.id, QString::fromLatin1(command.text));
        action->setText(QString::fromLatin1(command.text));
        // Asked each time the menu is prepared, so a lock changed in between shows in the menu.
        action->setEnabled(IsCommandEnabled(command.id));
        menu.addAction(action);
    }
}

// --- Editable range ----------------------------------------------------------------------------------------------

std::pair<int, int> CQRMarginEditCtrl::GetEditableRange() {
    // The tail is counted from the end of the text, so it stays valid while the text grows. With a
    // start of 10, a tail of 5 and 100 bytes of text the range is {10, 95}. When both are 0 there
    // is no limit, which the start of -1 tells the caller.
    if (m_nEditableStart > 0 || m_nEditableTail > 0)
        return {m_nEditableStart, GetRichText().GetTextLength() - m_nEditableTail};
    return {-1, 0};
}

// The argument has no influence here. With the range {10, 95}, a selection from 3 to 20 becomes 10
// to 20, and one from 0 to 5 collapses to a caret at 10. The start and the tail together must not
// exceed the text length, because std::clamp needs its lower bound not above its upper one.
void CQRMarginEditCtrl::ClampSelection(int) {
    const std::pair<int, int> range = GetEditableRange();
    if (range.first < 0) return;
    int start = 0;
    int end = 0;
    GetRichText().GetSel(start, end);
    const int clampedStart = std::clamp(start, range.first, range.second);
    const int clampedEnd = std::clamp(end, range.first, range.second);
    // Setting the selection only when it differs spares a needless change notification on every
    // key.
    if (clampedStart != start || clampedEnd != end) GetRichText().SetSel(clampedStart, clampedEnd);
}

// --- Typing and keys ------------------------------------------------------------------------------------------------

void CQRMarginEditCtrl::HandleChar(std::string_view character, Qt::KeyboardModifiers modifiers) {
    ClampSelection(1);
    bool consumed = false;
    // The entry replaces the typed word before the character is inserted, so that the character
    // follows the completed word. Enter serves only to accept and is swallowed; a tab, a space or
    // a bracket still goes into the text.
    if (IsListShown() && AcceptsEntry(character)) {
        AcceptListSelection();
        consumed = character == "\r";
    }
    const bool tipChar = character == " " || character == "(";
    int selStart = 0;
    int selEnd = 0;
    GetRichText().GetSel(selStart, selEnd);
    // The dot is not in the text yet, so ShowMemberList is told to work as if it were. An answer
    // of true swallows the dot.
    if (!consumed && character == "." && selStart != m_nListAnchor)
        consumed = ShowMemberList(true, 0);
    else if (character == "\x1b")
        HideAutoComplete();
    else if (!consumed && tipChar)
        ShowCallTip(true);
    if (!consumed) CQREditWnd::HandleChar(character, modifiers);
    // Only now does the text hold the new character, so the entry is looked up from the word as it
    // stands after it.
    if (IsListShown() && character.size() == 1 &&
        (character[0] == '.' || character[0] == '\b' || IsAlnumByte(character[0])))
        SelectTypedWordEntry();
    // Assigned after the insertion, so that the selection change caused by the insertion cannot
    // use up the flag set for this tip.
    m_bTipPending = tipChar;
}

void CQRMarginEditCtrl::HandleKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    ClampSelection(key == CQRRichText::kDelete ? 3 : 4);
    CQREditWnd::HandleKeyDown(key, modifiers);
    if (IsListShown()) SelectTypedWordEntry();
}

void CQRMarginEditCtrl::keyPressEvent(QKeyEvent* event) {
    if (IsListShown()) {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // The keys move through the list while the focus stays in the text, so typing goes on
            // undisturbed. The list gets a copy, and the original is accepted so that the caret
            // does not move as well.
            QKeyEvent copy(event->type(), event->key(), event->modifiers());
            QApplication::sendEvent(m_pList, &copy);
            event->accept();
            return;
        }
        default: break;
        }
    }
    CQREditWnd::keyPressEvent(event);
}

void CQRMarginEditCtrl::mousePressEvent(QMouseEvent* event) {
    ClampSelection(5);
    CQREditWnd::mousePressEvent(event);
}

void CQRMarginEditCtrl::focusOutEvent(QFocusEvent* event) {
    CQREditWnd::focusOutEvent(event);
    QWidget* next = QApplication::focusWidget();
    // The focus may move into the list without closing it. When the whole application loses the
    // focus, focusWidget is null and the list closes.
    if (next == this || next == m_pList || next == m_pPopup) return;
    HideAutoComplete();
}

bool CQRMarginEditCtrl::eventFilter(QObject* watched, QEvent* event) {
    // Focus leaving the list for somewhere other than the control closes it too.
    if (watched == m_pList && event->type() == QEvent::FocusOut) {
        QWidget* next = QApplication::focusWidget();
        if (next != this && next != m_pList && next != m_pPopup) HideAutoComplete();
    }
    return CQREditWnd::eventFilter(watched, event);
}

void CQRMarginEditCtrl::OnSelectionChanged(int start, int end) {
    CQREditWnd::OnSelectionChanged(start, end);
    if (IsInternalChange()) return;
    // The selection has to stay within the typed word. With the anchor at 20 and a typed word of
    // two bytes, a start of 19 or an end of 23 closes the list.
    if (IsListShown() && (start < m_nListAnchor || end > m_nListAnchor + static_cast<int>(GetTypedWord().size())))
        HideAutoComplete();
    if (m_bTipPending) {
        // The flag works once: it is cleared with the tip, so later caret moves leave another tip
        // alone.
        m_bTipPending = false;
        m_pTip->hide();
    }
}

// --- Completion list ---------------------------------------------------------------------------------------------------

bool CQRMarginEditCtrl::IsListShown() const {
    return m_pPopup->isVisible();
}

bool CQRMarginEditCtrl::GetWordContext(std::string& line, int position, CQRWordContext& context) {
    CQRFormater* formater = GetFormater();
    return formater && formater->GetWordContext(line, position, context) != 0;
}

void CQRMarginEditCtrl::AddListItems(const CQRWordContext&, std::vector<CQRListItem>& items, int kind) {
    CQRFormater* formater = GetFormater();
    // Only kind 3, the full word list, has entries at this level; other kinds add nothing here,
    // and ShowList then shows no popup.
    if (kind != 3 || !formater) return;
    std::vector<std::string> words;
    formater->GetWordList(words);
    for (std::string& word : words) items.push_back({std::move(word), 3});
}

std::string CQRMarginEditCtrl::GetTipForContext(const CQRWordContext& context) {
    CQRFormater* formater = GetFormater();
    // The formatter's tips are stored by word alone, so a word that belongs to an object gets none
    // from here.
    if (!context.m_strObject.empty() || !formater) return {};
    return formater->GetTip(context.m_strWord);
}

// Appends to what the list holds, so the caller must have emptied it through HideAutoComplete.
void CQRMarginEditCtrl::FillList(const CQRWordContext& context, int kind) {
    std::vector<CQRListItem> items;
    AddListItems(context, items, kind);
    m_pList->m_bGroupByColor = m_bGroupByColor;
    // Without the blocker, adding and sorting entries could change the current row and start a tip
    // lookup before the list has been placed.
    QSignalBlocker block(m_pList);
    for (const CQRListItem& item : items) m_pList->AddItem(item);
    m_pList->sortItems();
}

// A position of -1 stands for the start of the selection. The line start is filled in even when
// the answer is false, and callers rely on that to place their list.
bool CQRMarginEditCtrl::GetContextAtCaret(CQRWordContext& context, bool dotTyped, int position, int& lineStart) {
    CQRRichText& text = GetRichText();
    const bool explicitPosition = position >= 0;
    if (!explicitPosition) {
        int end = 0;
        text.GetSel(position, end);
    }
    const int line = text.LineFromChar(position);
    lineStart = text.LineIndex(line);
    // The line is copied, so a dot that is only about to be typed can be added for the formatter
    // without touching the text.
    std::string copy = text.GetTextRange(lineStart, lineStart + text.LineLength(lineStart));
    int offset = std::clamp(position - lineStart, 0, static_cast<int>(copy.size()));
    if (dotTyped) {
        copy.insert(static_cast<size_t>(offset), ".");
        ++offset;
    }
    // In a line "Max( " with offset 4, the search goes back over the space and the bracket to the
    // "x" at 2 and yields offset 3, just behind the word. If there is no such byte, the offset
    // becomes 0.
    if (explicitPosition) {
        // Back over what is neither letter nor digit to the last letter, digit or "_".
        int last = std::min(offset, static_cast<int>(copy.size()) - 1);
        while (last >= 0 && !IsAlnumByte(copy[static_cast<size_t>(last)]) && copy[static_cast<size_t>(last)] != '_') --last;
        offset = last + 1;
    }
    // Callers use one context for several calls, so what an earlier call left in it is dropped.
    context = CQRWordContext{};
    return GetWordContext(copy, offset, context);
}

bool CQRMarginEditCtrl::ShowList(int anchor, const std::string& word) {
    // Nothing is shown for an empty list, and the anchor remains at the -1 that HideAutoComplete
    // left.
    if (m_pList->count() == 0) return false;
    m_nListAnchor = anchor;
    // The font comes before the measuring below, since the height of an entry depends on it.
    m_pList->setFont(GetTextFont());
    const int itemHeight = m_pList->ItemHeight();
    const int height = ListHeight(m_pList->count(), itemHeight);
    const QPoint point = ScreenPointOf(anchor);
    const QScreen* screen = this->screen();
    // Without a screen, a height beyond practical use stands in for the limit.
    const int screenHeight = screen ? screen->geometry().height() : 100000;
    const SListPlacement placement = PlaceList(point, GetLineHeight(), height, screenHeight);
    m_pPopup->setFixedSize(kListWidth, height);
    m_pPopup->MoveTo(placement.list);
    // The tip is placed before an entry is selected, because the selection may fill and show it at
    // once.
    m_pTip->SetPosition(point.x(), placement.tipY, placement.tipAbove);
    m_pPopup->show();
    m_pPopup->setEnabled(true);
    if (!word.empty()) {
        // The signal is held back and the handler called directly afterwards, so it runs once
        // whether or not the row changed.
        QSignalBlocker block(m_pList);
        m_pList->setCurrentRow(FindListItem(word));
    }
    OnListSelectionChanged();
    return true;
}

bool CQRMarginEditCtrl::ShowMemberList(bool dotTyped, int kind) {
    HideAutoComplete();
    CQRWordContext context;
    int lineStart = 0;
    // With a context found, the list starts at the word behind the dot, and false lets HandleChar
    // insert the dot.
    if (GetContextAtCaret(context, dotTyped, -1, lineStart)) {
        FillList(context, kind);
        ShowList(lineStart + context.m_nWordStart, context.m_strWord);
        return false;
    }
    FillList(CQRWordContext{}, kind);
    int selStart = 0;
    int selEnd = 0;
    GetRichText().GetSel(selStart, selEnd);
    // Without a context the list stands at the caret, and the answer tells whether it has
    // appeared.
    return ShowList(selStart, {});
}

void CQRMarginEditCtrl::ShowCompletionList(int kind) {
    HideAutoComplete();
    CQRWordContext context;
    int lineStart = 0;
    GetContextAtCaret(context, false, -1, lineStart);
    const int wordStart = context.m_nWordStart;
    // The list is meant to be independent of the object and word at the caret. Only the start of
    // the word is kept, so that accepting an entry replaces from there; if there is none, the
    // start of the line serves.
    context.m_strObject.clear();
    context.m_strWord.clear();
    FillList(context, kind);
    ShowList(lineStart + std::max(wordStart, 0), {});
}

void CQRMarginEditCtrl::ShowContextList(int kind) {
    HideAutoComplete();
    CQRWordContext context;
    int lineStart = 0;
    const bool found = GetContextAtCaret(context, false, -1, lineStart);
    // If the formatter recognises nothing at the caret, the full word list is offered instead.
    FillList(context, found ? kind : 3);
    ShowList(lineStart + std::max(context.m_nWordStart, 0), context.m_strWord);
}

void CQRMarginEditCtrl::HideAutoComplete() {
    m_pPopup->hide();
    {
        // Clearing would otherwise report row changes, and OnListSelectionChanged could bring up a
        // tip again.
        QSignalBlocker block(m_pList);
        m_pList->clear();
    }
    m_pTip->hide();
    m_nListAnchor = -1;
}

void CQRMarginEditCtrl::AcceptListSelection() {
    // Must precede HideAutoComplete, which deletes the entry and resets the anchor that the
    // replacement needs. Without a current entry the list just closes.
    if (QListWidgetItem* item = m_pList->currentItem()) ReplaceTypedWord(item->text().toStdString());
    HideAutoComplete();
}

void CQRMarginEditCtrl::ReplaceTypedWord(const std::string& text) {
    const int anchor = m_nListAnchor;
    if (anchor < 0) return;
    // Measured before SetSel, as GetTypedWord depends on the selection. With the anchor at 20 and
    // "Pri" typed, bytes 20 to 23 are selected and replaced by the entry.
    const int length = static_cast<int>(GetTypedWord().size());
    CQRRichText& rich = GetRichText();
    rich.SetSel(anchor, anchor + length);
    rich.ReplaceSel(text);
    ScrollCaret();
}

std::string CQRMarginEditCtrl::GetTypedWord() {
    int selStart = 0;
    int selEnd = 0;
    GetRichText().GetSel(selStart, selEnd);
    // The leading "::" picks the free function; the member of the same name takes no arguments and
    // would hide it. FindListItem below does the same.
    return ::GetTypedWord(GetRichText().GetText(), m_nListAnchor, selStart);
}

int CQRMarginEditCtrl::FindListItem(std::string_view text) {
    return ::FindListItem(m_pList->Texts(), text);
}

void CQRMarginEditCtrl::SelectTypedWordEntry() {
    {
        QSignalBlocker block(m_pList);
        m_pList->setCurrentRow(FindListItem(GetTypedWord()));
    }
    // Called directly because the blocker held the signal back, so the tip is refreshed even if
    // the same row stays current.
    OnListSelectionChanged();
}

void CQRMarginEditCtrl::OnListSelectionChanged() {
    QListWidgetItem* item = m_pList->currentItem();
    if (!item) return;
    CQRWordContext context;
    int lineStart = 0;
    GetContextAtCaret(context, false, -1, lineStart);
    // The caret supplies the object, but the word comes from the highlighted entry, so the tip
    // describes what would be inserted and not what has been typed so far.
    context.m_strWord = item->text().toStdString();
    const std::string tip = GetTipForContext(context);
    if (tip.empty())
        m_pTip->hide();
    else
        m_pTip->SetText(QString::fromStdString(tip));
}

QPoint CQRMarginEditCtrl::ScreenPointOf(int position) {
    int x = 0;
    int y = 0;
    PosFromChar(position, x, y);
    // The popup and the tip are placed in screen coordinates, whereas PosFromChar is taken as
    // relative to the viewport.
    return viewport()->mapToGlobal(QPoint(x, y));
}

// --- Call tips ------------------------------------------------------------------------------------------------------------

void CQRMarginEditCtrl::ShowCallTip(bool typed) {
    CQRWordContext context;
    int lineStart = 0;
    std::string tip;
    if (GetContextAtCaret(context, false, -1, lineStart)) tip = GetTipForContext(context);
    // Only an explicit request searches backwards; a typed space or bracket considers just the
    // word at the caret.
    if (!typed && tip.empty() && context.m_nWordStart >= 0) {
        // Inside an argument list: the tip of the function before it.
        const int line = GetRichText().LineFromChar(lineStart);
        const int start = GetRichText().LineIndex(line);
        // For "Max(ab" with the caret at the end and "ab" starting at 4, the search begins at 3,
        // the bracket. GetContextAtCaret goes back from there to "Max" and its tip is tried. The
        // search never leaves the line.
        int position = lineStart + context.m_nWordStart - 1;
        while (tip.empty() && position > start) {
            int found = 0;
            if (GetContextAtCaret(context, false, position, found)) tip = GetTipForContext(context);
            if (context.m_nWordStart < 0) break;
            const int next = found + context.m_nWordStart - 1;
            // Continues just before the word that was found. If that is no step back, one byte is
            // given up instead, so the loop is sure to end.
            position = next < position ? next : position - 1;
        }
    }
    if (tip.empty() || context.m_nWordStart < 0) {
        m_pTip->hide();
        return;
    }
    // After a search the context is that of the function found, so the tip stands below its name
    // and not below the argument at the caret.
    const QPoint point = ScreenPointOf(lineStart + context.m_nWordStart);
    m_pTip->SetPosition(point.x(), point.y() + GetLineHeight() + 1, false);
    m_pTip->SetText(QString::fromStdString(tip));
}
