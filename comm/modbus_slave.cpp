/*
 * Answers a Modbus master's register reads (functions 3 and 4) and multiple-register writes (16)
 * from a register map, over RTU, ASCII or TCP framing. OnReceive takes one byte at a time, finds
 * the device's SReceiveState and passes both to the framing class's Receive. Once a frame is
 * complete and checked, Serve has Answer build the reply and the class's Frame wrap it, then
 * writes it to the port. The states live in a table under m_stateLock, and m_nStateGeneration
 * tells threads when the state they remember may be out of date.
 */
#include "comm/modbus_slave.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "comm/comm_device.h"
#include "comm/modbus_slave_registers.h"
#include "core/clock.h"
#include "platform/archive.h"
#include "plugins/shared/protocol_contract.h"

KV_IMPLEMENT_DYNAMIC(CModbusSlave, CProtocal)
KV_IMPLEMENT_DYNCREATE(CModSlaveProtocal, CModbusSlave)
KV_IMPLEMENT_DYNCREATE(CModASlaveProtocal, CModbusSlave)
KV_IMPLEMENT_DYNCREATE(CModTCPSlaveProtocal, CModbusSlave)

namespace {

constexpr uint8_t kReadHolding = 3, kReadInput = 4, kWriteMultiple = 16;
// The first register of the floating-point area.
constexpr uint32_t kFloatArea = 10000;
// The TCP header before the unit identifier, and the longest unit identifier and PDU.
constexpr size_t kTcpHeader = 6;
constexpr uint32_t kTcpMaxLength = 254;

// The cast keeps bytes from 0x80 up from turning negative where char is signed. Neither this nor
// Word checks the length, so callers must do so first.
uint8_t At(std::string_view bytes, size_t i) { return static_cast<uint8_t>(bytes[i]); }
// High byte first: 0x01 0x2C is 300.
uint32_t Word(std::string_view bytes, size_t i) { return (uint32_t{At(bytes, i)} << 8) | At(bytes, i + 1); }
void AppendWord(std::string& out, uint32_t word) {
    out.push_back(static_cast<char>((word >> 8) & 0xFF));
    out.push_back(static_cast<char>(word & 0xFF));
}

bool IsReadOnly(uint32_t start) { return (start >= 5000 && start <= 9998) || (start >= 15000 && start <= 19998); }

// A stored value as a 16-bit register: truncated toward zero to 32 bits, the low half.
uint32_t IntegerRegister(double value) {
    // -1.7 becomes -1 and so 0xFFFF; 70000.9 becomes 70000, whose low half is 4464.
    double whole = std::trunc(value);
    // A negated range test, so that NaN, which fails every comparison, also ends here; casting
    // such a value to int32_t would be undefined.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return 0; // the integer indefinite's low half
    return static_cast<uint32_t>(static_cast<int32_t>(whole)) & 0xFFFF;
}

float ToSingle(double value) {
    // Converting a finite double beyond float's range is undefined in C++, so the infinity is
    // chosen by hand; NaN and infinities take the plain cast.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of ":" hex-pairs CR LF; false for anything else (lower case included).
bool DecodeModbusAscii(std::string_view frame, std::string& bytes) {
    // The shortest frame accepted, a colon and the line end, decodes to no bytes, so the caller
    // must check the length of the result.
    if (frame.size() < 3 || frame.front() != ':' || frame.substr(frame.size() - 2) != "\r\n") return false;
    const std::string_view hex = frame.substr(1, frame.size() - 3);
    if (hex.size() % 2 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

// Generations of the slaves' state tables, unique in the process, so that a thread's last
// state never stands for one of another table.
uint64_t NextStateGeneration() {
    // Starts at 1, so the 0 of a thread's unused SLastState matches no table.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// --- Checks and encodings ---------------------------------------------------------------

uint16_t ModbusCrc16(std::string_view bytes) {
    // Bits are taken low end first with the reflected polynomial 0xA001: the first shift for a
    // zero byte turns 0xFFFF into 0x7FFF ^ 0xA001 = 0xDFFE. No bytes at all give 0xFFFF.
    uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

uint8_t ModbusLrc(std::string_view bytes) {
    uint8_t sum = 0;
    for (const char c : bytes)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    // Two's complement of the sum, so the bytes and their check add up to 0 modulo 256: 0x01 and
    // 0x03 sum to 4 and give 0xFC.
    return static_cast<uint8_t>(-sum);
}

void EncodeModbusAscii(std::string_view bytes, std::string& out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.assign(1, ':');
    for (const char c : bytes) {
        out.push_back(kDigits[static_cast<uint8_t>(c) >> 4]);
        out.push_back(kDigits[static_cast<uint8_t>(c) & 0x0F]);
    }
    out += "\r\n";
}

// --- The common server ------------------------------------------------------------------

CModbusSlave::CModbusSlave() : m_nStateGeneration(NextStateGeneration()) {
    AddIOType("No I/O Types", 0, 0x03);
    static const CExposerMembers members = CExposerMembers::Build(*this, [](auto& t, CModbusSlave& c) {
        t.AddVariable("ModbusAddress", kMemberUnsigned, &c.ModbusAddress, 1, 1, 1, 1);
        t.AddVariable("LastQueryTime", kMemberDouble, &c.LastQueryTime, 1, 1, 1, 1);
    });
    UseClassMembers(members);
}

uint32_t CModbusSlave::GetModbusAddress() const {
    return std::atomic_ref<const uint32_t>(ModbusAddress).load(std::memory_order_relaxed);
}

void CModbusSlave::SetModbusAddress(uint32_t address) {
    std::atomic_ref<uint32_t>(ModbusAddress).store(address, std::memory_order_relaxed);
}

double CModbusSlave::GetLastQueryTime() const {
    return std::atomic_ref<const double>(LastQueryTime).load(std::memory_order_relaxed);
}

void CModbusSlave::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t{1};
    } else {
        int32_t version = 0;
        ar >> version;
    }
}

std::shared_ptr<CModbusSlave::SReceiveState> CModbusSlave::StateOf(uint64_t serial) {
    std::lock_guard guard(m_stateLock);
    // Adds an empty slot for a new serial. Callers share ownership, so a state in use outlives its
    // removal by ForgetDevice.
    std::shared_ptr<SReceiveState>& slot = m_states[serial];
    if (!slot) slot = std::make_shared<SReceiveState>();
    return slot;
}

void CModbusSlave::OnReceive(const std::string& text, CCommDevice* device) {
    if (text.size() != 1) return;
    // A port's read thread hands one device's bytes in a row: it keeps the state it used
    // last while the table has not changed since, and looks it up only otherwise.
    struct SLastState {
        uint64_t generation = 0;
        uint64_t serial = 0;
        std::shared_ptr<SReceiveState> state;
        bool inUse = false;
    };
    // One per thread for all slave objects together, which is why two of them must not share a
    // generation.
    thread_local SLastState last;
    const uint64_t serial = CCommDevice::SerialOf(device);
    const auto byte = static_cast<uint8_t>(text[0]);
    // The outer call is still working on *last.state, and replacing last.state here could free
    // that state under it.
    if (last.inUse) { // called again from within a call: the slow road
        const std::shared_ptr<SReceiveState> state = StateOf(serial);
        Receive(byte, *state, device);
        return;
    }
    // Read before StateOf: if the table changes in between, the older number is remembered and the
    // next byte looks the state up again. Read afterwards, a removed state could be kept under the
    // new number.
    const uint64_t generation = m_nStateGeneration.load(std::memory_order_acquire);
    if (last.generation != generation || last.serial != serial || !last.state) {
        last.state = StateOf(serial);
        last.generation = generation;
        last.serial = serial;
    }
    last.inUse = true;
    // Clears the flag on an exception as well; left set, it would send this thread down the slow
    // road for good.
    struct SDone {
        bool& inUse;
        ~SDone() { inUse = false; }
    } done{last.inUse};
    Receive(byte, *last.state, device);
}

void CModbusSlave::Shutdown(CCommDevice* device) { ForgetDevice(device); }

void CModbusSlave::ForgetDevice(const CCommDevice* device) {
    std::lock_guard guard(m_stateLock);
    m_states.erase(CCommDevice::SerialOf(device));
    // Makes each thread drop its remembered state at its next byte. Stored after the erase, so a
    // thread that sees the new number no longer finds the old entry.
    m_nStateGeneration.store(NextStateGeneration(), std::memory_order_release);
}

void CModbusSlave::OnPeerChanged(CCommDevice* device) {
    std::shared_ptr<SReceiveState> state;
    {
        std::lock_guard guard(m_stateLock);
        const auto found = m_states.find(CCommDevice::SerialOf(device));
        if (found == m_states.end()) return;
        state = found->second;
    }
    // The half-received frame goes but the entry stays in the table, so the generation need not
    // change.
    state->buffer.clear();
    state->expected = 0;
}

// The request is a view into the state's buffer or decoded bytes, so these must not change before
// this returns. Without an answer nothing is sent and LastQueryTime keeps its value.
void CModbusSlave::Serve(std::string_view request, SReceiveState& state, CCommDevice* device) {
    state.answer.clear();
    if (!Answer(request, state.answer)) return;
    Frame(state);
    std::atomic_ref<double>(LastQueryTime).store(GetClockTime(), std::memory_order_relaxed);
    CCommDevice::WriteToPort(device, state.write);
}

// The request begins at the slave address and carries no checksum: address, function, start (2
// bytes), quantity (2 bytes), then any write data. False means silence, not an exception reply.
bool CModbusSlave::Answer(std::string_view request, std::string& answer) {
    if (request.size() < 6) return false;
    const uint8_t function = At(request, 1);
    const uint32_t start = Word(request, 2);
    const uint32_t quantity = Word(request, 4);
    const bool floats = start >= kFloatArea;
    // A float fills two registers, so an odd quantity would cut one in half.
    if (floats && quantity % 2 != 0) return false;

    if (function == kReadHolding || function == kReadInput) {
        if (quantity == 0 || quantity > kMaxReadQuantity) return false;
        // Every value in one look at the map.
        double values[kMaxReadQuantity];
        // For 4 registers from 10000 this asks for 2 values with a step of 2.
        const uint32_t count = floats ? quantity / 2 : quantity;
        if (!GetModbusRegisters(start, count, floats ? 2 : 1, values)) return false;
        answer.append(request.substr(0, 2));
        answer.push_back(static_cast<char>(2 * quantity));
        for (uint32_t i = 0; i < count; ++i) {
            if (!floats) {
                AppendWord(answer, IntegerRegister(values[i]));
                continue;
            }
            // High word first: 1.0 is 0x3F800000 and goes out as 0x3F80, 0x0000.
            const uint32_t bits = std::bit_cast<uint32_t>(ToSingle(values[i]));
            AppendWord(answer, bits >> 16);
            AppendWord(answer, bits & 0xFFFF);
        }
        return true;
    }

    if (function == kWriteMultiple) {
        if (quantity == 0 || quantity > kMaxWriteQuantity || start == 0 || IsReadOnly(start)) return false;
        constexpr size_t kData = 7;
        if (request.size() < kData + 2 * size_t{quantity}) return false;
        if (!floats) {
            for (uint32_t i = 0; i < quantity; ++i) {
                // Registers are taken as signed: 0xFFFF is written as -1.
                const auto number = static_cast<int16_t>(Word(request, kData + 2 * i));
                WriteChannelsByModbusRegister(start + i, number);
            }
        } else {
            for (uint32_t k = 0; k < quantity; k += 2) {
                // k counts registers, so k = 2 joins the words at offsets 11 and 13 and writes the
                // value at start + 2.
                const uint32_t bits = (Word(request, kData + 2 * k) << 16) | Word(request, kData + 2 * k + 2);
                WriteChannelsByModbusRegister(start + k, std::bit_cast<float>(bits));
            }
        }
        answer.append(request.substr(0, 6));
        return true;
    }
    return false;
}

// --- RTU ---------------------------------------------------------------------------------

void CModSlaveProtocal::Receive(uint8_t byte, SReceiveState& state, CCommDevice* device) {
    // The end of a frame is worked out from its content, as no timing between bytes reaches this
    // method.
    std::string& buffer = state.buffer;
    // The buffer only ever starts with the slave's address, then a served function.
    if (buffer.empty()) {
        if (IsOwnAddress(byte)) buffer.push_back(static_cast<char>(byte));
        return;
    }
    if (buffer.size() == 1) {
        if (byte == kReadHolding || byte == kReadInput || byte == kWriteMultiple)
            buffer.push_back(static_cast<char>(byte));
        else
            buffer.clear();
        return;
    }
    buffer.push_back(static_cast<char>(byte));
    if (buffer.size() == 6) {
        // The quantity is complete at six bytes. A read then lacks only its 2 CRC bytes, 8 in all;
        // a write has 7 bytes before the data and 2 after it, so 2 registers make 13.
        const uint32_t quantity = Word(buffer, 4);
        if (At(buffer, 1) != kWriteMultiple) {
            state.expected = 8;
        } else if (quantity == 0 || quantity > kMaxWriteQuantity) {
            buffer.clear(); // a write the slave never serves: no frame to wait for
        } else {
            state.expected = 2 * quantity + 9;
        }
        return;
    }
    if (buffer.size() < 8 || buffer.size() != state.expected) return;
    const std::string_view frame(buffer);
    const std::string_view request = frame.substr(0, frame.size() - 2);
    // The CRC arrives low byte first, unlike the other words in the frame.
    if (ModbusCrc16(request) == (At(frame, frame.size() - 2) | (uint32_t{At(frame, frame.size() - 1)} << 8)))
        Serve(request, state, device);
    buffer.clear();
}

void CModSlaveProtocal::Frame(SReceiveState& state) const {
    const uint16_t crc = ModbusCrc16(state.answer);
    state.write.text = state.answer;
    state.write.text.push_back(static_cast<char>(crc & 0xFF));
    state.write.text.push_back(static_cast<char>(crc >> 8));
}

// --- ASCII -------------------------------------------------------------------------------

void CModASlaveProtocal::Receive(uint8_t byte, SReceiveState& state, CCommDevice* device) {
    std::string& buffer = state.buffer;
    buffer.push_back(static_cast<char>(byte));
    if (byte != '\n') {
        // Bounds the buffer when no line end arrives.
        if (buffer.size() > kMaxFrameChars) buffer.clear();
        return;
    }
    std::string& bytes = state.decoded;
    const bool decoded = DecodeModbusAscii(buffer, bytes);
    buffer.clear();
    if (!decoded || bytes.size() < 6 || !IsOwnAddress(At(bytes, 0))) return;
    const uint8_t function = At(bytes, 1);
    // Counts the LRC: 6 + 1 bytes for a read, 7 + 2 * quantity + 1 for a write, so 12 for 2
    // registers.
    size_t expected = 0;
    if (function == kReadHolding || function == kReadInput)
        expected = 7;
    else if (function == kWriteMultiple)
        expected = 2 * size_t{Word(bytes, 4)} + 8;
    else
        return;
    if (bytes.size() < expected) return;
    const std::string_view request = std::string_view(bytes).substr(0, expected - 1);
    if (ModbusLrc(request) == At(bytes, expected - 1)) Serve(request, state, device);
}

void CModASlaveProtocal::Frame(SReceiveState& state) const {
    // The LRC covers the raw bytes and is added before the encoding, so it goes out as two hex
    // digits like the rest.
    state.answer.push_back(static_cast<char>(ModbusLrc(state.answer)));
    EncodeModbusAscii(state.answer, state.write.text);
}

// --- TCP ---------------------------------------------------------------------------------

void CModTCPSlaveProtocal::Receive(uint8_t byte, SReceiveState& state, CCommDevice* device) {
    std::string& buffer = state.buffer;
    buffer.push_back(static_cast<char>(byte));
    if (buffer.size() < kTcpHeader) return;
    if (buffer.size() == kTcpHeader) {
        const uint32_t length = Word(buffer, 4);
        // The protocol identifier must be 0, and a length of at least 2 guarantees the address and
        // function bytes read below.
        if (Word(buffer, 2) != 0 || length < 2 || length > kTcpMaxLength) {
            // Drops one byte and keeps five, so the next byte completes the next possible header
            // and the stream can fall back into step.
            buffer.erase(0, 1); // no header starts here
            return;
        }
        state.expected = static_cast<uint32_t>(kTcpHeader) + length;
        return;
    }
    if (buffer.size() != state.expected) return;

    const uint32_t length = state.expected - static_cast<uint32_t>(kTcpHeader);
    const std::string_view request = std::string_view(buffer).substr(kTcpHeader);
    bool served = IsOwnAddress(At(request, 0));
    if (served) {
        // The length must fit the function exactly: 6 for a read, 7 + 2 * quantity for a write (11
        // for 2 registers). A write tests for 6 bytes first, so that the quantity lies inside the
        // request.
        const uint8_t function = At(request, 1);
        if (function == kReadHolding || function == kReadInput)
            served = length == 6;
        else if (function == kWriteMultiple)
            served = length >= 6 && length == 7 + 2 * Word(request, 4);
        else
            served = false;
    }
    if (served) Serve(request, state, device);
    // Only after Serve, because Frame copies the transaction identifier from this buffer.
    buffer.clear();
    state.expected = 0;
}

void CModTCPSlaveProtocal::Frame(SReceiveState& state) const {
    std::string& framed = state.write.text;
    framed.assign(state.buffer, 0, 2); // the transaction identifier, echoed
    AppendWord(framed, 0);
    // Counts the unit identifier, the answer's first byte: a reply with one register is 5 bytes,
    // or 11 with the header.
    AppendWord(framed, static_cast<uint32_t>(state.answer.size()));
    framed += state.answer;
}
