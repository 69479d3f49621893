#include "devices/device_list.h"
#include "devices/device_windows.h"

#include <algorithm>

#include "core/object_clone.h"
#include "core/string_ops.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CDeviceList, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {

// Markers of the acquisition road; nothing records them.
void TraceMarker(const char*) {}

} // namespace

CDeviceList::CDeviceList() = default;

CDeviceList::~CDeviceList() {
    // A device kept by a call in flight may outlive the list; its renames end here.
    for (const auto& device : m_devices)
        device->m_list.store(nullptr);
}

void CDeviceList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        std::vector<CDevice*> devices;
        std::vector<CDeviceCommand*> commands;
        {
            std::lock_guard guard(m_lock);
            for (const auto& device : m_devices)
                devices.push_back(device.get());
            for (const auto& command : m_commands)
                commands.push_back(command.get());
        }
        ar << uint32_t{1};
        SerializeObjectArray(ar, devices);
        SerializeObjectArray(ar, commands);
        return;
    }
    uint32_t version = 0;
    ar >> version;
    std::vector<CDevice*> devices;
    std::vector<CDeviceCommand*> commands;
    try {
        SerializeObjectArray(ar, devices, KV_RUNTIME_CLASS(CDevice));
        SerializeObjectArray(ar, commands, KV_RUNTIME_CLASS(CDeviceCommand));
    } catch (...) {
        DeleteAllObjects(devices);
        DeleteAllObjects(commands);
        throw;
    }
    std::vector<std::unique_ptr<CDevice>> ownedDevices;
    std::vector<std::unique_ptr<CDeviceCommand>> ownedCommands;
    for (CDevice* device : devices)
        ownedDevices.emplace_back(device);
    for (CDeviceCommand* command : commands)
        ownedCommands.emplace_back(command);
    SetContents(std::move(ownedDevices), std::move(ownedCommands));
}

// --- Devices ----------------------------------------------------------------------------

std::shared_ptr<const CDeviceList::Devices> CDeviceList::PublishLocked() {
    return m_snapshot.exchange(std::make_shared<const Devices>(m_devices), std::memory_order_acq_rel);
}

void CDeviceList::AddDevice(std::unique_ptr<CDevice> device) {
    if (!device) return;
    std::shared_ptr<const Devices> replaced;
    std::lock_guard guard(m_lock);
    device->m_list.store(this);
    m_devices.push_back(std::shared_ptr<CDevice>(std::move(device)));
    m_index.Added(m_devices.back()->GetName(), m_devices.size() - 1);
    replaced = PublishLocked();
}

void CDeviceList::SetContents(std::vector<std::unique_ptr<CDevice>> devices,
                              std::vector<std::unique_ptr<CDeviceCommand>> commands) {
    std::vector<std::shared_ptr<CDevice>> shared;
    for (auto& device : devices)
        if (device) {
            device->m_list.store(this);
            shared.push_back(std::shared_ptr<CDevice>(std::move(device)));
        }
    std::vector<std::shared_ptr<CDevice>> oldDevices;
    std::vector<std::unique_ptr<CDeviceCommand>> oldCommands;
    std::shared_ptr<const Devices> replaced;
    {
        std::lock_guard guard(m_lock);
        oldDevices.swap(m_devices);
        oldCommands.swap(m_commands);
        m_devices = std::move(shared);
        m_index.Invalidate();
        replaced = PublishLocked();
        for (const auto& device : oldDevices)
            if (device->m_list.load() == this) device->m_list.store(nullptr);
        for (auto& command : commands)
            if (command) m_commands.push_back(std::move(command));
    }
    // The old objects go outside the lock: a device's destructor may take locks of its own.
}

size_t CDeviceList::GetCount() const {
    std::lock_guard guard(m_lock);
    return m_devices.size();
}

CDevice* CDeviceList::GetAt(size_t index) const { return GetSharedAt(index).get(); }

