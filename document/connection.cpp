#include "document/connection.h"

#include "channels/v_connection.h"
#include <algorithm>

#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "channels/value_data.h"
#include "core/broadcastable.h"
#include "core/gui_work_wake.h"
#include "core/object_clone.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "devices/data_acquire.h"
#include "devices/device_list.h"
#include "core/thread_services.h"
#include "document/broadcaster.h"
#include "document/command_settings.h"
#include "document/link_client.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "expr/value.h"
#include "logging/export_list.h"
#include "logging/import_list.h"
#include "logging/logging_list.h"
#include "platform/archive.h"
#include "sequences/sequence_list.h"

KV_IMPLEMENT_SERIAL(CConnection, CTreeItem, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int kNotLoaded = 8064;
// "connection has an unrecoverable error.  It probably needs to be reset."
constexpr int kUnrecoverable = 8065;

// The built-in I/O type names, by code, offered when a device names none of its own.
const char* const kStandardIOTypeNames[] = {"A to D",  "D to A",   "Dig Out", "Dig In", "Counters", "Latch",
                                            "Special", "Spectrum", "Command", "String", "Image"};

std::string TrimRight(std::string text) {
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

} // namespace

struct CConnection::SLink {
    SLink(CConnection* connection, int32_t running, int32_t loadingFlag)
        : owner(connection), run(running), loading(loadingFlag) {}
    std::recursive_mutex ownerLock; // held while the thread uses owner
    CConnection* owner;             // null once the connection has gone
    std::atomic<int32_t> run;
    std::atomic<int32_t> loading; // follows the connection's loading flag
    std::mutex waitLock;
    std::condition_variable wake;
    CThreadHandle thread;
    std::mutex clientLock;
    std::shared_ptr<CLinkClient> client;
};

CConnection::CConnection()
    : m_strAddress(LoadStringResource(kNotLoaded)), m_pChannels(std::make_unique<CChannelList>()),
      m_pConversions(std::make_unique<CConversionList>()), m_pSequences(std::make_unique<CSequenceList>()),
      m_pAlarms(std::make_unique<CAlarmList>()), m_pPIDs(std::make_unique<CPIDList>()),
      m_pLogging(std::make_unique<CLoggingList>()), m_pImports(std::make_unique<CImportList>()),
      m_pExports(std::make_unique<CExportList>()), m_pDevices(std::make_unique<CDeviceList>()),
      m_pSettings(std::make_unique<CCommandSettings>()) {
    SetName(LoadStringResource(kNotLoaded));
    for (CTreeItem* list : std::initializer_list<CTreeItem*>{
             m_pChannels.get(), m_pConversions.get(), m_pSequences.get(), m_pAlarms.get(), m_pPIDs.get(),
             m_pLogging.get(), m_pImports.get(), m_pExports.get()})
        list->SetTreeParent(this);
    m_pLink = std::make_shared<SLink>(this, 1, m_bLoading.load());
}

CConnection::CConnection(const std::string& name, const std::string& address, int32_t full,
                         const std::string& password)
    : CConnection() {
    SetName(name);
    m_strAddress = address;
    m_bFull = full;
    m_strPassword = password;
    m_bLoading = 0;
    Start();
}

CConnection::~CConnection() {
    CConnection::Stop();
    // A thread that outlived Stop may still be applying an object; it finds no
    // connection once this returns.
    std::vector<std::shared_ptr<SLink>> links;
    {
        std::lock_guard lock(m_linkLock);
        links = std::move(m_abandoned);
        links.push_back(m_pLink);
    }
    for (const auto& link : links) {
        std::lock_guard guard(link->ownerLock);
        link->owner = nullptr;
    }
}

std::shared_ptr<CConnection::SLink> CConnection::CurrentLink() {
    std::lock_guard lock(m_linkLock);
    return m_pLink;
}

std::shared_ptr<CLinkClient> CConnection::Client() {
    const auto link = CurrentLink();
    std::lock_guard guard(link->clientLock);
    return link->client;
}

int32_t CConnection::GetRunFlag() { return CurrentLink()->run.load(); }

void CConnection::SetIdentity(const std::string& name, const std::string& address, int32_t full) {
    SetName(name);
    m_strAddress = address;
    m_bFull = full;
}

std::string CConnection::GetAddress() {
    CSingleLock lock(&m_lock, true);
    return m_strAddress;
}

uint32_t CConnection::GetHistoryLength() {
    CSingleLock lock(&m_lock, true);
    return m_pSettings->GetMaxHistoryLength();
}

void CConnection::SetHistoryLength(uint32_t length) {
    CSingleLock lock(&m_lock, true);
    m_pSettings->SetMaxHistoryLength(length);
}

int CConnection::SaveWithHistory() {
    CControlDoc* doc = nullptr;
    return GetDocument(doc) ? doc->GetSaveWithHistory() : 0;
}

void CConnection::SetName(const std::string& name) {
    if (name == GetName()) return;
    CTreeItem::SetName(name);
    if (auto* list = dynamic_cast<CConnectionList*>(GetTreeParent())) list->NoteRenamed();
}

void CConnection::SerializeChannels(CArchive& ar, int withHistory) {
    if (withHistory)
        m_pChannels->SerializeWithHistory(ar);
    else
        m_pChannels->Serialize(ar);
}

void CConnection::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, true);
    const int withHistory = SaveWithHistory();
    uint32_t version = 6;
    if (ar.IsStoring()) {
        ar << version << GetName() << m_strAddress << m_bFull;
        m_pSettings->Serialize(ar);
    } else {
        std::string name;
        ar >> version >> name >> m_strAddress >> m_bFull;
        SetName(name);
        // The link starts again with what was read; a connection read from a document
        // keeps its loading flag, so it links only once the whole document is read.
        Start();
        m_nLastState = 0;
        if (version >= 5) m_pSettings->Serialize(ar);
    }
    if (!withHistory) return;
    SerializeChannels(ar, 1);
    m_pSequences->Serialize(ar);
    m_pConversions->Serialize(ar);
    if (ar.IsStoring() || version > 1) m_pAlarms->Serialize(ar);
    if (ar.IsStoring() || version > 2) m_pPIDs->Serialize(ar);
    if (ar.IsStoring() || version > 3) m_pLogging->Serialize(ar);
    if (ar.IsStoring() || version > 5) {
        m_pImports->Serialize(ar);
        m_pExports->Serialize(ar);
    }
}

