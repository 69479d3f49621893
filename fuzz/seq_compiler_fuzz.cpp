// libFuzzer harness for the sequence compiler and the step archive forms. An input whose
// first byte is even is compiled as a sequence text: a failure must leave an empty main
// body and a message; compiled steps are block-checked, copied through the archive and
// turned into text again. An odd first byte makes the rest an archived step list, which
// must load or fail with an archive or file exception. Nothing may crash, leak or run
// away, whatever the bytes.
//
// Build and run: README.md (Fuzzing). Inputs found are kept as tests in
// tests/sequences/fuzz_inputs_test.cpp.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/object_clone.h"
#include "core/object_registry.h"
#include "platform/archive.h"
#include "scripting/class_table.h"
#include "sequences/sequence.h"
#include "sequences/steps.h"

namespace {

void CompileText(const std::string& text) {
    CSequence sequence;
    sequence.SetSource(text);
    std::string error;
    int line = 0;
    if (!sequence.CompileText(error, line, 0)) {
        if (!sequence.GetMainSteps().empty() || error.empty()) __builtin_trap();
        return;
    }
    CObArray copy;
    if (!CloneObjectArray(sequence.GetMainSteps(), copy)) __builtin_trap();
    if (!sequence.MatchBlocks(&copy, error, line) && (!copy.empty() || error.empty())) __builtin_trap();
    DeleteAllObjects(copy);
    sequence.ConvertStepsToText();
    sequence.CompileText(error, line, 0);
}

void LoadStepList(const uint8_t* data, size_t size) {
    CSequence sequence;
    try {
        CArchive ar(data, size);
        SerializeObjectArray(ar, sequence.GetMainSteps());
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    }
    sequence.ConvertStepsToText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0; // long inputs add nothing but time
    // Functions and class objects live in the registry, which lives as long as the process.
    static CObjectRegistry* registry = new CObjectRegistry;
    (void)registry;
    if (data[0] & 1)
        LoadStepList(data + 1, size - 1);
    else
        CompileText(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    RemoveAllClasses();
    return 0;
}
