/*
 * Shows the editor's text in a scrolling window and turns keys, mouse, input methods, drops and
 * menu choices into calls on the editor control, whose view it also is. A key is tried as an
 * accelerator, then as a fixed shortcut, then as a caret move, and only then as text. Menu actions
 * and posted keys meet in RunCommand. The text object holds the selection as start and end;
 * m_nAnchor and m_nCaret add its direction and must be kept in step with it. Drawing, hit testing
 * and caret placement all measure with CharAdvance, so they agree.
 */
#include "shell/editor/edit_wnd.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "document/control_doc.h"
#include "shell/control_id.h"
#include "shell/frame_view.h"
#include "shell/main_frame.h"

namespace {

// Red is the lowest byte: 0x000000FF is pure red.
QColor ToColor(uint32_t colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

// Bit 0 is bold and bit 1 italic, so bold italic is 3. SetEditorFont fills m_fonts and
// m_asciiAdvance in the same order.
int FontIndex(const SCharFormat& format) {
    return (format.bold ? 1 : 0) | (format.italic ? 2 : 0);
}

// Reads the text's selection; when something other than the caret keys set it, it
// becomes the anchor and caret.
void AdoptSelection(CQRRichText& text, int& anchor, int& caret, int& selStart, int& selEnd) {
    text.GetSel(selStart, selEnd);
    // With anchor 8 and caret 3, a selection of 3 to 8 is still the same one and keeps its
    // backward direction. A selection of 5 to 9 came from elsewhere and becomes anchor 5, caret 9.
    if (selStart != std::min(anchor, caret) || selEnd != std::max(anchor, caret)) {
        anchor = selStart;
        caret = selEnd;
    }
}

// All bytes of a multi-byte UTF-8 character have the high bit set and count as word bytes. That is
// why callers may step through a word byte by byte without stopping inside a character.
bool IsWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           (static_cast<unsigned char>(c) & 0x80) != 0;
}

// An id of 0 with a null text marks a separator in the menu table.
struct SMenuEntry {
    int id;
    const char* text;
};

// The context menu of our own resource: the control's commands.
constexpr SMenuEntry kEditMenu[] = {
    {CQREditWnd::kUndo, "&Undo"},         {CQREditWnd::kRedo, "&Redo"},
    {0, nullptr},                         {CQREditWnd::kCut, "Cu&t"},
    {CQREditWnd::kCopy, "&Copy"},         {CQREditWnd::kPaste, "&Paste"},
    {0, nullptr},                         {CQREditWnd::kIndent, "&Indent Selection"},
    {CQREditWnd::kUnindent, "U&nindent Selection"}, {CQREditWnd::kComment, "Co&mment Selection"},
    {CQREditWnd::kUncomment, "Unc&omment Selection"}, {0, nullptr},
    {CQREditWnd::kFind, "&Find..."},      {CQREditWnd::kReplace, "R&eplace..."},
    {CQREditWnd::kRepeat, "Find &Again"}, {0, nullptr},
    {CQREditWnd::kOptions, "Op&tions..."},
};

} // namespace

