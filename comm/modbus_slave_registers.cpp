#include "comm/modbus_slave_registers.h"

#include <mutex>
#include <unordered_map>

#include "document/connection.h"

namespace {

struct SRegisterMap {
    std::mutex lock;
    std::unordered_map<uint32_t, double> values;
};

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

void WriteChannelsByModbusRegister(uint32_t reg, double value) {
    ActOnLocal([&](CConnection& local) { local.SetDataByModbusRegister(reg, value); });
}
