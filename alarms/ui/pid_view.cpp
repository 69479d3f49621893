/*
 * Edits one PID loop on three pages: its settings with live values, its autotune and its event
 * script. LoadLoop copies the named loop into a working copy and fills the pages; TakeValues reads
 * the controls back, and Apply compares them with a fresh copy of the loop and writes differences
 * to the connection. The working copy's graph is lent to the hosts on two pages and has to be
 * taken back before its data is replaced or destroyed. Meanwhile page timers poll the real loop by
 * name under the connection's lock, so live readings do not come from the working copy.
 */
#include "alarms/ui/pid_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "alarms/pid.h"
#include "alarms/pid_list.h"
#include "core/number_format.h"
#include "core/object_clone.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "graphs/graph_component.h"
#include "pages/ui/component_host_wnd.h"
#include "platform/critical_section.h"
#include "sequences/ui/sequence_menu.h"
#include "sequences/ui/sequence_prop.h"
#include "shell/control_id.h"
#include "shell/controls/expression_edit.h"
#include "shell/dialog_button.h"
#include "shell/frame_services.h"
#include "shell/prop_sheet_auto_size.h"
#include "core/resource_text.h"

namespace {

constexpr int kCalcedP = 60713, kStopText = 60716, kRunningStatus = 60717, kStartText = 60718,
              kStoppedStatus = 60719;
// The position in this table is the stored PIDType: 0 for the first formula, 1 for the second.
// Reordering the entries would change what existing loops show.
constexpr const char* kTypes[] = {"Std: P * (e + i/I - D*dPV)", "Sep: P*e + i/I - D*dPV"};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Whether the sheet has been placed on its frame control: once for the whole program.
bool g_sheetPlaced = false;

// The named loop of the named connection copied into `copy`, under the document lock and
// the connection's; false when either is missing.
bool CopyLoop(const std::string& connection, const std::string& loop, CPID& copy) {
    bool copied = false;
    WithNamedConnection(connection, [&](CConnection& found) {
        CSingleLock lock(&found.GetLock(), true);
        copied = found.GetPIDList().CopyByName(loop, copy) != 0;
    });
    return copied;
}

// A graph host laid over a page's frame control, stretched to the page's right and bottom
// edges from the frame's corner.
void StretchHost(QWidget& page, QFrame& place, CComponentHostWnd& host) {
    const QPoint corner = place.pos();
    // The size is clamped because a page can be smaller than the frame's offset: a corner at y 300
    // on a page 200 high would give -100, and becomes 0.
    host.setGeometry(corner.x(), corner.y(), std::max(0, page.width() - corner.x()),
                     std::max(0, page.height() - corner.y()));
    // Host and frame are siblings that overlap, so the host has to be on top for the graph to be
    // seen.
    host.raise();
}

// The frame control that marks where a page's graph goes; it takes its place in the page's
// layout and the graph host lies over it. The graph takes the height the controls leave:
// it asks for little, so that the Settings page's controls fit the view at twice the scale,
// where the view has less height to give.
QFrame* GraphFrame(QWidget* page, int id) {
    constexpr int kLeastGraphHeight = 60;
    auto* frame = Named(new QFrame(page), id, "graphPlace");
    frame->setFrameShape(QFrame::Box);
    frame->setMinimumHeight(kLeastGraphHeight);
    return frame;
}

// A number box's value: the exact value it was given while it still shows that text; the
// field as it was when it holds no number.
void ReadNumber(const QLineEdit& box, const SShownNumber& shown, double& field) {
    // Shown text may be rounded. Were 1/3 shown as 0.3333, an untouched box gives back 1/3
    // exactly, and Apply's == comparison sees no edit; reading the text would give 0.3333 and a
    // false change.
    if (box.text() == shown.text) {
        field = shown.value;
        return;
    }
    bool ok = false;
    // Blanks around the number are dropped. An empty box, "abc" or "1,5" fails to convert, so the
    // field keeps its earlier value without a message.
    const double value = box.text().trimmed().toDouble(&ok);
    if (ok) field = value;
}

// Shows the field in the box and keeps what was given.
void ShowNumber(QLineEdit& box, SShownNumber& shown, double field) {
    shown = {QString::fromStdString(FormatNumber(field)), field};
    box.setText(shown.text);
}

// What the autotune state read gives.
struct SAutoTuneState {
    int32_t active = 0;
    double results[3] = {};
};
} // namespace

