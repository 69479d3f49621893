/*
 * Holds the protocols on offer and makes the built-in ones by class name through the runtime class
 * table. Objects are created and destroyed outside the list's lock, which covers only the changes
 * and reads of the vector itself. Readers receive copies that share the protocol objects.
 */
#include "comm/protocol_list.h"

#include "comm/protocol.h"
#include "platform/object.h"

namespace {

// A new object of the named protocol class; null when the program has no such class.
std::shared_ptr<CProtocal> MakeProtocol(const std::string& className, const std::string& name) {
    const CRuntimeClass* cls = CRuntimeClass::FromName(className);
    // The static_cast below relies on this check; a class of another base would be misread as a
    // protocol.
    if (!cls || !cls->IsDerivedFrom(KV_RUNTIME_CLASS(CProtocal))) return nullptr;
    std::shared_ptr<CProtocal> protocol(static_cast<CProtocal*>(cls->CreateObject()));
    if (protocol) protocol->SetName(name);
    return protocol;
}

} // namespace

void CProtocolList::AddBuiltInProtocols() {
    static const SProtocol kBuiltIn[] = {
        {"NULL Protocol", "CProtocal", 0, nullptr},
        {"ModbusRTU Slave", "CModSlaveProtocal", 0, nullptr},
        {"ModbusTCP Slave", "CModTCPSlaveProtocal", 0, nullptr},
        {"ModbusASCII Slave", "CModASlaveProtocal", 0, nullptr},
        {"Async ASCII Delimited", "CAsyncEOLProtocal", 0, nullptr},
    };
    // Made outside the lock: a protocol's constructor may do anything.
    std::vector<SProtocol> added(std::begin(kBuiltIn), std::end(kBuiltIn));
    for (SProtocol& protocol : added)
        protocol.object = MakeProtocol(protocol.className, protocol.name);
    // One hold for all entries, so a reader sees either none of them or the whole set.
    std::lock_guard lock(m_lock);
    for (SProtocol& protocol : added)
        m_protocols.push_back(std::move(protocol));
}

void CProtocolList::Add(SProtocol protocol) {
    std::lock_guard lock(m_lock);
    m_protocols.push_back(std::move(protocol));
}

void CProtocolList::RemoveAll() {
    std::vector<SProtocol> removed;
    {
        std::lock_guard lock(m_lock);
        // The swap empties the list for readers at once and leaves the entries to the local
        // vector.
        removed.swap(m_protocols);
    }
    // The objects go (when no comm device holds them) outside the lock.
}

size_t CProtocolList::GetCount() const {
    std::lock_guard lock(m_lock);
    return m_protocols.size();
}

std::vector<CProtocolList::SProtocol> CProtocolList::GetProtocols() const {
    std::lock_guard lock(m_lock);
    // The copies share ownership, so an object taken here outlives a later RemoveAll.
    return m_protocols;
}

std::vector<std::string> CProtocolList::GetNames() const {
    std::lock_guard lock(m_lock);
    std::vector<std::string> names;
    names.reserve(m_protocols.size());
    for (const SProtocol& protocol : m_protocols)
        names.push_back(protocol.name);
    return names;
}

std::shared_ptr<CProtocal> CProtocolList::Find(const std::string& name) const {
    std::lock_guard lock(m_lock);
    for (const SProtocol& protocol : m_protocols)
        if (protocol.name == name) return protocol.object;
    return nullptr;
}
