#pragma once
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <string_view>
#include <vector>

#include "core/queue_signal.h"
#include "expr/value.h"
#include "platform/thread.h"

// Names of points are short: they are compared with a few word-sized loads in place of a
// call into the C library.
namespace short_bytes {
inline uint64_t Load8(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}
inline uint32_t Load4(const char* p) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}
inline bool Same(const char* a, const char* b, size_t n) {
    if (n >= 8) {
        // Word by word, the last word overlapping: no call, as names are short.
        if (n <= 16) return Load8(a) == Load8(b) && Load8(a + n - 8) == Load8(b + n - 8);
        for (size_t i = 0; i + 8 < n; i += 8)
            if (Load8(a + i) != Load8(b + i)) return false;
        return Load8(a + n - 8) == Load8(b + n - 8);
    }
    if (n >= 4) return Load4(a) == Load4(b) && Load4(a + n - 4) == Load4(b + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
inline bool Same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && Same(a.data(), b.data(), a.size());
}
} // namespace short_bytes

// The point queue of a logging set: each channel point of the data road (its name and a
// copy of its value) waits here until the set's receiver, or a write cycle, files it.
// It holds at most capacity - 1 points. Overflow and waking follow CQueueSignal: a point
// that finds the queue full drops every waiting point and is kept, the alert's episode
// ends when the consumer next takes the queue, and Notify wakes a subscribed receiver.
//
// Producers (acquisition and script threads) take no lock: a point claims the next
// ticket with one compare-and-swap on the tail, is copied into the ring slot of that
// ticket and published by a plain store of the slot's sequence word. While only one
// thread has ever pushed (the owner, the common case of one acquisition thread), it
// claims with a plain store of the tail and no locked instruction: a second producer
// first marks the queue shared and, with the same barrier pair as the dropper below,
// waits until the owner is out of any plain claim; from then on every claim swaps. Takes (one consumer
// at a time, under m_takeLock) hand the published points to the consumer in ticket order,
// in place, and stop at the first one still being copied. A producer that finds the queue
// full takes m_takeLock and drops the waiting points itself; a point still being copied
// is waited for on a condition variable. Its producer looks for a sleeper (a waiting
// dropper, or a producer waiting for the owner's claim) after publishing; the sleeper,
// before it looks at the word, makes every other thread pass a full memory barrier
// (membarrier), so that one of the two always sees the other and the producer pays no
// barrier of its own.
//
// A slot is half a cache line. The common point, one number with one time, is written
// into the slot itself with its name's number in the queue's table of names, so two points
// share a line and no name is copied; any other point (a text, a row, or a name the table
// has no room for) goes into an object kept beside the slot, made the first time the slot
// needs one and kept for later laps, so once warm no point allocates. Every point takes
// one ticket, whatever its form, so points keep their order across forms. The table gives
// a name its number the first time it is pushed (under a lock) and is read without one
// afterwards; it keeps its names while the queue lives. The ring and the table are made
// by Reserve (or the first push), so a set that never runs holds neither.
class CLoggingPoints {
    struct SNames;

public:
    // A point whose name has no number in the queue's table.
    static constexpr uint32_t kNoName = UINT32_MAX;
    // Names the table numbers at most; a name past them takes the slower road.
    static constexpr uint32_t kMostNames = 4096;

    // A taken point, as the take hands it to the consumer: a plain number with one time
    // (scalar) is given as those two, any other value as a copy that the consumer may
    // change (it is emptied of large buffers afterwards).
    // Its name is read only when asked for: a numbered name's text in the queue's table.
    struct SPoint {
        uint32_t nameId = kNoName; // the name's number in the queue's table, or kNoName
        bool scalar = false;
        const double* numberAndTime = nullptr; // when scalar: read in the slot itself
        CValue* value = nullptr;               // when not scalar
        double Number() const { return numberAndTime[0]; }
        double Time() const { return numberAndTime[1]; }
        std::string_view Name() const;

