/*
 * Binds the hardware lines of one Brennick unit to channels of a named connection. A line is
 * addressed by m_deviceId, the unit ID box, an I/O type and a channel number. Leaving a name box
 * leads through OnLeave and ApplyLine to an edit of m_channels, a working copy that is refreshed
 * first and that ApplyChannelList then writes back and sends out. Output values take another path:
 * SetOutput sets them by channel name on the connection itself. A timer polls the live readings;
 * OnShow looks up m_deviceId before it starts the timer and loads the boxes.
 */
#include "devices/ui/brennick_wizard_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdio>

#include "channels/channel.h"
#include "core/number_format.h"
#include "core/section_lock.h"
#include "core/string_ops.h"
#include "devices/timing_manager.h"
#include "devices/ui/brennick_ids_dlg.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "shell/value_prompt_dlg.h"
#include "core/resource_text.h"

using namespace b12_lines;

namespace b12_lines {
namespace {
constexpr const char* kGainPrefix = "Gain;Gain:";
constexpr const char* kDefaultGain = "+/- 10V";
constexpr const char* kResetNo = "Reset;Reset?:No";
} // namespace

double NewChannelOffset(int32_t ioType, uint32_t channel) {
    switch (ioType) {
    case kAnalogIn:
        return channel < 4 ? 0.0 : channel < 8 ? 0.02 : 0.04;
    case kCounter:
        return 0.08;
    case kDigitalIn:
        return 0.06;
    default:
        return 0.0;
    }
}

std::string GainSpecifier(const std::string& gain) { return kGainPrefix + gain; }

// Undoes GainSpecifier: "Gain;Gain:+/- 5V" gives "+/- 5V". A specifier without the prefix, such as
// an empty one, gives "+/- 10V".
std::string GainOfSpecifier(const std::string& specifier) {
    const std::string prefix = kGainPrefix;
    return specifier.compare(0, prefix.size(), prefix) == 0 && specifier.size() >= prefix.size()
               ? specifier.substr(prefix.size())
               : kDefaultGain;
}

std::string CounterSpecifier(bool reset) { return reset ? "Reset;Reset?:Yes" : kResetNo; }

// Anything but the exact "No" text counts as reset, so an empty or unknown specifier ticks the
// box.
bool CounterResets(const std::string& specifier) { return specifier != kResetNo; }

} // namespace b12_lines

namespace {

// Each gain item shows its text of the language pack and keeps its English text, which the
// channel's specifier stores.
const char* const kGains[] = {"+/- 20V", "+/- 10V", "+/- 5V", "+/- 4V", "+/- 2.5V", "+/- 2V", "+/- 1.25V", "+/- 1V"};

// A per-line control's name: its role and the line.
QByteArray LineName(const char* role, int line) { return role + QByteArray::number(line); }

QLineEdit* Edit(QWidget* parent, int id, const char* name, bool readOnly = false) {
    auto* edit = Named(new QLineEdit(parent), id, name);
    edit->setReadOnly(readOnly);
    edit->setMinimumWidth(readOnly ? 50 : 80);
    return edit;
}

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

QString AnalogLabel(int line) {
    if (line < 8) return QString("AI%1:").arg(line);
    const int first = (line - 8) * 2;
    return QString("AI%1-%2 (%3):").arg(first).arg(first + 1).arg(line);
}

QString DigitalLabel(int line) { return line < 4 ? QString("IO%1:").arg(line) : QString("D%1:").arg(line - 4); }

} // namespace

