// The value components' text rules: the text a value gives, the entry it picks, when a
// changed text is measured again and where a measured text is placed.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "components/colors.h"
#include "components/value_text.h"
#include "core/lang.h"
#include "core/translation.h"
#include "expr/value.h"
#include "pages/strings_entry.h"

namespace {

// Checks the text rules by calling plain functions, with no component and no drawing. One group of
// tests turns values into the shown text, with caption, units, entries and translation; the other
// covers when to measure that text and the rectangle arithmetic that places it. SEntries builds an
// entry list for a test and deletes the entries when the test ends, and TextOf wraps a number so
// that a case fits on one line. The language table is shared beyond a single test, so the test
// that sets it also clears it.
struct SEntries {
    CObArray list;
    explicit SEntries(const std::vector<std::pair<double, const char*>>& entries) {
        for (const auto& [threshold, text] : entries) list.push_back(new CStrings(text, threshold));
    }
    ~SEntries() { DeleteAllObjects(list); }
};

std::string TextOf(double number, const CObArray& entries, const std::string& caption, const std::string& units,
                   uint32_t precision, bool padded = true) {
    CValue value;
    value.SetNumber(number);
    return MakeValueText(value, entries, caption, units, precision, padded);
}

TEST(ValueText, CaptionValueAndUnitsBetweenSpaces) {
    const SEntries none({});
    struct SCase {
        double number;
        const char* caption;
        const char* units;
        uint32_t precision;
        const char* expected;
    };
    // 21.456 rounds to 21.46 at two places. 1e308 is the number that stands for NaN, and its
    // negative gives -NaN, whatever the precision. An empty caption drops the colon with it.
    const std::vector<SCase> cases = {
        {21.456, "Temp", "C", 2, " Temp: 21.46 C "},
        {21.456, "", "", 2, " 21.46 "},
        {0, "Value", "V", 3, " Value: 0.000 V "},
        {1e308, "Temp", "C", 2, " Temp: NaN C "},
        {-1e308, "", "", 1, " -NaN "},
        {3, "", "C ", 0, " 3 C "}, // ends with a space already: none appended
    };
    for (const SCase& c : cases)
        EXPECT_EQ(TextOf(c.number, none.list, c.caption, c.units, c.precision), c.expected) << c.expected;
    EXPECT_EQ(TextOf(21.456, none.list, "Temp", "C", 2, false), "Temp: 21.46 C") << "the text component's form";

    CValue text;
    text.SetString("open");
    EXPECT_EQ(MakeValueText(text, none.list, "", "", 2, true), " open ") << "a text value shows as it is";
}

TEST(ValueText, AKeptNumberTextAnswersAsFormattingAfresh) {
    // One kept text through a run of values: repeats, a precision change, 0 after -0, a
    // text and an array between numbers, and a value that picks an entry.
    const SEntries entries({{-5, "Low"}});
    // Declared outside the loop, so that what one step leaves behind meets the next step; inside
    // it, each step would start afresh and reuse would not be tested.
    SFormattedNumber kept;
    const struct {
        double number;
        uint32_t precision;
        const char* text; // a text value instead
        uint32_t rows;
    } steps[] = {{1.25, 3, nullptr, 1}, {1.25, 3, nullptr, 1}, {1.25, 1, nullptr, 1}, {0, 2, "open", 1},
                 {1.25, 1, nullptr, 1}, {1.25, 1, nullptr, 3}, {-0.0, 2, nullptr, 1}, {0.0, 2, nullptr, 1},
                 {1e308, 2, nullptr, 1}, {-7, 0, nullptr, 1}, {-7, 0, nullptr, 1}, {2.5, 3, nullptr, 1}};
    // A step with a text ignores its number, and one with several rows becomes an array repeating
    // the number: {1.25, 1, nullptr, 3} holds 1.25 three times.
    for (const auto& step : steps) {
        CValue value;
        if (step.text) {
            value.SetString(step.text);
        } else if (step.rows > 1) {
            const std::vector<double> numbers(step.rows, step.number);
            value.SetFromDoubleArrays(numbers, step.rows, 1, 1, nullptr);
        } else {
            value.SetNumber(step.number);
        }
        std::string warm, fresh;
        MakeValueText(warm, value, entries.list, "T", "V", step.precision, true, &kept);
        // The same call without a kept text is the reference, so the test needs no expected
        // strings of its own.
        MakeValueText(fresh, value, entries.list, "T", "V", step.precision, true);
        EXPECT_EQ(warm, fresh) << step.number << " at " << step.precision;
    }
}

TEST(ValueText, ANumberIsWrittenWholeAtAnyLength) {
    // Short numbers, and long ones on both sides of the room a short one is written in.
    const SEntries none({});
    // 1.5e40 takes 41 digits before the point, so with the point and 20 or 21 places it is 62 or
    // 63 characters long. 1e100 at 100 places is the longest, 101 + 1 + 100 = 202.
    const struct {
        double number;
        int precision;
    } numbers[] = {{0.1234, 3}, {-0.0005, 3}, {2.5, 0}, {12345678.125, 50}, {1.5e40, 20}, {1.5e40, 21}, {-1e60, 2},
                   {1e100, 100}, {-1e100, 0}};
    for (const auto& [number, precision] : numbers) {
        // Room enough for the longest case: 202 characters of number and 4 around it.
        char expected[512];
        std::snprintf(expected, sizeof expected, " %.*f V ", precision, number);
        // New for each number, so that each one is formatted from an empty kept text.
        SFormattedNumber kept;
        CValue value;
        value.SetNumber(number);
        std::string text;
        MakeValueText(text, value, none.list, "", "V", static_cast<uint32_t>(precision), true, &kept);
        EXPECT_EQ(text, expected) << number << " at " << precision;
    }
}

TEST(ValueText, TheFirstEntryAtOrAboveTheValueElseTheLast) {
    const SEntries entries({{0, "Off"}, {1, "ON"}});
    // 0.5 is above the 0 of "Off", so the search goes on to "ON" at 1. 2 is above both thresholds
    // and falls back to the last entry.
    const std::vector<std::pair<double, const char*>> cases = {
        {-1, " Off "}, {0, " Off "}, {0.5, " ON "}, {1, " ON "}, {2, " ON "}};
    for (const auto& [number, expected] : cases)
        EXPECT_EQ(TextOf(number, entries.list, "", "", 3), expected) << number;
    // The entry takes the place of the number between caption and units, so the precision of 3
    // leaves no trace.
    EXPECT_EQ(TextOf(0, entries.list, "Pump", "now", 3), " Pump: Off now ");
}

TEST(ValueText, EntriesOfAnotherClassArePassedOver) {
    SEntries entries({{0, "Off"}});
    entries.list.insert(entries.list.begin(), new CColors(0xFF, 5)); // picked by 3 were it an entry
    // A second colour at the end, with a threshold above 3: picking by position or threshold
    // without checking the class would go wrong at either end. The SEntries destructor deletes
    // both colours with the entry.
    entries.list.push_back(new CColors(0xFF, 100));
    EXPECT_EQ(CountValueTexts(entries.list), 1u);
    EXPECT_EQ(TextOf(3, entries.list, "", "", 3), " Off ") << "the last real entry, not the colour";

    CObArray onlyColors{new CColors(0, 1)};
    EXPECT_EQ(ChooseValueText(onlyColors, 0), nullptr);
    EXPECT_EQ(TextOf(2, onlyColors, "", "", 1), " 2.0 ") << "no entry at all: the number";
    // This list is a bare CObArray without the SEntries destructor, so its colour is deleted by
    // hand.
    DeleteAllObjects(onlyColors);
}

TEST(ValueText, CaptionEntryAndUnitsAreTranslated) {
    const SEntries entries({{0, "@Off"}});
    CLang german("German");
    german.SetPhrase("Temp", "Temperatur");
    german.SetPhrase("Off", "Aus");
    // The table is kept by pointer and german is local, so the text is made first, the pointer
    // cleared next and the result checked last.
    SetLangTable(&german);
    const std::string translated = TextOf(0, entries.list, "@Temp", "@C", 1);
    SetLangTable(nullptr);
    // "C" has no phrase in the table, so "@C" just loses its marker.
    EXPECT_EQ(translated, " Temperatur: Aus C ");
    EXPECT_EQ(TextOf(0, entries.list, "@Temp", "C", 1), " Temp: Off C ") << "no language: the marker goes";
}

TEST(ValueText, MeasureOnlyWhenTheLengthMovesByMoreThanOne) {
    struct SCase {
        size_t length;
        float last;
        bool forced;
        bool due;
    };
    // From 9, the lengths 8 and 10 are within one and keep the old measure, while 7 and 11 do not.
    // The last case differs by just one too, 0 against -1, so a negative last length has to count
    // as due by itself.
    const std::vector<SCase> cases = {
        {10, 9, false, false}, {8, 9, false, false}, {9, 9, false, false}, {11, 9, false, true},
        {7, 9, false, true},   {9, 9, true, true},   {0, -1, false, true}, // never measured
    };
    for (const SCase& c : cases)
        EXPECT_EQ(IsMeasureDue(c.length, c.last, c.forced), c.due) << c.last << " -> " << c.length;
}

TEST(ValueText, PlacementInTheRectangle) {
    const CRect rect{10, 20, 110, 61}; // 100 wide, 41 high
    const CSize extent{40, 20};
    struct SCase {
        int32_t align;
        CPoint expected;
    };
    // Left is 10 + 3 = 13, centre 10 + (100 - 40) / 2 = 40 without the padding, right 110 - 3 - 40
    // = 67. Down it is 20 + (41 - 20) / 2 = 30, the half dropped. Values outside 1 to 3 are placed
    // as left.
    const std::vector<SCase> cases = {
        {1, {13, 30}}, {2, {40, 30}}, {3, {67, 30}}, {0, {13, 30}}, {9, {13, 30}}};
    for (const SCase& c : cases) {
        const CPoint at = PlaceText(c.align, 3, rect, extent);
        EXPECT_EQ(at.x, c.expected.x) << c.align;
        EXPECT_EQ(at.y, c.expected.y) << c.align;
    }
    // Wider than the rectangle: the centre and the right run out on the left (toward zero).
    EXPECT_EQ(PlaceText(2, 0, {0, 0, 10, 10}, {15, 3}).x, -2);
    // (10 - 3) / 2 = 3.5 is cut to 3; across, (10 - 15) / 2 = -2.5 is cut to -2, where rounding
    // down would give -3.
    EXPECT_EQ(PlaceText(2, 0, {0, 0, 10, 10}, {15, 3}).y, 3);
}

TEST(ValueText, AutoSizeKeepsTheTopLeftAndUndoesTheScale) {
    // The old right and bottom of 500 have no effect. 81 / 2 = 40.5 and 31 / 2 = 15.5 are cut to
    // 40 and 15.
    const CRect sized = AutoSizeRect({10, 20, 500, 500}, {81, 31}, 2.0);
    EXPECT_EQ(sized.left, 10);
    EXPECT_EQ(sized.top, 20);
    EXPECT_EQ(sized.Width(), 40);
    EXPECT_EQ(sized.Height(), 15);
    const CRect plain = AutoSizeRect({10, 20, 500, 500}, {81, 31}, 1.0);
    EXPECT_EQ(plain.right, 91);
    EXPECT_EQ(plain.bottom, 51);
    // Each edge is scaled and cut separately: 4.5, 7.5, 16.5 and 19.5 become 4, 7, 16 and 19.
    const CRect scaled = ScaleRect({3, 5, 11, 13}, 1.5);
    EXPECT_EQ(scaled.left, 4);
    EXPECT_EQ(scaled.top, 7);
    EXPECT_EQ(scaled.right, 16);
    EXPECT_EQ(scaled.bottom, 19);
}

} // namespace
