/*
 * Lists the names and states of one connection's PID loops in a grid and passes its buttons on to
 * the PID popup's commands. LoadView sets up the grid, fills it through Refresh and starts the
 * timer whose ticks call Refresh again. The connection is kept by name and looked up on each use,
 * so one that disappears between ticks just leaves the last rows standing.
 */
#include "alarms/ui/pid_summary_view.h"

#include <QLabel>
#include <QTimer>
#include <vector>

#include "alarms/pid_list.h"
#include "alarms/ui/pid_menu.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "platform/critical_section.h"
#include "sequences/ui/sequence_menu.h"
#include "shell/controls/summary_grid.h"
#include "shell/frame_services.h"

namespace {

constexpr int kTitleText = 60689, kNameHeading = 60690;

struct SButton {
    int id;
    int command; // the popup's command it runs
};

constexpr SButton kButtons[] = {
    {CSummaryView::kAdd, PIDCommand::kAdd},       {CSummaryView::kDuplicate, PIDCommand::kDuplicate},
    {CSummaryView::kRename, PIDCommand::kRename}, {CSummaryView::kDelete, PIDCommand::kDelete},
    {CSummaryView::kBegin, PIDCommand::kBegin},   {CSummaryView::kEnd, PIDCommand::kEnd},
};

} // namespace

CPIDSummaryView::CPIDSummaryView(QWidget* parent) : CSummaryView(parent) {}

CPIDSummaryView::~CPIDSummaryView() = default;

void CPIDSummaryView::LoadView() {
    m_strConnectionName = m_first;
    SetUpView();
    m_grid->m_openHandler = OpenSummaryPID;
    m_grid->m_connectionName = m_strConnectionName;
    PlaceGrid();
    m_title->setText(QString::fromStdString(LoadStringResource(kTitleText)));
    bool found = false;
    // An empty visit serves as the existence test. Without the connection the view keeps its title
    // but gets no rows, and the timer is not started here.
    WithNamedConnection(m_strConnectionName, [&](CConnection&) { found = true; });
    if (!found) return;
    // Only the Local connection's list is changed from here (exact name).
    EnableButtons(m_strConnectionName == "Local");
    m_grid->OnSetup();
    Refresh();
    m_timer->start();
}

void CPIDSummaryView::Refresh() {
    if (!m_grid) return;
    m_grid->setUpdatesEnabled(false);
    std::vector<std::string> names, states;
    // The texts are copied out under the connection's lock and put into the grid after its
    // release, so drawing does not hold up the connection.
    const bool found = WithNamedConnection(m_strConnectionName, [&](CConnection& c) {
        CSingleLock lock(&c.GetLock(), true);
        c.GetPIDList().GetStatusTexts(names, states);
    });
    if (found) {
        m_grid->SetCellLabelFromResource(0, -1, kNameHeading);
        ShowRows(names, states);
    }
    m_grid->setUpdatesEnabled(true);
    m_grid->RedrawAll();
}

std::string CPIDSummaryView::SelectedLoop() const {
    if (!m_grid) return {};
    const int row = m_grid->GetCurrentRow();
    return row < 0 ? std::string() : m_grid->Table().Text(0, row);
}

void CPIDSummaryView::RunCommand(int id) {
    for (const SButton& button : kButtons)
        if (button.id == id)
            RunPIDCommand(button.command, m_strConnectionName,
                          button.command == PIDCommand::kAdd ? std::string() : SelectedLoop());
}

namespace {

// The frame makes the view on its first request.
const bool g_registered = [] {
    IFrameServices::RegisterViewClass(CPIDSummaryView::kViewKind, [](CControlDoc&) { return new CPIDSummaryView; });
    return true;
}();

} // namespace
