#include "logging/logging_points.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <memory>
#include <new>

#include <linux/membarrier.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The largest value a slot keeps its buffers for.
constexpr size_t kMaxSpareElements = 256;

// The two sides of the barrier pair between a publishing producer and a waiting dropper.
// Where the system runs private expedited membarrier, the heavy side makes every other
// running thread of the process pass a full barrier and the light side is a compiler
// barrier; elsewhere both are full fences.
bool ExpeditedBarrierRegistered() {
    static const bool registered = [] {
        const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) &&
               syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    }();
    return registered;
}

// Zeroed memory straight from the system, whose pages are taken only once written.
void* MapZeroed(size_t bytes) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    return memory;
}

void Unmap(void* memory, size_t bytes) { munmap(memory, bytes); }

void HeavyBarrier() {
    if (!ExpeditedBarrierRegistered() || syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        std::atomic_thread_fence(std::memory_order_seq_cst);
}
} // namespace

CLoggingPoints::CLoggingPoints(uint32_t capacity)
    : m_capacity(capacity), m_limit(capacity < 2 ? 0 : capacity - 1),
      m_ringSize(std::bit_ceil(std::max<uint64_t>(capacity, 2))), m_ringMask(m_ringSize - 1),
      m_roadLimit(m_limit) {
    // Registered before any producer can publish, so that every push pairs with it.
    m_lightBarrierOnly = ExpeditedBarrierRegistered();
}

CLoggingPoints::~CLoggingPoints() {
    SSlot* ring = m_ring.load(std::memory_order_acquire);
    if (!ring) return;
    for (uint64_t i = 0; i < m_ringSize; ++i)
        delete m_large[i];
    Unmap(m_large, m_ringSize * sizeof(SLarge*));
    for (uint32_t id = 0; id < m_names->count; ++id)
        delete m_names->byId[id].load(std::memory_order_relaxed);
    delete m_names;
    delete[] ring;
}

CLoggingPoints::SSlot* CLoggingPoints::MakeRing() {
    std::lock_guard guard(m_ringMutex);
    SSlot* ring = m_ring.load(std::memory_order_relaxed);
    if (ring) return ring;
    std::unique_ptr<SNames> names = std::make_unique<SNames>();
    // Zeroed by the system, so that its pages are taken only where slots need large objects.
    const size_t largeBytes = m_ringSize * sizeof(SLarge*);
    auto* large = static_cast<SLarge**>(MapZeroed(largeBytes));
    try {
        ring = new SSlot[m_ringSize];
    } catch (...) {
        Unmap(large, largeBytes);
        throw;
    }
    m_names = names.release();
    m_large = large;
    // Slot i first serves ticket i.
    for (uint64_t i = 0; i < m_ringSize; ++i)
        ring[i].word.store(Word(i, kFree), std::memory_order_relaxed);
    m_ring.store(ring, std::memory_order_release);
    return ring;
}

uint32_t CLoggingPoints::AddName(std::string_view name, uint64_t hash) const {
    std::lock_guard guard(m_nameMutex);
    SNames& names = *m_names;
    uint32_t i = BucketOf(hash);
    for (;; i = (i + 1) & (SNames::kBuckets - 1)) {
        const SName* entry = names.buckets[i].load(std::memory_order_relaxed);
        if (!entry) break;
        if (entry->hash == hash && entry->text == name) return entry->id; // given meanwhile
    }
    if (names.count == kMostNames) return kNoName;
    SName* entry = nullptr;
    try {
        entry = new SName{std::string(name), hash, names.count};
    } catch (...) {
        return kNoName; // the point takes the slower road, which says what failed
    }
    names.byId[entry->id].store(entry, std::memory_order_release);
    names.buckets[i].store(entry, std::memory_order_release);
    ++names.count;
    return entry->id;
}

