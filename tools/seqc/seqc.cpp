// seqc: compiles a sequence text and prints what the compiler made: each step (index,
// class, line, time, fields, and the links that block matching set), the declared
// arguments and the script functions; or the compiler's message and its line. A
// developer's tool.
//
//   seqc FILE        exit status 0 when the text compiles, 1 when it fails, 2 on misuse
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/number_format.h"
#include "core/object_registry.h"
#include "sequences/steps.h"
#include "tools/seqc/step_dump.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: seqc FILE\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "seqc: cannot read " << argv[1] << "\n";
        return 2;
    }
    std::ostringstream contents;
    contents << file.rdbuf();

    // Functions and classes live in the object registry.
    CObjectRegistry registry;
    CInspectedSequence sequence;
    sequence.SetSource(contents.str());
    std::string error;
    int line = 0;
    if (!sequence.CompileText(error, line, 0) || !sequence.MatchBlocks(nullptr, error, line)) {
        std::cout << "error at line " << line + 1 << " (index " << line << "): " << error << "\n";
        return 1;
    }

    const CObArray& steps = sequence.GetMainSteps();
    std::cout << steps.size() << " steps\n";
    for (size_t i = 0; i < steps.size(); ++i) {
        const auto* step = static_cast<const CStepBase*>(steps[i]);
        std::cout << i << "  line " << step->m_nLine << "  time " << FormatNumber(step->m_dTime) << "  "
                  << DescribeStep(step) << "\n";
    }
    std::cout << "arguments:";
    for (const std::string& argument : sequence.GetArguments()) std::cout << " " << argument;
    std::cout << "\n";
    for (const CInspectedSequence::SFunction& function : sequence.GetFunctions()) {
        std::cout << "function '" << function.name << "' from line " << function.startLine << ":\n"
                  << function.script;
        if (!function.script.empty() && function.script.back() != '\n') std::cout << "\n";
    }
    return 0;
}
