/*
 * Shows one connection's settings and live status in a form, and sends edits and remote commands
 * to that connection. Loading copies the connection's values into members and from there into the
 * widgets; a timer then refreshes the status lines until Deactivate stops it. Leaving goes through
 * ApplyChanges, which may ask the user and can keep the view open. No connection pointer is held
 * between calls: each access looks the connection up again by name, and message boxes open with no
 * document lock held.
 */
#include "document/ui/connection_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "channels/v_connection.h"
#include "core/object_clone.h"
#include "core/resource_text.h"
#include "core/section_lock.h"
#include "core/string_ops.h"
#include "core/time_text.h"
#include "devices/device_windows.h"
#include "document/command_generic.h"
#include "document/command_settings.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/link_client.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "shell/frame_services.h"

namespace {

constexpr const char* kPleaseConfirm = "Please Confirm:";

// Runs the action on the named connection under the document lock; false when there is
// no document or no such connection.
template <class Fn> bool OnConnection(const std::string& name, Fn fn) {
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return false;
    CConnectionList& list = document->GetConnectionList();
    CSingleLock lock(&list.GetLock(), true);
    CConnection* connection = nullptr;
    if (!list.FindConnection(name, connection)) return false;
    // The list lock is held while fn runs. Callers copy out what they need and update widgets or
    // open windows after the return.
    fn(*connection, list);
    return true;
}

bool IsVirtual(CConnection& connection) { return dynamic_cast<CVConnection*>(&connection) != nullptr; }

void ShowPageView() {
    if (IFrameServices* frame = IFrameServices::Get()) frame->ShowPageView(false);
}

} // namespace

CConnectionView::CConnectionView(QWidget* parent) : CFrameView(parent) {
    Named(this, kViewId, "connectionView");
    const auto label = [this](int id, const char* name, const QString& text = {}) {
        return Named(new QLabel(text, this), id, name);
    };
    const auto button = [this](int id, const char* name, const QString& text) {
        auto* made = Named(new CDialogButton(this, text), id, name);
        // In a dialog, Qt lets Enter press an auto-default button; switched off, Enter in the
        // history field does not set off a command.
        made->setAutoDefault(false);
        return made;
    };
    m_name = label(kName, "name");
    m_address = label(kAddress, "address");
    m_full = label(kFull, "fullStream");
    m_default = Named(new QCheckBox(ResourceText(kViewId, "&Default?"), this), kDefault, "default");
    m_historyLabel = label(kHistoryLabel, "historyLabel", "&Maximum History Length:");
    m_history = Named(new QLineEdit(this), kHistory, "history");
    // The upper limit is the largest signed 32-bit value, so accepted text always fits the toUInt
    // in ReadForm. An empty field reads as 0 there.
    m_history->setValidator(new QIntValidator(0, 2147483647, m_history));
    // The buddy link makes the label's & shortcut move the focus to the edit field.
    m_historyLabel->setBuddy(m_history);
    const char* statusNames[4] = {"status1", "status2", "status3", "status4"};
    // The ids are computed as kStatus1 to kStatus1 + 3, so those four values must stay consecutive
    // and free for these labels.
    for (int i = 0; i < 4; ++i)
        m_status[i] = label(kStatus1 + i, statusNames[i], "Status:");
    m_deviceVersions = button(kDeviceVersions, "deviceVersions", "Device &Versions");
    m_reset = button(kReset, "reset", "&Reset Connection");
    m_apply = button(kApply, "apply", "A&pply");
    m_discard = button(kDiscard, "discard", "Dis&card");
    m_capture = button(kCapture, "capture", "Ca&pture");
    m_reboot = button(kReboot, "reboot", "Reboot");
    m_shutdown = button(kShutdown, "shutdown", "Shutdown");

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(ResourceText(kViewId, "Connection Name:"), this), 0, 0);
    form->addWidget(m_name, 0, 1);
    form->addWidget(new QLabel(ResourceText(kViewId, "Address:"), this), 1, 0);
    form->addWidget(m_address, 1, 1);
    form->addWidget(new QLabel(ResourceText(kViewId, "Full Stream?"), this), 2, 0);
    form->addWidget(m_full, 2, 1);
    form->addWidget(m_default, 3, 0, 1, 2);
    form->addWidget(m_historyLabel, 4, 0);
    form->addWidget(m_history, 4, 1);
    for (int i = 0; i < 4; ++i)
        form->addWidget(m_status[i], 5 + i, 0, 1, 3);
    form->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    for (CDialogButton* b : {m_apply, m_discard, m_reset, m_deviceVersions, m_capture, m_reboot, m_shutdown})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch(1);

    m_timer = new QTimer(this);
    Named(m_timer, kStatusTimer, "statusTimer");
    m_timer->setInterval(kStatusPeriod);
    connect(m_timer, &QTimer::timeout, this, &CConnectionView::OnTimer);
    // Connected to clicked rather than toggled: setChecked in FillForm does not emit clicked, so
    // loading a connection cannot change the default connection.
    connect(m_default, &QCheckBox::clicked, this, &CConnectionView::OnDefaultClicked);
    connect(m_reset, &QPushButton::clicked, this, &CConnectionView::OnResetConnection);
    connect(m_reboot, &QPushButton::clicked, this, &CConnectionView::OnReboot);
    connect(m_shutdown, &QPushButton::clicked, this, &CConnectionView::OnShutdown);
    connect(m_discard, &QPushButton::clicked, this, &CConnectionView::OnDiscard);
    connect(m_apply, &QPushButton::clicked, this, &CConnectionView::OnApply);
    connect(m_deviceVersions, &QPushButton::clicked, this, &CConnectionView::OnDeviceVersions);
}

