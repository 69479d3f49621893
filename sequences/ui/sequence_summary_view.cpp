/*
 * Shows the sequences of one connection as a grid of names and statuses, and turns button presses
 * into the commands shared with the popup menu. LoadView takes the connection's name, and
 * LoadSummary prepares the grid and starts the timer. Each tick then reads the lists afresh
 * through UpdateSummary. Commands act on the name in the grid's current row.
 */
#include "sequences/ui/sequence_summary_view.h"

#include <QLabel>
#include <QTimer>
#include <vector>

#include "core/string_table.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "platform/critical_section.h"
#include "sequences/sequence_list.h"
#include "sequences/ui/sequence_menu.h"
#include "shell/controls/summary_grid.h"
#include "shell/frame_services.h"

namespace {

constexpr int kTitleText = 60691; // "Sequence Summary"

struct SButton {
    int id;
    int command; // the sequence command it runs
};

constexpr SButton kButtons[] = {
    {CSequenceSummaryView::kAdd, SequenceCommand::kAdd},
    {CSequenceSummaryView::kDuplicate, SequenceCommand::kDuplicate},
    {CSequenceSummaryView::kRename, SequenceCommand::kRename},
    {CSequenceSummaryView::kDelete, SequenceCommand::kDelete},
    {CSequenceSummaryView::kBegin, SequenceCommand::kBegin},
    {CSequenceSummaryView::kEnd, SequenceCommand::kEnd},
};
} // namespace

CSequenceSummaryView::CSequenceSummaryView(QWidget* parent) : CSummaryView(parent) {}

CSequenceSummaryView::~CSequenceSummaryView() = default;

void CSequenceSummaryView::LoadView() {
    m_strConnectionName = m_first;
    LoadSummary();
}

void CSequenceSummaryView::OnRefreshTimer() { UpdateSummary(); }

void CSequenceSummaryView::LoadSummary() {
    SetUpView();
    m_grid->m_openHandler = OpenSummarySequence;
    m_grid->m_connectionName = m_strConnectionName;
    PlaceGrid();
    m_title->setText(QString::fromStdString(LoadStringResource(kTitleText)));
    bool local = false;
    // With no such connection the load ends here: the title and the grid's connection name are
    // already set, but this call neither fills rows nor starts the timer.
    if (!WithNamedConnection(m_strConnectionName, [&](CConnection& c) { local = c.IsLocalConnection() != 0; })) return;
    EnableButtons(local);
    m_grid->OnSetup();
    UpdateSummary();
    m_timer->start();
}

void CSequenceSummaryView::UpdateSummary() {
    if (!m_grid) return;
    m_grid->setUpdatesEnabled(false);
    std::vector<std::string> names, statuses;
    // The lists are copied under the document lock and then the connection's own lock, taken in
    // that order. Both are released before the grid is touched.
    const bool found = WithNamedConnection(m_strConnectionName, [&](CConnection& c) {
        CSingleLock lock(&c.GetLock(), true);
        c.GetSequenceList().GetStatusList(names, statuses);
    });
    // When the connection is not found, the rows already shown stay.
    if (found) ShowRows(names, statuses);
    m_grid->setUpdatesEnabled(true);
    m_grid->RedrawAll();
}

std::string CSequenceSummaryView::SelectedSequence() const {
    if (!m_grid) return {};
    const int row = m_grid->GetCurrentRow();
    // Column 0 holds the sequence's name, which serves as the key for commands.
    return row < 0 ? std::string() : m_grid->Table().Text(0, row);
}

void CSequenceSummaryView::RunCommand(int id) {
    // An id outside the table does nothing. Add gets an empty name since it needs no selection;
    // the others also get one when no row is current.
    for (const SButton& button : kButtons)
        if (button.id == id)
            RunSequenceCommand(button.command, m_strConnectionName,
                               button.command == SequenceCommand::kAdd ? std::string() : SelectedSequence());
}

namespace {

// The frame makes the view on its first request.
const bool g_registered = [] {
    // Runs while g_registered is initialised, so no explicit call is needed; the bool just gives
    // the initialiser a value.
    IFrameServices::RegisterViewClass(CSequenceSummaryView::kViewKind, [](CControlDoc&) { return new CSequenceSummaryView; });
    return true;
}();

} // namespace
