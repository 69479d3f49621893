#include "channels/channel.h"

#include <memory>
#include <new>

#include "channels/channel_list.h"
#include "core/byte_string.h"
#include "core/scrambler.h"
#include "platform/archive.h"
#include "platform/archive_exception.h"
#include "sequences/sequence.h"

KV_IMPLEMENT_SERIAL(CChannel, CTreeItem, VERSIONABLE_SCHEMA | 1)

namespace {

// The settings the archive form carries, read in full before any of them is applied, so
// that a failed load leaves the channel as it was.
struct SChannelSettings {
    std::string Name;
    int32_t DeviceId;
    uint32_t DeviceNumber;
    int32_t IOType;
    uint32_t Channel;
    uint32_t HistoryLength;
    std::string strConversion;
    int32_t Broadcast;
    double Timing;
    double Offset;
    std::string strSpecifier;
    std::string strEvent;
    std::string strQuickNote2;
    std::string strNotes;
    uint32_t Average;
    uint32_t BroadcastInterval;
    int32_t Reserved1;
    uint32_t HistoryInterval;
    std::string strGroup;
    uint32_t ModbusRegister;
    int32_t Reserved2;
    uint32_t PersistAmount;
    int32_t Nubrava;
    int32_t NubravaHistory;
    int32_t NubravaInterval;
};

} // namespace

CChannel::CChannel() {
    // The script members: one table for every channel.
    static const CExposerMembers members = CExposerMembers::Build(*this, [](CExposerMembers& t, CChannel& c) {
        t.AddVariable("PersistAmount", kMemberUnsigned, &c.PersistAmount, 1, 1, 1, 1);
        t.AddVariable("ModbusRegister", kMemberUnsigned, &c.ModbusRegister, 1, 1, 1, 1);
        t.AddVariable("HistoryLength", kMemberUnsigned, &c.HistoryLength, 1, 1, 1, 1);
        t.AddVariable("HistoryInterval", kMemberUnsigned, &c.HistoryInterval, 1, 1, 1, 1);
        t.AddVariable("strConversion", kMemberText, &c.strConversion, 1, 1, 1, 1);
        t.AddVariable("Broadcast", kMemberFlag, &c.Broadcast, 1, 1, 1, 1);
        t.AddVariable("Nubrava", kMemberFlag, &c.Nubrava, 1, 1, 1, 1);
        t.AddVariable("NubravaHistory", kMemberInt, &c.NubravaHistory, 1, 1, 1, 1);
        t.AddVariable("NubravaInterval", kMemberInt, &c.NubravaInterval, 1, 1, 1, 1);
        t.AddVariable("BroadcastInterval", kMemberUnsigned, &c.BroadcastInterval, 1, 1, 1, 1);
        t.AddVariable("Average", kMemberUnsigned, &c.Average, 1, 1, 1, 1);
        t.AddVariable("DeviceNumber", kMemberUnsigned, &c.DeviceNumber, 1, 1, 1, 1);
        t.AddVariable("Channel", kMemberUnsigned, &c.Channel, 1, 1, 1, 1);
        t.AddVariable("Timing", kMemberDouble, &c.Timing, 1, 1, 1, 1);
        t.AddVariable("Offset", kMemberDouble, &c.Offset, 1, 1, 1, 1);
        t.AddVariable("strSpecifier", kMemberText, &c.strSpecifier, 1, 1, 1, 1);
        t.AddVariable("strQuickNote2", kMemberText, &c.strQuickNote2, 1, 1, 1, 1);
        t.AddVariable("strNotes", kMemberText, &c.strNotes, 1, 1, 1, 1);
        t.AddVariable("strGroup", kMemberText, &c.strGroup, 1, 1, 1, 1);
        t.AddVariable("strEvent", kMemberText, &c.strEvent, 1, 1, 1, 1);
        t.AddFunction("strDevice", kNoMemberHelp, &CChannel::SetDeviceByName, &c, 1, 1, 1, 1);
        t.AddFunction("strIOType", kNoMemberHelp, &CChannel::SetIOTypeByName, &c, 1, 1, 1, 1);
    });
    UseClassMembers(members);
}

// The persist file closes with its object; the file itself stays on disk. Readers that
// still hold the published row, or the lock, find the channel gone; one that holds the
// lock now is waited for.
CChannel::~CChannel() {
    m_shared->lock.CSectionLock::Lock();
    m_shared->lock.m_channel = nullptr;
    m_shared->lock.CSectionLock::Unlock();
    m_shared->newest.MarkGone();
}

struct CChannel::SEventRunner {
    std::recursive_mutex lock; // one event of the channel at a time
    CSequence sequence;
};

CChannel::SEventRunner& CChannel::EventRunner() {
    std::call_once(m_eventOnce, [this] {
        auto made = std::make_unique<SEventRunner>();
        made->sequence.SetNoStatus(1);
        m_eventRunner = std::move(made);
    });
    return *m_eventRunner;
}

CSequence& CChannel::EventSequence() {
    return EventRunner().sequence;
}

bool CChannel::RunEvent(const std::string& event, std::string& error) {
    SEventRunner& runner = EventRunner();
    std::lock_guard eventGuard(runner.lock);
    return runner.sequence.CallSynchronous(event, &error, nullptr, nullptr, nullptr, "") != 0;
}

std::string CChannel::GetLatch(uint32_t& word1, uint32_t& word2) {
    CSingleLock guard(&m_shared->lock, true);
    const SLatch unset;
    const SLatch& latch = m_latch ? *m_latch : unset;
    word1 = latch.word1;
    word2 = latch.word2;
    return latch.text;
}

