#include "expr/channel_binding.h"

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "core/name_index.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/extern_function.h"
#include "scripting/variable_list.h"
#include "sequences/sequence_list.h"

namespace {

// Row indices above this are time windows.
constexpr double kLastRowIndex = 1e8;

// The channel list of the connection whose lookup takes the name next, as the plain
// document scope reads it: no function is declared "extern", and the connection's name,
// when there is one, is no name the document routes itself and no global variable, and
// names a connection; a bare name is none the document routes itself, no global variable,
// no connection, and goes to the default connection. The name is then no list, sequence or
// sequence's function of that connection. Null otherwise. The caller holds the document
// lock. The connection, its sequences and their name generation, read before they were
// asked, are written to the binding.
CChannelList* ChannelListOfName(CControlDoc& doc, const std::string& connectionName, const std::string& name,
                                SChannelBinding& binding) {
    const bool dotted = !connectionName.empty();
    const std::string& first = dotted ? connectionName : name;
    if (name.empty() || name[0] == '.' || first[0] == '.' || IsDocumentRoutedName(first) ||
        (dotted && IsDocumentRoutedName(name)) || !doc.GetExternFunctions().IsEmpty())
        return nullptr;
    CConnectionList& connections = doc.GetConnectionList();
    if (connections.GetGlobalVariables().HasVariable(first)) return nullptr;
    CConnection* connection = nullptr;
    if (connections.FindConnection(first, connection) != dotted) return nullptr;
    if (!dotted && !connections.FindConnection(connections.GetDefaultConnectionName(), connection)) return nullptr;
    CSequenceList& sequences = connection->GetSequenceList();
    binding.connection = connection;
    binding.sequences = &sequences;
    binding.sequencesGeneration = sequences.GetNameGeneration();
    if (sequences.HasSequenceOrFunction(name)) return nullptr;
    CChannelList& list = connection->GetChannelList();
    // A list of a derived class answers its own members.
    return typeid(list) == typeid(CChannelList) ? &list : nullptr;
}

// Binds the name, read by a caller that checked the reference's form, to its channel in
// the document.
bool BindChannel(CControlDoc* doc, const std::string& connectionName, const std::string& name,
                 SChannelBinding& binding, bool calculated) {
    CConnectionList& connections = doc->GetConnectionList();
    CSingleLock documentLock(&connections.GetLock(), true);
    // Read before the lookups: a change made meanwhile leaves a binding that never holds.
    const uint64_t names = CNameIndex::ChangeCount();
    const uint64_t connectionsGeneration = connections.GetGeneration();
    const uint64_t globalsGeneration = connections.GetGlobalVariables().GetNameGeneration();
    CChannelList* found = ChannelListOfName(*doc, connectionName, name, binding);
    if (!found) return false;
    CChannelList& list = *found;
    CSingleLock listLock(&list.GetLock(), true);
    const uint64_t listGeneration = list.GetGeneration();
    CChannel* channel = list.FindByName(name);
    // A channel of a derived class answers its own members: a virtual channel's are read
    // through its own lookup.
    if (!channel) return false;
    binding.calculated = calculated && typeid(*channel) == typeid(CVChannel);
    if (typeid(*channel) != typeid(CChannel) && !binding.calculated) return false;
    // Taken and released: the release publishes the newest row as it is now.
    { CSingleLock channelLock(&channel->GetLock(), true); }
    binding.doc = doc;
    binding.connectionsGeneration = connectionsGeneration;
    binding.globalsGeneration = globalsGeneration;
    binding.list = &list;
    binding.listGeneration = listGeneration;
    binding.channel = channel;
    binding.memberSegment = connectionName.empty() ? 1 : 2;
    binding.newest = !binding.wholeHistory && !binding.calculated && binding.row == 0 ? channel->NewestRow() : nullptr;
    binding.kept = binding.wholeHistory ? channel->KeptLock() : nullptr;
    binding.namesSettledAt = names;
    return true;
}

} // namespace

bool ChannelRowParts(const CChannelSpecifier& reference, const std::string*& connectionName, const std::string*& name,
                     uint32_t& row) {
    if (reference.GetCallFlag() != 0 || !reference.GetTrailingItems().empty()) return false;
    const size_t segments = reference.GetSegmentCount();
    if (segments == 0 || segments > 2) return false;
    for (size_t i = 0; i < segments; ++i)
        if (reference.SegmentAt(i).empty() || reference.SegmentAt(i)[0] == '.') return false;
    double index = 0;
    if (!reference.GetConstantEntry(0, 0, index) || !(index >= 0 && index <= kLastRowIndex) ||
        index != std::floor(index))
        return false;
    for (int first = 0; first < CChannelSpecifier::kMaxArguments; ++first)
        for (int second = 0; second < 2; ++second)
            if ((first != 0 || second != 0) && !reference.GetList(first, second).empty()) return false;
    connectionName = segments == 2 ? &reference.SegmentAt(0) : nullptr;
    name = &reference.SegmentAt(segments - 1);
    row = static_cast<uint32_t>(index);
    return true;
}