void CConnection::Start() {
    Stop();
    std::lock_guard lock(m_linkLock);
    const std::shared_ptr<SLink> link = m_pLink; // a fresh one, made by Stop
    link->run = 1;
    if (m_bLocal) return;
    auto thread = CWorkerThread::Create([link] { return LinkThread(link); }, THREAD_PRIORITY_TIME_CRITICAL, true);
    link->thread.Set(thread);
    thread->Resume();
}

void CConnection::SetLoadingFlag(int32_t loading) {
    std::shared_ptr<SLink> link;
    {
        std::lock_guard lock(m_linkLock);
        m_bLoading = loading;
        link = m_pLink;
        link->loading = loading;
    }
    WakeLinkThread(*link);
}

void CConnection::WakeLinkThread(SLink& link) {
    std::lock_guard guard(link.waitLock);
    link.wake.notify_all();
}

uint32_t CConnection::LinkThread(const std::shared_ptr<SLink>& link) {
    SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
    std::string name;
    bool failed = false;
    try {
        // A new address comes with a new thread (reading the block restarts the link).
        std::string address, password;
        int32_t full = 1;
        bool owned = false;
        {
            std::lock_guard guard(link->ownerLock);
            if (CConnection* connection = link->owner) {
                CSingleLock lock(&connection->m_lock, true);
                name = connection->GetName();
                address = connection->m_strAddress;
                password = connection->m_strPassword;
                full = connection->m_bFull;
                owned = true;
            }
        }
        const bool loaded = address != LoadStringResource(kNotLoaded);
        {
            // Woken when the loading flag changes or the run flag is cleared.
            std::unique_lock wait(link->waitLock);
            link->wake.wait(wait, [&] { return !link->run || (loaded && link->loading == 0); });
        }
        if (owned && link->run) {
            SetCurrentThreadPriority(THREAD_PRIORITY_TIME_CRITICAL);
            const uint16_t base = CBroadcaster::GetPortBase();
            const uint16_t readPort = static_cast<uint16_t>(full ? base + 1 : base + 3);
            const uint16_t writePort = static_cast<uint16_t>(full ? base : base + 2);
            auto client = std::make_shared<CLinkClient>(address, readPort, writePort, password);
            client->SetReceiveCallback(&CConnection::OnObjectsReceived, CurrentThreadRecord(),
                                       reinterpret_cast<uintptr_t>(link.get()));
            {
                std::lock_guard guard(link->clientLock);
                link->client = std::move(client);
            }
            while (link->run)
                SleepAlertable(kInfinite);
        }
    } catch (...) {
        failed = true;
    }
    std::shared_ptr<CLinkClient> client;
    {
        std::lock_guard guard(link->clientLock);
        client = std::move(link->client);
    }
    client.reset(); // outside every lock: it waits for the client's own threads
    // Told only once the client has gone, so whoever reads the alert finds the
    // connection down.
    if (failed) AlertMessageBox(name + " " + LoadStringResource(kUnrecoverable), "", 0);
    link->thread.Clear();
    return 0;
}

