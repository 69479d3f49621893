#include "channels/raw_data.h"

#include <array>
#include <memory>
#include <new>
#include <utility>

#include "core/object_clone.h"
#include "core/section_lock.h"
#include "platform/archive.h"
#include "platform/critical_section.h"

KV_IMPLEMENT_SERIAL(CRawDataValues, CExposer, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CRawData, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {

// The fewest bytes an entry of the array can take: its class record (16-bit schema,
// 16-bit name length, at least one name character) and the four words and double that
// every version holds. A count that needs more than the bytes left is refused at once.
constexpr uint64_t kMinEntryBytes = 2 + 2 + 1 + 4 * 4 + 8;

// How many freed things of one kind a thread keeps. A thread that frees more than it makes
// (a link's writer, which frees the batches the timing threads made) keeps no more than
// this and frees the rest.
constexpr size_t kKeptPerThread = 32;
// Nor an entry array with room for more entries than this: a rare large batch does not
// leave its room behind.
constexpr size_t kKeptArrayRoom = 256;

// The things of one kind a thread keeps for reuse, each in a state `Release` accepts.
// Nothing is kept once the thread's own copy has gone at its end (anything freed after
// that is released at once).
template <class T, class Tag> class CThreadKept {
public:
    // A kept thing, or false.
    static bool Take(T& thing) {
        if (t_closed) return false;
        SKept& kept = t_kept;
        if (kept.count == 0) return false;
        thing = std::move(kept.things[--kept.count]);
        return true;
    }
    // Keeps the thing; false (the thing untouched) when the thread keeps enough.
    static bool Keep(T& thing) {
        if (t_closed) return false;
        SKept& kept = t_kept;
        if (kept.count == kept.things.size()) return false;
        kept.things[kept.count++] = std::move(thing);
        return true;
    }

private:
    struct SKept {
        std::array<T, kKeptPerThread> things{};
        size_t count = 0;
        ~SKept() {
            t_closed = true;
            while (count > 0)
                Tag::Release(things[--count]);
        }
    };
    static inline thread_local SKept t_kept;
    static inline thread_local bool t_closed = false;
};

// Blocks of one class's size, from and to the global allocator.
template <class TClass> struct SBlocks {
    static void Release(void*& block) { ::operator delete(block); }
    using Kept = CThreadKept<void*, SBlocks>;

    static void* Take(size_t size) {
        void* block = nullptr;
        if (size == sizeof(TClass) && Kept::Take(block)) return block;
        return ::operator new(size);
    }
    static void Give(void* block, size_t size) noexcept {
        if (!block) return;
        if (size != sizeof(TClass) || !Kept::Keep(block)) ::operator delete(block);
    }
};

// The entry arrays of freed batches, emptied, with their room.
struct SEntryArrays {
    static void Release(std::vector<CRawDataValues*>&) {}
    using Kept = CThreadKept<std::vector<CRawDataValues*>, SEntryArrays>;
};

// Whether a loaded object may stand as an entry. An entry is known by its class record: the
// type check of a cast would walk the type records of its bases, which lie a page apart
// each, at every reading.
bool IsEntry(const CObject* object) {
    return object->GetRuntimeClass() == KV_RUNTIME_CLASS(CRawDataValues) ||
           dynamic_cast<const CRawDataValues*>(object) != nullptr;
}

} // namespace

void* CRawDataValues::operator new(size_t size) { return SBlocks<CRawDataValues>::Take(size); }

void CRawDataValues::operator delete(void* block, size_t size) noexcept {
    SBlocks<CRawDataValues>::Give(block, size);
}

void* CRawData::operator new(size_t size) { return SBlocks<CRawData>::Take(size); }

void CRawData::operator delete(void* block, size_t size) noexcept { SBlocks<CRawData>::Give(block, size); }

CRawDataValues::CRawDataValues() = default;
CRawDataValues::~CRawDataValues() = default;

void CRawDataValues::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kArchiveVersion << m_nDeviceNumber << m_nIOType << m_nChannel << m_dValue;
        ar << m_strText << m_bIsText << m_strChannelName;
        return;
    }
    uint32_t version = 0;
    ar >> version >> m_nDeviceNumber >> m_nIOType >> m_nChannel >> m_dValue;
    m_strText.clear();
    m_bIsText = 0;
    m_strChannelName.clear();
    if (version >= 2) ar >> m_strText >> m_bIsText;
    if (version >= 3) ar >> m_strChannelName;
}

CRawData::CRawData() {
    SEntryArrays::Kept::Take(m_entries);
}

CRawData::~CRawData() {
    // No lock: the last holder deletes a batch, and no other thread reaches its entries.
    DeleteAllObjects(m_entries);
    if (m_entries.capacity() != 0 && m_entries.capacity() <= kKeptArrayRoom) SEntryArrays::Kept::Keep(m_entries);
}

CSectionLock& CRawData::GetClassLock() {
    static CSectionLock* lock = [] {
        // Never destroyed: batches may still be deleted while the program exits.
        auto* made = new CSectionLock;
        made->SetName("RawData");
        return made;
    }();
    return *lock;
}

