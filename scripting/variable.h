#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/exposer.h"
#include "expr/value.h"

namespace Json {
class Value;
}

// A script variable: a named value that keeps a history (row 0 the newest, one time per
// row), converts everything written to it into its own kind (numbers or texts), may hold
// a pointer (a name that reads and writes follow) or handles of registry objects whose
// members are reached through it. Variables live in a variable table (CVariableList),
// which reaches them through the object registry.
//
// Locking: the value is guarded by the variable's own lock, held only while the value
// is read or changed, never while a pointer's target, a handle's object or the clock
// is called (a call frame's bound Private variables, which only the frame's thread
// reaches, are read and written in place without it); the flags are atomic. Errors come back as 0 with the message in the error
// text (the member protocol of CExposer).
class CVariable : public CExposer {
    KV_DECLARE_SERIAL(CVariable)

public:
    static constexpr int32_t kDefaultHistoryLength = 3600;

    CVariable();
    ~CVariable() override;

    // Version 2 writes the persist flag after the value; version 1 has none.
    void Serialize(CArchive& ar) override;

    // Reads (empty member name, "Time"), calls ("AddValue", "ClearHistory", "Append",
    // "Push", "Pop", "InsertAt", "RemoveAt") and members of held handles. The member name
    // is the specifier's next segment.
    int GetMember(CChannelSpecifier& spec, CValue& result, std::string& error) override;
    // Assignments to the value (optionally at a row, column and depth), to "Time" and
    // "HistoryLength", and to members of held handles. A read-only variable refuses them
    // with "C1133 Tried to write to a read only variable.".
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;

    // A whole-value assignment by name, as SetMember without subsets or member; the
    // initialising flag lets it write a read-only variable.
    int Assign(CValue& value, std::string& error, bool initialising);

    // Mode 1 reads the times, any other mode the values, of the subset (bounds as for
    // CValue::Subset; -1 the whole dimension). A pointer is followed first.
    int ReadValue(double rowFrom, double rowTo, double columnFrom, double columnTo, double depthFrom,
                  double depthTo, CValue& result, std::string& error, int mode);
    // Writes the value (times with timesFlag) at the offset (-1 where none is given),
    // through a pointer when the variable holds one. The value is converted in place. 0
    // only when a pointer's target refuses the value with a message.
    int WriteValue(int64_t row, int64_t column, int64_t depth, CValue& value, std::string& error, int timesFlag);
    // Puts the value's rows in front of the history and trims it to the history length;
    // one row without a time gets the clock time.
    int AddValue(CValue& value, std::string& error);
    // Converts the value and inserts its rows before the row.
    int InsertValueAt(int64_t row, CValue& value);

    // The stored value itself, for a scope that binds the name to it (a call frame's
    // Private variables, read and written by the frame's thread); null while it holds a
    // pointer, which reads must follow.
    const CValue* GetBindableValue() const;
    // The assignment of a single plain number (no text, handle or pointer) to a writable
    // number variable that holds no pointer, handles or texts: the value is replaced in
    // place, stamped with the clock when it has no time. False, with nothing changed,
    // when the assignment must take the general road (Assign). Only for a variable that
    // no other thread reaches meanwhile (a call frame's bound Private variable, written
    // by the frame's thread): it takes no lock.
    bool AssignPlainNumber(CValue& value);
    // The same for the number with its time and add count (a value of one plain number);
    // no lock either. Defined here: a script loop's assignments write it without a call.
    bool AssignNumber(double number, double time, uint32_t addCount) {
        if (m_bReadOnly.load(std::memory_order_relaxed) || m_bText.load(std::memory_order_relaxed)) return false;
        if (m_value.GetKind() != 0 || m_value.HasHandles() || m_value.IsString()) return false;
        // What copying that one-number value would give, written in place.
        m_value.SetSingleNumber(number, &time);
        m_value.SetPointerScope(nullptr);
        m_value.SetAddCount(addCount);
        return true;
    }

    // The same for a value that its reader has just found to be one plain number (nothing
    // wrote it since): only the number, time and add count are written over it, when it
    // has a time; false, with nothing changed, otherwise. No lock either.
    bool OverwritePlainNumber(double number, double time, uint32_t addCount) {
        if (m_bReadOnly.load(std::memory_order_relaxed) || m_bText.load(std::memory_order_relaxed) ||
            m_value.Times().empty())
            return false;
        // The value is this variable's own (not const); only its reader's view is.
        const_cast<double&>(m_value.Numbers()[0]) = number;
        const_cast<double&>(m_value.Times()[0]) = time;
        m_value.SetAddCount(addCount);
        return true;
    }
    // The stored value's place (what a binding of the variable's name reads while it holds
    // no pointer).
    const CValue* StoredValue() const { return &m_value; }

    // The assignment of "first + second" to a writable text variable (see JoinTextsInto;
    // first may be this variable's own value, which then grows in place): the join is
    // written into the variable's storage. False, with nothing changed, when the
    // assignment must take the general road. No lock, as for AssignNumber.
    bool JoinText(const CValue& first, const CValue& second);

    // Persistent variables only: writes the value under the declared name into the JSON
    // object (nothing for an empty value; the null pointer as JSON null).
    void ToJson(Json::Value& object) const;
    // The value becomes the one the JSON value gives (as it is: no conversion, no time);
    // false, the value unchanged, for JSON that no value takes.
    bool FromJson(const Json::Value& json);

