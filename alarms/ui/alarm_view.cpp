/*
 * Edits one alarm of a connection in a sheet of four pages. LoadView copies the alarm into the
 * page fields, and UpdateData shows them in the controls. ApplyChanges goes the other way: it
 * compares the fields with a fresh copy of the alarm and, if they differ, stores the result and
 * sends the new list through the connection. The Apply button and the check made on leaving the
 * view both end in ApplyChanges. m_first names the connection and m_second the alarm.
 */
#include "alarms/ui/alarm_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <memory>

#include "alarms/alarm.h"
#include "alarms/alarm_list.h"
#include "core/registry_settings.h"
#include "core/string_table.h"
#include "document/connection.h"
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

// UpdateData looks the priority up in the combo box by its text, so these words must equal those
// PriorityToText returns; a text that is not found leaves the box with nothing selected.
constexpr const char* kPriorities[] = {"Log", "Advisory", "Warning", "Critical"};
// The index is shared: LoadView and ApplyChanges also treat page 0 as fire, 1 as reset and 2 as
// acknowledge.
constexpr const char* kEventTitles[] = {"Fire Event", "Reset Event", "Ack Event"};
// ApplyChanges stores a sound under these two names and OnPriorityChanged reads it back.
constexpr const char* kDefaultWarningSound = "DefaultWarningSound";
constexpr const char* kDefaultCriticalSound = "DefaultCriticalSound";

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The alarm named `alarm` of the named connection copied into `copy`, under the document
// lock and the connection's; false when either is missing.
bool CopyAlarm(const std::string& connection, const std::string& alarm, CAlarm& copy) {
    bool copied = false;
    WithNamedConnection(connection, [&](CConnection& found) {
        // Taken inside the callback, so the document lock comes first and the connection's second.
        // ApplyChanges nests them the same way; taking them in the opposite order elsewhere could
        // deadlock.
        CSingleLock connectionLock(&found.GetLock(), true);
        copied = found.GetAlarmList().CopyAlarmByName(alarm, copy) != 0;
    });
    return copied;
}

// Whether the sheet has been placed on its frame control: once for the whole program.
bool g_sheetPlaced = false;

} // namespace

// --- CAlarmMainProp --------------------------------------------------------------------------

CAlarmMainProp::CAlarmMainProp(QWidget* parent)
    : QWidget(parent), m_condition(Named(new CExpressionEdit(this), kCondition, "condition")),
      m_resetCondition(Named(new CExpressionEdit(this), kResetCondition, "resetCondition")),
      m_description(Named(new QLineEdit(this), kDescription, "description")),
      m_priority(Named(new QComboBox(this), kPriority, "priority")),
      m_sound(Named(new QLineEdit(this), kSound, "sound")),
      m_enabled(Named(new QCheckBox(ResourceText(0, "&Enabled?"), this), kEnabled, "enabled")),
      m_help(Named(new QPlainTextEdit(this), kHelp, "help")) {
    Named(this, kPageId, "alarm");
    for (const char* priority : kPriorities) m_priority->addItem(priority);
    for (CExpressionEdit* box : {m_condition, m_resetCondition}) {
        box->m_bSingleLine = true;
        box->m_bEnterIsText = true;
        box->Initialize(true);
        box->SetFormater(&m_formater);
        box->setFixedHeight(m_description->sizeHint().height() + 4);
    }
    auto* browse = Named(new CDialogButton(this, ResourceText(0, "&Browse")), kBrowse, "browse");
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // activated fires on a choice by the user and not when UpdateData sets the index, so loading
    // an alarm does not replace its sound.
    connect(m_priority, &QComboBox::activated, this, [this] { OnPriorityChanged(); });

    auto* layout = new QGridLayout(this);
    const auto label = [&](const char* text, QWidget* buddy, int row) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        layout->addWidget(l, row, 0);
    };
    label("&Condition:", m_condition, 0);
    layout->addWidget(m_condition, 0, 1, 1, 2);
    label("&Reset Condition:", m_resetCondition, 1);
    layout->addWidget(m_resetCondition, 1, 1, 1, 2);
    label("&Description:", m_description, 2);
    layout->addWidget(m_description, 2, 1, 1, 2);
    label("&Priority:", m_priority, 3);
    layout->addWidget(m_priority, 3, 1);
    layout->addWidget(m_enabled, 3, 2);
    label("&Alarm Sound:", m_sound, 4);
    layout->addWidget(m_sound, 4, 1);
    layout->addWidget(browse, 4, 2);
    label("He&lp:", m_help, 5);
    layout->addWidget(m_help, 5, 1, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(5, 1);
}

CAlarmMainProp::~CAlarmMainProp() {
    // The boxes go with the widget base, after the formatter they point at.
    m_condition->SetFormater(nullptr);
    m_resetCondition->SetFormater(nullptr);
}

