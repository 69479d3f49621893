/*
 * Runs the OPC set-up dialogs. The wizard works on its own copy of a connection's channel list:
 * OnInitDialog finds the host and server, ShowServer fills the copy and both grids, the grids edit
 * the copy, and WriteBack puts it into the connection and sends it on. Tags picked in the item
 * browser reach the grid chosen by m_direction, while received values pass from the listener
 * through the input grid's map to the timer. Close must run while the grids still exist, because
 * it applies the last edits. The two browse dialogs collect a host, server or item for their
 * caller.
 */
#include "devices/ui/opc_wizard.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "channels/channel.h"
#include "core/section_lock.h"
#include "core/string_ops.h"
#include "devices/opc_tags.h"
#include "devices/timing_manager.h"
#include "devices/ui/opc_tag_grids.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "shell/control_id.h"
#include "shell/new_value_dlg.h"
#include "core/resource_text.h"

namespace {

// Qt makes push buttons in a dialog auto-default, so without the call below Enter could click one
// while the user works elsewhere in the dialog.
QPushButton* Button(QWidget* parent, const char* text, int id, const char* name) {
    auto* button = Named(new QPushButton(text, parent), id, name);
    button->setAutoDefault(false);
    return button;
}

QLineEdit* ReadOnlyEdit(QWidget* parent, int id, const char* name) {
    auto* edit = Named(new QLineEdit(parent), id, name);
    edit->setReadOnly(true);
    return edit;
}

QFrame* MarkerLine(QWidget* parent, int id, const char* name) {
    auto* line = Named(new QFrame(parent), id, name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setLineWidth(2);
    // Hidden, it keeps its place, so that the grids do not move when it shows.
    QSizePolicy policy = line->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    line->setSizePolicy(policy);
    return line;
}

QWidget* Placeholder(QWidget* parent, int id, const char* name) {
    auto* place = Named(new QFrame(parent), id, name);
    place->setFrameShape(QFrame::Box);
    place->setMinimumSize(300, 220);
    return place;
}

} // namespace

// --- The wizard ---------------------------------------------------------------------------

COPCWizard::COPCWizard(const std::string& connectionName, QWidget* parent)
    : CHelpDialog(parent, "OPCWizard"),
      m_connectionName(connectionName),
      m_serverEdit(ReadOnlyEdit(this, kServer, "server")),
      m_hostEdit(ReadOnlyEdit(this, kHost, "host")),
      m_inputMarker(MarkerLine(this, kInputMarker, "inputMarker")),
      m_outputMarker(MarkerLine(this, kOutputMarker, "outputMarker")),
      m_inputPlace(Placeholder(this, kInputTags, "inputTags")),
      m_outputPlace(Placeholder(this, kOutputTags, "outputTags")) {
    Named(this, kDialogId, "opcWizard");
    setWindowTitle(ResourceText(26099, "OPC Wizard"));
    QPushButton* find = Button(this, ResourceText(26099, "&Find Server"), kFindServer, "findServer");
    QPushButton* close = Named(new QPushButton(ResourceText(26099, "Close"), this), kOkButton, "close");
    close->setAutoDefault(false);
    QPushButton* browseIn = Button(this, ResourceText(26099, "&Browse"), kBrowseInputs, "browseInputs");
    QPushButton* deleteIn = Button(this, ResourceText(26099, "&Delete"), kDeleteInput, "deleteInput");
    QPushButton* browseOut = Button(this, ResourceText(26099, "B&rowse"), kBrowseOutputs, "browseOutputs");
    QPushButton* deleteOut = Button(this, ResourceText(26099, "D&elete"), kDeleteOutput, "deleteOutput");

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(ResourceText(26099, "Server:"), this), 0, 0);
    top->addWidget(m_serverEdit, 0, 1);
    top->addWidget(find, 0, 2);
    top->addWidget(new QLabel(ResourceText(26099, "Running on Computer:"), this), 1, 0);
    top->addWidget(m_hostEdit, 1, 1);
    top->addWidget(close, 1, 2);
    // Both halves share this layout: caption and buttons on top, then the marker line, then the
    // grid's place, whose stretch of 1 takes the spare height.
    const auto side = [this](const char* caption, QFrame* marker, QWidget* place, QPushButton* browse,
                             QPushButton* remove) {
        auto* column = new QVBoxLayout;
        auto* heading = new QHBoxLayout;
        heading->addWidget(new QLabel(caption, this));
        heading->addStretch(1);
        heading->addWidget(browse);
        heading->addWidget(remove);
        column->addLayout(heading);
        column->addWidget(marker);
        column->addWidget(place, 1);
        return column;
    };
    auto* grids = new QHBoxLayout;
    grids->addLayout(side("Input Tags:", m_inputMarker, m_inputPlace, browseIn, deleteIn), 1);
    grids->addLayout(side("Output Tags:", m_outputMarker, m_outputPlace, browseOut, deleteOut), 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grids, 1);

