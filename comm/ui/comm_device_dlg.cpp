/*
 * Lets the user tick one port and one protocol, and create, configure, monitor or delete entries
 * on the spot. exec() rebuilds both lists from the document and ticks the rows that match the
 * public strings; SaveControls copies the ticks and the typed name back into those strings, which
 * the handlers then read. The strings, not the list widgets, therefore carry the choice from one
 * method to the next. Existing ports are reached by object id through CObjectRegistry, while
 * protocols are called directly. Handlers that add or remove an entry call FillLists afterwards,
 * which brings the rows back unticked.
 */
#include "comm/ui/comm_device_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "comm/comm_base.h"
#include "comm/comm_eserver.h"
#include "comm/comm_ethernet.h"
#include "comm/comm_serial.h"
#include "comm/user_poll_protocol.h"
#include "core/object_registry.h"
#include "core/string_ops.h"
#include "devices/data_acquire.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

namespace {

// Push buttons in a QDialog are auto-default unless told otherwise, so without
// setAutoDefault(false) Enter in the name field could press one of these instead of OK.
QPushButton* Button(QWidget* parent, int id, const char* name, const char* text) {
    auto* button = Named(new QPushButton(text, parent), id, name);
    button->setAutoDefault(false);
    return button;
}

// Sorting is on, so a row number says nothing about the order in the document's tables; look items
// up by text, or by the row of an item in hand.
QListWidget* CheckList(QWidget* parent, int id, const char* name) {
    auto* list = Named(new QListWidget(parent), id, name);
    list->setSortingEnabled(true);
    return list;
}

// The text of the first ticked item, or nothing.
bool FirstTicked(const QListWidget* list, std::string& text) {
    // When nothing is ticked, text is left as it was, so a caller that ignores the result keeps
    // its earlier value.
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() != Qt::Checked) continue;
        text = list->item(i)->text().toStdString();
        return true;
    }
    return false;
}

// Sets each row, so ticks from before are cleared too; a text that matches no row leaves the list
// without a tick. setCheckState does not emit itemClicked, so the click handlers stay quiet.
void Tick(QListWidget* list, const std::string& text) {
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(list->item(i)->text().toStdString() == text ? Qt::Checked : Qt::Unchecked);
}

} // namespace

const std::string& CCommDeviceDlg::PollTemplate() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::string text = [] {
        const char* lines[] = {
            "function Poll(string out, until)",
            "// this function will poll the port with given string and read",
            "// the response until the given character.  Returns NULL (empty)",
            "// if there is an error",
            "",
            "if (argc < 2)",
            "   throw(\"Invalid number of parameters\")",
            "endif",
            "private string in",
            "try",
            "   // lock the port",
            "   if (!LockPort())",
            "      throw(\"Unable to lock port\")",
            "   endif",
            "   // clear anything pending",
            "   Purge()",
            "   // output our string",
            "   Write(out)",
            "   // and read until the eol:",
            "   in = ReadUntil(until) ",
            "   // release the port",
            "   UnlockPort()",
            "   // and return the response",
            "   return(in)",
            "catch()",
            "   // error occured",
            "   UnlockPort()",
            "   throw()",
            "endcatch",
            "// return NULL to indicate error.  This should never happen",
            "// because of the throw() statement above",
            "return(NULL)",
        };
        std::string joined;
        // Each line gets its own CR LF, the last one included: "try" becomes "try\r\n".
        for (const char* line : lines) joined += std::string(line) + "\r\n";
        return joined;
    }();
    return text;
}

