#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/exposer.h"

class CChannelSpecifier;
class CValue;
class CVariable;
namespace Json {
class Value;
}

// A table of script variables by name: the global variables of an instance, the
// variables of a sequence or call frame, a user object's members, a component's
// properties, a device's local variables, an event's inputs. Names compare without
// regard to ASCII letter case; the name list keeps the letter case of the first
// declaration, in declaration order.
//
// Each variable is a registry object (CVariable) of which the table holds one reference,
// so a variable that a value still holds by handle outlives the table. Without a registry
// (and for a table built to own its variables, such as the program-wide constants, which
// outlive every registry) the table owns its variables itself.
//
// Reading and assigning by name is the hot path: the lookup takes no lock and pins
// nothing in the registry. The index is published through an atomic pointer and changed
// only under the table's lock (declarations, replacements, emptying); what a change takes
// out of it is kept until no lookup is counted in the table, so a lookup that found a
// variable may use it until it ends, and only the variable's own lock is taken. Walks
// (copies, listings, the archive form) take the table's lock per step. A lookup allocates
// nothing.
class CVariableList : public CExposer {
    KV_DECLARE_SERIAL(CVariableList)

public:
    enum EOwnership { kInRegistry, kOwnVariables };

    CVariableList();
    explicit CVariableList(EOwnership ownership);
    ~CVariableList() override;

    // Declares a variable (or takes the existing one of that name, keeping its value and
    // history) and sets its flags and declared name. 0 when the name's entry names no
    // variable (any longer).
    int DeclareVariable(const std::string& name, int32_t readOnly, int32_t text, int32_t persist);
    // A component's property: made only when the name is absent, with the initial value
    // written as an assignment would write it. Always 1.
    int DeclareProperty(const std::string& name, int32_t text, const CValue& initial, const std::string& group,
                        const std::string& description, const std::string& editType, const std::string& options,
                        const std::string& fifth);
    // Assigns the whole value to the named variable; the initialising flag lets it write a
    // read-only one. 0 when the name is absent (no text) or the write was refused.
    int SetVariableByName(const std::string& name, const CValue& value, std::string* error, int initialising);
    // Stores the value as it is (CVariable::StoreValue) in the named variable, read-only or
    // not; 0 when the name is absent.
    int StoreVariableValue(const std::string& name, const CValue& value);
    // 1 and the registry id (0 for a variable the table owns) when the name is present.
    int FindVariable(const std::string& name, uint64_t& id) const;
    int HasVariable(const std::string& name) const;
    // Releases every variable and empties the table.
    void RemoveAll();
    // One variable of ResetTo: its name, its kind and its first value.
    struct SInitial {
        std::string_view name;
        bool text = false;
        CValue* value = nullptr;
    };
    // Empties the table and declares the variables in order, each taking its value as an
    // initialising assignment (the value is converted as Assign converts it). The table's
    // leading variables that bear the same names in the same order and spelling, and that
    // the table alone holds (no value holds a handle of one, no thread pins one), are kept
    // with their ids and start again as if just made (CVariable::Reinitialise); the others
    // go and new ones are made. The name generation changes only when a name goes or
    // comes, so a table that keeps every name allocates nothing and keeps its bindings.
    // Of the variables that go, a few that the table alone holds are kept aside, each
    // taken again (reset, same id) by a later declaration of its name in the same
    // spelling, so that a run that declares the same names again makes none either.
    // Only for a table that no other thread reaches meanwhile (a call frame's Private
    // table while the frame is prepared).
    // `namesInPlace`: the caller knows that the table's names are the entries' names in
    // order (no name was added or removed since it declared them), so they are not compared.
    void ResetTo(const SInitial* entries, size_t count, bool namesInPlace = false);
    // One number variable of ResetToNumbers: the number, its time and the add count of the
    // value it would have been given in.
    struct SNumberInitial {
        double number;
        double time;
        uint32_t addCount;
    };
    // ResetTo with namesInPlace for entries that are all number variables, each taking one
    // plain number with its time: when the table holds exactly those names, every variable
    // the table alone holds and none retired, each starts again with its number in place.
    // False when ResetTo must do it: the variables before the first that the table does not
    // hold alone may have started again already, as ResetTo starts them.
    bool ResetToNumbers(const SNumberInitial* entries, size_t count);
    // CopyFrom for a table that no other thread reaches meanwhile (as ResetTo): when every
    // variable of the other table is plain (what a declaration makes: not read-only,
    // persisted or a property, the default history length, a value that holds no object),
    // they are declared here through ResetTo, so the variables this table keeps or put
    // aside under those names are used again; otherwise each is copied whole.
    void RefreshFrom(const CVariableList& other);
    // Changes whenever a name is added or removed (never for a new value), so a reader may
    // keep the answer "no such name" until it changes.
    uint64_t GetNameGeneration() const { return m_nameGeneration.load(std::memory_order_acquire); }
    // Adds a deep copy of each variable of the other table under its name, replacing an
    // entry of that name.
    void CopyVariablesFrom(const CVariableList& other);
    // Empties this table, then CopyVariablesFrom.
    void CopyFrom(const CVariableList& other);
    // Appends the names as first declared, in declaration order.
    void GetNameList(std::vector<std::string>& names) const;
    size_t GetCount() const;

