#pragma once
// Builds expected archive bytes by hand, field by field, for golden-byte tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Little-endian pieces of an archive, appended in order.
class CBytes {
public:
    CBytes& U8(uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    CBytes& U16(uint16_t v) {
        m_bytes.push_back(static_cast<uint8_t>(v));
        m_bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    CBytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    CBytes& U64(uint64_t v) {
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    CBytes& F64(double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return U64(bits);
    }
    CBytes& F32(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return U32(bits);
    }
    // A short text: one length byte, then its bytes.
    CBytes& Text(const std::string& s) {
        m_bytes.push_back(static_cast<uint8_t>(s.size()));
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    // A small element count (below 0xFFFF): 16 bits.
    CBytes& Count(uint16_t n) { return U16(n); }
    // A bare class record: schema, name length, name.
    CBytes& ClassRecord(const std::string& name, uint16_t schema = 1) {
        U16(schema).U16(static_cast<uint16_t>(name.size()));
        m_bytes.insert(m_bytes.end(), name.begin(), name.end());
        return *this;
    }
    // A new class record of the object form: 0xFFFF, then the bare record.
    CBytes& NewClass(const std::string& name, uint16_t schema = 1) { return U16(0xFFFF).ClassRecord(name, schema); }
    CBytes& Add(const Bytes& more) {
        m_bytes.insert(m_bytes.end(), more.begin(), more.end());
        return *this;
    }
    const Bytes& Get() const { return m_bytes; }
    operator Bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};