// Builds the widgets and wires the buttons but leaves both lists empty; they are filled in exec().
// The document is held by reference and must outlive the dialog.
CCommDeviceDlg::CCommDeviceDlg(CControlDoc& document, QWidget* parent)
    : QDialog(parent), m_document(document), m_name(new QLineEdit(this)), m_ports(CheckList(this, kPorts, "ports")),
      m_protocols(CheckList(this, kProtocols, "protocols")) {
    Named(this, kDialogId, "commDevice");
    setWindowTitle(ResourceText(291, "Ethernet / Serial Device"));
    Named(m_name, kName, "name");

    auto* portButtons = new QVBoxLayout;
    auto addPortButton = [&](int id, const char* name, const char* text, auto slot) {
        QPushButton* button = Button(this, id, name, ResourceText(291, text));
        connect(button, &QPushButton::clicked, this, slot);
        portButtons->addWidget(button);
        return button;
    };
    addPortButton(kConfigurePort, "configurePort", "Configure", [this] {
        // Takes over the current ticks first, so that the test below sees the port as it is ticked
        // now.
        SaveControls();
        if (m_strPort.empty()) return ShowMessage(ResourceText(291, "Please select a port to configure."));
        SNotifyArgs args;
        args.number = 0;
        // An id of 0 means the name is not in the port table; the click then does nothing.
        if (const uint64_t id = ChosenPortId()) CObjectRegistry::Notify(id, CCommBase::kNotifyConfigure, args);
    });
    addPortButton(kMonitor, "monitor", "Monitor", [this] {
        SaveControls();
        if (m_strPort.empty()) return ShowMessage(ResourceText(291, "Please select a port to monitor."));
        if (const uint64_t id = ChosenPortId()) CObjectRegistry::Notify(id, CCommBase::kNotifyShowMonitor);
    });
    addPortButton(kDeletePort, "deletePort", "Delete", [this] { DeletePort(); });
    addPortButton(kNewSerial, "newSerial", "New Serial (RS232/422/485)", [this] { NewPort<CCommSerial>(true); });
    addPortButton(kNewTcpClient, "newTcpClient", "New Ethernet (TCP) Client", [this] { NewPort<CCommEthernet>(false); });
    addPortButton(kNewUdpClient, "newUdpClient", "New Ethernet (UDP) Client", [this] { NewPort<CCommEthernetUDP>(false); })->hide();
    addPortButton(kNewServer, "newServer", "New Ethernet Server", [this] { NewPort<CCommEServer>(false); });
    portButtons->addStretch(1);
    auto* protocolButtons = new QVBoxLayout;
    QPushButton* configureProtocol = Button(this, kConfigureProtocol, "configureProtocol", ResourceText(291, "Configure"));
    QPushButton* newProtocol = Button(this, kNewProtocol, "newProtocol", ResourceText(291, "New Protocol"));
    connect(configureProtocol, &QPushButton::clicked, this, [this] { ConfigureProtocol(); });
    connect(newProtocol, &QPushButton::clicked, this, [this] { NewProtocol(); });
    protocolButtons->addWidget(configureProtocol);
    protocolButtons->addWidget(newProtocol);
    protocolButtons->addStretch(1);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(ResourceText(291, "Device Name:"), this), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(new QLabel(ResourceText(291, "Serial Port / Ethernet Port:"), this), 1, 0, 1, 2);
    grid->addWidget(m_ports, 2, 0, 1, 2);
    grid->addLayout(portButtons, 2, 2);
    grid->addWidget(new QLabel(ResourceText(291, "Protocol:"), this), 3, 0, 1, 2);
    grid->addWidget(m_protocols, 4, 0, 1, 2);
    grid->addLayout(protocolButtons, 4, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(AddOkCancelRow(*this));

    // A click ticks the item alone; the port name follows at once, the protocol name at
    // the next save.
    connect(m_ports, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A click on a check box toggles it before this handler runs, so ticking the row again
        // here means a ticked port cannot be unticked by clicking it. The tick must come before
        // SaveControls, which looks for the first ticked row.
        TickOnly(m_ports, m_ports->row(item));
        SaveControls();
    });
    connect(m_protocols, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { TickOnly(m_protocols, m_protocols->row(item)); });
}

// The lists are filled before the controls are loaded, because Tick can mark only rows that exist.
// Callers set the public strings beforehand to preselect a device's name, port and protocol.
int CCommDeviceDlg::exec() {
    FillLists();
    LoadControls();
    return QDialog::exec();
}

// Rebuilds both lists from the document's tables. Clearing them drops the ticks, but the chosen
// names in the strings are not touched.
void CCommDeviceDlg::FillLists() {
    m_ports->clear();
    m_protocols->clear();
    auto add = [](QListWidget* list, const std::string& name) {
        auto* item = new QListWidgetItem(QString::fromStdString(name));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A list item shows a check box only once it has a check state, so this is needed even for
        // an unticked row.
        item->setCheckState(Qt::Unchecked);
        list->addItem(item);
    };
    for (const std::string& name : m_document.GetDataAcquire().GetProtocols().GetNames()) add(m_protocols, name);
    std::vector<std::string> ports;
    m_document.GetDataAcquire().GetCommPorts().GetNames(ports);
    for (const std::string& name : ports) add(m_ports, name);
}

void CCommDeviceDlg::LoadControls() {
    m_name->setText(QString::fromStdString(m_strDevice));
    Tick(m_ports, m_strPort);
    Tick(m_protocols, m_strProtocol);
}