CBrennickWizardDlg::CBrennickWizardDlg(const std::string& connectionName, QWidget* parent)
    : CHelpDialog(parent), m_strConnection(connectionName), m_unitId(Edit(this, kUnitId, "unitId")),
      m_streamRate(Edit(this, kStreamRate, "streamRate")), m_counterName(Edit(this, kCounterName, "counterName")),
      m_counterReading(Edit(this, kCounterReading, "counterReading", true)),
      m_counterReset(new QCheckBox(ResourceText(0, "Reset after each read?"), this)),
      m_configureIds(new CDialogButton(this, ResourceText(0, "Configure IDs"))) {
    Named(this, kDialogId, "brennickWizard");
    setWindowTitle(ResourceText(0, "Brennick Wizard"));
    m_unitId->setText("0");
    Named(m_counterReset, kCounterReset, "counterReset");
    Named(m_configureIds, kConfigureIds, "configureIds");
    m_configureIds->setAutoDefault(false);
    auto* select = Named(new CDialogButton(this, ResourceText(0, "&Select")), kSelect, "select");
    select->setAutoDefault(false);
    auto* close = Named(new CDialogButton(this, ResourceText(0, "Close")), kOkButton, "close");
    close->setDefault(true);

    // The hidden mode controls, whose handlers do nothing.
    auto* polled = new QRadioButton(ResourceText(0, "Software Polled"), this);
    Named(polled, kSoftwarePolled, "softwarePolled");
    auto* streaming = Named(new QRadioButton(ResourceText(0, "Streaming"), this), kStreaming, "streaming");
    for (QWidget* hidden : {static_cast<QWidget*>(polled), static_cast<QWidget*>(streaming),
                            static_cast<QWidget*>(m_streamRate)})
        hidden->hide();

    auto* analog = new QGroupBox(ResourceText(0, "Analog Inputs:"), this);
    auto* analogGrid = new QGridLayout(analog);
    analogGrid->addWidget(new QLabel(ResourceText(0, "Name:"), analog), 0, 1);
    analogGrid->addWidget(new QLabel(ResourceText(0, "Value:"), analog), 0, 2);
    analogGrid->addWidget(new QLabel(ResourceText(0, "Gain:"), analog), 0, 3);
    for (int line = 0; line < kAnalogInputs; ++line) {
        // The control number carries the line, which OnLeave gets back by subtraction. Twelve
        // names from 1321 end at 1332, right below kOutputNames at 1333, so a longer range would
        // run into the next one.
        m_analogNames[line] = Edit(analog, kAnalogNames + line, LineName("analogName", line).constData());
        m_analogReadings[line] = Edit(analog, kAnalogReadings + line, LineName("analogReading", line).constData(), true);
        analogGrid->addWidget(new QLabel(AnalogLabel(line), analog), line + 1, 0);
        analogGrid->addWidget(m_analogNames[line], line + 1, 1);
        analogGrid->addWidget(m_analogReadings[line], line + 1, 2);
        if (line >= 8) {
            auto* gain = Named(new QComboBox(analog), kGainBoxes + line - 8, LineName("gain", line).constData());
            for (const char* text : kGains) gain->addItem(ResourceText(0, text), text);
            // Index 1 is "+/- 10V", the gain GainOfSpecifier falls back to; the two must still
            // agree if kGains is reordered.
            gain->setCurrentIndex(1);
            m_gains[line - 8] = gain;
            analogGrid->addWidget(gain, line + 1, 3);
            // The activated signal comes from the user's choice and not from setCurrentIndex, so
            // LoadFromChannels can set the box without writing the channel back.
            connect(gain, &QComboBox::activated, this, [this, line] { ApplyAnalogInput(line); });
        }
    }

    auto* outputs = new QGroupBox(ResourceText(0, "Analog Outputs / Counter:"), this);
    auto* outputGrid = new QGridLayout(outputs);
    for (int i = 0; i < 2; ++i) {
        m_analogOutNames[i] = Edit(outputs, kAnalogOutNames + i, LineName("analogOutName", i).constData());
        m_analogOutValues[i] = Edit(outputs, kAnalogOutValues + i, LineName("analogOutValue", i).constData());
        outputGrid->addWidget(new QLabel(QString(ResourceText(0, "AO%1:")).arg(i), outputs), i, 0);
        outputGrid->addWidget(m_analogOutNames[i], i, 1);
        outputGrid->addWidget(m_analogOutValues[i], i, 2);
    }
    outputGrid->addWidget(new QLabel(ResourceText(0, "Counter:"), outputs), 2, 0);
    outputGrid->addWidget(m_counterName, 2, 1);
    outputGrid->addWidget(m_counterReading, 2, 2);
    outputGrid->addWidget(m_counterReset, 3, 1, 1, 2);
    m_counterReset->setChecked(true);
    connect(m_counterReset, &QCheckBox::clicked, this, [this] { ApplyCounter(); });

    auto* digital = new QGroupBox(ResourceText(0, "Digital I/O:"), this);
    auto* digitalGrid = new QGridLayout(digital);
    digitalGrid->addWidget(new QLabel(ResourceText(0, "Digital Out:"), digital), 0, 1, 1, 2);
    digitalGrid->addWidget(new QLabel(ResourceText(0, "Digital In:"), digital), 0, 3);
    digitalGrid->addWidget(new QLabel(ResourceText(0, "Value:"), digital), 0, 4);
    for (int line = 0; line < kDigitalLines; ++line) {
        m_outputNames[line] = Edit(digital, kOutputNames + line, LineName("outputName", line).constData());
        m_outputStates[line] = Named(new QCheckBox(digital), kOutputStates + line, LineName("outputState", line).constData());
        m_inputNames[line] = Edit(digital, kInputNames + line, LineName("inputName", line).constData());
        m_inputReadings[line] = Edit(digital, kInputReadings + line, LineName("inputReading", line).constData(), true);
        digitalGrid->addWidget(new QLabel(DigitalLabel(line), digital), line + 1, 0);
        digitalGrid->addWidget(m_outputNames[line], line + 1, 1);
        digitalGrid->addWidget(m_outputStates[line], line + 1, 2);
        digitalGrid->addWidget(m_inputNames[line], line + 1, 3);
        digitalGrid->addWidget(m_inputReadings[line], line + 1, 4);
        connect(m_outputStates[line], &QCheckBox::clicked, this, [this, line](bool checked) {
            SetOutput(Text(m_outputNames[line]), checked ? 1 : 0);
        });
    }

    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(new QLabel(ResourceText(0, "Unit ID:"), this));
    unitRow->addWidget(m_unitId);
    unitRow->addWidget(select);
    unitRow->addWidget(m_configureIds);
    unitRow->addStretch(1);
    unitRow->addWidget(new QLabel(ResourceText(0, "Mode:"), this));
    unitRow->addWidget(polled);
    unitRow->addWidget(streaming);
    unitRow->addWidget(new QLabel(ResourceText(0, "Stream Rate:"), this));
    unitRow->addWidget(m_streamRate);
    unitRow->addWidget(close);
    auto* left = new QVBoxLayout;
    left->addWidget(analog);
    left->addWidget(outputs);
    left->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addWidget(digital, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(unitRow);
    layout->addLayout(columns, 1);
    // The labels of the mode controls go with them.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->text() == ResourceText(0, "Mode:") || label->text() == ResourceText(0, "Stream Rate:")) label->hide();

    // Each name and value box acts when the user leaves it.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (!edit->isReadOnly()) edit->installEventFilter(this);
    connect(select, &QPushButton::clicked, this, [this] { SelectUnit(); });
    connect(m_configureIds, &QPushButton::clicked, this, [this] { ConfigureIDs(); });
    connect(close, &QPushButton::clicked, this, [this] { accept(); });

    Named(&m_readings, kReadingTimer, "readings");

    m_readings.setInterval(kReadingMilliseconds);
    connect(&m_readings, &QTimer::timeout, this, [this] { RefreshReadings(); });
    m_restart.setObjectName("ConfigureIDsRestart");
    m_restart.setSingleShot(true);
    m_restart.setInterval(kRestartMilliseconds);
    connect(&m_restart, &QTimer::timeout, this, [] {
        // The document is looked up when the timer fires, as it may have been closed during the
        // three seconds.
        CControlDoc* doc = nullptr;
        if (GetDocument(doc)) doc->GetTimingManager().StartAll();
    });
}

CBrennickWizardDlg::~CBrennickWizardDlg() {
    // The boxes lose their focus as the window goes: no handler runs then.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->removeEventFilter(this);
    m_readings.stop();
    // A restart still due outlives the window.
    if (m_restart.isActive()) {
        // The remaining time has to be read before the stop below, after which it is -1. A window
        // closed one second into the wait leaves a timer of about 2000 ms. Its context is qApp
        // because the dialog is being destroyed, and a timer bound to it would be cancelled.
        QTimer::singleShot(std::max(0, m_restart.remainingTime()), qApp, [] {
            CControlDoc* doc = nullptr;
            if (GetDocument(doc)) doc->GetTimingManager().StartAll();
        });
        m_restart.stop();
    }
}

void CBrennickWizardDlg::showEvent(QShowEvent* event) {
    CHelpDialog::showEvent(event);
    // Qt sends a show event again when a window is hidden and shown once more; the flag keeps
    // OnShow to the first one.
    if (m_shown) return;
    m_shown = true;
    // Once the window is up, so that a message stands over it.
    QTimer::singleShot(0, this, [this] { OnShow(); });
}

bool CBrennickWizardDlg::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed and goes on to the base class. Qt also sends FocusOut when the
    // whole window loses activation, so a handler can run with unchanged text and must give the
    // same result when repeated.
    if (event->type() == QEvent::FocusOut)
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) OnLeave(edit);
    return CHelpDialog::eventFilter(watched, event);
}

