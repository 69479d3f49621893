#include "expr/channel_binding.h"

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/variable_list.h"

namespace {

// Row indices above this are time windows.
constexpr double kLastRowIndex = 1e8;

// The names the root of the name space answers itself.
bool IsRootName(const std::string& name) {
    for (const char* root : {"ClearGlobals", "Var", "Registry", "IsEmpty", "include", "Device", "Channel"})
        if (IsSameName(name, root)) return true;
    return false;
}

// One name and one constant whole row index, nothing else: the table's other entries
// empty, no call, no trailing items.
bool IsNameWithRow(const CChannelSpecifier& reference, std::string& name, uint32_t& row) {
    if (reference.GetCallFlag() != 0 || !reference.GetTrailingItems().empty()) return false;
    const std::vector<std::string> segments = reference.GetSegments();
    if (segments.size() != 1 || segments[0].empty() || segments[0][0] == '.') return false;
    double index = 0;
    if (!reference.GetConstantEntry(0, 0, index) || !(index >= 0 && index <= kLastRowIndex) ||
        index != std::floor(index))
        return false;
    for (int first = 0; first < CChannelSpecifier::kMaxArguments; ++first)
        for (int second = 0; second < 2; ++second)
            if ((first != 0 || second != 0) && !reference.GetList(first, second).empty()) return false;
    name = segments[0];
    row = static_cast<uint32_t>(index);
    return true;
}


// What the channel's lookup of a row gives (its history row, as a subset copies it), for
// a row that is one plain number; a persisted channel reads its file instead. The
// channel lock is held.
bool ReadRow(const CChannel& channel, uint32_t row, double& number, double& time, bool& hasTime) {
    if (!channel.HasData || (channel.PersistAmount > 0 && channel.IsLocal == 1)) return false;
    const CValue& history = channel.History;
    const uint64_t rows = history.GetRows();
    const std::vector<double>& numbers = history.Numbers();
    const std::vector<double>& times = history.Times();
    if (history.IsString() || history.HasHandles() || history.GetKind() != 0 || history.GetNumCols() != 1 ||
        history.GetDepth() != 1 || numbers.size() < rows || row >= rows)
        return false;
    uint64_t slot = row;
    if (!times.empty() && times.size() >= rows) {
        // The ring's start lies inside it, so one subtraction wraps the row.
        const uint64_t size = times.size();
        slot += history.GetCurrentIndex();
        if (slot >= size) slot -= size;
        if (slot >= size) slot %= size;
    }
    number = slot < numbers.size() ? numbers[slot] : 0.0;
    hasTime = !times.empty();
    time = hasTime && slot < times.size() ? times[slot] : 0.0;
    return true;
}

} // namespace

bool BindChannelRow(const CChannelSpecifier& reference, SChannelBinding& binding) {
    std::string name;
    uint32_t row = 0;
    if (!IsNameWithRow(reference, name, row) || IsRootName(name)) return false;
    CControlDoc* doc = CControlDoc::Published();
    if (!doc) return false;
    CConnectionList& connections = doc->GetConnectionList();
    CSingleLock documentLock(&connections.GetLock(), true);
    // Read before the lookups: a change made meanwhile leaves a binding that never holds.
    const uint64_t connectionsGeneration = connections.GetGeneration();
    const uint64_t globalsGeneration = connections.GetGlobalVariables().GetNameGeneration();
    if (connections.GetGlobalVariables().HasVariable(name)) return false;
    CConnection* connection = nullptr;
    if (connections.FindConnection(name, connection)) return false;
    if (!connections.FindConnection(connections.GetDefaultConnectionName(), connection)) return false;
    CChannelList& list = connection->GetChannelList();
    if (typeid(list) != typeid(CChannelList)) return false;
    CSingleLock listLock(&list.GetLock(), true);
    const uint64_t listGeneration = list.GetGeneration();
    CChannel* channel = list.FindByName(name);
    // A channel of a derived class answers its own members.
    if (!channel || typeid(*channel) != typeid(CChannel)) return false;
    binding.doc = doc;
    binding.connectionsGeneration = connectionsGeneration;
    binding.globalsGeneration = globalsGeneration;
    binding.list = &list;
    binding.listGeneration = listGeneration;
    binding.channel = channel;
    binding.row = row;
    return true;
}

CChannelReads::~CChannelReads() { End(); }

namespace {

// The locks are members of these exact types: the calls need no virtual dispatch.
void Enter(CSectionLock& lock) { lock.CSectionLock::Lock(); }
void Leave(CSectionLock& lock) { lock.CSectionLock::Unlock(); }

} // namespace

void CChannelReads::End() {
    if (m_list) Leave(m_list->GetLock());
    m_list = nullptr;
    if (!m_connections) return;
    CConnectionList* connections = m_connections;
    m_connections = nullptr;
    Leave(connections->GetLock());
    // As after any name the document resolved: what this thread queued runs now.
    connections->ExecutePendingCommands();
}

bool CChannelReads::Begin(CControlDoc* doc) {
    if (!doc || CControlDoc::Published() != doc) return false;
    m_doc = doc;
    m_connections = &doc->GetConnectionList();
    Enter(m_connections->GetLock());
    // Name-index generations are never reused, so an equal one is the same list, as it
    // was: its connections (with their channel lists) stay alive while the lock is held.
    // A rename after this point frees nothing: the reads answer as they would have just
    // before it.
    m_connectionsGeneration = m_connections->GetGeneration();
    m_globalsGeneration = m_connections->GetGlobalVariables().GetNameGeneration();
    return true;
}

bool CChannelReads::Read(const SChannelBinding& binding, double& number, double& time, bool& hasTime) {
    if (!m_connections && !Begin(binding.doc)) return false;
    if (binding.doc != m_doc || binding.connectionsGeneration != m_connectionsGeneration ||
        binding.globalsGeneration != m_globalsGeneration)
        return false;
    if (m_list != binding.list) {
        // One channel list lock at a time; its channels stay alive while it is held.
        if (m_list) Leave(m_list->GetLock());
        m_list = binding.list;
        Enter(m_list->GetLock());
        m_listGeneration = m_list->GetGeneration();
    }
    if (binding.listGeneration != m_listGeneration) return false;

    CChannel& channel = *binding.channel;
    CSectionLock& lock = channel.GetLock();
    Enter(lock);
    const bool read = ReadRow(channel, binding.row, number, time, hasTime);
    Leave(lock);
    return read;
}