CConnectionView::~CConnectionView() = default;

void CConnectionView::LoadView() {
    // This name is the key for the later lookups; m_strName is only the text on display.
    m_strConnectionName = m_first;
    LoadConnection();
}

void CConnectionView::FillForm() {
    m_name->setText(m_strName);
    m_address->setText(m_strAddress);
    m_full->setText(m_strFull);
    m_default->setChecked(m_bDefault != 0);
    m_history->setText(QString::number(m_nHistoryLength));
    for (int i = 0; i < 4; ++i)
        m_status[i]->setText(m_strStatus[i]);
}

void CConnectionView::ReadForm() {
    m_bDefault = m_default->isChecked() ? 1 : 0;
    m_nHistoryLength = m_history->text().toUInt();
}

void CConnectionView::LoadConnection() {
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return;
    // A Discard from an earlier visit must not make ApplyChanges skip the edits of this one.
    m_bDiscard = 0;
    FillForm();
    bool isVirtual = false;
    const bool found = OnConnection(m_strConnectionName, [&](CConnection& connection, CConnectionList& list) {
        m_strAddress = QString::fromStdString(connection.GetAddress());
        m_strFull = connection.GetFull() ? "Yes" : "No";
        m_strName = QString::fromStdString(connection.GetName());
        m_bDefault = IsSameName(connection.GetName(), list.GetDefaultConnectionName()) ? 1 : 0;
        m_nHistoryLength = connection.GetHistoryLength();
        isVirtual = IsVirtual(connection);
    });
    // With no such connection the buttons and the timer are left as they were.
    if (!found) return;
    // A virtual connection has no link to report on and nothing to apply here, so its controls are
    // hidden. The timer still starts below, but OnTimer returns early for it and the cleared
    // status lines stay empty.
    if (isVirtual) {
        for (QString& line : m_strStatus)
            line.clear();
        for (QWidget* hidden : std::initializer_list<QWidget*>{m_deviceVersions, m_apply, m_discard, m_historyLabel,
                                                              m_history, m_capture, m_reset, m_reboot, m_shutdown})
            hidden->hide();
        m_strFull = "N/A";
        m_strAddress = "Static";
    } else {
        for (QWidget* shown : std::initializer_list<QWidget*>{m_deviceVersions, m_apply, m_discard, m_historyLabel,
                                                             m_history})
            shown->show();
        m_capture->hide();
        // Reset, Reboot and Shutdown are offered for connections other than "Local". Visibility is
        // set both ways because the same widgets serve one connection after another.
        const bool local = IsSameName(m_strConnectionName, "Local");
        for (QWidget* remoteOnly : {static_cast<QWidget*>(m_reset), static_cast<QWidget*>(m_reboot),
                                    static_cast<QWidget*>(m_shutdown)})
            remoteOnly->setVisible(!local);
    }
    // The lookup above filled only the members; the widgets get the new values here, after the
    // lock is released.
    FillForm();
    // The buttons close up over the hidden ones at once.
    layout()->activate();
    m_timer->start();
    // Called directly so that the status appears at once instead of after the first kStatusPeriod.
    OnTimer();
}