void CBrennickWizardDlg::OnLeave(QLineEdit* edit) {
    const int id = ControlIdOf(edit);
    const auto line = [id](int first) { return static_cast<uint32_t>(id - first); };
    if (id >= kAnalogNames && id < kAnalogNames + kAnalogInputs) return ApplyAnalogInput(id - kAnalogNames);
    if (id == kCounterName) return ApplyCounter();
    if (id == kAnalogOutNames || id == kAnalogOutNames + 1) return ApplyLine(Text(edit), kAnalogOut, line(kAnalogOutNames), "");
    // The number typed goes to the channel named in the box beside it: control 1376 is index 1 and
    // uses m_analogOutNames[1].
    if (id == kAnalogOutValues || id == kAnalogOutValues + 1)
        return SetOutput(Text(m_analogOutNames[line(kAnalogOutValues)]), TextToNumber(Text(edit)));
    if (id >= kOutputNames && id < kOutputNames + kDigitalLines) return ApplyLine(Text(edit), kDigitalOut, line(kOutputNames), "");
    if (id >= kInputNames && id < kInputNames + kDigitalLines) return ApplyLine(Text(edit), kDigitalIn, line(kInputNames), "");
}

bool CBrennickWizardDlg::WithConnection(const std::function<void(CConnection&)>& work) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    // The lock is taken here and held until this method returns, so it covers both the lookup and
    // the work. The connection reference must not be kept beyond the work, where this lock no
    // longer guards it.
    CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
    CConnection* connection = nullptr;
    if (!doc->GetConnectionList().FindConnection(m_strConnection, connection)) return false;
    work(*connection);
    return true;
}

