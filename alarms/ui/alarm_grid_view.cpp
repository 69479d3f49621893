/*
 * Shows one connection's alarms in a grid that a timer refreshes, with a row of command buttons
 * and two sort choices above it. The constructor builds the controls and an empty frame marking
 * the grid's place; SetUpView creates the grid there once. LoadView then sets the connection name
 * and the sort before the grid's setup and starts the timer. Button clicks go through RunCommand,
 * which works on the connection named in m_first. CanLeaveView stops the timer, and ResumeView or
 * another LoadView starts it again.
 */
#include "alarms/ui/alarm_grid_view.h"

#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

#include "alarms/alarm_list.h"
#include "alarms/ui/alarm_summary_grid.h"
#include "core/command_line.h"
#include "core/registry_settings.h"
#include "core/resource_text.h"
#include "document/connection.h"
#include "document/ui/workspace_commands.h"
#include "sequences/ui/sequence_menu.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "shell/frame_services.h"

namespace {

// One row per button. The row number is also the index into m_buttons and sets the place from left
// to right, so a new row needs a larger m_buttons array.
struct SButton {
    int id;
    const char* name;
    const char* text;
    bool developmentOnly; // hidden in the runtime layout
};

constexpr SButton kButtons[] = {
    {CAlarmGridView::kAdd, "add", "&Add", true},
    {CAlarmGridView::kSetLogging, "setLogging", "&Set Logging File", true},
    {CAlarmGridView::kAckAll, "acknowledgeAll", "&Acknowledge All", false},
    {CAlarmGridView::kExport, "export", "&Export", true},
    {CAlarmGridView::kImport, "import", "&Import", true},
    {CAlarmGridView::kClose, "close", "&Close", false},
};

constexpr const char* kSortSetting = "AlarmSort";

// The dialog's places, in pixels.
constexpr int kMargin = 7, kTitleHeight = 20, kRowTop = 32, kButtonWidth = 100, kButtonHeight = 23, kGap = 6,
              kGridTop = 62;

} // namespace

CAlarmGridView::CAlarmGridView(QWidget* parent) : CFrameView(parent) {
    Named(this, kViewId, "alarmSummary");
    auto* title = new QLabel(ResourceText(kViewId, "Alarm Summary:"), this);
    title->setGeometry(kMargin, kMargin, 300, kTitleHeight);
    // Each button starts 106 pixels after the one before, 100 wide plus a gap of 6: 7, 113, 219
    // and so on. Hidden buttons leave their place empty.
    int x = kMargin;
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        m_buttons[i] = new CDialogButton(this, kButtons[i].text);
        Named(m_buttons[i], kButtons[i].id, kButtons[i].name);
        m_buttons[i]->setGeometry(x, kRowTop, kButtonWidth, kButtonHeight);
        x += kButtonWidth + kGap;
        // The id is captured by value because the loop variable is gone by the time a click
        // arrives.
        connect(m_buttons[i], &QPushButton::clicked, this, [this, id = kButtons[i].id] { RunCommand(id); });
    }
    m_sortTime = new QRadioButton(ResourceText(kViewId, "Sort by Time"), this);
    Named(m_sortTime, kSortTime, "sortTime");
    m_sortPriority = new QRadioButton(ResourceText(kViewId, "Sort by Priority"), this);
    Named(m_sortPriority, kSortPriority, "sortPriority");
    m_sortTime->setGeometry(kMargin + 310, kMargin, 110, kTitleHeight);
    m_sortPriority->setGeometry(kMargin + 430, kMargin, 130, kTitleHeight);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    Named(frame, kGridPlace, "gridPlace");
    // A starting size only: once the grid exists, PlaceGrid stretches it to the view.
    frame->setGeometry(0, kGridTop, 400, 200);
    m_placeholder = frame;
    m_timer = Named(new QTimer(this), kRefreshTimer, "refresh");
    // Milliseconds between refreshes. The timer is not started here, as there is no grid to
    // refresh before LoadView.
    m_timer->setInterval(kRefreshPeriod);
    connect(m_timer, &QTimer::timeout, this, &CAlarmGridView::OnTimer);
}

CAlarmGridView::~CAlarmGridView() = default;

void CAlarmGridView::SetUpView() {
    // Makes repeated calls harmless, which matters because LoadView calls this on each load.
    if (m_grid) return;
    m_grid = new CAlarmSummaryGrid(this);
    m_grid->AttachGrid(m_placeholder);
    PlaceGrid();
}

