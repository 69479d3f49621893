/*
 * Shows one connection's logging or export sets as rows of name and state, and turns its buttons
 * into set commands. LoadView takes the connection's name, and ShowConnection prepares the grid
 * and starts the timer that drives Refresh. Refresh copies the names and states out under the
 * connection's lock and fills the grid from those copies. RunCommand maps a button to a command
 * and passes it on by name to RunSetCommand, so no set is held between calls.
 */
#include "logging/ui/set_summary_view.h"

#include <QLabel>
#include <QTimer>
#include <vector>

#include "core/string_table.h"
#include "document/connection.h"
#include "logging/export_list.h"
#include "logging/logging_list.h"
#include "logging/ui/logging_menu.h"
#include "platform/critical_section.h"
#include "sequences/ui/sequence_menu.h"
#include "shell/controls/summary_grid.h"
#include "shell/frame_services.h"

namespace {

struct SButton {
    int id;
    SetCommand::EAction action;
};

// Pairs button ids with commands for RunCommand; an id missing here is ignored when its button is
// clicked.
constexpr SButton kButtons[] = {
    {CSetSummaryView::kAdd, SetCommand::kAdd},
    {CSetSummaryView::kDuplicate, SetCommand::kDuplicate},
    {CSetSummaryView::kRename, SetCommand::kRename},
    {CSetSummaryView::kDelete, SetCommand::kDelete},
    {CSetSummaryView::kBegin, SetCommand::kBegin},
    {CSetSummaryView::kEnd, SetCommand::kEnd},
};

// The string-table texts of each family: the title and the heading of the name column.
struct STexts {
    int title, heading;
};
STexts TextsOf(CLoggingWindows::EKind kind) {
    return kind == CLoggingWindows::kExport ? STexts{60685, 60686} : STexts{60687, 60688};
}
} // namespace

CSetSummaryView::CSetSummaryView(CLoggingWindows::EKind kind, QWidget* parent) : CSummaryView(parent), m_kind(kind) {}

CSetSummaryView::~CSetSummaryView() = default;

void CSetSummaryView::LoadView() {
    m_strConnectionName = m_first;
    ShowConnection();
}

void CSetSummaryView::OnRefreshTimer() { Refresh(); }

void CSetSummaryView::ShowConnection() {
    SetUpView();
    m_grid->m_openHandler = m_kind == CLoggingWindows::kExport ? OpenSummaryExport : OpenSummaryLogging;
    m_grid->m_connectionName = m_strConnectionName;
    PlaceGrid();
    m_title->setText(QString::fromStdString(LoadStringResource(TextsOf(m_kind).title)));
    bool local = false;
    // A missing connection ends the set-up here, before the timer starts, with the grid and title
    // already placed.
    if (!WithNamedConnection(m_strConnectionName, [&](CConnection& c) { local = c.IsLocalConnection() != 0; })) return;
    EnableButtons(local);
    m_grid->OnSetup();
    Refresh();
    m_timer->start();
}

void CSetSummaryView::Refresh() {
    if (!m_grid) return;
    // Painting stays off while the rows are rewritten. It must come back on when the connection is
    // missing too, so a failed lookup skips the rows instead of returning.
    m_grid->setUpdatesEnabled(false);
    std::vector<std::string> names, states;
    const bool found = WithNamedConnection(m_strConnectionName, [&](CConnection& c) {
        CSingleLock lock(&c.GetLock(), true);
        if (m_kind == CLoggingWindows::kExport)
            c.GetExportList().GetSetStates(names, states);
        else
            c.GetLoggingList().GetSetStates(names, states);
    });
    if (found) {
        m_grid->SetNumberRows(static_cast<int>(names.size()));
        m_grid->SetCellTextFromResource(0, -1, TextsOf(m_kind).heading);
        for (size_t i = 0; i < names.size(); ++i) {
            const int row = static_cast<int>(i);
            const std::string& state = i < states.size() ? states[i] : std::string();
            m_grid->Table().SetText(0, row, names[i]);
            m_grid->Table().SetText(1, row, state);
            // The first four letters decide the colour: "Stopped" gets the stopped colour, any
            // other text, an empty one included, the running colour.
            m_grid->Table().Cell(1, row)->textColor = state.rfind("Stop", 0) == 0 ? kStoppedColor : kRunningColor;
        }
    }
    m_grid->setUpdatesEnabled(true);
    m_grid->RedrawAll();
}

std::string CSetSummaryView::SelectedSet() const {
    if (!m_grid) return {};
    const int row = m_grid->GetCurrentRow();
    return row < 0 ? std::string() : m_grid->Table().Text(0, row);
}

void CSetSummaryView::RunCommand(int id) {
    for (const SButton& button : kButtons) {
        if (button.id != id) continue;
        const std::string set = button.action == SetCommand::kAdd ? std::string() : SelectedSet();
        // Without a current row there is no set to act on.
        if (button.action != SetCommand::kAdd && set.empty()) return;
        RunSetCommand(m_kind, button.action, m_strConnectionName, set);
    }
}
