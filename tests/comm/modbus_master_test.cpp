// Real Modbus masters addressing the slave protocols as unit 1: a libmodbus client and
// mbpoll over TCP through a server port on loopback and over RTU through a socat pty
// pair, and pymodbus over ASCII. Both register areas, and written values that reach the
// channels and come back on the next read.
#include <gtest/gtest.h>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <memory>
#include <utility>
#include <string>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "comm/comm_device.h"
#include "comm/comm_eserver.h"
#include "comm/comm_serial.h"
#include "comm/modbus_slave_registers.h"
#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "core/registry_settings.h"
#include "devices/data_acquire.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "tests/comm/run_script.h"
#include "tests/comm/socat_pair.h"
#include "tests/support/free_port.h"
#include "tests/support/temp_dir.h"

namespace {

// What a command printed on its standard output.
std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[256];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    pclose(pipe);
    return text;
}

// A float as two registers, high half first, and back (libmodbus's own helpers of this
// version swap the bytes of each half).
void SetFloat(float value, uint16_t* words) {
    const auto bits = std::bit_cast<uint32_t>(value);
    words[0] = static_cast<uint16_t>(bits >> 16);
    words[1] = static_cast<uint16_t>(bits & 0xFFFF);
}
float GetFloat(const uint16_t* words) { return std::bit_cast<float>((uint32_t{words[0]} << 16) | words[1]); }

using ModbusContext = std::unique_ptr<modbus_t, void (*)(modbus_t*)>;

void Close(modbus_t* context) {
    modbus_close(context);
    modbus_free(context);
}

class ModbusMasters : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", m_local));
        // Registers no other test of this program publishes.
        SetModbusRegister(300, 12.7);
        SetModbusRegister(301, -3);
        SetModbusRegister(10300, 1.5);
        AddChannel("W", 310);
        AddChannel("FW", 10310);
        DrainAlertQueue();
    }
    void TearDown() override { DrainAlertQueue(); }

    void AddChannel(const std::string& name, uint32_t reg) {
        CChannel channel;
        channel.Name = name;
        channel.ModbusRegister = reg;
        ASSERT_TRUE(m_local->GetChannelList().AddOrUpdateChannel(channel, "Local"));
    }
    // The port under the name "port", opened, and a slave device of the protocol on it.
    void AddSlave(CCommBase* port, const std::string& protocol) {
        port->SetName("port");
        m_doc.GetDataAcquire().GetCommPorts().Add("port", m_registry.RegisterObject(port));
        port->SetTimeout(5000);
        ASSERT_EQ(port->InitComm(), 1);
        auto device = std::make_unique<CCommDevice>();
        device->SetName("slave");
        device->SetId(9100);
        device->SetProtocolName(protocol);
        device->SetPortName("port");
        ASSERT_EQ(device->AttachPort(), 1);
        m_doc.GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
    }
    CCommSerial* SerialPortOn(const std::string& path) {
        SetRegistryString(path, "COM41", "SerialPorts");
        auto* serial = new CCommSerial;
        serial->Port = 41;
        return serial;
    }

    // Both areas read and written by a libmodbus client; `written` goes to register 310.
    void Exercise(modbus_t* context, int16_t written, float writtenFloat) {
        ASSERT_NE(context, nullptr);
        modbus_set_response_timeout(context, 5, 0);
        ASSERT_EQ(modbus_set_slave(context, 1), 0);
        ASSERT_EQ(modbus_connect(context), 0) << modbus_strerror(errno);
        uint16_t words[2] = {};
        ASSERT_EQ(modbus_read_registers(context, 300, 2, words), 2) << modbus_strerror(errno);
        EXPECT_EQ(words[0], 12);
        EXPECT_EQ(words[1], 0xFFFD);
        ASSERT_EQ(modbus_read_input_registers(context, 10300, 2, words), 2) << modbus_strerror(errno);
        EXPECT_EQ(GetFloat(words), 1.5f);

        const auto word = static_cast<uint16_t>(written);
        ASSERT_EQ(modbus_write_registers(context, 310, 1, &word), 1) << modbus_strerror(errno);
        SetFloat(writtenFloat, words);
        ASSERT_EQ(modbus_write_registers(context, 10310, 2, words), 2) << modbus_strerror(errno);
        EXPECT_EQ(RunScript("? W[0]"), std::to_string(written));
        ASSERT_EQ(modbus_read_registers(context, 310, 1, words), 1);
        EXPECT_EQ(words[0], word) << "the written value comes back through the channel";
        ASSERT_EQ(modbus_read_registers(context, 10310, 2, words), 2);
        EXPECT_EQ(GetFloat(words), writtenFloat);

        // A request the slave does not serve times out; the next one is answered.
        modbus_set_response_timeout(context, 0, 200000);
        EXPECT_EQ(modbus_read_registers(context, 5, 1, words), -1) << "register 5 has no entry";
        modbus_set_response_timeout(context, 5, 0);
        modbus_flush(context);
        EXPECT_EQ(modbus_read_registers(context, 300, 1, words), 1) << modbus_strerror(errno);
    }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
    CConnection* m_local = nullptr;
};

