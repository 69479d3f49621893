/*
 * Keeps the channels of one connection and the group folders they hang under in the tree. Channels
 * are found by name through m_index or by a four-part device address in a linear scan, and new
 * readings, averages and assignments are passed on to the channel found. The list owns its
 * channels and folders as raw pointers, so what enters goes through Adopt and what leaves is
 * deleted here. Most public calls take m_lock and then use private helpers that expect it to be
 * held. m_index stores positions, so a removal or reordering has to invalidate it. Where several
 * locks are needed, the document's come first, then the list's, then a channel's.
 */
#include "channels/channel_list.h"

#include <algorithm>
#include <memory>

#include "channels/channel.h"
#include "channels/channel_group.h"
#include "channels/value_data.h"
#include "core/clock.h"
#include "core/number_format.h"
#include "core/object_clone.h"
#include "core/string_ops.h"
#include "expr/channel_specifier.h"
#include "document/connection.h"
#include "document/command_set_data.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/l_connection.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CChannelList, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {

// Strips spaces only; tabs and other white space stay. "Pump  " becomes "Pump", and a text of
// nothing but spaces becomes empty, which callers treat as no name.
std::string TrimTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Shortens the view without copying, so the result is valid only as long as the text the caller
// passed in.
std::string_view TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// All four parts must match. Addresses need not be unique within a list, so a match identifies a
// channel only together with its position.
bool SameAddress(const CChannel& channel, int32_t deviceId, uint32_t deviceNumber, int32_t ioType,
                 uint32_t number) {
    return channel.DeviceId == deviceId && channel.DeviceNumber == deviceNumber && channel.IOType == ioType &&
           channel.Channel == number;
}

} // namespace

CChannelList::CChannelList() {
    CkvObject::SetName("Channel");
    RegisterFunctions();
}

CChannelList::~CChannelList() {
    // Channels go before the folders, because UpdateTreeItem may have made a folder the tree
    // parent of a channel.
    DeleteAllChannels();
    DeleteAllObjects(m_groups);
}

size_t CChannelList::GetCount() {
    CSingleLock lock(&m_lock, true);
    return m_channels.size();
}

// Null when the list is not placed directly under a connection, so callers must test the result.
CConnection* CChannelList::GetConnection() const { return dynamic_cast<CConnection*>(GetTreeParent()); }

// Returns a position or -1; the caller must hold m_lock. The wanted name loses its trailing spaces
// first, so "Pump " finds "Pump". A start of zero or less uses the name index, while a later start
// scans from there, which lets a caller step through entries of the same name by passing the last
// hit plus one.
int CChannelList::IndexOfName(std::string_view nameIn, int start) const {
    const std::string_view name = TrimTrailingBlanks(nameIn);
    if (start <= 0)
        return m_index.Find(name, m_channels.size(), [this](size_t i) -> const std::string& {
            return m_channels[i]->Name;
        });
    // Later entries of one name (a list may hold several) are looked for in order.
    for (size_t i = static_cast<size_t>(start); i < m_channels.size(); ++i)
        if (IsSameName(m_channels[i]->Name, name)) return static_cast<int>(i);
    return -1;
}

CChannel* CChannelList::FindByName(std::string_view name) {
    CSingleLock lock(&m_lock, true);
    return ChannelByName(name);
}

// Takes ownership of the channel. Its Name must be set before the call, since it is entered in the
// index here under that name and the new last position. The tree parent may later become a group
// folder, while m_list keeps pointing to the list itself. The caller holds m_lock.
void CChannelList::Adopt(CChannel* channel) {
    channel->SetTreeParent(this);
    channel->m_list = this;
    m_channels.push_back(channel);
    m_index.Added(TrimTrailingBlanks(std::string_view(channel->Name)), m_channels.size() - 1);
    // The list's next tree update places the new channel's node.
    QueueTreeUpdate();
}

// Later channels move down one place when an entry goes, so the positions held in the index no
// longer fit and it is invalidated at once. Positions the caller holds beyond this one are off by
// one as well.
void CChannelList::DeleteChannelAt(size_t index) {
    DeleteObjectAt(m_channels, static_cast<std::ptrdiff_t>(index));
    m_index.Invalidate();
}

