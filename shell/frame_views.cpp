// The main frame's middle area: which view shows, the commands of the view shown, the
// safe-mode indicator, the mouse pointer scripts hide, and the selection the property bars
// show.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QStackedWidget>
#include <QStatusBar>
#include <functional>

#include "core/command_line.h"
#include "core/exposer.h"
#include "core/main_thread_calls.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "pages/component.h"
#include "pages/selection_array.h"
#include "pages/ui/control_view.h"
#include "pages/ui/properties_bar.h"
#include "platform/thread.h"
#include "sequences/ui/event_code_bar.h"
#include "sequences/ui/sequence_grid_view.h"
#include "shell/frame_view.h"
#include "shell/frame_timers.h"
#include "shell/main_frame.h"
#include "shell/ui_text.h"

namespace {

// Which names decide whether a view shown again reloads.
enum class EReload { Never, First, Both };
// What leaving the view takes: its consent, or stopping its refresh timer (summaries).
enum class ELeave { Ask, StopTimer, Nothing };

struct SViewKind {
    int kind;
    EReload reload;
    ELeave leave;
    const char* topic;
};

// Kinds 12 (an import set) and 17 have no view: a request for them shows nothing.
constexpr SViewKind kViewKinds[] = {
    {1, EReload::Never, ELeave::Nothing, "ControlView"},
    {2, EReload::Both, ELeave::Ask, "ChannelView"},
    {3, EReload::First, ELeave::Ask, "ConnectionView"},
    {4, EReload::Both, ELeave::Ask, "ChannelGridView"},
    {5, EReload::First, ELeave::Ask, "ConversionView"},
    {6, EReload::Both, ELeave::Ask, "SequenceView"},
    {7, EReload::Both, ELeave::Ask, "VChannelView"},
    {8, EReload::Both, ELeave::Ask, "AlarmView"},
    {9, EReload::First, ELeave::Ask, "AlarmGridView"},
    {10, EReload::Both, ELeave::Ask, "PIDView"},
    {11, EReload::Both, ELeave::Ask, "LoggingView"},
    {13, EReload::Both, ELeave::Ask, "ExportView"},
    {15, EReload::First, ELeave::StopTimer, "SequenceSummaryView"},
    {16, EReload::First, ELeave::StopTimer, "PIDSummaryView"},
    {18, EReload::First, ELeave::StopTimer, "ExportSummaryView"},
    {19, EReload::First, ELeave::StopTimer, "LoggingSummaryView"},
};

const SViewKind* FindKind(int kind) {
    for (const SViewKind& entry : kViewKinds)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

// The view classes by kind (GUI thread).
std::map<int, std::function<CFrameView*(CControlDoc&)>>& ViewClasses() {
    static std::map<int, std::function<CFrameView*(CControlDoc&)>> classes;
    return classes;
}

// The sequence view's kind: shown, it applies its edits before the page view shows.
constexpr int kSequenceViewKind = 6;
// The alarm table, which the runtime layout serves besides the page view.
constexpr int kAlarmGridKind = 9;

} // namespace

std::function<CFrameView*(CControlDoc&)> IFrameServices::RegisterViewClass(int kind,
                                                                        std::function<CFrameView*(CControlDoc&)> create) {
    std::function<CFrameView*(CControlDoc&)>& entry = ViewClasses()[kind];
    std::swap(entry, create);
    return create;
}

QWidget* CMainFrame::ActiveView() const {
    return m_viewArea->currentWidget();
}

bool CMainFrame::CanLeaveActiveView() {
    auto* active = qobject_cast<CFrameView*>(ActiveView());
    if (!active) return true; // the page view is always left
    for (const auto& [kind, view] : m_views) {
        if (view != active) continue;
        const SViewKind* entry = FindKind(kind);
        if (!entry) break;
        if (entry->leave == ELeave::StopTimer) active->StopRefreshTimer();
        if (entry->leave != ELeave::Ask || active->CanLeaveView()) return true;
        active->setFocus();
        return false;
    }
    return true;
}

void IFrameServices::SwitchViewLater(int kind, const std::string& first, const std::string& second) {
    CMainFrame* frame = CMainFrame::Get();
    if (!frame) return;
    QPointer<CMainFrame> guarded(frame);
    QMetaObject::invokeMethod(
        frame,
        [guarded, kind, first, second] {
            if (guarded) guarded->SwitchView(kind, first, second);
        },
        Qt::QueuedConnection);
}

int CMainFrame::SwitchView(int kind, const std::string& first, const std::string& second) {
    if (IsRuntimeMode() && kind != kPageViewKind && kind != kAlarmGridKind) return 1;
    const SViewKind* entry = FindKind(kind);
    if (!entry) return 1;
    const auto found = m_views.find(kind);
    QWidget* requested = m_view;
    if (kind != kPageViewKind) requested = found == m_views.end() ? nullptr : found->second;
    bool showing = requested && ActiveView() == requested;
    setFocus();
    // The view shown is asked even when it is the one requested, so its pending edits
    // are settled either way.
    if (!CanLeaveActiveView()) return 0;
    if (!showing) {
        m_leaveCheck = true;
        CControlDoc* document = nullptr;
        if (!GetDocument(document)) return 0;
        if (!requested) {
            const auto creator = ViewClasses().find(kind);
            CFrameView* created = creator == ViewClasses().end() || !creator->second ? nullptr
                                                                                     : creator->second(*document);
            if (!created) return 1; // a view that cannot be made leaves the area as it is
            m_viewArea->addWidget(created);
            m_views[kind] = created;
            created->SetUpView();
            requested = created;
        }
        m_viewArea->setCurrentWidget(requested);
        requested->show();
    }
    if (auto* view = qobject_cast<CFrameView*>(requested)) {
        const bool same = view->m_first == first && (entry->reload == EReload::First || view->m_second == second);
        if (entry->reload != EReload::Never && !(showing && same)) {
            view->m_first = first;
            if (entry->reload == EReload::Both) view->m_second = second;
            view->LoadView();
        } else if (showing) {
            view->ResumeView();
        }
    }
    ShowHelpTopic(entry->topic);
    return 1;
}

bool CMainFrame::ShowPageView(bool force) {
    if (!force) {
        const auto sequence = m_views.find(kSequenceViewKind);
        if (sequence != m_views.end() && ActiveView() == sequence->second) {
            sequence->second->ApplyPendingChanges();
            return true;
        }
    }
    return SwitchView(kPageViewKind) != 0;
}

// --- The commands of the views -----------------------------------------------------------

CSequenceGridView* CMainFrame::ShownSequenceView() const {
    return qobject_cast<CSequenceGridView*>(ActiveView());
}

void CMainFrame::TogglePageMode() {
    if (m_view)
        m_view->SetMode(m_view->GetMode() == CControlView::kRunMode ? CControlView::kEditMode
                                                                    : CControlView::kRunMode);
    // The button shows the mode the view has, which stays where the view refused.
    Command(kPageMode)->setChecked(m_view && m_view->GetMode() == CControlView::kEditMode);
}

void CMainFrame::BuildViewCommands() {
    // The page view's mode, beside the view's own "Edit Mode" command: checked while the
    // view edits, whichever of the two switched it.
    QAction* mode =
        m_commands->Register(kPageMode, new QAction(ResourceText(kMenuId, "Edit Mode"), this), "pageMode");
    mode->setCheckable(true);
    connect(mode, &QAction::triggered, this, [this] { TogglePageMode(); });
    m_commands->EnabledWhen(mode, [this, mode] {
        mode->setChecked(m_view && m_view->GetMode() == CControlView::kEditMode);
        return true;
    });
    m_commands->AddToolbarCommand(*Toolbar(kStandardToolbar), mode);

    // The sequence view's own commands head the Debug menu: they act on the view while it
    // shows, enabled as the view says, and are grey while another view shows. (Its steps
    // are the frame's, which hand them to the view while it shows.)
    struct SViewCommand {
        int id;
        const char* text;
    };
    static constexpr SViewCommand kSequenceCommands[] = {
        {CSequenceGridView::kBegin, "&Begin this Sequence"},
        {CSequenceGridView::kCompile, "&Compile this Sequence"},
        {CSequenceGridView::kToggleBreakpoint, "To&ggle Breakpoint"},
    };
    QMenu* debug = m_commands->TopMenu("&Debug");
    QAction* first = debug->actions().value(0);
    for (const SViewCommand& command : kSequenceCommands) {
        const int id = command.id;
        const QString text = ResourceText(kMenuId, command.text);
        QAction* action = m_commands->Register(id, new QAction(text, debug), NameFromText(command.text));
        debug->insertAction(first, action);
        connect(action, &QAction::triggered, this, [this, id] {
            if (CSequenceGridView* view = ShownSequenceView()) view->RunCommand(id);
        });
        m_commands->EnabledWhen(action, [this, action, id, text] {
            CSequenceGridView* view = ShownSequenceView();
            // Begin says whether it applies first and whether it restarts.
            if (id == CSequenceGridView::kBegin) {
                const QString shown = view ? BeginCommandText(view->IsRunning(), view->HasChanges()) : text;
                if (action->text() != shown) action->setText(shown);
            }
            return view && view->IsCommandEnabled(id);
        });
    }
    debug->insertSeparator(first);
}

void CMainFrame::UpdateSafeModeIndicator() {
    if (IsRuntimeMode()) return;
    // Every composed page paint comes here: a pane is touched only when what it shows
    // changes, since a style sheet set again re-polishes the pane and lays the status bar
    // out anew, and the bar is repainted only then.
    bool changed = false;
    // The pack's text stays at one address for the run: the pane's text is compared only
    // when another one is handed out.
    const char* text = ResourceText(0, "SAFE");
    if (text != m_safeTextShown) {
        m_safeTextShown = text;
        const QString shown = QString::fromUtf8(text);
        if (m_statusPanes[3]->text() != shown) {
            m_statusPanes[3]->setText(shown);
            changed = true;
        }
    }
    const int safe = IsSafeMode() ? 1 : 0;
    if (safe != m_safeModeShown) {
        m_safeModeShown = safe;
        m_statusPanes[3]->setStyleSheet(StatusIndicatorStyle(safe));
        changed = true;
    }
    const QString alertOff = StatusIndicatorStyle(false);
    if (m_statusPanes[2]->styleSheet() != alertOff) {
        m_statusPanes[2]->setStyleSheet(alertOff);
        changed = true;
    }
    if (changed) statusBar()->update();
}

void CMainFrame::ApplyCursor() {
    const bool hidden = IsCursorHidden();
    if (hidden == m_cursorBlank) return;
    m_cursorBlank = hidden;
    // A hidden pointer is hidden over every window of the program, as the frame's own
    // cursor would not reach the panes and boxes that set their own.
    if (hidden)
        QApplication::setOverrideCursor(Qt::BlankCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CMainFrame::ShowSelectionProperties(const std::vector<CExposer*>& selection) {
    if (selection.empty()) {
        ClearPropertyBars();
        return;
    }
    std::vector<std::string> names, scripts;
    selection.front()->GetFunctionScripts(names, scripts);
    if (auto* events = qobject_cast<CEventCodeBar*>(Pane(kEventPane)->widget()))
        events->SetLists(names, scripts, selection);
    if (auto* properties = qobject_cast<CPropertiesBar*>(Pane(kPropertiesPane)->widget()))
        properties->ShowProperties(selection);
}

namespace {

// Runs the work on the main frame, if there is one: at once on the GUI thread, otherwise
// queued to it. The selection is the GUI thread's; another thread only empties it, when
// a document read clears the document.
void OnMainFrame(std::function<void(CMainFrame&)> work) {
    if (!HasGuiThread() || IsGuiThread()) {
        if (CMainFrame* frame = CMainFrame::Get()) work(*frame);
        return;
    }
    QueueMainThreadCall([work = std::move(work)] {
        if (CMainFrame* frame = CMainFrame::Get()) work(*frame);
    });
}

} // namespace

void CMainFrame::ReportSelectionChanges(bool on) {
    if (!on) {
        CSelectionArray::SetReporter({});
        return;
    }
    CSelectionArray::SReporter reporter;
    reporter.showSelectionProperties = [](const CSelectionArray& selection) {
        std::vector<CExposer*> shown(selection.Items().begin(), selection.Items().end());
        OnMainFrame([shown = std::move(shown)](CMainFrame& frame) { frame.ShowSelectionProperties(shown); });
    };
    reporter.clearPropertyBars = [] { OnMainFrame([](CMainFrame& frame) { frame.ClearPropertyBars(); }); };
    CSelectionArray::SetReporter(std::move(reporter));
}

void CMainFrame::ClearPropertyBars(void*) {
    if (auto* events = qobject_cast<CEventCodeBar*>(Pane(kEventPane)->widget())) events->Reset();
    if (auto* properties = qobject_cast<CPropertiesBar*>(Pane(kPropertiesPane)->widget())) properties->Clear(nullptr);
}
