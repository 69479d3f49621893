/*
 * Shows the settings of a serial port object in a form and writes them back when the form is
 * accepted. The constructor builds the controls and then fills them from the port; accept goes the
 * other way, and in between the port is left alone. The lists keep English texts as item data, so
 * choosing and reading work the same whatever language is shown. Settings held as small numbers
 * pass through tables in which a text's position is its value. The port is held by reference and
 * has to outlive the dialog.
 */
#include "comm/ui/serial_port_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "comm/comm_serial.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"
#include "shell/ui_text.h"

namespace {

// These texts are the rates themselves, so Baud is converted from the text and not from its
// position. The constructor offers this list and accept checks against it.
const QStringList kRates = {"110",   "300",   "600",    "1200",   "2400",   "4800",   "9600",  "14400", "19200",
                            "38400", "56000", "57600",  "115200", "128000", "256000", "460800", "921600"};
// The texts of the numbered members, by value.
const QStringList kParityTexts = {"None", "Odd", "Even", "Mark", "Space"};
const QStringList kStopBitTexts = {"1", "1.5", "2"};
// The position is the stored value, so reordering changes what a saved number means: "Enable" is 1
// here although the dialog lists it first.
const QStringList kDtrTexts = {"Disable", "Enable", "Handshake"};
const QStringList kRtsTexts = {"Disable", "Enable", "Handshake", "Toggle"};

// Each item shows its text of the language pack and keeps its English text, which the
// port's settings use.
QComboBox* DropList(QWidget* parent, const QString& name, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    AddResourceItems(box, 0, items);
    return box;
}

// The English text of the chosen item.
QString Chosen(const QComboBox* box) { return box->currentData().toString(); }

// Selects the item of that text, or none.
void Choose(QComboBox* box, const QString& text) { box->setCurrentIndex(box->findData(text)); }

// The member of the chosen text by the value table; unchanged when the text is not in it.
template <class T> void TakeFromTable(const QComboBox* box, const QStringList& table, T& member) {
    // The lookup goes by text because the lists may be ordered differently from the tables.
    // "Space" is item 3 of the parity list but stands at 4 in kParityTexts, so 4 is stored.
    const qsizetype index = table.indexOf(Chosen(box));
    if (index >= 0) member = static_cast<T>(index);
}

// The reverse of TakeFromTable. A value past the table's end gives an empty text, for which Choose
// finds no item: parity 4 selects "Space", parity 7 leaves the list without a selection.
QString TextOf(const QStringList& table, uint32_t value) {
    return value < static_cast<uint32_t>(table.size()) ? table[static_cast<qsizetype>(value)] : QString();
}

} // namespace