// Linear scan from start, with a negative start read as zero. Returns -1 when nothing matches or
// start lies past the end.
int CChannelList::IndexOfAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                                 int start) const {
    for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < m_channels.size(); ++i)
        if (SameAddress(*m_channels[i], deviceId, deviceNumber, ioType, channel)) return static_cast<int>(i);
    return -1;
}

CChannel* CChannelList::ChannelByName(std::string_view name) const {
    const int index = IndexOfName(name);
    return index < 0 ? nullptr : m_channels[static_cast<size_t>(index)];
}

CChannel* CChannelList::ChannelByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType,
                                         uint32_t channel) const {
    const int index = IndexOfAddress(deviceId, deviceNumber, ioType, channel);
    return index < 0 ? nullptr : m_channels[static_cast<size_t>(index)];
}

void CChannelList::DeleteAllChannels() {
    DeleteAllObjects(m_channels);
    m_index.Invalidate();
}

void CChannelList::RemoveUnnamedChannels() {
    // Runs backwards so that a deletion shifts only entries already checked. The decrement sits in
    // the test: with three channels i takes 2, 1 and 0, and the unsigned counter is not used after
    // passing zero.
    for (size_t i = m_channels.size(); i-- > 0;)
        if (m_channels[i]->Name.empty()) DeleteChannelAt(i);
}

// --- Adding, removing and finding channels ---------------------------------------------

int CChannelList::AddOrUpdateChannel(CChannel& source, const std::string&) {
    CSingleLock lock(&m_lock, true);
    source.Name = TrimTrailingBlanks(source.Name);
    source.strConversion = TrimTrailingBlanks(source.strConversion);
    if (source.Name.empty()) return 0;

    CChannel* target = ChannelByName(source.Name);
    if (!target) {
        // A new channel is of the source's own class, so a virtual channel stays one.
        std::unique_ptr<CObject> made(source.GetRuntimeClass()->CreateObject());
        auto* channel = dynamic_cast<CChannel*>(made.get());
        std::unique_ptr<CChannel> created;
        if (channel) {
            // Ownership moves from the CObject pointer to the CChannel pointer only after the cast
            // has succeeded. If it fails, the made object is deleted by its own pointer and a
            // plain CChannel is used in its place.
            made.release();
            created.reset(channel);
        } else {
            created = std::make_unique<CChannel>();
        }
        // The name has to be in place before Adopt, which indexes the channel by it; CopyFrom
        // comes only afterwards.
        created->Name = source.Name;
        target = created.release();
        Adopt(target);
    }
    target->CopyFrom(source);

    CControlDoc* doc = nullptr;
    if (GetDocument(doc)) doc->SetModifiedFlag(1);
    return 1;
}

int CChannelList::RemoveChannel(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOfName(name);
    if (index < 0) return 0;
    DeleteChannelAt(static_cast<size_t>(index));
    return 1;
}

int CChannelList::RemoveChannelByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType,
                                         uint32_t channel) {
    CSingleLock lock(&m_lock, true);
    const int index = IndexOfAddress(deviceId, deviceNumber, ioType, channel);
    if (index < 0) return 0;
    DeleteChannelAt(static_cast<size_t>(index));
    return 1;
}

int CChannelList::ClearHistory(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByName(name);
    if (!channel) return 0;
    channel->ClearHistory(0);
    return 1;
}

void CChannelList::ClearAll() {
    // The lock spans both deletions, so a call that takes m_lock sees either the full list or an
    // empty one.
    CSingleLock lock(&m_lock, true);
    DeleteAllChannels();
    DeleteAllObjects(m_groups);
}

// The index pointer is optional and receives -1 when the name is unknown; channel is then null.
// The channel found still belongs to the list and must not be deleted by the caller, and the lock
// ends on return, so the pointer holds only until the channel is removed.
int CChannelList::FindChannel(const std::string& name, CChannel*& channel, int* index) {
    CSingleLock lock(&m_lock, true);
    const int found = IndexOfName(name);
    if (index) *index = found;
    channel = found < 0 ? nullptr : m_channels[static_cast<size_t>(found)];
    return found < 0 ? 0 : 1;
}