// --- CPIDMainProp ----------------------------------------------------------------------------

CPIDMainProp::CPIDMainProp(CPIDView& owner)
    : m_owner(owner), m_pv(Named(new CExpressionEdit(this), kPV, "processVariable")),
      m_sp(Named(new CExpressionEdit(this), kSP, "setPoint")),
      m_output(Named(new CExpressionEdit(this), kOutput, "output")),
      m_type(Named(new QComboBox(this), kType, "pidType")), m_graphPlace(GraphFrame(this, kGraphPlace)),
      m_graphHost(new CComponentHostWnd(this)), m_timer(new QTimer(this)) {
    Named(this, kPageId, "settings");
    m_graphHost->setObjectName("GraphHost");
    for (const char* type : kTypes) m_type->addItem(type);
    // The three boxes share this page's one formatter through a plain pointer, which is why the
    // destructor clears it in each of them.
    for (CExpressionEdit* box : {m_pv, m_sp, m_output}) {
        box->m_bSingleLine = true;
        box->m_bEnterIsText = true;
        box->Initialize(true);
        box->SetFormater(&m_formater);
    }
    m_output->m_bPlainPaint = true;
    // The order is a contract with UpdateData, whose array of fields is matched by index, and with
    // the layout below: 0 to 2 are the gains, 3 and 4 the set point range, 5 and 6 the output
    // range, 7 the interval and 8 the integral limit.
    const std::pair<int, const char*> numberIds[] = {{kP, "gain"},
                                                     {kI, "integral"},
                                                     {kD, "derivative"},
                                                     {kSPMin, "spMin"},
                                                     {kSPMax, "spMax"},
                                                     {kOutMin, "outMin"},
                                                     {kOutMax, "outMax"},
                                                     {kInterval, "loopInterval"},
                                                     {kIntLimit, "integralLimit"}};
    for (size_t i = 0; i < std::size(numberIds); ++i)
        m_numbers[i] = Named(new QLineEdit(this), numberIds[i].first, numberIds[i].second);
    const char* flagTexts[] = {ResourceText(0, "Reverse Acting?"), ResourceText(0, "Reset on SP change?"), ResourceText(0, "Reset on start?")};
    // Same order as flagTexts above and as the flags array in UpdateData; the three are matched by
    // index.
    const std::pair<int, const char*> flagIds[] = {
        {kReverse, "reverseActing"}, {kResetOnSP, "resetOnSPChange"}, {kResetOnStart, "resetOnStart"}};
    for (int i = 0; i < 3; ++i)
        m_flags[i] = Named(new QCheckBox(flagTexts[i], this), flagIds[i].first, flagIds[i].second);
    // Follows the order in which OnStatusTimer receives the live values. The layout puts 0 to 2
    // beside the expressions, 3 to 5 beside the gains and 6 beside the integral limit.
    const char* liveNames[] = {"livePV", "liveSP", "liveOutput", "liveP", "liveI", "liveD", "liveIntegral"};
    for (int i = 0; i < 7; ++i)
        m_live[i] = Named(new QLabel("---", this), kLiveLabels[i], liveNames[i]);

    auto* layout = new QGridLayout(this);
    const auto label = [&](const char* text, QWidget* buddy, int row, int column) {
        auto* l = new QLabel(text, this);
        // The buddy lets a caption's & shortcut move the focus to its box.
        l->setBuddy(buddy);
        layout->addWidget(l, row, column);
    };
    const int boxHeight = m_numbers[0]->sizeHint().height() + 4;
    CExpressionEdit* boxes[] = {m_pv, m_sp, m_output};
    const char* boxLabels[] = {ResourceText(0, "&Process Variable:"), ResourceText(0, "Set Point:"), ResourceText(0, "Output Channel:")};
    for (int row = 0; row < 3; ++row) {
        boxes[row]->setFixedHeight(boxHeight);
        label(boxLabels[row], boxes[row], row, 0);
        layout->addWidget(boxes[row], row, 1, 1, 3);
        layout->addWidget(m_live[row], row, 4);
    }
    const char* gainLabels[] = {ResourceText(0, "P: (Gain)"), ResourceText(0, "I: (Integral)"), ResourceText(0, "D:(Derivitive)")};
    for (int i = 0; i < 3; ++i) {
        label(gainLabels[i], m_numbers[i], 3 + i, 0);
        layout->addWidget(m_numbers[i], 3 + i, 1);
        layout->addWidget(m_live[3 + i], 3 + i, 2);
    }
    label("PID Type:", m_type, 3, 3);
    layout->addWidget(m_type, 3, 4);
    label("SP Range:", m_numbers[3], 6, 0);
    layout->addWidget(m_numbers[3], 6, 1);
    label("to", m_numbers[4], 6, 2);
    layout->addWidget(m_numbers[4], 6, 3);
    label("Out Range:", m_numbers[5], 7, 0);
    layout->addWidget(m_numbers[5], 7, 1);
    label("to", m_numbers[6], 7, 2);
    layout->addWidget(m_numbers[6], 7, 3);
    label("Loop Interval:", m_numbers[7], 8, 0);
    layout->addWidget(m_numbers[7], 8, 1);
    layout->addWidget(new QLabel(ResourceText(0, "secs"), this), 8, 2);
    label("Integral Limit:", m_numbers[8], 9, 0);
    layout->addWidget(m_numbers[8], 9, 1);
    layout->addWidget(m_live[6], 9, 2);
    layout->addWidget(m_flags[0], 4, 3, 1, 2);
    layout->addWidget(m_flags[1], 5, 3, 1, 2);
    layout->addWidget(m_flags[2], 8, 3, 1, 2);
    layout->addWidget(m_graphPlace, 10, 0, 1, 5);
    // Row 10 is the one row with a stretch, so height beyond what the controls need goes to the
    // graph.
    layout->setRowStretch(10, 1);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);

    m_timer->setInterval(kStatusPeriod);
    connect(m_timer, &QTimer::timeout, this, &CPIDMainProp::OnStatusTimer);
    m_timer->start();
}

