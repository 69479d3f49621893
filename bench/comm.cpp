// Bytes per second through a loop-back port: a written block goes to the transport, comes
// back through the read thread into the ring, one listener call per byte, and is taken by
// a blocking Read. The reference moves the same block through a pipe with bare system
// calls (one write, reads until all is back) in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "bench/ratio_reporter.h"
#include "comm/comm_loop_back.h"
#include "core/object_registry.h"

namespace {

constexpr size_t kBlock = 4096;

void CountBytes(const std::string& text, int direction, CkvObject* owner) {
    if (direction == CCommBase::kDirectionReceived)
        reinterpret_cast<std::atomic<uint64_t>*>(owner)->fetch_add(text.size(), std::memory_order_relaxed);
}

void BM_LoopBackThroughRingToListenerAndRead(benchmark::State& state) {
    CObjectRegistry registry;
    CCommLoopBack port;
    port.SetTimeout(10000);
    std::atomic<uint64_t> heard{0};
    port.AddListener(&CountBytes, reinterpret_cast<CkvObject*>(&heard));
    if (!port.InitComm()) {
        state.SkipWithError("port did not open");
        return;
    }
    const std::string block(kBlock, 'x');
    std::string out;
    for (auto _ : state) {
        if (!port.Write(block, 0) || !port.Read(kBlock, out)) {
            state.SkipWithError("lost bytes");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    port.RemoveListener(&CountBytes, reinterpret_cast<CkvObject*>(&heard));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_LoopBackThroughRingToListenerAndRead)->UseRealTime();

void BM_PipeReference(benchmark::State& state) {
    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    const std::string block(kBlock, 'x');
    std::string out(kBlock, '\0');
    for (auto _ : state) {
        if (write(fds[1], block.data(), kBlock) != static_cast<ssize_t>(kBlock)) break;
        size_t got = 0;
        while (got < kBlock) {
            const ssize_t n = read(fds[0], out.data() + got, kBlock - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    close(fds[0]);
    close(fds[1]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_PipeReference)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_LoopBackThroughRingToListenerAndRead/real_time", kBlock, "BM_PipeReference/real_time", kBlock,
                "loop-back port (ring, listener, Read) per byte / pipe per byte");
    });
    return RunWithRatios(argc, argv, reporter);
}