// To walk through channels sharing a name, start at 0 and pass the returned index plus one next
// time, until 0 comes back.
int CChannelList::FindChannelFrom(const std::string& name, int start, int& index) {
    CSingleLock lock(&m_lock, true);
    index = IndexOfName(name, start);
    return index < 0 ? 0 : 1;
}

int CChannelList::FindChannelByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                                       CChannel*& found) {
    CSingleLock lock(&m_lock, true);
    found = ChannelByAddress(deviceId, deviceNumber, ioType, channel);
    return found ? 1 : 0;
}

int CChannelList::FindChannelByAddressFrom(int32_t deviceId, uint32_t deviceNumber, int32_t ioType,
                                           uint32_t channel, int start, int& index) {
    CSingleLock lock(&m_lock, true);
    index = IndexOfAddress(deviceId, deviceNumber, ioType, channel, start);
    return index < 0 ? 0 : 1;
}

// Finds one channel per call, starting at start, and leaves index at -1 when there is none.
// Several channels may carry the same register, so a caller that wants them all goes on from index
// plus one.
int CChannelList::FindChannelByRegisterFrom(uint32_t reg, int start, int& index) {
    CSingleLock lock(&m_lock, true);
    index = -1;
    for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < m_channels.size(); ++i) {
        if (m_channels[i]->ModbusRegister == reg) {
            index = static_cast<int>(i);
            return 1;
        }
    }
    return 0;
}

int CChannelList::ChannelExists(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    return IndexOfName(name) < 0 ? 0 : 1;
}

int CChannelList::GetChannelAt(int index, CChannel*& channel) {
    CSingleLock lock(&m_lock, true);
    // Cleared before the range check, so a bad index leaves the caller with null and not with an
    // old pointer.
    channel = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= m_channels.size()) return 0;
    channel = m_channels[static_cast<size_t>(index)];
    return 1;
}

int CChannelList::CopyChannelAt(int index, CChannel& target) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = nullptr;
    // GetChannelAt takes m_lock a second time on the same thread, so the lock must be re-entrant.
    // Holding it out here as well keeps the channel alive until the copy is done.
    if (!GetChannelAt(index, channel)) return 0;
    target.CopyFrom(*channel);
    return 1;
}

int CChannelList::CopyChannelByName(const std::string& name, CChannel& target) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByName(name);
    if (!channel) return 0;
    target.CopyFrom(*channel);
    return 1;
}

int CChannelList::CopyChannelByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t number,
                                       CChannel& target) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByAddress(deviceId, deviceNumber, ioType, number);
    if (!channel) return 0;
    return CopyObjectData(channel, &target);
}

int CChannelList::GetChannelNameAndSpecifier(int index, std::string& name, std::string& specifier) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = nullptr;
    if (!GetChannelAt(index, channel)) return 0;
    name = channel->Name;
    specifier = channel->strSpecifier;
    return 1;
}

// An index out of range gives an empty string, the same answer as for a channel whose group is
// empty.
std::string CChannelList::GetChannelGroupAt(int index) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = nullptr;
    return GetChannelAt(index, channel) ? channel->strGroup : std::string();
}

int CChannelList::GetChannelNameByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType,
                                          uint32_t number, std::string& name) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByAddress(deviceId, deviceNumber, ioType, number);
    if (!channel) return 0;
    name = channel->Name;
    return 1;
}