CPIDMainProp::~CPIDMainProp() {
    m_timer->stop();
    // The graph is the view's, only lent; the boxes go after the formatter they point at.
    m_graphHost->ClearComponent();
    for (CExpressionEdit* box : {m_pv, m_sp, m_output}) box->SetFormater(nullptr);
}

// With `save` the controls are read into m_values, otherwise m_values is shown in the controls.
// Neither direction touches the loop itself; that is left to CPIDView::Apply.
void CPIDMainProp::UpdateData(bool save) {
    SPIDSettings& v = m_values;
    double* numbers[] = {&v.P, &v.I, &v.D, &v.SPMin, &v.SPMax, &v.OutMin, &v.OutMax, &v.LoopInterval, &v.IntLimit};
    int32_t* flags[] = {&v.ReverseActing, &v.ResetOnSPChange, &v.ResetOnStart};
    if (save) {
        v.PVExpression = m_pv->GetText();
        v.SPExpression = m_sp->GetText();
        v.OutputChannel = m_output->GetText();
        for (size_t i = 0; i < std::size(numbers); ++i) ReadNumber(*m_numbers[i], m_shown[i], *numbers[i]);
        // With no entry chosen the index is -1, which the cast would turn into 4294967295; it is
        // stored as type 0 instead.
        v.PIDType = static_cast<uint32_t>(std::max(0, m_type->currentIndex()));
        for (int i = 0; i < 3; ++i) *flags[i] = m_flags[i]->isChecked() ? 1 : 0;
        return;
    }
    m_pv->SetText(v.PVExpression.c_str());
    m_sp->SetText(v.SPExpression.c_str());
    m_output->SetText(v.OutputChannel.c_str());
    for (size_t i = 0; i < std::size(numbers); ++i) ShowNumber(*m_numbers[i], m_shown[i], *numbers[i]);
    // A stored type of 2 or more has no entry in the list and shows as no choice.
    m_type->setCurrentIndex(v.PIDType < std::size(kTypes) ? static_cast<int>(v.PIDType) : -1);
    for (int i = 0; i < 3; ++i) m_flags[i]->setChecked(*flags[i] != 0);
}

