#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/exposer.h"

class CCommDevice;
class CValue;

// The base of every comm protocol: turns a comm device's requests into traffic on its port
// and the port's traffic into readings. One protocol object may serve several comm
// devices; every call names the device that calls. The base keeps a table of I/O types
// (name, code, flag word) and answers every other operation with a default that does
// nothing; the acquisition's "NULL Protocol" is a plain object of this class.
class CProtocal : public CExposer {
    KV_DECLARE_DYNCREATE(CProtocal)

public:
    CProtocal() = default;

    void Serialize(CArchive& ar) override;
    using CExposer::GetMember;
    using CExposer::SetMember;

    // One read or write request of the device (the words and texts of a device request).
    virtual void AddRequest(CCommDevice* device, int32_t deviceId, uint32_t deviceNumber, int32_t ioType,
                            uint32_t channel, CValue* output, double interval, CValue* setValue,
                            std::string specifier, std::string channelName);
    // The end of a group of requests.
    virtual void EndGroupRead(CCommDevice* device);
    virtual void SetLoadedParams(CCommDevice* device, const std::string& text);
    virtual void Shutdown(CCommDevice* device);
    // The protocol's settings dialog; the base says it has none.
    virtual int Configure(CCommDevice* device, std::string& settings, std::string& second);
    // A read or call of a member of the device; the base answers with the protocol's own.
    virtual int GetMember(CCommDevice* device, CChannelSpecifier& spec, CValue& value, std::string& error);
    virtual int SetMember(CCommDevice* device, CChannelSpecifier& spec, CValue& value, std::string& error);
    // Lets go of outside code.
    virtual void UnloadDriver();
    // A received byte as a one-character text.
    virtual void OnReceive(const std::string& text, CCommDevice* device);
    // A text written to the port.
    virtual void OnSend(const std::string& text, CCommDevice* device);
    // The port's peer changed (a TCP server took its next client): nothing received
    // before belongs to what follows. Called on the port's read thread, before the new
    // peer's first byte. The base keeps nothing.
    virtual void OnPeerChanged(CCommDevice* device);
    // Names compare as names (IsSameName) after trimming the searched name at the right.
    virtual int32_t GetIOTypeCode(const std::string& name);
    virtual std::string GetIOTypeName(int32_t code);
    virtual uint32_t GetIOTypeFlags(int32_t code);
    virtual uint32_t GetIOTypeFlagsByName(const std::string& name);
    virtual void GetIOTypeNames(std::vector<std::string>& names);
    virtual void GetIOTypeCodes(std::vector<int32_t>& codes);
    virtual void GetIOTypeFlagList(std::vector<uint32_t>& flags);
    // Drops whatever the protocol keeps for the device: the device is being destroyed, or
    // now uses another protocol. Unlike Shutdown it touches nothing outside the protocol.
    // The base keeps nothing.
    virtual void ForgetDevice(const CCommDevice* device);

    void AddIOType(const std::string& name, int32_t code, uint32_t flags);

    float GetVersion() const { return m_fVersion; }
    void SetVersion(float version) { m_fVersion = version; }
    int32_t GetConfigurable() const { return m_bConfigurable; }
    void SetConfigurable(int32_t configurable) { m_bConfigurable = configurable; }

protected:
    // The first entry of the code; -1 for none.
    int FindIOTypeByCode(int32_t code) const;

private:
    // The first entry of the name; -1 for none.
    int FindIOTypeByName(const std::string& name) const;

    float m_fVersion = 1.0f;
    int32_t m_bConfigurable = 0;
    std::vector<std::string> m_ioTypeNames;
    std::vector<int32_t> m_ioTypeCodes;
    std::vector<uint32_t> m_ioTypeFlags;
};