// Gives the channel's name if its I/O type fits the wanted flags, and an empty name if it does
// not. Both cases return 1; 0 means a bad index or no connection, so callers have to look at the
// name too.
int CChannelList::GetChannelNameByIOFlags(int index, uint32_t flags, std::string& name) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = nullptr;
    CConnection* connection = GetConnection();
    if (!GetChannelAt(index, channel) || !connection) return 0;
    const CRuntimeClass* virtualConnection = CRuntimeClass::FromName("CVConnection");
    // Channels of a virtual connection are not filtered by device flags. The class is looked up by
    // its name at run time, and a null result simply skips this case.
    if (virtualConnection && connection->IsKindOf(virtualConnection)) {
        name = channel->Name;
        return 1;
    }
    const uint32_t typeFlags = connection->GetDeviceFlags(channel->DeviceId, channel->IOType);
    // Only the low eight bits are compared, and type flags of zero let the name through. With type
    // flags 0x02 and wanted flags 0x01 the common bits are 0 and the name is empty; with 0x03 and
    // 0x01 the common bit is 1 and the name is given. Type flags of 0x100 are not zero but have an
    // empty low byte, so they never match.
    name = (typeFlags != 0 && ((typeFlags & 0xFF) & (flags & 0xFF)) == 0) ? std::string() : channel->Name;
    return 1;
}

// Appends each group name once, in the order the channels first use it, which becomes the order of
// the folders. What names already holds is kept and not compared, as duplicates are checked
// against the separate seen list. No lock is taken here; UpdateTreeItem calls it with m_lock held.
void CChannelList::GetGroupNames(std::vector<std::string>& names) {
    std::vector<std::string> seen;
    for (CChannel* channel : m_channels) {
        bool known = false;
        for (const std::string& name : seen)
            if (IsSameName(name, channel->strGroup)) known = true;
        if (known) continue;
        seen.push_back(channel->strGroup);
        names.push_back(channel->strGroup);
    }
}

void CChannelList::OpenChannelView(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByName(name);
    if (!channel) return;
    channel->SetTreeParent(this);
    channel->OpenView();
}

void CChannelList::MarkChannelsRemote() {
    for (CChannel* channel : m_channels)
        channel->IsLocal = 0;
}

void CChannelList::AddChannelsFromText(const std::string& text, const std::string& connectionName) {
    // Every carriage return and line feed ends a line; a last line without an end is
    // read as well.
    size_t start = 0;
    // The test allows start to equal the size, and a last line sets start to size plus one, which
    // ends the loop. In "A,1\r\nB,2" the first line ends at 3, the line feed at 4 closes an empty
    // line that is skipped, and "B,2" is read from 5.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const std::string name = ExtractField(line, 0, ",");
        // A missing or empty first field adds nothing (a field closed by "," reads " ").
        if (TrimTrailingBlanks(name).empty()) continue;
        // A fresh channel for every line, so no field carries over from the line before.
        // "Temp,1,2,3,5" gives Name Temp, DeviceId 1, DeviceNumber 2, IOType 3 and Channel 5.
        CChannel channel;
        channel.Name = name;
        channel.CkvObject::SetName(name);
        channel.DeviceId = TextToInt(ExtractField(line, 1, ","));
        channel.DeviceNumber = static_cast<uint32_t>(TextToInt(ExtractField(line, 2, ",")));
        channel.IOType = TextToInt(ExtractField(line, 3, ","));
        channel.Channel = static_cast<uint32_t>(TextToInt(ExtractField(line, 4, ",")));
        channel.Timing = TextToNumber(ExtractField(line, 5, ","));
        channel.Offset = TextToNumber(ExtractField(line, 6, ","));
        channel.strSpecifier = ExtractField(line, 7, ",");
        channel.strGroup = ExtractField(line, 8, ",");
        // Goes through the normal add path, so a line naming a channel already in the list updates
        // it, and of two lines with one name the later wins.
        AddOrUpdateChannel(channel, connectionName);
    }
}

// --- Archive forms ---------------------------------------------------------------------

