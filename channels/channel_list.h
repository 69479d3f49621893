#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/broadcastable.h"
#include "core/name_index.h"
#include "core/section_lock.h"

class CArchive;
class CChannel;
class CChannelGroup;
class CChannelSpecifier;
class CConnection;
class CValue;
class CValueData;

// The channels of one connection, in list order (order of addition, archive order and
// channel-table order). The list owns its channels, finds them by name (IsSameName after
// trimming trailing blanks from the name looked for), by address (device id, device
// number, I/O type, channel) or by Modbus register, stores them in the document and
// travels to linked instances as one broadcastable object. It is also the script object
// "Channel" of its connection, and the entry point of new data by name or address.
//
// The list lock is taken after the document and connection locks and before any channel
// lock. A channel pointer taken from the list is used under the same locks.
class CChannelList : public CBroadcastable {
    KV_DECLARE_SERIAL(CChannelList)

public:
    // Places or refreshes its node in the workspace tree and those of its channels: under
    // one folder per group name (CChannelGroup) when the channels use more than one.
    void UpdateTreeItem() override;
    // The channel table of the connection with the tab "All"; nothing for "V".
    void OpenView() override;
    // The popup of the list of "V" (adding a virtual channel); nothing for other lists.
    void ShowContextMenu(void* window, int x, int y) override;
    CChannelList();
    ~CChannelList() override;

    CSectionLock& GetLock() { return m_lock; }
    // Number of channels.
    size_t GetCount();

    // --- Adding, removing and finding channels -----------------------------------------
    // The named channel (or a new one appended) takes the source's settings. The source's
    // Name and strConversion lose trailing blanks. 0 for an empty name.
    int AddOrUpdateChannel(CChannel& source, const std::string& connectionName);
    int RemoveChannel(const std::string& name);
    int RemoveChannelByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel);
    // Empties the named channel's history (and persist file).
    int ClearHistory(const std::string& name);
    // Deletes every channel and every group object.
    void ClearAll();
    int FindChannel(const std::string& name, CChannel*& channel, int* index = nullptr);
    // The first channel of that name (trailing blanks trimmed), found through the list's
    // name index; null when none. The pointer stays valid while GetGeneration answers
    // the same (the caller keeps the list alive).
    CChannel* FindByName(std::string_view name);
    // Changes whenever a channel is added, removed or renamed.
    uint64_t GetGeneration() const { return m_index.Generation(); }
    // A listed channel was renamed (CChannel::Rename calls it; any thread).
    void NoteRenamed() { m_index.Invalidate(); }
    int FindChannelFrom(const std::string& name, int start, int& index);
    int FindChannelByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                             CChannel*& found);
    int FindChannelByAddressFrom(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                                 int start, int& index);
    int FindChannelByRegisterFrom(uint32_t reg, int start, int& index);
    int ChannelExists(const std::string& name);
    int GetChannelAt(int index, CChannel*& channel);
    int CopyChannelAt(int index, CChannel& target);
    int CopyChannelByName(const std::string& name, CChannel& target);
    int CopyChannelByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                             CChannel& target);
    int GetChannelNameAndSpecifier(int index, std::string& name, std::string& specifier);
    // Empty beyond the end.
    std::string GetChannelGroupAt(int index);
    int GetChannelNameByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                                std::string& name);
    // The name of the channel at the index, or an empty name when its I/O type's flags
    // share no direction bit with the wanted ones.
    int GetChannelNameByIOFlags(int index, uint32_t flags, std::string& name);
    // Appends each distinct strGroup (IsSameName) in list order. The caller holds the list lock.
    void GetGroupNames(std::vector<std::string>& names);
    void OpenChannelView(const std::string& name);
    // IsLocal = 0 on every channel. The caller holds the list or connection lock.
    void MarkChannelsRemote();
    // One channel per line, nine comma-separated fields (see channel_list.cpp).
    void AddChannelsFromText(const std::string& text, const std::string& connectionName);

    // --- Archive forms and travel between instances -----------------------------------
    void Serialize(CArchive& ar) override;
    void SerializeWithHistory(CArchive& ar);
    // On the copy for slim links: drops channels that do not broadcast; 0 when none is left.
    int ShouldSend() override;
    // A list received from the linked instance this connection stands for.
    void ApplyReceived(CConnection* connection) override;
    // A list a linked instance sent to this instance: it becomes the Local channel list.
    void Execute() override;

    // --- Entry points of new data and the store's per-channel steps -------------------
    void AddValueData(const CValueData& record, CValue& value, CConnection* connection);
    // Each channel of the address (or the name) stores the value and logs it.
    void AddDataByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                          CValue& value, int32_t isLocal, CConnection* connection);
    void AddDataByName(const std::string& name, CValue& value, int32_t isLocal, CConnection* connection);
    void SetDataByModbusRegister(uint32_t reg, double value, CConnection* connection);
    void SetChannelHistory(const std::string& name, const CValue& value);
    // A script assignment to a channel; 1 when this list handled it.
    int SetChannelBySpecifier(CChannelSpecifier& spec, CValue& value, CConnection* connection,
                              std::string& error);
    int AverageByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                         double reading, double& result);
    int AverageByName(const std::string& name, double reading, double& result);
    int AverageArrayByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                              uint32_t count, float* readings);
    int AverageArrayByName(const std::string& name, uint32_t count, float* readings);
    int GetChannelInfoByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                                std::string& name, std::string& conversion, uint32_t& broadcastInterval);
    int GetChannelInfoByName(const std::string& name, std::string& conversion, uint32_t& broadcastInterval);
    int32_t AddBroadcastCount(const std::string& name, int32_t n);
    void ResetBroadcastCount(const std::string& name);
    void SetChannelLatch(const std::string& name, const std::string& text, uint32_t word1, uint32_t word2);
    void BlankChannelHistoryRange(const std::string& name, double t1, double t2);
    int GetChannelValueByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                                 CValue& value);

    // --- The script object "Channel" (channel_object.cpp) ------------------------------
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override;
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;

    // The connection this list belongs to (its tree parent), or null.
    CConnection* GetConnection() const;

private:
    // Index of the first channel at or after start whose name matches; -1 when none.
    int IndexOfName(std::string_view name, int start = 0) const;
    int IndexOfAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                       int start = 0) const;
    CChannel* ChannelByName(std::string_view name) const;
    CChannel* ChannelByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel) const;
    void DeleteAllChannels();
    // Appends a channel the list now owns, as its tree parent and in the name index.
    void Adopt(CChannel* channel);
    void DeleteChannelAt(size_t index);
    // Removes and deletes channels with an empty Name.
    void RemoveUnnamedChannels();
    void RegisterFunctions();

    std::vector<CChannel*> m_channels; // owned
    CNameIndex m_index;                // names of m_channels
    CSectionLock m_lock;
    std::vector<CChannelGroup*> m_groups; // owned; the workspace tree's group folders
};
