/*
 * Ties one comm port to one protocol without owning a transport itself. Port traffic enters
 * through OnPortTraffic, on the thread the port calls from, and goes to the protocol. The protocol
 * talks back through the extern "C" functions, which look the device's address up in the
 * live-device table, take its port id and send that port a numbered notification. The archive
 * keeps only the two names: AttachPort turns the port name into an id with a listener, and
 * SetProtocolName turns the protocol name into an object, so both need the document.
 */
#include "comm/comm_device.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "comm/comm_base.h"
#include "comm/comm_windows.h"
#include "comm/protocol.h"
#include "core/object_registry.h"
#include "core/parray.h"
#include "devices/data_acquire.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "plugins/shared/protocol_contract.h"

KV_IMPLEMENT_SERIAL(CCommDevice, CDevice, VERSIONABLE_SCHEMA | 1)

namespace {

// The registry of live comm devices and its lock (the comm-device lock).
std::mutex& DeviceLock() {
    // A function-local static is made on first use and its initialisation is thread-safe, so the
    // lock exists however early the first device is constructed.
    static std::mutex lock;
    return lock;
}
// Keyed by plain address, so that a pointer from a protocol library can be looked up without being
// dereferenced. Touch the set only with DeviceLock held.
std::unordered_set<const void*>& LiveDevices() {
    static std::unordered_set<const void*> devices;
    return devices;
}

CCommDevice& Device(void* owner) { return *static_cast<CCommDevice*>(owner); }

// Numbering starts at 1, which leaves 0 free to mean no device. Relaxed order is enough, because
// only the uniqueness of the number matters and no other data is published with it.
uint64_t NextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// The registry id of the port of that name in the document's comm-port table; 0 for none.
uint64_t FindPort(CControlDoc& doc, const std::string& name) {
    uint64_t id = 0;
    return doc.GetDataAcquire().GetCommPorts().FindId(name, id) ? id : 0;
}

// Member access of the port by id, with the specifier's position restored when it fails.
template <class Call> int AtPort(uint64_t portId, CChannelSpecifier& spec, Call&& call) {
    // Id 0 stands for no port and is answered before the registry is asked. An id that yields no
    // object, or an object that is not a CExposer, ends the same way: the cast gives null and the
    // caller goes on to its next candidate.
    if (portId == 0) return 0;
    CObjectRef port(portId);
    auto* exposer = dynamic_cast<CExposer*>(port.Get());
    if (!exposer) return 0;
    const int32_t position = spec.GetSegmentIndex();
    if (call(*exposer)) return 1;
    spec.SetSegmentIndex(position);
    return 0;
}

} // namespace

CCommDevice::CCommDevice() : m_nSerial(NextSerial()) {
    m_bCommDevice = 1;
    {
        std::lock_guard lock(DeviceLock());
        LiveDevices().insert(this);
    }
    // The table is built once, by the first device constructed, and later devices reuse it through
    // UseClassMembers. What is registered here must therefore be the same for every instance.
    static const CExposerMembers members = CExposerMembers::Build(*this, [](auto& t, CCommDevice& c) {
        t.AddFunction("PortName", kNoMemberHelp, &CCommDevice::PortNameMember, &c, 1, 1, 1, 1);
        t.AddFunction("PortObject", kNoMemberHelp, &CCommDevice::PortObjectMember, &c, 1, 1, 1, 1);
        t.AddFunction("ProtocolName", kNoMemberHelp, &CCommDevice::ProtocolNameMember, &c, 1, 1, 1, 1);
    });
    UseClassMembers(members);
}

CCommDevice::~CCommDevice() {
    // Out of the registry first, under its lock; the listener goes outside it, since a
    // protocol called from the listener may take that lock. Once the listener is gone the
    // port calls the protocol for this device no more, so what it kept can go.
    {
        std::lock_guard lock(DeviceLock());
        LiveDevices().erase(this);
    }
    DetachListener();
    if (const auto protocol = GetProtocol()) protocol->ForgetDevice(this);
}

// The address is dereferenced only after it was found in the table. The destructor erases it under
// the same lock before it does anything else, so the ids read here come from a device whose
// members are still intact. Both are copied out, so the caller can go on without the lock; on
// false they are left as they were.
bool CCommDevice::GetLivePortId(const void* device, uint64_t& portId, int32_t& deviceId) {
    std::lock_guard lock(DeviceLock());
    if (!LiveDevices().count(device)) return false;
    const auto* self = static_cast<const CCommDevice*>(device);
    portId = self->GetPortId();
    deviceId = self->GetId();
    return true;
}