CQREditWnd::CQREditWnd(QWidget* parent)
    : QAbstractScrollArea(parent), CQREditCtrl(static_cast<IQREditView&>(*this)), m_margins(SharedPrintMargins()) {
    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute Qt would not deliver input method events to the widget.
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent fills the whole background itself.
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Override cursors are a stack shared by the whole application, so entries this window still holds
// are taken off before it goes.
CQREditWnd::~CQREditWnd() {
    while (m_nWaitNesting > 0) SetWaitCursor(false);
}

void CQREditWnd::Initialize(bool loadSettings) {
    CQREditCtrl::Initialize(loadSettings);
    // A caller that chose its key table before Initialize keeps it.
    if (m_nResource == 0) SetAccelerators(kDefaultResource);
    UpdateScrollBars();
}

// Replaces the whole table. A resource number not listed here leaves it empty, and only the fixed
// keys of PreTranslateKey remain.
void CQREditWnd::SetAccelerators(int resource) {
    m_nResource = resource;
    const auto key = [](Qt::KeyboardModifiers modifiers, Qt::Key k) { return QKeyCombination(modifiers, k); };
    m_accelerators.clear();
    if (resource == kDefaultResource) {
        m_accelerators = {{key(Qt::ControlModifier, Qt::Key_Z), kUndo},
                          {key(Qt::ControlModifier, Qt::Key_Y), kRedo},
                          {key(Qt::ControlModifier, Qt::Key_F), kFind},
                          {key(Qt::ControlModifier, Qt::Key_H), kReplace},
                          {key(Qt::NoModifier, Qt::Key_F3), kRepeat}};
    } else if (resource == 28166) {
        // The last two entries carry bare command numbers. They go through RunCommand like the
        // others and do nothing unless IsCommandEnabled allows them.
        m_accelerators = {{key(Qt::ControlModifier, Qt::Key_Z), kUndo},
                          {key(Qt::AltModifier, Qt::Key_Backspace), kUndo},
                          {key(Qt::ControlModifier, Qt::Key_Y), kRedo},
                          {key(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_Backspace), kRedo},
                          {key(Qt::NoModifier, Qt::Key_F9), 60706},
                          {key(Qt::ControlModifier, Qt::Key_Space), 60717}};
    }
}

// --- Font and measures ----------------------------------------------------------------------

void CQREditWnd::SetEditorFont(const char* face, int height) {
    // The base goes first: it puts in the default face or height and stores the font that GetFont
    // returns next.
    CQREditCtrl::SetEditorFont(face, height);
    const SEditorFont& font = GetFont();
    QFont base(QString::fromStdString(font.face));
    base.setStyleHint(QFont::Monospace);
    // A negative height is the character height in pixels, a positive one the cell's.
    base.setPixelSize(std::max(1, font.height < 0 ? -font.height : font.height));
    for (int look = 0; look < 4; ++look) {
        QFont f = base;
        f.setBold((look & 1) != 0);
        f.setItalic((look & 2) != 0);
        m_fonts[static_cast<size_t>(look)] = f;
        const QFontMetrics metrics(f);
        for (int c = 0; c < 128; ++c)
            m_asciiAdvance[static_cast<size_t>(look)][static_cast<size_t>(c)] =
                c < 32 ? 0 : metrics.horizontalAdvance(QChar(c));
    }
    // The plain look sets the height of every line, whatever looks the line contains, so lines and
    // pixels convert with one multiplication or division.
    const QFontMetrics metrics(m_fonts[0]);
    m_nLineHeight = std::max(1, metrics.height());
    m_nAscent = metrics.ascent();
    m_nAverageWidth = std::max(1, metrics.averageCharWidth());
    // Tab stops are multiples of the average width just measured, so a new font needs new stops
    // even when the tab size is the same.
    BuildTabStops();
    UpdateScrollBars();
    viewport()->update();
}

void CQREditWnd::BuildTabStops() {
    // A tab size of 0 falls back to 4 columns: with an average width of 8 that is 32 pixels. The
    // result is at least 1 because CharAdvance divides by it.
    m_nTabPixels = std::max(1, (GetTabSize() > 0 ? GetTabSize() : 4) * m_nAverageWidth);
}

const QFont& CQREditWnd::FontOf(const SCharFormat& format) const {
    return m_fonts[static_cast<size_t>(FontIndex(format))];
}

// Width of the character at the position drawn at pixel x (tabs reach the next stop).
int CQREditWnd::CharAdvance(int position, int x) const {
    const std::string& text = GetRichText().GetText();
    const unsigned char c = static_cast<unsigned char>(text[static_cast<size_t>(position)]);
    // x counts from the start of the line, without indent or scrolling. With stops every 32
    // pixels, a tab at x = 40 is 64 - 40 = 24 wide.
    if (c == '\t') return (x / m_nTabPixels + 1) * m_nTabPixels - x;
    const SCharFormat format = GetRichText().GetCharFormat(position);
    // The table saves a font measurement for each ASCII character; others are decoded from UTF-8
    // and measured one at a time.
    if (c < 128) return m_asciiAdvance[static_cast<size_t>(FontIndex(format))][c];
    const int next = GetRichText().NextChar(position);
    const QString ch = QString::fromUtf8(text.data() + position, next - position);
    return QFontMetrics(FontOf(format)).horizontalAdvance(ch);
}

// Adds up the widths from the start of the line, since a tab's width depends on where it begins.
// The work therefore grows with the length of the line.
int CQREditWnd::LineX(int lineStart, int position) const {
    const CQRRichText& text = GetRichText();
    int x = 0;
    for (int i = lineStart; i < position && i < text.GetTextLength();) {
        x += CharAdvance(i, x);
        i = text.NextChar(i);
    }
    return x;
}

int CQREditWnd::GetFirstVisibleLine() const {
    // The vertical bar counts lines, not pixels.
    return verticalScrollBar()->value();
}

int CQREditWnd::VisibleLines() const {
    // Only whole lines count, but at least 1, so Page Up and Page Down still move in a very low
    // window.
    return std::max(1, viewport()->height() / m_nLineHeight);
}

void CQREditWnd::SetTextLeft(int left) {
    m_nTextLeft = left;
    setViewportMargins(left, 0, 0, 0);
}

// --- Positions ---------------------------------------------------------------------------------

bool CQREditWnd::PosFromChar(int position, int& x, int& y) const {
    // The result is relative to the scrolled view, so it can be negative or beyond the viewport
    // for a position that is scrolled out.
    const CQRRichText& text = GetRichText();
    const int line = text.LineFromChar(position);
    const int lineStart = text.LineIndex(line);
    x = kTextIndent + LineX(lineStart, position) - horizontalScrollBar()->value();
    y = (line - GetFirstVisibleLine()) * m_nLineHeight;
    return true;
}

int CQREditWnd::CharFromPos(const QPoint& point) const {
    const CQRRichText& text = GetRichText();
    const int lines = text.GetLineCount();
    // Above the window the line before the first visible one is meant. Plain division would turn a
    // small negative y into 0, and a selection dragged upwards would not scroll.
    const int line = std::clamp(GetFirstVisibleLine() + (point.y() < 0 ? -1 : point.y() / m_nLineHeight), 0,
                                std::max(0, lines - 1));
    const int lineStart = text.LineIndex(line);
    const int lineEnd = lineStart + text.LineLength(lineStart);
    const int target = point.x() - kTextIndent + horizontalScrollBar()->value();
    int x = 0;
    for (int i = lineStart; i < lineEnd;) {
        const int w = CharAdvance(i, x);
        // The left half of a character means the position before it: for one at x = 16 and 8 wide,
        // a target of 19 lands before it and 20 after it.
        if (target < x + w / 2) return i;
        x += w;
        i = text.NextChar(i);
    }
    return lineEnd;
}

int CQREditWnd::GetClientWidth() const {
    return viewport()->width();
}

void CQREditWnd::ScrollCaret() {
    int selStart = 0;
    int selEnd = 0;
    GetRichText().GetSel(selStart, selEnd);
    // The caret is at the end only for a selection known to run forwards. A backward selection, or
    // one that anchor and caret do not match, is followed at its start.
    const int caret = (selStart != selEnd && m_nAnchor == selStart && m_nCaret == selEnd) ? selEnd : selStart;
    CQRRichText& text = GetRichText();
    const int line = text.LineFromChar(caret);
    UpdateScrollBars();
    QScrollBar* vertical = verticalScrollBar();
    if (line < vertical->value())
        vertical->setValue(line);
    else if (line >= vertical->value() + VisibleLines())
        vertical->setValue(line - VisibleLines() + 1);
    const int x = kTextIndent + LineX(text.LineIndex(line), caret);
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width();
    // setValue cannot go past the maximum, and paintEvent raises that only for lines it has drawn.
    // The range is therefore widened here when the caret lies beyond it.
    if (x > horizontal->maximum() + width - m_nAverageWidth) horizontal->setMaximum(x + m_nAverageWidth * 4 - width);
    // Jumps so that the caret gets a quarter of the width as room. With a width of 400 and the
    // caret at 1000, scrolling right gives 700 and shows the caret at 300.
    if (x < horizontal->value())
        horizontal->setValue(std::max(0, x - width / 4));
    else if (x >= horizontal->value() + width - 1)
        horizontal->setValue(x - width + width / 4);
    viewport()->update();
}

// Must run again when the line count, the line height or the window's size changes. It leaves the
// horizontal maximum alone, which ScrollCaret and paintEvent raise as they meet wider lines.
void CQREditWnd::UpdateScrollBars() {
    const int lines = GetRichText().GetLineCount();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(VisibleLines());
    vertical->setSingleStep(1);
    // The last line can come to rest at the bottom, not at the top; a text that fits gets the
    // range 0.
    vertical->setRange(0, std::max(0, lines - VisibleLines()));
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
    horizontalScrollBar()->setSingleStep(m_nAverageWidth);
}

// --- The view's answers -----------------------------------------------------------------------

void CQREditWnd::Beep(int) {
    // Both kinds sound the same; the counter records that a beep took place.
    ++m_nBeeps;
    QApplication::beep();
}

void CQREditWnd::SetStatusText(const std::string& text) {
    // Kept here as well, so the text is there even without a main frame.
    m_strStatus = text;
    if (CMainFrame* frame = CMainFrame::Get()) frame->SetStatusPaneText(QString::fromStdString(text));
}

bool CQREditWnd::IsCtrlDown() const {
    // Asks for the state of the keyboard now, not the state at the last event handled.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool CQREditWnd::HasFocus() const {
    return hasFocus();
}

void CQREditWnd::SetRedraw(bool on) {
    viewport()->setUpdatesEnabled(on);
    // Lines may have come or gone while drawing was off, so the ranges are set again before the
    // repaint.
    if (on) {
        UpdateScrollBars();
        viewport()->update();
    }
}

void CQREditWnd::ShowWarning(const std::string& text) {
    // Not waited for: what the text needs is done; the box only says why.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), QString::fromStdString(text), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("editorWarning"));
    // The box deletes itself when closed, as open() returns at once and leaves nobody here to do
    // it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

std::string CQREditWnd::GetClipboardText() {
    // dropEvent uses Paste for dropped text; answering with that text here leaves the user's
    // clipboard untouched.
    if (m_bDropping) return m_strDropped;
    return QGuiApplication::clipboard()->text().toStdString();
}

void CQREditWnd::SetClipboardText(const std::string& text) {
    // Other programs of this system read plain line feeds.
    QString plain = QString::fromStdString(text);
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QGuiApplication::clipboard()->setText(plain);
}

void CQREditWnd::SetWaitCursor(bool on) {
    if (on) {
        ++m_nWaitNesting;
        // Calls may nest. Each one that turns the cursor on is paired with one restore, and a
        // surplus call to turn it off is ignored so that it cannot remove a cursor set by someone
        // else.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_nWaitNesting > 0) {
        --m_nWaitNesting;
        QApplication::restoreOverrideCursor();
    }
}

void CQREditWnd::SetDocumentModified() {
    // Only an editor somewhere inside a CFrameView marks the main frame's document. One elsewhere,
    // such as in a dialog, only emits the signal.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (!qobject_cast<CFrameView*>(w)) continue;
        if (CMainFrame* frame = CMainFrame::Get()) frame->Document().SetModifiedFlag(1);
        break;
    }
    emit documentModified();
}

void CQREditWnd::OnSelectionChanged(int start, int end) {
    // The notice carries no direction. A range that matches anchor and caret keeps theirs, and any
    // other is taken as running forwards; MoveTo sets both before SetSel so that a backward
    // selection survives this.
    if (start != std::min(m_nAnchor, m_nCaret) || end != std::max(m_nAnchor, m_nCaret)) {
        m_nAnchor = start;
        m_nCaret = end;
    }
    viewport()->update();
}

// --- Commands ------------------------------------------------------------------------------------

QAction* CQREditWnd::GetAction(int id) {
    // One action per command number is made on first use and then shared, so menus and other
    // holders see the same enabled state and tooltip.
    for (QAction* action : m_actions)
        if (ControlIdOf(action) == id) return action;
    auto* action = new QAction(this);
    // ControlIdOf needs this number, both for the search above and for matching with a parent's
    // actions.
    action->setProperty(kControlIdProperty, id);
    // Named after its menu text; the mark commands' own menu names theirs.
    for (const SMenuEntry& entry : kEditMenu) {
        if (entry.id != id) continue;
        action->setText(QString::fromLatin1(entry.text));
        NamedAfter(action, id, action->text());
    }
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    m_actions.push_back(action);
    RefreshUndoTips();
    return action;
}

void CQREditWnd::RefreshUndoTips() {
    // The buttons' tooltips: "Undo" or "Redo" and the record's description.
    for (QAction* action : m_actions) {
        const int id = ControlIdOf(action);
        std::string tip;
        // The tip changes only when the undo manager supplies a text.
        if ((id == kUndo || id == kRedo) && GetUndoManager().GetToolTipText(id, tip))
            action->setToolTip(QString::fromStdString(tip));
    }
}

bool CQREditWnd::OnCommand(int) {
    // False means not handled, and RunCommand then goes on to the undo manager and its own switch.
    return false;
}

bool CQREditWnd::OnUpdateCommand(int, bool&) {
    // False leaves the decision to the checks that follow in IsCommandEnabled.
    return false;
}

bool CQREditWnd::IsCommandEnabled(int id) {
    bool enabled = false;
    // The first to answer wins: OnUpdateCommand, then the undo manager, then the rules below.
    // RunCommand offers the command in the same order.
    if (OnUpdateCommand(id, enabled)) return enabled;
    if (GetUndoManager().OnUpdateCommand(id, enabled)) return enabled;
    int selStart = 0;
    int selEnd = 0;
    GetRichText().GetSel(selStart, selEnd);
    const bool selection = selStart != selEnd;
    const bool hasText = GetRichText().GetTextLength() > 0;
    switch (id) {
    case kCut:
    case kCopy:
    case kIndent:
    case kUnindent:
    case kComment:
    case kUncomment: return selection;
    case kPaste: return !IsReadOnly() && !QGuiApplication::clipboard()->text().isEmpty();
    case kFind:
    case kReplace: return hasText;
    // Needs a search text from an earlier find.
    case kRepeat: return hasText && !GetFindState().m_strFind.empty();
    case kOptions:
    case kPageSetup: return true;
    default: return false;
    }
}

bool CQREditWnd::RunCommand(int id) {
    // Checked again at the time of running, because a posted command may find the text or the
    // selection changed since the key was pressed.
    if (!IsCommandEnabled(id)) return false;
    if (OnCommand(id)) {
        viewport()->update();
        return true;
    }
    if (GetUndoManager().OnCommand(id)) {
        ScrollCaret();
        return true;
    }
    switch (id) {
    case kCut: Cut(); break;
    case kCopy: Copy(); break;
    case kPaste: Paste(); break;
    case kIndent: IndentSelection(); break;
    case kUnindent: UnindentSelection(); break;
    case kComment: CommentSelection(); break;
    case kUncomment: UncommentSelection(); break;
    case kFind: ShowFindDialog(); break;
    case kReplace:
        ShowReplaceDialog();
        RecolorAll();
        break;
    case kRepeat: FindAgain(); break;
    case kOptions:
        // The null name stores the options in the default section, and only when EditOptions
        // reports true.
        if (EditOptions()) SaveSettings(nullptr);
        break;
    case kPageSetup: OnFilePageSetup(); break;
    default: return false;
    }
    ScrollCaret();
    return true;
}

void CQREditWnd::PostCommand(int id) {
    // Runs from the event loop after the key handler has returned, so a command that opens a
    // dialog does not do so in the middle of a key event. Qt drops the call if the window is
    // destroyed first.
    QMetaObject::invokeMethod(this, [this, id] { RunCommand(id); }, Qt::QueuedConnection);
}

void CQREditWnd::BuildMenu(QMenu& menu) {
    RefreshUndoTips();
    for (const SMenuEntry& entry : kEditMenu) {
        if (entry.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = GetAction(entry.id);
        // The actions outlive the menu, so their enabled state is set afresh each time it is
        // built.
        action->setEnabled(IsCommandEnabled(entry.id));
        menu.addAction(action);
    }
}

void CQREditWnd::OnContextMenu(QPoint point) {
    // contextMenuEvent passes (-1, -1) when the keyboard asks for the menu.
    if (point.x() < 0 || point.y() < 0) point = QPoint(5, 5); // from the keyboard
    QMenu menu(this);
    Named(&menu, m_nResource, "editMenu");
    BuildMenu(menu);
    OnPrepareContextMenu(menu);
    QWidget* target = m_bMenuToParent ? parentWidget() : nullptr;
    if (target) {
        // The same commands, answered by the parent's actions of those numbers.
        for (QAction* action : menu.actions()) {
            if (action->isSeparator()) continue;
            // A command for which the parent has no action is shown disabled.
            QAction* theirs = FindControl<QAction>(target, ControlIdOf(action));
            action->setEnabled(theirs && theirs->isEnabled());
        }
    }
    QAction* chosen = menu.exec(viewport()->mapToGlobal(point));
    if (!chosen || !target) return;
    if (QAction* theirs = FindControl<QAction>(target, ControlIdOf(chosen))) theirs->trigger();
}

// --- Keys --------------------------------------------------------------------------------------------

bool CQREditWnd::TranslateAccelerator(QKeyEvent* event) {
    const QKeyCombination combination = event->keyCombination();
    // The modifiers must match exactly, except that the keypad flag is ignored. A match uses up
    // the key even if the command later turns out to be disabled, so the key is not typed either.
    for (const SAccel& accel : m_accelerators)
        if (accel.key == QKeyCombination(combination.keyboardModifiers() & ~Qt::KeypadModifier, combination.key())) {
            PostCommand(accel.id);
            return true;
        }
    return false;
}

// These keys work whatever accelerator table is set. They test single modifiers only, so F3
// repeats the search with any of them held, and Ctrl+Shift+Z is an undo like Ctrl+Z.
bool CQREditWnd::PreTranslateKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int key = event->key();
    if (key == Qt::Key_Backspace && (modifiers & Qt::AltModifier)) {
        PostCommand((modifiers & Qt::ShiftModifier) ? kRedo : kUndo);
        return true;
    }
    if (key == Qt::Key_F3) {
        PostCommand(kRepeat);
        return true;
    }
    if (modifiers & Qt::ControlModifier) {
        struct SKey {
            int key;
            int id;
        };
        static constexpr SKey kKeys[] = {{Qt::Key_C, kCopy},    {Qt::Key_X, kCut},  {Qt::Key_V, kPaste},
                                         {Qt::Key_F, kFind},    {Qt::Key_H, kReplace}, {Qt::Key_Z, kUndo},
                                         {Qt::Key_Y, kRedo}};
        for (const SKey& k : kKeys)
            if (k.key == key) {
                PostCommand(k.id);
                return true;
            }
    }
    return false;
}

bool CQREditWnd::event(QEvent* event) {
    // Tab, Backtab, Enter and Ctrl+A are the control's own, also inside dialogs and under a
    // window whose commands take the same keys.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter || key->matches(QKeySequence::SelectAll)) {
            // Accepting the override makes Qt send the key as a normal key press instead of
            // starting a shortcut bound to it.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Passed on directly, because the base class would first try Tab as a change of focus.
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool CQREditWnd::focusNextPrevChild(bool) {
    // Keeps Tab from moving the focus out of the editor.
    return false;
}

// Puts the caret at the position and, when extending, leaves the anchor where it was. With anchor
// 8 and caret 5, extending to 3 selects 3 to 8 and keeps 8 as the anchor.
void CQREditWnd::MoveTo(int position, bool extend) {
    CQRRichText& text = GetRichText();
    int selStart = 0;
    int selEnd = 0;
    // An extension must start from the real selection, which a search or an edit may have set
    // since the last move.
    AdoptSelection(text, m_nAnchor, m_nCaret, selStart, selEnd);
    position = std::clamp(position, 0, text.GetTextLength());
    if (!extend) m_nAnchor = position;
    m_nCaret = position;
    const int anchor = m_nAnchor;
    text.SetSel(std::min(anchor, position), std::max(anchor, position));
    // Set once more after SetSel, whose change notice may have written to both members.
    m_nAnchor = anchor;
    m_nCaret = position;
    ScrollCaret();
}

bool CQREditWnd::MoveCaret(QKeyEvent* event) {
    CQRRichText& text = GetRichText();
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    int selStart = 0;
    int selEnd = 0;
    AdoptSelection(text, m_nAnchor, m_nCaret, selStart, selEnd);
    const int caret = m_nCaret;
    const int line = text.LineFromChar(caret);
    const int lineStart = text.LineIndex(line);
    const auto lineMove = [&](int lines) {
        // -1 means no column is remembered. The first vertical move stores the caret's x, and
        // later ones reuse it, so the caret returns to its column after passing a short line.
        if (m_nWantedX < 0) m_nWantedX = LineX(lineStart, caret);
        // Stays within the text: Up on the first line and Page Down near the end land on the first
        // and last line.
        const int target = std::clamp(line + lines, 0, std::max(0, text.GetLineCount() - 1));
        const int start = text.LineIndex(target);
        const int end = start + text.LineLength(start);
        int x = 0;
        int position = start;
        while (position < end) {
            const int w = CharAdvance(position, x);
            // Stops at the nearer edge of the character, the same halving that CharFromPos uses.
            if (x + w / 2 > m_nWantedX) break;
            x += w;
            position = text.NextChar(position);
        }
        const int wanted = m_nWantedX;
        MoveTo(position, shift);
        m_nWantedX = wanted;
    };
    switch (event->key()) {
    case Qt::Key_Left:
        // Without Shift, a selection collapses to its start and the caret moves no further.
        if (!shift && selStart != selEnd)
            MoveTo(selStart, false);
        else if (ctrl) {
            // Back over the gap and then over the word: in "foo  bar" from 5, first to 3 and then
            // to 0.
            int p = caret;
            const std::string& t = text.GetText();
            while (p > 0 && !IsWordByte(t[static_cast<size_t>(p - 1)])) p = text.PreviousChar(p);
            while (p > 0 && IsWordByte(t[static_cast<size_t>(p - 1)])) --p;
            MoveTo(p, shift);
        } else
            MoveTo(text.PreviousChar(caret), shift);
        break;
    case Qt::Key_Right:
        if (!shift && selStart != selEnd)
            MoveTo(selEnd, false);
        else if (ctrl) {
            // Over the rest of the word and then the gap, to the start of the next word: in "foo
            // bar" from 1, first to 3 and then to 5.
            int p = caret;
            const std::string& t = text.GetText();
            const int length = text.GetTextLength();
            while (p < length && IsWordByte(t[static_cast<size_t>(p)])) ++p;
            while (p < length && !IsWordByte(t[static_cast<size_t>(p)])) p = text.NextChar(p);
            MoveTo(p, shift);
        } else
            MoveTo(text.NextChar(caret), shift);
        break;
    // The vertical moves return here, past the reset below, so that the remembered x survives.
    case Qt::Key_Up: lineMove(-1); return true;
    case Qt::Key_Down: lineMove(1); return true;
    case Qt::Key_PageUp: lineMove(-VisibleLines()); return true;
    case Qt::Key_PageDown: lineMove(VisibleLines()); return true;
    case Qt::Key_Home: MoveTo(ctrl ? 0 : lineStart, shift); break;
    case Qt::Key_End: MoveTo(ctrl ? text.GetTextLength() : lineStart + text.LineLength(lineStart), shift); break;
    // Not a caret key; keyPressEvent goes on with it.
    default: return false;
    }
    m_nWantedX = -1;
    return true;
}

void CQREditWnd::HandleChar(std::string_view character, Qt::KeyboardModifiers modifiers) {
    // Control characters other than Tab and Enter (Escape) put nothing into the text.
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x20 && character != "\t" &&
        character != "\r")
        return;
    OnChar(character, (modifiers & Qt::ControlModifier) != 0, (modifiers & Qt::ShiftModifier) != 0);
}

void CQREditWnd::HandleKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    OnKeyDown(key, (modifiers & Qt::ControlModifier) != 0);
}

