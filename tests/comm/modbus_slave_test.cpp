// The Modbus slave protocols on a loop-back port: the byte forms of the three framings,
// the requests they drop, their script members, the per-device receive state, the
// register map and the document's Modbus slave block.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "comm/comm_device.h"
#include "comm/comm_loop_back.h"
#include "comm/modbus_slave.h"
#include "comm/modbus_slave_host.h"
#include "comm/modbus_slave_registers.h"
#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/object_registry.h"
#include "devices/data_acquire.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "tests/comm/run_script.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// "01 03 00 FF" as bytes.
std::string Hex(const std::string& text) {
    std::string bytes;
    unsigned value = 0;
    int digits = 0;
    for (const char c : text) {
        if (c == ' ') continue;
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10);
        if (++digits == 2) {
            bytes.push_back(static_cast<char>(value));
            value = 0;
            digits = 0;
        }
    }
    return bytes;
}

std::string ToHex(const std::string& bytes) {
    std::string text;
    char buffer[4];
    for (const char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%s%02X", text.empty() ? "" : " ", static_cast<uint8_t>(c));
        text += buffer;
    }
    return text;
}

// A request with its CRC, low byte first.
std::string WithCrc(const std::string& hex) {
    std::string bytes = Hex(hex);
    const uint16_t crc = ModbusCrc16(bytes);
    bytes.push_back(static_cast<char>(crc & 0xFF));
    bytes.push_back(static_cast<char>(crc >> 8));
    return bytes;
}

// A request as an ASCII frame with its LRC.
std::string AsAscii(const std::string& hex) {
    std::string bytes = Hex(hex);
    bytes.push_back(static_cast<char>(ModbusLrc(bytes)));
    std::string frame;
    EncodeModbusAscii(bytes, frame);
    return frame;
}

// A request behind a TCP header with transaction identifier `id`.
std::string AsTcp(uint16_t id, const std::string& hex) {
    const std::string request = Hex(hex);
    std::string frame{static_cast<char>(id >> 8), static_cast<char>(id & 0xFF), 0, 0,
                      static_cast<char>(request.size() >> 8), static_cast<char>(request.size() & 0xFF)};
    return frame + request;
}

// The texts the port sent, in order.
struct SSentTexts {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> texts;

    static void Listen(const std::string& text, int direction, CkvObject* owner) {
        if (direction != CCommBase::kDirectionSent) return;
        auto* self = reinterpret_cast<SSentTexts*>(owner);
        std::lock_guard guard(self->lock);
        self->texts.push_back(text);
        self->changed.notify_all();
    }
    bool AwaitCount(size_t count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return texts.size() >= count; });
    }
    std::vector<std::string> Take() {
        std::lock_guard guard(lock);
        std::vector<std::string> taken;
        taken.swap(texts);
        return taken;
    }
    CkvObject* Owner() { return reinterpret_cast<CkvObject*>(this); }
};

class ModbusSlave : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_port = new CCommLoopBack;
        m_port->SetName("Loop");
        m_doc.GetDataAcquire().GetCommPorts().Add("Loop", m_registry.RegisterObject(m_port));
        ASSERT_EQ(m_port->InitComm(), 1);
        // An answer written from the read thread first waits for the writer turn, which the
        // test's own Write holds until the write thread has handled it; a loaded machine
        // must not outlast the port's Timeout there, so it gets the same bound as the waits.
        m_port->SetTimeout(10000);
        m_portHandle.SetObjectHandle(m_port->GetId()); // the reference that keeps the port open
        m_port->AddListener(&SSentTexts::Listen, m_sent.Owner());
        m_rtu = AddDevice("rtu", "ModbusRTU Slave");
        m_ascii = AddDevice("ascii", "ModbusASCII Slave");
        m_tcp = AddDevice("tcp", "ModbusTCP Slave");
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", m_local));
        DrainAlertQueue();
    }
    void TearDown() override {
        m_port->RemoveListener(&SSentTexts::Listen, m_sent.Owner());
        DrainAlertQueue();
    }

    // A comm device of the protocol that writes to the loop-back port but does not listen
    // to it, so that the test alone hands the slave its bytes (and the slave never sees its
    // own answers come back).
    CCommDevice* AddDevice(const std::string& name, const std::string& protocol) {
        auto device = std::make_unique<CCommDevice>();
        device->SetName(name);
        device->SetId(9000 + static_cast<int32_t>(m_doc.GetDataAcquire().GetDeviceList().GetCount()));
        device->SetProtocolName(protocol);
        EXPECT_NE(device->GetProtocol(), nullptr) << protocol;
        device->SetMemberByName("PortObject", m_portHandle);
        CCommDevice* raw = device.get();
        m_doc.GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
        return raw;
    }
    // Hands the bytes to the device's protocol one at a time, as the port's read thread
    // does; answers what the port sent meanwhile (an answer has gone out when
    // CommDeviceWrite returns).
    std::vector<std::string> Feed(CCommDevice* device, const std::string& bytes) {
        for (const char c : bytes)
            device->GetProtocol()->OnReceive(std::string(1, c), device);
        return m_sent.Take();
    }
    std::string Ask(CCommDevice* device, const std::string& bytes) {
        const std::vector<std::string> answers = Feed(device, bytes);
        return answers.empty() ? "none" : ToHex(answers.front()) + (answers.size() > 1 ? " and more" : "");
    }
    void AddRegisterChannel(const std::string& name, uint32_t reg) {
        CChannel channel;
        channel.Name = name;
        channel.ModbusRegister = reg;
        ASSERT_TRUE(m_local->GetChannelList().AddOrUpdateChannel(channel, "Local"));
    }
    double Member(CCommDevice* device, const std::string& name) {
        CValue value;
        EXPECT_EQ(device->GetMemberByName(name, value), 1) << name;
        return value.GetNumber();
    }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
    CCommLoopBack* m_port = nullptr;
    CValue m_portHandle;
    SSentTexts m_sent;
    CCommDevice* m_rtu = nullptr;
    CCommDevice* m_ascii = nullptr;
    CCommDevice* m_tcp = nullptr;
    CConnection* m_local = nullptr;
};