    private:
        friend class CLoggingPoints;
        const SNames* names = nullptr;          // the queue's table of names
        const std::string* largeName = nullptr; // when not numbered
    };

    explicit CLoggingPoints(uint32_t capacity);
    ~CLoggingPoints();
    CLoggingPoints(const CLoggingPoints&) = delete;
    CLoggingPoints& operator=(const CLoggingPoints&) = delete;

    // Makes the ring unless it exists.
    void Reserve() {
        if (!m_ring.load(std::memory_order_acquire)) MakeRing();
    }
    bool HasRing() const { return m_ring.load(std::memory_order_acquire) != nullptr; }

    // Returns how many points wait once this one is queued (as this producer saw them).
    size_t Push(const std::string& name, const CValue& value) {
        const size_t tried =
            OnOwnersRoad(Tags(std::memory_order_relaxed)) ? TryPushAsOwner(name, value) : kNotQueued | kNoName;
        return tried < kWakeWaiters ? tried : FinishPush(tried, name, value);
    }
    // Two flags of the queue's user (a set's running and its logging of unconverted
    // values) kept in the low bits of the word TryPushAsOwner reads first, beside its
    // owner, so that one compare tells the owner's road that it is the owner and that its
    // caller takes the point. Thread ids, as the owner is told apart, leave them free.
    static constexpr uintptr_t kTagBits = 3;
    uintptr_t Tags(std::memory_order order) const { return m_roadKey.load(order) & kTagBits; }
    // Answers whether the tag was set before.
    bool SetTag(uintptr_t tag, bool on, std::memory_order order) {
        const uintptr_t before =
            on ? m_roadKey.fetch_or(tag & kTagBits, order) : m_roadKey.fetch_and(~(tag & kTagBits), order);
        return (before & tag & kTagBits) != 0;
    }
    // Bits of TryPushAsOwner's answer: the point is left to FinishPush; a thread waiting
    // for a claim or a point must be woken.
    static constexpr size_t kNotQueued = size_t{1} << 63;
    static constexpr size_t kWakeWaiters = size_t{1} << 62;
    // Whether TryPushAsOwner may be tried: the calling thread is the owner, its road is
    // open, and the tags are `tags`.
    bool OnOwnersRoad(uintptr_t tags) const {
        // The owner's id has no tag bits: the key less the id leaves the tags, and the id of
        // any other thread (another control block) leaves more.
        return (m_roadKey.load(std::memory_order_acquire) ^ ThreadId()) == tags;
    }
    // The owner's common push, in line and without a call, so that its caller needs no
    // frame of its own: one number with one time, under the name that followed the
    // owner's last one, into a queue neither shared nor full; tried once OnOwnersRoad.
    // Answers as Push, or with either bit set; an answer with a bit set goes to
    // FinishPush. A point left to FinishPush carries the name's number the guess found
    // (kNoName when none) in its low 32 bits: the guess has moved on past it, so it is
    // not made again.
    //
    // It is ClaimAsOwner, Fill and PublishQuietly in one, for the owner of a queue whose
    // producers need no fence (m_roadKey), with one claim around both the ticket and
    // the point: the owner says it is claiming, reads whether the queue is still its own
    // (m_roadLimit, which BecomeShared makes 0 before its barrier), takes the ticket,
    // writes and publishes the point, says it no longer claims and then looks once for a
    // sleeper, which covers both a producer waiting for the claim to end and a dropper
    // waiting for the point. Holding the claim over the point's few stores only makes a
    // producer that is becoming shared wait that much longer.
    [[gnu::always_inline]] size_t TryPushAsOwner(const std::string& name, const CValue& value) {
        if (!IsScalar(value)) return kNotQueued | kNoName;
        // Read before any store, so that they stay in registers.
        const double number = value.Numbers()[0];
        const double time = value.Times()[0];
        const SName* const guess = GuessOwnerName(name);
        if (!guess) return kNotQueued | kNoName;
        const uint32_t id = guess->id;
        m_ownerClaiming.store(true, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst); // LightBarrier, needing no fence here
        const uint64_t limit = m_roadLimit.load(std::memory_order_relaxed);
        const uint64_t ticket = m_tail.load(std::memory_order_relaxed);
        // Wrapped past the limit when a take has passed the ticket (never the owner's own
        // tail while the queue is not shared).
        const uint64_t waiting = ticket - m_head.load(std::memory_order_acquire);
        if (waiting >= limit) [[unlikely]]
            return kNotQueued | (LeaveOwnerClaim() ? kWakeWaiters : 0) | id;
        m_tail.store(ticket + 1, std::memory_order_relaxed);
        SSlot& slot = SlotOf(m_ring.load(std::memory_order_acquire), ticket);
        FillCompact(slot, id, number, time);
        slot.word.store(Word(ticket, kPublished), std::memory_order_release);
        if (LeaveOwnerClaim()) [[unlikely]]
            return (waiting + 1) | kWakeWaiters;
        return waiting + 1;
    }
    // Wakes the waiters TryPushAsOwner asked for and queues the point it left; returns
    // how many points wait, as Push (an answer with neither bit set, as it is).
    size_t FinishPush(size_t tried, const std::string& name, const CValue& value);
    // Takes every waiting point: `file(SPoint&)` sees each, oldest first, and its slot is
    // free again once it returns. When `file` throws, the points after the one it threw
    // on stay queued for the next take.
    template <class File>
    void TakeAll(File&& file) {
        TakeWhile(kNoQuickRoad, file, [] { return true; });
    }
    // TakeAll with a quicker road for the common point and a way to stop early.
    // `fileNumber(nameId, number, time)` sees each point of one number with one time under
    // a numbered name straight from its slot, and answers true once it has filed it, or
    // false, having changed nothing, to have it given to `file` like any other point; it
    // must not throw. Such points are taken in runs of up to kRun, one after the other
    // without leaving the loop. `more()` is asked before each run and before each point
    // given to `file`: once it answers false the points from there on stay queued, in
    // order, for the next take. (A consumer that gives way to another is so kept waiting
    // for at most one run.)
    template <class FileNumber, class File, class More>
    void TakeWhile(FileNumber&& fileNumber, File&& file, More&& more);
    static constexpr uint64_t kRun = 64;
    // A fileNumber that leaves every point to `file`.
    static constexpr auto kNoQuickRoad = [](uint32_t, double, double) noexcept { return false; };

