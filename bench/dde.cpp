// Channel values per second from QueueDdeValue to ten hot-linked DDE clients: each batch
// of values is queued as channels queue them, published in one step of the frame's
// timer, pushed through the server's sockets and read by ten client threads (one hot
// link each, on the item "Temp" of the topic "Data").
// The reference, measured in the same run, writes the same advise frames, one send per
// batch, to ten bare Unix-domain socket pairs read by ten threads that decode them the
// same way. The ratio printed is the time per value over the reference's. The counter
// allocs_per_value counts the heap allocations of the publishing step per value (the
// clients are idle while it runs).
#include "bench/allocation_count.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/dde_queue.h"
#include "document/control_doc.h"
#include "platform/dde_client.h"
#include "platform/dde_protocol.h"
#include "shell/dde_publisher.h"

namespace {

constexpr int kClients = 10;
constexpr int kBatch = 1000;

// A private runtime folder for the service's socket.
struct SFolder {
    SFolder() {
        char pattern[] = "/tmp/kv_bench_dde_XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "/tmp";
        setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
        setenv("KELVARA_CONFIG", (path + "/config").c_str(), 1);
    }
    ~SFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Counts what each reader has seen; a reader that reaches the target wakes the waiter.
struct SProgress {
    std::atomic<int64_t> target{0};
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable woken;

    void Reached() {
        {
            std::lock_guard guard(mutex);
            done.fetch_add(1);
        }
        woken.notify_all();
        // The server's thread waits in its event loop: wake it there.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    }
    void Arm(int64_t next) {
        done.store(0);
        target.store(next);
    }
};

void BM_Reference(benchmark::State& state) {
    std::string batch;
    SDdeMessage message;
    message.kind = EDdeMessage::AdviseData;
    message.format = kDdeTextFormat;
    message.item = "Temp";
    for (int i = 0; i < kBatch; ++i) {
        const std::string text = std::to_string(i % 97 + 0.5);
        message.data = std::string_view(text.c_str(), text.size() + 1);
        EncodeDdeMessage(batch, message);
    }
    SProgress progress;
    int writers[kClients];
    std::vector<std::thread> readers;
    for (int& writer : writers) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
            state.SkipWithError("socketpair failed");
            return;
        }
        writer = pair[0];
        readers.emplace_back([&progress, fd = pair[1]] {
            std::string in;
            int64_t seen = 0;
            char buffer[65536];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
                in.append(buffer, static_cast<size_t>(n));
                size_t at = 0, used = 0;
                SDdeMessage got;
                while (DecodeDdeMessage(std::string_view(in).substr(at), got, used) == EDdeDecode::Message) {
                    std::string item(got.item), data(got.data); // as the client keeps them
                    benchmark::DoNotOptimize(data);
                    at += used;
                    if (++seen == progress.target.load()) {
                        std::lock_guard guard(progress.mutex);
                        progress.done.fetch_add(1);
                        progress.woken.notify_all();
                    }
                }
                in.erase(0, at);
            }
            close(fd);
        });
    }
    int64_t sent = 0;
    for (auto _ : state) {
        sent += kBatch;
        progress.Arm(sent);
        for (int writer : writers)
            for (size_t at = 0; at < batch.size();) {
                const ssize_t n = send(writer, batch.data() + at, batch.size() - at, MSG_NOSIGNAL);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
        std::unique_lock lock(progress.mutex);
        progress.woken.wait(lock, [&] { return progress.done.load() == kClients; });
    }
    for (int writer : writers) close(writer);
    for (std::thread& reader : readers) reader.join();
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_HotLinks(benchmark::State& state) {
    SFolder folder;
    static int argc = 1;
    static char name[] = "bench_dde";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
    CControlDoc document;
    document.SetDdeEnabled(1);
    DrainDdeQueue();
    auto publisher = std::make_unique<CDDEPublisher>();
    QueueDdeValue("Temp", 0, 0);
    publisher->PublishQueued(&document);
    if (publisher->Server().GetInstance() == 0) {
        state.SkipWithError("the DDE service did not start");
        return;
    }

    SProgress progress;
    std::atomic<int> linked{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            CDdeClient client;
            std::string error;
            const bool ok = client.Open("Kelvara", error) &&
                            client.Connect("Data") == CDdeClient::EResult::Accepted &&
                            client.AdviseStart("Temp", kDdeTextFormat) == CDdeClient::EResult::Accepted;
            linked.fetch_add(ok ? 1 : 1000);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
            int64_t seen = 0;
            CDdeClient::SAdvise advise;
            while (ok && client.NextAdvise(advise, 60000))
                if (++seen == progress.target.load()) progress.Reached();
        });
    }
    while (linked.load() < kClients) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (linked.load() != kClients) state.SkipWithError("a client could not link");

    int64_t sent = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        sent += kBatch;
        progress.Arm(sent);
        for (int i = 0; i < kBatch; ++i) QueueDdeValue("Temp", i % 97 + 0.5, 1.7e9 + i);
        const uint64_t before = g_allocations.load();
        publisher->PublishQueued(&document);
        allocations += g_allocations.load() - before;
        while (progress.done.load() < kClients) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["allocs_per_value"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations() * kBatch));
    publisher.reset(); // the clients' connections end
    for (std::thread& client : clients) client.join();
}

} // namespace

BENCHMARK(BM_Reference)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotLinks)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_HotLinks/real_time", kBatch, "BM_Reference/real_time", kBatch,
                "time per value to ten hot links / bare socket pairs");
    });
    return RunWithRatios(argc, argv, reporter);
}
