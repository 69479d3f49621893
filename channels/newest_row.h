#pragma once
#include <atomic>
#include <bit>
#include <cstdint>

// The newest row of a channel's history, published for readers that take no lock. The
// channel writes it under its own lock whenever that lock is released (so every writer of
// the history takes part), and readers copy it with a sequence check: an odd sequence or
// one that changed during the copy means a write was under way, and the reader takes the
// locked road instead of waiting. Every field is an atomic, so a copy never races.
//
// Readers hold it by shared ownership: it outlives the channel, which marks it gone when
// it is destroyed, so a reader never reaches freed memory whatever it still points at.
class CNewestRow {
public:
    enum EState : uint32_t {
        kNone,      // no plain number in the newest row (or nothing published yet)
        kNumber,    // one plain number without a time
        kTimedNumber // one plain number with its time
    };

    // Under the channel lock (one writer at a time).
    void Publish(EState state, double number, double time) {
        if (state == m_state.load(std::memory_order_relaxed) &&
            std::bit_cast<uint64_t>(number) == m_number.load(std::memory_order_relaxed) &&
            std::bit_cast<uint64_t>(time) == m_time.load(std::memory_order_relaxed))
            return;
        const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        m_state.store(state, std::memory_order_relaxed);
        m_number.store(std::bit_cast<uint64_t>(number), std::memory_order_relaxed);
        m_time.store(std::bit_cast<uint64_t>(time), std::memory_order_relaxed);
        m_sequence.store(sequence + 2, std::memory_order_release);
    }

    // The channel is being destroyed: no reader takes a value from here again.
    void MarkGone() { m_gone.store(true, std::memory_order_release); }

    // A consistent copy of one plain number; false when there is none, a write was under
    // way, or the channel is gone.
    bool Read(double& number, double& time, bool& hasTime) const {
        const uint32_t before = m_sequence.load(std::memory_order_acquire);
        if (before & 1u) return false;
        const uint32_t state = m_state.load(std::memory_order_relaxed);
        const uint64_t numberBits = m_number.load(std::memory_order_relaxed);
        const uint64_t timeBits = m_time.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_sequence.load(std::memory_order_relaxed) != before || state == kNone ||
            m_gone.load(std::memory_order_acquire))
            return false;
        number = std::bit_cast<double>(numberBits);
        hasTime = state == kTimedNumber;
        time = hasTime ? std::bit_cast<double>(timeBits) : 0.0;
        return true;
    }

private:
    std::atomic<uint32_t> m_sequence{0};
    std::atomic<uint32_t> m_state{kNone};
    std::atomic<uint64_t> m_number{0};
    std::atomic<uint64_t> m_time{0};
    std::atomic<bool> m_gone{false};
};
