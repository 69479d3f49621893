// A logging set's intake and write cycle, next to a plain ring append in the same run:
//   - Intake: QueuePoint of one converted point (a copy into a reused point, one queue
//     push), and the allocations per point once warm;
//   - Cycle: ten channels, points queued, filed and turned into aligned rows by one write
//     cycle, per point;
//   - RingAppend: the same point's number and time written into a ring of doubles.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "document/control_doc.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "logging/logging.h"

namespace {
// Allocations per queued point in the last Intake run.
double g_allocationsPerPoint = -1;
} // namespace

namespace {

constexpr int kChannels = 10;
constexpr int kPointsPerBatch = 1000;

const std::vector<std::string>& ChannelNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (int i = 0; i < kChannels; ++i)
            made.push_back("Chan" + std::to_string(i));
        return made;
    }();
    return names;
}

// A running set of ten channels whose writer thread never wakes by itself.
struct SBenchSet {
    SBenchSet() {
        set.EditSettings([](SLoggingSettings& s) {
            s.RefreshRate = 0;
            s.ExcelTime = 0;
            s.LoggingMethod = "rows only"; // the rows are built, no writer takes them
        });
        for (const std::string& name : ChannelNames()) {
            CChannelSpecifier spec;
            spec.SetText("AddChannel(\"" + name + "\")");
            CValue result;
            std::string error;
            set.GetMember(spec, result, error);
        }
        set.Start();
    }
    ~SBenchSet() { set.StopThreads(); }
    CControlDoc doc;
    CLogging set;
};

void RingAppend(benchmark::State& state) {
    std::vector<double> ring(2 * 16384);
    uint32_t slot = 0;
    double time = 1.0e9;
    for (auto _ : state) {
        for (int i = 0; i < kPointsPerBatch; ++i) {
            time += 0.001;
            ring[2 * slot] = time;
            ring[2 * slot + 1] = time;
            slot = (slot + 1) % 16384;
        }
        benchmark::DoNotOptimize(ring.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointsPerBatch);
}
BENCHMARK(RingAppend);

void Intake(benchmark::State& state) {
    SBenchSet bench;
    CValue point;
    double time = 1.0e9;
    uint64_t allocations = 0;
    uint64_t points = 0;
    const auto batch = [&] {
        for (int i = 0; i < kPointsPerBatch; ++i) {
            time += 0.001;
            point.SetNumber(time, time);
            bench.set.QueuePoint(ChannelNames()[static_cast<size_t>(i % kChannels)], point);
        }
    };
    for (int warm = 0; warm < 20; ++warm) {
        batch();
        bench.set.FileQueuedPoints();
        std::string error;
        bench.set.WriteCycle(error);
    }
    for (auto _ : state) {
        const uint64_t before = g_allocations.load(std::memory_order_relaxed);
        batch();
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        points += kPointsPerBatch;
        state.PauseTiming();
        bench.set.FileQueuedPoints();
        std::string error;
        bench.set.WriteCycle(error); // keeps the buffers from growing
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPointsPerBatch);
    g_allocationsPerPoint = points ? static_cast<double>(allocations) / static_cast<double>(points) : 0;
    state.counters["allocs_per_point"] = g_allocationsPerPoint;
}
BENCHMARK(Intake);

void Cycle(benchmark::State& state) {
    SBenchSet bench;
    CValue point;
    double time = 1.0e9;
    for (auto _ : state) {
        for (int i = 0; i < kPointsPerBatch; ++i) {
            // Ten channels read at the same instants: aligned rows of ten cells.
            if (i % kChannels == 0) time += 0.001;
            point.SetNumber(time, time);
            bench.set.QueuePoint(ChannelNames()[static_cast<size_t>(i % kChannels)], point);
        }
        bench.set.FileQueuedPoints();
        std::string error;
        bench.set.WriteCycle(error);
        benchmark::DoNotOptimize(bench.set.GetRows().Values.data());
    }
    state.SetItemsProcessed(state.iterations() * kPointsPerBatch);
}
BENCHMARK(Cycle);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("Intake", 1, "RingAppend", 1, "QueuePoint / ring append, per point");
        r.Ratio("Cycle", 1, "RingAppend", 1, "queue, file and one aligned write cycle / ring append, per point");
        const double intake = r.Seconds("Intake") / kPointsPerBatch;
        const double cycle = r.Seconds("Cycle") / kPointsPerBatch;
        if (intake > 0 && cycle > 0)
            printf("\nAbsolute: QueuePoint %.0f ns (%.2f million points/s), through a write cycle %.0f ns "
                   "(%.2f million points/s); allocations per queued point once warm %.4f\n",
                   intake * 1e9, 1e-6 / intake, cycle * 1e9, 1e-6 / cycle,
                   g_allocationsPerPoint);
    });
    return RunWithRatios(argc, argv, reporter);
}
