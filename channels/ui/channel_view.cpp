/*
 * Shows one channel, named by connection and channel, on a sheet of five pages, and carries out
 * the buttons above it. LoadChannel copies the channel into m_channel and spreads the settings
 * over the pages; ApplyChannel collects them again with PageEdits, compares them with the channel
 * as it is now and stores the difference after a question. Toggle, Set Value and Do Command first
 * call ApplyChannel and stop when the user cancels. They reach the channel by name, prompt outside
 * the connection call, and run queued writes only after that call has returned.
 */
#include "channels/ui/channel_view.h"

#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QResizeEvent>
#include <algorithm>
#include <functional>

#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "channels/ui/channel_pages.h"
#include "channels/ui/value_prop.h"
#include "channels/v_channel.h"
#include "core/string_ops.h"
#include "devices/device.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "graphs/graph_component.h"
#include "graphs/ui/graph_prop.h"
#include "pages/ui/component_host_wnd.h"
#include "platform/critical_section.h"
#include "sequences/ui/sequence_menu.h"
#include "sequences/ui/sequence_prop.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "shell/frame_services.h"
#include "shell/new_value_dlg.h"
#include "shell/prop_sheet_auto_size.h"
#include "core/resource_text.h"

namespace {

// The second byte holds the 200: 200 * 256 = 51200, with the other bytes 0.
constexpr uint32_t kTraceColor = 51200; // green 200
constexpr const char* kVirtualConnection = "V";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Whether the sheet has been placed on its frame control: once for the whole program.
bool g_sheetPlaced = false;

// Callers need to test for one thing only: the result is null both when the lookup fails and when
// it yields no document.
CControlDoc* Document() {
    CControlDoc* document = nullptr;
    return GetDocument(document) ? document : nullptr;
}

// Reads what the name refers to through the connection; false when the read fails.
bool ReadThrough(CConnection& connection, const std::string& name, CValue& value) {
    CChannelSpecifier spec;
    spec.SetText(name);
    std::string error;
    CSequenceFunction* frame = nullptr;
    return connection.RunFunction(spec, value, &error, frame) != 0;
}

// Gives false when the write fails; the error text is dropped.
bool WriteThrough(CConnection& connection, const std::string& name, CValue& value) {
    CChannelSpecifier spec;
    spec.SetText(name);
    std::string error;
    return connection.SetMember(spec, value, error) != 0;
}

void ShowMessage(const std::string& text) { AlertMessageBox(text, "", 0); }

// A write to a device's channel is queued as a command for this thread: it runs here once
// the document lock is released.
void RunQueuedWrites(CControlDoc& document) { document.GetConnectionList().ExecutePendingCommands(); }

} // namespace

CChannelView::CChannelView(QWidget* parent)
    : CFrameView(parent), m_graph(std::make_unique<CGraphComponent>()),
      m_name(Named(new QLabel(ResourceText(0, "Channel Table View:"), this), kChannelName, "channelName")),
      m_doCommand(Named(new QPushButton(ResourceText(0, "Do &Command"), this), kDoCommand, "doCommand")),
      m_sheetPlace(Named(new QFrame(this), kSheetPlace, "sheetPlace")) {
    Named(this, kViewId, "channelView");
    Named(new QLabel(ResourceText(0, "Channel:"), this), kCaption, "caption")->setGeometry(7, 7, 55, 20);
    m_name->setGeometry(65, 7, 130, 20);
    // Apply has no method in the table because ApplyChannel takes an argument. The null entry is
    // connected below to ApplyChannel(true), which applies without asking.
    const struct {
        int id;
        const char* name;
        const char* text;
        void (CChannelView::*run)();
    } buttons[] = {
        {kApply, "apply", "A&pply", nullptr},
        {kDiscard, "discard", "Dis&card", &CChannelView::OnDiscard},
        {kCapture, "capture", "Ca&pture", &CChannelView::OnCapture},
        {kToggle, "toggle", "&Toggle", &CChannelView::OnToggle},
        {kSetValue, "setValue", "Set Valu&e", &CChannelView::OnSetValue},
    };
    int x = 200;
    for (const auto& b : buttons) {
        auto* button = Named(new CDialogButton(this, b.text), b.id, b.name);
        button->setGeometry(x, 4, 70, 23);
        // Each button is 70 wide with a gap of 4. Five buttons from 200 on end with x at 570,
        // where Do Command is placed.
        x += 74;
        if (b.run) connect(button, &QPushButton::clicked, this, b.run);
        else connect(button, &QPushButton::clicked, this, [this] { ApplyChannel(true); });
    }
    m_doCommand->setGeometry(x, 4, 85, 23);
    connect(m_doCommand, &QPushButton::clicked, this, &CChannelView::OnDoCommand);
    m_sheetPlace->setGeometry(0, 34, 560, 420);
    // The frame is never seen; it only marks the area in which PlaceSheet puts the sheet.
    m_sheetPlace->hide();
}

