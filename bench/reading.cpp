// One reading of a channel of the simulated device as a timing group makes it: the request
// through the acquisition object, the device list and the plug-in device into the library,
// the end of the group read, the archived batch back through the store callback, and the
// store steps into the channel. The reference, measured in the same run, is the bare driver
// call: the same two exports of a second copy of the library whose store callback only takes
// the bytes. Both the plain channel (Wave) and one with a conversion (Noise) are read. The
// heap allocations per warm reading are counted, and the most of any case is printed
// with the ratios (a figure, not a check: a warm reading should make none). Each case is also read cold, as
// a timing thread reads after its sleep: before every reading (outside the measured time) a buffer larger
// than the last-level cache is written, so that the reading finds neither its data nor its pages' address
// translations cached; the bare driver call is measured cold the same way. The ratios (of medians over
// five repetitions unless --benchmark_repetitions says otherwise) are printed after the table.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "core/clock.h"
#include "core/object_registry.h"
#include "devices/data_acquire.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "platform/install_folder.h"
#include "plugins/shared/plugin_contract.h"

namespace {

constexpr int32_t kMockwellId = 8; // as the installed device file declares it

struct SChannel {
    const char* name;
    int32_t ioType;
    uint32_t number;
    const char* conversion;
};
// The example document's channels.
constexpr SChannel kWave{"Wave", 0, 2, "None"};
constexpr SChannel kNoise{"Noise", 6, 10, "Percent"};

std::string& Folder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/kv_bench_reading_XXXXXX";
        const std::string made = mkdtemp(pattern) ? pattern : "/tmp";
        setenv("KELVARA_CONFIG", (made + "/config").c_str(), 1);
        std::filesystem::create_directories(made + "/install");
        for (const char* file : {"Mockwell.so", "Mockwell.dds"})
            std::filesystem::copy_file(std::string(KV_PLUGIN_BUILD_DIR) + file, made + "/install/" + file);
        SetInstallationFolder(made + "/install/");
        return made;
    }();
    return folder;
}

// One document for the whole run with the two channels, read by no timing group (Timing 0),
// so that only the benchmark reads; never destroyed, so that no thread of it outlives the
// program's static objects.
CDataAcquire& Acquire() {
    static CDataAcquire* acquire = [] {
        Folder();
        new CObjectRegistry();
        auto* doc = new CControlDoc();
        doc->OnNewDocument();
        CConnection* local = nullptr;
        doc->GetConnectionList().FindConnection("Local", local);
        local->GetConversionList().Add("Percent", "Value * 10");
        for (const SChannel& made : {kWave, kNoise}) {
            CChannel channel;
            channel.Name = made.name;
            channel.DeviceId = kMockwellId;
            channel.DeviceNumber = 1;
            channel.IOType = made.ioType;
            channel.Channel = made.number;
            channel.Timing = 0;
            channel.strConversion = made.conversion;
            channel.HistoryLength = 600;
            local->GetChannelList().AddOrUpdateChannel(channel, "Local");
        }
        return &doc->GetDataAcquire();
    }();
    return *acquire;
}

double NewestValue(const char* name) {
    CConnection* local = nullptr;
    CControlDoc::Published()->GetConnectionList().FindConnection("Local", local);
    CChannel* channel = nullptr;
    local->GetChannelList().FindChannel(name, channel);
    return channel ? channel->History.GetNumber() : 0;
}

// The most heap allocations per warm reading of any run of any case.
double g_mostAllocationsPerRead = 0;

// Reads warm (every buffer at its size, the history full), then counts the heap
// allocations of the measured reads.
template <class F> void MeasureReads(benchmark::State& state, const F& read) {
    for (int i = 0; i < 100; ++i)
        read();
    const uint64_t before = t_allocations;
    for (auto _ : state)
        read();
    const double perRead = static_cast<double>(t_allocations - before) / static_cast<double>(state.iterations());
    state.counters["allocs_per_read"] = perRead;
    g_mostAllocationsPerRead = std::max(g_mostAllocationsPerRead, perRead);
}

// Larger than the last-level cache of the machines the program runs on.
constexpr size_t kEvictionBytes = size_t{64} << 20;
// Readings per cold run: each is preceded by writing the whole eviction buffer.
constexpr int kColdReads = 150;

