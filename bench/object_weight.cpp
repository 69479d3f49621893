// What objects cost to hold and to make, measured in one run against a reference:
//
//   EmptyChannelBytes   heap bytes of an empty channel (10,000 of them made with new
//                       CChannel, counted by the allocator) next to the 1 KB goal and to
//                       sizeof(CChannel), the channel's own fields
//   ListedChannelBytes  heap bytes per channel of a channel list loaded from the archive
//                       of 1000 empty channels and looked up once, as an opened document
//                       holds them (the channel with its list slot and name index entry),
//                       next to the goal
//   ValueLifetime       making a value holding one number and dropping it, against a
//                       std::vector<double> doing the same; also sizeof both
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "expr/value.h"
#include "platform/archive.h"

// --- Counting allocator: live heap bytes of the program ----------------------------------

namespace {
std::atomic<int64_t> g_liveBytes{0};
} // namespace

void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    g_liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    g_liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

constexpr double kGoalBytes = 1024;

void EmptyChannelBytes(benchmark::State& state) {
    constexpr int kChannels = 10000;
    double perChannel = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<CChannel>> channels;
        channels.reserve(kChannels);
        const int64_t before = g_liveBytes.load();
        for (int i = 0; i < kChannels; ++i)
            channels.push_back(std::make_unique<CChannel>());
        perChannel = static_cast<double>(g_liveBytes.load() - before) / kChannels;
        benchmark::DoNotOptimize(channels.data());
    }
    state.counters["bytes"] = perChannel;
    state.counters["goal_bytes"] = kGoalBytes;
    state.counters["ratio_to_goal"] = perChannel / kGoalBytes;
    state.counters["sizeof"] = sizeof(CChannel);
    state.counters["ratio_to_sizeof"] = perChannel / static_cast<double>(sizeof(CChannel));
}
BENCHMARK(EmptyChannelBytes)->Iterations(3);

void ListedChannelBytes(benchmark::State& state) {
    constexpr int kChannels = 1000;
    std::vector<uint8_t> bytes;
    {
        CChannelList source;
        for (int i = 0; i < kChannels; ++i) {
            CChannel settings;
            settings.Name = "Channel" + std::to_string(i);
            source.AddOrUpdateChannel(settings, "Local");
        }
        CArchive store;
        source.Serialize(store);
        bytes = store.TakeBytes();
    }
    double perChannel = 0;
    for (auto _ : state) {
        auto list = std::make_unique<CChannelList>();
        const int64_t empty = g_liveBytes.load();
        CArchive load(bytes.data(), bytes.size());
        const int64_t archive = g_liveBytes.load() - empty;
        list->Serialize(load);
        // A lookup builds the list's name index, as the first one in a document does.
        benchmark::DoNotOptimize(list->FindByName("Channel0"));
        perChannel = static_cast<double>(g_liveBytes.load() - empty - archive) / kChannels;
        benchmark::DoNotOptimize(list.get());
    }
    state.counters["bytes"] = perChannel;
    state.counters["goal_bytes"] = kGoalBytes;
    state.counters["ratio_to_goal"] = perChannel / kGoalBytes;
}
BENCHMARK(ListedChannelBytes)->Iterations(3);

// Median nanoseconds per call of f over seven runs of n calls.
template <class F> double MedianNs(F&& f, int n) {
    std::vector<double> runs;
    for (int run = 0; run < 7; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            f();
        runs.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                       n);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void ValueLifetime(benchmark::State& state) {
    double x = 1.5;
    const auto value = [&] {
        CValue v;
        v.SetNumber(x);
        benchmark::DoNotOptimize(&v);
    };
    const auto vector = [&] {
        std::vector<double> v;
        v.push_back(x);
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        value();
    const double ns = MedianNs(value, 200000);
    const double refNs = MedianNs(vector, 200000);
    state.counters["ns"] = ns;
    state.counters["ref_ns"] = refNs;
    state.counters["ratio"] = ns / refNs;
    state.counters["sizeof"] = sizeof(CValue);
    state.counters["ref_sizeof"] = sizeof(std::vector<double>);
}
BENCHMARK(ValueLifetime);

} // namespace
