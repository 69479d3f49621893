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
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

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
        int found = -1;
        const auto [first, last] = m_positions.equal_range(HashName(wanted));
        for (auto it = first; it != last; ++it) {
            const auto position = static_cast<int>(it->second);
            if ((found < 0 || position < found) && static_cast<size_t>(position) < count &&
                IsSameName(nameAt(static_cast<size_t>(position)), wanted))
                found = position;
        }
        return found;
    }

    // An entry appended at the given position (the list's new last). Caller holds the lock.
    void Added(std::string_view name, size_t position) {
        NewGeneration();
        if (m_stale.load(std::memory_order_acquire) || position != m_count) {
            Invalidate();
            return;
        }
        m_positions.emplace(HashName(name), static_cast<uint32_t>(position));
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

    template <class NameAt> void Rebuild(size_t count, const NameAt& nameAt) const {
        // Cleared first: a rename noted while the names are read leaves the index stale.
        m_stale.store(false, std::memory_order_release);
        m_positions.clear();
        m_positions.reserve(count);
        for (size_t i = 0; i < count; ++i)
            m_positions.emplace(HashName(nameAt(i)), static_cast<uint32_t>(i));
        m_count = count;
    }

    mutable std::unordered_multimap<uint64_t, uint32_t> m_positions;
    mutable size_t m_count = 0;
    mutable std::atomic<bool> m_stale{true};
    std::atomic<uint64_t> m_generation{NextGeneration()};
};
