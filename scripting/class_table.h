#pragma once
#include <cstdint>
#include <string>

class CCriticalSection;
class CValue;

// The program's table of script classes: each class name, in lower case, maps to the
// registry id of its class object (a CUserObject, or the prototype of a built-in class).
// Script classes enter it when the sequence that declares them is compiled; the built-in
// classes when a document is created or loaded. Every entry holds one registry reference
// on its class object.
//
// Beside it lies the object-class map: the id of every object made by class name, to the
// id of its class object. Its entries hold no references.
//
// Locks: the class-table lock is taken around every lookup in and change of the table and
// around changes of the object-class map; the map's own lock inside it; both before any
// lock of the object registry, never the other way round. No script code runs, and no
// object is created, copied or released, under the class-table lock.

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

// Registers the built-in classes "CRect", "CPoint", "CFont", the comm classes and the
// report classes "CColumnReport" and "CColumnReportCol", each a new prototype
// registered in the object registry (a document does so when it is created or loaded).
// Also installs the script objects' JSON bridge.
void RegisterSystemClasses();

// Makes a new object of the class (letters of any case): an object of the class object's
// own run-time class when that class can be created by name, else a plain CUserObject;
// registers it, enters it in the object-class map and lets the class object copy itself
// into it (members of the class and its bases, then the "OnCreate" functions).
//
// 1 and the new object's id, on which one registry reference is held for the caller: the
// caller keeps it (a handle value adopts it) or releases it. 0 and id 0 when the class is
// not in the table or there is no object registry; nothing is made then.
int NewObjectOfClass(const std::string& className, uint64_t& id);

// The script function new(): the value becomes a handle of a new object of the class
// (NewObjectOfClass). False, the value untouched, when the class does not exist.
bool NewObjectHandleOfClass(const std::string& className, CValue& value);

// The class object that the object-class map gives for an object's id; 0 for none.
uint64_t FindObjectClass(uint64_t objectId);

// Enters an object made by other means than its class (a query result) in the
// object-class map with no class object.
void EnterObjectOfNoClass(uint64_t objectId);

// Whether the object-class map holds the id: an object that new() or a query made.
bool IsUserObjectId(uint64_t objectId);

// An object is being deleted: its entry in the object-class map goes, and so does a
// class-table entry that names it (a class object that dies leaves the table).
void ForgetClassObject(uint64_t id);

// Empties the table (releasing the reference of every entry) and the object-class map
// (releasing by force every class object that one of its entries names): the document's
// contents are being deleted.
void RemoveAllClasses();
