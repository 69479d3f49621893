/*
 * Runs the separate editor windows of sequences and the Window menu they share. A map from editor
 * key to frame finds an open window again; the constructor enters the frame, and closing takes it
 * out and tells the sequence, looked up by the same key. Edit and Debug commands go to the frame's
 * own view or to the main frame's action of the same id, while Window commands act on the
 * program's open-editor list. Enable states are worked out as one of these menus opens. A timer
 * polls the view for the title, and becoming active pushes the frame onto the list.
 */
#include "sequences/ui/editor_frame.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <cstring>
#include <map>

#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "sequences/sequence_list.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "sequences/ui/sequence_grid_view.h"
#include "shell/control_id.h"
#include "shell/frame_services.h"
#include "shell/open_editor_list.h"
#include "core/resource_text.h"

namespace {

// The open frames by their sequences' editor keys.
std::map<uint64_t, QPointer<CEditorFrame>>& Frames() {
    // Built at the first call. A QPointer turns null when its frame is destroyed, so a leftover
    // entry can't dangle.
    static std::map<uint64_t, QPointer<CEditorFrame>> frames;
    return frames;
}

void BringToTop(QWidget* window) {
    if (!window) return;
    // show() alone would leave a minimised window minimised, so its normal state is restored
    // first.
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

// The listed sequence of that editor key tells it its window has closed.
void ForgetEditor(uint64_t key) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    // Held through the whole walk and the EditorWindowClosed call, which therefore must not wait
    // for another thread that needs this lock.
    CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
    std::vector<std::string> names;
    doc->GetConnectionList().GetConnectionNames(names);
    for (const std::string& name : names) {
        CConnection* connection = nullptr;
        if (!doc->GetConnectionList().FindConnection(name, connection)) continue;
        for (const auto& sequence : connection->GetSequenceList().GetSequences())
            if (sequence->GetEditorKey() == key) {
                sequence->EditorWindowClosed();
                return;
            }
    }
}

} // namespace

QString WindowMenuText(int index, const QString& name) {
    // Index 0 gives "&1", index 8 gives "&9", and index 9 gives (9 + 1) % 10 = 0, so "&0". The
    // number is filled in before the name, so a "%1" inside a name is left as it is.
    return QString("&%1 %2").arg((index + 1) % 10).arg(name);
}

CEditorFrame::CEditorFrame(uint64_t editorKey, QWidget* parent)
    : QMainWindow(parent), m_editorKey(editorKey), m_view(new CSequenceGridView(this)), m_titleTimer(new QTimer(this)) {
    // Closing the window also deletes it, so a pointer to the frame must not be kept past the
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("CEditorFrame");
    setCentralWidget(m_view);
    const int widths[2] = {27, 275};
    for (int i = 0; i < 2; ++i) {
        m_panes[i] = new QLabel(this);
        m_panes[i]->setObjectName(QString("pane%1").arg(i));
        m_panes[i]->setMinimumWidth(widths[i]);
        // Both panes have stretch 1, so they share the spare width; the widths above are only
        // their minimums.
        statusBar()->addWidget(m_panes[i], 1);
    }
    BuildMenus();
    m_titleTimer->setInterval(kTitlePeriod);
    connect(m_titleTimer, &QTimer::timeout, this, &CEditorFrame::OnTitleTimer);
    m_titleTimer->start();
    // Entered under the key last; a frame already stored there would lose its entry to this one.
    Frames()[editorKey] = this;
}

CEditorFrame::~CEditorFrame() {
    const auto found = Frames().find(m_editorKey);
    // closeEvent has normally removed the entry by now. Deletion after a close is deferred, so a
    // new frame of the same key may have been entered in between; comparing with this keeps that
    // newer entry.
    if (found != Frames().end() && found->second == this) Frames().erase(found);
}

CEditorFrame* CEditorFrame::Find(uint64_t editorKey) {
    const auto found = Frames().find(editorKey);
    return found == Frames().end() ? nullptr : found->second.data();
}

QString CEditorFrame::SequenceName() const {
    // Read from the view at each call, so a changed name shows up here without this frame being
    // told.
    return QString::fromStdString(m_view->m_strSequenceName);
}

