#pragma once
#include <string>
#include <vector>

#include "sequences/sequence.h"

class CStepBase;

// Text forms of compiled steps for the developer's tools and the compiler's tests.

// The step's class and its own fields: "CStepWhile expression='x < 3' end=4". Texts are
// quoted, link indices and counts are numbers, a pointer into another step shows as
// "set" or "none", nested steps show in braces.
std::string DescribeStep(const CStepBase* step);

// A sequence whose script functions can be listed with their text and first line.
class CInspectedSequence : public CSequence {
public:
    struct SFunction {
        std::string name;
        std::string script;
        int startLine = 0;
    };
    // The functions as the compiler defined them, in the order first defined.
    std::vector<SFunction> GetFunctions() const;
};