size_t CLoggingPoints::PushShared(uint32_t id, const std::string& name, const CValue& value) {
    if (m_capacity < 2) return 0; // a queue of fewer than two slots holds nothing
    SSlot* ring = m_ring.load(std::memory_order_acquire);
    if (!ring) {
        ring = MakeRing();
        if (IsScalar(value)) id = NameId(name);
    }
    uint64_t ticket = 0;
    uint64_t head = 0;
    const uintptr_t self = ThreadId();
    uintptr_t owner = m_owner.load(std::memory_order_relaxed);
    if (owner == 0 && m_owner.compare_exchange_strong(owner, self, std::memory_order_relaxed)) owner = self;
    if (owner == self) {
        // The slot's earlier ticket is below head, so its taker has released it.
        bool wake = false;
        if (!m_shared.load(std::memory_order_relaxed) && ClaimAsOwner(ticket, head, wake)) {
            Fill(ring, ticket, id, name, value);
            if (wake) WakeWaiters();
            return ticket + 1 - head;
        }
        if (wake) WakeWaiters();
    } else if (!m_shared.load(std::memory_order_acquire)) {
        BecomeShared();
    }
    ticket = m_tail.load(std::memory_order_relaxed);
    head = m_head.load(std::memory_order_acquire);
    if (ticket < head || ticket - head >= m_limit ||
        !m_tail.compare_exchange_weak(ticket, ticket + 1, std::memory_order_relaxed))
        return PushContended(id, name, value);
    Fill(ring, ticket, id, name, value);
    return ticket + 1 - head;
}

size_t CLoggingPoints::FinishPush(size_t tried, const std::string& name, const CValue& value) {
    if (tried & kWakeWaiters) WakeWaiters();
    if (!(tried & kNotQueued)) return tried & ~kWakeWaiters;
    SSlot* const ring = m_ring.load(std::memory_order_acquire);
    if (!ring || m_owner.load(std::memory_order_relaxed) != ThreadId())
        return PushShared(ring && IsScalar(value) ? NameId(name) : kNoName, name, value);
    // The owner: its name's number is found before the claim, so that the claimed slot is
    // published soon after.
    const auto guessed = static_cast<uint32_t>(tried);
    if (guessed != kNoName) return PushShared(guessed, name, value);
    return PushShared(IsScalar(value) ? OwnerNameId(name) : kNoName, name, value);
}

void CLoggingPoints::OwnerNamed(const SName* named) {
    if (m_ownerLast)
        m_ownerLast->ownerNext = named;
    else if (kThreadIdsAreAddresses && m_lightBarrierOnly && !m_shared.load(std::memory_order_relaxed) &&
             (ThreadId() & kTagBits) == 0)
        m_roadKey.fetch_or(ThreadId(), std::memory_order_relaxed);
    m_ownerLast = named;
}

void CLoggingPoints::BecomeShared() {
    std::unique_lock lock(m_publishLock);
    m_roadKey.fetch_and(kTagBits, std::memory_order_relaxed);
    m_roadLimit.store(0, std::memory_order_relaxed);
    m_shared.store(true, std::memory_order_relaxed);
    // Counted before the barrier, though it may not sleep: an owner still claiming then
    // sees it when it leaves the claim.
    m_sleepers.fetch_add(1, std::memory_order_relaxed);
    HeavyBarrier(); // now the owner sees the mark, or this sees its claim
    m_published.wait(lock, [this] { return !m_ownerClaiming.load(std::memory_order_acquire); });
    m_sleepers.fetch_sub(1, std::memory_order_relaxed);
}