void CChannelList::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, true);
    if (ar.IsStoring()) {
        ar << int32_t{1};
        ar << static_cast<int32_t>(m_channels.size());
        for (CChannel* channel : m_channels) {
            // The name is written ahead of the channel's own data so that loading can look up the
            // existing channel before it reads the fields.
            ar << channel->Name;
            channel->Serialize(ar);
        }
        return;
    }

    int32_t version = 0;
    int32_t count = 0;
    ar >> version >> count;
    // Everything is read before anything changes, so a damaged archive leaves the list
    // as it was. A channel of a stored name starts from its current settings (fields an
    // older version does not carry keep them), a new one from the defaults.
    std::vector<std::unique_ptr<CChannel>> parsed;
    // Room for the channels the bytes left can hold (a stream's cannot be told).
    constexpr size_t kLeastChannelBytes = 64;
    // The stored count is not relied on for the allocation. With 6400 bytes left and a count of
    // 1000000, room for 6400 / 64 = 100 channels is reserved. This is no limit on the channels
    // read, since the vector still grows as needed.
    if (const size_t left = ar.BytesLeft(); count > 0 && left != SIZE_MAX)
        parsed.reserve(std::min(static_cast<size_t>(count), left / kLeastChannelBytes));
    std::string name;
    for (int32_t i = 0; i < count; ++i) {
        ar >> name;
        auto loaded = std::make_unique<CChannel>();
        // Copies the current settings into a separate object, so the live channel stays untouched
        // until the whole archive has been read.
        if (CChannel* existing = m_channels.empty() ? nullptr : ChannelByName(name)) loaded->CopyFrom(*existing);
        loaded->Serialize(ar);
        parsed.push_back(std::move(loaded));
    }

    // Room is made in advance so that the push_back in Adopt need not allocate after release() has
    // given up ownership.
    m_channels.reserve(m_channels.size() + parsed.size());
    if (m_channels.empty()) {
        // A list that was empty (a document being opened) takes every channel read.
        for (auto& loaded : parsed)
            Adopt(loaded.release());
        RemoveUnnamedChannels();
        return;
    }
    // Every present channel counts as gone until the archive names it. With A, B, C in the list
    // and C, A, D stored, C and A are updated and unmarked, D is adopted, and B, still marked, is
    // deleted below. A stored count of zero therefore empties the list.
    for (CChannel* channel : m_channels)
        channel->StaleMark = 1;
    // The channels end in the stored order; one kept from before keeps its object.
    std::vector<CChannel*> order;
    order.reserve(parsed.size());
    for (auto& loaded : parsed) {
        CChannel* target = ChannelByName(loaded->Name);
        if (target && !target->StaleMark) target = nullptr; // a second entry of one name adds a channel
        if (target) {
            target->CopyFrom(*loaded);
        } else {
            target = loaded.release();
            Adopt(target);
        }
        // Set after CopyFrom or Adopt, so the mark is clear whatever the loaded object carried. It
        // also tells a second stored entry of this name that the channel is already taken.
        target->StaleMark = 0;
        order.push_back(target);
    }
    // Must come before the vector is replaced: order does not contain the stale channels, so
    // nothing would be left to delete them through.
    for (size_t i = m_channels.size(); i-- > 0;)
        if (m_channels[i]->StaleMark) DeleteChannelAt(i);
    // By now both vectors hold the same channels and can differ only in order. In the example
    // above A, C, D becomes C, A, D, and the positions in the index have to be dropped.
    if (m_channels != order) {
        m_channels = std::move(order);
        m_index.Invalidate();
    }
    RemoveUnnamedChannels();
}

// Stores each channel with its class and history, and on loading replaces the whole list. Unlike
// Serialize it does not match names against present channels, so existing channel objects are
// deleted and pointers to them end here.
void CChannelList::SerializeWithHistory(CArchive& ar) {
    CSingleLock lock(&m_lock, true);
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(m_channels.size());
        for (CChannel* channel : m_channels) {
            channel->GetRuntimeClass()->Store(ar);
            channel->SerializeWithHistory(ar);
        }
        // Comes after writing, so the count and the records already written still include the
        // unnamed channels; loading drops them in the same way.
        RemoveUnnamedChannels();
        return;
    }

    int32_t count = 0;
    ar >> count;
    std::vector<CChannel*> parsed;
    try {
        for (int32_t i = 0; i < count; ++i) {
            const CRuntimeClass* cls = CRuntimeClass::Load(ar, nullptr);
            // Only a channel knows how to read its own bytes: another class cannot be skipped.
            if (!cls || !cls->IsDerivedFrom(KV_RUNTIME_CLASS(CChannel)))
                throw CArchiveException(CArchiveException::badClass);
            std::unique_ptr<CObject> made(cls->CreateObject());
            auto* channel = dynamic_cast<CChannel*>(made.get());
            if (!channel) throw CArchiveException(CArchiveException::badClass);
            made.release();
            // The channel enters parsed before its data is read, so that the handler below deletes
            // it too if the read throws. The list itself is not touched until all channels have
            // been read.
            parsed.push_back(channel);
            channel->SerializeWithHistory(ar);
        }
    } catch (...) {
        DeleteAllObjects(parsed);
        throw;
    }
    DeleteAllChannels();
    for (CChannel* channel : parsed)
        Adopt(channel);
    RemoveUnnamedChannels();
}

