#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/parray.h"

class CArchive;

// The acquisition's named comm ports, which comm devices find by name. The table holds one
// registry reference on each port for as long as it lists it, so a listed port never dies
// when some other holder lets go (a script value that held its handle, a dialog that made
// it): a port made with a count of 0, or loaded with one, would otherwise be shut down by
// the first value that took and dropped its handle, while the table still named it.
// Removing a name gives the reference back; clearing the table (the document's close and
// reload) releases every listed port outright, whoever else holds it.
//
// The table is changed on the GUI thread; look-ups come from any thread.
class CCommPortTable {
public:
    CCommPortTable() = default;
    CCommPortTable(const CCommPortTable&) = delete;
    CCommPortTable& operator=(const CCommPortTable&) = delete;

    // Lists the port under the name (compared in lower case) and takes a reference on it;
    // a port that the name listed before gets its reference back.
    void Add(const std::string& name, uint64_t id);
    int FindId(const std::string& name, uint64_t& id) const { return m_ports.FindId(name, id); }
    // Appends the names as first written.
    void GetNames(std::vector<std::string>& list) const { m_ports.GetNames(list); }
    size_t GetCount() const { return m_ports.GetCount(); }
    // Drops the name and gives the port back its reference: it dies unless something
    // else holds it. 0 when the name is not listed.
    int Remove(const std::string& name);
    // Releases every listed port outright and empties the table.
    void RemoveAll() { m_ports.RemoveAll(); }

    // The object-table form; the ports read take their references (the table's current
    // ports are released first, as RemoveAll does).
    void Serialize(CArchive& ar);
    // The object-array form of older documents, read only; as Serialize.
    void LoadObjectArray(CArchive& ar);

private:
    // Runs a read of the table, then takes the table's reference on every listed port.
    template <class Read> void Load(Read&& read);
    void ReferenceAll();

    CPArray m_ports;
};