TEST_F(ModbusMasters, TcpThroughAServerPort) {
    const uint16_t port = FreeLoopbackPort();
    auto* server = new CCommEServer;
    server->Port = port;
    AddSlave(server, "ModbusTCP Slave");
    {
        ModbusContext context(modbus_new_tcp("127.0.0.1", port), Close);
        Exercise(context.get(), -25, -2.5f);
        // Several hundred requests in a row: transaction identifiers pass 01 10 and on.
        uint16_t word = 0;
        int answered = 0;
        for (int i = 0; i < 400; ++i)
            answered += modbus_read_registers(context.get(), 300, 1, &word) == 1;
        EXPECT_EQ(answered, 400);
    }
    // mbpoll counts references from 1 unless told -0; -B puts the float's high word first.
    const std::string mbpoll = std::string(KV_MBPOLL) + " -m tcp -p " + std::to_string(port) + " -a 1 -0 -1 -o 5 ";
    const std::string ints = Output(mbpoll + "-r 300 -c 2 127.0.0.1");
    EXPECT_NE(ints.find("[300]: \t12\n"), std::string::npos) << ints;
    EXPECT_NE(ints.find("[301]: \t65533 (-3)\n"), std::string::npos) << ints;
    const std::string floats = Output(mbpoll + "-t 4:float -B -r 10300 127.0.0.1");
    EXPECT_NE(floats.find("[10300]: \t1.5\n"), std::string::npos) << floats;
    // A float is two registers, written with function 16 (one register would go with
    // function 6, which the slave does not serve).
    Output(mbpoll + "-t 4:float -B -r 10310 127.0.0.1 -- -7.5");
    EXPECT_EQ(RunScript("? FW[0]"), "-7.5");
}

// A raw client of the test on loopback.
struct SRawClient {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    explicit SRawClient(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~SRawClient() { close(fd); }
    bool Send(const std::string& bytes) const {
        return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Exactly n bytes, or what came within 10 s.
    std::string Receive(size_t n) const {
        std::string got;
        while (got.size() < n) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 10000) != 1) break;
            char buffer[64];
            const ssize_t r = recv(fd, buffer, std::min(sizeof buffer, n - got.size()), 0);
            if (r <= 0) break;
            got.append(buffer, static_cast<size_t>(r));
        }
        return got;
    }
};

// A read of register 300 behind a header with that transaction identifier.
std::string ReadRequest(uint16_t id) {
    return {static_cast<char>(id >> 8), static_cast<char>(id & 0xFF), 0, 0, 0, 6, 1, 3, 1, 44, 0, 1};
}

TEST_F(ModbusMasters, EachTcpMasterStartsInStepWhateverTheOneBeforeLeft) {
    const uint16_t port = FreeLoopbackPort();
    auto* server = new CCommEServer;
    server->Port = port;
    AddSlave(server, "ModbusTCP Slave");
    std::string abandoned;
    for (uint16_t id = 0; id < 20000; ++id)
        abandoned += ReadRequest(static_cast<uint16_t>(0x8000 + id));
    const std::pair<const char*, std::string> leftovers[] = {
        {"three bytes of a header", std::string("\x00\x01\x00", 3)},
        {"a header and part of its request", std::string("\x00\x01\x00\x00\x00\x06\x01\x03", 8)},
        {"an HTTP request", "GET / HTTP/1.0\r\n\r\n"},
        {"a header announcing 65535 bytes", std::string("\x00\x01\x00\x00\xFF\xFF\x01\x03", 8)},
        {"a protocol identifier of 1", std::string("\x00\x01\x00\x01\x00\x06\x01\x03", 8)},
        {"20,000 requests whose answers it never read", abandoned},
    };
    for (const auto& [what, leftover] : leftovers) {
        SCOPED_TRACE(what);
        {
            SRawClient before(port);
            ASSERT_TRUE(before.Send(leftover));
        }
        // The next master's own transaction identifiers come back, at once and in order.
        SRawClient next(port);
        ASSERT_TRUE(next.Send(ReadRequest(0x0042)));
        const std::string answer = {0, 0x42, 0, 0, 0, 5, 1, 3, 2, 0, 12};
        ASSERT_EQ(next.Receive(answer.size()), answer);
        ASSERT_TRUE(next.Send(ReadRequest(0x0043)));
        ASSERT_EQ(next.Receive(2), std::string("\x00\x43", 2));
    }
    // And a libmodbus master, which checks each answer's identifier, after all of them.
    ModbusContext context(modbus_new_tcp("127.0.0.1", port), Close);
    modbus_set_response_timeout(context.get(), 5, 0);
    ASSERT_EQ(modbus_set_slave(context.get(), 1), 0);
    ASSERT_EQ(modbus_connect(context.get()), 0) << modbus_strerror(errno);
    uint16_t word = 0;
    int answered = 0;
    for (int i = 0; i < 50; ++i)
        answered += modbus_read_registers(context.get(), 300, 1, &word) == 1;
    EXPECT_EQ(answered, 50);
}

TEST_F(ModbusMasters, RtuThroughAPtyPair) {
    CSocatPair pair(m_dir.Path());
    ASSERT_TRUE(pair.Start());
    AddSlave(SerialPortOn(pair.EndA()), "ModbusRTU Slave");
    {
        ModbusContext context(modbus_new_rtu(pair.EndB().c_str(), 9600, 'N', 8, 1), Close);
        Exercise(context.get(), -26, 3.25f);
    }
    const std::string ints =
        Output(std::string(KV_MBPOLL) + " -m rtu -b 9600 -P none -a 1 -0 -1 -o 5 -r 300 -c 2 " + pair.EndB());
    EXPECT_NE(ints.find("[301]: \t65533 (-3)\n"), std::string::npos) << ints;
}

TEST_F(ModbusMasters, AsciiFromPymodbus) {
    CSocatPair pair(m_dir.Path());
    ASSERT_TRUE(pair.Start());
    AddSlave(SerialPortOn(pair.EndA()), "ModbusASCII Slave");
    EXPECT_EQ(Output(std::string(KV_PYTHON3) + " " + KV_ASCII_MASTER + " " + pair.EndB() + " 2>&1"),
              "12 65533\n65509\n-6.5\n");
    EXPECT_EQ(RunScript("? W[0]\n? FW[0]"), "-27|-6.5");
}

} // namespace
