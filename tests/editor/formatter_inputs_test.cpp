// Inputs of the formatters' fuzz harness (fuzz/editor_formatter_fuzz.cpp) kept as tests:
// unterminated strings and comments, markers at the very end, unbalanced parentheses,
// bytes above 127 and zero bytes. Each formatter colours every byte with one of its
// classes, finds marks inside the text and reads a word context at every caret position.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/editor_formatters.h"

namespace {

void CheckText(CQRFormater& formater, const std::string& text) {
    const int length = static_cast<int>(text.size());
    const std::set<uint16_t> known{0, 1, 2, 8, 16, 32, 512, 4096};
    std::vector<uint16_t> classes(text.size());
    formater.ColorText(text.data(), length, classes.data());
    for (uint16_t cls : classes) EXPECT_TRUE(known.count(cls)) << cls;

    std::vector<CQRBlockCommentMark> marks;
    EXPECT_LE(formater.FindBlockComments(text.data(), length, marks), length);
    int after = 0;
    for (const CQRBlockCommentMark& mark : marks) {
        EXPECT_GE(mark.m_nPos, after);
        EXPECT_LE(mark.m_nPos + mark.m_nLength, length);
        after = mark.m_nPos + mark.m_nLength;
    }

    for (int position = 0; position <= length; ++position) {
        std::string line = text;
        CQRWordContext context;
        formater.GetWordContext(line, position, context);
        ASSERT_EQ(text.compare(0, line.size(), line), 0);
        if (context.m_nWordStart >= 0) {
            EXPECT_EQ(line.substr(static_cast<size_t>(context.m_nWordStart)), context.m_strWord);
        }
    }
}

TEST(FormatterInputs, NoTextLeavesItsBounds) {
    const std::string texts[] = {
        "\"never closed",
        "a = \"x\\",
        "`\\",
        "(* never closed",
        "/* never closed\r\nx",
        "x = 1 /",
        "x = 1 (",
        "x = 1 *",
        "REM",
        "'",
        "//",
        "f(g(\"a)\").b(.c",
        "a).b).c(",
        "((((\"))))\".x",
        std::string("\xc3\xa9t\xc3\xa9.\xff\xfe(\x80).\xe2\x82\xac"),
        std::string("a\0b.c\0(\0\"\0)", 12),
        "1e-1e-1e.5.5h30m0x",
        "&.&.&",
        ".......d...........dff.5....G.f....G",
        "i,1).1.a().2222bc(2)afc(1).1d(1).1.abc().11111(2)abc(1)",
        std::string(600, 'a') + "." + std::string(520, 'b'),
    };
    for (auto& formater : MakeEditorFormaters())
        for (const std::string& text : texts) {
            SCOPED_TRACE(formater->GetRuntimeClass()->m_lpszClassName + (": " + text.substr(0, 40)));
            CheckText(*formater, text);
        }
}

} // namespace