// Writes the eviction buffer (a new value each time, so that no write can be skipped).
void EvictCaches() {
    static std::vector<unsigned char> buffer(kEvictionBytes);
    static unsigned char fill = 0;
    std::memset(buffer.data(), ++fill, buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
}

// Reads warm first, so that only the caches are cold, then evicts them before each measured read.
template <class F> void MeasureColdReads(benchmark::State& state, const F& read) {
    for (int i = 0; i < 100; ++i)
        read();
    for (auto _ : state) {
        state.PauseTiming();
        EvictCaches();
        state.ResumeTiming();
        read();
    }
}

// A reading through the document; `cold` evicts the caches before each.
void ReadThroughDocument(benchmark::State& state, const SChannel& channel, bool cold) {
    CDataAcquire& acquire = Acquire();
    const auto read = [&] {
        acquire.AddRequest(kMockwellId, 1, channel.ioType, channel.number, nullptr, 0.1, nullptr, "", channel.name);
        acquire.EndGroupRead();
    };
    if (cold)
        MeasureColdReads(state, read);
    else
        MeasureReads(state, read);
    if (NewestValue(channel.name) == 0) state.SkipWithError("no reading reached the channel");
}
BENCHMARK_CAPTURE(ReadThroughDocument, Wave, kWave, false);
BENCHMARK_CAPTURE(ReadThroughDocument, Noise, kNoise, false);
BENCHMARK_CAPTURE(ReadThroughDocument, ColdWave, kWave, true)->Iterations(kColdReads);
BENCHMARK_CAPTURE(ReadThroughDocument, ColdNoise, kNoise, true)->Iterations(kColdReads);

// The second copy of the library: its own instance of the simulated device, whose batches
// go nowhere.
struct SBareDriver {
    SBareDriver() {
        const std::string copy = Folder() + "/MockwellBare.so";
        std::filesystem::copy_file(std::string(KV_PLUGIN_BUILD_DIR) + "Mockwell.so", copy);
        library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        const auto startup = reinterpret_cast<KvStartupFn>(dlsym(library, "Startup"));
        appendRead2 = reinterpret_cast<KvAppendRead2Fn>(dlsym(library, "AppendRead2"));
        doRead = reinterpret_cast<KvDoReadFn>(dlsym(library, "DoRead"));
        if (startup) startup(Take, GetClockTime, GetClockNanoseconds, [](const char*) {});
    }
    static void Take(const void*, uint64_t length, int32_t) { bytes += length; }

    void* library = nullptr;
    KvAppendRead2Fn appendRead2 = nullptr;
    KvDoReadFn doRead = nullptr;
    static inline uint64_t bytes = 0;
};

void BareDriverCall(benchmark::State& state, const SChannel& channel, bool cold) {
    static SBareDriver driver;
    if (!driver.appendRead2 || !driver.doRead) {
        state.SkipWithError("the library copy could not be loaded");
        return;
    }
    const auto read = [&] {
        driver.appendRead2(kMockwellId, 1, channel.ioType, channel.number, 0, 0.1, 0, "", "", "", 0);
        driver.doRead();
    };
    if (cold)
        MeasureColdReads(state, read);
    else
        MeasureReads(state, read);
    if (SBareDriver::bytes == 0) state.SkipWithError("the driver handed no batch");
}
BENCHMARK_CAPTURE(BareDriverCall, Wave, kWave, false);
BENCHMARK_CAPTURE(BareDriverCall, Noise, kNoise, false);
BENCHMARK_CAPTURE(BareDriverCall, ColdWave, kWave, true)->Iterations(kColdReads);
BENCHMARK_CAPTURE(BareDriverCall, ColdNoise, kNoise, true)->Iterations(kColdReads);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("ReadThroughDocument/Wave", 1, "BareDriverCall/Wave", 1, "reading Wave through the document / bare driver call");
        r.Ratio("ReadThroughDocument/Noise", 1, "BareDriverCall/Noise", 1,
                "reading Noise (converted) through the document / bare driver call");
        // A run of fixed iterations is named with their number.
        const std::string cold = "/iterations:" + std::to_string(kColdReads);
        r.Ratio("ReadThroughDocument/ColdWave" + cold, 1, "BareDriverCall/ColdWave" + cold, 1,
                "cold reading Wave through the document / cold bare driver call");
        r.Ratio("ReadThroughDocument/ColdNoise" + cold, 1, "BareDriverCall/ColdNoise" + cold, 1,
                "cold reading Noise (converted) through the document / cold bare driver call");
        printf("  %-66s %8.2f\n", "heap allocations per warm reading (most of any run)", g_mostAllocationsPerRead);
    });
    return RunWithRatios(argc, argv, reporter);
}
