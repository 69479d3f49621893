/*
 * Connects the program to the QKV connector library. Scripts, the settings dialog and the document
 * archive supply the host, port and connector id; values then go out through AddValue, while the
 * library's callbacks come back as alert lines and as the "OnNVSet" event. The connection settings
 * are shared between threads under m_lock, and methods copy them out and release it before calling
 * the library. A non-empty connector id, set by Initialize or ShowConnectWindow, is what lets
 * values through.
 */
#include "document/nubrava_object.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "connector/nubravor.h"
#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/debug_trace.h"
#include "core/string_table.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "scripting/variable_list.h"

namespace {

constexpr int kInvalidParameter = 60930;
// Status lines are plain output in the informational colour.
constexpr double kStatusColour = 32768;

void DebugOutput(const std::string& text) { DebugTrace(text); }

// Argument i into value; false when absent or when it fails to evaluate.
bool Argument(CChannelSpecifier& spec, int i, CValue& value) { return spec.EvaluateIndex(i, 0, value); }

// `owner` must have been a CNubravaObject* when it became void*, as `this` is in the constructor;
// a pointer to a base class could come back as a wrong address.
CNubravaObject& Object(void* owner) { return *static_cast<CNubravaObject*>(owner); }

// Where the claim finishes: this program's page of the service, under its host.
constexpr const char* kFinishPagePath = "/qkv/embed/kelvara.html";

std::mutex& SettingsDialogLock() {
    static std::mutex lock;
    return lock;
}
// Use the reference only while holding SettingsDialogLock. The runner is empty until one is set,
// and EditSettings then answers false.
NubravaSettingsDialogRunner& SettingsDialog() {
    static NubravaSettingsDialogRunner runner;
    return runner;
}

// The variables of the control pairs, made on the first pair and kept until the program
// ends, and the lock under which one pair at a time uses them.
struct SControlPairs {
    std::mutex lock;
    CVariableList variables{CVariableList::kOwnVariables};
};

// Never deleted, so a control callback that arrives while statics are being destroyed still finds
// a live lock and variable list.
SControlPairs& ControlPairs() {
    static auto* pairs = new SControlPairs;
    return *pairs;
}

} // namespace

void SetNubravaSettingsDialogRunner(NubravaSettingsDialogRunner runner) {
    std::lock_guard guard(SettingsDialogLock());
    SettingsDialog() = std::move(runner);
}

CNubravaObject::CNubravaObject() {
    CkvObject::SetName("Nubrava");
    AddFunction("Initialize", kNoMemberHelp, &ScriptInitialize, this, 1, 0, 0, 1);
    AddFunction("AddValue", kNoMemberHelp, &ScriptAddValue, this, 1, 0, 0, 1);
    AddFunction("GetLastSuccessTime", kNoMemberHelp, &ScriptGetLastSuccessTime, this, 1, 0, 0, 1);
    AddFunction("GetMaxQueueSize", kNoMemberHelp, &ScriptGetMaxQueueSize, this, 1, 0, 0, 1);
    AddFunction("SetMaxQueueSize", kNoMemberHelp, &ScriptSetMaxQueueSize, this, 1, 0, 0, 1);
    AddFunction("SetDisplayDetailStatus", kNoMemberHelp, &ScriptSetDisplayDetailStatus, this, 1, 0, 0, 1);
    // The library keeps `this` as the user pointer of both callbacks, so the destructor has to
    // take them back before the object's memory goes.
    QKV_setStatusCallback(&OnStatus, this);
    QKV_setControlCallback(&OnControl, this);
}

CNubravaObject::~CNubravaObject() {
    QKV_setStatusCallback(nullptr, nullptr);
    QKV_setControlCallback(nullptr, nullptr);
}

// Answers a copy made under the lock, so the caller holds no reference to a string that another
// thread may replace.
std::string CNubravaObject::GetConnectorId() const {
    std::lock_guard guard(m_lock);
    return m_strConnectorId;
}

std::string CNubravaObject::GetHost() const {
    std::lock_guard guard(m_lock);
    return m_strHost;
}

std::string CNubravaObject::GetHostName() const {
    std::lock_guard guard(m_lock);
    return m_strHostName;
}

uint32_t CNubravaObject::GetPort() const {
    std::lock_guard guard(m_lock);
    return m_nPort;
}

