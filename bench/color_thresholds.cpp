// Colouring by value as a surface graph does for each of its cells: the free lookup over a
// list of colour entries, with and without interpolation, and a colour table's lookup,
// next to the same threshold walk over a plain array of numbers in the same run. The
// lookups also report their heap allocations ("allocs" per iteration).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "components/color_thresholds.h"
#include "components/colors.h"

namespace {

// One benchmark iteration colours this many cells, so a reported time or allocation figure covers
// 10000 lookups, not one.
constexpr int kCells = 10000;
constexpr int kEntries = 8;

// Thresholds 0, 10, ... 70 in colours that differ in every byte.
uint32_t EntryColor(int i) { return static_cast<uint32_t>(0x203040 * (i + 1)) & 0xFFFFFF; }

// Since 37 and 800 share no factor, each run of 800 cells visits all 800 residues in scattered
// order: cell 0 gives -2.5, cell 1 gives 1.2. Some values fall below the first threshold and some
// above the last, so both ends of the walk are exercised.
std::vector<double> SurfaceValues() {
    std::vector<double> values(kCells);
    for (int i = 0; i < kCells; ++i) values[i] = (i * 37 % 800) / 10.0 - 2.5; // -2.5 .. 77.4
    return values;
}

// The entries are heap objects added in ascending threshold order; Lookup deletes its own once it
// has reported.
void FillEntries(CTypedObArray<CColors>& list) {
    for (int i = 0; i < kEntries; ++i) list.push_back(new CColors(EntryColor(i), i * 10.0));
}

void ReportAllocations(benchmark::State& state, uint64_t before) {
    // The difference is divided by the iteration count, so one allocation per lookup would show as
    // 10000.
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(t_allocations - before),
                                                  benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kCells);
}

void Lookup(benchmark::State& state, int interpolate) {
    CTypedObArray<CColors> list;
    FillEntries(list);
    const std::vector<double> values = SurfaceValues();
    // Taken after the list and values are built, so their allocations stay out of the count.
    const uint64_t before = t_allocations;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (double v : values) sum += LookupColorForValue(v, list, interpolate);
        benchmark::DoNotOptimize(sum);
    }
    ReportAllocations(state, before);
    DeleteAllObjects(list);
}

void BM_LookupInterpolated(benchmark::State& state) { Lookup(state, 1); }
void BM_LookupSteps(benchmark::State& state) { Lookup(state, 0); }

void BM_TableColorForValue(benchmark::State& state) {
    CMultiColors table;
    // Drops whatever entries a new table starts with, so that it holds the same eight as the other
    // benchmarks.
    DeleteAllObjects(table.m_colors);
    FillEntries(table.m_colors);
    const std::vector<double> values = SurfaceValues();
    const uint64_t before = t_allocations;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (double v : values) sum += table.GetColorForValue(v, 0xFFFFFF);
        benchmark::DoNotOptimize(sum);
    }
    ReportAllocations(state, before);
}

// The reference: the same walk and interpolation over a plain array.
struct SPlainEntry {
    double threshold;
    uint32_t color;
};

// Needs at least one entry and ascending thresholds. The comparison is strict, so between two
// entries v lies above low and at most at high: the divisor is positive and a value equal to a
// threshold gets that entry's exact colour. For 12, the walk stops at i = 2, t is 0.2, and
// 0x406080 and 0x6090C0 blend to 0x46698C.
uint32_t PlainColor(const SPlainEntry* entries, int count, double v) {
    int i = 0;
    while (i < count && v > entries[i].threshold) ++i;
    if (i == 0) return entries[0].color;
    if (i == count) return entries[count - 1].color;
    const SPlainEntry& low = entries[i - 1];
    const SPlainEntry& high = entries[i];
    const double t = (v - low.threshold) / (high.threshold - low.threshold);
    uint32_t color = 0;
    for (int shift : {0, 8, 16}) {
        const double from = (low.color >> shift) & 0xFF;
        const double to = (high.color >> shift) & 0xFF;
        // The blend is done in double because a byte may fall from one entry to the next, as the
        // top one does from 0xE1 to 0x01 at the last step; the cast drops the fraction, so 140.8
        // becomes 140.
        color |= (static_cast<uint32_t>(static_cast<int64_t>(from + (to - from) * t)) & 0xFF) << shift;
    }
    return color;
}

void BM_PlainArrayWalk(benchmark::State& state) {
    SPlainEntry entries[kEntries];
    for (int i = 0; i < kEntries; ++i) entries[i] = {i * 10.0, EntryColor(i)};
    const std::vector<double> values = SurfaceValues();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (double v : values) sum += PlainColor(entries, kEntries, v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}

BENCHMARK(BM_LookupInterpolated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableColorForValue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainArrayWalk)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_LookupInterpolated", 1, "BM_PlainArrayWalk", 1, "free lookup, interpolated / plain array walk");
        // The reference interpolates here too, so this ratio sets a lookup without blending
        // against a walk with it.
        r.Ratio("BM_LookupSteps", 1, "BM_PlainArrayWalk", 1, "free lookup, steps / plain array walk");
        r.Ratio("BM_TableColorForValue", 1, "BM_PlainArrayWalk", 1, "colour table's lookup / plain array walk");
    });
    return RunWithRatios(argc, argv, reporter);
}