std::string CCommDevice::GetPortName() const {
    std::lock_guard lock(m_textLock);
    return m_strPortName;
}

std::string CCommDevice::GetProtocolName() const {
    std::lock_guard lock(m_textLock);
    return m_strProtocolName;
}

void CCommDevice::SetPortName(const std::string& name) {
    std::lock_guard lock(m_textLock);
    m_strPortName = name;
}

// Without a document only the text changes and the current protocol stays. With one, a name that
// is not found makes the protocol null, and the methods below then answer 0, empty or nothing.
void CCommDevice::SetProtocolName(const std::string& name) {
    {
        std::lock_guard lock(m_textLock);
        m_strProtocolName = name;
    }
    CControlDoc* doc = nullptr;
    // The text lock is already released here, so the document and the protocol are never called
    // with it held.
    if (!GetDocument(doc)) return;
    std::shared_ptr<CProtocal> found = doc->GetDataAcquire().GetProtocols().Find(name);
    const std::shared_ptr<CProtocal> left = m_protocol.exchange(found);
    // The protocol left behind drops what it kept for this device. Naming the same protocol again
    // finds the same object, and the comparison keeps its state for the device.
    if (left && left != found) left->ForgetDevice(this);
}

// --- The port -----------------------------------------------------------------------------

void CCommDevice::DetachListener() {
    std::lock_guard attach(m_attachLock);
    if (m_nListenerPort == 0) return;
    SNotifyArgs args;
    args.listener = &CCommDevice::OnPortTraffic;
    args.object = this;
    // The removal goes to the port that was given the listener, not to m_nPortId, which PortObject
    // may have moved to another port since. The notification returns once no call into this device
    // is under way, except when it is made from within such a call.
    CObjectRegistry::Notify(m_nListenerPort, CCommBase::kNotifyRemoveListener, args);
    m_nListenerPort = 0;
}

// Leaves the old port before it looks up the new one, so the device never listens on two. A name
// missing from the document's table ends with port id 0 and no listener. Without a document
// nothing changes at all.
int CCommDevice::AttachPort() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return 0;
    // DetachListener takes m_attachLock itself, so it has to run before this method takes that
    // lock.
    DetachListener();
    const uint64_t portId = FindPort(*doc, GetPortName());
    m_nPortId.store(portId);
    if (portId == 0) return 0;
    std::lock_guard attach(m_attachLock);
    SNotifyArgs args;
    args.listener = &CCommDevice::OnPortTraffic;
    args.object = this;
    const int added = CObjectRegistry::Notify(portId, CCommBase::kNotifyAddListener, args);
    // Recorded only when the port accepted the listener, so DetachListener has nothing to undo
    // after a refusal.
    if (added) m_nListenerPort = portId;
    return added;
}

namespace {
// The device whose port traffic the calling thread hands to its protocol now, if any: it
// lives for the call, and the port calling it is CCommBase::CallingPort().
thread_local const CCommDevice* t_trafficDevice = nullptr;
} // namespace

void CCommDevice::OnPortTraffic(const std::string& text, int direction, CkvObject* owner) {
    auto* device = static_cast<CCommDevice*>(owner);
    // The local shared pointer keeps the protocol alive for the whole call, even if another thread
    // assigns a different protocol name meanwhile.
    const std::shared_ptr<CProtocal> protocol = device->GetProtocol();
    if (!protocol) return;
    struct SInCall {
        // This initialiser runs before the constructor body overwrites the variable, so the outer
        // device is saved first. Calls can nest: if the protocol of device A writes and that write
        // calls device B on the same thread, the variable goes A, B and back to A when B's call
        // ends.
        const CCommDevice* outer = t_trafficDevice;
        explicit SInCall(const CCommDevice* device) { t_trafficDevice = device; }
        ~SInCall() { t_trafficDevice = outer; }
    } inCall(device);
    // A mark has no branch here, so it reaches other listeners of the port but not the protocol.
    if (direction == CCommBase::kDirectionReceived)
        protocol->OnReceive(text, device);
    else if (direction == CCommBase::kDirectionSent)
        protocol->OnSend(text, device);
    else if (direction == CCommBase::kDirectionPeerChanged)
        protocol->OnPeerChanged(device);
}

// --- Forwarding -----------------------------------------------------------------------

