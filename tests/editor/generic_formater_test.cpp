// The table-driven formatter: the colouring rules in their order, keyword letter case,
// long words, block-comment marks outside strings and line comments, the word context
// with its object path, tips and the completion list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/editor/generic_formater.h"
#include "tests/editor/class_letters.h"

namespace {

// A small language: REM and "//" line comments, "/* */" blocks, double-quoted strings
// with a backslash escape, a few operators and keywords.
void SetUpLanguage(CQRGenericFormater& f) {
    // A marker made of letters must end at a word boundary. The keyword REMARK below begins with
    // the same letters and checks that it is not taken for a comment.
    f.SetLineComment("REM");
    f.SetSecondLineComment("//");
    f.SetBlockComment("/*", "*/");
    f.SetStringDelimiters("\"");
    f.SetEscapeChar('\\');
    f.SetOperators("+-*/=().,");
    f.AddKeyword("REMARK", 1);
    // A short keyword that shows where scanning resumes: "bc" gets the keyword class only if the
    // byte before it was not read as part of the same word.
    f.AddKeyword("BC", 1);
    f.AddKeyword("END", 1);
    // Colouring upper-cases a scanned word before the lookup but keeps the keyword as it was
    // added, so this lower-case entry can match only once the lookup is case-sensitive.
    f.AddKeyword("begin", 1);
}

// `letters` holds one letter per byte of `text`: k keyword, c comment, s string, n number, o
// operator, and a dot for no class. `change` adjusts the language after the common setup, so a
// case states only what differs.
struct ColorCase {
    const char* name;
    std::string text;
    std::string letters;
    std::function<void(CQRGenericFormater&)> change = nullptr;
};

TEST(GenericFormater, ColorsByTheRulesInTheirOrder) {
    // Both words are registered as keywords by their cases, so a missing colour can only come from
    // the length: kMaxWord bytes is already too long, one less is still looked up.
    const std::string longWord(CQRGenericFormater::kMaxWord, 'A');
    const std::string shortWord(CQRGenericFormater::kMaxWord - 1, 'A');
    const ColorCase cases[] = {
        {"word marker inside a longer word", "REMARK x", "kkkkkk.."},
        {"word marker then a space", "REM x\rend", "ccccc.kkk"},
        {"word marker followed by a digit", "REM1", "...."},
        {"marker compared ignoring case", "rem x", "ccccc"},
        {"second marker", "a // b\rb", "..cccc.."},
        {"block comment", "a/* x */b", ".ccccccc."},
        {"unterminated block: the last two bytes scanned again", "/* abc", "cccckk"},
        {"block closed at the very end", "/* a*/", "cccccc"},
        {"block marker alone", "/*", "cc"},
        {"escaped quote does not close", "\"a\\\"b\"", "ssssss"},
        {"without an escape character it closes", "\"a\\\"b\"", "ssss.s", [](CQRGenericFormater& f) { f.SetEscapeChar(0); }},
        {"string ends before a carriage return", "\"ab\rc", "sss.."},
        {"minus inside a number", "3-4", "nnn"},
        {"a dot again after the exponent", "1e5.3", "nnnnn"},
        {"a second dot ends the number", "1.2.3", "nnnon"},
        {"upper-case keyword in any case", "end End END", "kkk.kkk.kkk"},
        {"lower-case keyword never matches", "begin BEGIN", "..........."},
        {"case-sensitive lookup", "begin BEGIN", "kkkkk......", [](CQRGenericFormater& f) { f.SetCaseSensitive(1); }},
        {"operators and other bytes", "a+b_#", ".o..."},
        {"other byte before a word", "$bc", ".kk"},
        {"extra identifier byte starts a word", "$bc", "...", [](CQRGenericFormater& f) { f.SetIdentifierChars("$"); }},
        {"bytes above 127 are no letters", "\xc3\xa9" "bc", "..kk"},
        {"longest word looked up", shortWord, std::string(shortWord.size(), 'k'),
         [&](CQRGenericFormater& f) { f.AddKeyword(shortWord, 1); }},
        {"512-byte word never looked up", longWord, std::string(longWord.size(), '.'),
         [&](CQRGenericFormater& f) { f.AddKeyword(longWord, 1); }},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new formatter for each case keeps one case's `change` from reaching the next.
        CQRGenericFormater f;
        SetUpLanguage(f);
        if (c.change) c.change(f);
        EXPECT_EQ(ClassLetters(f, c.text), c.letters) << c.text;
    }
}

TEST(GenericFormater, ColorKeywordsFillsOnlyUnclassedWords) {
    CQRGenericFormater f;
    f.AddKeyword("ABC", 1);
    f.AddKeyword("EF", 1);
    f.AddKeyword("GH", 1);
    const std::string text = "abc def gh";
    std::vector<uint16_t> classes(text.size(), 0);
    // The preset byte keeps its 32 and acts as a word boundary, so "ef" at 5 and 6 matches EF.
    // With "d" unclassed the word would be "def", which is no keyword here.
    classes[4] = 32; // "d" already classed: "ef" is then a word of its own
    // The result is the number of bytes scanned, here the whole text, not the number of words
    // coloured.
    EXPECT_EQ(f.ColorKeywords(text.data(), static_cast<int>(text.size()), classes.data()), 10);
    EXPECT_EQ(classes, (std::vector<uint16_t>{1, 1, 1, 0, 32, 1, 1, 0, 1, 1}));
}

// A kind of 1 marks an opening marker and 0 a closing one.
struct MarkCase {
    std::string text;
    std::vector<std::vector<int>> marks; // position, length, kind
};

TEST(GenericFormater, BlockCommentMarksOutsideStringsAndLineComments) {
    const MarkCase cases[] = {
        {"a /* b */ c", {{2, 2, 1}, {7, 2, 0}}},
        {"\"/*\" /* '*/'", {{5, 2, 1}}},
        {"\"a\\\"/*\" */", {{8, 2, 0}}},
        {"// /*\r*/ /*", {{6, 2, 0}, {9, 2, 1}}},
        {"\"/*\r/*", {{4, 2, 1}}},
        {"/*/", {{0, 2, 1}}},
        {"*/*", {{0, 2, 0}}},
        {"/", {}},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.text);
        CQRGenericFormater f;
        f.SetLineComment("//");
        f.SetStringDelimiters("\"'");
        f.SetEscapeChar('\\');
        f.SetBlockComment("/*", "*/");
        std::vector<CQRBlockCommentMark> marks;
        EXPECT_EQ(f.FindBlockComments(c.text.data(), static_cast<int>(c.text.size()), marks),
                  static_cast<int>(c.text.size()));
        std::vector<std::vector<int>> found;
        for (const CQRBlockCommentMark& m : marks) {
            EXPECT_EQ(m.m_nReserved, 0);
            found.push_back({m.m_nPos, m.m_nLength, m.m_nKind});
        }
        EXPECT_EQ(found, c.marks);
    }
    // With no closing marker block comments are off: nothing is scanned, so the result is 0 and
    // not the length 5.
    CQRGenericFormater noEnd;
    noEnd.SetBlockComment("/*", "");
    std::vector<CQRBlockCommentMark> marks;
    EXPECT_EQ(noEnd.FindBlockComments("/* */", 5, marks), 0);
    EXPECT_TRUE(marks.empty());
}

