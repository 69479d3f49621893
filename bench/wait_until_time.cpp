// How late WaitUntilTime returns for due times 1 ms to 100 ms ahead, and what the wait
// costs the waiting thread, next to a bare absolute-deadline clock_nanosleep to the same
// due times in the same run: the median, 99th percentile and worst lateness of each
// series in microseconds, the thread's CPU time per wait in microseconds, and the ratios.
#include <benchmark/benchmark.h>

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/clock.h"

namespace {

struct SSeries {
    double p50Us = 0, p99Us = 0, maxUs = 0, cpuUsPerWait = 0;
};

double ThreadCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The bare reference: one sleep to the due time, turned into a monotonic deadline.
void SleepUntil(double target) {
    const int64_t deadline = MonotonicNs() + std::llround((target - GetClockTime()) * 1e9);
    const timespec until{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

std::map<int, SSeries>& BareResults() {
    static std::map<int, SSeries> results;
    return results;
}

void Lateness(benchmark::State& state, int aheadMs, bool bare) {
    std::atomic<int32_t> run{1};
    std::vector<double> lateUs;
    lateUs.reserve(static_cast<size_t>(state.max_iterations));
    GetClockTime(); // the clock's one-time start is not part of the measure
    // The same timer slack for both series (WaitUntilTime asks for the least).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const double cpuBefore = ThreadCpuUs();
    for (auto _ : state) {
        const double target = GetClockTime() + aheadMs * 1e-3;
        if (bare)
            SleepUntil(target);
        else
            WaitUntilTime(target, run);
        lateUs.push_back((GetClockTime() - target) * 1e6);
    }
    const double cpuUs = ThreadCpuUs() - cpuBefore;
    std::sort(lateUs.begin(), lateUs.end());
    auto at = [&](double fraction) {
        const size_t index = static_cast<size_t>(fraction * static_cast<double>(lateUs.size() - 1));
        return lateUs[index];
    };
    SSeries series{at(0.5), at(0.99), lateUs.back(), cpuUs / static_cast<double>(lateUs.size())};
    state.counters["late_median_us"] = series.p50Us;
    state.counters["late_p99_us"] = series.p99Us;
    state.counters["late_max_us"] = series.maxUs;
    state.counters["cpu_us_per_wait"] = series.cpuUsPerWait;
    if (bare) {
        BareResults()[aheadMs] = series;
        return;
    }
    const SSeries& reference = BareResults()[aheadMs];
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    state.counters["p99_x_bare"] = ratio(series.p99Us, reference.p99Us);
    state.counters["cpu_x_bare"] = ratio(series.cpuUsPerWait, reference.cpuUsPerWait);
}

// Each series lasts about two seconds whatever its due time; the bare series of a due
// time runs just before WaitUntilTime's.
const bool g_registered = [] {
    for (int aheadMs : {1, 2, 5, 10, 20, 50, 100}) {
        for (bool bare : {true, false}) {
            const std::string name = std::string(bare ? "BareNanosleep" : "WaitUntilTime") +
                                     "/ahead_ms:" + std::to_string(aheadMs);
            benchmark::RegisterBenchmark(name.c_str(), Lateness, aheadMs, bare)
                ->Iterations(std::max(20, 2000 / aheadMs))
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