// Called before the texts are set, so that the formatter has its keywords and the boxes know their
// connection by then. The output box completes variables and connections; the other two offer
// functions as well.
void CPIDMainProp::SetConnection(const std::string& connection) {
    m_formater.LoadKeywords();
    for (CExpressionEdit* box : {m_pv, m_sp, m_output}) {
        box->m_strConnection = connection;
        box->m_nCompletionSources =
            box == m_output ? CExpressionEdit::kListVariables | CExpressionEdit::kListConnections
                            : CExpressionEdit::kListVariables | CExpressionEdit::kListConnections |
                                  CExpressionEdit::kListFunctions;
    }
}

// Reads the running loop, not the edited values. The names are asked of the view at every tick, so
// the labels follow when another loop is loaded. The numbers are copied under the locks and the
// labels set after their release.
void CPIDMainProp::OnStatusTimer() {
    int32_t state = 0;
    double live[7] = {};
    bool found = false;
    WithNamedConnection(m_owner.ConnectionName(), [&](CConnection& connection) {
        CSingleLock lock(&connection.GetLock(), true);
        found = connection.GetPIDList().GetStatusByName(m_owner.LoopName(), state, live[0], live[1], live[2], live[3],
                                                        live[4], live[5], live[6]) != 0;
    });
    m_graphHost->update();
    for (int i = 0; i < 7; ++i) {
        // The buffer starts again as dashes for each label, so a missing loop, or one whose state
        // is not 1, shows "---" instead of its last numbers. In state 1 a value of 12.34567 shows
        // as 12.3457.
        char text[64] = "---";
        if (found && state == 1) std::snprintf(text, sizeof text, "%.4f", live[i]);
        m_live[i]->setText(text);
    }
}

void CPIDMainProp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout moves just the marker frame; the host belongs to no layout and has to follow by
    // hand at each resize.
    StretchHost(*this, *m_graphPlace, *m_graphHost);
}

// --- CPIDAutoTuneProp ------------------------------------------------------------------------