// A start of -1 means that no such part was found. `cutLine` is the line after the call, which
// shortens it to end with the word at the caret.
struct ContextCase {
    std::string line;
    int position;
    int found;
    std::string object;
    std::string word;
    int objectStart;
    int wordStart;
    std::string cutLine;
};

TEST(GenericFormater, WordContextWithTheObjectPath) {
    // The path is read backwards from the caret, dropping call arguments: "abc.def(1,2).gh" gives
    // "abc.def" and "gh". A parenthesis inside a string does not count, so the ")" in s("a)\"") is
    // passed over. With an unmatched one, as in "x).y", the object is empty but its start is 0
    // instead of -1. After a bare "obj." the word is empty and the context still counts as found.
    // Position 99 is limited to the end of "ab".
    const ContextCase cases[] = {
        {"abc.def(1,2).gh", 15, 1, "abc.def", "gh", 0, 13, "abc.def(1,2).gh"},
        {"f(x).y", 6, 1, "f", "y", 0, 5, "f(x).y"},
        {"x).y", 4, 1, "", "y", 0, 3, "x).y"},
        {"a = s(\"a)\\\"\").t", 15, 1, "s", "t", 4, 14, "a = s(\"a)\\\"\").t"},
        {"a = s(\"a)).t", 12, 1, "", "t", 0, 11, "a = s(\"a)).t"},
        {"x = obj.", 8, 1, "obj", "", 4, 8, "x = obj."},
        {"value + 1", 2, 1, "", "value", -1, 0, "value"},
        {"a // b.c", 8, 0, "", "", -1, -1, "a // b.c"},
        {"+", 1, 0, "", "", -1, 1, "+"},
        {"", 0, 0, "", "", -1, 0, ""},
        {"ab", 99, 1, "", "ab", -1, 0, "ab"},
    };
    for (const ContextCase& c : cases) {
        SCOPED_TRACE(c.line);
        CQRGenericFormater f;
        f.SetLineComment("//");
        f.SetStringDelimiters("\"");
        f.SetEscapeChar('\\');
        // The call may shorten the line, so it gets a copy and the case keeps its original text.
        std::string line = c.line;
        CQRWordContext context;
        // A leftover value shows that the call resets the word even when it finds nothing.
        context.m_strWord = "stale";
        EXPECT_EQ(f.GetWordContext(line, c.position, context), c.found);
        EXPECT_EQ(context.m_strObject, c.object);
        EXPECT_EQ(context.m_strWord, c.word);
        EXPECT_EQ(context.m_nObjectStart, c.objectStart);
        EXPECT_EQ(context.m_nWordStart, c.wordStart);
        EXPECT_EQ(line, c.cutLine);
    }
}

