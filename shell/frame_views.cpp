// The main frame's middle area: which view shows, and the safe-mode indicator.
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>

#include "core/command_line.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "pages/ui/control_view.h"
#include "shell/frame_view.h"
#include "shell/main_frame.h"

namespace {

// Which names decide whether a view shown again reloads.
enum class EReload { Never, First, Both };

struct SViewKind {
    int kind;
    EReload reload;
    const char* topic;
};

constexpr SViewKind kViewKinds[] = {
    {1, EReload::Never, "ControlView"},          {2, EReload::Both, "ChannelView"},
    {3, EReload::First, "ConnectionView"},       {4, EReload::Both, "ChannelGridView"},
    {5, EReload::First, "ConversionView"},       {6, EReload::Both, "SequenceView"},
    {7, EReload::Both, "VChannelView"},          {8, EReload::Both, "AlarmView"},
    {9, EReload::First, "AlarmGridView"},        {10, EReload::Both, "PIDView"},
    {11, EReload::Both, "LoggingView"},          {13, EReload::Both, "ExportView"},
    {15, EReload::First, "SequenceSummaryView"}, {16, EReload::First, "PIDSummaryView"},
    {18, EReload::First, "ExportSummaryView"},   {19, EReload::First, "LoggingSummaryView"},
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

void CMainFrame::RegisterViewClass(int kind, std::function<CFrameView*(CControlDoc&)> create) {
    ViewClasses()[kind] = std::move(create);
}

QWidget* CMainFrame::ActiveView() const {
    return m_viewArea->currentWidget();
}

bool CMainFrame::CanLeaveActiveView() {
    auto* active = qobject_cast<CFrameView*>(ActiveView());
    if (!active || active->CanLeaveView()) return true;
    active->setFocus();
    return false;
}

int CMainFrame::SwitchView(int kind, const std::string& first, const std::string& second) {
    const SViewKind* entry = FindKind(kind);
    if (!entry) return 1; // no view of that kind: nothing to show
    if (IsRuntimeMode() && kind != kPageViewKind && kind != kAlarmGridKind) return 1;
    const auto found = m_views.find(kind);
    QWidget* requested = m_view;
    if (kind != kPageViewKind) requested = found == m_views.end() ? nullptr : found->second;
    bool showing = requested && ActiveView() == requested;
    setFocus();
    // The view shown is asked even when it is the one requested.
    if (m_leaveCheck && !CanLeaveActiveView()) return 0;
    if (!showing) {
        if (!requested) {
            const auto creator = ViewClasses().find(kind);
            CFrameView* created = creator == ViewClasses().end() ? nullptr : creator->second(m_document);
            if (!created) return 1;
            m_viewArea->addWidget(created);
            m_views[kind] = created;
            created->SetUpView();
            requested = created;
        }
        m_leaveCheck = true;
        m_viewArea->setCurrentWidget(requested);
    }
    if (auto* view = qobject_cast<CFrameView*>(requested)) {
        const bool same = view->m_first == first && (entry->reload == EReload::First || view->m_second == second);
        if (entry->reload != EReload::Never && !(showing && same)) {
            view->m_first = first;
            if (entry->reload == EReload::Both) view->m_second = second;
            view->LoadView();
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

void CMainFrame::UpdateSafeModeIndicator() {
    if (IsRuntimeMode()) return;
    m_statusPanes[3]->setText("SAFE");
    const int safe = IsSafeMode() ? 1 : 0;
    if (safe != m_safeModeShown) {
        m_safeModeShown = safe;
        m_statusPanes[3]->setStyleSheet(safe ? "color: rgb(200, 0, 0);" : QString());
    }
    m_statusPanes[2]->setStyleSheet(QString());
    statusBar()->update();
}
