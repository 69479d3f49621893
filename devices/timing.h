#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/section_lock.h"
#include "platform/thread.h"

// One read request of a timing group, copied from one channel.
struct CTimingData {
    int32_t deviceId = 0;
    uint32_t deviceNumber = 0;
    int32_t ioType = 0;
    uint32_t channel = 0;
    std::string specifier;
    std::string channelName;
    // Set by a rebuild before it walks the channels; what is still set afterwards is swept.
    int32_t stale = 0;

    bool SameRequest(const CTimingData& other) const {
        return deviceId == other.deviceId && deviceNumber == other.deviceNumber && ioType == other.ioType &&
               channel == other.channel && specifier == other.specifier && channelName == other.channelName;
    }
    // Equal requests (SameRequest) hash alike.
    size_t Hash() const;
};

// The read grid of a timing group: the points origin + Offset + k * Timing for integer k.
// Each point is computed from its index, never by adding Timing to the last one, so no
// rounding error accumulates however long the group runs.
class CTimingGrid {
public:
    CTimingGrid(double origin, double timing, double offset) : m_origin(origin), m_timing(timing), m_offset(offset) {}

    // Whether the grid has points at all: Timing and Offset finite, Timing above 0.
    bool HasPoints() const;
    // The current point.
    double Due() const { return m_origin + m_index * m_timing + m_offset; }
    double Index() const { return m_index; }
    // Moves to the first point strictly after `now`.
    void SkipPast(double now);
    // Moves to the next point. Where Timing is too small for the next point to differ
    // from this one in a double, it moves by whole steps to the first point after `now`
    // instead, so that every tick still waits for a later time.
    void Advance(double now);

private:
    double m_origin;
    double m_timing;
    double m_offset;
    double m_index = 0; // a whole number; a double so that any grid's index fits
};

// A timing group: the channels that share one (Timing, Offset) pair, read by one
// thread that wakes on the grid origin + Offset + k * Timing of the document's time origin.
// At each tick the thread hands one read request per channel to the acquisition object
// and then ends the group read. The thread runs at the highest normal priority, never at
// real time: its exact wait needs none, and a device call at real time could starve the
// machine.
//
// The request array and the thread handle live in a block the thread shares, so a
// thread that had to be left running on its own never reaches freed memory: once its run
// flag is cleared, a thread coming back from a device call touches the document no more. Each run of
// the thread gets its own run flag for the same reason: starting the group again never
// revives a thread that was told to stop.
class CTiming {
public:
    CTiming();
    // Stops the thread as Stop does; the requests go with the group.
    ~CTiming();
    CTiming(const CTiming&) = delete;
    CTiming& operator=(const CTiming&) = delete;

    // Starts the thread unless the group is already meant to run (a group whose thread
    // ended by itself, as with Timing 0, stays as it is).
    void Start();
    // Clears the run flag, wakes the thread and waits for its end.
    void Stop();
    // Stop in two halves, so that many groups stop at once: BeginStop clears the run flag
    // and wakes the thread, answering the thread to wait for (null: none, or one withdrawn
    // before it touched the document or a device); EndStop waits for
    // that thread until the deadline, leaves it running on its own when it does not end
    // (see StopThreadWithApc), and forgets it.
    std::shared_ptr<CWorkerThread> BeginStop();
    void EndStop(const std::shared_ptr<CWorkerThread>& thread, std::chrono::steady_clock::time_point deadline);
    // Stops the thread, then takes the new grid.
    void SetTimingOffset(double timing, double offset);
    void GetTimingOffset(double& timing, double& offset) const;

    // Adds the request unless one equal in all six fields is there; an equal one loses
    // its stale mark.
    void AddTimingData(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                       const std::string& specifier, const std::string& channelName);
    // The same for each of the requests (moved from), under one hold of the lock.
    void AddTimingRequests(std::vector<CTimingData>& requests);
    void MarkAllStale();
    // Removes every request still marked stale.
    void RemoveStale();

    // Copies of the requests, in order.
    std::vector<CTimingData> GetRequests() const;
    // Non-zero while the group is meant to run (set by Start, cleared by Stop).
    int IsRunning() const;
    // Whether a thread of this group is alive now.
    bool HasThread() const;
    // The group's thread, or null.
    std::shared_ptr<CWorkerThread> GetThread() const;

    // The lag beyond which a late thread skips to the next grid point (10 s); tests
    // shorten it so that a stall need not last that long.
    static void SetLagLimitForTesting(double seconds);


private:
    struct SShared {
        mutable CSectionLock lock; // guards the requests and their index only
        std::vector<CTimingData> requests;
        // Positions in requests by Hash, so that a rebuild of many channels finds each one
        // at once; rebuilt whole when requests are removed.
        std::unordered_multimap<size_t, uint32_t> index;
        // Changed (under the lock) whenever requests are added or removed, so that the
        // thread copies them only then.
        std::atomic<uint64_t> generation{0};
        std::mutex threadLock; // guards the handle's replace-or-clear steps
        CThreadHandle thread;
    };
    // One run of the thread: its run flag, and how far the thread has gone, so that a stop
    // withdraws a thread that holds nothing of the document instead of waiting for the system
    // to schedule it only to see it end.
    struct SRun {
        enum : int32_t {
            kNotBegun,  // the system has not run the thread yet
            kAtRest,    // waiting for its first tick: it has read the document's time origin only
            kWorking,   // reading the document; or it has read from devices, which may have left
                        // objects for its end, so a stop waits for it from then on
            kWithdrawn, // a stop took it before it began or while at rest; it touches nothing more
        };
        std::atomic<int32_t> flag{1};
        std::atomic<int32_t> stage{kNotBegun};

        // The thread's side: from `from` to working; false when it was withdrawn.
        bool Work(int32_t from);
        // The stop's side: true when the thread was withdrawn (it need not be waited for).
        bool Withdraw();
    };

    static uint32_t TimingThreadProc(const std::shared_ptr<SShared>& shared, const std::shared_ptr<SRun>& run,
                                     double timing, double offset);
    static void DoIO(SShared& shared, const std::atomic<int32_t>& run, double timing);
    static void EndThread(SShared& shared);

    std::shared_ptr<SShared> m_shared = std::make_shared<SShared>();
    // Serialises Start and Stop, which may come from a rebuild and a stop at once.
    mutable std::mutex m_control;
    std::shared_ptr<SRun> m_run;
    double m_dTiming = 0;
    double m_dOffset = 0;
};
