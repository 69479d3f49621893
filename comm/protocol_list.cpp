#include "comm/protocol_list.h"

#include "comm/protocol.h"

void CProtocolList::AddBuiltInProtocols() {
    static const SProtocol kBuiltIn[] = {
        {"NULL Protocol", "CProtocal", 0},
        {"ModbusRTU Slave", "CModSlaveProtocal", 0},
        {"ModbusTCP Slave", "CModTCPSlaveProtocal", 0},
        {"ModbusASCII Slave", "CModASlaveProtocal", 0},
        {"Async ASCII Delimited", "CAsyncEOLProtocal", 0},
    };
    for (const SProtocol& protocol : kBuiltIn) {
        m_protocols.push_back(protocol);
        if (protocol.className == "CProtocal") {
            m_protocols.back().object = std::make_shared<CProtocal>();
            m_protocols.back().object->SetName(protocol.name);
        }
    }
}

std::vector<std::string> CProtocolList::GetNames() const {
    std::vector<std::string> names;
    for (const SProtocol& protocol : m_protocols)
        names.push_back(protocol.name);
    return names;
}

std::shared_ptr<CProtocal> CProtocolList::Find(const std::string& name) const {
    for (const SProtocol& protocol : m_protocols)
        if (protocol.name == name) return protocol.object;
    return nullptr;
}