CPIDAutoTuneProp::CPIDAutoTuneProp(CPIDView& owner)
    : m_owner(owner), m_height(Named(new QLineEdit(this), kRelayHeight, "relayHeight")),
      m_status(Named(new QLabel(ResourceText(0, "Status: Off"), this), kStatus, "status")),
      m_start(Named(new CDialogButton(this, ResourceText(0, "Start")), kStart, "start")),
      m_graphPlace(GraphFrame(this, kGraphPlace)), m_graphHost(new CComponentHostWnd(this)),
      m_repaint(new QTimer(this)), m_state(new QTimer(this)) {
    Named(this, kPageId, "autoTune");
    m_graphHost->setObjectName("GraphHost");
    // These captions stand until a state tick finds the loop. OnStateTimer then replaces the whole
    // text, caption included, with the string resource and the number.
    const char* resultTexts[] = {ResourceText(0, "Calced P:"), ResourceText(0, "Calced I:"), ResourceText(0, "Calced D:")};
    const std::pair<int, const char*> resultIds[] = {
        {kCalcP, "calcedP"}, {kCalcI, "calcedI"}, {kCalcD, "calcedD"}};
    for (int i = 0; i < 3; ++i)
        m_results[i] = Named(new QLabel(resultTexts[i], this), resultIds[i].first, resultIds[i].second);
    auto* useResults =
        Named(new CDialogButton(this, ResourceText(0, "Use Results")), kUseResults, "useResults");

    auto* layout = new QGridLayout(this);
    auto* heightLabel = new QLabel(ResourceText(0, "Relay Height:"), this);
    heightLabel->setBuddy(m_height);
    layout->addWidget(heightLabel, 0, 0);
    layout->addWidget(m_height, 0, 1);
    layout->addWidget(m_start, 0, 2);
    layout->addWidget(m_status, 1, 0, 1, 3);
    for (int i = 0; i < 3; ++i) layout->addWidget(m_results[i], 2 + i, 0, 1, 2);
    layout->addWidget(useResults, 4, 2);
    layout->addWidget(m_graphPlace, 5, 0, 1, 3);
    layout->setRowStretch(5, 1);
    layout->setColumnStretch(1, 1);

    connect(m_start, &QPushButton::clicked, this, &CPIDAutoTuneProp::OnStart);
    connect(useResults, &QPushButton::clicked, this, &CPIDAutoTuneProp::OnUseResults);
    m_repaint->setInterval(kRepaintPeriod);
    // QWidget::update has several overloads; qOverload<>() picks the one without arguments, which
    // repaints the whole host.
    connect(m_repaint, &QTimer::timeout, m_graphHost, qOverload<>(&QWidget::update));
    m_state->setInterval(kStatePeriod);
    connect(m_state, &QTimer::timeout, this, &CPIDAutoTuneProp::OnStateTimer);
    m_repaint->start();
    m_state->start();
}

CPIDAutoTuneProp::~CPIDAutoTuneProp() {
    m_repaint->stop();
    m_state->stop();
    // Gives back the view's graph before the host is destroyed, as the Settings page does.
    m_graphHost->ClearComponent();
}

// The relay height is no loop setting: Apply neither compares nor writes it. It stays on this page
// until OnStart passes it to StartAutotune.
void CPIDAutoTuneProp::UpdateData(bool save) {
    if (save) ReadNumber(*m_height, m_shownHeight, m_relayHeight);
    else ShowNumber(*m_height, m_shownHeight, m_relayHeight);
}

// The loop's autotune state, read under the connection's lock (released on return, before
// any command goes to the connection). False when the loop is gone.
static bool ReadAutoTuneState(CConnection& connection, const std::string& loop, SAutoTuneState& state) {
    CSingleLock lock(&connection.GetLock(), true);
    return connection.GetPIDList().GetAutoTuneState(loop, state.active, state.results[0], state.results[1],
                                                    state.results[2]) != 0;
}

void CPIDAutoTuneProp::OnStateTimer() {
    SAutoTuneState state;
    bool found = false;
    WithNamedConnection(m_owner.ConnectionName(), [&](CConnection& connection) {
        found = ReadAutoTuneState(connection, m_owner.LoopName(), state);
    });
    // For a missing loop the results, the button and the status keep their last texts.
    if (!found) return;
    for (int i = 0; i < 3; ++i)
        m_results[i]->setText(Q(LoadStringResource(kCalcedP + i) + " " + FormatNumber(state.results[i])));
    m_start->setText(Q(LoadStringResource(state.active ? kStopText : kStartText)));
    m_status->setText(Q(LoadStringResource(state.active ? kRunningStatus : kStoppedStatus)));
}

// One button both starts and stops. The choice follows the state read at the click, not the
// button's caption, which may be as old as the last state tick. TakeValues comes first so that a
// height just typed is the one used.
void CPIDAutoTuneProp::OnStart() {
    m_owner.TakeValues();
    const std::string& loop = m_owner.LoopName();
    WithNamedConnection(m_owner.ConnectionName(), [&](CConnection& connection) {
        SAutoTuneState state;
        if (!ReadAutoTuneState(connection, loop, state)) return;
        if (state.active) connection.StopAutotune(loop);
        else connection.StartAutotune(loop, m_relayHeight);
    });
}

