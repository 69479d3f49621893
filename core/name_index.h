#pragma once
// Finds the entries of a named list in constant time under the program's name rule
// (IsSameName: letters compare without case). The list owns its entries and its lock;
// the index only maps name hashes to positions and checks every candidate with
// IsSameName, so a stale entry can cost a miss but never gives a wrong answer.
//
// The list tells the index what changes: Added for an entry appended at the end,
// Invalidate for anything else (removals, reordering, a renamed entry). An invalidated
// index rebuilds itself at the next Find. Invalidate only touches atomics, so an entry
// may call it when it is renamed while the caller holds the entry's lock but not the
// list's. The generation changes with every add, removal and rename: a caller that keeps
// a found pointer may use it for as long as the generation it read stays the same (and
// it holds whatever the list asks for to keep entries alive). Generations come from one
// program-wide counter, so no two indexes ever show the same one: an equal generation is
// the same list, unchanged.
//
// The table is flat (open addressing, linear probing, at most three quarters full) of
// 8-byte slots: a listed entry costs about 16 bytes of index, where a node-based map
// costs over 30.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/string_ops.h"

class CNameIndex {
public:
    // Two names that IsSameName calls equal have equal hashes (every byte is hashed with
    // bit 0x20 set).
    static uint64_t HashName(std::string_view name) {
        uint64_t hash = 14695981039346656037ull;
        for (const char c : name) {
            hash ^= static_cast<unsigned char>(c) | 0x20u;
            hash *= 1099511628211ull;
        }
        return hash;
    }

    // The lowest position below count whose name matches (IsSameName(nameAt(position),
    // wanted)), or -1. The caller holds the list's lock; nameAt(position) gives the
    // name of the entry at that position.
    template <class NameAt> int Find(std::string_view wanted, size_t count, const NameAt& nameAt) const {
        if (m_stale.load(std::memory_order_acquire) || count != m_count) Rebuild(count, nameAt);
        const uint64_t hash = HashName(wanted);
        const uint32_t check = Check(hash);
        // Entries go in in position order and none leaves, so along one probe run the
        // first entry of a name is its lowest position.
        for (size_t i = Home(hash);; i = (i + 1) & m_mask) {
            const SSlot slot = m_slots[i];
            if (slot.position == kEmpty) return -1;
            if (slot.check == check && slot.position < count && IsSameName(nameAt(slot.position), wanted))
                return static_cast<int>(slot.position);
        }
    }

    // An entry appended at the given position (the list's new last). Caller holds the lock.
    void Added(std::string_view name, size_t position) {
        NewGeneration();
        if (m_stale.load(std::memory_order_acquire) || position != m_count) {
            Invalidate();
            return;
        }
        if (!HasRoomFor(m_count + 1)) {
            // A larger table is built from the names at the next Find.
            m_stale.store(true, std::memory_order_release);
            return;
        }
        Insert(HashName(name), static_cast<uint32_t>(position));
        ++m_count;
    }

    // Positions or names changed: the index rebuilds at its next Find.
    void Invalidate() {
        m_stale.store(true, std::memory_order_release);
        NewGeneration();
    }

    // Changes with every add, removal and rename.
    uint64_t Generation() const { return m_generation.load(std::memory_order_acquire); }

    // Counts the adds, removals and renames of every index, each once its new generation
    // is stored. A caller that reads the count, then an index's generation, and finds the
    // generation it knew, knows that index unchanged for as long as the count stays the same.
    static uint64_t ChangeCount() { return Changes().load(std::memory_order_seq_cst); }

private:
    static std::atomic<uint64_t>& Changes() {
        static std::atomic<uint64_t> changes{0};
        return changes;
    }
    void NewGeneration() {
        m_generation.store(NextGeneration(), std::memory_order_seq_cst);
        Changes().fetch_add(1, std::memory_order_seq_cst);
    }
    // A value no index has shown before.
    static uint64_t NextGeneration() {
        static std::atomic<uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    struct SSlot {
        uint32_t check;    // Check of the name's hash
        uint32_t position; // kEmpty: a free slot
    };
    static constexpr uint32_t kEmpty = UINT32_MAX;

    static uint32_t Check(uint64_t hash) { return static_cast<uint32_t>(hash ^ (hash >> 32)); }
    // The slot a hash's probe run starts at: its top bits after a multiplicative mix, since
    // the name hash's low bits depend only on the names' low bits.
    size_t Home(uint64_t hash) const { return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> m_shift); }
    bool HasRoomFor(size_t count) const { return count * 4 <= m_slots.size() * 3; }
    void Insert(uint64_t hash, uint32_t position) const {
        size_t i = Home(hash);
        while (m_slots[i].position != kEmpty)
            i = (i + 1) & m_mask;
        m_slots[i] = {Check(hash), position};
    }

    template <class NameAt> void Rebuild(size_t count, const NameAt& nameAt) const {
        // Cleared first: a rename noted while the names are read leaves the index stale.
        m_stale.store(false, std::memory_order_release);
        size_t size = 8;
        int bits = 3;
        while (size * 3 < count * 4 + 4) { // room for the entries and one free slot at least
            size *= 2;
            ++bits;
        }
        m_slots.assign(size, SSlot{0, kEmpty});
        m_mask = size - 1;
        m_shift = 64 - bits;
        for (size_t i = 0; i < count; ++i)
            Insert(HashName(nameAt(i)), static_cast<uint32_t>(i));
        m_count = count;
    }

    // Empty until the first Find; always a power of two long with a free slot once built.
    mutable std::vector<SSlot> m_slots;
    mutable size_t m_mask = 0;
    mutable int m_shift = 64;
    mutable size_t m_count = 0;
    mutable std::atomic<bool> m_stale{true};
    std::atomic<uint64_t> m_generation{NextGeneration()};
};