    connect(find, &QPushButton::clicked, this, [this] { FindServer(); });
    connect(close, &QPushButton::clicked, this, [this] { done(1); });
    connect(browseIn, &QPushButton::clicked, this, [this] { Browse(2); });
    connect(browseOut, &QPushButton::clicked, this, [this] { Browse(1); });
    // The grids are created in OnInitDialog, after these connections, hence the null checks.
    connect(deleteIn, &QPushButton::clicked, this, [this] {
        if (m_input) m_input->DeleteCurrentRow();
    });
    connect(deleteOut, &QPushButton::clicked, this, [this] {
        if (m_output) m_output->DeleteCurrentRow();
    });
    Named(&m_timer, kRefreshTimer, "refresh");
    // The timer is just set up here; OnInitDialog starts it as its last step, since OnTimer uses
    // m_input without a null check.
    m_timer.setInterval(kTimerPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

// Covers a wizard destroyed without done(); after done() the m_closed flag makes this call do
// nothing.
COPCWizard::~COPCWizard() { Close(); }

int COPCWizard::exec() {
    OnInitDialog();
    return CHelpDialog::exec();
}

void COPCWizard::OnInitDialog() {
    // A second call would create the grids again and register the listener twice, so the steps run
    // once per wizard.
    if (m_initialised) return;
    m_initialised = true;
    m_input = new COPCInputTagGrid(m_channels, m_connectionName, this);
    m_input->AttachGrid(m_inputPlace);
    m_output = new COPCOutputTagGrid(m_channels, m_connectionName, this);
    m_output->AttachGrid(m_outputPlace);

    m_sink.SetWizard(this);
    m_itemBrowser = COPCItemBrowser::Create();
    m_events = m_itemBrowser ? &m_sink : nullptr;

    // This temporary copy serves just to find the host and server; ShowServer fills m_channels
    // itself once they are known.
    CChannelList first;
    CControlDoc* doc = nullptr;
    if (GetDocument(doc)) {
        CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
        CConnection* connection = nullptr;
        if (doc->GetConnectionList().FindConnection(m_connectionName, connection)) {
            connection->CopyChannelList(first);
            // Set before the listener is added, since ReceiveListener drops what arrives while the
            // flag is false. m_input must exist by now too, because the listener calls it.
            m_hasWindow.store(true);
            connection->AddReceiveListener(&COPCWizard::ReceiveListener, this);
        }
    }
    {
        CSingleLock lock(&first.GetLock(), true);
        CChannel* channel = nullptr;
        for (int i = 0; first.GetChannelAt(i, channel); ++i) {
            // The first channel of the OPC device decides: its specifier is split into host,
            // server and item, and the item is not used.
            if (channel->DeviceId != opc_tags::kDeviceId) continue;
            std::string item;
            opc_tags::SplitSpecifier(channel->strSpecifier, m_host, m_server, item);
            break;
        }
    }
    // No OPC channel gave a server, so the user is asked. Closing the dialog without a choice
    // leaves both names empty, and the wizard opens all the same.
    if (m_server.empty()) {
        COPCServerBrowseDlg dialog(this);
        dialog.exec();
        m_host = dialog.m_strHost;
        m_server = dialog.m_strServer;
    }
    ShowServer();
    m_inputMarker->hide();
    m_outputMarker->hide();
    m_timer.start();
}

void COPCWizard::CopyChannels() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
    CConnection* connection = nullptr;
    if (doc->GetConnectionList().FindConnection(m_connectionName, connection)) connection->CopyChannelList(m_channels);
}

// The copy must come first because FillFromChannels builds its rows from m_channels, and SetServer
// comes before the fill because the rows are chosen by host and server.
void COPCWizard::ShowServer() {
    CopyChannels();
    for (COPCTagGrid* grid : {static_cast<COPCTagGrid*>(m_input), static_cast<COPCTagGrid*>(m_output)}) {
        grid->SetServer(m_host, m_server);
        grid->FillFromChannels();
    }
    ShowTexts();
}

void COPCWizard::ShowTexts() {
    m_serverEdit->setText(QString::fromStdString(m_server));
    m_hostEdit->setText(QString::fromStdString(m_host));
}

void COPCWizard::FindServer() {
    // Edits are written back before the dialog opens, because ShowServer below fills m_channels
    // from the connection again.
    m_input->ApplyEdits();
    m_output->ApplyEdits();
    WriteBack();
    COPCServerBrowseDlg dialog(this);
    dialog.m_strServer = m_server;
    dialog.m_strHost = m_host;
    dialog.exec();
    m_server = dialog.m_strServer;
    m_host = dialog.m_strHost;
    ShowServer();
}

void COPCWizard::Browse(int direction) {
    m_direction = direction;
    // Direction and markers change even while the browser is open. Pressing the output button
    // during an input browse sets m_direction to 1, swaps the markers and returns at the Attached
    // check, so the next tags go to the output grid.
    m_inputMarker->setVisible(direction == 2);
    m_outputMarker->setVisible(direction == 1);
    if (!m_itemBrowser || !m_events || m_hook.Attached()) return;
    if (!m_itemBrowser->Open(m_host, m_server, m_events)) return;
    QWidget* window = FindTopLevelWindow(COPCItemBrowserWnd::kCaption);
    if (!window) return;
    m_hook.Attach(window);
    // Its bottom-left corner on the wizard's, keeping its size.
    const QRect wizard = frameGeometry();
    // QRect::bottom is top + height - 1, hence the + 1. For a wizard at y 100 with height 500,
    // bottom is 599; a browser window 300 high then moves to y 300 and ends on the same line.
    window->move(wizard.left(), wizard.bottom() + 1 - window->frameGeometry().height());
    for (const char* hidden : {ResourceText(0, "&OK"), ResourceText(0, "&Help")})
        if (QPushButton* button = FindButton(window, hidden)) button->hide();
    if (QPushButton* apply = FindButton(window, ResourceText(0, "&Apply"))) apply->setText(ResourceText(0, "&Add Tag"));
    if (QPushButton* cancel = FindButton(window, ResourceText(0, "&Cancel"))) cancel->setText(ResourceText(0, "&Done"));
}

// The suffix keeps the channel names apart when the same tag is added to both grids. With
// m_direction 0 the tag is dropped.
void COPCWizard::OnTagSelected(const std::string& tag) {
    if (m_direction == 1) m_output->AddTag(tag, MakeValidName(tag) + "_Out");
    if (m_direction == 2) m_input->AddTag(tag, MakeValidName(tag) + "_In");
}

// The write-back is just marked here; OnTimer does it on a later tick, outside the browser's
// closing report. Detaching the hook lets Browse open the browser again.
void COPCWizard::OnItemBrowserClosed() {
    m_direction = 0;
    m_inputMarker->hide();
    m_outputMarker->hide();
    m_writeBackPending = true;
    m_hook.Detach();
}

void COPCWizard::OnTimer() {
    if (m_writeBackPending) {
        m_writeBackPending = false;
        m_input->ApplyEdits();
        m_output->ApplyEdits();
        WriteBack();
    }
    m_input->ShowValues();
}

// The connection takes the edited copy first, then its list is copied anew, and that second copy
// is what is sent, so receivers get the list as the connection holds it. Ownership of the copy
// moves with the send.
void COPCWizard::WriteBack() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    bool local = false;
    {
        CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
        CConnection* connection = nullptr;
        if (!doc->GetConnectionList().FindConnection(m_connectionName, connection)) return;
        connection->SetChannelList(m_channels);
        auto sent = std::make_unique<CChannelList>();
        if (!connection->CopyChannelList(*sent)) return;
        local = IsSameName(m_connectionName, "Local");
        if (local)
            doc->GetBroadcaster().Send(std::move(sent), 0);
        else
            connection->SendCommand(std::move(sent), 0);
    }
    // Runs after the block above has released the connection list's lock. An early return in that
    // block skips it.
    if (local) doc->GetTimingManager().RebuildTimingGroups();
}

