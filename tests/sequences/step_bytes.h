#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Spells archive bytes field by field, for golden-byte expectations and hand-made old
// data: 32-bit little-endian integers, IEEE doubles, short texts (one length byte) and
// the dynamic-object class record (schema 1, name length, name).
class CBytes {
public:
    CBytes& U32(uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    CBytes& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    CBytes& F64(double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        return *this;
    }
    CBytes& Str(const std::string& text) {
        bytes.push_back(static_cast<uint8_t>(text.size())); // the tests use texts below 255 bytes
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    CBytes& Class(const std::string& name) {
        bytes.push_back(1);
        bytes.push_back(0);
        bytes.push_back(static_cast<uint8_t>(name.size()));
        bytes.push_back(0);
        bytes.insert(bytes.end(), name.begin(), name.end());
        return *this;
    }
    CBytes& Add(const CBytes& more) {
        bytes.insert(bytes.end(), more.bytes.begin(), more.bytes.end());
        return *this;
    }
    // The step base form of version 3.
    CBytes& Base(double time, const std::string& text, int32_t line) {
        return U32(3).F64(time).U32(0).Str(text).I32(line);
    }

    std::vector<uint8_t> bytes;
};