// TakeValues has to come first: the closing UpdateData(false) rewrites the Settings page's
// controls from m_values, and edits not yet read from them would be lost. The gains shown are the
// ones read just before AcceptAutotune was called.
void CPIDAutoTuneProp::OnUseResults() {
    m_owner.TakeValues();
    SAutoTuneState state;
    bool found = false;
    WithNamedConnection(m_owner.ConnectionName(), [&](CConnection& connection) {
        found = ReadAutoTuneState(connection, m_owner.LoopName(), state);
        if (found) connection.AcceptAutotune(m_owner.LoopName());
    });
    if (!found) return;
    const double* results = state.results;
    // After the document lock is released: the Settings page shows the results.
    CPIDMainProp& settings = *m_owner.MainPage();
    settings.m_values.P = results[0];
    settings.m_values.I = results[1];
    settings.m_values.D = results[2];
    settings.UpdateData(false);
}

void CPIDAutoTuneProp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    StretchHost(*this, *m_graphPlace, *m_graphHost);
}

// --- CPIDView --------------------------------------------------------------------------------

CPIDView::CPIDView(QWidget* parent)
    : CFrameView(parent), m_working(std::make_unique<CPID>()),
      m_apply(Named(new CDialogButton(this, ResourceText(0, "A&pply")), kApply, "apply")),
      m_autoStart(Named(new QCheckBox(ResourceText(0, "Auto-Start:"), this), kAutoStart, "autoStart")),
      m_loopName(Named(new QLabel(this), kLoopName, "loopName")),
      m_sheetPlace(Named(new QFrame(this), kSheetPlace, "sheetPlace")) {
    Named(this, kViewId, "pidView");
    // Puts the check mark to the right of its text.
    m_autoStart->setLayoutDirection(Qt::RightToLeft);
    Named(new QLabel(ResourceText(0, "PID Loop:"), this), kCaption, "caption")->setGeometry(7, 7, 60, 20);
    m_loopName->setGeometry(70, 7, 220, 20);
    m_autoStart->setGeometry(300, 6, 95, 20);
    m_apply->setGeometry(400, 4, 75, 23);
    auto* discard = Named(new CDialogButton(this, ResourceText(0, "Dis&card")), kDiscard, "discard");
    discard->setGeometry(481, 4, 75, 23);
    m_sheetPlace->setGeometry(0, 34, 560, 420);
    // The frame serves for its position and size alone: PlaceSheet lays the sheet on it.
    m_sheetPlace->hide();
    // Pressing Apply is itself the consent, so `quiet` skips the question that leaving the view
    // asks.
    connect(m_apply, &QPushButton::clicked, this, [this] { Apply(true); });
    // The page view is asked for through the usual leave check, which asks about edits.
    connect(discard, &QPushButton::clicked, this, [] {
        if (IFrameServices* frame = IFrameServices::Get()) frame->ShowPageView(true);
    });
}

CPIDView::~CPIDView() {
    // The hosts give the graph back before the working copy goes (the pages go later, with
    // the widget base).
    LendGraph(false);
}

void CPIDView::CreateSheet() {
    // LoadLoop calls this at each load; the sheet and its pages are made at the first and reused
    // with new values afterwards.
    if (m_sheet) return;
    m_sheet = new CPropSheetAutoSize(this);
    m_sheet->setObjectName("CPropSheetAutoSize");
    m_sheet->setFocusPolicy(Qt::TabFocus);
    m_main = new CPIDMainProp(*this);
    m_autoTune = new CPIDAutoTuneProp(*this);
    m_event = new CSequenceProp;
    m_event->setObjectName("Event");
    m_sheet->AddPage(m_main, "Settings");
    m_sheet->AddPage(m_autoTune, "AutoTune");
    m_sheet->AddPage(m_event, "Event");
    m_sheet->move(0, 0);
    m_sheet->show();
    // Each page is activated once, and counting down from 2 to 0 leaves Settings in front.
    for (int index = 2; index >= 0; --index) m_sheet->SetActivePage(index);
    m_sheet->update();
}

