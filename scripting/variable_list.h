#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "expr/value.h"

class CChannelSpecifier;

// A table of script variables by name (names compare without regard to ASCII case),
// with its own lock taken by every operation, so any thread may read and write it.
class CVariableList {
public:
    // Kinds of variables.
    static constexpr int kKindNumber = 1;

    CVariableList();
    ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    // Adds an empty variable of that name and kind unless one of that name exists (which
    // then stays as it is). The two option words are kept for the script variables.
    int DeclareVariable(const std::string& name, int kind, int option1, int option2);
    // Sets the named variable to a copy of the value; 0 when there is no such variable.
    int SetVariableByName(const std::string& name, const CValue& value, std::string* error, int flag);
    bool HasVariable(const std::string& name) const;
    // Copies the variable named by the reference's current segment into the value and
    // answers 1; 0 (the segment given back) when there is none.
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error);
    void RemoveAll();
    // Appends the names as declared.
    void GetNameList(std::vector<std::string>& names) const;

private:
    struct SVariable {
        std::string name;
        int kind = 0;
        int options[2] = {0, 0};
        CValue value;
    };

    mutable std::mutex m_lock;
    // Keyed by the lower-cased name; the order of declaration is kept for the name list.
    std::unordered_map<std::string, size_t> m_index;
    std::vector<std::unique_ptr<SVariable>> m_variables;
};
