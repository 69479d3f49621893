#pragma once
// Helpers to build and compare archive bytes in the document tests.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/archive_bytes.h"

// A whole file's bytes (none when it cannot be read), and a file written with exactly
// these bytes.
inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The empty forms of a connection's lists.
inline Bytes EmptyChannels() {
    return CBytes().U32(1).U32(0);
}
inline Bytes EmptyChannelsWithHistory() {
    return CBytes().U32(0);
}
inline Bytes EmptyConversions() {
    return CBytes().U32(1).U32(0);
}
inline Bytes EmptySequences() {
    return CBytes().U32(1).U32(0);
}
inline Bytes EmptyAlarms() {
    return CBytes().U32(2).Text("Alarms.dat").U32(0).U32(0);
}
inline Bytes EmptyPIDs() {
    return CBytes().U32(1).U32(0);
}
inline Bytes EmptyLogging() {
    return CBytes().U32(3).U32(0);
}
inline Bytes EmptyImports() {
    return EmptyLogging();
}
inline Bytes EmptyExports() {
    return CBytes().U32(2).U32(0).U32(0);
}
inline Bytes Settings(uint32_t maxHistory = 0) {
    return CBytes().U32(4).U32(maxHistory);
}