    int Notify();
    void SetSubscriber(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t parameter);
    // The name used in the overflow alert.
    void SetQueueName(const std::string& name);

private:
    // A point that does not fit its slot: a value other than one number with one time, or
    // a name the table has no number for.
    struct SLarge {
        std::string name;
        CValue value;
    };
    // A numbered name; made once, never changed, kept while the queue lives.
    struct SName {
        std::string text;
        uint64_t hash = 0;
        uint32_t id = kNoName;
        // The owner's own, read and written by the owner alone once the name is made: the
        // numbered name it queued after this one last time (the name itself until then, a
        // guess as good as any, so that a guess always has a name to compare).
        mutable const SName* ownerNext = this;
    };
    // The table of names: open addressing by hash, twice as many buckets as names so that
    // every search ends at an empty bucket. Buckets and numbers are written under
    // m_nameMutex, each name before the bucket that leads to it; read without a lock.
    struct SNames {
        static constexpr uint32_t kBuckets = 2 * kMostNames;
        std::atomic<const SName*> buckets[kBuckets] = {};
        std::atomic<const SName*> byId[kMostNames] = {};
        uint32_t count = 0; // under m_nameMutex
    };
    // What a slot holds: a number under a numbered name, all in the slot (kCompact); a
    // number under a name kept in the large object (kLargeName); a value kept there, with
    // its name (kLargeValue).
    enum EForm : uint8_t { kCompact = 0, kLargeName = 1, kLargeValue = 2 };
    // A ring slot. Its word says whose turn it is: (ticket << 2) | state, where ticket is
    // the ticket the slot serves now and state kFree (waiting for that ticket's point),
    // kPublished (holding it) or kLost (its copy failed: passed over, not counted).
    struct alignas(32) SSlot {
        std::atomic<uint64_t> word{0};
        uint32_t nameId = kNoName; // when kCompact
        EForm form = kCompact;
        double numberAndTime[2] = {0, 0}; // unless kLargeValue
    };
    static_assert(sizeof(SSlot) == 32);
    static constexpr uint64_t kHeadStep = 1024; // a take moves the head on after so many
    static constexpr uint64_t kFree = 0;
    static constexpr uint64_t kPublished = 1;
    static constexpr uint64_t kLost = 3;
    static uint64_t Word(uint64_t ticket, uint64_t state) { return (ticket << 2) | state; }
    size_t IndexOf(uint64_t ticket) const { return static_cast<size_t>(ticket & m_ringMask); }
    SSlot& SlotOf(SSlot* ring, uint64_t ticket) const { return ring[IndexOf(ticket)]; }
    // The ticket's large object: null until its slot first needs one.
    SLarge*& LargeOf(uint64_t ticket) const { return m_large[IndexOf(ticket)]; }

