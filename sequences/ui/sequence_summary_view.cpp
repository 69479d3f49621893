#include "sequences/ui/sequence_summary_view.h"

#include <QFrame>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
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
#include "shell/dialog_button.h"
#include "shell/main_frame.h"

namespace {

constexpr int kTitleText = 60691; // "Sequence Summary"

struct SButton {
    int id;
    const char* text;
    int command;     // the sequence command it runs
    bool localOnly;  // enabled only for the Local connection
};

constexpr SButton kButtons[] = {
    {CSequenceSummaryView::kAdd, "&Add", SequenceCommand::kAdd, true},
    {CSequenceSummaryView::kDuplicate, "D&uplicate", SequenceCommand::kDuplicate, true},
    {CSequenceSummaryView::kRename, "&Rename", SequenceCommand::kRename, true},
    {CSequenceSummaryView::kDelete, "&Delete", SequenceCommand::kDelete, true},
    {CSequenceSummaryView::kBegin, "&Begin", SequenceCommand::kBegin, false},
    {CSequenceSummaryView::kEnd, "&End", SequenceCommand::kEnd, false},
};

// The dialog's places, in pixels: the title, the button row and the grid's top edge.
constexpr int kMargin = 7, kTitleHeight = 20, kButtonTop = 32, kButtonWidth = 75, kButtonHeight = 23,
              kButtonGap = 6, kGridTop = 62;

} // namespace

CSequenceSummaryView::CSequenceSummaryView(QWidget* parent) : CFrameView(parent) {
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
    connect(m_timer, &QTimer::timeout, this, &CSequenceSummaryView::UpdateSummary);
}

CSequenceSummaryView::~CSequenceSummaryView() = default;

void CSequenceSummaryView::SetUpView() {
    if (m_grid) return;
    m_grid = new CSummaryGrid(this);
    m_grid->AttachGrid(m_placeholder);
    PlaceGrid();
}

void CSequenceSummaryView::LoadView() {
    m_strConnectionName = m_first;
    LoadSummary();
}

void CSequenceSummaryView::StopRefreshTimer() { m_timer->stop(); }

void CSequenceSummaryView::ResumeView() {
    if (m_grid) m_timer->start();
}

bool CSequenceSummaryView::IsRefreshing() const { return m_timer->isActive(); }

void CSequenceSummaryView::PlaceGrid() {
    if (!m_grid) return;
    const int top = m_grid->y();
    m_grid->setGeometry(0, top, width(), std::max(0, height() - top));
}

void CSequenceSummaryView::resizeEvent(QResizeEvent* event) {
    CFrameView::resizeEvent(event);
    PlaceGrid();
}

void CSequenceSummaryView::LoadSummary() {
    SetUpView();
    m_grid->m_openHandler = OpenSummarySequence;
    m_grid->m_connectionName = m_strConnectionName;
    PlaceGrid();
    m_title->setText(QString::fromStdString(LoadStringResource(kTitleText)));
    bool local = false;
    if (!WithNamedConnection(m_strConnectionName, [&](CConnection& c) { local = c.IsLocalConnection() != 0; })) return;
    for (size_t i = 0; i < std::size(kButtons); ++i)
        m_buttons[i]->setEnabled(local || !kButtons[i].localOnly);
    m_grid->OnSetup();
    UpdateSummary();
    m_timer->start();
}

void CSequenceSummaryView::UpdateSummary() {
    if (!m_grid) return;
    m_grid->setUpdatesEnabled(false);
    std::vector<std::string> names, statuses;
    const bool found = WithNamedConnection(m_strConnectionName, [&](CConnection& c) {
        CSingleLock lock(&c.GetLock(), true);
        c.GetSequenceList().GetStatusList(names, statuses);
    });
    if (found) {
        m_grid->SetNumberRows(static_cast<int>(names.size()));
        for (size_t i = 0; i < names.size(); ++i) {
            const int row = static_cast<int>(i);
            const std::string& status = i < statuses.size() ? statuses[i] : std::string();
            m_grid->Table().SetText(0, row, names[i]);
            m_grid->Table().SetText(1, row, status);
            m_grid->Table().Cell(1, row)->textColor = status.rfind("Stop", 0) == 0 ? kStoppedColor : kRunningColor;
        }
    }
    m_grid->setUpdatesEnabled(true);
    m_grid->RedrawAll();
}

std::string CSequenceSummaryView::SelectedSequence() const {
    if (!m_grid) return {};
    const int row = m_grid->GetCurrentRow();
    return row < 0 ? std::string() : m_grid->Table().Text(0, row);
}

void CSequenceSummaryView::RunCommand(int id) {
    for (const SButton& button : kButtons)
        if (button.id == id)
            RunSequenceCommand(button.command, m_strConnectionName,
                               button.command == SequenceCommand::kAdd ? std::string() : SelectedSequence());
}

namespace {

// The frame makes the view on its first request.
const bool g_registered = [] {
    CMainFrame::RegisterViewClass(CSequenceSummaryView::kViewKind, [](CControlDoc&) { return new CSequenceSummaryView; });
    return true;
}();

} // namespace