namespace {

// Every subset bound the reference holds is a plain number constant (such as the bounds
// of "Temp[0,99]"), so that the rows it names are the same whatever scope reads it.
bool HasOnlyConstantSubsets(const CChannelSpecifier& reference) {
    for (int first = 0; first < CChannelSpecifier::kMaxArguments; ++first)
        for (int second = 0; second < 2; ++second) {
            double bound = 0;
            if (!reference.GetList(first, second).empty() && !reference.GetConstantEntry(first, second, bound))
                return false;
        }
    return true;
}

} // namespace

bool BindChannelRow(const CChannelSpecifier& reference, SChannelBinding& binding, bool calculated) {
    const std::string* connectionName = nullptr;
    const std::string* name = nullptr;
    uint32_t row = 0;
    if (!ChannelRowParts(reference, connectionName, name, row)) return false;
    CControlDoc* doc = CControlDoc::Published();
    if (!doc) return false;
    binding.row = row;
    binding.wholeHistory = false;
    static const std::string bare;
    return BindChannel(doc, connectionName ? *connectionName : bare, *name, binding, calculated);
}

bool BindChannelHistory(const CChannelSpecifier& reference, SChannelBinding& binding) {
    if (reference.GetCallFlag() != 0 || !reference.GetTrailingItems().empty() ||
        (reference.HasSubsets() && !HasOnlyConstantSubsets(reference)) || reference.GetSegmentCount() != 1)
        return false;
    CControlDoc* doc = CControlDoc::Published();
    if (!doc) return false;
    // Read before the lookup. A name that reached no plain channel is looked up again only
    // once some name changed: a name index anywhere, the global variables' names, whether
    // any extern function is declared, or the document.
    const uint64_t names = CNameIndex::ChangeCount();
    const uint64_t globals = doc->GetConnectionList().GetGlobalVariables().GetNameGeneration();
    const bool externs = !doc->GetExternFunctions().IsEmpty();
    if (binding.unbound && binding.doc == doc && binding.namesSettledAt == names &&
        binding.globalsGeneration == globals && binding.externsWhenUnbound == externs)
        return false;
    binding.row = 0;
    binding.wholeHistory = true;
    // The bounds as the specifier's index range gives them: each constant, -1 where none.
    binding.hasSubset = reference.HasSubsets();
    for (int dimension = 0; dimension < 3; ++dimension)
        for (int bound = 0; bound < 2; ++bound) {
            double number = -1;
            binding.subset.bounds[dimension][bound] =
                reference.GetConstantEntry(dimension, bound, number) ? number : -1;
        }
    CFixedSubsetRange& subset = binding.subset;
    subset.rowsDecided = true;
    subset.rowsInPlace = subset.BoundsRowsOnly() &&
                         CValue::RowBoundsOfSubset(subset.bounds[0][0], subset.bounds[0][1], subset.firstRow,
                                                   subset.lastRow);
    binding.unbound = !BindChannel(doc, std::string(), reference.SegmentAt(0), binding, false);
    if (!binding.unbound) return true;
    binding.channel = nullptr;
    binding.doc = doc;
    binding.namesSettledAt = names;
    binding.globalsGeneration = globals;
    binding.externsWhenUnbound = externs;
    return false;
}

namespace {

// The locks are members of these exact types: the calls need no virtual dispatch.
void Enter(CSectionLock& lock) { lock.CSectionLock::Lock(); }
void Leave(CSectionLock& lock) { lock.CSectionLock::Unlock(); }

} // namespace