void CQREditWnd::keyPressEvent(QKeyEvent* event) {
    // Must come first, since Alt+Backspace would otherwise reach the deletion below. Both
    // functions only post their command.
    if (TranslateAccelerator(event) || PreTranslateKey(event)) {
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->matches(QKeySequence::SelectAll)) {
        // The edit control's own Ctrl+A: the whole text, the caret at its end.
        MoveTo(0, false);
        MoveTo(GetRichText().GetTextLength(), true);
        event->accept();
        return;
    }
    if (MoveCaret(event)) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace: HandleKeyDown(CQRRichText::kBackspace, modifiers); break;
    case Qt::Key_Delete: HandleKeyDown(CQRRichText::kDelete, modifiers); break;
    case Qt::Key_Tab: HandleChar("\t", modifiers); break;
    // Qt reports Shift+Tab as a key of its own; the control expects a tab with Shift held.
    case Qt::Key_Backtab: HandleChar("\t", modifiers | Qt::ShiftModifier); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: HandleChar("\r", modifiers); break;
    case Qt::Key_Escape: HandleChar("\x1b", modifiers); break;
    default: {
        const QString text = event->text();
        // Keys that type nothing, and unclaimed Ctrl or Alt combinations, are left to the base
        // class.
        if (text.isEmpty() || (modifiers & (Qt::ControlModifier | Qt::AltModifier)) || !text[0].isPrint()) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        for (const QChar& ch : text) HandleChar(QString(ch).toStdString(), modifiers);
        break;
    }
    }
    // Typing moves the caret, so the next Up or Down measures its column anew.
    m_nWantedX = -1;
    ScrollCaret();
    event->accept();
}

