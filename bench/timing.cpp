// How well timing groups keep their grid: 1, 10 and 100 groups of one channel each, every
// 10 ms, for a few seconds, next to two reference loops measured in the same run with the
// same grids: a bare absolute-deadline clock_nanosleep loop, and the old wait (sleep half
// the remaining milliseconds, busy-wait once half is within 2 ms).
//
// Lateness is each read's time minus its own grid point origin + offset + k * timing (the
// first read fixes k; every later read belongs to the next point, so a late read shows its
// whole delay, not the delay modulo the interval). A missed read is a grid point due at
// least one interval before the stop that no read answered. CPU is the whole process's
// (getrusage RUSAGE_SELF, every thread) over the measuring time, per group, in per cent of
// one core. The stop column is how long stopping all groups took.
//
// The old wait runs at normal priority here: at real-time priority it would starve the
// machine the benchmark shares.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/clock.h"
#include "devices/device.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "platform/install_folder.h"

namespace {

constexpr int32_t kDeviceId = 77;
constexpr double kTiming = 0.01;
constexpr double kRunSeconds = 4.0;

// A private configuration and installation folder, so that the benchmark neither reads
// nor changes the user's; the program needs one device file to start.
struct SFolder {
    SFolder() {
        char pattern[] = "/tmp/kv_bench_timing_XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "/tmp";
        setenv("KELVARA_CONFIG", (path + "/config").c_str(), 1);
        std::filesystem::create_directories(path + "/install");
        std::ofstream(path + "/install/bench.dds") << "; no device\n";
        SetInstallationFolder(path + "/install/");
    }
    ~SFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void WaitOut(double seconds) {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, std::chrono::duration<double>(seconds), [] { return false; });
}

// The read times of each channel; each channel's list is written by its one reading
// thread only and read once every thread has stopped.
struct SReads {
    SReads(int channels, double origin) : origin(origin), times(static_cast<size_t>(channels)) {
        for (auto& list : times)
            list.reserve(static_cast<size_t>(kRunSeconds / kTiming) + 1000);
    }
    double Offset(size_t channel) const { return kTiming * static_cast<double>(channel) / times.size(); }
    double Point(size_t channel, double k) const { return origin + k * kTiming + Offset(channel); }

    double origin;
    std::vector<std::vector<double>> times;
};

struct SResult {
    double p50Us = 0, p99Us = 0, maxUs = 0;
    double reads = 0, missed = 0;
    double cpuPerGroup = 0; // per cent of one core
    double stopMs = 0;
};

SResult Summarise(const SReads& reads, double startTime, double stopTime, double cpuSeconds, double wallSeconds) {
    SResult result;
    std::vector<double> lateUs;
    for (size_t c = 0; c < reads.times.size(); ++c) {
        const std::vector<double>& times = reads.times[c];
        const double lastDue = std::floor((stopTime - kTiming - reads.origin - reads.Offset(c)) / kTiming);
        if (times.empty()) {
            const double first = std::floor((startTime - reads.origin - reads.Offset(c)) / kTiming) + 1;
            result.missed += std::max(0.0, lastDue - first + 1);
            continue;
        }
        const double k0 = std::floor((times[0] - reads.origin - reads.Offset(c)) / kTiming);
        // Only what came before the stop answers a grid point.
        size_t answered = 0;
        for (; answered < times.size() && times[answered] <= stopTime; ++answered)
            lateUs.push_back((times[answered] - reads.Point(c, k0 + static_cast<double>(answered))) * 1e6);
        result.missed += std::max(0.0, lastDue - k0 + 1 - static_cast<double>(answered));
        result.reads += static_cast<double>(answered);
    }
    if (!lateUs.empty()) {
        std::sort(lateUs.begin(), lateUs.end());
        auto at = [&](double fraction) {
            return lateUs[static_cast<size_t>(fraction * static_cast<double>(lateUs.size() - 1))];
        };
        result.p50Us = at(0.5);
        result.p99Us = at(0.99);
        result.maxUs = lateUs.back();
    }
    result.cpuPerGroup = 100.0 * cpuSeconds / wallSeconds / static_cast<double>(reads.times.size());
    return result;
}

// --- the program's timing groups ------------------------------------------------------------

class CRecordingDevice : public CDevice {
public:
    explicit CRecordingDevice(SReads& reads) : CDevice("Lateness", kDeviceId), m_reads(reads) {}

    void AddRequest(int32_t, uint32_t, int32_t, uint32_t channel, CValue*, double, CValue*,
                    const std::string&, const std::string&) override {
        const double now = GetClockTime();
        if (channel < m_reads.times.size()) m_reads.times[channel].push_back(now);
    }

private:
    SReads& m_reads;
};

SResult RunGroups(int groups) {
    CControlDoc doc;
    doc.OnNewDocument();
    CConnection* local = nullptr;
    doc.GetConnectionList().FindConnection("Local", local);
    if (!local) return {};
    SReads reads(groups, doc.m_dTimeOrigin);
    // Distinct offsets spread over the interval give each channel its own group.
    for (int i = 0; i < groups; ++i) {
        CChannel channel;
        channel.Name = std::to_string(i);
        channel.Name.insert(0, 1, 'C');
        channel.DeviceId = kDeviceId;
        channel.Channel = static_cast<uint32_t>(i);
        channel.Timing = kTiming;
        channel.Offset = reads.Offset(static_cast<size_t>(i));
        local->GetChannelList().AddOrUpdateChannel(channel, "Local");
    }
    doc.GetDataAcquire().GetDeviceList().AddDevice(std::make_unique<CRecordingDevice>(reads));

    const double cpuBefore = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const double startTime = GetClockTime();
    doc.GetTimingManager().RebuildTimingGroups();
    WaitOut(kRunSeconds);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double stopTime = GetClockTime();
    const auto stopStart = std::chrono::steady_clock::now();
    doc.GetTimingManager().ClearTimings();
    const double stopMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopStart).count();
    SResult result = Summarise(reads, startTime, stopTime, cpu, wall);
    result.stopMs = stopMs;
    return result;
}