// Both hosts point at the same graph inside m_working, so they are set and cleared together.
// Before CreateSheet the pages are null and nothing happens, which covers a view destroyed without
// ever loading a loop.
void CPIDView::LendGraph(bool shown) {
    for (CComponentHostWnd* host : {m_main ? m_main->GraphHost() : nullptr,
                                    m_autoTune ? m_autoTune->GraphHost() : nullptr}) {
        if (!host) continue;
        if (shown) host->SetComponent(&m_working->GetGraph());
        else host->ClearComponent();
        host->update();
    }
}

void CPIDView::resizeEvent(QResizeEvent* event) {
    CFrameView::resizeEvent(event);
    PlaceSheet();
}

void CPIDView::PlaceSheet() {
    // A resize can arrive before the first load has made the sheet.
    if (!m_sheet) return;
    m_sheet->PlaceOn(*m_sheetPlace, g_sheetPlaced);
}

void CPIDView::LoadLoop() {
    CreateSheet();
    // Taken back first, because the hosts must not draw the graph while CopyObjectData replaces
    // its contents. It is lent again further down, once the chart window exists.
    LendGraph(false);
    // Read into a loop of its own under the document's locks, and into the working loop
    // outside them: the working loop's graph is drawn, and a draw evaluates its traces
    // under the graph lock, which takes the document's locks inside it.
    CPID read;
    // If the loop is missing or the copy fails, loading ends here: the graph stays taken back and
    // the controls keep what they showed.
    if (!CopyLoop(m_first, m_second, read) || !CopyObjectData(&read, m_working.get())) return;
    // Only the Local connection's loops are changed from here (exact name).
    m_apply->setEnabled(m_first == "Local");
    m_loopName->setText(Q(m_second));
    // Kept as the base for comparison. The pages edit copies of their own, so m_loaded still holds
    // the loaded values when Apply looks for changes to the auto-start and the type.
    m_loaded = m_working->Core().Settings;
    m_bAutoStart = m_loaded.AutoStart != 0;
    m_autoStart->setChecked(m_bAutoStart);
    m_main->m_values = m_loaded;
    m_event->m_strScript = m_loaded.EventScript;
    CGraphComponent& graph = m_working->GetGraph();
    graph.CreateChartWindow();
    LendGraph(true);
    // Cleared after the chart is set up and lent, so that just later changes to the graph count as
    // edits in Apply.
    graph.m_bModified = 0;
    graph.m_strConnection = m_first;
    m_main->SetConnection(m_first);
    m_main->UpdateData(false);
    m_autoTune->UpdateData(false);
    m_event->UpdateData(false);
    PlaceSheet();
}

// Moves the controls' contents into members and sends nothing to the loop. The auto-start box sits
// on the view itself, so it is read even without a sheet.
void CPIDView::TakeValues() {
    m_bAutoStart = m_autoStart->isChecked();
    if (!m_sheet) return;
    m_main->UpdateData(true);
    m_autoTune->UpdateData(true);
    m_event->UpdateData(true);
}

// The graph is taken back before the question is asked. If the user stays, Apply lends it again;
// otherwise the view is left without it.
bool CPIDView::CanLeaveView() {
    LendGraph(false);
    return Apply(false);
}

