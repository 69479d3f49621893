#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/broadcastable.h"
#include "core/name_index.h"
#include "devices/device.h"
#include "devices/device_command.h"

// The devices and device commands of one instance. Requests are routed by device id to
// the first device that has it; the end of a group read goes to every device.
//
// The list's lock is held only to search or change its arrays, never across a call into
// a device, and a device stays alive while a call into it runs (the list and the caller
// share it), so timing threads never wait on each other's reads and a device removed on
// the GUI thread is deleted only when the last call into it has returned. The raw
// pointers the look-ups give are for the GUI thread, which alone changes the arrays.
class CDeviceList : public CBroadcastable {
    KV_DECLARE_SERIAL(CDeviceList)

public:
    CDeviceList();
    ~CDeviceList() override;
    CDeviceList(const CDeviceList&) = delete;
    CDeviceList& operator=(const CDeviceList&) = delete;

    // Version 1, then the devices and the commands as object arrays.
    void Serialize(CArchive& ar) override;

    // --- Devices --------------------------------------------------------------------------
    void AddDevice(std::unique_ptr<CDevice> device);
    // Replaces both arrays (the old objects go).
    void SetContents(std::vector<std::unique_ptr<CDevice>> devices,
                     std::vector<std::unique_ptr<CDeviceCommand>> commands);
    size_t GetCount() const;
    CDevice* GetAt(size_t index) const;
    std::shared_ptr<CDevice> GetSharedAt(size_t index) const;

    // The first device of that name (IsSameName, trailing blanks of the searched name
    // trimmed; an empty name finds nothing).
    int FindDevice(const std::string& name, CDevice*& device) const;
    // The same through the list's name index; the device stays alive while it is held.
    std::shared_ptr<CDevice> FindByName(std::string_view name) const { return FindShared(name); }
    // Changes whenever a device is added, removed or renamed.
    uint64_t GetGeneration() const { return m_index.Generation(); }
    // A listed device was renamed (any thread).
    void NoteRenamed() { m_index.Invalidate(); }
    int FindDeviceById(int32_t id, CDevice*& device) const;
    // The flag word of an I/O type of the first device with that id; 0 when none.
    uint32_t CallDeviceById(int32_t id, int32_t ioType) const;

    // Hands a request to the first device with the request's id (none: nothing). Values
    // are converted in place to texts for a text-valued I/O type, else to numbers.
    void AddRequest(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel, CValue* output,
                    double interval, CValue* setValue, const std::string& specifier,
                    const std::string& channelName);
    // Every device finishes its group read; one device's exception does not stop the others.
    void EndGroupRead();
    void SetLoadedParamsById(int32_t id, const std::string& text);
    void ConfigureByName(const std::string& name);
    // Lets the user pick one of the comm devices in the "Delete Device:" dialog; after
    // "&DELETE" every comm device of exactly the selected name is removed (GUI thread).
    void DeleteDeviceDialog();
    // The id of a device made now: the time (seconds) in whole seconds, raised past every
    // id in the list, so that two devices made within one second never share one.
    int32_t NewDeviceId(double now) const;
    // From the last device to the first: each device whose shut-down answers non-zero is
    // removed and deleted.
    void ShutdownAll();
    // The names of the devices whose user-made flag is set, in list order.
    void GetUserDeviceNames(std::vector<std::string>& names) const;
    // The names of all devices, in list order (appended).
    void GetDeviceNames(std::vector<std::string>& names) const;

    // --- Device commands ------------------------------------------------------------------
    void AddCommand(std::unique_ptr<CDeviceCommand> command);
    size_t GetCommandCount() const;
    const CDeviceCommand* GetCommandAt(size_t index) const;
    // Ids compare exactly, texts byte for byte.
    const CDeviceCommand* FindCommand(int32_t deviceId, const std::string& name) const;
    void GetCommandNames(int32_t deviceId, const std::string& ioTypeName, std::vector<std::string>& names) const;
    int HasCommands(int32_t deviceId, const std::string& ioTypeName) const;

    // --- Script members: the first segment names the device -------------------------------
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override;

private:
    // Takes the device out of the list; it goes when the last call into it returns.
    void Remove(const std::shared_ptr<CDevice>& device);
    std::shared_ptr<CDevice> FindShared(std::string_view name) const;
    std::shared_ptr<CDevice> FindSharedById(int32_t id) const;
    // Reads the device name and moves to the member segment; null when there is no
    // member segment or no such device.
    std::shared_ptr<CDevice> DeviceOfMember(CChannelSpecifier& spec) const;

    using Devices = std::vector<std::shared_ptr<CDevice>>;
    // Under m_lock, after every change of m_devices: publishes them as the group reads'
    // snapshot and answers the one it replaces, to be let go outside the lock.
    std::shared_ptr<const Devices> PublishLocked();

    mutable std::mutex m_lock;
    Devices m_devices;
    // The devices as of their last change, which the end of every group read walks: one
    // atomic load instead of the lock and a copy of each device's handle at every tick. A
    // device removed meanwhile still finishes the groups that took it.
    std::atomic<std::shared_ptr<const Devices>> m_snapshot;
    CNameIndex m_index; // names of m_devices
    std::vector<std::unique_ptr<CDeviceCommand>> m_commands;
};
