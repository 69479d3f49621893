#pragma once
#include <cstdint>
#include <string>

class CCriticalSection;

// The program's table of script classes: each class name, in lower case, maps to the
// registry id of its class object (a CUserObject). Script classes enter it when the
// sequence that declares them is compiled. Every entry holds one registry reference on
// its class object.
//
// The table has its own lock, taken around every lookup and change; it is taken before
// any lock of the object registry, never the other way round. No class object runs
// under it.

// The class-table lock.
CCriticalSection& GetClassTableLock();

// Stores the id under the lower-cased name and takes a reference on its object; an entry
// of that name that held another id is replaced and its reference released.
void RegisterClass(const std::string& name, uint64_t id);

// 1 with the class object's id of the name (letters of any case); 0, id untouched, when
// the table has no such class.
int FindClassId(const std::string& name, uint64_t& id);

// The class object of the name, made on first use: a new CUserObject named with the
// lower-case name, registered in the object registry and entered in the table. 0 when
// there is no object registry.
uint64_t GetOrMakeClassObject(const std::string& name);

// Empties the table and releases the reference of every entry (the document's contents
// are being deleted).
void RemoveAllClasses();