// The members, m_graph among them, are destroyed before the QWidget base deletes the child pages.
// The host must let go of the graph here, or it would keep a pointer to a destroyed object.
CChannelView::~CChannelView() {
    // The graph page only shows the view's graph; it must not delete it.
    if (m_graphHost) m_graphHost->ClearComponent();
}

// Runs its body once; later loads reuse the same pages and only change their values.
void CChannelView::CreatePages() {
    if (m_sheet) return;
    m_sheet = new CPropSheetAutoSize(this);
    m_sheet->setObjectName("CPropSheetAutoSize");
    m_sheet->setFocusPolicy(Qt::TabFocus);
    m_main = new CChannelMainProp;
    m_details = new CChannelDetailsProp;
    m_event = new CSequenceProp;
    m_event->setObjectName("Event");
    auto* graphPage = new CGraphProp;
    graphPage->setObjectName("graph");
    m_graphPage = graphPage;
    m_graphHost = graphPage->HostWnd();
    m_values = new CValueProp;
    m_sheet->AddPage(m_main, "Main");
    m_sheet->AddPage(m_details, "Details");
    m_sheet->AddPage(m_event, "Event");
    m_sheet->AddPage(m_graphPage, "Graph");
    m_sheet->AddPage(m_values, "Table");
    m_sheet->move(0, 0);
    m_sheet->show();
    // Activates each of the five pages once and ends on 0, so the sheet opens on "Main". The
    // numbers follow the order of the AddPage calls above and must be changed with it.
    for (int index : {2, 3, 1, 4, 0}) m_sheet->SetActivePage(index);
    m_graphHost->SetComponent(m_graph.get());
    // Set last: until then the main page leaves its timing boxes alone and doesn't reach for the
    // table page.
    m_main->m_pView = this;
}

void CChannelView::resizeEvent(QResizeEvent* event) {
    CFrameView::resizeEvent(event);
    PlaceSheet();
}

void CChannelView::PlaceSheet() {
    if (m_sheet) m_sheet->PlaceOn(*m_sheetPlace, g_sheetPlaced);
}

// Exchanges the Main, Event and Details pages; the graph and table pages are set directly in
// LoadChannel. Saving changes the pages' members only, not m_channel. Before the pages exist, just
// the name is shown.
void CChannelView::UpdateData(bool save) {
    if (!save) m_name->setText(Q(m_channel.Name));
    if (!m_sheet) return;
    m_main->UpdateData(save);
    m_event->UpdateData(save);
    m_details->UpdateData(save);
}