TEST_F(ModbusSlave, ChecksAndEncodings) {
    EXPECT_EQ(ModbusCrc16(Hex("01 03 00 01 00 02")), 0xCB95);
    EXPECT_EQ(ModbusCrc16(""), 0xFFFF);
    EXPECT_EQ(ModbusLrc(Hex("01 03 00 01 00 01")), 0xFA);
    EXPECT_EQ(ModbusLrc(""), 0);
    std::string frame = "left over";
    EncodeModbusAscii(Hex("01 0A FF"), frame);
    EXPECT_EQ(frame, ":010AFF\r\n");
}

TEST_F(ModbusSlave, AnswersTheFixturesOfEachFraming) {
    SetModbusRegister(1, 12.7);
    SetModbusRegister(2, -3);
    SetModbusRegister(10000, 1.0);
    AddRegisterChannel("A", 100);
    AddRegisterChannel("B", 100);
    struct SCase {
        const char* what;
        CCommDevice* device;
        std::string request;
        std::string answer;
    };
    const SCase cases[] = {
        {"RTU integer read", m_rtu, Hex("01 03 00 01 00 02 95 CB"), "01 03 04 00 0C FF FD BA 41"},
        {"RTU after stray bytes", m_rtu, Hex("FF 00 01 03 00 01 00 02 95 CB"),
         "01 03 04 00 0C FF FD BA 41"},
        {"RTU float read", m_rtu, Hex("01 03 27 10 00 02 CF 7A"), "01 03 04 3F 80 00 00 F7 CF"},
        {"RTU input registers alike", m_rtu, WithCrc("01 04 00 02 00 01"),
         ToHex(WithCrc("01 04 02 FF FD"))},
        {"RTU write", m_rtu, Hex("01 10 00 64 00 01 02 FF FE 6E 04"), "01 10 00 64 00 01 40 16"},
        {"ASCII read", m_ascii, ":010300010001FA\r\n", ToHex(":010302000CEE\r\n")},
        {"ASCII write", m_ascii, ":01100064000102FFFE8B\r\n", ToHex(":0110006400018A\r\n")},
        {"TCP read", m_tcp, Hex("00 07 00 00 00 06 01 03 00 01 00 01"),
         "00 07 00 00 00 05 01 03 02 00 0C"},
        {"TCP float read", m_tcp, AsTcp(0x0110, "01 03 27 10 00 02"),
         "01 10 00 00 00 07 01 03 04 3F 80 00 00"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Ask(c.device, c.request), c.answer);
    }
    // The write reached both channels of register 100, and came back into the map
    // through them; the map itself took nothing from the master.
    EXPECT_EQ(RunScript("? A[0]\n? B[0]"), "-2|-2");
    EXPECT_EQ(Ask(m_rtu, WithCrc("01 03 00 64 00 01")), ToHex(WithCrc("01 03 02 FF FE")));
    EXPECT_EQ(Ask(m_rtu, WithCrc("01 10 00 C8 00 01 02 00 05")), ToHex(WithCrc("01 10 00 C8 00 01")));
    double value = 1;
    EXPECT_FALSE(GetModbusRegister(200, value)) << "no channel carries register 200";
    EXPECT_EQ(value, 0.0);
}

