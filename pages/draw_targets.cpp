/*
 * Keeps the process-wide list that turns a script's "DC" number into a context being drawn on.
 * Drawing code adds its context and removes it afterwards, normally through CActiveDrawTarget, and
 * look-ups in between go by id under the same mutex.
 */
#include "pages/draw_targets.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace {

struct SDrawTarget {
    CDC* dc;
    uint32_t id;
};

class CDrawTargetList {
public:
    CDrawTargetList() { m_entries.reserve(16); }

    uint32_t Add(CDC& dc) {
        std::lock_guard lock(m_mutex);
        uint32_t id = 0;
        // Entries of one context share an id, so it does not matter which match is kept.
        for (const SDrawTarget& entry : m_entries)
            if (entry.dc == &dc) id = entry.id;
        if (id == 0) {
            // Ids are never handed out twice; 0 is skipped when the counter wraps.
            if (++m_lastId == 0) ++m_lastId;
            id = m_lastId;
        }
        m_entries.push_back({&dc, id});
        return id;
    }

    // With two nested registrations the first removal leaves an entry with the same id, so the
    // outer draw's number still works.
    void Remove(CDC& dc) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->dc == &dc) {
                m_entries.erase(it);
                return;
            }
    }

    CDC* Find(double number) {
        // Truncated toward zero; what no id can be (not a number, out of range) finds nothing.
        if (!(number >= 1.0 && number < 4294967296.0)) return nullptr;
        // 1.9 finds id 1, while 0.5 was refused above.
        const auto id = static_cast<uint32_t>(number);
        std::lock_guard lock(m_mutex);
        for (const SDrawTarget& entry : m_entries)
            if (entry.id == id) return entry.dc;
        return nullptr;
    }

private:
    std::mutex m_mutex;
    std::vector<SDrawTarget> m_entries;
    uint32_t m_lastId = 0;
};

CDrawTargetList& List() {
    static CDrawTargetList list;
    return list;
}

} // namespace

uint32_t AddActiveDrawTarget(CDC& dc) { return List().Add(dc); }

void RemoveActiveDrawTarget(CDC& dc) { List().Remove(dc); }

bool IsActiveDrawTarget(double dcNumber) { return List().Find(dcNumber) != nullptr; }

CDC* FindActiveDrawTarget(double dcNumber) { return List().Find(dcNumber); }