void CRawData::Serialize(CArchive& ar) {
    CSingleLock lock(&GetClassLock(), true);
    if (ar.IsStoring()) {
        ar << uint32_t{1} << m_nDeviceId << m_dTime;
        SerializeObjectArray(ar, m_entries, KV_RUNTIME_CLASS(CRawDataValues));
        return;
    }
    uint32_t version = 0;
    ar >> version >> m_nDeviceId >> m_dTime; // the version is read and ignored
    DeleteAllObjects(m_entries);
    uint32_t count = 0;
    ar >> count;
    if (count * kMinEntryBytes > ar.BytesLeft()) ThrowInvalidFile("raw data entry count exceeds the data");
    // The entries load into the batch's own array (its room kept); the lock keeps anyone
    // from seeing a part of them, and a failed load leaves an empty batch.
    try {
        for (uint32_t i = 0; i < count; ++i) {
            std::unique_ptr<CRawDataValues> entry(static_cast<CRawDataValues*>(
                object_clone_detail::LoadDynamicObject(ar, KV_RUNTIME_CLASS(CRawDataValues), &IsEntry)));
            m_entries.push_back(entry.get());
            entry.release();
        }
    } catch (...) {
        DeleteAllObjects(m_entries);
        throw;
    }
}

void CRawData::Append(CRawDataValues* entry) {
    std::unique_ptr<CRawDataValues> owned(entry);
    CSingleLock lock(&GetClassLock(), true);
    m_entries.push_back(entry);
    owned.release();
}

void CRawData::AddValue(uint32_t deviceNumber, int32_t ioType, uint32_t channel, double value) {
    auto entry = std::make_unique<CRawDataValues>();
    entry->m_nDeviceNumber = deviceNumber;
    entry->m_nIOType = ioType;
    entry->m_nChannel = channel;
    entry->m_dValue = value;
    Append(entry.release());
}

void CRawData::AddString(uint32_t deviceNumber, int32_t ioType, uint32_t channel, const std::string& text) {
    auto entry = std::make_unique<CRawDataValues>();
    entry->m_nDeviceNumber = deviceNumber;
    entry->m_nIOType = ioType;
    entry->m_nChannel = channel;
    entry->m_strText = text;
    entry->m_bIsText = 1;
    Append(entry.release());
}

namespace {
void CopyFields(const CRawDataValues& entry, CRawDataValues& out) {
    out.m_nDeviceNumber = entry.m_nDeviceNumber;
    out.m_nIOType = entry.m_nIOType;
    out.m_nChannel = entry.m_nChannel;
    out.m_dValue = entry.m_dValue;
    out.m_strText = entry.m_strText;
    out.m_bIsText = entry.m_bIsText;
    out.m_strChannelName = entry.m_strChannelName;
}
} // namespace

bool CRawData::CopyEntry(size_t index, CRawDataValues& out) const {
    CSingleLock lock(&GetClassLock(), true);
    if (index >= m_entries.size()) return false;
    CopyFields(*m_entries[index], out);
    return true;
}

size_t CRawData::CopyEntries(Copies& copies) const {
    CSingleLock lock(&GetClassLock(), true);
    const size_t count = m_entries.size();
    while (copies.size() < count)
        copies.push_back(std::make_unique<CRawDataValues>());
    for (size_t i = 0; i < count; ++i)
        CopyFields(*m_entries[i], *copies[i]);
    return count;
}

int CRawData::GetValue(int index, uint32_t& deviceNumber, int32_t& ioType, uint32_t& channel,
                       std::string& channelName, double& value, std::string& text, uint32_t& isText) const {
    if (index < 0) return 0;
    CRawDataValues entry;
    if (!CopyEntry(static_cast<size_t>(index), entry)) return 0;
    deviceNumber = entry.m_nDeviceNumber;
    ioType = entry.m_nIOType;
    channel = entry.m_nChannel;
    channelName = entry.m_strChannelName;
    value = entry.m_dValue;
    text = entry.m_strText;
    isText = entry.m_bIsText;
    return 1;
}

int CRawData::GetEntryAddress(int index, uint32_t& deviceNumber, int32_t& ioType, uint32_t& channel,
                              std::string& channelName, double& value) const {
    std::string text;
    uint32_t isText = 0;
    return GetValue(index, deviceNumber, ioType, channel, channelName, value, text, isText);
}

int CRawData::GetEntryCount() const {
    CSingleLock lock(&GetClassLock(), true);
    return static_cast<int>(m_entries.size());
}

bool CRawData::ApplyOutcomes(const std::vector<EOutcome>& outcomes, const Copies& copies, bool restKept) {
    CSingleLock lock(&GetClassLock(), true);
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        CRawDataValues* entry = m_entries[i];
        const EOutcome outcome = i < outcomes.size() ? outcomes[i] : restKept ? EOutcome::Keep : EOutcome::Drop;
        if (outcome == EOutcome::Drop) {
            delete entry;
            continue;
        }
        if (outcome == EOutcome::Rewrite) {
            if (entry->m_bIsText)
                entry->m_strText = copies[i]->m_strText;
            else
                entry->m_dValue = copies[i]->m_dValue;
        }
        m_entries[kept++] = entry;
    }
    m_entries.resize(kept);
    return kept != 0;
}

bool CRawData::RemoveEntry(size_t index) {
    CRawDataValues* doomed = nullptr;
    {
        CSingleLock lock(&GetClassLock(), true);
        if (index >= m_entries.size()) return false;
        doomed = m_entries[index];
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    }
    delete doomed;
    return true;
}
