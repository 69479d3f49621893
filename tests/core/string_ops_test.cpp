#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/alert.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "core/alert_queue.h"

namespace {

TEST(StringOps, ExtractField) {
    const struct {
        std::string text;
        int index;
        std::string delimiter;
        std::string expected;
    } cases[] = {
        {"a,,c", 0, ",", "a"},
        {"a,,c", 1, ",", " "}, // an empty field closed by a delimiter is one blank
        {"a,,c", 2, ",", "c"},
        {"a,,c", 3, ",", ""},  // beyond the last field
        {"a,b,", 2, ",", ""},  // an empty last field
        {"x\ty\r", 1, "\t", "y"},
        {"x\r,y", 0, ",", "x"},
        {" a ;\"b;c\"", 1, ";x", "\"b"}, // only the first delimiter character; no trimming or quotes
        {"abc", 0, "", ""},
        {"abc", -1, ",", ""},
        {"", 0, ",", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractField(c.text, c.index, c.delimiter), c.expected) << c.text << " #" << c.index;
}

TEST(StringOps, IsSameName) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"MyName", "myname", true},
        {"my_name", "MY_NAME", true},
        {"a1", "A1", true},
        {"ab", "abc", false},
        {"[", "{", true},   // bytes from "A" up compare with bit 0x20 set
        {"`", "@", true},   // ... which makes the rule one-sided:
        {"@", "`", false},  // below "A" the byte must be identical
        {"_", "\x7f", false},
        {"a.b", "A.B", true},
        {"\xc3\xa9", "\xc3\x89", false}, // bytes above 127 must be identical (UTF-8 é / É)
        {"", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSameName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(StringOps, ValidNames) {
    EXPECT_TRUE(IsValidName(""));
    EXPECT_TRUE(IsValidName("a_2"));
    EXPECT_TRUE(IsValidName("Zeta9"));
    EXPECT_FALSE(IsValidName("2abc"));
    EXPECT_FALSE(IsValidName("_a"));
    EXPECT_FALSE(IsValidName("a b"));
    EXPECT_FALSE(IsValidName("\xc3\xa9t\xc3\xa9")); // non-ASCII letters are not letters here

    EXPECT_EQ(MakeValidName("2 a-b_c"), "ab_c");
    EXPECT_EQ(MakeValidName("_9x_9"), "x_9");
    EXPECT_EQ(MakeValidName("12"), "");
}

TEST(StringOps, SplitFirstName) {
    const struct {
        const char* name;
        const char* first;
        const char* rest;
        bool split;
    } cases[] = {
        {"Local.Channel.Value", "Local", "Channel.Value", true},
        {"Value", "Value", "", false},
        {".Value", "Value", "", false},
        {"a.", "a", "", true},
    };
    for (const auto& c : cases) {
        std::string first = "old", rest = "old";
        EXPECT_EQ(SplitFirstName(c.name, first, rest), c.split) << c.name;
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(rest, c.rest) << c.name;
    }
}

TEST(StringOps, InsertText) {
    const struct {
        const char* text;
        int pos;
        const char* add;
        const char* expected;
    } cases[] = {
        {"abc", 5, "X", "abc  X"}, {"abc", 3, "X", "abcX"}, {"abc", 1, "XY", "aXYbc"},
        {"abc", 0, "X", "Xabc"},   {"abc", 7, "", "abc"},   {"abc", -2, "X", "Xabc"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(InsertText(text, c.pos, c.add), c.expected);
        EXPECT_EQ(text, c.expected) << "changed in place";
    }
}

TEST(StringOps, ReplaceText) {
    std::string text = "aaa";
    EXPECT_EQ(ReplaceText(text, "a", "aa", true), 3); // the replacement is not searched again
    EXPECT_EQ(text, "aaaaaa");

    text = "aaa";
    EXPECT_EQ(ReplaceText(text, "a", "aa", false), 1);
    EXPECT_EQ(text, "aaaa");

    text = "abab";
    EXPECT_EQ(ReplaceText(text, "B", "x", true), 0); // case matters
    EXPECT_EQ(ReplaceText(text, "", "x", true), 0);
    EXPECT_EQ(ReplaceText(text, "ab", "", true), 2);
    EXPECT_EQ(text, "");

    text = "na\xc3\xafve na\xc3\xafve";
    EXPECT_EQ(ReplaceText(text, "\xc3\xaf", "i", true), 2);
    EXPECT_EQ(text, "naive naive");
}

TEST(StringOps, ReplaceTextNoCase) {
    std::string text = "Hello HELLO hello";
    EXPECT_EQ(ReplaceTextNoCase(text, "hELLo", "Hi", true), 3);
    EXPECT_EQ(text, "Hi Hi Hi");

    text = "AbcABC";
    EXPECT_EQ(ReplaceTextNoCase(text, "b", "x", true), 2);
    EXPECT_EQ(text, "AxcAxC"); // the rest keeps its case

    text = "aA";
    EXPECT_EQ(ReplaceTextNoCase(text, "a", "AA", true), 2);
    EXPECT_EQ(text, "AAAA");

    text = "aA";
    EXPECT_EQ(ReplaceTextNoCase(text, "A", "b", false), 1);
    EXPECT_EQ(text, "bA");
}

TEST(StringOps, ByteBuffers) {
    const std::string text("a\0b", 3);
    CMallocBuffer buffer = CopyToNewBuffer(text);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::memcmp(buffer.get(), text.data(), 3), 0);
    EXPECT_NE(CopyToNewBuffer(""), nullptr);

    EXPECT_EQ(TextFromBytes(buffer.get(), 3), text);
    EXPECT_EQ(TextFromBytes(nullptr, 0), "");
}

TEST(StringTable, LoadsTextsById) {
    EXPECT_EQ(LoadStringResource(60822), " ");
    EXPECT_EQ(LoadStringResource(8133), "C1041 Internal error.  Document not found.");
    EXPECT_EQ(LoadStringResource(60997), "Channel Error Timing = %.2f, Offset = %.2f: ");
    EXPECT_EQ(LoadStringResource(0), "");
    EXPECT_EQ(LoadStringResource(8134 - 2), "");

    std::string error = "old";
    EXPECT_EQ(SetErrorTextFromResource(8133, error), 0);
    EXPECT_EQ(error, "C1041 Internal error.  Document not found.");
    EXPECT_EQ(SetErrorText("custom", error), 0);
    EXPECT_EQ(error, "custom");
}

TEST(StringTable, PostAlertFromResource) {
    DrainAlertQueue();
    PostAlertFromResource(8133);
    const auto entries = DrainAlertQueue();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "C1041 Internal error.  Document not found.");
    EXPECT_NE(entries[0].flag, 0);
}

} // namespace