    // The name's number: found in the table, or given now; kNoName when the table is full
    // (or not made yet).
    uint32_t NameId(std::string_view name) const {
        const SNames* names = m_names;
        if (!names) return kNoName;
        const uint64_t hash = HashName(name);
        for (uint32_t i = BucketOf(hash);; i = (i + 1) & (SNames::kBuckets - 1)) {
            const SName* entry = names->buckets[i].load(std::memory_order_acquire);
            if (!entry) return AddName(name, hash);
            if (entry->hash == hash && short_bytes::Same(entry->text, name)) return entry->id;
        }
    }
    uint32_t AddName(std::string_view name, uint64_t hash) const;
    // NameId for the owner, who nearly always queues its names in the same order each
    // round: the name that followed its last numbered one last time is tried first, with
    // one compare, before the name is hashed.
    uint32_t OwnerNameId(std::string_view name) {
        if (m_ownerLast)
            if (const SName* guess = GuessOwnerName(name)) return guess->id;
        const uint32_t id = NameId(name);
        if (id != kNoName) OwnerNamed(m_names->byId[id].load(std::memory_order_acquire));
        return id;
    }
    // OwnerNameId's first try alone, without a call: the name, or null when the guess is
    // not the name. Once the owner has queued a numbered name.
    const SName* GuessOwnerName(std::string_view name) {
        const SName* guess = m_ownerLast->ownerNext;
        if (!short_bytes::Same(guess->text, name)) return nullptr;
        m_ownerLast = guess;
        return guess;
    }
    // The owner found its name's number without the guess: the guess learns that the name
    // follows the last one. The first one opens TryPushAsOwner's road, which needs a last
    // name to guess from.
    void OwnerNamed(const SName* named);
    // The name's words folded by multiplying, then mixed so that every bit of them reaches
    // the low bits the buckets are chosen by.
    static uint64_t HashName(std::string_view name) {
        constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
        const char* p = name.data();
        const size_t n = name.size();
        uint64_t hash = (n + 1) * kMix;
        if (n >= 8) {
            for (size_t i = 0; i + 8 < n; i += 8)
                hash = (hash ^ short_bytes::Load8(p + i)) * kMix;
            hash = (hash ^ short_bytes::Load8(p + n - 8)) * kMix;
        } else if (n >= 4) {
            hash = (hash ^ (short_bytes::Load4(p) | uint64_t{short_bytes::Load4(p + n - 4)} << 32)) * kMix;
        } else {
            for (size_t i = 0; i < n; ++i)
                hash = (hash ^ static_cast<unsigned char>(p[i])) * kMix;
        }
        hash ^= hash >> 33;
        hash *= 0xFF51AFD7ED558CCDull;
        return hash ^ (hash >> 33);
    }
    static uint32_t BucketOf(uint64_t hash) { return static_cast<uint32_t>(hash) & (SNames::kBuckets - 1); }