// Deletes every channel whose Broadcast is 0 and answers whether any remain. Since asking changes
// the list, it belongs on a copy made for sending, such as the one Execute hands over, and not on
// a list in use.
int CChannelList::ShouldSend() {
    CSingleLock lock(&m_lock, true);
    for (size_t i = m_channels.size(); i-- > 0;)
        if (m_channels[i]->Broadcast == 0) DeleteChannelAt(i);
    return m_channels.empty() ? 0 : 1;
}

void CChannelList::ApplyReceived(CConnection* connection) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc) || !connection) return;
    // The connection list stays locked while the connection takes over the channels. Without a
    // document or a connection the received list has no effect.
    CSingleLock docLock(&doc->GetConnectionList().GetLock(), true);
    connection->SetChannelList(*this);
}

// Gives this list to the "Local" connection, rebuilds the timing groups and then broadcasts a
// copy. If there is no such connection it returns early, and nothing is rebuilt or sent.
void CChannelList::Execute() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    {
        // The inner block ends this lock before the timing groups are rebuilt and the copy is
        // sent, so neither runs with it held by this call.
        CSingleLock docLock(&doc->GetConnectionList().GetLock(), true);
        CConnection* local = nullptr;
        if (!doc->GetConnectionList().FindConnection("Local", local)) return;
        local->SetChannelList(*this);
    }
    doc->GetTimingManager().RebuildTimingGroups();
    CChannelList* copy = nullptr;
    // The broadcaster becomes the owner of the clone, which leaves this object free to be changed
    // or deleted by its own owner.
    if (CloneObject(this, copy)) doc->GetBroadcaster().Send(std::unique_ptr<CBroadcastable>(copy), 0);
}

// --- Entry points of new data ----------------------------------------------------------

void CChannelList::AddValueData(const CValueData& record, CValue& value, CConnection* connection) {
    CSingleLock lock(&m_lock, true);
    // By name only: many channels share the default address, and a record names one.
    if (CChannel* channel = ChannelByName(record.GetName())) channel->NewData(value, connection);
}

void CChannelList::AddDataByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t number,
                                    CValue& value, int32_t isLocal, CConnection* connection) {
    CSingleLock lock(&m_lock, true);
    // Every channel with this address gets the value, not just the first. With matches at 2 and 5,
    // the search resumes at 3, finds 5, resumes at 6 and ends with -1.
    for (int index = IndexOfAddress(deviceId, deviceNumber, ioType, number); index >= 0;
         index = IndexOfAddress(deviceId, deviceNumber, ioType, number, index + 1))
        m_channels[static_cast<size_t>(index)]->AddToHistoryAndLog(value, isLocal, connection);
}

void CChannelList::AddDataByName(const std::string& name, CValue& value, int32_t isLocal,
                                 CConnection* connection) {
    CSingleLock lock(&m_lock, true);
    if (CChannel* channel = ChannelByName(name)) channel->AddToHistoryAndLog(value, isLocal, connection);
}

void CChannelList::SetDataByModbusRegister(uint32_t reg, double number, CConnection* connection) {
    CSingleLock lock(&m_lock, true);
    CValue value;
    // One value with one clock reading is made for all channels on this register, so they share
    // the same time.
    value.SetNumber(number, GetClockTime());
    for (size_t i = 0; i < m_channels.size(); ++i)
        if (m_channels[i]->ModbusRegister == reg) m_channels[i]->NewData(value, connection);
}

