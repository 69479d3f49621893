#include "devices/timing_manager.h"

#include <algorithm>
#include <cmath>

#include "channels/channel.h"
#include "core/thread_services.h"
#include "channels/channel_list.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_state.h"

namespace {
// Grid values compare exactly; a value that is not a number matches its like, so that such a
// channel does not get a new group at every rebuild.
bool SameGridValue(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}
} // namespace

CTimingManager::CTimingManager() = default;

CTimingManager::~CTimingManager() {
    ClearTimings();
}

void CTimingManager::RebuildTimingGroups() {
    if (IsSafeMode()) return;
    m_nRebuilds.fetch_add(1);
    m_bGroups.store(1);

    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) {
        for (const auto& group : GetGroups())
            group->MarkAllStale();
        return;
    }
    // The marks are set under the document lock too, so that two rebuilds at once cannot
    // sweep each other's requests.
    CSingleLock documentLock(&doc->GetConnectionList().GetLock(), true);
    for (const auto& group : GetGroups())
        group->MarkAllStale();
    CConnection* local = nullptr;
    if (!doc->GetConnectionList().FindConnection("Local", local)) return;

    // The channels' requests in list order, read in one pass, each put with the requests of
    // its grid (most channels share a few grids: the last one used is looked at first).
    struct SGrid {
        double timing;
        double offset;
        std::vector<CTimingData> requests;
    };
    std::vector<SGrid> grids;
    {
        CSingleLock connectionLock(&local->GetLock(), true);
        CChannelList& channels = local->GetChannelList();
        CSingleLock listLock(&channels.GetLock(), true);
        const size_t count = channels.GetCount();
        SGrid* last = nullptr;
        CChannel* channel = nullptr;
        for (int i = 0; channels.GetChannelAt(i, channel); ++i) {
            const double timing = channel->Timing;
            const double offset = channel->Offset;
            const auto same = [&](const SGrid& grid) {
                return SameGridValue(grid.timing, timing) && SameGridValue(grid.offset, offset);
            };
            if (!last || !same(*last)) {
                const auto known = std::find_if(grids.begin(), grids.end(), same);
                if (known != grids.end()) {
                    last = &*known;
                } else {
                    last = &grids.emplace_back(SGrid{timing, offset, {}});
                    // The first grid is usually the only one: room for every channel left.
                    if (grids.size() == 1) last->requests.reserve(count - static_cast<size_t>(i));
                }
            }
            last->requests.push_back({channel->DeviceId, channel->DeviceNumber, channel->IOType, channel->Channel,
                                      channel->strSpecifier, channel->Name, 0});
        }
    }

    // Each grid's requests go to its group at once: the group of that grid, or a new one.
    for (SGrid& grid : grids) {
        std::shared_ptr<CTiming> found;
        {
            std::lock_guard guard(m_lock);
            for (const auto& group : m_groups) {
                double groupTiming = 0;
                double groupOffset = 0;
                group->GetTimingOffset(groupTiming, groupOffset);
                if (SameGridValue(groupTiming, grid.timing) && SameGridValue(groupOffset, grid.offset)) {
                    found = group;
                    break;
                }
            }
        }
        if (found) {
            found->AddTimingRequests(grid.requests);
            continue;
        }
        auto group = std::make_shared<CTiming>();
        group->AddTimingRequests(grid.requests);
        group->SetTimingOffset(grid.timing, grid.offset);
        std::lock_guard guard(m_lock);
        m_groups.push_back(std::move(group));
    }

    for (const auto& group : GetGroups()) {
        group->RemoveStale();
        group->Start();
    }
}

void CTimingManager::StopAll() {
    StopGroups(GetGroups());
}

void CTimingManager::StopGroups(const std::vector<std::shared_ptr<CTiming>>& groups) {
    // Every thread is told first and all end together, within one grace for all: one at a
    // time, each stop would wait out the last thread's way out before the next began.
    std::vector<std::shared_ptr<CWorkerThread>> threads;
    threads.reserve(groups.size());
    for (const auto& group : groups)
        threads.push_back(group->BeginStop());
    const auto deadline = StopThreadDeadline();
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i]->EndStop(threads[i], deadline);
}

void CTimingManager::StartAll() {
    for (const auto& group : GetGroups())
        group->Start();
}

void CTimingManager::ClearTimings() {
    m_bGroups.store(0);
    std::vector<std::shared_ptr<CTiming>> doomed;
    {
        std::lock_guard guard(m_lock);
        doomed.swap(m_groups);
    }
    // All threads stop together first, outside the array's lock; then the groups go, last
    // first.
    StopGroups(doomed);
    while (!doomed.empty())
        doomed.pop_back();
}

size_t CTimingManager::GetGroupCount() const {
    std::lock_guard guard(m_lock);
    return m_groups.size();
}

std::vector<std::shared_ptr<CTiming>> CTimingManager::GetGroups() const {
    std::lock_guard guard(m_lock);
    return m_groups;
}
