// Objects per second through an instance link on loopback, from CLinkServer::SendToAll to
// CLinkClient::Receive: a plain heartbeat and a set-data command holding a 64 KB text
// value, in batches of 128 objects (below the 1024-slot rings, so nothing is dropped).
// A batch of 64 KB values stays well below the 16 MiB of freed memory the program's
// allocator keeps (ApplyMemoryPolicy): a batch beyond it, made before the timing and
// freed as it crosses, hands the heap back to the system and faults it in again on
// every batch, a cost of the batch's size that the program's own one-by-one traffic
// never pays.
// The reference, measured in the same run, writes the same packet bytes, one send per
// packet, from one thread over a bare loopback TCP connection and reads them on another.
// Each case runs twice: with the cores the program was given, and with every thread of
// both ends on one core (as on a loaded machine, where each hand-off waits for a CPU).
// The ratios printed are the time per object over the reference's, case by case; the
// runs of all cases take turns in random order, so a change in the machine's load meets
// the link and its references alike.
// For the 64 KB value a second reference does the memory work the link cannot avoid: it
// sends each packet of a batch from its own buffer, written before the timing like the
// link's objects, and reads each into a buffer of its own that it keeps until the batch
// has crossed, as the link's receiver hands every value on in memory its consumer owns.
// Its ratio shows what the link itself adds beyond the traffic of distinct values.
#include "bench/allocation_count.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/ratio_reporter.h"
#include "core/object_clone.h"
#include "document/command_set_data.h"
#include "document/link_client.h"
#include "document/link_server.h"
#include "document/link_stream.h"
#include "expr/value.h"
#include "platform/install_folder.h"
#include "platform/memory_policy.h"

namespace {

constexpr int kBatch = 128;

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

// While it lives, the calling thread, and every thread it starts, runs on one core only
// (the first of those the program may use) when `one` is set.
class COneCore {
public:
    explicit COneCore(bool one) : m_pinned(one) {
        if (!m_pinned) return;
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t single;
        CPU_ZERO(&single);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &single);
                break;
            }
        sched_setaffinity(0, sizeof single, &single);
    }
    ~COneCore() {
        if (m_pinned) sched_setaffinity(0, sizeof m_saved, &m_saved);
    }
    COneCore(const COneCore&) = delete;
    COneCore& operator=(const COneCore&) = delete;

private:
    bool m_pinned;
    cpu_set_t m_saved{};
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

// A bare loopback TCP connection: Send writes on one end, Read reads on the other.
class CBarePair {
public:
    CBarePair() : m_listener(LinkListen(0)) {
        std::thread acceptor([&] { m_reader = ::accept(m_listener, nullptr, nullptr); });
        m_writer = LinkConnect("127.0.0.1", LinkLocalPort(m_listener), -1);
        acceptor.join();
    }
    ~CBarePair() {
        ::close(m_writer);
        ::close(m_reader);
        ::close(m_listener);
    }
    CBarePair(const CBarePair&) = delete;
    CBarePair& operator=(const CBarePair&) = delete;