TEST_F(ModbusSlave, WritesByAreaAndRange) {
    AddRegisterChannel("I4999", 4999);
    AddRegisterChannel("I5000", 5000);
    AddRegisterChannel("I9999", 9999);
    AddRegisterChannel("F19999", 19999);
    AddRegisterChannel("F10002", 10002);
    // Judged by the start address alone: a write of 2 from 4999 reaches 5000 too.
    EXPECT_EQ(Ask(m_rtu, WithCrc("01 10 13 87 00 02 04 00 07 FF F9")), ToHex(WithCrc("01 10 13 87 00 02")));
    EXPECT_EQ(Ask(m_rtu, WithCrc("01 10 27 0F 00 01 02 7F FF")), ToHex(WithCrc("01 10 27 0F 00 01")));
    // The float area: big-endian single precision, high half first (-2.5 and 1.5).
    EXPECT_EQ(Ask(m_tcp, AsTcp(1, "01 10 4E 1F 00 02 04 C0 20 00 00")), "00 01 00 00 00 06 01 10 4E 1F 00 02");
    EXPECT_EQ(Ask(m_ascii, AsAscii("01 10 27 12 00 02 04 3F C0 00 00")), ToHex(AsAscii("01 10 27 12 00 02")));
    EXPECT_EQ(RunScript("? I4999[0]\n? I5000[0]\n? I9999[0]\n? F19999[0]\n? F10002[0]"), "7|-7|32767|-2.5|1.5");
}

TEST_F(ModbusSlave, DropsWhatItDoesNotServe) {
    SetModbusRegister(1, 12.7);
    SetModbusRegister(2, -3);
    SetModbusRegister(10000, 1.0);
    SetModbusRegister(10002, 2.0);
    for (uint32_t reg = 10; reg < 140; ++reg)
        SetModbusRegister(reg, reg);
    AddRegisterChannel("W", 5000);
    AddRegisterChannel("F", 15000);
    AddRegisterChannel("Z", 0);
    const std::string longWrite = [] {
        std::string hex = "01 10 00 0A 00 7C F8";
        for (int i = 0; i < 124; ++i)
            hex += " 00 01";
        return hex;
    }();
    struct SCase {
        const char* what;
        CCommDevice* device;
        std::string request;
    };
    const SCase cases[] = {
        {"RTU another address", m_rtu, WithCrc("02 03 00 01 00 01")},
        {"RTU bad CRC", m_rtu, Hex("01 03 00 01 00 02 95 CC")},
        {"ASCII bad LRC", m_ascii, ":010300010001FB\r\n"},
        {"ASCII lower-case", m_ascii, ":01100064000102fffe8b\r\n"},
        {"ASCII without CR", m_ascii, ":010300010001FA\n"},
        {"ASCII another address", m_ascii, AsAscii("02 03 00 01 00 01")},
        {"ASCII longer than 513", m_ascii, ":" + std::string(520, '0') + "\r\n"},
        {"TCP another unit", m_tcp, AsTcp(1, "02 03 00 01 00 01")},
        {"TCP length not its function's", m_tcp, AsTcp(1, "01 03 00 01 00 01 00")},
        {"missing register", m_rtu, WithCrc("01 03 00 02 00 02")},
        {"register 0 read", m_rtu, WithCrc("01 03 00 00 00 02")},
        {"register 0 written", m_rtu, WithCrc("01 10 00 00 00 01 02 00 05")},
        {"write from 5000", m_rtu, WithCrc("01 10 13 88 00 01 02 00 05")},
        {"write from 9998", m_rtu, WithCrc("01 10 27 0E 00 01 02 00 05")},
        {"write from 15000", m_rtu, WithCrc("01 10 3A 98 00 02 04 3F 80 00 00")},
        {"function 1", m_rtu, WithCrc("01 01 00 01 00 01")},
        {"function 2", m_ascii, AsAscii("01 02 00 01 00 01")},
        {"function 5", m_rtu, WithCrc("01 05 00 01 FF 00")},
        {"function 6", m_tcp, AsTcp(1, "01 06 00 01 00 05")},
        {"read of 126", m_tcp, AsTcp(1, "01 03 00 0A 00 7E")},
        {"read of 0", m_tcp, AsTcp(1, "01 03 00 0A 00 00")},
        {"write of 124", m_rtu, WithCrc(longWrite)},
        {"odd float read", m_rtu, WithCrc("01 03 27 10 00 03")},
        {"odd float write", m_rtu, WithCrc("01 10 27 10 00 01 02 3F 80")},
        {"ASCII write shorter than its quantity", m_ascii, AsAscii("01 10 00 0A 00 02 04 00 01")},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CCommDevice* device = c.device;
        EXPECT_EQ(Ask(device, c.request), "none");
        device->GetProtocol()->Shutdown(device); // each case from an empty receive state
    }
    for (const char* name : {"W", "F", "Z"}) {
        CChannel* channel = nullptr;
        ASSERT_TRUE(m_local->GetChannelList().FindChannel(name, channel));
        EXPECT_EQ(channel->HasData, 0) << name << " was written";
    }
    // The limits themselves are served.
    EXPECT_NE(Ask(m_tcp, AsTcp(1, "01 03 00 0A 00 7D")), "none");
    EXPECT_NE(Ask(m_ascii, AsAscii("01 03 27 10 00 04")), "none");
}

