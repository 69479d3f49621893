// libFuzzer harness for the Modbus slave: the bytes reach a slave one at a time, as a
// port's read thread hands them over. The first byte picks the framing (its value modulo
// 3: RTU, ASCII, TCP) and, with its top bit, whether the slave answers address 1 or 255;
// the rest is what masters sent. The register map holds integers and awkward numbers in
// both areas, and a document's Local channels carry some of the registers, so served
// writes reach channels. Nothing may crash, leak or run away, whatever the bytes.
//
// `modbus_frame_fuzz --write-seeds=DIR` writes well-formed reads and writes of each
// framing into DIR, as a start for the corpus. Build and run: README.md (Fuzzing).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "comm/modbus_slave.h"
#include "comm/modbus_slave_registers.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "fuzz/fuzz_run.h"

namespace {

constexpr size_t kMaxInput = 4096;

void FillRegisters() {
    const double inf = std::numeric_limits<double>::infinity();
    const double awkward[] = {0,      -1,    32767.9, -32768.5, 65535, 2147483648.0, -2147483649.0, 1e300,
                              -1e300, 1e-45, 3.5e38,  -0.0,     inf,   -inf,         std::nan("")};
    constexpr size_t kCount = sizeof awkward / sizeof awkward[0];
    for (uint32_t reg = 0; reg < 300; ++reg) {
        SetModbusRegister(reg, awkward[reg % kCount]);
        SetModbusRegister(10000 + reg, awkward[reg % kCount]);
    }
    SetModbusRegister(65535, 1);
}

// A document whose Local channels carry a few writable registers of each area.
void MakeDocument(const std::string& folder) {
    SetChannelPersistPath(folder);
    static CControlDoc* doc = new CControlDoc; // lives as long as the process
    if (!doc->OnNewDocument()) __builtin_trap();
    CConnection* local = nullptr;
    if (!doc->GetConnectionList().FindConnection("Local", local)) __builtin_trap();
    const uint32_t registers[] = {1, 2, 3, 4999, 10000, 10002, 10003, 20000};
    for (const uint32_t reg : registers) {
        CChannel channel;
        channel.Name = "R" + std::to_string(reg);
        channel.ModbusRegister = reg;
        local->GetChannelList().AddOrUpdateChannel(channel, "Local");
    }
}

std::string WithCrc(std::string request) {
    const uint16_t crc = ModbusCrc16(request);
    request.push_back(static_cast<char>(crc & 0xFF));
    request.push_back(static_cast<char>(crc >> 8));
    return request;
}

std::string AsAscii(std::string request) {
    request.push_back(static_cast<char>(ModbusLrc(request)));
    std::string frame;
    EncodeModbusAscii(request, frame);
    return frame;
}

std::string AsTcp(const std::string& request) {
    return std::string{0x12, 0x34, 0, 0, 0, static_cast<char>(request.size())} + request;
}

void WriteSeeds(const std::string& folder) {
    using namespace std::string_literals;
    const std::string requests[] = {
        "\x01\x03\x00\x01\x00\x02"s,                     // two integers
        "\x01\x04\x27\x10\x00\x04"s,                     // two floats
        "\x01\x10\x00\x01\x00\x02\x04\x00\x05\xFF\xFB"s, // two integers written
        "\x01\x10\x27\x10\x00\x02\x04\x42\x48\x00\x00"s, // a float written
        "\x01\x03\x00\x00\x00\x7D"s,                     // the most a read takes
    };
    int index = 0;
    for (const std::string& request : requests) {
        const std::string framed[] = {WithCrc(request), AsAscii(request), AsTcp(request)};
        for (int framing = 0; framing < 3; ++framing)
            WriteSeed(folder, index++,
                      std::string(1, static_cast<char>(framing)) + framed[framing] + framed[framing]);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string& folder = StartFuzzRun();
    WriteSeedsWhenAsked(*argc, *argv, &WriteSeeds);
    FillRegisters();
    MakeDocument(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxInput) return 0;
    std::unique_ptr<CModbusSlave> slave;
    switch (data[0] % 3) {
    case 0:
        slave = std::make_unique<CModSlaveProtocal>();
        break;
    case 1:
        slave = std::make_unique<CModASlaveProtocal>();
        break;
    default:
        slave = std::make_unique<CModTCPSlaveProtocal>();
        break;
    }
    slave->SetModbusAddress(data[0] & 0x80 ? 255 : 1);
    // No port: answers go nowhere, as to a port that has closed.
    for (size_t i = 1; i < size; ++i)
        slave->OnReceive(std::string(1, static_cast<char>(data[i])), nullptr);
    slave->Shutdown(nullptr);
    return 0;
}