    SSlot* MakeRing();
    // The calling thread, as the owner is told apart.
    static uintptr_t ThreadId() {
#if defined(__x86_64__) && defined(__GLIBC__)
        uintptr_t self; // the thread's own control block, which pthread_self also answers
        asm("mov %%fs:0, %0" : "=r"(self));
        return self;
#else
        return static_cast<uintptr_t>(pthread_self());
#endif
    }
    // Whether ThreadId answers the address of the thread's control block, which the
    // owner's road keys need: no two threads' ids then differ in the tag bits alone.
    static constexpr bool kThreadIdsAreAddresses =
#if defined(__x86_64__) && defined(__GLIBC__)
        true;
#else
        false;
#endif
    // Push, unless the owner claimed without a locked instruction: makes the ring, picks
    // the owner, marks the queue shared and claims with a compare-and-swap.
    size_t PushShared(uint32_t id, const std::string& name, const CValue& value);
    // The owner's claim of the next ticket without a locked instruction: false when the
    // queue is shared (or full, or passed by a take), which leaves it to the swapping road.
    // `wake` is set when a thread sleeps that may wait for the claim to end: the claimer
    // wakes it (WakeWaiters) once its point is published.
    bool ClaimAsOwner(uint64_t& ticket, uint64_t& head, bool& wake) {
        m_ownerClaiming.store(true, std::memory_order_relaxed);
        LightBarrier();
        bool claimed = false;
        if (!m_shared.load(std::memory_order_relaxed)) {
            ticket = m_tail.load(std::memory_order_relaxed);
            head = m_head.load(std::memory_order_acquire);
            if (ticket >= head && ticket - head < m_limit) {
                m_tail.store(ticket + 1, std::memory_order_relaxed);
                claimed = true;
            }
        }
        m_ownerClaiming.store(false, std::memory_order_release);
        LightBarrier();
        wake = m_sleepers.load(std::memory_order_relaxed) != 0;
        return claimed;
    }
    // TryPushAsOwner's end of its claim: true when a thread sleeps that the claim or the
    // point may keep waiting.
    bool LeaveOwnerClaim() {
        m_ownerClaiming.store(false, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return m_sleepers.load(std::memory_order_relaxed) != 0;
    }
    // A thread other than the owner pushes: the queue becomes shared once the owner is out
    // of any plain claim.
    void BecomeShared();
    // The producers' side of a barrier pair whose other side is HeavyBarrier.
    void LightBarrier() const {
        if (!m_lightBarrierOnly) std::atomic_thread_fence(std::memory_order_seq_cst);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    // The claim of a ticket that found the tail moved on, or the queue full; then the
    // point is written and published. Pushes' rare road.
    size_t PushContended(uint32_t id, const std::string& name, const CValue& value);
    // Writes the point into the ticket's slot (id is the name's number when the point is
    // one number with one time) and publishes it.
    void Fill(SSlot* ring, uint64_t ticket, uint32_t id, const std::string& name, const CValue& value) {
        SSlot& slot = SlotOf(ring, ticket);
        if (id == kNoName) {
            FillLarge(slot, ticket, name, value);
            return;
        }
        FillCompact(slot, id, value.Numbers()[0], value.Times()[0]);
        Publish(slot, ticket, kPublished);
    }
    static void FillCompact(SSlot& slot, uint32_t id, double number, double time) {
        slot.form = kCompact;
        slot.nameId = id;
        slot.numberAndTime[0] = number;
        slot.numberAndTime[1] = time;
    }
    // A point that does not fit its slot, copied into the slot's large object.
    void FillLarge(SSlot& slot, uint64_t ticket, const std::string& name, const CValue& value);
    void Publish(SSlot& slot, uint64_t ticket, uint64_t state) {
        if (PublishQuietly(slot, ticket, state)) WakeWaiters();
    }
    // Publish that leaves the waking to the caller: true when a thread sleeps that may
    // wait for the point.
    bool PublishQuietly(SSlot& slot, uint64_t ticket, uint64_t state) {
        slot.word.store(Word(ticket, state), std::memory_order_release);
        LightBarrier();
        return m_sleepers.load(std::memory_order_relaxed) != 0;
    }
    // Wakes a dropper waiting for a point, or a producer waiting for the owner's claim.
    void WakeWaiters();
    // Each array's one element is found by its end less its start (one element's bytes), so
    // that the start stays in a register for the element's load; an empty array's null start
    // is never offset.
    static bool IsScalar(const CValue& value) {
        const std::vector<double>& numbers = value.Numbers();
        const std::vector<double>& times = value.Times();
        return value.GetKind() == 0 && !value.HasHandles() && !value.IsString() && value.IsSingleValue() &&
               numbers.size() == 1 && times.size() == 1;
    }
    // The ticket's word once its producer has published it (m_takeLock held).
    uint64_t WaitPublished(SSlot* ring, uint64_t ticket);
    // A taken or dropped slot is done with: a large value it held is emptied when it is
    // large or holds object handles, so that the slot keeps neither memory nor objects;
    // then the slot is free for the ticket one lap later.
    void Release(SSlot& slot, uint64_t ticket) {
        if (slot.form != kCompact && LargeOf(ticket)) Recycle(*LargeOf(ticket));
        slot.word.store(Word(ticket + m_ringSize, kFree), std::memory_order_release);
    }
    static void Recycle(SLarge& large);
    // The queue was full: drops every waiting point (m_takeLock held); the alert's text.
    std::string DropWaiting();

    const uint32_t m_capacity;
    const uint64_t m_limit;    // the most points that wait: capacity - 1 (none below two)
    const uint64_t m_ringSize; // a power of two, at least the capacity
    const uint64_t m_ringMask; // m_ringSize - 1
    std::atomic<SSlot*> m_ring{nullptr}; // owned; set once
    // Owned, made with the ring before it is published: each slot's large object (touched
    // by the producer filling the slot and by the take) and the table of names.
    SLarge** m_large = nullptr;
    SNames* m_names = nullptr;
    mutable std::mutex m_nameMutex; // giving names their numbers
    bool m_lightBarrierOnly = false;     // the producers' side needs no fence of its own
    std::mutex m_ringMutex;              // making the ring

    // Read by every push, written rarely: the first push picks the owner, the owner opens
    // its road, the rest change under m_publishLock.
    // The thread that pushed first (0 before any push), and whether another thread has
    // pushed since.
    alignas(64) std::atomic<uintptr_t> m_owner{0};
    std::atomic<bool> m_shared{false};
    // The owner once TryPushAsOwner's road is open (0 while the producers' side of the
    // barrier pair needs a fence, and once the queue is shared), with the tags in its low
    // bits: a thread that does not find itself here never touches the owner's claim.
    std::atomic<uintptr_t> m_roadKey{0};
    // m_limit for that road's claim, made 0 when the queue becomes shared: read inside the
    // claim, it is the road's test of the mark. An owner that opened its road late, after
    // the queue became shared, finds no room on it.
    std::atomic<uint64_t> m_roadLimit;
    // Threads sleeping on m_published that a producer's claim or point may wake: a dropper
    // waiting for a point that its producer still copies, a producer waiting for the
    // owner's claim to end; read by every producer after it publishes or leaves a claim.
    std::atomic<uint32_t> m_sleepers{0};

    // Producers' cursor and the consumer's, each on its own cache line. The waiting
    // points are the tickets head..tail-1, never more than capacity - 1. Beside the tail,
    // the owner's own: its last numbered name (OwnerNameId), and whether it is inside a
    // plain claim.
    alignas(64) std::atomic<uint64_t> m_tail{0};
    const SName* m_ownerLast = nullptr; // null until the owner's first numbered name
    std::atomic<bool> m_ownerClaiming{false};
    alignas(64) std::atomic<uint64_t> m_head{0}; // written under m_takeLock

    alignas(64) std::mutex m_takeLock; // takes, drops and the signal's name and episode
    // The signal: its subscriber under m_wakeLock, so that a producer waking the receiver
    // never waits for the take the receiver may be running; the rest under m_takeLock.
    CQueueSignal m_signal;
    std::mutex m_wakeLock;
    std::mutex m_publishLock;
    std::condition_variable m_published;
};

inline std::string_view CLoggingPoints::SPoint::Name() const {
    if (nameId == kNoName) return *largeName;
    return names->byId[nameId].load(std::memory_order_relaxed)->text;
}

template <class FileNumber, class File, class More>
void CLoggingPoints::TakeWhile(FileNumber&& fileNumber, File&& file, More&& more) {
    static_assert(noexcept(fileNumber(uint32_t{}, 0.0, 0.0)), "a run files its points without a way out");
    std::lock_guard guard(m_takeLock);
    SSlot* const ring = m_ring.load(std::memory_order_acquire);
    if (!ring) { // no point was ever pushed
        m_signal.Emptied();
        return;
    }
    const uint64_t tail = m_tail.load(std::memory_order_acquire);
    uint64_t ticket = m_head.load(std::memory_order_relaxed);
    // Points filed so far leave the queue even when filing one throws.
    struct SHeadGuard {
        std::atomic<uint64_t>& head;
        const uint64_t& ticket;
        ~SHeadGuard() { head.store(ticket, std::memory_order_release); }
    } headGuard{m_head, ticket};
    // Runs start and end on multiples of their length, which divides both the ring's size
    // and the head step: a run's slots follow one another, and the head steps between runs.
    const uint64_t runMask = std::min(kRun, m_ringSize) - 1;
    // A taken slot's word: the same ticket one lap later, free.
    const uint64_t nextLap = Word(m_ringSize, kFree) - kPublished;
    while (ticket != tail && more()) {
        const uint64_t first = ticket;
        const uint64_t end = std::min(tail, (ticket | runMask) + 1);
        SSlot* slot = &SlotOf(ring, ticket);
        uint64_t word = Word(ticket, kPublished);
        const uint64_t endWord = Word(end, kPublished);
        for (; word != endWord; word += Word(1, 0), ++slot) {
            if (slot->word.load(std::memory_order_acquire) != word || slot->form != kCompact ||
                !fileNumber(slot->nameId, slot->numberAndTime[0], slot->numberAndTime[1]))
                break;
            slot->word.store(word + nextLap, std::memory_order_release);
        }
        ticket = word >> 2;
        if (ticket != end) {
            // The run stopped at a point of another form, one fileNumber left, or one
            // still being copied (which waits, with those after it, for the next take).
            if (ticket != first && !more()) break;
            SSlot& stop = *slot;
            word = stop.word.load(std::memory_order_acquire);
            if (word == Word(ticket, kPublished)) {
                SPoint point;
                point.names = m_names;
                if (stop.form == kCompact) {
                    point.nameId = stop.nameId;
                    point.scalar = true;
                } else {
                    SLarge& large = *LargeOf(ticket);
                    point.largeName = &large.name;
                    point.scalar = stop.form == kLargeName;
                    point.value = point.scalar ? nullptr : &large.value;
                }
                point.numberAndTime = stop.numberAndTime;
                try {
                    file(point);
                } catch (...) {
                    Release(stop, ticket++);
                    throw;
                }
            } else if (word != Word(ticket, kLost)) {
                break;
            }
            Release(stop, ticket++);
        }
        // Producers may use the freed slots while a long take goes on.
        if ((ticket & (kHeadStep - 1)) == 0) m_head.store(ticket, std::memory_order_release);
    }
    m_signal.Emptied();
}