void CConnection::OnObjectsReceived(uintptr_t context) {
    // Runs on the link thread, which holds the link.
    auto* link = reinterpret_cast<SLink*>(context);
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    std::shared_ptr<CLinkClient> client;
    {
        std::lock_guard guard(link->clientLock);
        client = link->client;
    }
    if (!client) return;
    std::unique_ptr<CBroadcastable> object;
    while (link->run && client->Receive(object)) {
        {
            std::lock_guard guard(link->ownerLock);
            if (CConnection* connection = link->owner) {
                object->ApplyReceived(connection);
                connection->NotifyReceiveListeners(object.get());
            }
        }
        object->SetInTree(0);
        object.reset();
    }
}

void CConnection::AutoStart() {}

void CConnection::UpdateConnectionState() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    // The document lock before the connection lock, as everywhere.
    CSingleLock documentLock(&doc->GetConnectionList().GetLock(), true);
    CSingleLock lock(&m_lock, true);
    const int32_t state = IsConnected();
    if (state != m_nLastState) {
        m_nLastState = state;
        QueueTreeUpdate();
    }
}

int CConnection::Stop() {
    // Not the connection lock: a thread that must be given up may hold it.
    std::shared_ptr<SLink> link;
    {
        std::lock_guard lock(m_linkLock);
        link = m_pLink;
        m_pLink = std::make_shared<SLink>(this, 0, m_bLoading.load());
    }
    link->run = 0;
    WakeLinkThread(*link);
    const int stopped = StopThreadWithApc(link->thread, 0);
    if (!stopped) {
        std::lock_guard lock(m_linkLock);
        m_abandoned.push_back(link);
    }
    // A stopped link is no longer connected, which the workspace shows.
    WakeGuiWork();
    return stopped;
}

void CConnection::AfterLoad() {}

CDeviceList& CConnection::Devices() {
    CControlDoc* doc = nullptr;
    if (GetDocument(doc)) return doc->GetDataAcquire().GetDeviceList();
    return *m_pDevices;
}

int32_t CConnection::GetDeviceNumber(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    const std::string wanted = TrimRight(name);
    if (wanted.empty()) return 0;
    CDevice* device = nullptr;
    return Devices().FindDevice(wanted, device) ? device->GetId() : 0;
}

std::string CConnection::GetDeviceName(int32_t deviceId) {
    CSingleLock lock(&m_lock, true);
    CDevice* device = nullptr;
    return Devices().FindDeviceById(deviceId, device) ? device->GetName() : std::string();
}

int CConnection::GetDeviceNameAt(std::string& name, int index) {
    CSingleLock lock(&m_lock, true);
    CDeviceList& devices = Devices();
    if (index < 0 || static_cast<size_t>(index) >= devices.GetCount()) return 0;
    name = devices.GetAt(static_cast<size_t>(index))->GetName();
    return 1;
}

void CConnection::GetIOTypeNames(int32_t deviceId, std::vector<std::string>& names) {
    CSingleLock lock(&m_lock, true);
    names.clear();
    CDevice* device = nullptr;
    std::vector<std::string> own;
    if (Devices().FindDeviceById(deviceId, device)) device->GetIOTypeNames(own);
    if (!own.empty()) {
        names = std::move(own);
        return;
    }
    names.assign(std::begin(kStandardIOTypeNames), std::end(kStandardIOTypeNames));
}

