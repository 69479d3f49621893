#include "devices/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "core/alert.h"
#include "core/clock.h"
#include "core/string_table.h"
#include "core/thread_services.h"
#include "devices/data_acquire.h"
#include "document/control_doc.h"
#include "document/document_access.h"

namespace {

// "Channel Error Timing = %.2f, Offset = %.2f: "
constexpr int kIdsTimingPrefix = 60997;
constexpr double kLagLimit = 10.0;

std::atomic<double> g_lagLimit{kLagLimit};

template <class... Args> std::string Format(const char* pattern, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

// A grid that never advances would make the loop run with a due time that does not move:
// a Timing below 0 counts as 0, and a grid that is not a number has no points at all.
bool HasGrid(double timing, double offset) {
    return std::isfinite(timing) && std::isfinite(offset) && timing > 0;
}

} // namespace

size_t CTimingData::Hash() const {
    size_t hash = std::hash<std::string>()(channelName);
    for (const size_t part : {std::hash<std::string>()(specifier), size_t(uint32_t(deviceId)), size_t(deviceNumber),
                              size_t(uint32_t(ioType)), size_t(channel)})
        hash = hash * 1099511628211ull ^ part;
    return hash;
}

bool CTimingGrid::HasPoints() const {
    return HasGrid(m_timing, m_offset) && std::isfinite(m_origin);
}

void CTimingGrid::SkipPast(double now) {
    const double index = std::floor((now - m_origin - m_offset) / m_timing) + 1.0;
    if (std::isfinite(index)) m_index = index;
    // Rounding may leave the point at or before `now` (always so where Timing is below the
    // resolution of a double at this time): step on by whole steps, each twice the last,
    // until it lies after `now`. A grid that overflows ends at an infinite due time.
    for (double step = 1; Due() <= now; step *= 2)
        m_index += step;
}

void CTimingGrid::Advance(double now) {
    const double due = Due();
    m_index += 1;
    if (!(Due() > due)) SkipPast(now);
}

bool CTiming::SRun::Work(int32_t from) {
    return stage.compare_exchange_strong(from, kWorking);
}

bool CTiming::SRun::Withdraw() {
    for (int32_t from : {int32_t(kNotBegun), int32_t(kAtRest)})
        if (stage.compare_exchange_strong(from, kWithdrawn)) return true;
    return false;
}

CTiming::CTiming() {
    // A changed "MaxSpinTime" entry takes effect with the groups of the next rebuild.
    ReadMaxSpinTime();
}

CTiming::~CTiming() {
    Stop();
    // The requests go here, on the thread that takes the group down, rather than with the
    // shared block's last holder, which may be the stopped thread on its way out: its many
    // frees would contend for the allocator with whatever this thread does next (the
    // allocations of a document being opened). A thread that did not stop sees the count
    // of changes move and copies the empty list. (Each timing thread's own copy, made only
    // when the requests change, goes with the thread.)
    CSingleLock lock(&m_shared->lock, true);
    std::vector<CTimingData>().swap(m_shared->requests);
    decltype(m_shared->index)().swap(m_shared->index);
    m_shared->generation.fetch_add(1, std::memory_order_release);
}

void CTiming::Start() {
    std::lock_guard control(m_control);
    if (m_run && m_run->flag.load() != 0) return;
    auto run = std::make_shared<SRun>();
    m_run = run;
    const std::shared_ptr<SShared> shared = m_shared;
    const double timing = m_dTiming;
    const double offset = m_dOffset;
    auto thread = CWorkerThread::Create([shared, run, timing, offset] {
        return TimingThreadProc(shared, run, timing, offset);
    }, THREAD_PRIORITY_HIGHEST, true);
    {
        std::lock_guard guard(shared->threadLock);
        shared->thread.Set(thread);
    }
    thread->Resume();
}

void CTiming::Stop() {
    EndStop(BeginStop(), StopThreadDeadline());
}

std::shared_ptr<CWorkerThread> CTiming::BeginStop() {
    std::lock_guard control(m_control);
    if (!m_run) return nullptr;
    m_run->flag.store(0);
    if (m_run->Withdraw()) {
        // Only this run's thread can be there: a Start waits for this lock.
        std::lock_guard guard(m_shared->threadLock);
        m_shared->thread.Clear();
        return nullptr;
    }
    return WakeThreadToStop(m_shared->thread);
}

void CTiming::EndStop(const std::shared_ptr<CWorkerThread>& thread, std::chrono::steady_clock::time_point deadline) {
    AwaitThreadStop(thread, m_shared->thread, deadline);
    std::lock_guard guard(m_shared->threadLock);
    // Only the thread this stop was for: a Start in between may have put a new one there.
    if (m_shared->thread.Get() == thread) m_shared->thread.Clear();
}

void CTiming::SetTimingOffset(double timing, double offset) {
    Stop();
    std::lock_guard control(m_control);
    m_dTiming = timing;
    m_dOffset = offset;
}

void CTiming::GetTimingOffset(double& timing, double& offset) const {
    std::lock_guard control(m_control);
    timing = m_dTiming;
    offset = m_dOffset;
}

void CTiming::AddTimingData(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                            const std::string& specifier, const std::string& channelName) {
    std::vector<CTimingData> requests{{deviceId, deviceNumber, ioType, channel, specifier, channelName, 0}};
    AddTimingRequests(requests);
}

void CTiming::AddTimingRequests(std::vector<CTimingData>& added) {
    CSingleLock lock(&m_shared->lock, true);
    auto& requests = m_shared->requests;
    requests.reserve(requests.size() + added.size());
    m_shared->index.reserve(requests.size() + added.size());
    const size_t before = requests.size();
    for (CTimingData& request : added) {
        const size_t hash = request.Hash();
        // Requests are unique, so at most one candidate is equal.
        bool found = false;
        const auto [first, last] = m_shared->index.equal_range(hash);
        for (auto it = first; it != last && !found; ++it) {
            if (!requests[it->second].SameRequest(request)) continue;
            requests[it->second].stale = 0;
            found = true;
        }
        if (found) continue;
        request.stale = 0;
        requests.push_back(std::move(request));
        m_shared->index.emplace(hash, static_cast<uint32_t>(requests.size() - 1));
    }
    if (requests.size() != before) m_shared->generation.fetch_add(1, std::memory_order_release);
}

void CTiming::MarkAllStale() {
    CSingleLock lock(&m_shared->lock, true);
    for (CTimingData& request : m_shared->requests)
        request.stale = 1;
}

void CTiming::RemoveStale() {
    CSingleLock lock(&m_shared->lock, true);
    auto& requests = m_shared->requests;
    const auto kept = std::remove_if(requests.begin(), requests.end(),
                                     [](const CTimingData& request) { return request.stale != 0; });
    if (kept == requests.end()) return;
    requests.erase(kept, requests.end());
    m_shared->generation.fetch_add(1, std::memory_order_release);
    m_shared->index.clear();
    for (size_t i = 0; i < requests.size(); ++i)
        m_shared->index.emplace(requests[i].Hash(), static_cast<uint32_t>(i));
}

std::vector<CTimingData> CTiming::GetRequests() const {
    CSingleLock lock(&m_shared->lock, true);
    return m_shared->requests;
}

int CTiming::IsRunning() const {
    std::lock_guard control(m_control);
    return m_run ? m_run->flag.load() : 0;
}

bool CTiming::HasThread() const {
    return !m_shared->thread.IsEmpty();
}

std::shared_ptr<CWorkerThread> CTiming::GetThread() const {
    return m_shared->thread.Get();
}

void CTiming::SetLagLimitForTesting(double seconds) {
    g_lagLimit.store(seconds);
}

uint32_t CTiming::TimingThreadProc(const std::shared_ptr<SShared>& shared, const std::shared_ptr<SRun>& run,
                                   double timing, double offset) {
    if (!run->Work(SRun::kNotBegun)) return 0;
    try {
        CControlDoc* doc = nullptr;
        if (!GetDocument(doc)) {
            EndThread(*shared);
            return 0;
        }
        try {
            CTimingGrid grid(doc->m_dTimeOrigin, timing, offset);
            const bool ticking = grid.HasPoints();
            if (ticking) grid.SkipPast(GetClockTime());
            // Kept for the thread's whole life, so that every alert a device raises while this
            // group reads names the group.
            SetThreadErrorPrefix(FormatStringResource(kIdsTimingPrefix, {timing, offset}));
            bool readDevices = false;
            while (ticking && run->flag.load() != 0) {
                try {
                    if (!readDevices) run->stage.store(SRun::kAtRest);
                    WaitUntilTime(grid.Due(), run->flag);
                    if (!readDevices && !run->Work(SRun::kAtRest)) break;
                    const double now = GetClockTime();
                    if (now > grid.Due() + g_lagLimit.load()) {
                        // Catching up point by point would only queue more late reads.
                        grid.SkipPast(now);
                        PostAlert(Format("C1038 Timing lag, data acquisition stalled.  Resetting. Timing: %.3f, "
                                         "Offset: %.3f",
                                         timing, offset));
                    }
                    if (run->flag.load() != 0) {
                        readDevices = true;
                        DoIO(*shared, run->flag, timing);
                    }
                } catch (...) {
                    PostAlert("Unknown error in Timing loop.  Loop still running.");
                }
                grid.Advance(GetClockTime());
            }
        } catch (...) {
            PostAlert(Format("Unknown error in Channel Timing loop: %.03f.  Acquisition stopped.", timing));
        }
        EndThread(*shared);
    } catch (...) {
        PostAlert("Unknown error in timing thread.  Thread stopped.");
    }
    return 0;
}

void CTiming::DoIO(SShared& shared, const std::atomic<int32_t>& run, double timing) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    CDataAcquire& acquire = doc->GetDataAcquire();
    // The requests are copied only after a rebuild changed them, in one hold of the lock,
    // into a copy the thread keeps; a warm tick takes no lock and copies no texts, and the
    // lock is never held while a device works. A change a rebuild makes during a tick is
    // read the next tick. The run flag is read before every call into the document: a stop
    // clears it before it waits, and a thread that a device kept past the stop (and was
    // left running on its own) must not touch a document that may have been freed
    // meanwhile, so a stopped tick ends at once.
    struct SKnown {
        const SShared* shared = nullptr;
        uint64_t generation = 0;
        std::vector<CTimingData> requests;
    };
    thread_local SKnown known;
    if (known.shared != &shared || known.generation != shared.generation.load(std::memory_order_acquire)) {
        CSingleLock lock(&shared.lock, true);
        known.requests = shared.requests;
        known.generation = shared.generation.load(std::memory_order_relaxed);
        known.shared = &shared;
    }
    for (const CTimingData& request : known.requests) {
        if (run.load() == 0) return;
        acquire.AddRequest(request.deviceId, request.deviceNumber, request.ioType, request.channel, nullptr, timing,
                           nullptr, request.specifier, request.channelName);
    }
    if (run.load() == 0) return;
    acquire.EndGroupRead();
}
void CTiming::EndThread(SShared& shared) {
    {
        // Only this thread's own entry: a newer thread of the group may be there already.
        std::lock_guard guard(shared.threadLock);
        const auto current = shared.thread.Get();
        if (current && current->IsCurrentThread()) shared.thread.Clear();
    }
    ReleaseThreadObjects();
    ClearThreadErrorPrefix();
}
