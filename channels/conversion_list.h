#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/broadcastable.h"
#include "core/name_index.h"
#include "core/section_lock.h"
#include "core/tree_item.h"
#include "expr/formula_list.h"

class CConnection;
class CConversionList;
class CValue;

// A conversion: an expression in which "Value" stands for a raw reading (a scale and
// offset, a lookup ...). The expression is compiled when the conversion is loaded from
// an archive; the compiled code is never archived.
class CConversion : public CTreeItem {
    KV_DECLARE_SERIAL(CConversion)

public:
    CConversion();
    CConversion(const std::string& name, const std::string& expression);
    ~CConversion() override;

    // Version word (1), name, expression; loading compiles the expression and posts
    // "%s - in conversion: %s" when that fails (the conversion stays, without code).
    void Serialize(CArchive& ar) override;
    // Under the conversion's lock: evaluates the code with the input as "Value".
    int Evaluate(CValue* input, CValue* result, std::string* error);

    // The name is the object's name (GetName); renaming a listed conversion tells its list.
    void SetName(const std::string& name) override;
    const std::string& GetExpression() const { return m_strExpression; }

private:
    friend class CConversionList;
    CConversionList* m_list = nullptr; // the list that owns it and indexes its name
    CSectionLock m_lock; // guards the code while compiling, evaluating and archiving
    std::string m_strExpression;
    CFormulaList m_code; // owned items
};

// A connection's conversions, in user order; every operation takes the list's lock for
// its whole run.
class CConversionList : public CBroadcastable {
    KV_DECLARE_SERIAL(CConversionList)

public:
    // Places or refreshes its node in the workspace tree.
    void UpdateTreeItem() override;
    // The conversion table of the owning connection.
    void OpenView() override;
    CConversionList();
    ~CConversionList() override;

    // Version word (1), then the conversions as an object array. A failed load deletes
    // all conversions; a failed store keeps them (the list in memory is still whole).
    // Either failure is passed on.
    void Serialize(CArchive& ar) override;
    // A list sent to this instance as a command: it becomes the Local connection's.
    void Execute() override;
    // A list received from the instance the connection stands for.
    void ApplyReceived(CConnection* connection) override;
    void Clear();
    // Appends a conversion (trailing blanks trimmed; not compiled, no duplicate test).
    void Add(const std::string& name, const std::string& expression);
    // From the first index on; an empty name is never found.
    int FindByName(const std::string& name, int& index, int start = 0);
    // The first conversion of that name (trailing blanks trimmed) through the list's name
    // index; null when none. The pointer stays valid while GetGeneration answers the same.
    CConversion* FindByName(std::string_view name);
    // Changes whenever a conversion is added, removed or renamed.
    uint64_t GetGeneration() const { return m_index.Generation(); }
    // A listed conversion was renamed (any thread).
    void NoteRenamed() { m_index.Invalidate(); }
    // Copies the named (or the index-th) conversion into the target; 0 when there is none.
    int CopyConversionByName(const std::string& name, CConversion& target);
    int CopyConversionAt(int index, CConversion& target);
    int GetNameAt(std::string& name, int index);
    // Evaluates the first conversion of that name; "C1006 Conversion not found" when none.
    int ConvertByName(const std::string& name, CValue* input, CValue* result, std::string* error);

private:
    CSectionLock m_lock;
    // Index of the first conversion at or after start whose name matches; -1 when none.
    int IndexOfName(std::string_view name, int start) const;
    // The name of the conversion at the index (an empty name for an empty slot).
    std::string NameAt(size_t index) const;
    void DeleteAll();

    std::vector<CConversion*> m_conversions; // owned
    CNameIndex m_index;                      // names of m_conversions
};