std::shared_ptr<CDevice> CDeviceList::GetSharedAt(size_t index) const {
    std::lock_guard guard(m_lock);
    return index < m_devices.size() ? m_devices[index] : nullptr;
}

std::shared_ptr<CDevice> CDeviceList::FindShared(std::string_view name) const {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (name.empty()) return nullptr;
    std::lock_guard guard(m_lock);
    const int found = m_index.Find(name, m_devices.size(), [this](size_t i) { return m_devices[i]->GetName(); });
    return found < 0 ? nullptr : m_devices[static_cast<size_t>(found)];
}

std::shared_ptr<CDevice> CDeviceList::FindSharedById(int32_t id) const {
    std::lock_guard guard(m_lock);
    for (const auto& device : m_devices)
        if (device->GetId() == id) return device;
    return nullptr;
}

int CDeviceList::FindDevice(const std::string& name, CDevice*& device) const {
    device = FindShared(name).get();
    return device ? 1 : 0;
}

int CDeviceList::FindDeviceById(int32_t id, CDevice*& device) const {
    device = FindSharedById(id).get();
    return device ? 1 : 0;
}

uint32_t CDeviceList::CallDeviceById(int32_t id, int32_t ioType) const {
    const auto device = FindSharedById(id);
    return device ? device->GetIOTypeFlags(ioType) : 0;
}

void CDeviceList::AddRequest(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                             CValue* output, double interval, CValue* setValue, const std::string& specifier,
                             const std::string& channelName) {
    const auto device = FindSharedById(deviceId);
    if (!device) return;
    // A read carries no values, and so needs no look-up of its type's flags.
    const bool text = (output || setValue) && (device->GetIOTypeFlags(ioType) & kIOTypeTextFlag) != 0;
    for (CValue* value : {output, setValue}) {
        if (!value) continue;
        if (text)
            value->NumbersToStrings();
        else
            value->StringsToNumbers();
    }
    TraceMarker("PreDeviceListDoRead");
    device->AddRequest(deviceId, deviceNumber, ioType, channel, output, interval, setValue, specifier, channelName);
}

void CDeviceList::EndGroupRead() {
    // The devices as of their last change; a device removed meanwhile still finishes this
    // group, and is let go when the last pass that took it ends.
    const std::shared_ptr<const Devices> devices = m_snapshot.load(std::memory_order_acquire);
    if (!devices) return;
    for (const auto& device : *devices) {
        TraceMarker("PreDeviceListEndGroupRead");
        try {
            device->EndGroupRead();
        } catch (...) {
            // One device's failure must not keep the others from finishing their group.
        }
    }
}

void CDeviceList::SetLoadedParamsById(int32_t id, const std::string& text) {
    if (const auto device = FindSharedById(id)) device->SetLoadedParams(text);
}

void CDeviceList::ConfigureByName(const std::string& name) {
    if (const auto device = FindShared(name)) device->Configure();
}

void CDeviceList::DeleteDeviceDialog() {
    CDeviceWindows* windows = GetDeviceWindows();
    if (!windows) return;
    std::vector<std::string> names;
    {
        std::lock_guard guard(m_lock);
        for (const auto& device : m_devices)
            if (device->IsCommDevice()) names.push_back(device->GetName());
    }
    std::string selected;
    if (!windows->RunDeleteDevice(names, selected)) return;
    // Every comm device of exactly that name goes, the last first.
    for (size_t i = GetCount(); i-- > 0;) {
        const auto device = GetSharedAt(i);
        if (device && device->IsCommDevice() && device->GetName() == selected) Remove(device);
    }
}

int32_t CDeviceList::NewDeviceId(double now) const {
    int64_t id = static_cast<int64_t>(now);
    {
        std::lock_guard guard(m_lock);
        for (const auto& device : m_devices)
            id = std::max<int64_t>(id, static_cast<int64_t>(device->GetId()) + 1);
    }
    return static_cast<int32_t>(std::clamp<int64_t>(id, 0, INT32_MAX));
}

