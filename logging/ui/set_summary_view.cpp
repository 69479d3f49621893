#include "logging/ui/set_summary_view.h"

#include <QFrame>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "core/string_table.h"
#include "document/connection.h"
#include "logging/export_list.h"
#include "logging/logging_list.h"
#include "logging/ui/logging_menu.h"
#include "platform/critical_section.h"
#include "sequences/ui/sequence_menu.h"
#include "shell/controls/summary_grid.h"
#include "shell/dialog_button.h"
#include "shell/main_frame.h"

namespace {

struct SButton {
    int id;
    const char* text;
    SetCommand::EAction action;
    bool localOnly; // enabled only for the Local connection
};

constexpr SButton kButtons[] = {
    {CSetSummaryView::kAdd, "&Add", SetCommand::kAdd, true},
    {CSetSummaryView::kDuplicate, "D&uplicate", SetCommand::kDuplicate, true},
    {CSetSummaryView::kRename, "&Rename", SetCommand::kRename, true},
    {CSetSummaryView::kDelete, "&Delete", SetCommand::kDelete, true},
    {CSetSummaryView::kBegin, "&Begin", SetCommand::kBegin, false},
    {CSetSummaryView::kEnd, "&End", SetCommand::kEnd, false},
};

// The string-table texts of each family: the title and the heading of the name column.
struct STexts {
    int title, heading;
};
STexts TextsOf(CLoggingWindows::EKind kind) {
    return kind == CLoggingWindows::kExport ? STexts{60685, 60686} : STexts{60687, 60688};
}

// The template's places, in pixels: the title, the button row and the grid's top edge.
constexpr int kMargin = 7, kTitleHeight = 20, kButtonTop = 32, kButtonWidth = 75, kButtonHeight = 23,
              kButtonGap = 6, kGridTop = 62;

} // namespace

CSetSummaryView::CSetSummaryView(CLoggingWindows::EKind kind, QWidget* parent) : CFrameView(parent), m_kind(kind) {
    setObjectName("26144");
    m_title = new QLabel("Channel:", this);
    m_title->setObjectName(QString::number(kTitle));
    m_title->setGeometry(kMargin, kMargin, 400, kTitleHeight);
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const SButton& button = kButtons[i];
        m_buttons[i] = new CDialogButton(this, button.text);
        m_buttons[i]->setObjectName(QString::number(button.id));
        m_buttons[i]->setGeometry(kMargin + static_cast<int>(i) * (kButtonWidth + kButtonGap), kButtonTop,
                                  kButtonWidth, kButtonHeight);
        connect(m_buttons[i], &QPushButton::clicked, this, [this, id = button.id] { RunCommand(id); });
    }
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setObjectName(QString::number(kGridPlace));
    frame->setGeometry(0, kGridTop, 400, 200);
    m_placeholder = frame;
    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshPeriod);
    connect(m_timer, &QTimer::timeout, this, &CSetSummaryView::Refresh);
}

CSetSummaryView::~CSetSummaryView() = default;

void CSetSummaryView::SetUpView() {
    if (m_grid) return;
    m_grid = new CSummaryGrid(this);
    m_grid->AttachGrid(m_placeholder);
    PlaceGrid();
}

void CSetSummaryView::LoadView() {
    m_strConnectionName = m_first;
    ShowConnection();
}

void CSetSummaryView::StopRefreshTimer() { m_timer->stop(); }

void CSetSummaryView::ResumeView() {
    if (m_grid) m_timer->start();
}

bool CSetSummaryView::IsRefreshing() const { return m_timer->isActive(); }

void CSetSummaryView::PlaceGrid() {
    if (!m_grid) return;
    const int top = m_grid->y();
    m_grid->setGeometry(0, top, width(), std::max(0, height() - top));
}

void CSetSummaryView::resizeEvent(QResizeEvent* event) {
    CFrameView::resizeEvent(event);
    PlaceGrid();
}

void CSetSummaryView::ShowConnection() {
    SetUpView();
    m_grid->m_openHandler = m_kind == CLoggingWindows::kExport ? OpenSummaryExport : OpenSummaryLogging;
    m_grid->m_connectionName = m_strConnectionName;
    PlaceGrid();
    m_title->setText(QString::fromStdString(LoadStringResource(TextsOf(m_kind).title)));
    bool local = false;
    if (!WithNamedConnection(m_strConnectionName, [&](CConnection& c) { local = c.IsLocalConnection() != 0; })) return;
    for (size_t i = 0; i < std::size(kButtons); ++i)
        m_buttons[i]->setEnabled(local || !kButtons[i].localOnly);
    m_grid->OnSetup();
    Refresh();
    m_timer->start();
}

void CSetSummaryView::Refresh() {
    if (!m_grid) return;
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
