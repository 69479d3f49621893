#include "logging/logging_points.h"

#include <algorithm>
#include <bit>
#include <exception>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The largest value a spare slot keeps its buffers for.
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

void HeavyBarrier() {
    if (!ExpeditedBarrierRegistered() || syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        std::atomic_thread_fence(std::memory_order_seq_cst);
}
} // namespace

CLoggingPoints::CLoggingPoints(uint32_t capacity)
    : m_capacity(capacity), m_ringSize(std::bit_ceil(std::max<uint64_t>(capacity, 2))),
      m_ring(std::make_unique<SSlot[]>(m_ringSize)) {
    // Registered before any producer can publish, so that every push pairs with it.
    m_lightBarrierOnly = ExpeditedBarrierRegistered();
    // Slot i first serves ticket i.
    for (uint64_t i = 0; i < m_ringSize; ++i)
        m_ring[i].word.store(Word(i, kFree), std::memory_order_relaxed);
}

CLoggingPoints::~CLoggingPoints() {
    for (uint64_t i = 0; i < m_ringSize; ++i)
        delete m_ring[i].point;
}

void CLoggingPoints::CopyPoint(SPoint& slot, const std::string& name, const CValue& value) {
    slot.name.assign(name);
    slot.scalar = value.GetKind() == 0 && !value.HasHandles() && !value.IsString() && value.IsSingleValue() &&
                  value.Numbers().size() == 1 && value.Times().size() == 1;
    if (slot.scalar) {
        slot.number = value.Numbers()[0];
        slot.time = value.Times()[0];
    } else {
        slot.value.Copy(value);
    }
}

size_t CLoggingPoints::Push(const std::string& name, const CValue& value) {
    if (m_capacity < 2) return 0; // a queue of fewer than two slots holds nothing
    const uint64_t limit = m_capacity - 1;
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
        // The slot's earlier ticket is below head, so its taker has released it.
        if (m_tail.compare_exchange_weak(ticket, ticket + 1, std::memory_order_relaxed)) break;
    }
    SSlot& slot = SlotOf(ticket);
    if (!slot.point) slot.point = new SPoint;
    std::exception_ptr failure;
    try {
        CopyPoint(*slot.point, name, value);
    } catch (...) {
        failure = std::current_exception(); // published all the same, or no take could pass it
    }
    slot.word.store(Word(ticket, failure ? kLost : kPublished), std::memory_order_release);
    if (!m_lightBarrierOnly) std::atomic_thread_fence(std::memory_order_seq_cst);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (m_dropperWaits.load(std::memory_order_relaxed)) {
        std::lock_guard guard(m_publishLock);
        m_published.notify_all();
    }
    CQueueSignal::PostOverflow(alert);
    if (failure) std::rethrow_exception(failure);
    return ticket + 1 - head;
}

uint64_t CLoggingPoints::WaitPublished(uint64_t ticket) {
    const std::atomic<uint64_t>& word = SlotOf(ticket).word;
    const auto done = [&word, copying = Word(ticket, kFree)] {
        return word.load(std::memory_order_acquire) != copying;
    };
    if (done()) return word.load(std::memory_order_acquire);
    std::unique_lock lock(m_publishLock);
    m_dropperWaits.store(true, std::memory_order_relaxed);
    HeavyBarrier(); // now the producer sees the flag, or this sees its point
    m_published.wait(lock, done);
    m_dropperWaits.store(false, std::memory_order_relaxed);
    return word.load(std::memory_order_acquire);
}

std::string CLoggingPoints::DropWaiting() {
    const uint64_t head = m_head.load(std::memory_order_relaxed);
    const uint64_t tail = m_tail.load(std::memory_order_acquire);
    if (tail - head < m_capacity - 1) return {}; // taken or dropped meanwhile
    size_t lost = 0;
    for (uint64_t ticket = head; ticket != tail; ++ticket) {
        SSlot& slot = SlotOf(ticket);
        if (WaitPublished(ticket) == Word(ticket, kPublished)) ++lost;
        Recycle(*slot.point);
        Release(slot, ticket);
    }
    m_head.store(tail, std::memory_order_release);
    return m_signal.Overflowed(lost);
}

void CLoggingPoints::TakeAll(std::vector<std::unique_ptr<SPoint>>& taken, size_t& count) {
    std::lock_guard guard(m_takeLock);
    const uint64_t head = m_head.load(std::memory_order_relaxed);
    const uint64_t tail = m_tail.load(std::memory_order_acquire);
    count = 0;
    uint64_t ticket = head;
    for (; ticket != tail; ++ticket) {
        SSlot& slot = SlotOf(ticket);
        const uint64_t word = slot.word.load(std::memory_order_acquire);
        if (word == Word(ticket, kLost)) {
            Recycle(*slot.point);
        } else if (word == Word(ticket, kPublished)) {
            // The point changes places with a spare of the taker's.
            if (count == taken.size()) taken.emplace_back();
            SPoint* spare = taken[count].release();
            taken[count++].reset(slot.point);
            slot.point = spare;
        } else {
            break; // still being copied: it and those after it wait for the next take
        }
        Release(slot, ticket);
    }
    m_head.store(ticket, std::memory_order_release);
    m_signal.Emptied();
}

void CLoggingPoints::Recycle(SPoint& point) {
    if (point.scalar) return; // its value was not used
    CValue& value = point.value;
    if (value.HasHandles() || value.Numbers().capacity() > kMaxSpareElements ||
        value.Texts().capacity() > kMaxSpareElements || value.Times().capacity() > kMaxSpareElements) {
        value.Clear();
        CValue empty;
        value.TakeContents(empty); // the large buffers leave with `empty`
    }
}

int CLoggingPoints::Notify() {
    std::lock_guard guard(m_takeLock);
    return m_signal.Wake();
}

void CLoggingPoints::SetSubscriber(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t parameter) {
    std::lock_guard guard(m_takeLock);
    m_signal.SetSubscriber(routine, std::move(thread), parameter);
}

void CLoggingPoints::SetQueueName(const std::string& name) {
    std::lock_guard guard(m_takeLock);
    m_signal.SetName(name);
}