bool CConnectionView::Deactivate() {
    // The question in ApplyChanges runs its own event loop, in which a running timer would go on
    // firing.
    m_timer->stop();
    if (ApplyChanges(false)) return true;
    // The view stays, and keeps its status fresh.
    m_timer->start();
    return false;
}

void CConnectionView::ResumeView() { m_timer->start(); }

// True means the view may be left: nothing to apply, the user said No, or the change was handed
// on. False comes only from a question left without Yes or No.
bool CConnectionView::ApplyChanges(bool withoutConfirmation) {
    if (m_bDiscard) return true;
    ReadForm();
    bool changed = false;
    const bool found = OnConnection(m_strConnectionName, [&](CConnection& connection, CConnectionList&) {
        // Only the history length counts as a pending edit, since the Default box acts when
        // clicked. With 500 stored, 500 in the field asks nothing and 800 leads to the question.
        changed = !IsVirtual(connection) && connection.GetHistoryLength() != m_nHistoryLength;
    });
    if (!found || !changed) return true;
    if (!withoutConfirmation) {
        const int answer = Ask("ApplyQuestion", "Do you wish to apply your changes?",
                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::No) return true;
        if (answer != QMessageBox::Yes) return false;
    }
    // Looked up a second time because the connection may have gone while the question was open;
    // then nothing is sent and the view may still be left.
    OnConnection(m_strConnectionName, [&](CConnection& connection, CConnectionList&) {
        connection.SetHistoryLength(m_nHistoryLength);
        CCommandSettings* copy = nullptr;
        {
            // The settings are copied under the connection's own lock, which is released before
            // SendCommand. The command then owns a separate object; if the copy fails, nothing is
            // sent.
            CSingleLock lock(&connection.GetLock(), true);
            if (!CloneObject(&connection.GetSettings(), copy)) return;
        }
        // The Local connection applies it at once; a linked one sends it to its instance.
        connection.SendCommand(std::unique_ptr<CBroadcastable>(copy), 0);
    });
    return true;
}

void CConnectionView::OnTimer() {
    bool shown = false, connected = false, received = false;
    std::shared_ptr<CLinkClient> client;
    OnConnection(m_strConnectionName, [&](CConnection& connection, CConnectionList&) {
        // Leaving before shown is set makes the rest of OnTimer skip the labels, just as for a
        // connection that is not found.
        if (IsVirtual(connection)) return;
        shown = true;
        connected = connection.IsConnected() != 0;
        if (!connected) return;
        // The shared pointer keeps the client alive after the document lock is released, while its
        // counters are read below.
        client = connection.GetLinkClient();
        // The connection's lock is taken inside the document lock, as in ApplyChanges; keep that
        // order to avoid a deadlock.
        CSingleLock lock(&connection.GetLock(), true);
        received = connection.GetSettings().GetReceived() != 0;
    });
    if (!shown) return;
    for (QString& line : m_strStatus)
        line.clear();
    if (connected) {
        m_strStatus[0] = "Connected";
        // The client's counters are atomic: read without any lock.
        if (client) {
            m_strStatus[1] = QString("%1 Packets Sent").arg(client->GetPacketsSent());
            m_strStatus[2] = QString("%1 Packets Received").arg(client->GetPacketsReceived());
            m_strStatus[3] = "Last packet received at " +
                             QString::fromStdString(FormatTimeStamp(client->GetLastReceiveTime(), true));
        }
        // Being connected is not enough to enable Reboot: settings must have been received too,
        // and until then the button keeps its present state.
        if (received) m_reboot->setEnabled(true);
        m_deviceVersions->setEnabled(true);
    } else {
        m_strStatus[0] = "NOT Connected";
        m_reboot->setEnabled(false);
        m_deviceVersions->setEnabled(false);
    }
    for (int i = 0; i < 4; ++i)
        m_status[i]->setText(m_strStatus[i]);
}