void CCommDevice::AddRequest(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                             CValue* output, double interval, CValue* setValue, const std::string& specifier,
                             const std::string& channelName) {
    // Without a protocol the request is dropped silently. The device passes itself along because
    // one protocol object can serve several devices.
    if (auto protocol = GetProtocol())
        protocol->AddRequest(this, deviceId, deviceNumber, ioType, channel, output, interval, setValue,
                             specifier, channelName);
}

void CCommDevice::EndGroupRead() {
    if (auto protocol = GetProtocol()) protocol->EndGroupRead(this);
}

void CCommDevice::SetLoadedParams(const std::string& text) {
    if (auto protocol = GetProtocol()) protocol->SetLoadedParams(this, text);
    CDevice::SetLoadedParams(text);
}

// Ends only the protocol's work for this device and answers 1 even without one. The listener and
// the entry in the live-device table stay until destruction.
int CCommDevice::ShutdownDevice() {
    if (auto protocol = GetProtocol()) protocol->Shutdown(this);
    return 1;
}

int CCommDevice::Configure() {
    CControlDoc* doc = nullptr;
    // Null on any thread but the GUI thread, where the method then answers 0 with nothing changed.
    CCommWindows* windows = GetCommWindowsOnGuiThread();
    if (!GetDocument(doc) || !windows) return 0;
    const std::string settings = GetLoadedParams();
    CCommWindows::SCommDeviceForm form{GetName(), GetPortName(), GetProtocolName(), settings};
    if (!windows->EditCommDevice(form)) return 0;
    SetName(form.device);
    SetPortName(form.port);
    // The protocol is chosen before the settings are applied below, so that a changed settings
    // text goes to the newly chosen protocol and not to the one being left.
    SetProtocolName(form.protocol);
    AttachPort();
    // The protocol (when there is one) sees a changed settings text first.
    if (form.settings != settings) SetLoadedParams(form.settings);
    return 1;
}

int32_t CCommDevice::GetIOTypeCode(const std::string& name) const {
    // The pointer is fetched once and used for both the test and the call. Fetching it twice could
    // meet a null in between, when another thread changes the protocol name. The other forwarding
    // methods do the same.
    auto protocol = GetProtocol();
    return protocol ? protocol->GetIOTypeCode(name) : 0;
}

std::string CCommDevice::GetIOTypeName(int32_t code) const {
    auto protocol = GetProtocol();
    return protocol ? protocol->GetIOTypeName(code) : std::string();
}

uint32_t CCommDevice::GetIOTypeFlags(int32_t code) const {
    auto protocol = GetProtocol();
    return protocol ? protocol->GetIOTypeFlags(code) : 0;
}

uint32_t CCommDevice::GetIOTypeFlagsByName(const std::string& name) const {
    auto protocol = GetProtocol();
    return protocol ? protocol->GetIOTypeFlagsByName(name) : 0;
}

void CCommDevice::GetIOTypeNames(std::vector<std::string>& names) const {
    if (auto protocol = GetProtocol()) protocol->GetIOTypeNames(names);
}

void CCommDevice::GetIOTypeCodes(std::vector<int32_t>& codes) const {
    if (auto protocol = GetProtocol()) protocol->GetIOTypeCodes(codes);
}

void CCommDevice::GetIOTypeFlagList(std::vector<uint32_t>& flags) const {
    if (auto protocol = GetProtocol()) protocol->GetIOTypeFlagList(flags);
}

void CCommDevice::UnloadDriver() {
    if (auto protocol = GetProtocol()) protocol->UnloadDriver();
}

// --- Members --------------------------------------------------------------------------

int CCommDevice::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    const int32_t position = spec.GetSegmentIndex();
    if (auto protocol = GetProtocol()) {
        if (protocol->GetMember(this, spec, value, error)) return 1;
        if (!error.empty()) return 0;
        // A failed look-up may have moved along the specifier's segments, so the next candidate
        // has to start from the same segment again.
        spec.SetSegmentIndex(position);
    }
    if (AtPort(GetPortId(), spec, [&](CExposer& port) { return port.GetMember(spec, value, error); })) return 1;
    if (!error.empty()) return 0;
    return CDevice::GetMember(spec, value, error);
}

// Searches in the same order as GetMember, so a name that can be read and assigned reaches the
// same object both ways.
int CCommDevice::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    const int32_t position = spec.GetSegmentIndex();
    if (auto protocol = GetProtocol()) {
        if (protocol->SetMember(this, spec, value, error)) return 1;
        if (!error.empty()) return 0;
        spec.SetSegmentIndex(position);
    }
    if (AtPort(GetPortId(), spec, [&](CExposer& port) { return port.SetMember(spec, value, error); })) return 1;
    if (!error.empty()) return 0;
    return CDevice::SetMember(spec, value, error);
}

