#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/timing.h"

// The document's timing groups: every channel of the Local connection sorted by its
// (Timing, Offset) pair, one group and one reading thread per pair. Groups are rebuilt,
// never edited: a rebuild marks every request stale, walks the channels (adding what is
// new, keeping what is unchanged) and sweeps what is still stale, so unchanged channels
// leave running groups untouched. A group whose channels all went keeps ticking empty;
// only ClearTimings and the destructor delete groups.
class CTimingManager {
public:
    CTimingManager();
    ~CTimingManager();
    CTimingManager(const CTimingManager&) = delete;
    CTimingManager& operator=(const CTimingManager&) = delete;

    // Regroups the Local connection's channels and starts every group that is not
    // running. Refused in safe mode.
    void RebuildTimingGroups();
    // Stops every group's thread (all at once); the groups and their requests stay.
    void StopAll();
    // Starts every group again.
    void StartAll();
    // Deletes every group (last first), stopping its thread.
    void ClearTimings();

    size_t GetGroupCount() const;
    // The groups in creation order (shared, so that a caller may look at one while the
    // manager changes).
    std::vector<std::shared_ptr<CTiming>> GetGroups() const;
    // Non-zero once a rebuild has set the groups up, until ClearTimings: timed acquisition
    // is in place (with no channel there may still be no group).
    int HasTimingGroups() const { return m_bGroups.load(); }
    uint32_t GetRebuildCount() const { return m_nRebuilds.load(); }

private:
    static void StopGroups(const std::vector<std::shared_ptr<CTiming>>& groups);

    mutable std::mutex m_lock; // guards the group array, never held while a thread stops
    std::vector<std::shared_ptr<CTiming>> m_groups;
    std::atomic<uint32_t> m_nRebuilds{0};
    std::atomic<int> m_bGroups{0};
};
