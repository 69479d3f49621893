/*
 * Keeps the name list and the registry's reference counts in step: a newly listed id takes one
 * reference, and a replaced or removed id gives one back. Loading goes through one wrapper that
 * references whatever got listed, even when the read throws. Without a registry the names still
 * change and no counts move.
 */
#include "comm/comm_port_table.h"

#include "core/object_registry.h"
#include "platform/archive.h"

void CCommPortTable::Add(const std::string& name, uint64_t id) {
    uint64_t before = 0;
    const bool listed = m_ports.FindId(name, before);
    // Listing the same id again stops here, since a second reference would not be matched by
    // Remove's single release.
    if (listed && before == id) return;
    m_ports.Add(name, id);
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (!registry) return;
    registry->AddRef(id);
    if (listed) registry->Release(before);
}

int CCommPortTable::Remove(const std::string& name) {
    uint64_t id = 0;
    if (!m_ports.FindId(name, id)) return 0;
    m_ports.Remove(name);
    if (CObjectRegistry* registry = CObjectRegistry::Get()) registry->Release(id);
    return 1;
}

template <class Read> void CCommPortTable::Load(Read&& read) {
    // A load that fails part-way keeps the ports it read listed: they take their
    // references too.
    try {
        read();
    } catch (...) {
        ReferenceAll();
        throw;
    }
    ReferenceAll();
}

void CCommPortTable::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        m_ports.Serialize(ar);
    else
        Load([&] { m_ports.Serialize(ar); });
}

void CCommPortTable::LoadObjectArray(CArchive& ar) {
    Load([&] { m_ports.LoadObjectArray(ar); });
}

void CCommPortTable::ReferenceAll() {
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (!registry) return;
    std::vector<uint64_t> ids;
    m_ports.GetIds(ids);
    for (const uint64_t id : ids)
        registry->AddRef(id);
}