int CCommDevice::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    const int32_t position = spec.GetSegmentIndex();
    if (auto protocol = GetProtocol()) {
        if (protocol->GetMemberHelp(spec, text)) return 1;
        spec.SetSegmentIndex(position);
    }
    if (AtPort(GetPortId(), spec, [&](CExposer& port) { return port.GetMemberHelp(spec, text); })) return 1;
    return CDevice::GetMemberHelp(spec, text);
}

// Lists names in the order in which GetMember searches. The caller's prefix goes to the base class
// only: the protocol's names are listed under the protocol's own name and the port's under its
// registry name.
void CCommDevice::GetVariableNames(const std::string& prefix, std::vector<std::string>& list) {
    if (auto protocol = GetProtocol()) protocol->GetVariableNames(protocol->GetName(), list);
    if (const uint64_t port = GetPortId())
        CObjectRegistry::GetVariableNames(port, CObjectRegistry::GetObjectName(port), list);
    CDevice::GetVariableNames(prefix, list);
}

void CCommDevice::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    if (auto protocol = GetProtocol()) protocol->GetFunctionNames(protocol->GetName(), list);
    if (const uint64_t port = GetPortId())
        CObjectRegistry::GetFunctionNames(port, CObjectRegistry::GetObjectName(port), list);
    CDevice::GetFunctionNames(prefix, list);
}

int CCommDevice::PortNameMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int assign) {
    CCommDevice& device = Device(owner);
    if (!assign) {
        value.SetString(device.GetPortName());
        return 1;
    }
    device.SetPortName(value.GetString());
    // A name unknown to the document is still stored and the assignment still answers 1, but the
    // device is then left with port id 0.
    device.AttachPort();
    return 1;
}

int CCommDevice::PortObjectMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int assign) {
    CCommDevice& device = Device(owner);
    if (!assign) {
        value.SetObjectHandle(device.GetPortId());
        return 1;
    }
    // Only a handle moves the port; the listener stays where it was until AttachPort.
    if (!value.HasHandles()) return 1;
    const uint64_t id = value.GetFirstHandle();
    device.m_nPortId.store(id);
    // The name follows the handle, because AttachPort finds its port by name and would otherwise
    // go back to the earlier one.
    device.SetPortName(CObjectRegistry::GetObjectName(id));
    return 1;
}

int CCommDevice::ProtocolNameMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int assign) {
    CCommDevice& device = Device(owner);
    if (!assign) {
        value.SetString(device.GetProtocolName());
        return 1;
    }
    device.SetProtocolName(value.GetString());
    return 1;
}

// --- Archive --------------------------------------------------------------------------

void CCommDevice::Serialize(CArchive& ar) {
    CDevice::Serialize(ar);
    if (ar.IsStoring()) {
        // The leading 1 is the version of this class's part of the archive. Loading reads the same
        // three values in the same order, so a change here needs a matching change there.
        ar << int32_t{1} << GetPortName() << GetProtocolName();
        return;
    }
    int32_t version = 0;
    std::string portName, protocolName;
    ar >> version >> portName >> protocolName;
    SetPortName(portName);
    SetProtocolName(protocolName);
    // Comes after SetPortName, since the name just read is what it looks up.
    AttachPort();
    const std::string settings = GetLoadedParams();
    // The base class read its part before the protocol was known, so the settings text is handed
    // over now. It goes straight to the protocol, as the base class already holds it.
    if (!settings.empty())
        if (auto protocol = GetProtocol()) protocol->SetLoadedParams(this, settings);
}

// --- The functions handed to protocol libraries --------------------------------------

namespace {

// Sends the notification to the port of a live device; 0 for a refused device.
int NotifyPort(const void* device, int code, SNotifyArgs& args) {
    uint64_t portId = 0;
    int32_t deviceId = 0;
    // GetLivePortId has released the device lock when it returns, so a notification that blocks,
    // such as a read waiting for its time-out, does not hold up other devices.
    if (!CCommDevice::GetLivePortId(device, portId, deviceId) || portId == 0) return 0;
    return CObjectRegistry::Notify(portId, code, args);
}

// Copies the text into a malloc block that nothing here frees, so it passes to the receiver. Empty
// text and a failed allocation both give null and length 0. There is no terminating zero: "ABC"
// gives 3 bytes and length 3, and zero bytes inside the text are kept.
void HandBack(const std::string& text, KvByteText* out) {
    if (!out) return;
    out->data = nullptr;
    out->length = 0;
    if (text.empty()) return;
    out->data = static_cast<char*>(std::malloc(text.size()));
    if (!out->data) return;
    std::memcpy(out->data, text.data(), text.size());
    out->length = text.size();
}

} // namespace