uint32_t CBrennickWizardDlg::UnitNumber() const { return static_cast<uint32_t>(TextToInt(Text(m_unitId))); }

void CBrennickWizardDlg::OnShow() {
    // The ID dialog works through a driver library loaded into this process, so its button is kept
    // for the local connection.
    if (!IsSameName(m_strConnection, "Local")) m_configureIds->hide();
    // The device number comes first because FindLine and the readings use it in each address.
    // Without the connection the method ends here, with the boxes unfilled and the timer not
    // started.
    if (!WithConnection([this](CConnection& connection) { m_deviceId = connection.GetDeviceNumber(kDeviceName); }))
        return;
    if (m_deviceId == 0) DeviceMessageBox(this, "Unable to find 'Brennick' driver code.  Unable to proceed.");
    m_readings.start();
    LoadFromChannels();
    RefreshReadings();
}

// Replaces m_channels with the connection's present list, so that an edit starts from its current
// state and not from an older copy. Pointers from FindLine must be fetched again after this call.
void CBrennickWizardDlg::RefreshCopy() {
    WithConnection([this](CConnection& connection) { connection.CopyChannelList(m_channels); });
}

// Looks in the working copy, not in the live connection. The result points into m_channels, and
// SetLineChannel edits the channel through it; null means that the line has no channel.
CChannel* CBrennickWizardDlg::FindLine(int32_t ioType, uint32_t channel) {
    CChannel* found = nullptr;
    return m_channels.FindChannelByAddress(m_deviceId, UnitNumber(), ioType, channel, found) ? found : nullptr;
}

// The name decides: text creates or renames the line's channel, an empty box removes it. An empty
// box on a line without a channel ends before ApplyChannelList, so nothing is sent.
void CBrennickWizardDlg::ApplyLine(const std::string& name, int32_t ioType, uint32_t channel,
                                   const std::string& specifier) {
    if (!name.empty()) return SetLineChannel(name, ioType, channel, specifier);
    RefreshCopy();
    CChannel* found = FindLine(ioType, channel);
    if (!found) return;
    // The name is copied because the original belongs to the channel being removed.
    m_channels.RemoveChannel(std::string(found->Name));
    ApplyChannelList();
}

