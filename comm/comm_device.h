#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/device.h"

class CProtocal;

// The device that talks over a comm port. It joins a port (found by name in the
// acquisition's comm-port table, reached by registry id) and a protocol (found by name in
// the acquisition's protocol list, shared with other comm devices): requests, group ends,
// settings and member access go to the protocol, which reaches the port through this
// device; the port's traffic reaches the protocol through a listener this device adds.
//
// Every live comm device is in a program-wide registry, so that the functions handed to
// protocol libraries can refuse the handle of a device that no longer exists. A protocol
// that keeps state per device keys it by the device's serial, which no other comm device
// of the process ever has (an address is reused once the device is gone), and drops it
// when told to forget the device: at destruction and when the device changes protocol.
class CCommDevice : public CDevice {
    KV_DECLARE_SERIAL(CCommDevice)

public:
    CCommDevice();
    // Removes the listener from the port that holds it, leaves the registry and has its
    // protocol forget it.
    ~CCommDevice() override;

    void Serialize(CArchive& ar) override;

    void AddRequest(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel, CValue* output,
                    double interval, CValue* setValue, const std::string& specifier,
                    const std::string& channelName) override;
    void EndGroupRead() override;
    // The protocol sees the text first; the text then becomes the settings text.
    void SetLoadedParams(const std::string& text) override;
    // Tells the protocol; 1 with or without one.
    int ShutdownDevice() override;
    // The "Ethernet / Serial Device" dialog (GUI thread, with a document; else 0).
    int Configure() override;
    int32_t GetIOTypeCode(const std::string& name) const override;
    std::string GetIOTypeName(int32_t code) const override;
    uint32_t GetIOTypeFlags(int32_t code) const override;
    uint32_t GetIOTypeFlagsByName(const std::string& name) const override;
    void GetIOTypeNames(std::vector<std::string>& names) const override;
    void GetIOTypeCodes(std::vector<int32_t>& codes) const override;
    void GetIOTypeFlagList(std::vector<uint32_t>& flags) const override;
    virtual void UnloadDriver();

    // Member access in three layers: the protocol's, the port's, the device's own.
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override;
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;

    // Moves the listener to the port of the port name; non-zero when one is attached.
    // 0 without a document (nothing changes).
    int AttachPort();
    // The port's listener: received bytes, sent texts and a change of peer go to the
    // protocol.
    static void OnPortTraffic(const std::string& text, int direction, CkvObject* owner);

    uint64_t GetPortId() const { return m_nPortId.load(); }
    // The device's serial: from 1, never reused within the process.
    uint64_t GetSerial() const { return m_nSerial; }
    // The serial of a device, or 0 for none (protocol state kept for no device).
    static uint64_t SerialOf(const CCommDevice* device) { return device ? device->GetSerial() : 0; }
    std::shared_ptr<CProtocal> GetProtocol() const { return m_protocol.load(); }
    std::string GetPortName() const;
    std::string GetProtocolName() const;
    void SetPortName(const std::string& name);
    // Stores the name and takes the document's protocol of that exact name (none when
    // there is no document or no such protocol); a protocol left for another one forgets
    // the device.
    void SetProtocolName(const std::string& name);

    // Writes the text of the arguments to the port of a live device, as the library
    // function CommDeviceWrite does (0 for a device that is not live or has no port); the
    // caller keeps the arguments, so that a warm caller allocates nothing.
    static int32_t WriteToPort(const CCommDevice* device, SNotifyArgs& args);

    // The port id of a live device, read under the registry lock; false for a device
    // that is not (or no longer) live.
    static bool GetLivePortId(const void* device, uint64_t& portId, int32_t& deviceId);

private:
    static int PortNameMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int assign);
    static int PortObjectMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int assign);
    static int ProtocolNameMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                  int assign);
    void DetachListener();

    const uint64_t m_nSerial;
    mutable std::mutex m_textLock; // the three texts
    std::string m_strPortName;
    std::string m_strProtocolName;
    std::string m_strThird;
    std::atomic<uint64_t> m_nPortId{0};
    std::atomic<std::shared_ptr<CProtocal>> m_protocol;
    // Attaching and detaching one at a time; the port that holds the listener (0: none).
    std::mutex m_attachLock;
    uint64_t m_nListenerPort = 0;
};
