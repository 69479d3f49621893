// A Modbus TCP slave serving reads of ten integer registers, two ways.
//
// The protocol alone: the request goes in byte by byte as a port's read thread hands it
// over, the registers are looked up in the register map and the answer is framed (its
// comm device has no port, so nothing is sent). The reference is libmodbus answering the
// same request from its register mapping with modbus_reply, which builds the answer and
// sends it on a socket pair (drained now and then) in the same run. The slave must
// allocate nothing once warm: the allocations per request are shown as a counter.
//
// End to end: one libmodbus master reads the ten registers over loopback, one request at
// a time, from the slave behind a TCP server port of a document, and from a libmodbus
// server loop (modbus_receive, modbus_reply) on a thread of its own in the same run. The
// ratio printed for it is the slave's requests per second over the loop's: 1 or more
// means the slave keeps up with libmodbus.
//
// The whole program: the same master reads the ten registers from the example slave
// document (as make_demo --modbus-slave writes it) opened the way the program opens a
// file, in the program's object registry, with its simulated device's channels acquiring
// and publishing their registers meanwhile; its server port is moved to a free port once
// open. The reference is again libmodbus's server loop. The slave on a server port above
// is added to that same document. The runs of all rows take turns, so that a change in the
// machine's load meets a row and its reference alike.
//
// The reference's server loop runs at the priority of the slave's comm threads
// (time-critical: SCHED_FIFO where the system grants it, as its counter real_time shows),
// so that both servers meet the scheduler alike. Master and server share one machine here:
// a real-time server preempts the master on the core they share in the middle of sending
// each request, and stays on its own core where a plain thread would follow the master to
// its core, so that its exchanges may pay for a wake-up across cores each way. Either
// slows the exchange on the master's side, which a master elsewhere on the network never
// meets; measured against a plain server loop, it showed as the slave's own cost.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <modbus.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/document_once.h"
#include "bench/ratio_reporter.h"
#include "comm/comm_device.h"
#include "comm/comm_eserver.h"
#include "comm/modbus_slave.h"
#include "comm/modbus_slave_registers.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "devices/data_acquire.h"
#include "document/document_access.h"
#include "platform/install_folder.h"
#include "platform/thread.h"
#include "tests/support/free_port.h"