// --- the reference loops --------------------------------------------------------------------

// A bare loop: one absolute-deadline sleep per grid point, at normal priority, with the
// same least timer slack the program's timing threads use.
void BareLoop(SReads& reads, size_t channel, const std::atomic<bool>& run) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const double programAtStart = GetClockTime();
    const int64_t monotonicAtStart = MonotonicNs();
    double k = std::floor((programAtStart - reads.origin - reads.Offset(channel)) / kTiming) + 1;
    while (run.load(std::memory_order_relaxed)) {
        const int64_t deadline =
            monotonicAtStart + std::llround((reads.Point(channel, k) - programAtStart) * 1e9);
        const timespec until{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        reads.times[channel].push_back(GetClockTime());
        k += 1;
    }
}

// The old wait: sleep half the remaining time in whole milliseconds (a second at most),
// busy-wait once half the remaining time is 2 ms or less.
void HalfSleepSpinLoop(SReads& reads, size_t channel, const std::atomic<bool>& run) {
    constexpr int kMaxSpinMs = 2;
    double k = std::floor((GetClockTime() - reads.origin - reads.Offset(channel)) / kTiming) + 1;
    while (run.load(std::memory_order_relaxed)) {
        const double target = reads.Point(channel, k);
        double now = GetClockTime();
        while (now < target && run.load(std::memory_order_relaxed)) {
            const int64_t half = static_cast<int64_t>(std::min(1e9, std::trunc((target - now) * 500.0)));
            if (half > 1000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            else if (half > kMaxSpinMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(half));
            now = GetClockTime();
        }
        reads.times[channel].push_back(GetClockTime());
        k += 1;
    }
}

SResult RunLoops(int groups, void (*loop)(SReads&, size_t, const std::atomic<bool>&)) {
    SReads reads(groups, std::ceil(GetClockTime()));
    std::atomic<bool> run{true};
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const double startTime = GetClockTime();
    std::vector<std::thread> threads;
    for (int i = 0; i < groups; ++i)
        threads.emplace_back(loop, std::ref(reads), static_cast<size_t>(i), std::cref(run));
    WaitOut(kRunSeconds);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double stopTime = GetClockTime();
    const auto stopStart = std::chrono::steady_clock::now();
    run.store(false);
    for (std::thread& thread : threads)
        thread.join();
    SResult result = Summarise(reads, startTime, stopTime, cpu, wall);
    result.stopMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopStart).count();
    return result;
}

// --- benchmarks -----------------------------------------------------------------------------

std::map<std::pair<std::string, int>, SResult>& Results() {
    static std::map<std::pair<std::string, int>, SResult> results;
    return results;
}

void Report(benchmark::State& state, const SResult& r) {
    state.counters["reads"] = r.reads;
    state.counters["missed"] = r.missed;
    state.counters["late_p50_us"] = r.p50Us;
    state.counters["late_p99_us"] = r.p99Us;
    state.counters["late_max_us"] = r.maxUs;
    state.counters["cpu_pct_per_group"] = r.cpuPerGroup;
    state.counters["stop_ms"] = r.stopMs;
}

void Measure(benchmark::State& state, const std::string& kind) {
    static SFolder folder;
    const int groups = static_cast<int>(state.range(0));
    SResult result;
    for (auto _ : state) {
        if (kind == "bare_nanosleep")
            result = RunLoops(groups, BareLoop);
        else if (kind == "half_sleep_spin")
            result = RunLoops(groups, HalfSleepSpinLoop);
        else
            result = RunGroups(groups);
    }
    Results()[{kind, groups}] = result;
    Report(state, result);
    if (kind != "timing_groups") return;
    // Ratios to the references of the same run (registered to run first).
    const SResult& bare = Results()[{"bare_nanosleep", groups}];
    const SResult& old = Results()[{"half_sleep_spin", groups}];
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    state.counters["p99_x_bare"] = ratio(result.p99Us, bare.p99Us);
    state.counters["cpu_x_bare"] = ratio(result.cpuPerGroup, bare.cpuPerGroup);
    state.counters["cpu_x_old"] = ratio(result.cpuPerGroup, old.cpuPerGroup);
}

const bool g_registered = [] {
    for (int groups : {1, 10, 100})
        for (const char* kind : {"bare_nanosleep", "half_sleep_spin", "timing_groups"})
            benchmark::RegisterBenchmark(std::string("Timing/").append(kind).c_str(), Measure, std::string(kind))
                ->Arg(groups)
                ->ArgName("groups")
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