void CConnection::GetDeviceCommandNames(int32_t deviceId, const std::string& ioTypeName,
                                        std::vector<std::string>& names) {
    CSingleLock lock(&m_lock, true);
    CDeviceList& devices = Devices();
    for (size_t i = 0; i < devices.GetCommandCount(); ++i) {
        const CDeviceCommand* command = devices.GetCommandAt(i);
        if (command->GetDeviceId() == deviceId && command->GetIOTypeName() == ioTypeName)
            names.push_back(command->GetName());
    }
}

int CConnection::GetDeviceCommand(int32_t deviceId, const std::string& ioTypeName) {
    CSingleLock lock(&m_lock, true);
    CDeviceList& devices = Devices();
    for (size_t i = 0; i < devices.GetCommandCount(); ++i) {
        const CDeviceCommand* command = devices.GetCommandAt(i);
        if (command->GetDeviceId() == deviceId && command->GetIOTypeName() == ioTypeName) return 1;
    }
    return 0;
}

int CConnection::FindDevice(const std::string& name, CDevice*& device) {
    CSingleLock lock(&m_lock, true);
    device = nullptr;
    return Devices().FindDevice(TrimRight(name), device);
}

std::unique_ptr<CDevice> CConnection::GetDeviceCopy(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    CDevice* device = nullptr;
    if (!Devices().FindDevice(TrimRight(name), device)) return nullptr;
    // A device copies as its own class, through its archive form.
    CDevice* copy = nullptr;
    if (!CloneObject(device, copy)) return nullptr;
    return std::unique_ptr<CDevice>(copy);
}

int CConnection::FindDeviceCommand(int32_t deviceId, const std::string& name,
                                   const CDeviceCommand*& command) {
    CSingleLock lock(&m_lock, true);
    CDeviceList& devices = Devices();
    for (size_t i = 0; i < devices.GetCommandCount(); ++i) {
        const CDeviceCommand* candidate = devices.GetCommandAt(i);
        if (candidate->GetDeviceId() == deviceId && candidate->GetName() == name) {
            command = candidate;
            return 1;
        }
    }
    return 0;
}

uint32_t CConnection::GetDeviceFlags(int32_t deviceId, int32_t ioType) {
    CSingleLock lock(&m_lock, true);
    return Devices().CallDeviceById(deviceId, ioType);
}

void CConnection::SendCommand(std::unique_ptr<CBroadcastable> object, int defer) {
    // Without a link client the object cannot be sent and goes with the pointer.
    if (const auto client = Client()) client->Send(std::move(object), defer);
}

void CConnection::FlushSend() {
    if (const auto client = Client()) client->Flush();
}

int CConnection::IsConnected() {
    CSingleLock lock(&m_lock, true);
    const auto client = Client();
    const int connected = client && client->IsConnected() ? 1 : 0;
    if (!connected) m_pSettings->SetReceived(0);
    return connected;
}

namespace {
// "C1003 You cannot apply changes until the connection is reestablished."
constexpr int kIdsNotConnected = 8093;
} // namespace

template <class Fn> int CConnection::ControlAction(Fn fn) {
    {
        CSingleLock lock(&m_lock, true);
        if (IsConnected()) return fn();
    }
    AlertMessageBox(LoadStringResource(kIdsNotConnected), "", 0);
    return 0;
}

int CConnection::ToggleSequence(const std::string& name) {
    return ControlAction([&] { return m_pSequences->ToggleSequence(name, this); });
}
int CConnection::StartSequence(const std::string& name) {
    return ControlAction([&] { return m_pSequences->StartSequence(name, this); });
}
int CConnection::StopSequence(const std::string& name) {
    return ControlAction([&] { return m_pSequences->StopSequence(name, this); });
}
int CConnection::TogglePID(const std::string& name) {
    return ControlAction([&] { return m_pPIDs->ToggleByName(name, this); });
}
int CConnection::StartPID(const std::string& name) {
    return ControlAction([&] { return m_pPIDs->StartByName(name, this); });
}
int CConnection::StopPID(const std::string& name) {
    return ControlAction([&] { return m_pPIDs->StopByName(name, this); });
}

