// The coloured RTF document of a whole text: the colour table, run headers, escapes and
// line breaks, delimiters of no block hidden from the formatter, and the slot of each class.
#include <gtest/gtest.h>

#include <string>

#include "sequences/ui/sequence_formater.h"
#include "shell/editor/block_marks.h"
#include "shell/editor/colored_rtf.h"
#include "shell/editor/generic_formater.h"

namespace {

// Each test builds a complete RTF document with BuildColoredRtf and compares it as one string, so
// spacing and the order of control words count as much as the colours. The expected strings are
// this header followed by the runs. The header opens two groups and closes only the colour table,
// which is why every full expectation ends in a further brace. A run's \cf number is the slot that
// ClassToSlot gives for the formatter's class, counting the ten table entries from zero.
const std::string kDefaultHeader =
    "{{\\colortbl\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green128\\blue0;\\red255\\green0\\blue255;"
    "\\red255\\green0\\blue255;\\red0\\green0\\blue0;\\red0\\green0\\blue128;\\red0\\green0\\blue255;"
    "\\red0\\green0\\blue128;\\red0\\green0\\blue128;}\r\n";

TEST(ColoredRtf, TheDefaultTableAndRunHeaders) {
    CQRGenericFormater f;
    f.SetOperators("=");
    // The flag adds a final line break and \par before the closing brace. The three bytes fall
    // into slots 0, 5 and 4, and the bold of slot 5 is switched off again by the next run's \b0.
    EXPECT_EQ(BuildColoredRtf("x=1", true, nullptr, &f, DefaultColorSlots()),
              kDefaultHeader + "\\cf0\\b0\\i0 x\\cf5\\b\\i0 =\\cf4\\b0\\i0 1\r\n\\par }");
    EXPECT_EQ(BuildColoredRtf("", false, nullptr, &f, DefaultColorSlots()), kDefaultHeader + "}");
    // Without a formatter the result is an empty string, not even a header, although the flag asks
    // for the final paragraph.
    EXPECT_EQ(BuildColoredRtf("x", true, nullptr, nullptr, DefaultColorSlots()), "");

    ColorSlots colorSlots = DefaultColorSlots();
    // Red sits in the lowest byte: 0x11, 0x22 and 0x33 come out as 17, 34 and 51.
    colorSlots[0] = {0x00332211, 1, 1};
    const std::string rtf = BuildColoredRtf("x", false, nullptr, &f, colorSlots);
    EXPECT_EQ(rtf.substr(0, 36), "{{\\colortbl\\red17\\green34\\blue51;\\re");
    EXPECT_TRUE(rtf.ends_with(";}\r\n\\cf0\\b\\i x}")) << rtf;
}

TEST(ColoredRtf, EscapesAndLineBreaks) {
    CQRGenericFormater f;
    // A lone CR and a CR LF pair each become one \par, while a lone LF passes through as a bare
    // newline.
    EXPECT_EQ(BuildColoredRtf("a{b}c\\d\te\nf\rg\r\nh", false, nullptr, &f, DefaultColorSlots()),
              kDefaultHeader + "\\cf0\\b0\\i0 a\\{b\\}c\\\\d\\tab e\nf\r\n\\par g\r\n\\par h}");
    EXPECT_EQ(BuildColoredRtf("\xc3\xa9", false, nullptr, &f, DefaultColorSlots()),
              kDefaultHeader + "\\cf0\\b0\\i0 \xc3\xa9}");
}

TEST(ColoredRtf, DelimitersOfNoBlockAndKeywordSlots) {
    CSequenceFormater f;
    CQRBlockMarks marks;
    // Position 99 lies beyond the six-byte text below. The single mark left afterwards must
    // therefore come from the new text, with state 0 because its closing delimiter has no opening
    // one.
    marks.Marks().push_back({99, 2, 1, 1}); // left from an earlier text
    EXPECT_EQ(BuildColoredRtf("x */ 1", false, &marks, &f, DefaultColorSlots()),
              kDefaultHeader + "\\cf0\\b0\\i0 x */ \\cf4\\b0\\i0 1}");
    ASSERT_EQ(marks.Marks().size(), 1u);
    EXPECT_EQ(marks.Marks()[0].m_nReserved, 0);

    // The closing delimiter starts at 2 + 1021 = 1023, the last distance that still pairs; one
    // more byte turns the whole text plain.
    const std::string block = "/*" + std::string(1021, 'a') + "*/";
    EXPECT_EQ(BuildColoredRtf(block, false, &marks, &f, DefaultColorSlots()),
              kDefaultHeader + "\\cf2\\b0\\i0 " + block + "}");
    const std::string tooLong = "/*" + std::string(1022, 'a') + "*/";
    EXPECT_EQ(BuildColoredRtf(tooLong, false, &marks, &f, DefaultColorSlots()),
              kDefaultHeader + "\\cf0\\b0\\i0 " + tooLong + "}");

    // Language keywords share the keywords' slot.
    EXPECT_EQ(BuildColoredRtf("if", false, nullptr, &f, DefaultColorSlots()), kDefaultHeader + "\\cf1\\b0\\i0 if}");
    struct Case {
        uint16_t cls;
        int slot;
    };
    // In the two combined classes the lower bit decides: 2 | 1 takes slot 1 and 16 | 8 takes slot
    // 5. Classes 4 and 8192 have no slot of their own and fall back to 0.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{8, 5}, Case{16, 4}, Case{32, 3}, Case{256, 6},
                          Case{512, 7}, Case{1024, 8}, Case{2048, 9}, Case{4096, 1}, Case{4, 0}, Case{8192, 0},
                          Case{2 | 1, 1}, Case{16 | 8, 5}}) {
        SCOPED_TRACE(c.cls);
        EXPECT_EQ(ClassToSlot(c.cls), c.slot);
    }
}

} // namespace