void CQREditWnd::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    for (int i = 0; i < commit.size();) {
        // A character outside the basic plane takes two QChars; they are converted together, since
        // half a pair gives no valid UTF-8.
        const int size = commit[i].isHighSurrogate() && i + 1 < commit.size() ? 2 : 1;
        HandleChar(commit.mid(i, size).toStdString(), Qt::NoModifier);
        i += size;
    }
    if (!commit.isEmpty()) ScrollCaret();
    event->accept();
}

QVariant CQREditWnd::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Tells the input method where to place its window: at the start of the selection, one line
    // high.
    if (query == Qt::ImCursorRectangle) {
        int start = 0;
        int end = 0;
        GetRichText().GetSel(start, end);
        int x = 0;
        int y = 0;
        PosFromChar(start, x, y);
        return QRect(x, y, 1, m_nLineHeight);
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

// --- Mouse and drops ----------------------------------------------------------------------------------

void CQREditWnd::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const int position = CharFromPos(point);
        int selStart = 0;
        int selEnd = 0;
        GetRichText().GetSel(selStart, selEnd);
        // The end is exclusive: with 4 to 9 selected, a press at 9 starts a new selection, while
        // one at 8 may become a drag.
        if (!(event->modifiers() & Qt::ShiftModifier) && position >= selStart && position < selEnd) {
            // On the selection: the start of a drag, or a click once released.
            m_bDragArmed = true;
            m_dragOrigin = point;
            // The selection stays as it is for now. mouseReleaseEvent moves the caret here if no
            // drag came of the press.
            m_nDragPress = position;
            return;
        }
        MoveTo(position, (event->modifiers() & Qt::ShiftModifier) != 0);
        // From now on mouseMoveEvent extends the selection from this position.
        m_bDragging = true;
        return;
    }
    if (event->button() == Qt::RightButton) {
        int selStart = 0;
        int selEnd = 0;
        GetRichText().GetSel(selStart, selEnd);
        // With nothing selected the press first moves the caret, as a left press would.
        if (selStart == selEnd) MoveTo(CharFromPos(point), false);
        OnContextMenu(point);
    }
}