void CChannelView::LoadChannel() {
    CreatePages();
    // A discard counts for the channel it was chosen on. Left set, it would let CanLeaveView drop
    // the edits of the next channel without asking.
    m_bDiscard = false;
    UpdateData(false);
    CControlDoc* document = Document();
    if (!document) return;
    std::vector<std::string> conversions;
    bool found = false;
    // The channel and the conversion names are copied out inside the call, so the rest of the load
    // works on copies and needs no lock on the connection.
    WithNamedConnection(m_first, [&](CConnection& connection) {
        if (!connection.CopyChannelByName(m_second, m_channel)) return;
        found = true;
        CSingleLock lock(&connection.GetLock(), true);
        std::string name;
        // The index runs until GetNameAt refuses it, which ends the list; an empty list ends at 0.
        for (int i = 0; connection.GetConversionList().GetNameAt(name, i); ++i) conversions.push_back(name);
    });
    if (!found) return;

    m_main->SetConversionNames(conversions);
    CDeviceList& devices = m_main->Devices();
    std::vector<std::string> deviceNames;
    for (size_t i = 0; i < devices.GetCount(); ++i)
        if (const CDevice* device = devices.GetAt(i)) deviceNames.push_back(device->GetName());
    m_main->SetDeviceNames(deviceNames);
    CDevice* device = nullptr;
    const bool deviceFound = devices.FindDeviceById(m_channel.DeviceId, device) && device;
    std::vector<std::string> ioTypes;
    // Stays 0 when the device is unknown, so the row limit below is then judged without any type
    // flags.
    uint32_t flags = 0;
    if (deviceFound) {
        m_main->m_strDevice = device->GetName();
        device->GetIOTypeNames(ioTypes);
        m_main->m_strIOType = device->GetIOTypeName(m_channel.IOType);
        flags = device->GetIOTypeFlags(m_channel.IOType);
        // Gives a channel without a conversion an entry to select; PageEdits uses the same word
        // for an empty choice.
        m_main->AddConversionName("None");
    } else {
        // The channel's own settings show; the device lists stay unselected.
        m_main->m_strDevice.clear();
        m_main->m_strIOType.clear();
    }
    // The lists have to be complete before the UpdateData(false) at the end, which selects by text
    // among the entries present.
    m_main->SetIOTypeNames(ioTypes);

    const SChannelEdits e = ChannelEditsOf(m_channel);
    m_main->m_nDeviceNumber = e.DeviceNumber;
    m_main->m_nChannel = e.Channel;
    m_main->m_strSpecifier = e.Specifier;
    m_main->m_dTiming = e.Timing;
    m_main->m_dOffset = e.Offset;
    m_main->m_strConversion = e.Conversion;
    m_main->m_nHistoryLength = e.HistoryLength;
    m_main->m_nPersistAmount = e.PersistAmount;
    m_details->m_bBroadcast = e.Broadcast;
    m_details->m_bNubrava = e.Nubrava;
    m_details->m_nNubravaHistory = e.NubravaHistory;
    m_details->m_nNubravaInterval = e.NubravaInterval;
    m_details->m_nAverage = e.Average;
    // An average needs at least two points, so counts of 0 and 1 show the box unchecked. The count
    // itself is still shown, though its box is disabled.
    m_details->m_bAverage = e.Average >= 2 ? 1 : 0;
    m_details->m_strNotes = e.Notes;
    m_details->m_nBroadcastInterval = e.BroadcastInterval;
    m_details->m_nHistoryInterval = e.HistoryInterval;
    m_details->m_nModbusRegister = e.ModbusRegister;

    CGraphComponent& graph = *m_graph;
    graph.CreateChartWindow();
    // The graph object is reused from channel to channel, so the previous channel's trace is
    // removed first.
    graph.RemoveAllTraces();
    // The limits are expressions on the channel itself: for a channel "Temp" they read "Min(Temp)"
    // and "Max(Temp)".
    graph.CreateTrace(m_channel.Name, "Time", kTraceColor, "LeftAxis1", "Min(" + m_channel.Name + ")",
                      "Max(" + m_channel.Name + ")", 1);
    // The connection is set before OnMemberChanged, which tells the graph about its new members.
    graph.m_strConnection = m_first;
    graph.OnMemberChanged();

    m_event->m_strScript = e.Event;
    m_values->m_strChannelName = m_second;
    m_values->m_strConnectionName = m_first;
    m_values->UpdateValues();
    m_values->m_bRowLimit = IsRowLimited(flags) ? 1 : 0;

    // The same condition as in ApplyChannel: commands and edits are meant for channels of "Local".
    m_doCommand->setEnabled(m_first == "Local");
    UpdateData(false);
    PlaceSheet();
}