void CBrennickWizardDlg::SetLineChannel(const std::string& name, int32_t ioType, uint32_t channel,
                                        const std::string& specifier) {
    RefreshCopy();
    if (CChannel* found = FindLine(ioType, channel)) {
        found->Rename(name);
        found->strSpecifier = specifier;
    } else {
        CChannel made;
        made.Name = name;
        made.DeviceId = m_deviceId;
        made.DeviceNumber = UnitNumber();
        made.IOType = ioType;
        made.Channel = channel;
        made.strSpecifier = specifier;
        made.Timing = 1.0;
        made.Offset = NewChannelOffset(ioType, channel);
        m_channels.AddOrUpdateChannel(made, m_strConnection);
    }
    ApplyChannelList();
}

// Writes the copy back, regroups the timing of a local connection and then sends the list out, in
// that order, so that the groups are rebuilt after the new channels are in place.
// RebuildTimingGroups runs between the two WithConnection calls, and so outside the lock they
// take.
void CBrennickWizardDlg::ApplyChannelList() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    WithConnection([this](CConnection& connection) { connection.SetChannelList(m_channels); });
    const bool local = IsSameName(m_strConnection, "Local");
    if (local) doc->GetTimingManager().RebuildTimingGroups();
    WithConnection([&](CConnection& connection) {
        // The list is copied again from the connection, so what goes out is what it now holds. It
        // is a separate object because its ownership passes to Send or SendCommand.
        auto sent = std::make_unique<CChannelList>();
        if (!connection.CopyChannelList(*sent)) return;
        if (local)
            doc->GetBroadcaster().Send(std::move(sent), 0);
        else
            connection.SendCommand(std::move(sent), 0);
    });
}

void CBrennickWizardDlg::ApplyAnalogInput(int line) {
    const std::string specifier =
        line >= 8 ? GainSpecifier(m_gains[static_cast<size_t>(line - 8)]->currentData().toString().toStdString()) : "";
    ApplyLine(Text(m_analogNames[static_cast<size_t>(line)]), kAnalogIn, static_cast<uint32_t>(line), specifier);
}

void CBrennickWizardDlg::ApplyCounter() {
    ApplyLine(Text(m_counterName), kCounter, 0, CounterSpecifier(m_counterReset->isChecked()));
}

void CBrennickWizardDlg::SetOutput(const std::string& name, double number) {
    if (name.empty()) return;
    CChannelSpecifier spec;
    spec.SetText(name);
    CValue value;
    value.SetNumber(number);
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    WithConnection([&](CConnection& connection) {
        std::string error; // not shown
        connection.SetMember(spec, value, error);
    });
    // The output command is carried out once the locks are released.
    doc->GetConnectionList().ExecutePendingCommands();
}