void CQREditWnd::mouseMoveEvent(QMouseEvent* event) {
    if (m_bDragArmed && (event->buttons() & Qt::LeftButton)) {
        // Small movements of the hand do not count as a drag.
        if ((event->position().toPoint() - m_dragOrigin).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag, which blocks until the drop; otherwise a later release
            // would count as a click and collapse the selection.
            m_bDragArmed = false;
            StartDrag();
        }
        return;
    }
    m_bDragArmed = false;
    // With the button no longer down, the release went elsewhere, and the selecting ends here.
    if (!m_bDragging || !(event->buttons() & Qt::LeftButton)) {
        m_bDragging = false;
        return;
    }
    MoveTo(CharFromPos(event->position().toPoint()), true);
}

void CQREditWnd::mouseReleaseEvent(QMouseEvent* event) {
    // Still armed means the press on the selection was a plain click.
    if (event->button() == Qt::LeftButton && m_bDragArmed) MoveTo(m_nDragPress, false);
    m_bDragArmed = false;
    m_bDragging = false;
}

void CQREditWnd::StartDrag() {
    int selStart = 0;
    int selEnd = 0;
    GetRichText().GetSel(selStart, selEnd);
    if (selStart == selEnd) return;
    // Other programs of this system read plain line feeds, as from the clipboard.
    QString text = QString::fromStdString(GetTextRange(selStart, selEnd));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    auto* data = new QMimeData;
    data->setText(text);
    // Compared by address in the drag and drop handlers, to tell this control's own drag from a
    // foreign one.
    m_pDragData = data;
    // dropEvent sets this when the text lands in this same control. DropSelection has then dealt
    // with the original, and removing the selection here would take out text a second time.
    m_bDroppedHere = false;
    // A read-only text can be copied out but not moved.
    const Qt::DropActions actions = IsReadOnly() ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction;
    const Qt::DropAction action = RunDrag(data, actions, IsReadOnly() ? Qt::CopyAction : Qt::MoveAction);
    // The drag object owns the data, so the pointer must not be kept after the drag.
    m_pDragData = nullptr;
    // Another window took the text as a move: it leaves this one.
    if (action == Qt::MoveAction && !m_bDroppedHere) RemoveDraggedSelection();
    m_bDroppedHere = false;
}

