/*
 * Monitors one port, fixed at construction, in a window of its own with a send box. A timer calls
 * Drain, which moves the monitor's queued entries into a plain-text log capped in length. The
 * check boxes are the source of the display modes: SaveControls pushes them to the monitor and to
 * the same registry settings that the monitor bar uses. Closing only hides the window, so the port
 * stays watched and the timer keeps draining until the dialog is destroyed.
 */
#include "comm/ui/comm_monitor_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/object_registry.h"
#include "core/registry_settings.h"
#include "core/resource_text.h"
#include "shell/control_id.h"

namespace {

constexpr double kDialogQuietGap = 0.1;
constexpr int kDrainMs = 250;

// Auto-default is switched off so that Enter goes to the send button, which showEvent makes the
// default.
QPushButton* Button(QWidget* parent, const char* text) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

QCheckBox* Check(QWidget* parent, int id, const char* name, const char* text) {
    return Named(new QCheckBox(text, parent), id, name);
}

} // namespace

CCommMonitorDialog::CCommMonitorDialog(uint64_t portId, QWidget* parent)
    : QDialog(parent), m_nPort(portId), m_monitor(std::make_unique<CCommTrafficMonitor>(CCommTrafficMonitor::EDisplay::kDialog, kDialogQuietGap)),
      m_output(new QLineEdit(this)), m_send(Named(Button(this, ResourceText(0, "&Send")), kSend, "send")),
      m_code(Check(this, kAsciiCodes, "asciiCodes", ResourceText(0, "Display all chars as ASCII codes"))),
      m_hex(Check(this, kHexCodes, "hexCodes", ResourceText(0, "Display codes in Hex"))),
      m_time(Check(this, kShowTime, "showTime", ResourceText(0, "Display Time of Tx/Rx"))),
      m_newLine(Check(this, kNewLine, "newLine", ResourceText(0, "New line on CR or LF"))),
      m_pause(Named(Button(this, ResourceText(0, "&Pause")), kPause, "pause")), m_log(new QPlainTextEdit(this)), m_timer(new QTimer(this)) {
    Named(this, kDialogId, "commMonitor");
    setModal(false);
    setWindowTitle(ResourceText(28197, "Monitor"));
    Named(m_output, kOutput, "output");
    Named(m_log, kLog, "log");
    m_log->setReadOnly(true);
    m_log->setMinimumSize(420, 240);
    QPushButton* close = Named(Button(this, ResourceText(28197, "Close")), kOkButton, "close");

    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(new QLabel(ResourceText(28197, "Output String:"), this));
    sendRow->addWidget(m_output, 1);
    sendRow->addWidget(m_send);
    auto* modes = new QGridLayout;
    modes->addWidget(m_code, 0, 0);
    modes->addWidget(m_hex, 0, 1);
    modes->addWidget(m_time, 1, 0);
    modes->addWidget(m_newLine, 1, 1);
    modes->addWidget(m_pause, 0, 2);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sendRow);
    layout->addWidget(new QLabel(ResourceText(28197, "Port monitor:"), this));
    layout->addLayout(modes);
    layout->addWidget(m_log, 1);
    layout->addLayout(closeRow);

    connect(m_send, &QPushButton::clicked, this, &CCommMonitorDialog::OnSend);
    connect(m_pause, &QPushButton::clicked, this, [this] {
        m_bPaused = !m_bPaused;
        SaveControls();
    });
    // The clicked signal comes from the user and not from setChecked, so LoadControls can set the
    // boxes one by one without a half-loaded set being saved.
    for (QCheckBox* box : {m_code, m_hex, m_time, m_newLine})
        connect(box, &QCheckBox::clicked, this, [this] { SaveControls(); });
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    connect(m_timer, &QTimer::timeout, this, &CCommMonitorDialog::Drain);

    // Loading must come before SaveControls, or the fresh, unticked boxes would overwrite the
    // stored modes. The closing SaveControls is what hands the loaded modes to the monitor.
    LoadControls();
    m_monitor->SetAttached(true);
    m_monitor->Watch(m_nPort);
    SaveControls();
}

