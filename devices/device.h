#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "scripting/user_object.h"
#include "scripting/variable_list.h"

class CArchive;
class CDeviceList;
class CValue;

// The shared table of built-in I/O types: codes 0 to 10 are named, 11 to 60 are
// placeholders ("/") that are never offered. Bit 0x40 of a flag word marks a type whose
// values are texts.
inline constexpr int32_t kIOTypeTableSize = 61;
inline constexpr int32_t kNamedIOTypeCount = 11;
inline constexpr uint32_t kIOTypeTextFlag = 0x40;
// The name of a code of the table ("/" for the unnamed ones, "" outside the table).
std::string GetStandardIOTypeName(int32_t code);
// The flag word of a code of the table (0 outside the table).
uint32_t GetStandardIOTypeFlags(int32_t code);

// The base of every device: the interface acquisition uses (one read or write request
// at a time, then the end of the group read), the device's I/O types, its settings
// text, its own script variables and its archive form. Device classes override the
// request, settings, shut-down and configuration steps; the base does nothing there.
//
// Requests arrive from every timing thread at once; a device class guards its own
// queue. The fields below are set on the GUI thread while no request can reach the
// device (construction, reading a document), except the settings text, which has its
// own lock.
class CDevice : public CUserObject {
    KV_DECLARE_SERIAL(CDevice)

public:
    struct SIOType {
        std::string name;
        int32_t code = 0;
        uint32_t flags = 0;
    };

    CDevice();
    CDevice(std::string name, int32_t id, std::vector<SIOType> ioTypes = {});
    ~CDevice() override;

    // Base fields, version 9 (reads 1 to 8 as well).
    void Serialize(CArchive& ar) override;

    std::string GetName() const override { return m_strName; }
    // Tells the list that holds the device, whose name index must follow.
    void SetName(const std::string& name) override;
    int32_t GetId() const { return m_nId; }
    void SetId(int32_t id) { m_nId = id; }
    uint32_t GetOptions() const { return m_nOptions; }
    void SetOptions(uint32_t options) { m_nOptions = options; }
    int32_t IsUserMade() const { return m_bUserMade; }
    void SetUserMade(int32_t userMade) { m_bUserMade = userMade; }
    int32_t IsCommDevice() const { return m_bCommDevice; }
    // The settings text as last handed over.
    std::string GetLoadedParams() const;

    // --- What acquisition calls ---------------------------------------------------------
    // One read or write request. Output and set value are null for reads; the interval is
    // the group's timing for timed reads, 1.0 for immediate reads and -1.0 for writes.
    virtual void AddRequest(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                            CValue* output, double interval, CValue* setValue, const std::string& specifier,
                            const std::string& channelName);
    // The device performs the reads and writes it collected.
    virtual void EndGroupRead();
    // Hands a settings text to the device; the base keeps it as the device's settings.
    virtual void SetLoadedParams(const std::string& text);
    // Releases the device's hardware; non-zero lets the device list remove and delete it.
    // (The registry's own Shutdown of every object is a different step.)
    virtual int ShutdownDevice();
    // Runs the device's configuration; non-zero when the device was configured.
    virtual int Configure();

    // --- I/O types ------------------------------------------------------------------------
    // Names compare as names (IsSameName) after trimming the searched name at the right;
    // 0 for a name that no type has.
    virtual int32_t GetIOTypeCode(const std::string& name) const;
    // Empty for a code that no type has.
    virtual std::string GetIOTypeName(int32_t code) const;
    virtual uint32_t GetIOTypeFlags(int32_t code) const;
    virtual uint32_t GetIOTypeFlagsByName(const std::string& name) const;
    // Copy a whole column; the container takes the table's length.
    virtual void GetIOTypeNames(std::vector<std::string>& names) const;
    virtual void GetIOTypeCodes(std::vector<int32_t>& codes) const;
    virtual void GetIOTypeFlagList(std::vector<uint32_t>& flags) const;
    // Appends one type (no check for duplicates).
    void AddIOType(const std::string& name, int32_t code, uint32_t flags);
    void ClearIOTypes();

    // --- Script members -------------------------------------------------------------------
    // The device's own local variables come first, then its registered members.
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // "declarelocal" / "stringdeclarelocal" declare a local variable, "Local" assigns one;
    // any other name goes to the document's global assignment.
    int SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;

    CVariableList& GetLocalVariables() { return m_localVariables; }
    // The values of the request being served, for the device classes that run scripts.
    CVariableList& GetRequestVariables() { return m_requestVariables; }

protected:
    // The index of the first type of the code in the table; -1 for none.
    int FindIOTypeByCode(int32_t code) const;

    int32_t m_bCommDevice = 0; // set by the comm device class; never stored

private:
    friend class CDeviceList;
    void RegisterMembers();
    void NoteRenamed();

    // The list that holds the device and indexes its name: set when the list takes the
    // device, cleared when it lets it go (removal, replacement, the list's end), so a
    // device that outlives its place never reaches the list.
    std::atomic<CDeviceList*> m_list{nullptr};
    int32_t m_nId = 0;
    std::string m_strName;
    uint32_t m_nOptions = 0;
    mutable std::mutex m_settingsLock;
    std::string m_strSettings;
    int32_t m_bUserMade = 0;
    std::vector<std::string> m_ioTypeNames;
    std::vector<int32_t> m_ioTypeCodes;
    std::vector<uint32_t> m_ioTypeFlags;
    CVariableList m_localVariables;
    CVariableList m_requestVariables;
};