// Copies everything one way, with no merging. A caller that changes one field must save first and
// show afterwards, or text typed since the last save is lost.
void CAlarmMainProp::UpdateData(bool save) {
    if (save) {
        m_strCondition = m_condition->GetText();
        m_strResetCondition = m_resetCondition->GetText();
        m_strDescription = S(m_description->text());
        m_strPriority = S(m_priority->currentText());
        m_strSound = S(m_sound->text());
        m_bEnabled = m_enabled->isChecked();
        m_strHelp = S(m_help->toPlainText());
        return;
    }
    m_condition->SetText(m_strCondition.c_str());
    m_resetCondition->SetText(m_strResetCondition.c_str());
    m_description->setText(Q(m_strDescription));
    m_priority->setCurrentIndex(m_priority->findText(Q(m_strPriority)));
    m_sound->setText(Q(m_strSound));
    m_enabled->setChecked(m_bEnabled);
    m_help->setPlainText(Q(m_strHelp));
}

void CAlarmMainProp::SetConnection(const std::string& connection) {
    m_formater.LoadKeywords();
    for (CExpressionEdit* box : {m_condition, m_resetCondition}) {
        box->m_nCompletionSources = CExpressionEdit::kListVariables | CExpressionEdit::kListFunctions;
        box->m_strConnection = connection;
    }
}

void CAlarmMainProp::OnBrowse() {
    // Keeps the edits made so far and gives the dialog the current sound as its starting path.
    UpdateData(true);
    const QString chosen = QFileDialog::getOpenFileName(this, {}, Q(m_strSound), "Wave Files (*.wav)");
    if (chosen.isEmpty()) return;
    m_strSound = S(chosen.left(500));
    UpdateData(false);
}

void CAlarmMainProp::OnPriorityChanged() {
    UpdateData(true);
    // Warning and Critical alarms propose the sound last applied to one of their kind.
    const int32_t priority = PriorityFromText(m_strPriority);
    // The proposal replaces the text in the sound box; for Log and Advisory the sound stays as it
    // is.
    if (priority == kAlarmCritical) m_strSound = GetRegistryString(kDefaultCriticalSound, "", "");
    else if (priority == kAlarmWarning) m_strSound = GetRegistryString(kDefaultWarningSound, "", "");
    UpdateData(false);
}

// --- CAlarmView ------------------------------------------------------------------------------

CAlarmView::CAlarmView(QWidget* parent)
    : CFrameView(parent), m_apply(Named(new CDialogButton(this, ResourceText(0, "A&pply")), kApply, "apply")),
      m_alarmName(Named(new QLabel(this), kAlarmName, "alarmName")),
      m_sheetPlace(Named(new QFrame(this), kSheetPlace, "sheetPlace")) {
    Named(this, kViewId, "alarmView");
    Named(new QLabel(ResourceText(0, "Alarm:"), this), kCaption, "caption")->setGeometry(7, 7, 40, 20);
    m_alarmName->setGeometry(50, 7, 340, 20);
    m_apply->setGeometry(400, 4, 75, 23);
    auto* discard = Named(new CDialogButton(this, ResourceText(0, "Dis&card")), kDiscard, "discard");
    discard->setGeometry(481, 4, 75, 23);
    m_sheetPlace->setGeometry(0, 34, 560, 380);
    // The hidden frame only marks the area that PlaceSheet hands to the sheet.
    m_sheetPlace->hide();
    // The button applies without a question; the question belongs to leaving the view, through
    // CanLeaveView.
    connect(m_apply, &QPushButton::clicked, this, [this] { ApplyChanges(true); });
    // The page view is asked for through the usual leave check, which asks about edits.
    connect(discard, &QPushButton::clicked, this, [] {
        if (IFrameServices* frame = IFrameServices::Get()) frame->ShowPageView(true);
    });
}

CAlarmView::~CAlarmView() = default;

void CAlarmView::CreatePages() {
    // SetUpView and LoadView both call this, so a second call must not build the pages again.
    if (m_sheet) return;
    m_sheet = new CPropSheetAutoSize(this);
    m_sheet->setObjectName("CPropSheetAutoSize");
    m_sheet->setFocusPolicy(Qt::TabFocus);
    m_main = new CAlarmMainProp;
    m_sheet->AddPage(m_main, "Main");
    for (int i = 0; i < 3; ++i) {
        m_events[i] = new CSequenceProp;
        m_events[i]->setObjectName(kEventTitles[i]);
        m_sheet->AddPage(m_events[i], kEventTitles[i]);
    }
    m_sheet->move(0, 0);
    m_sheet->show();
    // Activates each page once, counting down so that Main, page 0, is the one left active.
    for (int index = 3; index >= 0; --index) m_sheet->SetActivePage(index);
    m_sheet->update();
}

void CAlarmView::resizeEvent(QResizeEvent* event) {
    CFrameView::resizeEvent(event);
    PlaceSheet();
}

void CAlarmView::PlaceSheet() {
    // A resize can arrive before CreatePages has run.
    if (!m_sheet) return;
    m_sheet->PlaceOn(*m_sheetPlace, g_sheetPlaced);
}