void CBrennickWizardDlg::LoadFromChannels() {
    // One copy serves the name lookups below; the output values are read from the live connection
    // instead.
    RefreshCopy();
    for (int line = 0; line < kAnalogInputs; ++line) {
        std::string gain = "+/- 10V";
        const CChannel* found = FindLine(kAnalogIn, static_cast<uint32_t>(line));
        m_analogNames[static_cast<size_t>(line)]->setText(found ? QString::fromStdString(found->Name) : QString());
        if (line < 8) continue;
        if (found) gain = GainOfSpecifier(found->strSpecifier);
        QComboBox* combo = m_gains[static_cast<size_t>(line - 8)];
        // The first entry that begins with the text.
        const int index = combo->findData(QString::fromStdString(gain), Qt::UserRole, Qt::MatchStartsWith);
        // A full text hits its own item, since "+/- 20V" does not begin with "+/- 2V". Without a
        // match the index is -1 and the box keeps its selection.
        if (index >= 0) combo->setCurrentIndex(index);
    }
    const uint32_t unit = UnitNumber();
    for (int line = 0; line < kDigitalLines; ++line) {
        const CChannel* found = FindLine(kDigitalOut, static_cast<uint32_t>(line));
        if (!found) {
            m_outputNames[static_cast<size_t>(line)]->clear();
            continue;
        }
        m_outputNames[static_cast<size_t>(line)]->setText(QString::fromStdString(found->Name));
        bool on = false;
        // The state comes from the live value and stays off when there is none. If the connection
        // has gone, loading stops and the remaining boxes keep their contents.
        const bool connected = WithConnection([&](CConnection& connection) {
            CValue value;
            if (connection.GetChannelList().GetChannelValueByAddress(m_deviceId, unit, kDigitalOut,
                                                                      static_cast<uint32_t>(line), value))
                on = value.GetNumber() != 0;
        });
        if (!connected) return;
        // The setChecked call emits no clicked signal, so showing the state does not write it to
        // the output.
        m_outputStates[static_cast<size_t>(line)]->setChecked(on);
    }
    for (int line = 0; line < kDigitalLines; ++line) {
        const CChannel* found = FindLine(kDigitalIn, static_cast<uint32_t>(line));
        m_inputNames[static_cast<size_t>(line)]->setText(found ? QString::fromStdString(found->Name) : QString());
    }
    const CChannel* counter = FindLine(kCounter, 0);
    m_counterName->setText(counter ? QString::fromStdString(counter->Name) : QString());
    m_counterReset->setChecked(!counter || CounterResets(counter->strSpecifier));
    for (uint32_t i = 0; i < 2; ++i) {
        const CChannel* found = FindLine(kAnalogOut, i);
        if (!found) {
            m_analogOutNames[i]->clear();
            continue;
        }
        m_analogOutNames[i]->setText(QString::fromStdString(found->Name));
        QString shown;
        WithConnection([&](CConnection& connection) {
            CValue value;
            if (connection.GetChannelList().GetChannelValueByAddress(m_deviceId, unit, kAnalogOut, i, value))
                shown = QString::fromStdString(FormatNumber(value.GetNumber()));
        });
        m_analogOutValues[i]->setText(shown);
    }
}

// Takes the lock anew for each line, 33 times in a full pass (12 + 20 + 1), so other users of the
// list can get in between; the readings need not come from the same moment.
void CBrennickWizardDlg::RefreshReadings() {
    const uint32_t unit = UnitNumber();
    // The value of a line of the live connection, or false.
    const auto read = [&](int32_t ioType, uint32_t channel, double& number, bool& connected) {
        bool found = false;
        connected = WithConnection([&](CConnection& connection) {
            CValue value;
            if (connection.GetChannelList().GetChannelValueByAddress(m_deviceId, unit, ioType, channel, value)) {
                number = value.GetNumber();
                found = true;
            }
        });
        return found;
    };
    double number = 0;
    bool connected = true;
    for (uint32_t i = 0; i < kAnalogInputs; ++i) {
        const bool found = read(kAnalogIn, i, number, connected);
        // The connected flag tells a lost connection from a line without a value: the first ends
        // the pass and leaves the remaining texts as they were, the second blanks the box.
        if (!connected) return;
        m_analogReadings[i]->setText(found ? QString::fromStdString(FormatNumber(number)) : QString());
    }
    for (uint32_t i = 0; i < kDigitalLines; ++i) {
        const bool found = read(kDigitalIn, i, number, connected);
        if (!connected) return;
        m_inputReadings[i]->setText(found ? (number != 0 ? ResourceText(0, "HI") : ResourceText(0, "Low")) : QString());
    }
    const bool found = read(kCounter, 0, number, connected);
    if (connected) m_counterReading->setText(found ? QString::fromStdString(FormatNumber(number)) : QString());
}

void CBrennickWizardDlg::ConfigureIDs() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    // A restart still due from an earlier use would fire inside exec, whose event loop runs the
    // timers, and start the timing with the dialog open.
    m_restart.stop();
    doc->GetTimingManager().StopAll();
    {
        // The block destroys the dialog, and with it the grid's hold on the driver library, before
        // the wait begins.
        CBrennickIDsDlg dialog;
        dialog.exec();
    }
    // The units re-attach meanwhile; acquisition resumes when the timer fires.
    m_restart.start();
}

void CBrennickWizardDlg::SelectUnit() {
    CValuePromptDlg prompt(this);
    prompt.SetPrompt("Enter new Device:");
    prompt.SetValue(TextToNumber(Text(m_unitId)));
    if (prompt.exec() != QDialog::Accepted) return;
    char text[64];
    // Rounds to a whole number: 2.6 gives "3". The new text has to be in the box before
    // LoadFromChannels, which takes the unit from it.
    std::snprintf(text, sizeof text, "%.0f", prompt.Value());
    m_unitId->setText(text);
    LoadFromChannels();
}