CCommMonitorDialog::~CCommMonitorDialog() {
    // The timer stops first, so no drain follows once the monitor is detached.
    m_timer->stop();
    m_monitor->SetAttached(false);
    m_monitor->Watch(0);
}

void CCommMonitorDialog::LoadControls() {
    m_code->setChecked(GetRegistryNumber("CommASCIICodeMode", 0, "") != 0);
    m_hex->setChecked(GetRegistryNumber("CommHexMode", 0, "") != 0);
    m_time->setChecked(GetRegistryNumber("CommDisplayTimeMode", 0, "") != 0);
    m_newLine->setChecked(GetRegistryNumber("CommNewLineMode", 0, "") != 0);
    m_pause->setText(m_bPaused ? ResourceText(28197, "Resume") : ResourceText(28197, "Pause"));
    if (m_nPort) setWindowTitle(QString::fromStdString(ResourceText(28197, "Monitor: ") + CObjectRegistry::GetObjectName(m_nPort)));
}

// Applies all four modes at once, whichever control was clicked, and stores them. It also
// refreshes the pause button's text and looks the port's name up again, so the title picks up a
// changed name.
void CCommMonitorDialog::SaveControls() {
    STrafficModes modes;
    modes.code = m_code->isChecked();
    modes.hex = m_hex->isChecked();
    modes.time = m_time->isChecked();
    modes.newLine = m_newLine->isChecked();
    m_monitor->SetModes(modes);
    SetRegistryNumber(modes.code, "CommASCIICodeMode", "");
    SetRegistryNumber(modes.hex, "CommHexMode", "");
    SetRegistryNumber(modes.time, "CommDisplayTimeMode", "");
    SetRegistryNumber(modes.newLine, "CommNewLineMode", "");
    m_pause->setText(m_bPaused ? ResourceText(28197, "Resume") : ResourceText(28197, "Pause"));
    if (m_nPort) setWindowTitle(QString::fromStdString(ResourceText(28197, "Monitor: ") + CObjectRegistry::GetObjectName(m_nPort)));
}

void CCommMonitorDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Enter in the output box sends.
    m_send->setDefault(true);
    m_send->setFocus(Qt::OtherFocusReason);
    // The timer survives hiding, so showing the window again must not restart a running interval.
    if (!m_timer->isActive()) m_timer->start(kDrainMs);
}

void CCommMonitorDialog::Drain() {
    // While paused nothing is taken, so entries stay with the monitor until the user resumes.
    if (m_bPaused) return;
    const size_t count = m_monitor->Take(m_taken);
    if (!count) return;
    std::string added;
    // Joining the entries first means the log is rewritten once per drain, and a CR LF split
    // between two entries still becomes one line break.
    for (size_t i = 0; i < count; ++i) added += m_taken[i].text;
    QString text = m_log->toPlainText();
    QString more = QString::fromLatin1(added.data(), static_cast<qsizetype>(added.size()));
    more.replace("\r\n", "\n");
    text += more;
    // Keeps the newest characters: text that is 300 over the limit loses its first 300.
    if (text.size() > kMaxLogCharacters) text = text.right(kMaxLogCharacters);
    m_log->setPlainText(text);
    // The end of the traffic in view.
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

// Sends the box's text after decoding its typed escapes. The box is not cleared, so the same
// string can be sent again; of the possible results, only a busy port is reported.
void CCommMonitorDialog::OnSend() {
    SaveControls();
    if (m_monitor->Send(DecodeTypedEscapes(m_output->text().toStdString())) == CCommTrafficMonitor::ESend::kBusy)
        ShowBusyMessage();
}

void CCommMonitorDialog::ShowBusyMessage() {
    QMessageBox box(QMessageBox::Warning, "Kelvara", "Unable to send!  Port is busy.", QMessageBox::Ok, this);
    box.setObjectName("BusyMessage");
    box.exec();
}