    // A copy of the stored value, pointer and all (no pointer is followed).
    void CopyValueTo(CValue& out) const;
    // The value becomes a copy of the given one as it is: no conversion, no time stamp
    // (the constants of the expression language keep the form their definition gives).
    void StoreValue(const CValue& value);

    // --- Declaration -------------------------------------------------------------------
    // Back to the state of a variable just made, keeping only its names (declared and
    // object name) and the value's storage (no value, pointer, history length or property
    // texts of before; handles released), then the text flag as given and the value as
    // an initialising assignment (the value is converted as Assign converts it). Only for
    // a table that reuses a variable only it holds, which no other thread reaches: it
    // takes no lock. Always 1.
    int Reinitialise(int32_t text, CValue& value);
    // Reinitialise of a number variable with one plain number and its time, whose value
    // had that add count, without making that value: written in place when the variable's
    // value held one plain number with a time (the call before left it so, as a rule).
    // Defined here: a warm call's arguments take it without a call.
    __attribute__((always_inline)) void ReinitialiseNumber(double number, double time, uint32_t addCount) {
        ResetState(0);
        if (!m_value.IsPlainNumber() || !m_value.HasTimes())
            return ReinitialiseOtherNumber(number, time, addCount);
        // What AssignNumber writes over such a value.
        const_cast<double&>(m_value.Numbers()[0]) = number;
        const_cast<double&>(m_value.Times()[0]) = time;
        m_value.SetAddCount(addCount);
    }
    // The same without a value: the variable as just made (no lock either).
    void Reset();
    void SetFlags(int32_t readOnly, int32_t text, int32_t persist);
    // The declared name and the object name.
    void SetDeclaredName(const std::string& name);
    std::string GetDeclaredName() const;
    // Turns the variable into a component's property with its five texts.
    void SetPropertyTexts(const std::string& group, const std::string& description, const std::string& editType,
                          const std::string& options, const std::string& fifth);
    // Group, description, edit type, options, fifth text.
    void GetPropertyTexts(std::string texts[5]) const;

    int32_t IsReadOnly() const { return m_bReadOnly.load(); }
    int32_t IsText() const { return m_bText.load(); }
    int32_t IsPersist() const { return m_bPersist.load(); }
    int32_t IsProperty() const { return m_bProperty.load(); }
    int32_t GetHistoryLength() const { return m_nHistoryLength.load(); }

private:
    // The member calls of GetMember.
    int RunClearHistory(CChannelSpecifier& spec, std::string& error);
    int RunAppend(CChannelSpecifier& spec, std::string& error, bool push);
    int RunPop(CValue& result);
    int RunInsertAt(CChannelSpecifier& spec, std::string& error);
    int RunRemoveAt(CChannelSpecifier& spec, std::string& error);
    int SetHistoryLength(CValue& value, std::string& error);
    // Assignment to a member of the object whose handle the element holds.
    int AssignThroughHandle(CChannelSpecifier& spec, int64_t row, int64_t column, int64_t depth, CValue& value,
                            std::string& error);
    // What a whole-value write does before the lock: the value converted to the kind and
    // a single undated one stamped; answers the registry id of a pointer's scope (0: none).
    uint64_t PrepareWholeValue(CValue& value) const;
    // Stores the (prepared) value at the offset; under the lock (or where no other thread
    // reaches the variable).
    void StoreLocked(CValue& value, int64_t row, int64_t column, int64_t depth, uint64_t pointerScope);
    // What Reset and Reinitialise reset besides the value. No lock: no other thread
    // reaches a variable that only its table holds (as for a bound Private variable, the
    // table's owner alone reads and writes it).
    void ResetState(int32_t text) {
        m_bReadOnly.store(0, std::memory_order_relaxed);
        m_bText.store(text ? 1 : 0, std::memory_order_relaxed);
        m_bPersist.store(0, std::memory_order_relaxed);
        m_nHistoryLength.store(kDefaultHistoryLength, std::memory_order_relaxed);
        m_nPointerScope = 0;
        if (m_bProperty.load(std::memory_order_relaxed)) ForgetPropertyTexts();
    }
    // A property's texts and flag go (ResetState).
    void ForgetPropertyTexts();
    // ReinitialiseNumber for a value of another form, its state reset already.
    void ReinitialiseOtherNumber(double number, double time, uint32_t addCount);
    // Converts a value to the variable's kind (handle values stay as they are).
    void ConvertToKind(CValue& value) const;
    // Forgets the pointer's scope after it failed, so the next access goes to the document.
    void ForgetPointerScope(uint64_t scopeId);

    mutable std::mutex m_lock; // guards the value, the pointer scope and the texts
    std::string m_strDeclaredName;
    CValue m_value;
    // The registry id of the scope a pointer is resolved in (0: the document). A scope is
    // kept only as a registry id, so that a pointer never leads to freed memory.
    uint64_t m_nPointerScope = 0;
    std::atomic<int32_t> m_bReadOnly{0};
    std::atomic<int32_t> m_bText{0};
    std::atomic<int32_t> m_bPersist{0};
    std::atomic<int32_t> m_nHistoryLength{kDefaultHistoryLength};
    std::atomic<int32_t> m_bProperty{0};
    std::string m_strGroup;
    std::string m_strDescription;
    std::string m_strEditType;
    std::string m_strOptions;
    std::string m_strFifth;
};
