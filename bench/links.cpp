// Objects per second through an instance link on loopback, from CLinkServer::SendToAll to
// CLinkClient::Receive: a plain heartbeat and a set-data command holding a 64 KB text
// value, in batches of 256 objects (below the 1024-slot rings, so nothing is dropped).
// The reference, measured in the same run, writes the same packet bytes from one thread
// over a bare loopback TCP connection and reads them on another; each link benchmark
// prints its rate as a share of the reference's ("ratio").
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "core/object_clone.h"
#include "document/command_set_data.h"
#include "document/link_client.h"
#include "document/link_server.h"
#include "document/link_stream.h"
#include "expr/value.h"
#include "platform/install_folder.h"

namespace {

constexpr int kBatch = 256;

// A private installation folder, so no encryption library of the user's is picked up.
struct SFolder {
    SFolder() {
        char pattern[] = "/tmp/kv_bench_links_XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "/tmp";
        setenv("KELVARA_CONFIG", (path + "/config").c_str(), 1);
        std::filesystem::create_directories(path + "/install");
        SetInstallationFolder(path + "/install/");
    }
    ~SFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

std::unique_ptr<CBroadcastable> MakeObject(bool large) {
    if (!large) return std::make_unique<CBroadcastable>();
    CValue value;
    value.SetString(std::string(64 * 1024, 'v'));
    return std::make_unique<CCommandSetData>("Tank", 1, 1, 9, 1, value, 0, 0);
}

std::vector<uint8_t> PacketBytes(bool large) {
    auto object = MakeObject(large);
    CArchive store;
    const CBroadcastable* p = object.get();
    SerializeDynamicObject(store, p);
    return store.TakeBytes();
}

void WakeApc(uintptr_t) {}

void BM_BareSocket(benchmark::State& state) {
    const bool large = state.range(0) != 0;
    const std::vector<uint8_t> bytes = PacketBytes(large);
    const int listener = LinkListen(0);
    const uint16_t port = LinkLocalPort(listener);
    int reader = -1;
    std::thread acceptor([&] { reader = ::accept(listener, nullptr, nullptr); });
    const int writer = LinkConnect("127.0.0.1", port, -1);
    acceptor.join();
    std::vector<uint8_t> sink(bytes.size());
    for (auto _ : state) {
        std::thread consumer([&] {
            for (int i = 0; i < kBatch; ++i) {
                size_t got = 0;
                while (got < sink.size()) {
                    const ssize_t n = ::recv(reader, sink.data() + got, sink.size() - got, 0);
                    if (n <= 0) return;
                    got += static_cast<size_t>(n);
                }
            }
        });
        for (int i = 0; i < kBatch; ++i)
            ::send(writer, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        consumer.join();
    }
    ::close(writer);
    ::close(reader);
    ::close(listener);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Link(benchmark::State& state) {
    static SFolder folder;
    const bool large = state.range(0) != 0;
    auto holder = std::make_shared<CLinkServer*>(nullptr);
    CLinkServer server(0, 0, [holder] { (*holder)->SendToAll(std::make_unique<CBroadcastable>(), 0); }, "bench");
    *holder = &server;
    server.WaitListening(10000);
    CLinkClient client("127.0.0.1", server.GetSendPort(), server.GetReceivePort(), "bench");
    client.SetReceiveCallback(&WakeApc, CurrentThreadRecord(), 1);
    std::unique_ptr<CBroadcastable> object;
    while (!client.Receive(object))
        SleepAlertable(10000); // the greeting: the link is up
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            server.SendToAll(MakeObject(large), 0);
        for (int got = 0; got < kBatch;) {
            if (client.Receive(object))
                ++got;
            else
                SleepAlertable(10000);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

BENCHMARK(BM_BareSocket)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Link)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it == run.counters.end()) continue;
            // Iterations and the mean and median of repetitions; other aggregates are no rates.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean" && run.aggregate_name != "median")
                continue;
            const std::string& function = run.run_name.function_name;
            // "0" heartbeat, "1" 64 KB value; with the aggregate, when there is one.
            const std::string object = run.run_name.args + run.aggregate_name;
            if (function == "BM_BareSocket") m_reference[object] = it->second;
            if (function == "BM_Link" && m_reference.count(object))
                m_ratios[run.benchmark_name()] = it->second / m_reference[object];
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, ratio] : m_ratios)
            std::printf("%s: %.3f of the bare socket's objects per second\n", name.c_str(), ratio);
    }

private:
    std::map<std::string, double> m_reference;
    std::map<std::string, double> m_ratios;
};
} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
