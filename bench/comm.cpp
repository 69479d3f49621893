// Bytes per second through a loop-back port: a written block goes to the transport, comes
// back through the read thread into the ring, one listener call per byte, and is taken by
// a blocking Read. The reference moves the same block through a pipe with bare system
// calls (one write, reads until all is back) in the same run. Likewise for a TCP client
// port whose peer sends blocks over the loopback interface, against a bare socket pair.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "bench/ratio_reporter.h"
#include "comm/comm_ethernet.h"
#include "comm/comm_loop_back.h"
#include "core/object_registry.h"

namespace {

// Each reference loop sends a whole block before it reads any of it, on one thread. The block must
// therefore fit the kernel's pipe or socket buffer, or the sending call would wait for a reader
// that never comes.
constexpr size_t kBlock = 4096;

// The owner pointer is never used as an object here: it carries the address of the benchmark's
// atomic counter through the listener signature. Sent bytes are skipped, so a block that goes out
// and comes back counts once. Relaxed order is enough for a plain tally that guards no other data.
void CountBytes(const std::string& text, int direction, CkvObject* owner) {
    if (direction == CCommBase::kDirectionReceived)
        reinterpret_cast<std::atomic<uint64_t>*>(owner)->fetch_add(text.size(), std::memory_order_relaxed);
}

void BM_LoopBackThroughRingToListenerAndRead(benchmark::State& state) {
    // Declared before the port, so it is destroyed after it.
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
        // Reading exactly the size just written leaves nothing over for the next round.
        if (!port.Write(block, 0) || !port.Read(kBlock, out)) {
            state.SkipWithError("lost bytes");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Locals die in reverse order, so the counter goes before the port. Without this call the port
    // would still hold the counter's address at that moment.
    port.RemoveListener(&CountBytes, reinterpret_cast<CkvObject*>(&heard));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
// Wall time is needed because part of the work runs on the port's read thread, which the benchmark
// thread's CPU time would miss.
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
        // A read may return less than asked: after 1000 bytes, the next call asks for 3096 at
        // offset 1000.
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

// A listening socket on a loopback port of its own; -1 when none could be made.
int ListenOnLoopback(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port number makes bind pick a free port, which getsockname then reports.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The tests run left to right, so a failed socket never reaches bind.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    // Set only on success, in host byte order; on failure the caller's value stays.
    port = ntohs(address.sin_port);
    return fd;
}

void BM_TcpClientThroughRingAndRead(benchmark::State& state) {
    CObjectRegistry registry;
    uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    CCommEthernet client;
    client.Address = "127.0.0.1";
    client.Port = port;
    client.SetTimeout(10000);
    // Without a listener the client is not opened, and without an open client accept, which would
    // block, is not called.
    const int peer = listener < 0 || !client.InitComm() ? -1 : accept(listener, nullptr, nullptr);
    if (peer < 0) {
        state.SkipWithError("no connection");
        if (listener >= 0) close(listener);
        return;
    }
    const std::string block(kBlock, 'x');
    std::string out;
    for (auto _ : state) {
        if (send(peer, block.data(), kBlock, 0) != static_cast<ssize_t>(kBlock) || !client.Read(kBlock, out)) {
            state.SkipWithError("lost bytes");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // The client closes first, so its open port does not see the peer hang up.
    client.ClosePort();
    close(peer);
    close(listener);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_TcpClientThroughRingAndRead)->UseRealTime();

void BM_TcpSocketReference(benchmark::State& state) {
    uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    const int sender = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected =
        listener >= 0 && sender >= 0 && connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // One thread can connect and then accept because the kernel completes the handshake in the
    // listen backlog.
    const int receiver = connected ? accept(listener, nullptr, nullptr) : -1;
    // This branch does not return, since the sender or listener may be open and is closed below.
    if (receiver < 0) {
        state.SkipWithError("no connection");
    } else {
        const std::string block(kBlock, 'x');
        std::string out(kBlock, '\0');
        for (auto _ : state) {
            if (send(sender, block.data(), kBlock, 0) != static_cast<ssize_t>(kBlock)) break;
            size_t got = 0;
            while (got < kBlock) {
                // TCP keeps no block boundaries, so one send may arrive in several pieces.
                const ssize_t n = recv(receiver, out.data() + got, kBlock - got, 0);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            benchmark::DoNotOptimize(out.data());
        }
        close(receiver);
    }
    if (sender >= 0) close(sender);
    if (listener >= 0) close(listener);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_TcpSocketReference)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        // UseRealTime adds "/real_time" to the reported names, so these strings must change with
        // the function names or that setting. Passing kBlock on both sides turns time per
        // iteration into time per byte.
        r.Ratio("BM_LoopBackThroughRingToListenerAndRead/real_time", kBlock, "BM_PipeReference/real_time", kBlock,
                "loop-back port (ring, listener, Read) per byte / pipe per byte");
        r.Ratio("BM_TcpClientThroughRingAndRead/real_time", kBlock, "BM_TcpSocketReference/real_time", kBlock,
                "TCP client port (socket, ring, Read) per byte / bare TCP socket per byte");
    });
    return RunWithRatios(argc, argv, reporter);
}