void CChannel::Serialize(CArchive& ar) {
    CSingleLock guard(&m_shared->lock, true);
    if (ar.IsStoring()) {
        ar << kArchiveVersion;
        ar << Name;
        ar << DeviceId << DeviceNumber << IOType << Channel << HistoryLength;
        ar << strConversion;
        ar << Broadcast << Timing << Offset;
        ar << strSpecifier;
        // The scrambled event may hold zero bytes; the text form keeps every byte.
        ar.WriteString(ScrambleText(strEvent, ScrambleKeys::kChannelEvent));
        ar << strQuickNote2 << strNotes;
        ar << Average << BroadcastInterval << Reserved1 << HistoryInterval;
        ar << strGroup;
        ar << ModbusRegister << Reserved2 << PersistAmount;
        ar << Nubrava << NubravaHistory << NubravaInterval;
        return;
    }

    // Fields a version does not carry keep their current values.
    SChannelSettings s{Name,          DeviceId,      DeviceNumber,  IOType,         Channel,
                       HistoryLength, strConversion, Broadcast,     Timing,         Offset,
                       strSpecifier,  strEvent,      strQuickNote2, strNotes,       Average,
                       BroadcastInterval, Reserved1, HistoryInterval, strGroup,     ModbusRegister,
                       Reserved2,     PersistAmount, Nubrava,       NubravaHistory, NubravaInterval};
    int32_t version = 0;
    ar >> version;
    ar >> s.Name;
    ar >> s.DeviceId >> s.DeviceNumber >> s.IOType >> s.Channel >> s.HistoryLength;
    ar >> s.strConversion;
    ar >> s.Broadcast >> s.Timing >> s.Offset;
    ar >> s.strSpecifier;
    if (version <= 10) {
        s.strEvent = CByteString::ReadText(ar);
    } else {
        ar >> s.strEvent;
    }
    ar >> s.strQuickNote2 >> s.strNotes;
    ar >> s.Average >> s.BroadcastInterval >> s.Reserved1 >> s.HistoryInterval;
    if (version > 7) s.strEvent = UnscrambleText(s.strEvent, ScrambleKeys::kChannelEvent);
    if (version > 1) ar >> s.strGroup;
    if (version > 3) ar >> s.ModbusRegister;
    if (version > 5) ar >> s.Reserved2;
    if (version > 6) ar >> s.PersistAmount;
    if (version > 8)
        ar >> s.Nubrava >> s.NubravaHistory;
    else
        s.Nubrava = 0;
    if (version > 9) ar >> s.NubravaInterval;
    if (version == 3 || version == 4) DropEmbeddedGraph(ar);
    if (version < 3 && !s.strEvent.empty()) s.strEvent = "beginseq(" + s.strEvent + ")";

    Rename(std::move(s.Name));
    DeviceId = s.DeviceId;
    DeviceNumber = s.DeviceNumber;
    IOType = s.IOType;
    Channel = s.Channel;
    HistoryLength = s.HistoryLength;
    strConversion = std::move(s.strConversion);
    Broadcast = s.Broadcast;
    Timing = s.Timing;
    Offset = s.Offset;
    strSpecifier = std::move(s.strSpecifier);
    strEvent = std::move(s.strEvent);
    strQuickNote2 = std::move(s.strQuickNote2);
    strNotes = std::move(s.strNotes);
    Average = s.Average;
    BroadcastInterval = s.BroadcastInterval;
    Reserved1 = s.Reserved1;
    HistoryInterval = s.HistoryInterval;
    strGroup = std::move(s.strGroup);
    ModbusRegister = s.ModbusRegister;
    Reserved2 = s.Reserved2;
    PersistAmount = s.PersistAmount;
    Nubrava = s.Nubrava;
    NubravaHistory = s.NubravaHistory;
    NubravaInterval = s.NubravaInterval;
}

void CChannel::DropEmbeddedGraph(CArchive& ar) {
    // Channels of those versions kept a graph of their own; it is read to get past it and
    // then dropped. The graph is made by its class name: the graphs draw, the channels don't.
    const CRuntimeClass* graphClass = CRuntimeClass::FromName("CGraphComponent");
    std::unique_ptr<CObject> graph(graphClass ? graphClass->CreateObject() : nullptr);
    if (!graph) throw CArchiveException(CArchiveException::badClass, "no graph component to read a channel's graph");
    graph->Serialize(ar);
}

void CChannel::Rename(std::string name) {
    if (name == Name) return;
    Name = std::move(name);
    if (m_list) m_list->NoteRenamed();
}

void CChannel::SerializeWithHistory(CArchive& ar) {
    CSingleLock guard(&m_shared->lock, true);
    if (ar.IsStoring()) {
        Serialize(ar);
        History.Serialize(ar);
        return;
    }
    Serialize(ar);
    // A value's load reads everything before it changes anything, so a failed read
    // leaves the history as it was; no scratch copy is needed.
    History.Serialize(ar);
    HasData = History.GetRows() > 0 ? 1 : 0;
}

uint32_t CChannel::GetHistoryCount() {
    CSingleLock guard(&m_shared->lock, true);
    return History.GetTimeCount();
}

void CChannel::CopyFrom(CChannel& source) {
    // The source's lock for the store, then this channel's for the load (each Serialize
    // takes its own): two channels' locks are never held together here.
    try {
        CArchive store;
        source.Serialize(store);
        CArchive load(store.TakeBytes());
        Serialize(load);
    } catch (const std::bad_alloc&) {
        // Out of memory: the copy is dropped and this channel keeps its settings.
    }
}

void CChannel::CopyTo(CChannel& target) {
    target.CopyFrom(*this);
}

void CChannel::UpdateTreeItem() {
    CSingleLock guard(&m_shared->lock, true);
    PlaceNode(Name, 3, GetTreeParent(), false);
}