void CDeviceList::Remove(const std::shared_ptr<CDevice>& device) {
    std::shared_ptr<CDevice> removed;
    std::shared_ptr<const Devices> replaced;
    std::lock_guard guard(m_lock);
    const auto it = std::find(m_devices.begin(), m_devices.end(), device);
    if (it == m_devices.end()) return;
    removed = std::move(*it);
    removed->m_list.store(nullptr);
    m_devices.erase(it);
    m_index.Invalidate();
    replaced = PublishLocked();
}

void CDeviceList::ShutdownAll() {
    for (size_t i = GetCount(); i-- > 0;) {
        const auto device = GetSharedAt(i);
        if (device && device->ShutdownDevice()) Remove(device);
    }
}

void CDeviceList::GetUserDeviceNames(std::vector<std::string>& names) const {
    std::lock_guard guard(m_lock);
    for (const auto& device : m_devices)
        if (device->IsUserMade()) names.push_back(device->GetName());
}

void CDeviceList::GetDeviceNames(std::vector<std::string>& names) const {
    std::lock_guard guard(m_lock);
    for (const auto& device : m_devices)
        names.push_back(device->GetName());
}

// --- Device commands --------------------------------------------------------------------

void CDeviceList::AddCommand(std::unique_ptr<CDeviceCommand> command) {
    if (!command) return;
    std::lock_guard guard(m_lock);
    m_commands.push_back(std::move(command));
}

size_t CDeviceList::GetCommandCount() const {
    std::lock_guard guard(m_lock);
    return m_commands.size();
}

const CDeviceCommand* CDeviceList::GetCommandAt(size_t index) const {
    std::lock_guard guard(m_lock);
    return index < m_commands.size() ? m_commands[index].get() : nullptr;
}

const CDeviceCommand* CDeviceList::FindCommand(int32_t deviceId, const std::string& name) const {
    std::lock_guard guard(m_lock);
    for (const auto& command : m_commands)
        if (command->GetDeviceId() == deviceId && command->GetName() == name) return command.get();
    return nullptr;
}

void CDeviceList::GetCommandNames(int32_t deviceId, const std::string& ioTypeName,
                                  std::vector<std::string>& names) const {
    std::lock_guard guard(m_lock);
    for (const auto& command : m_commands)
        if (command->GetDeviceId() == deviceId && command->GetIOTypeName() == ioTypeName)
            names.push_back(command->GetName());
}

int CDeviceList::HasCommands(int32_t deviceId, const std::string& ioTypeName) const {
    std::lock_guard guard(m_lock);
    for (const auto& command : m_commands)
        if (command->GetDeviceId() == deviceId && command->GetIOTypeName() == ioTypeName) return 1;
    return 0;
}

// --- Script members ---------------------------------------------------------------------

std::shared_ptr<CDevice> CDeviceList::DeviceOfMember(CChannelSpecifier& spec) const {
    std::string name;
    if (!spec.GetNextSegment(name)) return nullptr;
    return FindShared(name);
}

int CDeviceList::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    const auto device = DeviceOfMember(spec);
    return device ? device->GetMember(spec, value, error) : 0;
}

int CDeviceList::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    const auto device = DeviceOfMember(spec);
    return device ? device->SetMember(spec, value, error) : 0;
}

int CDeviceList::GetMemberHelp(CChannelSpecifier& spec, std::string& text) {
    const auto device = DeviceOfMember(spec);
    return device ? device->GetMemberHelp(spec, text) : 0;
}

void CDeviceList::GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) {
    if (const auto device = FindShared(prefix)) device->GetFunctionNames(prefix, list);
}

void CDeviceList::GetVariableNames(const std::string& prefix, std::vector<std::string>& list) {
    if (const auto device = FindShared(prefix)) device->GetVariableNames(prefix, list);
}