Qt::DropAction CQREditWnd::RunDrag(QMimeData* data, Qt::DropActions actions, Qt::DropAction defaultAction) {
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data. exec returns only after the drop or the cancelling.
    drag->setMimeData(data);
    return drag->exec(actions, defaultAction);
}

void CQREditWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    CQRRichText& text = GetRichText();
    const std::string& t = text.GetText();
    // Grows in both directions over word bytes: in "foo bar" a double click at 5 selects 4 to 7.
    // The caret ends up behind the word.
    int start = CharFromPos(event->position().toPoint());
    int end = start;
    while (start > 0 && IsWordByte(t[static_cast<size_t>(start - 1)])) --start;
    while (end < text.GetTextLength() && IsWordByte(t[static_cast<size_t>(end)])) ++end;
    MoveTo(start, false);
    MoveTo(end, true);
}

void CQREditWnd::contextMenuEvent(QContextMenuEvent* event) {
    // A right press opened the menu already; this one comes from the keyboard.
    if (event->reason() == QContextMenuEvent::Mouse) return;
    OnContextMenu(QPoint(-1, -1));
}

namespace {

// Whether a drop of this control's own drag copies (Ctrl held, or the drag asked for a copy)
// rather than moves.
bool DropCopies(const QDropEvent& event) {
    // A read-only source offers no move, so its drag counts as a copy even without Ctrl.
    return (event.modifiers() & Qt::ControlModifier) || !(event.possibleActions() & Qt::MoveAction);
}

} // namespace