void CChannelReads::End() {
    if (m_settledDoc && !m_connections) {
        // As after any name the document resolved: what this thread queued runs now.
        CControlDoc* doc = m_settledDoc;
        m_settledDoc = nullptr;
        doc->GetConnectionList().ExecutePendingCommands();
        return;
    }
    m_settledDoc = nullptr;
    if (m_list) Leave(m_list->GetLock());
    m_list = nullptr;
    if (m_connection) Leave(m_connection->GetLock());
    m_connection = nullptr;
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

bool CChannelReads::Settled(const SChannelBinding& binding) {
    if (m_connections) return false;
    if (!m_settledDoc) {
        // The document is read as the locked road reads it: while it is the published one
        // and declares no extern function (which would come before every channel).
        if (!binding.doc || CControlDoc::Published() != binding.doc || !binding.doc->GetExternFunctions().IsEmpty())
            return false;
        m_settledDoc = binding.doc;
        m_settledGlobalsGeneration = binding.doc->GetConnectionList().GetGlobalVariables().GetNameGeneration();
        m_settledNames = CNameIndex::ChangeCount();
    }
    return binding.doc == m_settledDoc && binding.namesSettledAt == m_settledNames &&
           binding.globalsGeneration == m_settledGlobalsGeneration;
}

bool CChannelReads::ReadCalculated(const SChannelBinding& binding, CChannelSpecifier& reference, CValue& scratch,
                                   double& number, double& time, bool& hasTime) {
    if (!binding.calculated || m_list || m_connection) return false;
    if (!m_connections && !Begin(binding.doc)) return false;
    // The connection is alive while the connections' generation is the one the binding
    // read; its lock is taken before its list's, as the name's own lookup takes them.
    if (binding.doc != m_doc || binding.connectionsGeneration != m_connectionsGeneration) return false;
    m_connection = binding.connection;
    Enter(m_connection->GetLock());
    if (!Holds(binding)) return false;
    reference.SetSegmentIndex(binding.memberSegment);
    std::string error;
    const int answer = binding.channel->GetMember(reference, scratch, error);
    reference.SetSegmentIndex(0);
    // One plain number, as a channel's own row is read.
    if (!answer || !scratch.IsSingleValue() || scratch.IsString() || scratch.HasHandles() || scratch.GetKind() != 0 ||
        scratch.GetCurrentIndex() != 0 || scratch.Numbers().empty())
        return false;
    number = scratch.Numbers()[0];
    hasTime = !scratch.Times().empty();
    time = hasTime ? scratch.Times()[0] : 0.0;
    return true;
}

bool CChannelReads::ReadNewest(const SChannelBinding& binding, double& number, double& time, bool& hasTime) {
    return binding.newest && Settled(binding) && binding.newest->Read(number, time, hasTime);
}

bool CChannelReads::Read(const SChannelBinding& binding, double& number, double& time, bool& hasTime) {
    return ReadNewest(binding, number, time, hasTime) || ReadLocked(binding, number, time, hasTime);
}

bool CChannelReads::ReadLocked(const SChannelBinding& binding, double& number, double& time, bool& hasTime) {
    if (binding.calculated || !Holds(binding)) return false;
    CChannel& channel = *binding.channel;
    CSingleLock lock(&channel.GetLock(), true);
    return channel.ReadPlainRow(binding.row, number, time, hasTime);
}

int CChannelReads::ReadHistory(const SChannelBinding& binding, CChannelSpecifier& spec, CValueReader& reader,
                               CValue* subset) {
    if (!binding.wholeHistory || !Holds(binding)) return -2;
    spec.SetSegmentIndex(1);
    const int answer = binding.channel->ReadHistoryInPlace(spec, reader, subset,
                                                           binding.hasSubset ? &binding.subset : nullptr);
    spec.SetSegmentIndex(0);
    return answer;
}

int CChannelReads::ReadHistory(const SChannelBinding& binding, CValueReader& reader, CValue& subset) {
    if (!binding.wholeHistory) return -2;
    const CFixedSubsetRange* fixedBounds = binding.hasSubset ? &binding.subset : nullptr;
    // A channel destroyed since the names settled no longer holds either.
    if (binding.kept && Settled(binding))
        return CChannel::ReadKeptHistoryRows(*binding.kept, reader, fixedBounds, &subset);
    if (!Holds(binding)) return -2;
    return binding.channel->ReadHistoryRows(reader, fixedBounds, &subset);
}

bool CChannelReads::Holds(const SChannelBinding& binding) {
    const uint64_t names = CNameIndex::ChangeCount();
    if (!m_connections && !Begin(binding.doc)) return false;
    if (binding.doc != m_doc || binding.connectionsGeneration != m_connectionsGeneration ||
        binding.globalsGeneration != m_globalsGeneration || !m_doc->GetExternFunctions().IsEmpty())
        return false;
    // The bound connection (and with it its sequences) is alive while the connections'
    // generation is the one the binding read; its sequences' names are read after the count.
    if (binding.sequences->GetNameGeneration() != binding.sequencesGeneration) return false;
    if (m_list != binding.list) {
        // One channel list lock at a time; its channels stay alive while it is held.
        if (m_list) Leave(m_list->GetLock());
        m_list = binding.list;
        Enter(m_list->GetLock());
        m_listGeneration = m_list->GetGeneration();
    }
    if (binding.listGeneration != m_listGeneration) return false;
    // Every name index the binding rests on is as it was after the count was read: reads
    // without a lock may rely on the binding again while the count stays the same.
    if (m_connections->GetGeneration() == binding.connectionsGeneration &&
        m_list->GetGeneration() == binding.listGeneration)
        binding.namesSettledAt = names;
    return true;
}
