#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "core/number_format.h"
#include "core/time_text.h"

namespace {

// The program time of a date and time: its fields are universal-time fields. (CTest runs
// these tests in a zone that is not UTC, so a rule that applied the zone would fail.)
double At(int year, int month, int day, int hour, int minute, double seconds) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    return static_cast<double>(timegm(&fields)) + seconds;
}

// "Now" for the rules that default to today: 14 March 2026, 15:09:26.5.
const double kNow = At(2026, 3, 14, 15, 9, 26.5);

TEST(TimeText, TextToTimeWithMask) {
    const struct {
        const char* text;
        const char* mask;
        double expected;
    } cases[] = {
        {"12/31/99 14:05:07.25", "mdyhms", At(2099, 12, 31, 14, 5, 7.25)},
        {"14:05", "hm", At(2026, 3, 14, 14, 5, 0)},          // M after an hour is the minute
        {"5", "m", At(2026, 5, 14, 0, 0, 0)},                // ... before one, the month
        {"26", "y", At(2026, 3, 14, 0, 0, 0)},
        {"1850", "y", At(3850, 3, 14, 0, 0, 0)},              // below 1900 gets 2000 added
        {"1 2 3", "d", At(2026, 3, 1, 0, 0, 0)},              // the mask is used up
        {"5 6", "xd", At(2026, 3, 6, 0, 0, 0)},               // other letters drop their number
        {"2024-02-29 23:59:59.5", "ymdhms", At(2024, 2, 29, 23, 59, 59.5)},
        {"2040-01-02", "ymd", At(2040, 1, 2, 0, 0, 0)},       // past 2038
        {"", "ymd", At(2026, 3, 14, 0, 0, 0)},
        {"13", "m", GetNaN()},                                // no month 13
        {"2023-02-29", "ymd", GetNaN()},
        {"32", "d", GetNaN()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToTimeWithMask(c.text, c.mask, kNow), c.expected) << c.text << " / " << c.mask;
}

TEST(TimeText, TextToTimeRelative) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"-1h30m", -5400}, {"-90", -90}, {"-1d", -86400}, {"-2m30", -150},
        {"-1.5h", -3600},  // fields are whole numbers
        {"-2y3m4m", -240}, // two M letters: the last is the minute, year and month are ignored
    };
    for (const auto& c : cases) EXPECT_EQ(TextToTime(c.text, kNow), c.expected) << c.text;
}

TEST(TimeText, TextToTimeAbsolute) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"", At(2026, 3, 14, 15, 0, 0)},          // start of the current hour
        {"5d1m", At(2026, 3, 5, 15, 1, 0)},       // M after the day: minute
        {"1m5d", At(2026, 1, 5, 15, 0, 0)},       // M before the day: month
        {"1m", At(2026, 3, 14, 15, 1, 0)},        // no day given: minute
        {"12h30m", At(2026, 3, 14, 12, 30, 0)},
        {"2y3m4d5h6m7s", At(2002, 3, 4, 5, 6, 7)},
        {"10h30", At(2026, 3, 14, 10, 0, 30)},    // a number left at the end is seconds
        {"2050y1m2d3h", At(2050, 1, 2, 3, 0, 0)},
        {"13m5d", GetNaN()},
        {"31d2m4m", GetNaN()},                    // 31 February
    };
    for (const auto& c : cases) EXPECT_EQ(TextToTime(c.text, kNow), c.expected) << c.text;
}

TEST(TimeText, FormatTimeStamp) {
    const double t = At(2026, 12, 12, 5, 53, 29);
    EXPECT_EQ(FormatTimeStamp(t, false), "26y12m12d  05h53m29");
    EXPECT_EQ(FormatTimeStamp(t + 0.25, true), "26y12m12d  05h53m29.250");
    EXPECT_EQ(FormatTimeStamp(t + 0.9996, false), "26y12m12d  05h53m29");
    EXPECT_EQ(FormatTimeStamp(t + 0.9996, true), "26y12m12d  05h53m30.000"); // rounds as one number
    EXPECT_EQ(FormatTimeStamp(At(2040, 1, 2, 3, 4, 5), false), "40y01m02d  03h04m05");
    EXPECT_EQ(FormatTimeStamp(0, false), "70y01m01d  00h00m00");
    // Before 1970 the date part is empty.
    EXPECT_EQ(FormatTimeStamp(-1, false), "");
    EXPECT_EQ(FormatTimeStamp(-0.25, true), ".250");
    EXPECT_EQ(FormatTimeStamp(GetNaN(), false), "");

    // The C locale's %c, the milliseconds after the seconds wherever those stand.
    const struct {
        double time;
        const char* expected;
    } locales[] = {
        {t + 0.25, "Sat Dec 12 05:53:29.250 2026"},
        {t + 0.9996, "Sat Dec 12 05:53:30.000 2026"},          // rounds as one number
        {At(2026, 12, 31, 23, 59, 59.9996), "Fri Jan  1 00:00:00.000 2027"},
        {At(2026, 12, 12, 5, 53, 8.5), "Sat Dec 12 05:53:08.500 2026"},  // a last digit of 8 and 9
        {At(2026, 12, 12, 5, 53, 9.5), "Sat Dec 12 05:53:09.500 2026"},
        {At(2026, 12, 12, 5, 53, 59), "Sat Dec 12 05:53:59.000 2026"},
        {-0.25, ".250"},                                          // no date part
    };
    for (const auto& c : locales) EXPECT_EQ(FormatTimeLocale(c.time), c.expected) << c.time;
}

TEST(TimeText, Durations) {
    const struct {
        double seconds;
        const char* expected;
    } formats[] = {
        {3725.5, " 1h 2m 5.500"}, {45, "45"},           {5, " 5"},        {0, " 0"},
        {-0.0, " 0"},             {36605, "10h10m 5"},  {60, " 1m 0"},    {0.125, " 0.125"},
        {-90, "-1m30"},           {1e308, "NaN"},       {-1e308, "-NaN"},
    };
    for (const auto& c : formats) EXPECT_EQ(FormatDuration(c.seconds), c.expected) << c.seconds;

    const struct {
        const char* text;
        double expected;
    } parses[] = {
        {"1h30m", 5400}, {"1.5h", 5400}, {"2m30", 150},    {"90", 90},       {"1h", 3600},
        {"1H2M3S", 3723}, {"-1h", -3600}, {"1h 30m ", 5400}, {"", 0},         {"abc", GetNaN()},
        {"xh", GetNaN()},
    };
    for (const auto& c : parses) EXPECT_EQ(ParseDuration(c.text), c.expected) << c.text;
}

TEST(TimeText, ClockDurations) {
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {3725.5, "1:02:05.50"},    {0, "0:00:00.00"},       {9.75, "0:00:09.75"},
        {9.999, "0:00:10.00"},     {59.999, "0:01:00.00"},  // carried, never 60
        {86400 + 61, "0:01:01.00"}, {86399.999, "0:00:00.00"}, {-3725.5, "-1:02:05.50"},
        {23 * 3600 + 0.5, "23:00:00.50"}, {1e308, "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatClockDuration(c.seconds), c.expected) << c.seconds;
}

} // namespace
