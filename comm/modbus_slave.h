#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "comm/protocol.h"
#include "core/kv_object.h"

// The Modbus slave protocols: a comm device that names one answers Modbus masters on its
// port from the program-wide register map (comm/modbus_slave_registers.h). Three framings
// share one server: RTU (CModSlaveProtocal), ASCII (CModASlaveProtocal) and TCP
// (CModTCPSlaveProtocal).
//
// Served are holding and input registers (functions 3 and 4, alike) and writes of several
// registers (function 16). Register numbers are the addresses in the request, no offset.
// The start address alone picks the area: below 10000 each register holds a 16-bit
// integer; from 10000 on, each pair of registers from the start address holds a
// single-precision number, high half first, looked up under the pair's first register.
// Writes starting at 5000..9998 or 15000..19998 are refused (read-only), and so is a
// write that includes register 0. Written values go to the channels of the Local
// connection that carry the register, never into the map.
//
// Nothing that is not served gets an answer: no exception responses. Dropped silently
// are other addresses, failed checks, other functions, missing registers, read-only
// writes, and requests beyond the standard's limits (more than 125 registers read, more
// than 123 written, an odd quantity in the floating-point area, a zero quantity).
//
// Each comm device that uses the object has a receive state of its own (by the device's
// serial), so masters on two ports never mix; it goes with the device's Shutdown, its
// destruction or its move to another protocol, and starts afresh when the port takes a
// new peer. ModbusAddress and LastQueryTime belong to the object. OnReceive runs on the
// read thread of the device's port, one byte per call; answers go out through the
// device's port as CommDeviceWrite sends them (on that thread, see CCommBase::Write).
class CModbusSlave : public CProtocal {
    KV_DECLARE_DYNAMIC(CModbusSlave)

public:
    CModbusSlave();

    // A single version word, 1; the protocol base's part is not written.
    void Serialize(CArchive& ar) override;
    // One received byte; a text of any other length is ignored.
    void OnReceive(const std::string& text, CCommDevice* device) override;
    // Forgets the device's receive state.
    void Shutdown(CCommDevice* device) override;
    void ForgetDevice(const CCommDevice* device) override;
    // A new master on the device's port starts with an empty request.
    void OnPeerChanged(CCommDevice* device) override;

    uint32_t GetModbusAddress() const;
    void SetModbusAddress(uint32_t address);
    double GetLastQueryTime() const;

    // The register count limits of the standard.
    static constexpr uint32_t kMaxReadQuantity = 125;
    static constexpr uint32_t kMaxWriteQuantity = 123;

protected:
    // A request being received, and the buffers its answer is made in (kept, so that a
    // warm slave allocates nothing of its own).
    struct SReceiveState {
        std::string buffer;    // the request's bytes (ASCII: its characters) so far
        uint32_t expected = 0; // the length it must reach; 0 while unknown
        std::string decoded;   // ASCII: the bytes of the frame
        std::string answer;    // the answer without check or header
        SNotifyArgs write;     // its text: the answer as it is sent
    };

    // Takes one byte into the device's state; calls Serve for each complete request.
    virtual void Receive(uint8_t byte, SReceiveState& state, CCommDevice* device) = 0;
    // Wraps the state's answer in the framing's check or header, into its write text.
    virtual void Frame(SReceiveState& state) const = 0;

    // Serves a complete request (from the address or unit identifier on, without check
    // bytes or header; it may lie in the state's buffer or decoded bytes): sends the
    // framed answer, or nothing.
    void Serve(std::string_view request, SReceiveState& state, CCommDevice* device);
    bool IsOwnAddress(uint8_t byte) const { return byte == GetModbusAddress(); }

private:
    // The answer to a request; false when it is dropped.
    static bool Answer(std::string_view request, std::string& answer);

    // Script members; written by scripts, read on the port's read threads.
    uint32_t ModbusAddress = 1;
    double LastQueryTime = 0;

    // The device's state, made when it has none.
    std::shared_ptr<SReceiveState> StateOf(uint64_t serial);

    std::mutex m_stateLock; // the table of receive states, not the states themselves
    // Shared with a call under way, so that forgetting a device never frees a state in use.
    std::unordered_map<uint64_t, std::shared_ptr<SReceiveState>> m_states; // by device serial
    // Changes whenever a state leaves the table; unique among all slaves of the process.
    std::atomic<uint64_t> m_nStateGeneration;
};

// Modbus RTU: a request starts at a byte equal to ModbusAddress, its length follows from
// the function and the quantity, and it ends in a CRC-16, low byte first.
class CModSlaveProtocal : public CModbusSlave {
    KV_DECLARE_DYNCREATE(CModSlaveProtocal)

protected:
    void Receive(uint8_t byte, SReceiveState& state, CCommDevice* device) override;
    void Frame(SReceiveState& state) const override;
};

// Modbus ASCII: ":" and two upper-case hexadecimal digits per byte, an LRC byte, CR LF.
class CModASlaveProtocal : public CModbusSlave {
    KV_DECLARE_DYNCREATE(CModASlaveProtocal)

public:
    // The longest frame taken, ":" and CR LF included; a longer one is dropped.
    static constexpr size_t kMaxFrameChars = 513;

protected:
    void Receive(uint8_t byte, SReceiveState& state, CCommDevice* device) override;
    void Frame(SReceiveState& state) const override;
};

// Modbus TCP: each request is framed by its 7-byte header (transaction identifier,
// protocol identifier, length, unit identifier); the length gives the bytes after it, and
// the unit identifier must equal ModbusAddress. The answer echoes the transaction
// identifier. Six bytes that cannot be a header (a protocol identifier other than 0, a
// length outside 2..254) mean the stream is out of step: the first of them is dropped and
// a header is looked for from the next byte on.
class CModTCPSlaveProtocal : public CModbusSlave {
    KV_DECLARE_DYNCREATE(CModTCPSlaveProtocal)

protected:
    void Receive(uint8_t byte, SReceiveState& state, CCommDevice* device) override;
    void Frame(SReceiveState& state) const override;
};

// The Modbus RTU CRC-16 (initial 0xFFFF, reflected polynomial 0xA001).
uint16_t ModbusCrc16(std::string_view bytes);
// The Modbus ASCII LRC: the two's complement of the 8-bit sum.
uint8_t ModbusLrc(std::string_view bytes);
// ":" and two upper-case hexadecimal digits per byte, then CR LF, in place of out's text.
void EncodeModbusAscii(std::string_view bytes, std::string& out);

