/*
 * Shows a port's traffic in a coloured log and sends typed lines to that port. Choosing a port
 * gives its id to m_monitor; FlushQueue later takes the formatted entries into m_taken and
 * AppendText adds them to the log, trimming the oldest text. Enter in the send line arrives
 * through the CSequenceEditOwner callbacks and goes out through the same monitor. A port id of 0
 * means that nothing is watched, and the caption, prompt and menu follow from that. The display
 * modes live in the monitor and are also stored as registry settings.
 */
#include "comm/ui/comm_monitor_bar.h"

#include <QContextMenuEvent>
#include <QDockWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTextCursor>
#include <QTextEdit>

#include "comm/comm_base.h"
#include "comm/comm_device.h"
#include "core/clock.h"
#include "core/object_registry.h"
#include "core/registry_settings.h"
#include "devices/data_acquire.h"
#include "devices/device_list.h"
#include "document/control_doc.h"
#include "shell/control_id.h"
#include "shell/ui_text.h"

namespace {

constexpr double kPaneQuietGap = 0.5;

// Red sits in the lowest byte: 0x00FF8040 gives red 0x40 (64), green 0x80 (128) and blue 0xFF
// (255).
QColor ColourOf(uint32_t rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

// The rich edit's line breaks are paragraphs; the formatter's are CR LF.
QString LogText(const std::string& text) {
    // Latin-1 maps each byte to exactly one character, so binary traffic cannot fail to decode,
    // and passing the size keeps text that follows a zero byte.
    QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace("\r\n", "\n");
    return shown;
}

} // namespace

// Restores the colours, font and display modes from the registry, builds the log and send line,
// and attaches the monitor last, once modes and widgets are ready. No port is watched until
// MonitorPort is called.
CCommMonitorBar::CCommMonitorBar(CControlDoc& document, QWidget* parent)
    : QWidget(parent), m_document(document), m_monitor(std::make_unique<CCommTrafficMonitor>(CCommTrafficMonitor::EDisplay::kPane, kPaneQuietGap)),
      m_bWhiteOnBlack(GetRegistryNumber("WhiteOnBlack", 0, "") != 0),
      m_nFontSize(GetRegistryNumber("SeqFontSize", 10, "")),
      m_fontFace(QString::fromStdString(GetRegistryString("SeqFont", "Courier", "")).left(31)),
      m_sendLine(new CSequenceEditCtrl(this)), m_log(new QTextEdit(this)) {
    setObjectName("CCommMonitorBar");
    STrafficModes modes;
    modes.hex = GetRegistryNumber("CommHexMode", 0, "") != 0;
    modes.code = GetRegistryNumber("CommASCIICodeMode", 0, "") != 0;
    modes.time = GetRegistryNumber("CommDisplayTimeMode", 0, "") != 0;
    modes.newLine = GetRegistryNumber("CommNewLineMode", 0, "") != 0;
    m_monitor->SetModes(modes);
    m_monitor->SetWhiteOnBlack(m_bWhiteOnBlack);

    Named(m_log, kLog, "log");
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QTextEdit::WidgetWidth);
    m_log->setWordWrapMode(QTextOption::WrapAnywhere);
    if (m_bWhiteOnBlack) m_log->setStyleSheet("QTextEdit { background: black; }");
    QFont font = m_log->font();
    // Qt accepts only point sizes above zero, so a stored size of 0 or less falls back to 10.
    font.setPointSize(m_nFontSize > 0 ? m_nFontSize : 10);
    m_log->setFont(font);
    Named(m_sendLine, kSendLine, "sendLine");
    // Routes the send line's keys to OnEditEnter and OnEditKey. The owner interface is a private
    // base, so this conversion works only inside the class.
    m_sendLine->SetEnterCallback(this);
    m_sendLine->SetupEditor();
    SetLogText(kPrompt);
    SetCaption("Comm Monitor");
    m_monitor->SetAttached(true);
}

// Runs before the members are destroyed, so m_monitor still exists while it is detached and told
// to watch nothing.
CCommMonitorBar::~CCommMonitorBar() {
    m_monitor->SetAttached(false);
    m_monitor->Watch(0);
}

void CCommMonitorBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The constructor may run before the bar sits in a dock, when SetCaption has no window to
    // title; repeating it here gives the dock its title.
    if (!m_monitor->GetPort()) SetCaption("Comm Monitor");
    const int cx = width(), cy = height(), size = m_nFontSize;
    m_sendLine->setGeometry(1, 0, cx - 2, size + 13);
    // With font size 10 in a 300 by 200 bar, the send line is 298 by 23 at the top, and the log
    // starts at y 25 and is 172 high. The max keeps the height from going negative in a very low
    // pane.
    m_log->setGeometry(0, size + 15, cx, std::max(0, cy - size - 18));
}

void CCommMonitorBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Shows only in the narrow gaps around the two child widgets, where the contrasting colour
    // acts as a border.
    painter.fillRect(rect(), m_bWhiteOnBlack ? Qt::white : Qt::black);
}

