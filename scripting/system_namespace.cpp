#include "scripting/system_namespace.h"

#include "core/string_ops.h"
#include "expr/value.h"
#include "sequences/sequence_function.h"

int GetSystemMember(CControlDoc&, const std::string& member, CChannelSpecifier&, CValue& value, std::string&) {
    if (IsSameName(member, "SequencePrint")) {
        value.SetNumber(GetSequencePrint() ? 1 : 0);
        return 1;
    }
    return -1;
}

int SetSystemMember(CControlDoc&, const std::string& member, CChannelSpecifier&, CValue& value, std::string&) {
    if (IsSameName(member, "SequencePrint")) {
        SetSequencePrint(value.GetNumber() != 0);
        return 1;
    }
    return -1;
}
