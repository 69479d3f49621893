// The expression formatter: its number literals, and the names, classes and tips it loads
// from the current document (none without one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/editor_lists.h"
#include "shell/controls/expression_formater.h"
#include "tests/editor/class_letters.h"
#include "tests/editor/names_document.h"

namespace {

TEST(ExpressionFormater, NumberLiteralsAndNoNamesWithoutADocument) {
    CExpressionFormater f;
    struct Case {
        const char* text;
        const char* letters;
    };
    for (const Case& c : {Case{"1h30m", "nnnnn"}, Case{"0x1F", "nnnn"}, Case{"2.5e3", "nnnnn"},
                          Case{"1e-3", "nnon"}, Case{"7", "n"}, Case{"3-4", "non"}, Case{"'a' \"b", "sss.ss"},
                          Case{"Sin(Time)", "...o....o"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ClassLetters(f, c.text), c.letters);
    }
    EXPECT_EQ(f.GetKeywordClass("Time"), 0);
    EXPECT_EQ(f.GetTip("sin"), "");
    std::vector<std::string> words;
    f.GetWordList(words);
    EXPECT_TRUE(words.empty());
}

using ExpressionFormaterNames = NamesDocument;

TEST_F(ExpressionFormaterNames, LoadsTheDocumentsNames) {
    CExpressionFormater f;
    struct Case {
        const char* word;
        uint16_t cls;
    };
    for (const Case& c : {Case{"Temp", 1}, Case{"Flow", 1}, Case{"Value", 1}, Case{"X", 1}, Case{"Time", 1},
                          Case{"Local", 1}, Case{"Lab2", 1}, Case{"V", 1}, Case{"Sin", 1}, Case{"sin", 1},
                          Case{"SIN", 1}, Case{"sIn", 0}, Case{"+", 8}, Case{",", 8}, Case{"Fill", 1},
                          Case{"Lab2.Drain", 1}, Case{"Drain", 0}}) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(f.GetKeywordClass(c.word), c.cls);
    }
    EXPECT_EQ(f.GetTip("Temp"), "Mockwell A1");
    EXPECT_EQ(f.GetTip("FLOW"), "Mockwell A2");
    EXPECT_EQ(f.GetTip("sIN"), "Sin(Value)");
    // Scanned words are looked up upper-cased: mixed-case names keep the plain colour,
    // upper-case ones (and the function names' upper-case form) take the name class.
    EXPECT_EQ(ClassLetters(f, "Temp+SIN(X)"), "....okkkoko");

    // Refilled when asked: a new channel is then known.
    AddChannel("Local", "LEVEL", "Mockwell A3");
    EXPECT_EQ(ClassLetters(f, "LEVEL"), ".....");
    f.LoadKeywords();
    EXPECT_EQ(ClassLetters(f, "LEVEL"), "kkkkk");
}

} // namespace