// Keeps the caption even when the parent is not a dock, so Caption() still answers.
void CCommMonitorBar::SetCaption(const QString& caption) {
    m_caption = caption;
    if (auto* pane = qobject_cast<QDockWidget*>(parentWidget())) pane->setWindowTitle(caption);
}

void CCommMonitorBar::SetLogText(const QString& text) {
    m_log->setPlainText(text);
}

void CCommMonitorBar::ShowAndFocus() {
    // The pane is the dock that holds this bar; a tab of a group comes to the front.
    if (auto* pane = qobject_cast<QDockWidget*>(parentWidget())) {
        pane->show();
        pane->raise();
        pane->activateWindow();
    }
    m_sendLine->setFocus(Qt::OtherFocusReason);
}

// --- Traffic ------------------------------------------------------------------------------

void CCommMonitorBar::FlushQueue() {
    // Returning before Take leaves the entries with the monitor while the pane is paused.
    if (m_bPaused) return;
    // The entries are taken under the monitor's lock and shown outside it, so a port
    // thread never waits for the log.
    const size_t count = m_monitor->Take(m_taken);
    // The count from Take bounds the loop, not the size of m_taken, which is a member reused from
    // one flush to the next.
    for (size_t i = 0; i < count; ++i) AppendText(m_taken[i].text, m_taken[i].colour);
}