TEST_F(ModbusSlave, ADeviceMadeWhereADestroyedOneLivedStartsWithAnEmptyRequest) {
    // The first device receives half a request and is destroyed without a shut-down; the
    // second, made at the very same address, receives the other half, which on its own is
    // no request of this slave.
    SetModbusRegister(1, 12.7);
    SetModbusRegister(2, -3);
    const std::string request = Hex("01 03 00 01 00 02 95 CB");
    alignas(CCommDevice) unsigned char place[sizeof(CCommDevice)];
    auto make = [&] {
        auto* device = new (place) CCommDevice;
        device->SetProtocolName("ModbusRTU Slave");
        device->SetMemberByName("PortObject", m_portHandle);
        return device;
    };
    CCommDevice* first = make();
    EXPECT_EQ(Ask(first, request.substr(0, 4)), "none");
    first->~CCommDevice();
    CCommDevice* second = make();
    EXPECT_EQ(Ask(second, request.substr(4)), "none");
    EXPECT_EQ(Ask(second, request), "01 03 04 00 0C FF FD BA 41");
    second->~CCommDevice();
}

TEST_F(ModbusSlave, ResynchronisesAfterDroppedRequests) {
    SetModbusRegister(1, 12.7);
    const std::string read = WithCrc("01 03 00 01 00 01");
    const std::string answer = ToHex(WithCrc("01 03 02 00 0C"));
    // A broken request, stray bytes and a request for another slave before a good one.
    EXPECT_EQ(Ask(m_rtu, Hex("01 03 00 01 00 01 00 00") + Hex("07 11") + WithCrc("05 03 00 01 00 01") + read),
              answer);
    const std::string frame = AsTcp(3, "01 03 00 01 00 01");
    // TCP out of step: bytes that cannot be a header are skipped one at a time until a
    // header starts, and its request is answered.
    std::string tooLong = AsTcp(2, "01 03") + std::string(1000, '\x01');
    tooLong[4] = static_cast<char>(1002 >> 8);
    tooLong[5] = static_cast<char>(1002 & 0xFF);
    const std::pair<const char*, std::string> junks[] = {
        {"a length beyond any request", tooLong},
        {"a length of 0xFFFF", Hex("00 09 00 00 FF FF 01 03 00 01")},
        {"a length below 2", Hex("00 09 00 00 00 01 01")},
        {"a protocol identifier of 1", Hex("00 09 00 01 00 06 01 03 00 01 00 01")},
        {"three bytes of a header", Hex("00 09 00")},
        {"an HTTP request", "GET / HTTP/1.0\r\n\r\n"},
    };
    for (const auto& [what, junk] : junks)
        EXPECT_EQ(Ask(m_tcp, junk + frame), "00 03 00 00 00 05 01 03 02 00 0C") << what;
    EXPECT_EQ(Ask(m_ascii, "garbage\r\n:01\r\n" + AsAscii("01 03 00 01 00 01")), ToHex(":010302000CEE\r\n"));
}

TEST_F(ModbusSlave, ATcpMasterGetsEveryAnswerOfAStream) {
    SetModbusRegister(1, 12.7);
    std::string stream;
    for (uint16_t id = 0; id < 400; ++id)
        stream += AsTcp(id, "01 03 00 01 00 01");
    const std::vector<std::string> answers = Feed(m_tcp, stream);
    ASSERT_EQ(answers.size(), 400u);
    for (uint16_t id = 0; id < 400; ++id)
        ASSERT_EQ(answers[id], AsTcp(id, "01 03 02 00 0C")) << id;
}