namespace {

struct SCommand {
    int id;
    const char* text;
};

// The view's own commands, by menu.
constexpr SCommand kEditCommands[] = {
    {CSequenceGridView::kUndo, "&Undo"},
    {CSequenceGridView::kRedo, "&Redo"},
    {CSequenceGridView::kCut, "Cu&t"},
    {CSequenceGridView::kCopy, "&Copy"},
    {CSequenceGridView::kPaste, "&Paste"},
    {CSequenceGridView::kSelectAll, "Select &All"},
    {CSequenceGridView::kDeselectAll, "&Deselect All"},
    {CSequenceGridView::kFind, "&Find Sequence Text"},
    {CSequenceGridView::kReplace, "R&eplace Sequence Text"},
    {CSequenceGridView::kRepeatFind, "Re&peat Find Sequence Text"},
    {CSequenceGridView::kIndent, "&Indent Sequence Text Block"},
    {CSequenceGridView::kOutdent, "&Outdent Sequence Text Block"},
};
constexpr SCommand kDebugCommands[] = {
    {CSequenceGridView::kBegin, "&Begin this Sequence"},
    {CSequenceGridView::kCompile, "&Compile this Sequence"},
    {CSequenceGridView::kToggleBreakpoint, "To&ggle Breakpoint"},
    {CSequenceGridView::kStepInto, "Step &Into"},
    {CSequenceGridView::kStepOver, "S&tep Over"},
    {CSequenceGridView::kStepOut, "Step &Out"},
};
// The main frame's commands this frame passes on, with the main frame's enable state.
constexpr SCommand kMainFrameCommands[] = {
    {33252, "Co&ntinue"},
    {33257, "&Display Current Line"},
    {33259, "C&lear all Breakpoints"},
    {33276, "&Restart"},
    {33277, "Sto&p"},
    {33280, "Compile &All Sequences"},
    {33319, "Switch to Safe &Mode"},
    {33320, "&Leave Safe Mode"},
};
constexpr int kHelpTopics = 57667;

} // namespace

void CEditorFrame::BuildMenus() {
    auto addViewMenu = [this](const char* title, const SCommand* commands, size_t count) {
        QMenu* menu = menuBar()->addMenu(ResourceText(kWindowMenu, title));
        for (size_t i = 0; i < count; ++i) {
            const int id = commands[i].id;
            QAction* action = NamedAfter(menu->addAction(ResourceText(kWindowMenu, commands[i].text)), id,
                                         commands[i].text);
            // The id is captured by value because the loop variable is gone by the time the action
            // is triggered.
            connect(action, &QAction::triggered, this, [this, id] { m_view->RunCommand(id); });
        }
        // Runs just before the menu appears and covers whatever actions it holds then. In the
        // Debug menu that includes the main frame's commands added further down, for which the
        // view's answer is not the one wanted; the Debug handler connected later sets those again.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            for (QAction* action : menu->actions()) {
                const int id = ControlIdOf(action);
                if (id == CSequenceGridView::kBegin)
                    action->setText(BeginCommandText(m_view->IsRunning(), m_view->HasChanges()));
                action->setEnabled(m_view->IsCommandEnabled(id));
            }
        });
        return menu;
    };
    addViewMenu("&Edit", kEditCommands, std::size(kEditCommands));
    QMenu* debug = addViewMenu("&Debug", kDebugCommands, std::size(kDebugCommands));
    debug->addSeparator();
    for (const SCommand& command : kMainFrameCommands) {
        const int id = command.id;
        QAction* action =
            NamedAfter(debug->addAction(ResourceText(kWindowMenu, command.text)), id, command.text);
        connect(action, &QAction::triggered, this, [id] {
            IFrameServices* frame = IFrameServices::Get();
            // The main frame's action is looked up at the moment of the click; with no main frame,
            // or no such command there, the click does nothing.
            if (QAction* main = frame ? frame->Command(id) : nullptr) main->trigger();
        });
    }
    // Connected after the handler in addViewMenu, and Qt runs slots in the order they were
    // connected, so the states set here are the ones that stay. Connecting it earlier would let
    // the view's answer overwrite them.
    connect(debug, &QMenu::aboutToShow, this, [debug] {
        IFrameServices* frame = IFrameServices::Get();
        // As things stand now: the frame's own states follow at its next tick only.
        if (frame) frame->UpdateCommandStates();
        for (const SCommand& command : kMainFrameCommands) {
            QAction* main = frame ? frame->Command(command.id) : nullptr;
            // Without a main frame, or without the command in it, the entry is greyed.
            if (QAction* own = FindControl<QAction>(debug, command.id))
                own->setEnabled(main && main->isEnabled());
        }
    });
    QMenu* help = menuBar()->addMenu(ResourceText(kWindowMenu, "&Help"));
    QAction* topics =
        Named(help->addAction(ResourceText(kWindowMenu, "&Help Topics...")), kHelpTopics, "helpTopics");
    connect(topics, &QAction::triggered, this, [] {
        IFrameServices* frame = IFrameServices::Get();
        if (frame) frame->ShowHelpPane();
    });
    m_windowMenu = menuBar()->addMenu(ResourceText(kWindowMenu, "&Window"));
    Named(m_windowMenu, kWindowMenu, "windowMenu");
    // The three slots capture nothing: they call static methods that work on the shared list, so
    // they may act on a window other than this one.
    auto add = [this](int id, const char* text, auto slot) {
        QAction* action = NamedAfter(m_windowMenu->addAction(ResourceText(kWindowMenu, text)), id, text);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(kClose, "&Close", [] { MinimizeFirst(); });
    add(kNext, "Ne&xt", [] { NextWindow(); });
    add(kPrevious, "Pre&vious", [] { ActivateLast(); });
    connect(m_windowMenu, &QMenu::aboutToShow, this, [this] { UpdateWindowMenu(m_windowMenu); });
}