void CChannelList::SetChannelHistory(const std::string& name, const CValue& value) {
    CSingleLock lock(&m_lock, true);
    if (CChannel* channel = ChannelByName(name)) channel->SetHistory(value);
}

// Assigns a value to the channel named by the first segment of the specifier. Returns 0 when the
// channel is unknown or an output has no connection, in both cases without setting error.
int CChannelList::SetChannelBySpecifier(CChannelSpecifier& spec, CValue& value, CConnection* connection,
                                        std::string& error) {
    std::string name;
    std::string following;
    // Takes the channel name off the specifier and tells whether more follows; SetMember later
    // gets the same specifier object.
    const bool hasMember = spec.GetNextSegment(name, &following);
    const CRuntimeClass* virtualConnection = CRuntimeClass::FromName("CVConnection");
    const CRuntimeClass* virtualChannel = CRuntimeClass::FromName("CVChannel");
    const bool isVirtualConnection = connection && virtualConnection && connection->IsKindOf(virtualConnection);

    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByName(name);
    if (!channel) return 0;
    // A member of the channel (its HistoryLength ...), any channel of the virtual
    // connection and a virtual channel take the assignment themselves; their answer and
    // error text are passed on.
    if (hasMember || isVirtualConnection || (virtualChannel && channel->IsKindOf(virtualChannel)))
        return channel->SetMember(spec, value, error);

    // Any other channel is an output: the value goes to its device as a command.
    if (!connection) return 0;
    auto command = std::make_unique<CCommandSetData>(channel->Name, channel->DeviceId, channel->DeviceNumber,
                                                     channel->IOType, channel->Channel, value, 1,
                                                     CConnectionList::CurrentThreadId());
    // The command now belongs to the connection. The 1 returned means it was handed over, not that
    // the device has carried it out.
    connection->SendCommand(std::move(command), 0);
    return 1;
}

// Without a channel there is nothing to average over, so the reading is passed straight through as
// the result with 1. Otherwise the answer is that of the channel's AddToAverage.
int CChannelList::AverageByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t number,
                                   double reading, double& result) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByAddress(deviceId, deviceNumber, ioType, number);
    if (!channel) {
        result = reading;
        return 1;
    }
    return channel->AddToAverage(reading, result);
}

int CChannelList::AverageByName(const std::string& name, double reading, double& result) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByName(name);
    if (!channel) {
        result = reading;
        return 1;
    }
    return channel->AddToAverage(reading, result);
}

int CChannelList::AverageArrayByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t number,
                                        uint32_t count, float* readings) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByAddress(deviceId, deviceNumber, ioType, number);
    // Unlike the single-reading form, an unknown channel gives 0 here, and the readings stay as
    // they were.
    return channel ? channel->AddToAverageArray(count, readings) : 0;
}

int CChannelList::AverageArrayByName(const std::string& name, uint32_t count, float* readings) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByName(name);
    return channel ? channel->AddToAverageArray(count, readings) : 0;
}

int CChannelList::GetChannelInfoByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t number,
                                          std::string& name, std::string& conversion,
                                          uint32_t& broadcastInterval) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByAddress(deviceId, deviceNumber, ioType, number);
    if (!channel) return 0;
    // Taken after the list lock, which keeps the channel from being removed meanwhile. Code that
    // needs both must use this order, or two threads could wait for each other.
    CSingleLock channelLock(&channel->GetLock(), true);
    name = channel->Name;
    conversion = channel->strConversion;
    broadcastInterval = channel->BroadcastInterval;
    return 1;
}

int CChannelList::GetChannelInfoByName(const std::string& name, std::string& conversion,
                                       uint32_t& broadcastInterval) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByName(name);
    if (!channel) return 0;
    CSingleLock channelLock(&channel->GetLock(), true);
    conversion = channel->strConversion;
    broadcastInterval = channel->BroadcastInterval;
    return 1;
}

// Adds n and returns the new total under the channel's lock, so callers on different threads each
// see their own step counted. An unknown channel gives 0, which a counter standing at zero gives
// too.
int32_t CChannelList::AddBroadcastCount(const std::string& name, int32_t n) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByName(name);
    if (!channel) return 0;
    CSingleLock channelLock(&channel->GetLock(), true);
    channel->BroadcastCounter += n;
    return channel->BroadcastCounter;
}

