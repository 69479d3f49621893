// The sequence formatter (language keywords, document names, number literals, comments)
// and the page-name formatter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequences/ui/sequence_formater.h"
#include "tests/editor/class_letters.h"
#include "tests/editor/names_document.h"

namespace {

// letters has one letter for each byte of text: K language keyword, k loaded name, n number, o
// operator, s string, c comment, and a dot for plain text.
struct Case {
    const char* text;
    const char* letters;
};

TEST(SequenceFormater, LiteralsCommentsAndKeywordsWithoutADocument) {
    CSequenceFormater f;
    for (const Case& c : {Case{"1h30m", "nnnnn"}, Case{"0x1F", "nnnn"}, Case{"2.5e3", "nnnnn"}, Case{"12d", "nnn"},
                          Case{"1-2", "non"}, Case{"x=5", ".on"}, Case{"1e-3", "nnon"}, Case{"5\r6", "n.n"},
                          Case{"If x: Endif", "KK..o.KKKKK"}, Case{"Temp + Sin(1)", ".....o....ono"},
                          Case{"a // b\r/* c\rd */e", "..cccc.ccccccccc."}, Case{"'a\"' \"b", "ssss.ss"}}) {
        SCOPED_TRACE(c.text);
        // In "1e-3" the minus is an operator, not part of the literal. A line comment stops before
        // CR while a block comment runs across it, and a string without its closing quote runs to
        // the end. Sin stays plain here, as it is coloured with a document present.
        EXPECT_EQ(ClassLetters(f, c.text), c.letters);
    }
    EXPECT_EQ(f.GetKeywordClass("THROW"), CSequenceFormater::kKeywordClass);
    EXPECT_EQ(f.GetTip("While"), "while (expression)");
    EXPECT_EQ(f.GetTip("else"), "");
    std::vector<std::string> words;
    f.GetWordList(words); // only the keywords with a call tip
    // "else" has no tip, so it is missing from this list although the formatter knows the keyword.
    ASSERT_EQ(words.size(), 24u);
    EXPECT_EQ(words.front(), "time");
    EXPECT_EQ(words.back(), "throw");
}

using SequenceFormaterNames = NamesDocument;

TEST_F(SequenceFormaterNames, ColoursTheDocumentsNamesOfConstructionTime) {
    CSequenceFormater f;
    for (const Case& c : {Case{"Temp = Flow", "kkkk.o.kkkk"}, Case{"sIn(lab2.drain)", "kkkokkkko.....o"}, Case{"Lab2.Drain", "kkkko....."},
                          Case{"beginseq(Fill)", "KKKKKKKKokkkko"}, Case{"a:b", ".o."}}) {
        SCOPED_TRACE(c.text);
        // Flow is coloured without its connection although it belongs to Lab2. Of the sequences,
        // Fill on the default connection is coloured and Drain on Lab2 is not, with or without the
        // connection's name before it.
        EXPECT_EQ(ClassLetters(f, c.text), c.letters);
    }
    // A channel's tip is its specifier, found in any letter case.
    EXPECT_EQ(f.GetTip("temp"), "Mockwell A1");
    EXPECT_EQ(f.GetTip("SIN"), "Sin(Value)");
    AddChannel("Local", "Level", "Mockwell A3");
    // The names are read when a formatter is made, so a channel added afterwards shows up in a new
    // formatter and not in this one.
    EXPECT_EQ(ClassLetters(f, "Level"), ".....");
    EXPECT_EQ(f.GetTip("Level"), "");
    CSequenceFormater later;
    EXPECT_EQ(ClassLetters(later, "Level"), "kkkkk");
}

TEST_F(SequenceFormaterNames, PageNamesInTheirOwnLetterCase) {
    CPageNameFormater none; // made before the pages
    m_doc->AddPage("Main", "", 500, 0xFFFFFF, 1);
    m_doc->AddPage("Setup 2", "", 500, 0xFFFFFF, 0);
    CPageNameFormater f;
    // The first four letters match; "main" and "MAIN" differ in case, "Setup" is just part of a
    // page name, and the comma and plus are no operators here, which leaves 16 dots.
    EXPECT_EQ(ClassLetters(f, "Main,main MAIN+Setup"), "kkkk" + std::string(16, '.'));
    EXPECT_EQ(ClassLetters(none, "Main"), "....");
    EXPECT_EQ(f.GetKeywordClass("Setup 2"), 1);
}

} // namespace