void CEditorFrame::UpdateWindowMenu(QMenu* menu) {
    const bool several = EnableIfSeveral();
    // actions() returns a copy of the list, so entries can be removed from the menu while looping.
    for (QAction* action : menu->actions()) {
        const int id = ControlIdOf(action);
        if (id == kNext || id == kPrevious) action->setEnabled(several);
        // The range covers 33356 to 33375, which takes in the window entries but stops short of
        // kClose (33377), kNext and kPrevious, so the fixed commands survive each rebuild.
        if (id >= kFirstWindow && id < kFirstWindow + 20) {
            menu->removeAction(action);
            // Taken out of the menu at once but destroyed later from the event loop, so a signal
            // of the action still being delivered is not cut off.
            action->deleteLater();
        }
    }
    const int count = std::min(COpenEditorList::GetCount(), static_cast<int>(kWindowEntries));
    for (int i = 0; i < count; ++i) {
        // Position i becomes command 33356 + i: the first window is 33356 and the tenth 33365.
        const int command = kFirstWindow + i;
        QAction* action = Named(menu->addAction(WindowMenuText(i, COpenEditorList::GetTitle(i))), command,
                                QString("window%1").arg(i + 1));
        // The entries are the open-editor list's own commands, so the list activates them.
        static_assert(kFirstWindow == COpenEditorList::kFirstEntryCommand);
        QObject::connect(action, &QAction::triggered, menu,
                         [command] { COpenEditorList::ActivateByCommand(command); });
    }
}

bool CEditorFrame::EnableIfSeveral() {
    return COpenEditorList::GetCount() > 1;
}

void CEditorFrame::NextWindow() {
    const int count = COpenEditorList::GetCount();
    if (count < 2) return;
    const QString title = COpenEditorList::GetTitle(0);
    QWidget* window = COpenEditorList::GetWindow(0);
    // Title and window were read above because removal shifts the others down: what was entry 1 is
    // now entry 0, and the last is at count - 2.
    COpenEditorList::RemoveOpenEditor(title);
    // The first entry goes to the end: every other moves up one.
    std::vector<std::pair<QString, QWidget*>> rest;
    // Collected from last to first, which relies on a push putting its entry at the front. With A,
    // B, C listed, A is removed and rest becomes C, B; pushing A, then C, then B leaves B, C, A.
    for (int i = count - 2; i >= 0; --i) rest.emplace_back(COpenEditorList::GetTitle(i), COpenEditorList::GetWindow(i));
    COpenEditorList::PushOpenEditor(title, window);
    for (const auto& [restTitle, restWindow] : rest) COpenEditorList::PushOpenEditor(restTitle, restWindow);
    BringToTop(COpenEditorList::GetWindow(0));
}

void CEditorFrame::ActivateLast() {
    const int count = COpenEditorList::GetCount();
    // The list is not reordered here; an editor frame moves itself when changeEvent sees it become
    // active.
    if (count >= 2) BringToTop(COpenEditorList::GetWindow(count - 1));
}

void CEditorFrame::MinimizeFirst() {
    if (QWidget* window = COpenEditorList::GetWindow(0)) window->showMinimized();
}

void CEditorFrame::SetStatusText(const QString& text) {
    const IFrameServices* frame = IFrameServices::Get();
    // With a main frame in another layout the text is dropped, and the pane keeps what it showed.
    // With no main frame at all the text is shown.
    if (frame && !frame->IsDevelopmentLayout()) return;
    m_panes[1]->setText(text);
}

void CEditorFrame::OnTitleTimer() {
    QString title = SequenceName();
    // SCI_GETMODIFY is non-zero once the text differs from the editor's last save point; returning
    // to that point by undo removes the star again.
    if (m_view->Editor() && m_view->Editor()->Send(QsciScintillaBase::SCI_GETMODIFY)) title += " *";
    // Ticks come every 250 ms, so the window title is touched only when it really differs.
    if (title != windowTitle()) setWindowTitle(title);
}

void CEditorFrame::changeEvent(QEvent* event) {
    // The event arrives both on gaining and on losing activation; the second test lets just the
    // gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        COpenEditorList::PushOpenEditor(SequenceName(), this);
    QMainWindow::changeEvent(event);
}

void CEditorFrame::closeEvent(QCloseEvent* event) {
    ForgetEditor(m_editorKey);
    COpenEditorList::RemoveOpenEditor(SequenceName());
    // Taken out now rather than in the destructor, since deletion comes later and Find must not
    // hand out a closing frame meanwhile.
    Frames().erase(m_editorKey);
    QMainWindow::closeEvent(event);
}