int CConnection::StartAutotune(const std::string& name, double relayHeight) {
    CSingleLock lock(&m_lock, true);
    return m_pPIDs->StartAutoTuneByName(name, relayHeight, this);
}
int CConnection::StopAutotune(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    return m_pPIDs->StopAutoTuneByName(name, this);
}
int CConnection::AcceptAutotune(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    return m_pPIDs->AcceptAutoTuneByName(name, this);
}
int CConnection::AckAllAlarms() {
    CSingleLock lock(&m_lock, true);
    return m_pAlarms->AckAllViaConnection(this);
}
int CConnection::AckAlarm(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    return m_pAlarms->AckViaConnection(this, name);
}

// The Local connection starts and stops its sets at once; a linked one sends a logging
// command to its peer. Export sets run only on the Local connection.
int CConnection::StartLogging(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    m_pLogging->StartSet(name, this);
    return 1;
}
int CConnection::StopLogging(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    m_pLogging->StopSet(name, this);
    return 1;
}
int CConnection::ToggleLogging(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    m_pLogging->ToggleSet(name, this);
    return 1;
}
int CConnection::StartExport(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    m_pExports->StartSet(name, this);
    return 1;
}
int CConnection::StopExport(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    m_pExports->StopSet(name, this);
    return 1;
}

void CConnection::BroadcastSequenceStatus(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    m_pSequences->SendSequenceStatus(name);
}

int CConnection::ResumeSequence(const std::string& name) {
    return ControlAction([&] { return m_pSequences->ResumeSequence(name, this); });
}
int CConnection::SetSequenceDebugState(const std::string& name, int32_t state) {
    return ControlAction([&] { return m_pSequences->SetDebugState(name, this, state); });
}

int CConnection::CompileSequence(const std::string& name, std::string& error, int& errorLine) {
    CSingleLock lock(&m_lock, true);
    return m_pSequences->CompileSequence(name, error, errorLine, this);
}

int CConnection::IsSequenceCompiled(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    return m_pSequences->IsCompiled(name, this);
}

void CConnection::UpdateSequenceTreeItem(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    m_pSequences->UpdateSequenceTreeItem(name);
}

int CConnection::GetSequencePosition(const std::string& name, std::string& function, int& line) {
    CSingleLock lock(&m_lock, true);
    return m_pSequences->GetPosition(name, function, line);
}

void CConnection::CompileAllSequences() {
    CSingleLock lock(&m_lock, true);
    m_pSequences->CompileAll();
}

int CConnection::AllSequencesCompiled() {
    CSingleLock lock(&m_lock, true);
    return m_pSequences->AllCompiled();
}

int CConnection::SetSequenceState(const std::string& name, int32_t running, int32_t debugState) {
    CSingleLock lock(&m_lock, true);
    return m_pSequences->SetSequenceState(name, running, debugState);
}

int CConnection::CallSequence(const std::string&, CVariableList*, CSequenceFunction*& frame, CValue*) {
    frame = nullptr;
    return 0;
}

void CConnection::AddChannelsFromText(const std::string&) {}

void CConnection::LogConvertedData(const std::string&, const CValue&) {}

void CConnection::LogUnconvertedData(const std::string&, const CValue&) {}

void CConnection::SetDataByModbusRegister(uint32_t reg, double value) {
    CSingleLock lock(&m_lock, true);
    m_pChannels->SetDataByModbusRegister(reg, value, this);
}

void CConnection::AddDataByName(const std::string& name, CValue& value) {
    CSingleLock lock(&m_lock, true);
    // Each channel that takes the value hands it to the logging sets itself.
    m_pChannels->AddDataByName(name, value, m_bLocal, this);
}

void CConnection::AddDataByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                                   CValue& value) {
    CSingleLock lock(&m_lock, true);
    m_pChannels->AddDataByAddress(deviceId, deviceNumber, ioType, channel, value, m_bLocal, this);
}

void CConnection::SetChannelHistory(const std::string& name, const CValue& value) {
    CSingleLock lock(&m_lock, true);
    m_pChannels->SetChannelHistory(name, value);
}

void CConnection::AddValueData(const CValueData& record, CValue& value) {
    CSingleLock lock(&m_lock, true);
    m_pChannels->AddValueData(record, value, this);
}

