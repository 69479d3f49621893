// libFuzzer harness for the editor formatters: any bytes are coloured, searched for block
// comments and read for the word context at a caret by each of the program's formatters.
// Nothing may crash or read outside the text; every class, mark and context must lie
// within it.
//
// The first byte picks the formatter, the second the caret position (as a fraction of the
// text); the rest is the text.
//
// Build and run: README.md (Fuzzing). Inputs found are kept as table tests in
// tests/editor/formatter_inputs_test.cpp.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/editor_formatters.h"

namespace {

CQRFormater& PickFormater(uint8_t choice) {
    // Made once: with no document their tables never change.
    static const std::vector<std::unique_ptr<CQRGenericFormater>> formaters = MakeEditorFormaters();
    return *formaters[choice % formaters.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0; // long texts add nothing but time
    CQRFormater& formater = PickFormater(data[0]);
    // An exact-size copy: any read past the text's end is caught.
    const std::vector<char> text(data + 2, data + size);
    const int length = static_cast<int>(text.size());

    std::vector<uint16_t> classes(text.size());
    formater.ColorText(text.data(), length, classes.data());
    for (uint16_t cls : classes)
        if (cls != 0 && cls != 1 && cls != 2 && cls != 8 && cls != 16 && cls != 32 && cls != 512 && cls != 4096)
            __builtin_trap();
    if (formater.ColorKeywords(text.data(), length, classes.data()) != length) __builtin_trap();

    std::vector<CQRBlockCommentMark> marks;
    const int stopped = formater.FindBlockComments(text.data(), length, marks);
    if (stopped < 0 || stopped > length) __builtin_trap();
    int after = 0; // marks come in order and never overlap
    for (const CQRBlockCommentMark& mark : marks) {
        if (mark.m_nPos < after || mark.m_nLength <= 0 || mark.m_nPos + mark.m_nLength > length) __builtin_trap();
        if ((mark.m_nKind != 0 && mark.m_nKind != 1) || mark.m_nReserved != 0) __builtin_trap();
        after = mark.m_nPos + mark.m_nLength;
    }

    std::string line(text.begin(), text.end());
    const int position = static_cast<int>(static_cast<size_t>(data[1]) * (text.size() + 1) / 256);
    CQRWordContext context;
    const int found = formater.GetWordContext(line, position, context);
    if (line.size() > text.size() || line.compare(0, line.size(), text.data(), line.size()) != 0) __builtin_trap();
    if (found != (!context.m_strWord.empty() || !context.m_strObject.empty())) __builtin_trap();
    if (context.m_nWordStart >= 0 && line.compare(static_cast<size_t>(context.m_nWordStart), std::string::npos,
                                                  context.m_strWord) != 0)
        __builtin_trap();
    if (context.m_nObjectStart > context.m_nWordStart || context.m_strObject.size() > line.size()) __builtin_trap();
    return 0;
}