void CNubravaObject::AddValue(const std::string& name, double value, double time, int32_t integer) {
    // The service counts in universal time.
    time -= GetTimeZoneBias();
    {
        // The lock covers only the check and the trace and is released before the library call.
        // The id itself is not sent with the value; it only decides whether the value goes out.
        std::lock_guard guard(m_lock);
        if (m_strConnectorId.empty()) return;
        if (IsDebugTraceOn()) DebugOutput("NV AddValue " + m_strConnectorId + "\r\n");
    }
    QKV_addValue(name.c_str(), value, time, integer);
}

// Runs the dialog on copies and without any lock, so other threads can use the settings while it
// is open. False, with nothing changed, when there is no runner or the runner answers false. New
// settings are only stored here: the connection uses them at the next Initialize or
// ShowConnectWindow.
bool CNubravaObject::EditSettings() {
    NubravaSettingsDialogRunner runner;
    {
        std::lock_guard guard(SettingsDialogLock());
        runner = SettingsDialog();
    }
    if (!runner) return false;
    SNubravaSettings settings;
    {
        std::lock_guard guard(m_lock);
        settings.host = m_strHost;
        settings.hostName = m_strHostName;
    }
    settings.detailedStatus = m_bDetailedStatus.load();
    if (!runner(settings)) return false;
    {
        std::lock_guard guard(m_lock);
        m_strHost = settings.host;
        m_strHostName = settings.hostName;
    }
    m_bDetailedStatus.store(settings.detailedStatus);
    return true;
}

void CNubravaObject::ShowConnectWindow() {
    std::string host;
    std::string hostName;
    uint32_t port = 0;
    {
        std::lock_guard guard(m_lock);
        host = m_strHost;
        hostName = m_strHostName;
        port = m_nPort;
    }
    // The path is appended as it stands, so the host setting has to contain everything that comes
    // before it.
    const std::string finishPage = host + kFinishPagePath;
    QKV_displayConnectWindow(host.c_str(), static_cast<int>(port), hostName.c_str(), finishPage.c_str());
    // Starts as an empty string, so if the library writes no id, an empty one replaces the earlier
    // id and AddValue sends nothing.
    char buffer[QKV_CONNECTOR_UUID_SIZE] = "";
    QKV_getConnectorUuid(buffer);
    std::lock_guard guard(m_lock);
    m_strConnectorId = buffer;
}

// An empty id leaves the connection and any earlier id as they are; the trace then shows "Init 1"
// without "Init 2". The library's status is only traced: the id is stored whatever it says.
void CNubravaObject::Initialize(const std::string& connectorId) {
    DebugOutput("NV Init 1\r\n");
    if (connectorId.empty()) return;
    DebugOutput("NV Init 2\r\n");
    std::string host;
    std::string hostName;
    uint32_t port = 0;
    {
        std::lock_guard guard(m_lock);
        host = m_strHost;
        hostName = m_strHostName;
        port = m_nPort;
    }
    const int status =
        QKV_initConnection(host.c_str(), static_cast<int>(port), hostName.c_str(), connectorId.c_str());
    DebugOutput("NV Init Stat: " + std::to_string(status) + "\r\n");
    std::lock_guard guard(m_lock);
    m_strConnectorId = connectorId;
}

void CNubravaObject::SetSettings(const std::string& connectorId, const std::string& host,
                                 const std::string& hostName, uint32_t port) {
    {
        // Stored before Initialize, which reads the host, host name and port back from the
        // members. The block ends first because Initialize takes m_lock itself.
        std::lock_guard guard(m_lock);
        m_strHost = host;
        m_strHostName = hostName;
        m_nPort = port;
    }
    Initialize(connectorId);
}

// Storing and loading must keep the same field order. The detailed-status flag is not part of the
// archive.
void CNubravaObject::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        std::lock_guard guard(m_lock);
        ar << uint32_t{1} << m_strHost << m_strHostName << m_nPort << m_strConnectorId;
        return;
    }
    uint32_t version = 0;
    std::string host;
    std::string hostName;
    uint32_t port = 0;
    std::string connectorId;
    // Read into locals first, so an exception from the archive leaves the current settings whole
    // and m_lock is not held during the reads. Loading also connects, unless the saved id is
    // empty.
    ar >> version >> host >> hostName >> port >> connectorId;
    {
        std::lock_guard guard(m_lock);
        m_strHost = host;
        m_strHostName = hostName;
        m_nPort = port;
    }
    Initialize(connectorId);
}

// --- The connector's callbacks -----------------------------------------------------------