TEST(GenericFormater, TipsAndTheWordList) {
    CQRGenericFormater f;
    f.AddTip("Sin", "Sin(Value)");
    // A repeated name is kept as a second entry: the lookup returns the later tip, while the word
    // list shows the name twice.
    f.AddTip("Sin", "Sin(Angle)");
    f.AddTip("cos", "Cos(Value)");
    EXPECT_EQ(f.GetTip("sin"), "Sin(Angle)");
    EXPECT_EQ(f.GetTip("COS"), "Cos(Value)");
    EXPECT_EQ(f.GetTip("tan"), "");
    // The list is replaced and not appended to, so "old" must vanish; after ClearTips the same
    // call empties it.
    std::vector<std::string> words{"old"};
    f.GetWordList(words);
    EXPECT_EQ(words, (std::vector<std::string>{"Sin", "Sin", "cos"}));
    f.ClearTips();
    EXPECT_EQ(f.GetTip("sin"), "");
    f.GetWordList(words);
    EXPECT_TRUE(words.empty());

    CQRGenericFormater exact;
    // Tip lookup ignores case by default on both sides, so "COS" finds "cos"; this setting makes
    // it exact.
    exact.SetCaseSensitive(1);
    exact.AddTip("Sin", "Sin(Value)");
    EXPECT_EQ(exact.GetTip("sin"), "");
    EXPECT_EQ(exact.GetTip("Sin"), "Sin(Value)");
}

TEST(GenericFormater, EmptyTemplatesAndNoCaseFixing) {
    CQRGenericFormater f;
    f.AddKeyword("end", 1);
    EXPECT_EQ(f.GetKeywordClass("end"), 1);
    // Unlike the colouring, this lookup takes the word as given without upper-casing it, so only
    // the exact spelling is found.
    EXPECT_EQ(f.GetKeywordClass("END"), 0);
    std::string word = "End";
    // A result of 0 means the word was left alone, even though "end" is a known keyword in another
    // case.
    EXPECT_EQ(f.FixKeywordCase(word, 1), 0);
    EXPECT_EQ(word, "End");
    // Without a template a parameter is reduced to its name and the type is dropped, while a
    // function header comes out empty.
    EXPECT_EQ(f.FormatParameter("count", "int"), "count");
    EXPECT_EQ(f.FormatFunctionHeader("f", "a"), "");
    EXPECT_EQ(f.GetTypeName(1), "");
    f.ClearKeywords();
    EXPECT_EQ(f.GetKeywordClass("end"), 0);
}

} // namespace