// Collects the settings from the pages' members, so UpdateData(true) has to come first. The result
// tells whether the device name is in the device list.
bool CChannelView::PageEdits(SChannelEdits& e) {
    CDevice* device = nullptr;
    const bool known = m_main->Devices().FindDevice(m_main->m_strDevice, device) && device;
    // For an unknown device the loaded id and type stand in. The comparison in ApplyChannel then
    // reports only what the user edited, not the missing device name.
    e.DeviceId = known ? device->GetId() : m_channel.DeviceId;
    e.IOType = known ? device->GetIOTypeCode(m_main->m_strIOType) : m_channel.IOType;
    e.DeviceNumber = m_main->m_nDeviceNumber;
    e.Channel = m_main->m_nChannel;
    // With nothing selected the member is empty; storing "None" keeps an empty choice from looking
    // like a changed conversion.
    e.Conversion = m_main->m_strConversion.empty() ? "None" : m_main->m_strConversion;
    e.Timing = m_main->m_dTiming;
    e.Offset = m_main->m_dOffset;
    e.Broadcast = m_details->m_bBroadcast;
    e.HistoryLength = m_main->m_nHistoryLength;
    e.Specifier = m_main->m_strSpecifier;
    e.Notes = m_details->m_strNotes;
    e.Average = m_details->m_nAverage;
    e.BroadcastInterval = m_details->m_nBroadcastInterval;
    e.Event = m_event->m_strScript;
    e.PersistAmount = m_main->m_nPersistAmount;
    e.Nubrava = m_details->m_bNubrava;
    e.NubravaHistory = m_details->m_nNubravaHistory;
    e.NubravaInterval = m_details->m_nNubravaInterval;
    e.ModbusRegister = m_details->m_nModbusRegister;
    e.HistoryInterval = m_details->m_nHistoryInterval;
    return known;
}

// The result means "the caller may go on", not "something was applied". It is false only when the
// user neither accepts nor declines the question, for example by cancelling. Another connection, a
// missing channel, unchanged settings and the answer No all give true. With `force` the question
// is skipped.
bool CChannelView::ApplyChannel(bool force) {
    CControlDoc* document = Document();
    if (m_first != "Local" || !document || !m_sheet) return true;
    CChannel live;
    bool found = false;
    // Takes the channel as it is now, not as it was loaded. The edits are laid over this copy, so
    // whatever they don't cover keeps its current state.
    WithNamedConnection(m_first, [&](CConnection& c) { found = c.CopyChannelByName(m_second, live) != 0; });
    if (!found) return true;
    UpdateData(true);
    SChannelEdits edits;
    if (!PageEdits(edits)) {
        // Nothing is applied; the message tells why when something was edited.
        if (force || !SameChannelSettings(edits, live))
            ShowMessage(ResourceText(0, "The channel's device is not in the device list: its settings cannot be applied."));
        return true;
    }
    // Unchanged settings end here even with `force`, so nothing is rebuilt or broadcast
    // needlessly.
    if (SameChannelSettings(edits, live)) return true;
    if (!force) {
        const int answer = AskToApplyChanges();
        if (answer == QMessageBox::No) return true;
        if (answer != QMessageBox::Yes) return false;
    }
    ApplyChannelEdits(edits, live);
    // The name comes from the label, which shows the name of the loaded channel and cannot be
    // edited there.
    live.Name = m_name->text().toStdString();
    auto copy = std::make_unique<CChannelList>();
    bool copied = false;
    WithNamedConnection(m_first, [&](CConnection& connection) {
        {
            // The inner block limits the connection's lock to the update of the list and the tree
            // request.
            CSingleLock lock(&connection.GetLock(), true);
            connection.GetChannelList().AddOrUpdateChannel(live, connection.GetName());
            connection.GetChannelList().QueueTreeUpdate();
        }
        // Copied after the update, so the broadcast list already holds the new settings.
        copied = connection.CopyChannelList(*copy) != 0;
    });
    if (!copied) return true;
    // The timing groups and the broadcast run once the document lock is free.
    document->GetTimingManager().RebuildTimingGroups();
    // The copied list is handed over; `copy` is empty afterwards and must not be used again.
    document->GetBroadcaster().Send(std::move(copy), 0);
    return true;
}

// After Discard the view may be left without a question; otherwise only a cancelled question holds
// the user here.
bool CChannelView::CanLeaveView() {
    if (m_bDiscard) return true;
    return ApplyChannel(false);
}

void CChannelView::OnDiscard() {
    // Set before the page view is requested, so that a CanLeaveView call during the switch already
    // answers true.
    m_bDiscard = true;
    if (IFrameServices* frame = IFrameServices::Get()) frame->ShowPageView(true);
}