void CChannelList::ResetBroadcastCount(const std::string& name) {
    CSingleLock lock(&m_lock, true);
    if (CChannel* channel = ChannelByName(name)) {
        CSingleLock channelLock(&channel->GetLock(), true);
        channel->BroadcastCounter = 0;
    }
}

void CChannelList::SetChannelLatch(const std::string& name, const std::string& text, uint32_t word1,
                                   uint32_t word2) {
    CSingleLock lock(&m_lock, true);
    if (CChannel* channel = ChannelByName(name)) channel->StartLatch(text, word1, word2);
}

void CChannelList::BlankChannelHistoryRange(const std::string& name, double t1, double t2) {
    CSingleLock lock(&m_lock, true);
    if (CChannel* channel = ChannelByName(name)) {
        CSingleLock channelLock(&channel->GetLock(), true);
        // The two times may come in either order: 20 and 10 blank the range from 10 to 20.
        channel->History.BlankTimeRange(std::min(t1, t2), std::max(t1, t2));
    }
}

int CChannelList::GetChannelValueByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType,
                                           uint32_t number, CValue& value) {
    CSingleLock lock(&m_lock, true);
    CChannel* channel = ChannelByAddress(deviceId, deviceNumber, ioType, number);
    if (!channel) return 0;
    CChannelSpecifier spec;
    std::string error;
    return channel->GetMember(spec, value, error);
}

// Places the list's node, then sorts the channels into one folder per group. Folders are matched
// by name against those of the last run: with Pumps and Fans before and Pumps and Heat now, Pumps
// is kept, Fans is dropped and Heat is made. Does nothing while the list has no connection.
void CChannelList::UpdateTreeItem() {
    CConnection* connection = GetConnection();
    if (!connection) return;
    PlaceNode("CHANNELS:", 17, connection, true);
    // Elsewhere the line above queued the list: its folders are made on the GUI thread.
    if (!CanPlaceNodes()) return;
    std::vector<CChannelGroup*> dropped;
    {
        CSingleLock lock(&m_lock, true);
        std::vector<std::string> names;
        GetGroupNames(names);
        // One group name or none: the channels sit under the list itself.
        if (names.size() < 2) names.clear();
        // A folder whose name is still used keeps its object and node (so it stays open);
        // the others go once the channels have left them.
        std::vector<CChannelGroup*> groups(names.size(), nullptr);
        for (CChannelGroup* group : m_groups) {
            size_t i = 0;
            while (i < names.size() && !IsSameName(names[i], group->GetGroupName()))
                ++i;
            // Each name takes one folder. A second folder matching a name already served is
            // dropped, just like one whose name is no longer used.
            if (i < names.size() && !groups[i]) {
                group->SetGroupName(names[i]);
                groups[i] = group;
            } else {
                dropped.push_back(group);
            }
        }
        for (size_t i = 0; i < names.size(); ++i)
            if (!groups[i]) groups[i] = new CChannelGroup(names[i], this);
        // The folders now follow the order of names. Those left out are held only in dropped,
        // which is what keeps them from being lost before the deletion at the end.
        m_groups = std::move(groups);
        for (CChannelGroup* group : m_groups)
            group->PlaceNode(group->GetGroupName(), 18, this, true);
        for (CChannel* channel : m_channels) {
            // Channels sit under the list itself unless a folder matches, which also covers the
            // case where no folders exist.
            CTreeItem* parent = this;
            for (CChannelGroup* group : m_groups)
                if (IsSameName(group->GetGroupName(), channel->strGroup)) {
                    parent = group;
                    break;
                }
            // The parent is set before the channel updates its node, and each channel is given a
            // remaining parent before the dropped folders are deleted.
            channel->SetTreeParent(parent);
            channel->OwnerConnection = connection;
            channel->UpdateTreeItem();
        }
    }
    // Outside the list lock: a folder that goes forgets its node, which takes the document
    // lock, and that lock comes before the list's.
    DeleteAllObjects(dropped);
}