// Copies the widgets into the public strings. FirstTicked's result is ignored on purpose of the
// rule above: with no tick in a list, the earlier port or protocol name stays in force.
void CCommDeviceDlg::SaveControls() {
    m_strDevice = m_name->text().toStdString();
    FirstTicked(m_ports, m_strPort);
    FirstTicked(m_protocols, m_strProtocol);
}

// Works by row where Tick works by text, so exactly the clicked item ends up ticked.
void CCommDeviceDlg::TickOnly(QListWidget* list, int row) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(i == row ? Qt::Checked : Qt::Unchecked);
}

// Turns the chosen name into a registry id through the port table, with 0 standing for "not
// found".
uint64_t CCommDeviceDlg::ChosenPortId() {
    uint64_t id = 0;
    return m_document.GetDataAcquire().GetCommPorts().FindId(m_strPort, id) ? id : 0;
}

// Creates a port of the given class, lets the user configure it, then registers it and lists it in
// the document. Until release() the unique_ptr owns the port, so both early returns destroy it.
template <class Port> void CCommDeviceDlg::NewPort(bool openAgain) {
    auto port = std::make_unique<Port>();
    if (!port->Configure(1)) return;
    // The serial port is opened once more, as it always was.
    if (openAgain) port->InitComm();
    // The name must be read now, since port is null after release() below.
    const std::string name = port->GetName();
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (!registry) return;
    // The raw pointer goes to the registry here; from this point the code refers to the port by
    // id, and the table stores that id under the name.
    const uint64_t id = registry->RegisterObject(port.release());
    m_document.GetDataAcquire().GetCommPorts().Add(name, id);
    FillLists();
}

void CCommDeviceDlg::DeletePort() {
    if (m_strPort.empty()) return ShowMessage(ResourceText(291, "Please select a port to delete."));
    QMessageBox ask(QMessageBox::Question, "Confirm", "Are you sure you wish to delete this communications connection?",
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setObjectName("Confirm");
    // No is the default, so pressing Enter straight away deletes nothing.
    ask.setDefaultButton(QMessageBox::No);
    if (ask.exec() != QMessageBox::Yes) return;
    m_document.GetDataAcquire().GetCommPorts().Remove(m_strPort);
    FillLists();
}

// Opens the chosen protocol's own editor with the device's settings string. A name that the
// protocol table does not hold is passed over silently, and what lands in second is not used.
void CCommDeviceDlg::ConfigureProtocol() {
    SaveControls();
    if (m_strProtocol.empty()) return ShowMessage(ResourceText(291, "Please select a protocol to configure."));
    std::string second;
    if (auto protocol = m_document.GetDataAcquire().GetProtocols().Find(m_strProtocol))
        protocol->Configure(nullptr, m_strSettings, second);
}

void CCommDeviceDlg::NewProtocol() {
    SaveControls();
    auto protocol = std::make_shared<CUserPollProtocal>();
    // The starter function goes in before Configure runs, so it is already there when the editor
    // opens.
    protocol->AddFunction("Poll", PollTemplate(), 0);
    std::string second;
    protocol->Configure(nullptr, m_strSettings, second);
    // A protocol left without a name (the editor was cancelled) is dropped.
    if (protocol->GetName().empty()) return;
    // The table entry shares ownership through the shared_ptr, so the protocol outlives this
    // function. The type string repeats the class name letter for letter, including its spelling.
    m_document.GetDataAcquire().GetProtocols().Add({protocol->GetName(), "CUserPollProtocal", 1, protocol});
    FillLists();
}

// Closes the dialog only when port, protocol and name all pass, checked in that order; the first
// failure shows one message and leaves the dialog open with its contents intact.
void CCommDeviceDlg::accept() {
    SaveControls();
    if (m_strPort.empty()) return ShowMessage(ResourceText(291, "You must select a port for your device"));
    if (m_strProtocol.empty()) return ShowMessage(ResourceText(291, "You must select a protocol for your device"));
    if (!m_strDevice.empty() && IsValidName(m_strDevice)) return QDialog::accept();
    AlertMessageBox(ResourceText(291, "You must enter a valid name for your device"), "KelvaraNames", 1);
}

// Blocks until the box is dismissed. It returns void, which is what lets callers write "return
// ShowMessage(...)" to report and leave in one statement.
void CCommDeviceDlg::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, "Kelvara", text, QMessageBox::Ok, this);
    box.setObjectName("Message");
    box.exec();
}