// Pending edits are settled first, so the toggle acts on the channel with its new settings;
// cancelling the question cancels the toggle too.
void CChannelView::OnToggle() {
    if (!ApplyChannel(false)) return;
    CControlDoc* document = Document();
    if (!document) return;
    WithNamedConnection(m_first, [&](CConnection& connection) {
        CValue current;
        ReadThrough(connection, m_second, current);
        CValue written;
        // The new number is worked out from the value just read, and both steps act on the same
        // connection.
        written.SetNumber(ToggledValue(current.GetNumber()));
        WriteThrough(connection, m_second, written);
    });
    RunQueuedWrites(*document);
}

void CChannelView::OnSetValue() {
    if (!ApplyChannel(false)) return;
    CControlDoc* document = Document();
    if (!document) return;
    CValue current;
    // The old value is fetched in a call of its own, so nothing is held while the prompt is open.
    // The write looks the connection up again by name, since it may be gone by then.
    if (!WithNamedConnection(m_first, [&](CConnection& c) { ReadThrough(c, m_second, current); })) return;
    CNewValueDlg prompt(this);
    prompt.SetPromptText("New Value");
    prompt.SetValueText(Q(current.GetString()));
    if (prompt.exec() != QDialog::Accepted) return;
    CValue written;
    // The text is written as a string, just as typed; it is not turned into a number here.
    written.SetString(prompt.Value().toStdString());
    WithNamedConnection(m_first, [&](CConnection& c) { WriteThrough(c, m_second, written); });
    RunQueuedWrites(*document);
}

void CChannelView::OnDoCommand() {
    if (!ApplyChannel(false)) return;
    CControlDoc* document = Document();
    if (!document) return;
    CValue written;
    // A command needs no value from the user, so a plain 0 is written to trigger it.
    written.SetNumber(0);
    // When the connection is no longer found, the method ends without reporting a command.
    if (!WithNamedConnection(m_first, [&](CConnection& c) { WriteThrough(c, m_second, written); })) return;
    RunQueuedWrites(*document);
    // Shown once the write has returned and the lock is free.
    ShowMessage(ResourceText(0, "Command sent"));
}

// Copies the channel and its history into a new virtual channel. It doesn't call ApplyChannel, so
// edits still pending on the pages are not part of the copy.
void CChannelView::OnCapture() {
    CControlDoc* document = Document();
    if (!document) return;
    CNewValueDlg prompt(this);
    prompt.SetPromptText("Please enter new virtual channel name:");
    if (prompt.exec() != QDialog::Accepted) return;
    // Blanks around the name are dropped: " Run1 " becomes "Run1", and a name of blanks alone
    // becomes empty and is refused below.
    const std::string name = TrimWhiteSpace(prompt.Value().toStdString());
    // The refusal is only noted inside the locked block and shown after it, because a message box
    // would otherwise hold the list's lock while it waits for the user.
    std::string message;
    CConnectionList& connections = document->GetConnectionList();
    {
        // One lock covers both lookups, the name check and the copying, so the two connection
        // pointers stay usable until the block ends.
        CSingleLock lock(&connections.GetLock(), true);
        CConnection* source = nullptr;
        CConnection* virtuals = nullptr;
        CChannel copy;
        if (!connections.FindConnection(m_first, source) || !source || !source->CopyChannelByName(m_second, copy))
            return;
        if (!connections.FindConnection(kVirtualConnection, virtuals) || !virtuals) return;
        if (name.empty()) {
            message = "No channel name specified.";
        } else if (virtuals->HasChannel(name)) {
            message = "Channel name already exists.";
        } else {
            // A virtual channel with the source's settings, then the source's history.
            copy.Name = name;
            // The copy is turned into the virtual channel type before it is added, and its name is
            // set again after CopyFrom.
            CVChannel captured;
            captured.CopyFrom(copy);
            captured.Name = name;
            {
                // The virtual connection's own lock covers just the insertion and is released
                // before the history is written through the same connection.
                CSingleLock virtualLock(&virtuals->GetLock(), true);
                virtuals->GetChannelList().AddOrUpdateChannel(captured, kVirtualConnection);
            }
            CValue history;
            // The target must already exist for this write, so it follows the insertion. If the
            // read fails, the new channel stays, without the source's history.
            if (ReadThrough(*source, m_second, history)) WriteThrough(*virtuals, name, history);
            virtuals->QueueTreeUpdate();
            // The document is marked as changed only when a channel was really added, not after a
            // refused name.
            document->SetModifiedFlag(1);
        }
    }
    if (!message.empty()) ShowMessage(message);
}