void CConnectionView::OnDefaultClicked() {
    ReadForm();
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return;
    // Clearing the box does not leave the list without a default: it names "V" instead of this
    // connection.
    document->GetConnectionList().SetDefaultConnection(m_bDefault ? m_strConnectionName : std::string("V"));
}

void CConnectionView::OnResetConnection() {
    ReadForm();
    CControlDoc* document = nullptr;
    if (GetDocument(document)) document->GetConnectionList().ResetConnection(m_strConnectionName);
}

void CConnectionView::AskAndSend(int operation, const char* first, const char* second, const QString& name) {
    // Both questions need a Yes, and the command is created only after the second. The suffix
    // gives the second box an object name of its own, such as "RebootQuestionAgain".
    if (Ask(name, first, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) return;
    if (Ask(name + "Again", second, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) return;
    auto command = std::make_unique<CCommandGeneric>(operation);
    // When the connection is gone the command goes with the pointer.
    OnConnection(m_strConnectionName,
                 [&](CConnection& connection, CConnectionList&) { connection.SendCommand(std::move(command), 0); });
}

void CConnectionView::OnReboot() {
    AskAndSend(CCommandGeneric::kReboot, "Are you sure you wish to reboot the remote computer?",
               "Are you ABSOLUTELY sure you wish to reboot the remote computer?", "RebootQuestion");
}

void CConnectionView::OnShutdown() {
    AskAndSend(CCommandGeneric::kShutdown, "Are you sure you wish to shutdown the remote computer?",
               "Are you ABSOLUTELY sure you wish to shutdown the remote computer?", "ShutdownQuestion");
}

void CConnectionView::OnDiscard() {
    // Set before the page view is requested, so that a Deactivate on the way out finds the flag
    // and ApplyChanges returns without asking.
    m_bDiscard = 1;
    ShowPageView();
}

void CConnectionView::OnApply() {
    // The result can be ignored: with the question skipped, ApplyChanges has no path that returns
    // false.
    ApplyChanges(true);
    ShowPageView();
}

void CConnectionView::OnDeviceVersions() {
    CDeviceWindows* windows = GetDeviceWindows();
    if (!windows) return;
    // The lines are copied out under the document lock so that the window can be shown without
    // holding it.
    std::vector<std::string> lines;
    if (!OnConnection(m_strConnectionName,
                      [&](CConnection& connection, CConnectionList&) { lines = connection.GetDriverVersionLines(); }))
        return;
    // Shown once the document lock is released.
    windows->ShowDriverVersions(lines);
}

int CConnectionView::Ask(const QString& name, const QString& text, int buttons) {
    QMessageBox box(QMessageBox::Question, kPleaseConfirm, text, QMessageBox::StandardButtons(buttons), this);
    box.setObjectName(name);
    // For plain Yes/No questions, such as reboot and shutdown, Enter means No. A box with Cancel
    // keeps the default button that Qt chooses.
    if (!(buttons & QMessageBox::Cancel)) box.setDefaultButton(QMessageBox::No);
    return box.exec();
}