void COPCWizard::done(int result) {
    Close();
    CHelpDialog::done(result);
}

// Before OnInitDialog the grids are null, so there is nothing to close, and a second call returns
// at once. The timer stops first, so no tick starts a write-back of its own during these steps.
void COPCWizard::Close() {
    if (!m_initialised || m_closed) return;
    m_closed = true;
    m_timer.stop();
    m_input->ApplyEdits();
    m_output->ApplyEdits();
    WriteBack();
    m_hook.Detach();
    m_itemBrowser.reset();
    m_events = nullptr;
    m_hasWindow.store(false);
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
    CConnection* connection = nullptr;
    if (doc->GetConnectionList().FindConnection(m_connectionName, connection))
        connection->RemoveReceiveListener(&COPCWizard::ReceiveListener);
}

// The context is the wizard passed to AddReceiveListener. Values go to the input grid's map and
// not to its table, which ShowValues fills later from the timer.
void COPCWizard::ReceiveListener(CBroadcastable* object, void* context) {
    auto* wizard = static_cast<COPCWizard*>(context);
    if (wizard && wizard->m_hasWindow.load()) wizard->m_input->OnRawData(object);
}

// --- "Browse for OPC Server:" ---------------------------------------------------------------

COPCServerBrowseDlg::COPCServerBrowseDlg(QWidget* parent)
    : CHelpDialog(parent, "OPCServerBrowse"), m_browser(new COPCServerBrowser(this)) {
    Named(this, kDialogId, "opcServerBrowse");
    setWindowTitle(ResourceText(26100, "Browse for OPC Server:"));
    QPushButton* add = Button(this, ResourceText(26100, "Add Host"), kAddHost, "addHost");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(add);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(buttons);
    connect(m_browser, &COPCServerBrowser::ServerChosen, this, [this](const QString& host, const QString& server) {
        m_strHost = host.toStdString();
        m_strServer = server.toStdString();
    });
    connect(m_browser, &COPCServerBrowser::DoubleClicked, this, [this] {
        // A double click closes the dialog once a server name is known; while the name is empty
        // the dialog stays open.
        if (!m_strServer.empty()) accept();
    });
    connect(add, &QPushButton::clicked, this, [this] { AddHost(); });
}