int CConnection::SetChannelList(CChannelList& list) {
    CSingleLock lock(&m_lock, true);
    if (!CopyObjectData(&list, m_pChannels.get())) return 0;
    m_pChannels->QueueTreeUpdate();
    m_pChannels->MarkChannelsRemote();
    return 1;
}

namespace {

// Copies the given list into the connection's own (through an archive, so conversions
// compile and the objects are never shared) and refreshes the own list's node.
template <class TList> int TakeList(CSectionLock& lock, TList& source, TList& own) {
    CSingleLock guard(&lock, true);
    if (!CopyObjectData(&source, &own)) return 0;
    own.QueueTreeUpdate();
    return 1;
}

template <class TList> int GiveList(CSectionLock& lock, TList& own, TList& target) {
    CSingleLock guard(&lock, true);
    return CopyObjectData(&own, &target);
}

} // namespace

int CConnection::SetConversionList(CConversionList& list) {
    return TakeList(m_lock, list, *m_pConversions);
}
int CConnection::SetSequenceList(CSequenceList& list) {
    return TakeList(m_lock, list, *m_pSequences);
}
int CConnection::SetAlarmList(CAlarmList& list) {
    return TakeList(m_lock, list, *m_pAlarms);
}
int CConnection::SetPIDList(CPIDList& list) {
    return TakeList(m_lock, list, *m_pPIDs);
}
int CConnection::SetLoggingList(CLoggingList& list) {
    return TakeList(m_lock, list, *m_pLogging);
}
int CConnection::SetImportList(CImportList& list) {
    return TakeList(m_lock, list, *m_pImports);
}
int CConnection::SetExportList(CExportList& list) {
    return TakeList(m_lock, list, *m_pExports);
}

int CConnection::SetSettings(CCommandSettings& settings) {
    CSingleLock lock(&m_lock, true);
    if (!CopyObjectData(&settings, m_pSettings.get())) return 0;
    m_pSettings->SetReceived(1);
    return 1;
}

int CConnection::CopyChannelList(CChannelList& target) {
    return GiveList(m_lock, *m_pChannels, target);
}
int CConnection::CopyConversionList(CConversionList& target) {
    return GiveList(m_lock, *m_pConversions, target);
}
int CConnection::CopySequenceList(CSequenceList& target) {
    return GiveList(m_lock, *m_pSequences, target);
}
int CConnection::CopyAlarmList(CAlarmList& target) {
    return GiveList(m_lock, *m_pAlarms, target);
}
int CConnection::CopyPIDList(CPIDList& target) {
    return GiveList(m_lock, *m_pPIDs, target);
}
int CConnection::CopyLoggingList(CLoggingList& target) {
    return GiveList(m_lock, *m_pLogging, target);
}
int CConnection::CopyImportList(CImportList& target) {
    return GiveList(m_lock, *m_pImports, target);
}
int CConnection::CopyExportList(CExportList& target) {
    return GiveList(m_lock, *m_pExports, target);
}

int CConnection::CopyLoggingSet(const std::string& name, CLogging& target) {
    CSingleLock lock(&m_lock, true);
    return m_pLogging->CopySetTo(name, target) ? 1 : 0;
}
int CConnection::CopyExportSet(const std::string& name, CLogging& target) {
    CSingleLock lock(&m_lock, true);
    return m_pExports->CopySetTo(name, target) ? 1 : 0;
}

int CConnection::CopyChannelByName(const std::string& name, CChannel& target) {
    CSingleLock lock(&m_lock, true);
    return m_pChannels->CopyChannelByName(name, target);
}

int CConnection::HasChannel(const std::string& name) {
    return m_pChannels->ChannelExists(name);
}

void CConnection::ClearChannelHistory(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    m_pChannels->ClearHistory(name);
}

void CConnection::RemoveChannelPoints(const std::string& name, double t1, double t2) {
    std::string channel = name;
    const size_t bracket = channel.find('[');
    if (bracket == 0) return;
    if (bracket != std::string::npos) channel = TrimRight(channel.substr(0, bracket));
    CSingleLock lock(&m_lock, true);
    m_pChannels->BlankChannelHistoryRange(channel, t1, t2);
}

