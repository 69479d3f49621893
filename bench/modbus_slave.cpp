// A Modbus TCP slave serving reads of ten integer registers: the request goes in byte by
// byte as a port's read thread hands it over, the registers are looked up in the register
// map and the answer is framed (its comm device has no port, so nothing is sent). The
// reference is libmodbus answering the same request from its register mapping with
// modbus_reply, which builds the answer and sends it on a socket pair (drained now and
// then) in the same run. The slave must allocate nothing once warm: the allocations per
// request are shown as a counter.
#include <benchmark/benchmark.h>
#include <modbus.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "comm/comm_device.h"
#include "comm/modbus_slave.h"
#include "comm/modbus_slave_registers.h"
#include "core/object_registry.h"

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

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_TcpSlaveServesARead", 1, "BM_LibmodbusReplyReference", 1,
                "TCP slave read of 10 registers / libmodbus modbus_reply");
    });
    return RunWithRatios(argc, argv, reporter);
}