int32_t CCommDevice::WriteToPort(const CCommDevice* device, SNotifyArgs& args) {
    args.number = 0;
    // A protocol answering what the device's own port hands it (on the port's read
    // thread) writes to that port directly: the port and the device live for the call, so
    // neither the live-device table nor the object registry need be asked.
    if (device && device == t_trafficDevice)
        if (CCommBase* port = CCommBase::CallingPort(); port && port->GetId() == device->GetPortId())
            return port->Write(args.text, static_cast<uint16_t>(args.number));
    return NotifyPort(device, CCommBase::kNotifyWrite, args);
}

extern "C" {

// Restarts the port for every device listening on it: unread input and the pending text are
// dropped, not just this device's share.
int32_t CommDeviceInit(void* device) {
    SNotifyArgs args;
    return NotifyPort(device, CCommBase::kNotifyInitComm, args);
}

int32_t CommDeviceWrite(void* device, const KvByteText* text, uint16_t length) {
    SNotifyArgs args;
    // The number of bytes sent comes from text->length, while the separate length argument only
    // travels along as args.number and cuts nothing. A null text sends an empty one.
    if (text && text->data) args.text.assign(text->data, text->length);
    args.number = length;
    return NotifyPort(device, CCommBase::kNotifyWrite, args);
}

int32_t CommDeviceRead(void* device, int32_t count, KvByteText* out) {
    std::string text;
    SNotifyArgs args;
    args.number = count;
    args.outText = &text;
    // A negative count answers 0 without asking the port, while 0 asks for all unread bytes.
    // HandBack runs either way, so out never keeps an old pointer after a failure.
    const int32_t ok = count < 0 ? 0 : NotifyPort(device, CCommBase::kNotifyRead, args);
    HandBack(text, out);
    return ok;
}

int32_t CommDeviceReadUntil(void* device, int32_t endByte, KvByteText* out) {
    std::string text;
    SNotifyArgs args;
    // Reduces the argument to one byte, so a sign-extended char works: -1 becomes 255, and 269
    // becomes 13.
    args.number = endByte & 0xFF;
    args.outText = &text;
    const int32_t ok = NotifyPort(device, CCommBase::kNotifyReadUntil, args);
    HandBack(text, out);
    return ok;
}

int32_t CommDevicePurge(void* device) {
    SNotifyArgs args;
    return NotifyPort(device, CCommBase::kNotifyPurge, args);
}

// Any non-zero lock takes the port lock for the calling thread, and a time-out of 0 or less means
// the port's own Timeout plus 20 ms. Zero frees the lock whichever thread holds it, so callers
// must pair the two themselves.
int32_t CommDeviceLock(void* device, int32_t lock, int32_t timeoutMs) {
    SNotifyArgs args;
    args.number = timeoutMs;
    return NotifyPort(device, lock ? CCommBase::kNotifyLockPort : CCommBase::kNotifyUnlockPort, args);
}

void CommDeviceMark(void* device) {
    SNotifyArgs args;
    NotifyPort(device, CCommBase::kNotifyMark, args);
}

int32_t CommDeviceGetParameter(void* device, int32_t code, double* out) {
    // Code 3 is answered from the device itself, though it still needs a live device with a port.
    // The id passes through uint32_t, so -1 comes out as 4294967295. On failure out is left
    // untouched.
    if (code == 3) {
        uint64_t portId = 0;
        int32_t deviceId = 0;
        if (!CCommDevice::GetLivePortId(device, portId, deviceId) || portId == 0) return 0;
        if (out) *out = static_cast<double>(static_cast<uint32_t>(deviceId));
        return 1;
    }
    double number = 0;
    SNotifyArgs args;
    args.number = code;
    args.outNumber = &number;
    const int32_t ok = NotifyPort(device, CCommBase::kNotifyGetParameter, args);
    // Written even when the port refused, so out then holds the initial 0 unless the port changed
    // it. Callers have to go by the returned value.
    if (out) *out = number;
    return ok;
}

} // extern "C"