int CConnection::ApplyConversion(const std::string& conversion, CValue& input, CValue& converted,
                                 std::string& error) {
    CSingleLock lock(&m_lock, true);
    return m_pConversions->ConvertByName(conversion, &input, &converted, &error);
}

int CConnection::AverageByName(const std::string& name, double reading, double& result) {
    CSingleLock lock(&m_lock, true);
    return m_pChannels->AverageByName(name, reading, result);
}

int CConnection::AverageArrayByName(const std::string& name, uint32_t count, float* readings) {
    CSingleLock lock(&m_lock, true);
    return m_pChannels->AverageArrayByName(name, count, readings);
}

int CConnection::GetChannelInfoByName(const std::string& name, std::string& conversion,
                                      uint32_t& broadcastInterval) {
    CSingleLock lock(&m_lock, true);
    return m_pChannels->GetChannelInfoByName(name, conversion, broadcastInterval);
}

int32_t CConnection::AddBroadcastCount(const std::string& name, int32_t n) {
    CSingleLock lock(&m_lock, true);
    return m_pChannels->AddBroadcastCount(name, n);
}

void CConnection::ResetBroadcastCount(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    m_pChannels->ResetBroadcastCount(name);
}

void CConnection::AddReceiveListener(ReceiveListener listener, void* context) {
    if (!listener) return;
    CSingleLock lock(&m_lock, true);
    for (const auto& entry : m_listeners)
        if (entry.first == listener) return;
    m_listeners.emplace_back(listener, context);
}

void CConnection::RemoveReceiveListener(ReceiveListener listener) {
    CSingleLock lock(&m_lock, true);
    auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                           [listener](const auto& entry) { return entry.first == listener; });
    if (it != m_listeners.end()) m_listeners.erase(it);
}

void CConnection::NotifyReceiveListeners(CBroadcastable* object) {
    if (!object) return;
    CSingleLock lock(&m_lock, true);
    // A listener may remove itself while it is called: walk a copy.
    const auto listeners = m_listeners;
    for (const auto& [listener, context] : listeners)
        listener(object, context);
}

void ActOnLocal(const std::function<void(CConnection&)>& action) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    CConnectionList& connections = doc->GetConnectionList();
    CSingleLock documentLock(&connections.GetLock(), true);
    CConnection* local = nullptr;
    if (!connections.FindConnection("Local", local)) return;
    action(*local);
}

void ExecuteListOnLocal(CBroadcastable& list, const std::function<int(CConnection&)>& apply) {
    ActOnLocal([&](CConnection& local) {
        apply(local);
        CControlDoc* doc = nullptr;
        CBroadcastable* copy = nullptr;
        if (GetDocument(doc) && CloneObject(&list, copy))
            doc->GetBroadcaster().Send(std::unique_ptr<CBroadcastable>(copy), 0);
    });
}

void ApplyReceivedList(CConnection* connection, const std::function<int(CConnection&)>& apply) {
    CControlDoc* doc = nullptr;
    if (!connection || !GetDocument(doc)) return;
    CSingleLock documentLock(&doc->GetConnectionList().GetLock(), true);
    apply(*connection);
}

void CConnection::UpdateTreeItem() {
    const std::string name = GetName();
    const bool isVirtual = dynamic_cast<CVConnection*>(this) != nullptr;
    const int32_t image = isVirtual ? 11 : (IsLocalConnection() || IsConnected()) ? 1 : 9;
    PlaceNode(isVirtual && IsSameName(name, "V") ? "V:" : name, image, GetTreeParent(), true);
    // Each list decides whether it shows under this connection (not all do under "V").
    GetChannelList().UpdateTreeItem();
    GetSequenceList().UpdateTreeItem();
    GetConversionList().UpdateTreeItem();
    GetAlarmList().UpdateTreeItem();
    // The virtual-channel connection holds no PID loops, logging, export or import sets.
    if (isVirtual) return;
    GetPIDList().UpdateTreeItem();
    GetLoggingList().UpdateTreeItem();
    GetExportList().UpdateTreeItem();
    GetImportList().UpdateTreeItem();
}

bool ShowsListNode(const CTreeItem* owner) {
    const auto* connection = dynamic_cast<const CConnection*>(owner);
    return connection && !IsSameName(connection->GetName(), "V");
}

void CConnection::ShowAlarms() { m_pAlarms->OpenView(); }