TEST_F(ModbusSlave, ScriptMembersThroughTheCommDevice) {
    SetModbusRegister(1, 12.7);
    EXPECT_EQ(Member(m_rtu, "ModbusAddress"), 1);
    EXPECT_EQ(Member(m_rtu, "LastQueryTime"), 0);
    const double before = GetClockTime();
    ASSERT_NE(Ask(m_rtu, WithCrc("01 03 00 01 00 01")), "none");
    const double answered = Member(m_rtu, "LastQueryTime");
    EXPECT_GE(answered, before);
    EXPECT_LE(answered, GetClockTime());
    EXPECT_EQ(Ask(m_rtu, WithCrc("01 03 00 03 00 01")), "none");
    EXPECT_EQ(Member(m_rtu, "LastQueryTime"), answered) << "a dropped request leaves it";

    EXPECT_EQ(RunScript("Device.rtu.ModbusAddress = 7\n? Device.rtu.ModbusAddress"), "7");
    EXPECT_EQ(Ask(m_rtu, WithCrc("01 03 00 01 00 01")), "none");
    EXPECT_EQ(Ask(m_rtu, WithCrc("07 03 00 01 00 01")), ToHex(WithCrc("07 03 02 00 0C")));
    EXPECT_GT(Member(m_rtu, "LastQueryTime"), answered);
    EXPECT_EQ(Member(m_ascii, "ModbusAddress"), 1) << "each protocol object has its own";
}

TEST_F(ModbusSlave, EachDeviceHasItsOwnReceiveState) {
    SetModbusRegister(1, 12.7);
    CCommDevice* second = AddDevice("rtu2", "ModbusRTU Slave");
    const std::string request = WithCrc("01 03 00 01 00 01");
    std::vector<std::string> answers;
    for (const char c : request) {
        for (CCommDevice* device : {m_rtu, second})
            for (const std::string& text : Feed(device, std::string(1, c)))
                answers.push_back(ToHex(text));
    }
    const std::string answer = ToHex(WithCrc("01 03 02 00 0C"));
    EXPECT_EQ(answers, (std::vector<std::string>{answer, answer}));
    EXPECT_EQ(Ask(m_rtu, std::string(2, '\x01')), "none") << "texts of other lengths are ignored";
}

TEST_F(ModbusSlave, ThroughThePortsReadThread) {
    SetModbusRegister(1, 12.7);
    // Listening to the port: the slave answers on the read thread what arrives.
    ASSERT_EQ(m_tcp->AttachPort(), 1);
    ASSERT_EQ(m_port->Write(AsTcp(9, "01 03 00 01 00 01"), 0), 1);
    ASSERT_TRUE(m_sent.AwaitCount(2));
    const std::vector<std::string> sent = m_sent.Take();
    EXPECT_EQ(ToHex(sent[1]), "00 09 00 00 00 05 01 03 02 00 0C");
}

TEST_F(ModbusSlave, ListedWithTheirTableAndArchiveForm) {
    for (const char* name : {"ModbusRTU Slave", "ModbusTCP Slave", "ModbusASCII Slave"}) {
        SCOPED_TRACE(name);
        const std::shared_ptr<CProtocal> protocol = m_doc.GetDataAcquire().GetProtocols().Find(name);
        ASSERT_NE(protocol, nullptr);
        EXPECT_EQ(protocol->GetName(), name);
        std::vector<std::string> types;
        protocol->GetIOTypeNames(types);
        EXPECT_EQ(types, std::vector<std::string>{"No I/O Types"});
        EXPECT_EQ(protocol->GetIOTypeFlags(0), 0x03u);
        EXPECT_EQ(protocol->GetVersion(), 1.0f);
        EXPECT_EQ(protocol->GetConfigurable(), 0);
        CArchive store;
        protocol->Serialize(store);
        EXPECT_EQ(store.TakeBytes(), CBytes().U32(1).Get());
    }
    // The document's Modbus slave block: version 2 written; version 1 goes on with 36
    // bytes that are skipped; any other version ends with its word.
    CmbSlave slave;
    CArchive store;
    slave.Serialize(store);
    EXPECT_EQ(store.TakeBytes(), CBytes().U32(2).Get());
    for (const Bytes& block : {CBytes().U32(1).Add(Bytes(36, 0xAB)).U32(0x1234).Get(),
                               CBytes().U32(7).U32(0x1234).Get()}) {
        CArchive load(block);
        slave.Serialize(load);
        uint32_t next = 0;
        load >> next;
        EXPECT_EQ(next, 0x1234u);
    }
}

} // namespace
