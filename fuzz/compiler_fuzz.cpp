// libFuzzer harness for the expression front end: any bytes are compiled; a compiled
// list is copied, archived item by item, loaded and deleted; the same text goes through
// a specifier. Nothing may crash, leak or run away, whatever the text.
//
// Build and run: README.md (Fuzzing). Inputs found are kept as table tests in
// tests/expr/compiler_test.cpp.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/formula_code.h"
#include "expr/tokeniser.h"
#include "platform/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0; // long texts add nothing but time
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> tokens;
    std::vector<uint32_t> kinds, positions;
    TokenizeExpression(text, tokens, &kinds, &positions);
    if (tokens.size() != kinds.size() || tokens.size() != positions.size()) __builtin_trap();
    for (uint32_t position : positions)
        if (position > size) __builtin_trap();

    CFormulaList list;
    std::string error;
    if (CompileExpression(text, list, error)) {
        CFormulaList copy;
        CopyFormulaItems(list, copy);
        for (CFormulaCode* item : copy) {
            CArchive store;
            store.WriteObject(item);
            CArchive load(store.TakeBytes());
            load.ReadNewObject(KV_RUNTIME_CLASS(CFormulaCode));
        }
        DeleteFormulaItems(copy);
    } else if (!list.empty() || error.empty()) {
        __builtin_trap(); // a failure always leaves an empty list and a message
    }
    DeleteFormulaItems(list);

    CChannelSpecifier spec;
    spec.SetText(text);
    CChannelSpecifier copy;
    copy.Copy(spec);
    return 0;
}
