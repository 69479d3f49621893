/*
 * Keeps the newest value of each register in one locked map, and passes values written by a master
 * to the channels without touching that map.
 */
#include "comm/modbus_slave_registers.h"

#include <mutex>
#include <unordered_map>

#include "document/connection.h"

namespace {

struct SRegisterMap {
    std::mutex lock;
    std::unordered_map<uint32_t, double> values;
};

// Built at the first call, so code that runs during static initialisation already finds it
// constructed.
SRegisterMap& RegisterMap() {
    static SRegisterMap map;
    return map;
}

} // namespace

void SetModbusRegister(uint32_t reg, double value) {
    SRegisterMap& map = RegisterMap();
    std::lock_guard guard(map.lock);
    map.values[reg] = value;
}

bool GetModbusRegister(uint32_t reg, double& value) {
    SRegisterMap& map = RegisterMap();
    std::lock_guard guard(map.lock);
    const auto it = map.values.find(reg);
    value = it == map.values.end() ? 0.0 : it->second;
    return it != map.values.end();
}

bool GetModbusRegisters(uint32_t first, uint32_t count, uint32_t stride, double* values) {
    SRegisterMap& map = RegisterMap();
    std::lock_guard guard(map.lock);
    for (uint32_t i = 0; i < count; ++i) {
        // With first 10000, count 2 and stride 2 this looks up 10000 and 10002; values found
        // before a missing register stay written.
        const auto it = map.values.find(first + i * stride);
        if (it == map.values.end()) return false;
        values[i] = it->second;
    }
    return true;
}

void WriteChannelsByModbusRegister(uint32_t reg, double value) {
    ActOnLocal([&](CConnection& local) { local.SetDataByModbusRegister(reg, value); });
}