// Adds one entry at the end of the log in its own colour, then trims from the front. Black, the
// value 0, would vanish on a black background, so it turns white there. Updates are off in
// between, so the insertion and the trim are drawn together.
void CCommMonitorBar::AppendText(const std::string& text, uint32_t colour) {
    if (colour == 0 && m_bWhiteOnBlack) colour = TrafficRgb(255, 255, 255);
    QTextCharFormat format;
    format.setForeground(ColourOf(colour));
    format.setFontWeight(QFont::Normal);
    format.setFontPointSize(m_nFontSize > 0 ? m_nFontSize : 10);
    format.setFontFamilies({m_fontFace});
    m_log->setUpdatesEnabled(false);
    QTextCursor cursor(m_log->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(LogText(text), format);
    // characterCount includes the document's closing paragraph mark, hence the minus one. At a
    // length of 10250 the first 250 characters are selected and removed, which leaves 10000.
    const int length = m_log->document()->characterCount() - 1;
    if (length > kMaxLogCharacters) {
        cursor.setPosition(0);
        cursor.setPosition(length - kMaxLogCharacters, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    // This replaces the log's own cursor and with it any selection, so text picked for copying
    // survives new traffic only while the pane is paused.
    m_log->setTextCursor(cursor);
    m_log->setUpdatesEnabled(true);
    m_log->ensureCursorVisible();
}

// --- Sending by hand ----------------------------------------------------------------------

void CCommMonitorBar::OnEditEnter() {
    std::string typed = m_sendLine->GetText();
    if (typed.empty()) return;
    // Drops a single leading CR from the typed text, so it is neither sent nor put in the history.
    if (typed[0] == '\r') typed.erase(0, 1);
    // The port marks its monitors first, so that the text shows under a "Tx" header.
    const CCommTrafficMonitor::ESend sent = m_monitor->Send(DecodeTypedEscapes(typed));
    // With nothing to send, the line keeps its text and the history is left alone. A busy port
    // goes on: the line is cleared and the text still enters the history.
    if (sent == CCommTrafficMonitor::ESend::kEmpty) return;
    if (sent == CCommTrafficMonitor::ESend::kBusy) ShowBusyMessage();
    m_sendLine->ClearText();
    m_sendLine->setFocus(Qt::OtherFocusReason);
    // Stores the text as typed, not as decoded, because a recalled line passes through
    // DecodeTypedEscapes again when it is sent.
    m_history.Add(typed);
}

// Replaces the line only when the history reports an entry. Down may succeed with an empty text,
// and the line is then cleared.
void CCommMonitorBar::OnEditKey(int key) {
    std::string shown;
    if (key == Qt::Key_Up && m_history.Up(shown)) m_sendLine->setText(QString::fromStdString(shown));
    if (key == Qt::Key_Down && m_history.Down(shown)) {
        if (shown.empty())
            m_sendLine->ClearText();
        else
            m_sendLine->setText(QString::fromStdString(shown));
    }
}

void CCommMonitorBar::ShowBusyMessage() {
    QMessageBox box(QMessageBox::Warning, "Kelvara", "Unable to send!  Port is busy.", QMessageBox::Ok, this);
    box.setObjectName("BusyMessage");
    box.exec();
}

// --- The context menu ---------------------------------------------------------------------

void CCommMonitorBar::contextMenuEvent(QContextMenuEvent* event) {
    // The pointer keeps the menu alive until exec returns, by which time the chosen command has
    // run.
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    menu->exec(event->globalPos());
}

std::unique_ptr<QMenu> CCommMonitorBar::BuildContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    Named(menu.get(), 28608, "monitorMenu");
    std::vector<std::string> names;
    m_document.GetDataAcquire().GetCommPorts().GetNames(names);
    const std::string watched = m_monitor->GetPort() ? CObjectRegistry::GetObjectName(m_monitor->GetPort()) : "";
    int command = 0;
    for (const std::string& name : names) {
        // The name is captured by value because names is local and gone by the time the action
        // fires.
        QAction* action = menu->addAction(QString::fromStdString(name), this, [this, name] { MonitorPort(name); });
        ++command;
        Named(action, command, QString("port%1").arg(command));
        action->setCheckable(true);
        // The port test comes first, so with nothing watched an empty watched name cannot match an
        // entry.
        action->setChecked(m_monitor->GetPort() && name == watched);
    }
    const STrafficModes modes = m_monitor->GetModes();
    // A checked value of -1 makes a plain command; 0 or 1 makes a checkable one in that state,
    // which is how the bool flags below are passed.
    auto add = [&](int id, const char* name, const char* text, auto slot, bool enabled = true,
                   int checked = -1) {
        QAction* action =
            Named(menu->addAction(ResourceText(MenuResourceId(menu.get()), text), this, slot), id, name);
        action->setEnabled(enabled);
        if (checked >= 0) {
            action->setCheckable(true);
            action->setChecked(checked != 0);
        }
    };
    if (!names.empty()) menu->addSeparator();
    add(kNone, "none", "None", [this] { StopMonitoring(); }, m_monitor->GetPort() != 0);
    add(kCopy, "copy", "Copy to Clipboard", [this] { m_log->copy(); });
    add(kPause, "pause", "Pause", [this] { TogglePause(); }, true, m_bPaused);
    add(kClear, "clear", "Clear Window", [this] { SetLogText(" "); });
    menu->addSeparator();
    add(kNewDevice, "newDevice", "New Comm Device...", [this] { NewCommDevice(); });
    add(kConfigure, "configure", "Configure...", [this] { ConfigurePort(); }, m_monitor->GetPort() != 0);
    menu->addSeparator();
    add(kCodeMode, "codeMode", "Display all chars as ASCII codes",
        [this] { ToggleMode(&STrafficModes::code, "CommASCIICodeMode"); }, true, modes.code);
    add(kHexMode, "hexMode", "Display codes as Hex",
        [this] { ToggleMode(&STrafficModes::hex, "CommHexMode"); }, true, modes.hex);
    add(kTimeMode, "timeMode", "Display time of Rx/Tx",
        [this] { ToggleMode(&STrafficModes::time, "CommDisplayTimeMode"); }, true, modes.time);
    add(kNewLineMode, "newLineMode", "New line with CR or LF",
        [this] { ToggleMode(&STrafficModes::newLine, "CommNewLineMode"); }, true, modes.newLine);
    return menu;
}

bool CCommMonitorBar::MonitorPort(const std::string& name) {
    uint64_t id = 0;
    if (!m_document.GetDataAcquire().GetCommPorts().FindId(name, id)) return false;
    m_monitor->Watch(id);
    SetLogText(" ");
    SetCaption(QString::fromStdString("Comm Monitor - " + name));
    return true;
}

void CCommMonitorBar::StopMonitoring() {
    m_monitor->Watch(0);
    SetLogText(kPrompt);
    SetCaption("Comm Monitor");
}

void CCommMonitorBar::TogglePause() {
    m_bPaused = !m_bPaused;
    // The background is the visible sign of a pause: a grey of 168 becomes "#a8a8a8" in the style
    // sheet, and on a black log 48 becomes "#303030". Resuming restores black or the palette's
    // base colour.
    QColor background = m_bWhiteOnBlack ? QColor(Qt::black) : palette().color(QPalette::Base);
    if (m_bPaused) background = m_bWhiteOnBlack ? QColor(48, 48, 48) : QColor(168, 168, 168);
    m_log->setStyleSheet(QString("QTextEdit { background: %1; }").arg(background.name()));
}

// The member pointer picks which flag to flip, so one method serves the four mode commands. For
// hex going from off to on, the monitor gets the whole set with hex true and the registry stores 1
// under the given key.
void CCommMonitorBar::ToggleMode(bool STrafficModes::*mode, const char* setting) {
    STrafficModes modes = m_monitor->GetModes();
    modes.*mode = !(modes.*mode);
    m_monitor->SetModes(modes);
    SetRegistryNumber(modes.*mode ? 1 : 0, setting, "");
}

void CCommMonitorBar::ConfigurePort() {
    SNotifyArgs args;
    args.number = 0; // the port's name stays as it is
    // The document counts as modified only when Notify returns true.
    if (CObjectRegistry::Notify(m_monitor->GetPort(), CCommBase::kNotifyConfigure, args))
        m_document.SetModifiedFlag(1);
}

// Gives the new device its id before configuring it. If Configure returns false, the unique_ptr
// deletes the device and the document stays unmodified; otherwise ownership moves to the device
// list.
void CCommMonitorBar::NewCommDevice() {
    CDeviceList& devices = m_document.GetDataAcquire().GetDeviceList();
    auto device = std::make_unique<CCommDevice>();
    device->SetId(devices.NewDeviceId(GetClockTime()));
    device->SetUserMade(1);
    if (!device->Configure()) return;
    devices.AddDevice(std::move(device));
    m_document.SetModifiedFlag(1);
}