void CNubravaObject::OnStatus(const char* text, double time, void* user) {
    (void)time; // the alert line's value is its colour
    DebugOutput(std::string("NV Status:") + text + "\r\n");
    // Without a user pointer, or with detailed status off, the text reaches only the debug trace.
    if (user && Object(user).GetDetailedStatus())
        PostAlertText(std::string("Nubrava Status: ") + text, kStatusColour, 0);
}

void CNubravaObject::OnControl(const char* key, const char* value, void* user) {
    if (!user) return;
    // Held until the event has run: "Key" and "Val" are shared, and a second pair would otherwise
    // overwrite them while handlers still read the first. Since the mutex is not recursive, a
    // handler must not bring about another control callback on its own thread.
    std::lock_guard pair(ControlPairs().lock);
    CVariableList& variables = ControlPairs().variables;
    variables.DeclareVariable("Key", 0, 1, 0);
    variables.DeclareVariable("Val", 0, 1, 0);
    CValue text;
    text.SetString(key);
    variables.SetVariableByName("Key", text, nullptr, 1);
    text.SetString(value);
    variables.SetVariableByName("Val", text, nullptr, 1);
    CControlDoc* doc = nullptr;
    // Without a document there is nobody to run the event, and the pair is dropped.
    if (!GetDocument(doc)) return;
    CValue result;
    doc->GetConnectionList().RunEvent("OnNVSet", &variables, &result);
}

// --- Script functions ----------------------------------------------------------------------

int CNubravaObject::ScriptInitialize(CChannelSpecifier& spec, CValue& value, std::string&, void* owner, int) {
    CNubravaObject& object = Object(owner);
    CValue id;
    if (!Argument(spec, 0, id)) return 0;
    CValue host;
    CValue hostName;
    if (Argument(spec, 1, host) && Argument(spec, 2, hostName)) {
        std::lock_guard guard(object.m_lock);
        object.m_strHost = host.GetString();
        object.m_strHostName = hostName.GetString();
    }
    object.Initialize(id.GetString());
    value.SetNumber(1);
    return 1;
}

int CNubravaObject::ScriptAddValue(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    CNubravaObject& object = Object(owner);
    if (object.GetConnectorId().empty()) {
        error = "Nubravaion not initialized yet";
        return 0;
    }
    CValue key;
    CValue number;
    if (!Argument(spec, 0, key) || !Argument(spec, 1, number)) return SetErrorTextFromResource(kInvalidParameter, error);
    // The value's own time is sent, so a logged value keeps its moment. The test for 0 has to come
    // before AddValue, which shifts the time by the zone bias and would hide the 0.
    double time = number.GetTime();
    if (time == 0) time = GetClockTime();
    // Sent as -1 when the script gives no third argument.
    int32_t integer = -1;
    CValue argument;
    if (Argument(spec, 2, argument)) integer = static_cast<int32_t>(TruncateTo32(argument.GetNumber()));
    object.AddValue(key.GetString(), number.GetNumber(), time, integer);
    value.SetNumber(1);
    return 1;
}

int CNubravaObject::ScriptGetLastSuccessTime(CChannelSpecifier&, CValue& value, std::string&, void*, int) {
    double time = QKV_getLastSuccessTime();
    // Universal time to program time; 0 stays "never".
    if (time != 0) time += GetTimeZoneBias();
    value.SetNumber(time);
    return 1;
}

int CNubravaObject::ScriptGetMaxQueueSize(CChannelSpecifier&, CValue& value, std::string&, void*, int) {
    value.SetNumber(QKV_getMaxQueueSize());
    return 1;
}

// Acts on the library as a whole, not on this object, and passes the number on without a range
// check of its own.
int CNubravaObject::ScriptSetMaxQueueSize(CChannelSpecifier& spec, CValue& value, std::string& error, void*, int) {
    CValue size;
    if (!Argument(spec, 0, size)) return SetErrorTextFromResource(kInvalidParameter, error);
    QKV_setMaxQueueSize(static_cast<int32_t>(TruncateTo32(size.GetNumber())));
    value.SetNumber(1);
    return 1;
}

int CNubravaObject::ScriptSetDisplayDetailStatus(CChannelSpecifier& spec, CValue& value, std::string& error,
                                                 void* owner, int) {
    CValue flag;
    if (!Argument(spec, 0, flag)) return SetErrorTextFromResource(kInvalidParameter, error);
    // OnStatus asks for the flag at each status text, so a change applies from the next one; being
    // atomic, it needs no m_lock.
    Object(owner).m_bDetailedStatus.store(static_cast<int32_t>(TruncateTo32(flag.GetNumber())));
    value.SetNumber(1);
    return 1;
}