void CAlarmGridView::PlaceGrid() {
    // A resize can arrive before SetUpView has made the grid.
    if (!m_grid) return;
    const int top = m_grid->y();
    // The grid keeps its top and takes the rest of the view. With the top at 62, a view 500 high
    // gives 438, and one 40 high gives 0 instead of -22.
    m_grid->setGeometry(0, top, width(), std::max(0, height() - top));
}

void CAlarmGridView::resizeEvent(QResizeEvent* event) {
    CFrameView::resizeEvent(event);
    PlaceGrid();
}

void CAlarmGridView::FillControls() {
    const bool runtime = IsRuntimeMode();
    for (size_t i = 0; i < std::size(kButtons); ++i)
        m_buttons[i]->setVisible(!(runtime && kButtons[i].developmentOnly));
    // The stored value is 1 for priority and 0 for time; with nothing stored, the default of 1
    // selects priority.
    const bool byPriority = GetRegistryNumber(kSortSetting, 1, "") != 0;
    m_sortPriority->setChecked(byPriority);
    m_sortTime->setChecked(!byPriority);
}

void CAlarmGridView::LoadView() {
    SetUpView();
    PlaceGrid();
    m_grid->m_strConnectionName = m_first;
    FillControls();
    // The grid's mode runs opposite to the stored setting: 0 is priority and 1 is time. It is read
    // from the radio button, so FillControls has to come first.
    m_grid->m_nSortMode = m_sortPriority->isChecked() ? 0 : 1;
    m_grid->OnSetup();
    // Compared exactly, including letter case. For another connection the two buttons stay visible
    // but disabled.
    const bool local = m_first == "Local";
    FindControl<QPushButton>(this, kAdd)->setEnabled(local);
    FindControl<QPushButton>(this, kSetLogging)->setEnabled(local);
    m_timer->start();
}

bool CAlarmGridView::CanLeaveView() {
    m_timer->stop();
    // The sort choice is written only here, on leaving the view, not at each click.
    SetRegistryNumber(m_sortPriority->isChecked() ? 1 : 0, kSortSetting, "");
    return true;
}

void CAlarmGridView::ResumeView() {
    // Without a grid the view was never set up, so there is nothing to refresh.
    if (m_grid) m_timer->start();
}

void CAlarmGridView::OnTimer() {
    if (!m_grid) return;
    // Read again at each tick: the radio buttons have no click handler, so a new choice shows at
    // the next refresh, about half a second later at most.
    m_grid->m_nSortMode = m_sortPriority->isChecked() ? 0 : 1;
    m_grid->Refresh();
}

void CAlarmGridView::RunCommand(int id) {
    // A copy, so the command keeps working on the same connection even if m_first changes while a
    // dialog is open.
    const std::string connection = m_first;
    switch (id) {
    case kAdd:
        // Checked here as well as by hiding the button, since RunCommand is public and can be
        // called without a click.
        if (!IsRuntimeMode()) PromptNewAlarm(connection);
        break;
    case kSetLogging:
        if (!IsRuntimeMode()) EditLogSettings(connection);
        break;
    case kAckAll: WithNamedConnection(connection, [](CConnection& c) { c.AckAllAlarms(); }); break;
    case kExport:
        if (m_grid) m_grid->ExportTable();
        break;
    case kImport:
        if (m_grid) m_grid->ImportTable();
        break;
    case kClose:
        if (IFrameServices* frame = IFrameServices::Get()) frame->ShowPageView(true);
        break;
    default: break;
    }
}

void CAlarmGridView::EditLogSettings(const std::string& connection) {
    // The connection is found under the document lock, which the dialog must not hold.
    CAlarmList* list = nullptr;
    // Only the list's address is taken inside the call. If the lambda does not run, the pointer
    // stays null and no dialog opens.
    WithNamedConnection(connection, [&list](CConnection& c) { list = &c.GetAlarmList(); });
    if (list) list->EditLogSettings();
}

namespace {

// The flag exists so that its initializer runs at program start and registers the factory for this
// view kind, without any explicit call.
const bool g_registered = [] {
    IFrameServices::RegisterViewClass(CAlarmGridView::kViewKind, [](CControlDoc&) { return new CAlarmGridView; });
    return true;
}();

} // namespace