void CQREditWnd::dragEnterEvent(QDragEnterEvent* event) {
    // An event that is not accepted shows the user that nothing can be dropped here.
    if (!event->mimeData()->hasText() || IsReadOnly()) return;
    if (event->mimeData() != m_pDragData) return event->acceptProposedAction();
    event->setDropAction(DropCopies(*event) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void CQREditWnd::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasText() || IsReadOnly()) return;
    if (event->mimeData() != m_pDragData) return event->acceptProposedAction();
    // Decided anew at each move, because Ctrl may be pressed or released during the drag.
    event->setDropAction(DropCopies(*event) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void CQREditWnd::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasText() || IsReadOnly()) return;
    const int position = CharFromPos(event->position().toPoint());
    if (event->mimeData() == m_pDragData) {
        // The selection dragged within this control: moved, or copied with Ctrl.
        const bool copy = DropCopies(*event);
        // Set before the attempt, so that StartDrag leaves the selection alone even when
        // DropSelection refuses.
        m_bDroppedHere = true;
        if (!DropSelection(position, copy)) {
            event->ignore();
            return;
        }
        event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
        ScrollCaret();
        return;
    }
    // Collapses the selection at the drop point, so the paste inserts there and does not replace
    // what was selected.
    GetRichText().SetSel(position, position);
    // The dropped text goes in as a paste does: coloured over the lines it touched.
    m_strDropped = event->mimeData()->text().toStdString();
    m_bDropping = true;
    Paste();
    // Cleared straight after the paste, so that the next one reads the real clipboard again.
    m_bDropping = false;
    m_strDropped.clear();
    event->acceptProposedAction();
    ScrollCaret();
}