namespace {

constexpr int kRegisters = 10;
// Transaction 7, protocol 0, length 6, unit 1, function 3, start 1, quantity 10.
const uint8_t kRequest[] = {0x00, 0x07, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x01, 0x00, kRegisters};

void BM_TcpSlaveServesARead(benchmark::State& state) {
    CObjectRegistry registry;
    CCommDevice device;
    CModTCPSlaveProtocal slave;
    for (uint32_t reg = 1; reg <= kRegisters; ++reg)
        SetModbusRegister(reg, reg * 1.5);
    std::vector<std::string> bytes;
    for (const uint8_t byte : kRequest)
        bytes.emplace_back(1, static_cast<char>(byte));
    auto serve = [&] {
        for (const std::string& byte : bytes)
            slave.OnReceive(byte, &device);
    };
    serve(); // warm: the device's receive state and its buffers
    const uint64_t before = g_allocations.load();
    for (auto _ : state)
        serve();
    state.counters["allocs/request"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
    if (slave.GetLastQueryTime() == 0) state.SkipWithError("no answer was made");
}
BENCHMARK(BM_TcpSlaveServesARead);

void BM_LibmodbusReplyReference(benchmark::State& state) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    modbus_t* context = modbus_new_tcp("127.0.0.1", 1502);
    modbus_mapping_t* mapping = modbus_mapping_new(0, 0, 100, 0);
    modbus_set_socket(context, pair[0]);
    for (int reg = 1; reg <= kRegisters; ++reg)
        mapping->tab_registers[reg] = static_cast<uint16_t>(reg * 1.5);
    char drain[4096];
    int pending = 0;
    for (auto _ : state) {
        if (modbus_reply(context, kRequest, sizeof kRequest, mapping) < 0) {
            state.SkipWithError("no reply");
            break;
        }
        if (++pending == 100) {
            while (recv(pair[1], drain, sizeof drain, MSG_DONTWAIT) > 0) {
            }
            pending = 0;
        }
    }
    modbus_mapping_free(mapping);
    modbus_free(context);
    close(pair[0]);
    close(pair[1]);
}
BENCHMARK(BM_LibmodbusReplyReference);

using Master = std::unique_ptr<modbus_t, void (*)(modbus_t*)>;

void CloseMaster(modbus_t* context) {
    modbus_close(context);
    modbus_free(context);
}

// A libmodbus master connected to the port as unit 1; empty when it could not connect.
Master Connect(uint16_t port) {
    Master master(modbus_new_tcp("127.0.0.1", port), CloseMaster);
    modbus_set_slave(master.get(), 1);
    modbus_set_response_timeout(master.get(), 5, 0);
    for (int attempt = 0; attempt < 100; ++attempt)
        if (modbus_connect(master.get()) == 0) return master;
    return Master(nullptr, CloseMaster);
}

// Reads the ten registers once per iteration; false when an answer did not come.
void ReadLoop(benchmark::State& state, modbus_t* master) {
    uint16_t words[kRegisters] = {};
    for (auto _ : state) {
        if (modbus_read_registers(master, 1, kRegisters, words) != kRegisters) {
            state.SkipWithError("no answer");
            break;
        }
    }
    if (words[9] != 15) state.SkipWithError("wrong registers");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The program's one document: the example slave document (as make_demo --modbus-slave
// writes it, into a private folder that also holds the program's settings) opened as the
// program opens a file, with the build folder as the installation folder (its device files
// declare the example's simulated device, whose plug-in lies there). The example's server
// port moves to a free port; its port number stays 0 when the document could not be made
// or opened. The register map holds the ten registers read (the example's noise channel
// takes register 1 over). Made once, so that the rows may run in any order.
struct SBenchDocument {
    CControlDoc* doc = nullptr;
    uint16_t examplePort = 0;
};

uint16_t MoveServer(CControlDoc& doc, const std::string& name) {
    uint64_t id = 0;
    if (!doc.GetDataAcquire().GetCommPorts().FindId(name, id)) return 0;
    CkvObject* object = CObjectRegistry::Get()->Lookup(id);
    auto* server = dynamic_cast<CCommEServer*>(object);
    uint16_t taken = 0;
    if (server) {
        server->Port = FreeLoopbackPort();
        if (server->InitComm()) taken = static_cast<uint16_t>(server->Port);
    }
    if (object) CObjectRegistry::Unpin(*object);
    return taken;
}

const SBenchDocument& BenchDocument() {
    static const SBenchDocument made = [] {
        SBenchDocument bench;
        char pattern[] = "/tmp/kv_bench_modbus_XXXXXX";
        const std::string folder = mkdtemp(pattern) ? pattern : "/tmp";
        setenv("KELVARA_CONFIG", (folder + "/config").c_str(), 1);
        SetInstallationFolder(KV_BUILD_FOLDER);
        EnsureDocument();
        GetDocument(bench.doc);
        for (uint32_t reg = 1; reg <= kRegisters; ++reg)
            SetModbusRegister(reg, reg * 1.5);
        const std::string file = folder + "/modbus-slave.ctl";
        const std::string command = std::string(KV_MAKE_DEMO) + " --modbus-slave " + file;
        if (std::system(command.c_str()) == 0 && bench.doc->OnOpenDocument(file))
            bench.examplePort = MoveServer(*bench.doc, "ModbusPort");
        return bench;
    }();
    return made;
}

// The slave of a document behind a TCP server port, made once for the program.
uint16_t SlavePort() {
    static const uint16_t port = [] {
        CControlDoc* doc = BenchDocument().doc;
        auto* server = new CCommEServer;
        server->Port = FreeLoopbackPort();
        server->SetName("bench");
        server->SetTimeout(5000);
        doc->GetDataAcquire().GetCommPorts().Add("bench", CObjectRegistry::Get()->RegisterObject(server));
        server->InitComm();
        auto device = std::make_unique<CCommDevice>();
        device->SetName("slave");
        device->SetId(9100);
        device->SetProtocolName("ModbusTCP Slave");
        device->SetPortName("bench");
        device->AttachPort();
        doc->GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
        return static_cast<uint16_t>(server->Port);
    }();
    return port;
}

void BM_TcpSlaveOverLoopback(benchmark::State& state) {
    // One master for all runs: the server port pauses before it takes its next client.
    static const Master master = Connect(SlavePort());
    if (!master) {
        state.SkipWithError("no connection");
        return;
    }
    ReadLoop(state, master.get());
}
BENCHMARK(BM_TcpSlaveOverLoopback)->UseRealTime();

// libmodbus's own server loop for one master, on a thread, until the master leaves.
void BM_LibmodbusServerLoopReference(benchmark::State& state) {
    const uint16_t port = FreeLoopbackPort();
    modbus_t* server = modbus_new_tcp("127.0.0.1", port);
    modbus_mapping_t* mapping = modbus_mapping_new(0, 0, 100, 0);
    for (int reg = 1; reg <= kRegisters; ++reg)
        mapping->tab_registers[reg] = static_cast<uint16_t>(reg * 1.5);
    const int listening = modbus_tcp_listen(server, 1);
    bool realTime = false;
    std::thread loop([&] {
        // At the slave's comm threads' priority (best effort, as theirs).
        SetCurrentThreadPriority(THREAD_PRIORITY_TIME_CRITICAL);
        realTime = sched_getscheduler(0) == SCHED_FIFO;
        int client = listening;
        if (modbus_tcp_accept(server, &client) < 0) return;
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (;;) {
            const int n = modbus_receive(server, query);
            if (n > 0) modbus_reply(server, query, n, mapping);
            else if (n < 0) break;
        }
    });
    {
        const Master master = Connect(port);
        if (master)
            ReadLoop(state, master.get());
        else
            state.SkipWithError("no connection");
    }
    loop.join();
    state.counters["real_time"] = realTime ? 1 : 0;
    close(listening);
    modbus_close(server);
    modbus_mapping_free(mapping);
    modbus_free(server);
}
BENCHMARK(BM_LibmodbusServerLoopReference)->UseRealTime();

void BM_ExampleDocumentOverLoopback(benchmark::State& state) {
    const uint16_t port = BenchDocument().examplePort;
    if (port == 0) {
        state.SkipWithError("the example document could not be opened");
        return;
    }
    static const Master master = Connect(port);
    if (!master) {
        state.SkipWithError("no connection");
        return;
    }
    ReadLoop(state, master.get());
}
BENCHMARK(BM_ExampleDocumentOverLoopback)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_TcpSlaveServesARead", 1, "BM_LibmodbusReplyReference", 1,
                "TCP slave read of 10 registers / libmodbus modbus_reply");
        r.Ratio("BM_LibmodbusServerLoopReference/real_time", 1, "BM_TcpSlaveOverLoopback/real_time", 1,
                "requests/s, libmodbus master: slave on a server port / libmodbus server loop");
        r.Ratio("BM_LibmodbusServerLoopReference/real_time", 1, "BM_ExampleDocumentOverLoopback/real_time", 1,
                "requests/s, libmodbus master: the example slave document / libmodbus server loop");
    });
    return RunWithRatios(argc, argv, reporter, true);
}