// Returns whether the view may be left. False comes back in one case: the user was asked and
// answered neither Yes nor No. A loop that no longer exists gives true, and its edits are dropped.
bool CPIDView::Apply(bool quiet) {
    // Loops of linked instances are not edited here.
    if (m_first != "Local" || !m_sheet) return true;
    TakeValues();
    // The comparison is against the loop as it is now, not as it was loaded. With P loaded as 2
    // and since changed to 3 elsewhere, an untouched page still holds 2; that counts as a
    // difference, and applying writes 2.
    CPID fresh;
    if (!CopyLoop(m_first, m_second, fresh)) return true;
    const SPIDSettings& page = m_main->m_values;
    const SPIDSettings& now = fresh.Core().Settings;
    const std::string& script = m_event->m_strScript;
    CGraphComponent& graph = m_working->GetGraph();
    // Numbers are compared exactly, which works because ReadNumber returns the original value for
    // unchanged text. Auto-start and type differ from the rest: they are compared with what was
    // last loaded or applied, so a change made to them elsewhere does not count as an edit here.
    const bool same = now.D == page.D && now.I == page.I && now.LoopInterval == page.LoopInterval &&
                      now.OutMax == page.OutMax && now.OutMin == page.OutMin &&
                      now.OutputChannel == page.OutputChannel && now.P == page.P &&
                      now.PVExpression == page.PVExpression && now.ReverseActing == page.ReverseActing &&
                      now.SPExpression == page.SPExpression && now.SPMax == page.SPMax && now.SPMin == page.SPMin &&
                      now.EventScript == script && now.ResetOnStart == page.ResetOnStart &&
                      now.ResetOnSPChange == page.ResetOnSPChange && !graph.m_bModified &&
                      now.IntLimit == page.IntLimit && (m_loaded.AutoStart != 0) == m_bAutoStart &&
                      m_loaded.PIDType == page.PIDType;
    if (same) return true;
    if (!quiet) {
        const int answer = AskToApplyChanges();
        // No drops the edits and lets the view go; the loop stays as it was.
        if (answer == QMessageBox::No) return true;
        if (answer != QMessageBox::Yes) {
            LendGraph(true);
            return false;
        }
    }
    fresh.SetName(m_second);
    // Just the fields the pages edit are written over the fresh copy, so whatever else the loop
    // holds goes back as it was read a moment ago. A new field on a page has to be added both here
    // and in the comparison above.
    SPIDSettings& s = fresh.Core().Settings;
    s.D = page.D;
    s.I = page.I;
    s.LoopInterval = page.LoopInterval;
    s.OutMax = page.OutMax;
    s.OutMin = page.OutMin;
    s.OutputChannel = page.OutputChannel;
    s.P = page.P;
    s.PVExpression = page.PVExpression;
    s.ReverseActing = page.ReverseActing;
    s.SPExpression = page.SPExpression;
    s.SPMax = page.SPMax;
    s.SPMin = page.SPMin;
    s.EventScript = script;
    s.ResetOnStart = page.ResetOnStart;
    s.ResetOnSPChange = page.ResetOnSPChange;
    s.IntLimit = page.IntLimit;
    s.AutoStart = m_bAutoStart ? 1 : 0;
    s.PIDType = page.PIDType;
    // The graph is edited in the working copy, so its data is copied from there into the loop
    // about to be stored.
    CopyObjectData(&graph, &fresh.GetGraph());
    graph.m_bModified = 0;
    // What is applied is the new base of the next comparison.
    m_loaded.AutoStart = s.AutoStart;
    // Auto-start and type are the two fields compared with m_loaded; the others are compared with
    // a fresh copy at the next Apply and need no update.
    m_loaded.PIDType = s.PIDType;

    WithNamedConnection(m_first, [&](CConnection& connection) {
        {
            // The inner block releases the connection's lock before the list is copied and the
            // command sent; OnStart and OnUseResults likewise hold no connection lock of their own
            // when they call the connection.
            CSingleLock lock(&connection.GetLock(), true);
            connection.GetPIDList().SetFromObject(m_second, fresh);
            connection.GetPIDList().QueueTreeUpdate();
        }
        // The command carries a copy of the whole loop list, not just the edited loop, and the
        // move hands its ownership over. If the copy fails nothing is sent, though the loop in the
        // connection's list has already been set.
        auto list = std::make_unique<CPIDList>();
        if (connection.CopyPIDList(*list)) connection.SendCommand(std::move(list), 0);
    });
    return true;
}

namespace {

// Runs while static objects are initialised. It registers just the way to make the view; the
// lambda creates one when it is called and does not use the document it is given.
const bool g_registered = [] {
    IFrameServices::RegisterViewClass(CPIDView::kViewKind, [](CControlDoc&) { return new CPIDView; });
    return true;
}();

} // namespace