size_t CLoggingPoints::PushContended(uint32_t id, const std::string& name, const CValue& value) {
    const uint64_t limit = m_limit;
    std::string alert;
    uint64_t ticket = m_tail.load(std::memory_order_relaxed);
    uint64_t head = 0;
    for (;;) {
        head = m_head.load(std::memory_order_acquire);
        if (ticket < head) { // a take passed the tail this producer read
            ticket = m_tail.load(std::memory_order_relaxed);
            continue;
        }
        if (ticket - head >= limit) {
            // Full: the waiting points go and the new one is kept.
            {
                std::lock_guard guard(m_takeLock);
                std::string text = DropWaiting();
                if (alert.empty()) alert = std::move(text);
            }
            ticket = m_tail.load(std::memory_order_relaxed);
            continue;
        }
        if (m_tail.compare_exchange_weak(ticket, ticket + 1, std::memory_order_relaxed)) break;
    }
    std::exception_ptr failure;
    try {
        Fill(m_ring.load(std::memory_order_relaxed), ticket, id, name, value);
    } catch (...) {
        failure = std::current_exception();
    }
    CQueueSignal::PostOverflow(alert);
    if (failure) std::rethrow_exception(failure);
    return ticket + 1 - head;
}

void CLoggingPoints::FillLarge(SSlot& slot, uint64_t ticket, const std::string& name, const CValue& value) {
    // Until the copy is made the slot says it holds nothing of its large object.
    slot.form = kCompact;
    try {
        SLarge*& large = LargeOf(ticket);
        if (!large) large = new SLarge;
        large->name.assign(name);
        slot.form = kLargeName;
        if (IsScalar(value)) {
            slot.numberAndTime[0] = value.Numbers()[0];
            slot.numberAndTime[1] = value.Times()[0];
        } else {
            slot.form = kLargeValue;
            large->value.Copy(value);
        }
    } catch (...) {
        Publish(slot, ticket, kLost); // published all the same, or no take could pass it
        throw;
    }
    Publish(slot, ticket, kPublished);
}

void CLoggingPoints::WakeWaiters() {
    std::lock_guard guard(m_publishLock);
    m_published.notify_all();
}

uint64_t CLoggingPoints::WaitPublished(SSlot* ring, uint64_t ticket) {
    const std::atomic<uint64_t>& word = SlotOf(ring, ticket).word;
    const auto done = [&word, copying = Word(ticket, kFree)] {
        return word.load(std::memory_order_acquire) != copying;
    };
    if (done()) return word.load(std::memory_order_acquire);
    std::unique_lock lock(m_publishLock);
    m_sleepers.fetch_add(1, std::memory_order_relaxed);
    HeavyBarrier(); // now the producer sees the count, or this sees its point
    m_published.wait(lock, done);
    m_sleepers.fetch_sub(1, std::memory_order_relaxed);
    return word.load(std::memory_order_acquire);
}

std::string CLoggingPoints::DropWaiting() {
    SSlot* ring = m_ring.load(std::memory_order_relaxed);
    const uint64_t head = m_head.load(std::memory_order_relaxed);
    const uint64_t tail = m_tail.load(std::memory_order_acquire);
    if (tail - head < m_limit) return {}; // taken or dropped meanwhile
    size_t lost = 0;
    for (uint64_t ticket = head; ticket != tail; ++ticket) {
        if (WaitPublished(ring, ticket) == Word(ticket, kPublished)) ++lost;
        Release(SlotOf(ring, ticket), ticket);
    }
    m_head.store(tail, std::memory_order_release);
    return m_signal.Overflowed(lost);
}

void CLoggingPoints::Recycle(SLarge& large) {
    CValue& value = large.value;
    if (value.HasHandles() || value.Numbers().capacity() > kMaxSpareElements ||
        value.Texts().capacity() > kMaxSpareElements || value.Times().capacity() > kMaxSpareElements) {
        value.Clear();
        CValue empty;
        value.TakeContents(empty); // the large buffers leave with `empty`
    }
}

int CLoggingPoints::Notify() {
    CQueueSignal::SWake wake;
    {
        std::lock_guard guard(m_wakeLock);
        wake = m_signal.TakeWake();
    }
    return wake.Give();
}

void CLoggingPoints::SetSubscriber(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t parameter) {
    std::lock_guard guard(m_wakeLock);
    m_signal.SetSubscriber(routine, std::move(thread), parameter);
}

void CLoggingPoints::SetQueueName(const std::string& name) {
    std::lock_guard guard(m_takeLock);
    m_signal.SetName(name);
}