// --- Focus and size -------------------------------------------------------------------------------------

void CQREditWnd::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    RefreshStatusBar();
    // The caret is painted only while the window has the focus, so both focus events repaint.
    viewport()->update();
}

void CQREditWnd::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    ClearChangeRange();
    RefreshStatusBar();
    viewport()->update();
}

void CQREditWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The number of visible lines may have changed, and with it the scroll range.
    UpdateScrollBars();
}

void CQREditWnd::scrollContentsBy(int, int) {
    // Everything is redrawn instead of shifted, as the vertical bar moves in lines and not in
    // pixels.
    viewport()->update();
}

// --- Drawing ------------------------------------------------------------------------------------------------

void CQREditWnd::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& pal = palette();
    painter.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    CQRRichText& text = GetRichText();
    int selStart = 0;
    int selEnd = 0;
    text.GetSel(selStart, selEnd);
    const int first = GetFirstVisibleLine();
    const int lines = text.GetLineCount();
    const int scrollX = horizontalScrollBar()->value();
    const QColor highlight = pal.color(QPalette::Highlight);
    const QColor highlightText = pal.color(QPalette::HighlightedText);
    int widest = 0;
    for (int line = first; line < lines; ++line) {
        const int y = (line - first) * m_nLineHeight;
        if (y >= viewport()->height()) break;
        const int lineStart = text.LineIndex(line);
        const int lineEnd = lineStart + text.LineLength(lineStart);
        int x = 0;
        QString run;
        int runX = 0;
        SCharFormat runFormat;
        bool runSelected = false;
        const auto flush = [&] {
            if (run.isEmpty()) return;
            painter.setFont(FontOf(runFormat));
            painter.setPen(runSelected ? highlightText : ToColor(runFormat.color));
            painter.drawText(kTextIndent + runX - scrollX, y + m_nAscent, run);
            run.clear();
        };
        for (int i = lineStart; i < lineEnd;) {
            const int next = text.NextChar(i);
            const int w = CharAdvance(i, x);
            const SCharFormat format = text.GetCharFormat(i);
            const bool selected = i >= selStart && i < selEnd;
            // The highlight goes down first; the text over it follows when its run is flushed.
            if (selected) painter.fillRect(kTextIndent + x - scrollX, y, w, m_nLineHeight, highlight);
            const char c = text.GetText()[static_cast<size_t>(i)];
            // A tab ends the run before it and draws no text itself; the next run begins at the
            // tab's right edge.
            if (c == '\t' || format != runFormat || selected != runSelected) {
                flush();
                runX = x;
                runFormat = format;
                runSelected = selected;
            }
            if (c == '\t')
                runX = x + w;
            else
                run += QString::fromUtf8(text.GetText().data() + i, next - i);
            x += w;
            i = next;
        }
        flush();
        // A selected line break shows as a narrow highlighted cell.
        if (lineEnd < text.GetTextLength() && lineEnd >= selStart && lineEnd < selEnd)
            painter.fillRect(kTextIndent + x - scrollX, y, m_nAverageWidth, m_nLineHeight, highlight);
        // Leaves two average widths of room after the longest line, so the caret at its end can be
        // seen.
        widest = std::max(widest, x + m_nAverageWidth * 2);
    }
    QScrollBar* horizontal = horizontalScrollBar();
    const int range = std::max(0, widest + kTextIndent - viewport()->width());
    // Deferred, because changing the range may show a scroll bar and lay out the viewport while it
    // is being painted. The range only grows here, as only the lines in view were measured.
    if (range > horizontal->maximum()) QTimer::singleShot(0, this, [this, range] { horizontalScrollBar()->setMaximum(range); });
    // A selection shows its own highlight, so the caret is drawn only when nothing is selected.
    if (hasFocus() && selStart == selEnd) {
        int x = 0;
        int y = 0;
        PosFromChar(selStart, x, y);
        painter.fillRect(x, y, 1, m_nLineHeight, pal.color(QPalette::Text));
    }
}
