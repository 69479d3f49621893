#include <gtest/gtest.h>

#include "core/alert_queue.h"
#include "core/resource_text.h"
#include "core/string_table.h"
#include "core/text_pattern.h"

namespace {

TEST(TextPattern, ConversionCodesCompareByKindAndCount) {
    struct SCase {
        const char* a;
        const char* b;
        bool same;
    };
    const SCase cases[] = {
        {"Timing = %.2f, Offset = %.2f: ", "Takt = %5.1f, Versatz = %g: ", true},
        {"Timing = %.2f, Offset = %.2f: ", "Takt = %s, Versatz = %s: ", false},
        {"Timing = %.2f, Offset = %.2f: ", "Takt = %.2f: ", false},
        {"@ %d", "bei %i", true},
        {"@ %d", "bei %ld", true},
        {"@ %d", "bei %s", false},
        {"@ %d", "ohne Stelle", false},
        {"error: %s", "Fehler: %s (100%%)", true},
        {"Error:%1", "Fehler:%1.", true},
        {"Error:%1", "Fehler:%2", false},
        {"%d of %d", "%d von %n", false},
        {"%s", "%1$s", false},
        {"plain", "schlicht", true},
        {"", "", true},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(SameConversionCodes(c.a, c.b), c.same) << c.a << " | " << c.b;
        EXPECT_EQ(SameConversionCodes(c.b, c.a), c.same) << c.b << " | " << c.a;
    }
}

TEST(TextPattern, FillsOnlyCodesThatFitTheirValues) {
    EXPECT_EQ(FormatPattern("Channel Error Timing = %.2f, Offset = %.2f: ", {0.1, 0.0}),
              "Channel Error Timing = 0.10, Offset = 0.00: ");
    EXPECT_EQ(FormatPattern("%d of %d", {1, size_t{3}}), "1 of 3");
    EXPECT_EQ(FormatPattern("%s - Error compiling sequence %s, Line Number %d", {"x", std::string("Seq"), 4}),
              "x - Error compiling sequence Seq, Line Number 4");
    EXPECT_EQ(FormatPattern("%5.1f%% %-3s| %03x %c", {2.25, "a", 255, 'z'}), "  2.2% a  | 0ff z");
    EXPECT_EQ(FormatPattern("%ld %Lf %ls", {7L, 1.5, "w"}), "7 1.500000 w");
    // Codes that do not fit give the pattern back untouched: no value is read wrongly.
    const char* const refused[] = {"Takt = %s, Versatz = %s: ",
                                   "%.2f",
                                   "%.2f %.2f %.2f",
                                   "%n",
                                   "%p",
                                   "%*d",
                                   "%1$f",
                                   "%2000f",
                                   "%.2000f",
                                   "Fehler %"};
    for (const char* pattern : refused)
        EXPECT_EQ(FormatPattern(pattern, {0.1, 0.2}), pattern) << pattern;
    EXPECT_EQ(FormatPattern("no code", {1}), "no code");
    EXPECT_EQ(FormatPattern("@ %d", {}), "@ %d");
}

TEST(TextPattern, APackTextWithOtherCodesIsNotUsedAndReportedOnce) {
    DrainAlertQueue();
    SetResourceTexts({{60997, "", "Takt = %s, Versatz = %s: "},
                      {61003, "", "%d von %d"},
                      {8210, "", "Kurvenfehler: %d"},
                      {7, "Step %d", "Schritt %s"},
                      {9, "", "Fertig %d"}},
                     "Lang_TST.dll");
    struct SReset {
        ~SReset() { SetResourceTexts({}); }
    } reset;
    // The string-table texts and the named ones are checked as the pack loads.
    const auto atLoad = DrainAlertQueue();
    ASSERT_EQ(atLoad.size(), 3u);
    EXPECT_EQ(atLoad[0].text, "Language pack Lang_TST.dll: text 60997 has other conversion codes than the "
                              "program's own text; the program's own text is used.");
    EXPECT_NE(atLoad[1].text.find("text 8210 "), std::string::npos);
    EXPECT_NE(atLoad[2].text.find("text 7 "), std::string::npos);

    EXPECT_EQ(FormatStringResource(60997, {0.5, 0.25}), "Channel Error Timing = 0.50, Offset = 0.25: ");
    EXPECT_EQ(FormatStringResource(61003, {1, 2}), "1 von 2");
    EXPECT_EQ(FormatStringResource(8210, {"x"}), "C1117 Curve Fit error: x");
    EXPECT_STREQ(ResourceText(7, "Step %d"), "Step %d");
    // A text checked only when a window asks for it: refused then, and reported once.
    EXPECT_STREQ(ResourceText(9, "Done"), "Done");
    EXPECT_STREQ(ResourceText(9, "Done"), "Done");
    const auto later = DrainAlertQueue();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_NE(later[0].text.find("Lang_TST.dll: text 9 "), std::string::npos);
}

} // namespace