void COPCServerBrowseDlg::AddHost() {
    CNewValueDlg prompt(QString(), "Please enter new host IP:", QString(), false, this);
    if (prompt.exec() != QDialog::Accepted) return;
    m_browser->AddHost(prompt.Value(), 1, 1);
}

// --- "Browse for OPC Item:" -----------------------------------------------------------------

COPCItemBrowseDlg::COPCItemBrowseDlg(QWidget* parent)
    : CHelpDialog(parent, "OPCItemBrowse"),
      m_browser(new COPCServerBrowser(this)),
      m_serverEdit(ReadOnlyEdit(this, kServer, "server")),
      m_itemEdit(ReadOnlyEdit(this, kItem, "item")),
      m_browse(Button(this, ResourceText(26100, "&Browse for item"), kBrowseForItem, "browseForItem")) {
    Named(this, kDialogId, "opcItemBrowse");
    setWindowTitle(ResourceText(26060, "Browse for OPC Item:"));
    // Stays disabled until a ServerChosen signal brings a name that is not empty; an empty one
    // disables it again.
    m_browse->setEnabled(false);
    QPushButton* exit = Named(new QPushButton(ResourceText(26060, "&Exit"), this), kOkButton, "exit");
    exit->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(ResourceText(26060, "Selected OPC Server:"), this), 0, 0);
    fields->addWidget(m_serverEdit, 0, 1);
    fields->addWidget(new QLabel(ResourceText(26060, "Selected OPC Item:"), this), 1, 0);
    fields->addWidget(m_itemEdit, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_browse);
    buttons->addStretch(1);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    connect(m_browser, &COPCServerBrowser::ServerChosen, this, [this](const QString& host, const QString& server) {
        m_strHost = host.toStdString();
        m_strServer = server.toStdString();
        m_browse->setEnabled(!m_strServer.empty());
        ShowTexts();
    });
    connect(m_browser, &COPCServerBrowser::DoubleClicked, this, [this] { BrowseForItem(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { BrowseForItem(); });
    connect(exit, &QPushButton::clicked, this, [this] { done(1); });
}

// The caller sets the strings after construction, so the fields are filled when the dialog is
// shown.
void COPCItemBrowseDlg::showEvent(QShowEvent* event) {
    ShowTexts();
    CHelpDialog::showEvent(event);
}

void COPCItemBrowseDlg::ShowTexts() {
    m_serverEdit->setText(QString::fromStdString(m_strServer));
    m_itemEdit->setText(QString::fromStdString(m_strItem));
}

// The browser lives just for this one call and is destroyed on return. When none can be created,
// the former item stays.
void COPCItemBrowseDlg::BrowseForItem() {
    std::unique_ptr<COPCItemBrowser> browser = COPCItemBrowser::Create();
    if (!browser) return;
    std::string item;
    browser->Browse(m_strHost, m_strServer, item);
    m_strItem = item;
    ShowTexts();
}