    // The JSON form: every persistent variable under its declared name into the JSON
    // object (CVariable::ToJson), in declaration order.
    void ToJson(Json::Value& object) const;
    // One persistent variable per member of the JSON object, declared (text when the member
    // is a string) and set from the member (CVariable::FromJson); an existing variable of
    // that name is kept and takes the new flags. Nothing for JSON that is no object.
    void FromJson(const Json::Value& object);

    // Read, call or assignment of the variable named by the specifier's next segment (a
    // leading "." is skipped); the variable takes the segment after it as its member. The
    // cursor is stepped back by one afterwards, found or not. 0 with no text when the name
    // is absent.
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // One row per property variable whose value is empty or a single element.
    int GetAllMembers(std::vector<std::string>& names, std::vector<std::unique_ptr<CValue>>& values,
                      std::array<std::vector<std::string>, 5>& propertyTexts) override;

    // Writes version 2 (the children-table form); reads versions 1 and 2. Loading empties
    // the table first and gives every variable a new id.
    void Serialize(CArchive& ar) override;

private:
    struct SSlot;
    struct SBuckets;
    class CReader;

    // The published slot of that name, or null; only while the caller is counted (CReader).
    const SSlot* FindSlot(std::string_view name) const;
    // Runs fn on the slot at a position of the declaration order, counted as a reader;
    // false past the end.
    template <class Fn> bool VisitAt(size_t index, Fn fn) const;
    // Publishes the slot under its name (replace: in place of the slot of that name, whose
    // place in the name list it takes). False, the slot not taken, when the name exists
    // and is not to be replaced.
    bool Publish(SSlot* slot, bool replace);
    // A slot put aside by ResetTo for that name (its variable reset), taken out of the
    // spares; null when none. Under the lock.
    SSlot* TakeSpare(std::string_view name);
    // A slot for a new variable: registered (the slot holding its reference) or owned.
    SSlot* MakeSlot(const std::string& name, std::unique_ptr<CVariable> variable) const;
    // Takes what was unpublished out of the table once no reader is counted; the caller
    // frees it outside the table's lock. Called with the lock held.
    void TakeRetired(std::vector<SSlot*>& slots, std::vector<SBuckets*>& buckets);
    // Frees what no reader is counted on any longer (tries the lock when another holds it).
    void Reclaim(bool wait);
    static void FreeSlots(std::vector<SSlot*>& slots);
    static void FreeBuckets(std::vector<SBuckets*>& buckets);
    int Dispatch(CChannelSpecifier& spec, CValue& value, std::string& error, bool assign);

    const EOwnership m_ownership;
    mutable std::mutex m_lock;               // changes of the index, the name list, the retired lists
    std::atomic<SBuckets*> m_buckets{nullptr}; // the published index (null: empty)
    std::vector<SSlot*> m_order;             // the published slots in declaration order
    std::vector<SSlot*> m_retiredSlots;      // unpublished, freed once no reader is counted
    std::vector<SSlot*> m_spareSlots;        // put aside by ResetTo for a declaration of the name
    std::vector<SBuckets*> m_retiredBuckets;
    std::atomic<bool> m_retiredPending{false};
    mutable std::atomic<int64_t> m_readers{0}; // lookups under way
    std::atomic<uint64_t> m_nameGeneration{1};
};
