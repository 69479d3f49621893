#include "expr/global_constants.h"

#include "expr/value.h"
#include "scripting/variable_list.h"

CVariableList& GetGlobalConstants() {
    // Lives until the program exits: evaluations on any thread may still read it while
    // static objects are destroyed.
    // It owns its constants: they outlive every object registry.
    static CVariableList* constants = new CVariableList(CVariableList::kOwnVariables);
    return *constants;
}

void DefineGlobalConstant(const std::string& name, double number) {
    CVariableList& constants = GetGlobalConstants();
    // A read-only number without time, as its definition gives it.
    constants.DeclareVariable(name, 1, 0, 0);
    CValue value;
    value.SetNumber(number);
    constants.StoreVariableValue(name, value);
}

void DefineTruthConstants() {
    DefineGlobalConstant("false", 0);
    DefineGlobalConstant("true", 1);
}