    void Send(const std::vector<uint8_t>& packet) const {
        ::send(m_writer, packet.data(), packet.size(), MSG_NOSIGNAL);
    }
    // Reads one whole packet of `size` bytes; false once the connection fails.
    bool Read(uint8_t* into, size_t size) const {
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::recv(m_reader, into + got, size - got, 0);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int m_listener;
    int m_reader = -1;
    int m_writer = -1;
};

void BM_BareSocket(benchmark::State& state) {
    const bool large = state.range(0) != 0;
    const COneCore pin(state.range(1) != 0);
    const std::vector<uint8_t> bytes = PacketBytes(large);
    const CBarePair pair;
    std::vector<uint8_t> sink(bytes.size());
    for (auto _ : state) {
        std::thread consumer([&] {
            for (int i = 0; i < kBatch; ++i)
                if (!pair.Read(sink.data(), sink.size())) return;
        });
        for (int i = 0; i < kBatch; ++i)
            pair.Send(bytes);
        consumer.join();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The 64 KB value only; its arguments name the cases as the link's do.
void BM_BareSocketHeld(benchmark::State& state) {
    const COneCore pin(state.range(1) != 0);
    const std::vector<uint8_t> bytes = PacketBytes(true);
    const CBarePair pair;
    std::vector<std::vector<uint8_t>> sources(kBatch, std::vector<uint8_t>(bytes.size()));
    std::vector<std::unique_ptr<uint8_t[]>> sinks(kBatch);
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& source : sources)
            std::memcpy(source.data(), bytes.data(), bytes.size());
        state.ResumeTiming();
        std::thread consumer([&] {
            for (auto& sink : sinks) {
                sink.reset(new uint8_t[bytes.size()]);
                if (!pair.Read(sink.get(), bytes.size())) break;
            }
            for (auto& sink : sinks)
                sink.reset();
        });
        for (const auto& source : sources)
            pair.Send(source);
        consumer.join();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Link(benchmark::State& state) {
    static SFolder folder;
    const bool large = state.range(0) != 0;
    const COneCore pin(state.range(1) != 0);
    auto holder = std::make_shared<CLinkServer*>(nullptr);
    CLinkServer server(0, 0, [holder] { (*holder)->SendToAll(std::make_unique<CBroadcastable>(), 0); }, "bench");
    *holder = &server;
    server.WaitListening(10000);
    CLinkClient client("127.0.0.1", server.GetSendPort(), server.GetReceivePort(), "bench");
    client.SetReceiveCallback(&WakeApc, CurrentThreadRecord(), 1);
    std::unique_ptr<CBroadcastable> object;
    while (!client.Receive(object))
        SleepAlertable(10000); // the greeting: the link is up
    object.reset();
    uint64_t allocations = 0;
    // The objects are made before the timing starts, like the reference's packet bytes:
    // making them is the sender's work, not the link's.
    std::vector<std::unique_ptr<CBroadcastable>> made(kBatch);
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& each : made)
            each = MakeObject(large);
        state.ResumeTiming();
        const uint64_t before = g_allocations.load(std::memory_order_relaxed);
        for (auto& each : made)
            server.SendToAll(std::move(each), 0);
        for (int got = 0; got < kBatch;) {
            if (client.Receive(object)) {
                object.reset();
                ++got;
            } else {
                SleepAlertable(10000);
            }
        }
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // Every allocation of the process while the values crossed, per value: the one the
    // receiver makes from the packet among them.
    state.counters["allocs/value"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * kBatch);
}

// {object: 0 heartbeat, 1 64 KB value} x {cores: 0 as given, 1 one core}
void Cases(benchmark::internal::Benchmark* b) {
    for (int64_t large : {0, 1})
        for (int64_t one : {0, 1})
            b->Args({large, one});
}

} // namespace

BENCHMARK(BM_BareSocket)->Apply(Cases)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSocketHeld)->Args({1, 0})->Args({1, 1})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Link)->Apply(Cases)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The program's own allocator policy, so the link is measured as kelvara runs it.
    ApplyMemoryPolicy();
    CRatioReporter reporter([](const CRatioReporter& r) {
        const char* objects[] = {"heartbeat", "64 KB value"};
        const char* cores[] = {"cores as given", "one core"};
        for (int large : {0, 1})
            for (int one : {0, 1}) {
                const std::string args = "/" + std::to_string(large) + "/" + std::to_string(one) + "/real_time";
                const std::string what = std::string("link time per object / bare TCP pair, ") + objects[large] +
                                         ", " + cores[one];
                r.Ratio("BM_Link" + args, kBatch, "BM_BareSocket" + args, kBatch, what.c_str());
            }
        for (int one : {0, 1}) {
            const std::string args = "/1/" + std::to_string(one) + "/real_time";
            const std::string what =
                std::string("link time per object / pair, own buffers, 64 KB, ") + cores[one];
            r.Ratio("BM_Link" + args, kBatch, "BM_BareSocketHeld" + args, kBatch, what.c_str());
        }
    });
    return RunWithRatios(argc, argv, reporter, true);
}