CSerialPortDlg::CSerialPortDlg(CCommSerial& port, bool nameEditable, QWidget* parent)
    : QDialog(parent), m_port(port), m_name(new QLineEdit(this)), m_portNumber(new QLineEdit(this)),
      m_baud(DropList(this, "Baud", kRates)), m_byteSize(DropList(this, "ByteSize", {"5", "6", "7", "8"})),
      m_parity(DropList(this, "Parity", {"None", "Odd", "Even", "Space", "Mark"})),
      m_stopBits(DropList(this, "StopBits", kStopBitTexts)), m_timeout(new QLineEdit(this)),
      m_flow(DropList(this, "FlowControl", {"Hardware", "None", "Manual", "Xon/Xoff"})),
      m_rts(DropList(this, "RTSControl", {"Enable", "Disable", "Handshake", "Toggle"})),
      m_dtr(DropList(this, "DTRControl", {"Enable", "Disable", "Handshake"})),
      m_dsr(new QCheckBox(ResourceText(0, "DSR Flow Control:"), this)), m_dsrSens(new QCheckBox(ResourceText(0, "DSR Sensitivity:"), this)),
      m_cts(new QCheckBox(ResourceText(0, "CTS Flow Control:"), this)) {
    setObjectName("CSerialPortDlg");
    setWindowTitle(ResourceText(0, "Serial Port Configuration"));
    m_name->setObjectName("Name");
    m_portNumber->setObjectName("Port");
    m_portNumber->setValidator(new QIntValidator(0, 255, m_portNumber));
    m_timeout->setObjectName("Timeout");
    m_timeout->setValidator(new QIntValidator(0, 2147483647, m_timeout));
    m_dsr->setObjectName("DSR");
    m_dsrSens->setObjectName("DSRSens");
    m_cts->setObjectName("CTS");

    auto* form = new QGridLayout;
    int row = 0;
    // Puts one labelled field on the next grid row; row is captured by reference, so the order of
    // the calls is the order on screen.
    auto add = [&](const char* text, QWidget* field, const char* after = nullptr) {
        form->addWidget(new QLabel(ResourceText(0, text), this), row, 0);
        form->addWidget(field, row, 1);
        if (after) form->addWidget(new QLabel(ResourceText(0, after), this), row, 2);
        ++row;
    };
    add("Connection Name:", m_name);
    add("Serial port # (COM):", m_portNumber);
    add("Baud:", m_baud);
    add("Byte Size:", m_byteSize);
    add("Parity:", m_parity);
    add("Stop Bits:", m_stopBits);
    add("Timeout:", m_timeout, "(msec)");
    auto* flowBox = new QGroupBox(ResourceText(0, "Flow Control:"), this);
    auto* flow = new QGridLayout(flowBox);
    flow->addWidget(new QLabel(ResourceText(0, "Type:"), flowBox), 0, 0);
    flow->addWidget(m_flow, 0, 1);
    flow->addWidget(new QLabel(ResourceText(0, "RTS Control:"), flowBox), 1, 0);
    flow->addWidget(m_rts, 1, 1);
    flow->addWidget(new QLabel(ResourceText(0, "DTR Control:"), flowBox), 2, 0);
    flow->addWidget(m_dtr, 2, 1);
    flow->addWidget(m_dsr, 3, 0, 1, 2);
    flow->addWidget(m_dsrSens, 4, 0, 1, 2);
    flow->addWidget(m_cts, 5, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(flowBox);
    layout->addLayout(AddOkCancelRow(*this));
    // The buttons are found by object name, so this has to follow AddOkCancelRow, which creates
    // them.
    if (auto* save = findChild<QPushButton*>("ok")) save->setText(ResourceText(0, "&Save"));
    if (auto* cancel = findChild<QPushButton*>("cancel")) cancel->setText(ResourceText(0, "&Cancel"));

    // Filling comes after the lists have their items, since Choose can select only a text that is
    // already there.
    m_name->setText(QString::fromStdString(port.GetName()));
    m_name->setEnabled(nameEditable);
    m_portNumber->setText(QString::number(port.Port));
    m_timeout->setText(QString::number(port.GetTimeout()));
    m_cts->setChecked(port.CTS != 0);
    m_dsr->setChecked(port.DSR != 0);
    m_dsrSens->setChecked(port.DSRSens != 0);
    m_flow->setEditable(false);
    Choose(m_flow, QString::fromStdString(port.FlowControl));
    Choose(m_baud, QString::number(port.Baud));
    Choose(m_byteSize, QString::number(port.ByteSize));
    Choose(m_parity, TextOf(kParityTexts, port.Parity));
    Choose(m_stopBits, TextOf(kStopBitTexts, port.StopBits));
    Choose(m_dtr, TextOf(kDtrTexts, port.DTRControl));
    Choose(m_rts, TextOf(kRtsTexts, port.RTSControl));
}

void CSerialPortDlg::accept() {
    m_port.Port = m_portNumber->text().trimmed().toUInt();
    // With no item chosen the text is empty and not in kRates, so a port running at a rate outside
    // the list, say 31250, keeps it.
    if (kRates.contains(Chosen(m_baud))) m_port.Baud = Chosen(m_baud).toUInt();
    m_port.ByteSize = Chosen(m_byteSize).toUInt();
    TakeFromTable(m_parity, kParityTexts, m_port.Parity);
    TakeFromTable(m_stopBits, kStopBitTexts, m_port.StopBits);
    TakeFromTable(m_dtr, kDtrTexts, m_port.DTRControl);
    TakeFromTable(m_rts, kRtsTexts, m_port.RTSControl);
    m_port.CTS = m_cts->isChecked();
    m_port.DSR = m_dsr->isChecked();
    m_port.DSRSens = m_dsrSens->isChecked();
    if (m_flow->currentIndex() >= 0) m_port.FlowControl = Chosen(m_flow).toStdString();
    m_port.SetTimeout(m_timeout->text().trimmed().toUInt());
    // The new name is only left for the caller here; the port object is not renamed.
    m_strName = m_name->text().toStdString();
    QDialog::accept();
}