void CAlarmView::LoadView() {
    CreatePages();
    m_main->SetConnection(m_first);
    CAlarm alarm;
    // CopyAlarm releases its locks before it returns, so the controls are filled from the copy
    // without holding them.
    const bool found = CopyAlarm(m_first, m_second, alarm);
    // Only the Local connection's alarms are changed from here (exact name).
    m_apply->setEnabled(m_first == "Local");
    if (found) {
        m_main->m_strDescription = alarm.Description;
        m_main->m_strHelp = alarm.Help;
        m_main->m_strPriority = PriorityToText(alarm.Priority);
        m_main->m_strResetCondition = alarm.ResetCondition;
        m_main->m_bEnabled = alarm.Enabled != 0;
        m_main->m_strCondition = alarm.Condition;
        m_main->m_strSound = alarm.Sound;
        // The pointers follow the order of m_events, so that one loop fills the three event pages.
        const std::string* codes[] = {&alarm.FireEventCode, &alarm.ResetEventCode, &alarm.AckEventCode};
        for (int i = 0; i < 3; ++i) m_events[i]->m_strScript = *codes[i];
        m_alarmName->setText(Q(m_second));
        // The fields must be filled before this call, because it pushes them into the controls.
        m_main->UpdateData(false);
        for (CSequenceProp* page : m_events) page->UpdateData(false);
    }
    PlaceSheet();
}

// Needs the pages: m_main and m_events are null until CreatePages has run, which is why
// ApplyChanges tests m_sheet before calling this.
void CAlarmView::TakePages() {
    m_main->UpdateData(true);
    for (CSequenceProp* page : m_events) page->UpdateData(true);
}

bool CAlarmView::ApplyChanges(bool noPrompt) {
    // True tells CanLeaveView that the view may go. The connection name is tested here as well as
    // in LoadView, because leaving the view gets here without the Apply button.
    if (m_first != "Local" || !m_sheet) return true;
    TakePages();
    CAlarm alarm;
    // The alarm may have been deleted since it was loaded; there is then nothing to update and the
    // view may be left.
    if (!CopyAlarm(m_first, m_second, alarm)) return true;
    const CAlarmMainProp& page = *m_main;
    const int32_t priority = PriorityFromText(page.m_strPriority);
    const std::string& fire = m_events[0]->m_strScript;
    const std::string& reset = m_events[1]->m_strScript;
    const std::string& ack = m_events[2]->m_strScript;
    // Priority is compared as a code and Enabled as a flag, so a stored Enabled of 5 with the box
    // ticked counts as unchanged. It becomes 1 once some other edit is applied.
    const bool same = alarm.Condition == page.m_strCondition && alarm.Description == page.m_strDescription &&
                      alarm.Help == page.m_strHelp && alarm.Priority == priority &&
                      alarm.ResetCondition == page.m_strResetCondition &&
                      (alarm.Enabled != 0) == page.m_bEnabled && alarm.Sound == page.m_strSound &&
                      alarm.FireEventCode == fire && alarm.ResetEventCode == reset && alarm.AckEventCode == ack;
    if (same) return true;
    if (!noPrompt) {
        const int answer = AskToApplyChanges();
        // No drops the edits and lets the view go; an answer other than Yes or No keeps it open.
        if (answer == QMessageBox::No) return true;
        if (answer != QMessageBox::Yes) return false;
    }
    // The copy keeps its state and times: a fired alarm stays fired.
    alarm.SetName(m_second);
    alarm.Condition = page.m_strCondition;
    alarm.Description = page.m_strDescription;
    alarm.Enabled = page.m_bEnabled ? 1 : 0;
    alarm.Help = page.m_strHelp;
    alarm.Priority = priority;
    alarm.ResetCondition = page.m_strResetCondition;
    alarm.Sound = page.m_strSound;
    alarm.FireEventCode = fire;
    alarm.ResetEventCode = reset;
    alarm.AckEventCode = ack;
    // The sound last applied to a Warning or Critical alarm is proposed for the next one.
    if (priority == kAlarmWarning) SetRegistryString(alarm.Sound, kDefaultWarningSound, "");
    else if (priority == kAlarmCritical) SetRegistryString(alarm.Sound, kDefaultCriticalSound, "");

    WithNamedConnection(m_first, [&](CConnection& connection) {
        {
            // The enclosing braces end this lock before the list is copied and sent below.
            CSingleLock connectionLock(&connection.GetLock(), true);
            connection.GetAlarmList().AddOrUpdateAlarm(alarm);
            connection.GetAlarmList().QueueTreeUpdate();
        }
        // SendCommand takes ownership of a separate list, so the command does not depend on the
        // one the connection keeps and may go on changing.
        auto list = std::make_unique<CAlarmList>();
        if (connection.CopyAlarmList(*list)) connection.SendCommand(std::move(list), 0);
    });
    return true;
}

namespace {

// Initialising this constant runs the registration during static initialisation; its value is not
// used. The inner lambda is the factory for views of kViewKind and hands a new view, created
// without a parent, to its caller.
const bool g_registered = [] {
    IFrameServices::RegisterViewClass(CAlarmView::kViewKind, [](CControlDoc&) { return new CAlarmView; });
    return true;
}();

} // namespace
