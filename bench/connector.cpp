// QKV_addValue from several threads while the auto-flush task posts to a slow peer
// (each reply takes 0.2 s): the host's call must never wait for the network. Reference:
// the same record pushed into a mutex-guarded list bounded alike.
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "bench/ratio_reporter.h"
#include "connector/nubravor.h"
#include "connector/nubravor_impl.h"
#include "tests/connector/test_peer.h"

namespace {

constexpr int kThreads = 4;

void AddValue(benchmark::State& state) {
    if (state.thread_index() == 0) QKV_initConnection("svc", 80, "127.0.0.1", "bench");
    double value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(QKV_addValue("Tag", value += 1, 1.7e9, -1));
    if (state.thread_index() == 0) QKV_shutdown();
}
BENCHMARK(AddValue)->Threads(kThreads)->UseRealTime();

std::mutex g_lock;
std::list<nubravor::SValueRecord> g_queue;

void MutexList(benchmark::State& state) {
    double value = 0;
    for (auto _ : state) {
        std::list<nubravor::SValueRecord> node;
        node.push_back(nubravor::SValueRecord{"Tag", value += 1, 1.7e9, -1});
        std::lock_guard guard(g_lock);
        if (g_queue.size() >= 1000) g_queue.pop_front();
        g_queue.splice(g_queue.end(), node);
    }
}
BENCHMARK(MutexList)->Threads(kThreads)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The auto-flush task posts every 0.05 s; the peer answers each post after 0.2 s.
    CTestPeer peer(0.01, 0.2);
    (void)peer;
    CRatioReporter reporter([](const CRatioReporter& r) {
        const std::string threads = "/real_time/threads:" + std::to_string(kThreads);
        r.Ratio("AddValue" + threads, 1, "MutexList" + threads, 1,
                "QKV_addValue during slow posts / mutex-guarded list push");
    });
    return RunWithRatios(argc, argv, reporter);
}
