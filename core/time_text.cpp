/*
 * Converts program times, counted in seconds from the start of 1970, to text and back, and does
 * the same for durations. Both readers of a time gather numbers into calendar fields, fill a
 * missing date from the current time through BreakDownNow and join the fields in ComposeTime,
 * which checks month and day against the calendar. Output of a time runs through
 * FormatWithMilliseconds, which splits it in UTC. Durations need no calendar, only arithmetic. No
 * state is kept between calls.
 */
#include "core/time_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "core/clock.h"
#include "core/number_format.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back. Parsing does its own
// calendar arithmetic so that no field can overflow a struct tm.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // The year is counted from March, so that a leap day comes last in it; January and February
    // belong to the year before.
    year -= month <= 2;
    // Rounds down for negative years as well: year -1 gives era -1, which leaves 399 as the year
    // of the era.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year is 1969, era 4, year of era 369 and day of year 306, so doe is
    // 135080 and 4 * 146097 + 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    // Leap days are taken out before dividing by 365, or the last days of an era would give year
    // 400: for doe 146096 this is (146096 - 100 + 4 - 1) / 365 = 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Month 0 is March here, so 10 and 11 are January and February, which the next line moves into
    // the following calendar year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; ComposeTime checks it first.
int DaysInMonth(int64_t year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Today's date and the current hour of a program time.
struct SNow {
    int64_t year;
    int month;
    int day;
    int hour;
};

// Rounding down keeps the hour within 0 to 23 before 1970 too: -1 is day -1, hour 23.
SNow BreakDownNow(double now) {
    // Written as a negated comparison so that a NaN is caught too; the conversion to a whole
    // number below needs a finite value in range.
    if (!(std::fabs(now) < 1e15)) now = 0; // no clock gives such a time
    const double days = std::floor(now / 86400);
    SNow result{};
    CivilFromDays(static_cast<int64_t>(days), result.year, result.month, result.day);
    result.hour = static_cast<int>(std::floor((now - days * 86400) / 3600));
    return result;
}

// A whole field from a parsed number, kept small enough for the arithmetic below.
int64_t WholeField(double value) {
    // Catches NaN as well as negative numbers. The readers take 0 as "not given" for year, month
    // and day.
    if (!(value >= 0)) return 0;
    if (value > 1e9) return 1000000000;
    return static_cast<int64_t>(value);
}

// The program time of a date and time, or the not-a-number marker when the calendar
// has no such month or day.
double ComposeTime(int64_t year, int64_t month, int64_t day, double hour, double minute, double seconds) {
    // Month and day must exist, but hour, minute and seconds are not checked and simply carry
    // over: hour 25 is 1 o'clock on the next day.
    if (month < 1 || month > 12) return GetNaN();
    if (day < 1 || day > DaysInMonth(year, static_cast<int>(month))) return GetNaN();
    const double days = static_cast<double>(DaysFromCivil(year, static_cast<int>(month), static_cast<int>(day)));
    return days * 86400 + hour * 3600 + minute * 60 + seconds;
}

std::string Printf(const char* format, double value) {
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    // snprintf answers the length the full text would have, so a longer text is cut to the 511
    // characters that were written; an error gives an empty text.
    return std::string(buffer, n < 0 ? 0 : (n < static_cast<int>(sizeof buffer) ? n : sizeof buffer - 1));
}

// Program times that have a date part: from 1970 up to the end of the year 9999.
bool HasDatePart(double time) { return time >= 0 && time < 253402300800.0; }

// Where the seconds end in a text strftime wrote from the fields: the format (a locale's
// "%c" among them) may place them anywhere, so the text is written again with the last
// digit of the seconds changed, and what follows the seconds is the part both texts
// end with. A text that shows no seconds ends there.
size_t EndOfSeconds(const std::string& text, const char* format, std::tm fields) {
    fields.tm_sec ^= 1; // 0..59 stays in 0..59 with another last digit
    char buffer[128];
    const size_t n = std::strftime(buffer, sizeof buffer, format, &fields);
    size_t same = 0;
    while (same < n && same < text.size() && buffer[n - 1 - same] == text[text.size() - 1 - same]) ++same;
    // With "00:00:05 1970" against "00:00:04 1970" the common ending is " 1970", so the answer is
    // the position just after "05".
    return same == text.size() ? text.size() : text.size() - same;
}

std::string FormatWithMilliseconds(double time, bool withMilliseconds, const char* format) {
    if (!HasDatePart(time)) {
        if (!withMilliseconds) return {};
        // NaN and infinity print without digits, so there would be no fraction to cut out below.
        if (!std::isfinite(time)) return ".000";
        const std::string fraction = Printf("%0.3f", time);
        return "." + fraction.substr(fraction.size() - 3);
    }
    // Rounding to milliseconds before splitting keeps 29.9996 from showing as 29.000.
    int64_t whole;
    int milliseconds = 0;
    if (withMilliseconds) {
        const int64_t total = std::llround(time * 1000);
        whole = total / 1000;
        milliseconds = static_cast<int>(total % 1000);
    } else {
        whole = static_cast<int64_t>(std::floor(time));
    }
    const time_t seconds = static_cast<time_t>(whole);
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    char buffer[128];
    // strftime answers 0 when the text does not fit the buffer, and the text is then empty.
    const size_t n = std::strftime(buffer, sizeof buffer, format, &fields);
    std::string text(buffer, n);
    if (withMilliseconds) {
        char ms[8];
        std::snprintf(ms, sizeof ms, ".%03d", milliseconds);
        text.insert(EndOfSeconds(text, format, fields), ms);
    }
    return text;
}

bool IsBlankText(const std::string& text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

} // namespace

// Pairs the numbers of the text with the mask's letters in turn: "24/12/2023 18:30" with "DMYHM"
// gives day 24, month 12, year 2023, 18:30. A point belongs to a number and so does not separate
// two. Missing time fields stay 0, unlike in TextToTime, which takes the current hour.
double TextToTimeWithMask(const std::string& text, const std::string& mask, double now) {
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0;
    bool hourSeen = false;

    // The added letter closes a number that ends the text.
    const std::string walked = text + "a";
    std::string number;
    size_t maskPos = 0;
    for (char c : walked) {
        if ((c >= '0' && c <= '9') || c == '.') {
            number += c;
            continue;
        }
        if (number.empty()) continue;
        if (maskPos >= mask.size()) break;
        const double value = TextToNumber(number);
        number.clear();
        switch (mask[maskPos++]) {
        case 'D': case 'd': day = WholeField(value); break;
        case 'H': case 'h': hour = WholeField(value); hourSeen = true; break;
        // M is the month until an hour has been read, and the minute after that.
        case 'M': case 'm': (hourSeen ? minute : month) = WholeField(value); break;
        case 'S': case 's': seconds = value; break;
        case 'Y': case 'y': year = WholeField(value); break;
        // Another mask character still uses up its number, which is dropped.
        default: break;
        }
        if (maskPos >= mask.size()) break;
    }

    const SNow today = BreakDownNow(now);
    if (year == 0) year = today.year;
    if (month == 0) month = today.month;
    if (day == 0) day = today.day;
    // Short years count from 2000: 23 becomes 2023.
    if (year < 1900) year += 2000;
    return ComposeTime(year, month, day, static_cast<double>(hour), static_cast<double>(minute), seconds);
}

double TextToTimeWithMask(const std::string& text, const std::string& mask) {
    return TextToTimeWithMask(text, mask, GetClockTime());
}

// Reads numbers that are each followed by their letter, as in "23y12m24d 18h30m15.5"; a last
// number without a letter is added as seconds, here 15.5. A minus anywhere makes the whole text an
// offset back from now, answered as a negative number of seconds: "-1h30m" gives -5400.
double TextToTime(const std::string& text, double now) {
    int64_t year = 0, month = 0, day = 0, seconds = 0;
    int64_t hour = -1; // unset
    int64_t firstM = 0, lastM = 0;
    int mCount = 0;
    bool mBeforeDay = false;
    bool relative = false;
    std::string number;

    for (char c : text) {
        if (c == '-') {
            relative = true;
            continue;
        }
        if ((c >= '0' && c <= '9') || c == '.') {
            number += c;
            continue;
        }
        const int64_t value = TextToInt(number);
        switch (c) {
        case 'D': case 'd': day = value; break;
        case 'H': case 'h': hour = value; break;
        case 'S': case 's': seconds = value; break;
        case 'Y': case 'y': year = value; break;
        case 'M': case 'm':
            if (mCount == 0) {
                firstM = value;
                mBeforeDay = day == 0;
            }
            lastM = value;
            ++mCount;
            break;
        // Digits on both sides of such a character join into one number: "1 2d" is day 12.
        default: continue; // ignored; the number text stays
        }
        number.clear();
    }

    int64_t minute = 0;
    if (mCount >= 2) {
        month = firstM;
        minute = lastM;
    } else if (mCount == 1) {
        // A single M is the month only when it stands before a day: "12m24d" is a month, "24d30m"
        // and "30m" are minutes.
        if (mBeforeDay && day != 0)
            month = firstM;
        else
            minute = firstM;
    }
    const double leftover = number.empty() ? 0 : TextToNumber(number);

    if (relative) {
        // The unset mark -1 would otherwise count as an hour. Year and month take no part in an
        // offset.
        if (hour < 0) hour = 0;
        return -(static_cast<double>(minute) * 60 + static_cast<double>(hour) * 3600 +
                 static_cast<double>(day) * 86400 + static_cast<double>(seconds) + leftover);
    }

    const SNow today = BreakDownNow(now);
    if (year == 0) year = today.year;
    if (month == 0) month = today.month;
    if (day == 0) day = today.day;
    if (hour < 0) hour = today.hour;
    if (year < 1900) year += 2000;
    const double time = ComposeTime(year, month, day, static_cast<double>(hour), static_cast<double>(minute),
                                    static_cast<double>(seconds));
    return IsNaN(time) ? time : time + leftover;
}

double TextToTime(const std::string& text) { return TextToTime(text, GetClockTime()); }

// TextToTime can read this layout: the seconds have no letter and come in as its leftover number,
// with their fraction.
std::string FormatTimeStamp(double time, bool withMilliseconds) {
    return FormatWithMilliseconds(time, withMilliseconds, "%yy%mm%dd  %Hh%Mm%S");
}

std::string FormatTimeLocale(double time) { return FormatWithMilliseconds(time, true, "%c"); }

// Hours, minutes and seconds below 10 are padded with a space: 3725 gives " 1h 2m 5". For a
// negative value the first pad is removed, so the sign touches the number: -5 gives "-5".
std::string FormatDuration(double seconds) {
    if (std::isnan(seconds) || seconds > 1e100) return "NaN";
    if (seconds < -1e100) return "-NaN";
    if (seconds < 0) {
        std::string positive = FormatDuration(-seconds);
        if (!positive.empty() && positive[0] == ' ') positive.erase(0, 1);
        return "-" + positive;
    }
    seconds += 0.0; // -0 shows as 0
    const double h = std::floor(seconds / 3600);
    const double r = seconds - 3600 * h;
    const double m = std::floor(r / 60);
    // As a float, a remainder a hair off a whole number becomes whole and prints without decimals.
    const float s = static_cast<float>(r - 60 * m);

    std::string text;
    if (h > 0) text += Printf(h < 10 ? " %.0fh" : "%.0fh", h);
    if (h > 0 || m > 0) text += Printf(m < 10 ? " %.0fm" : "%.0fm", m);
    if (s < 10) text += ' ';
    text += Printf(s == std::floor(s) ? "%.0f" : "%.3f", s);
    return text;
}

double ParseDuration(const std::string& text) {
    double total = 0;
    bool missing = false;
    std::string number;
    // Adds the number gathered so far, times the factor of its letter. Blank text adds nothing, so
    // "1h" is not spoiled by the closing call; one unreadable number makes the whole result NaN.
    auto take = [&](double factor) {
        if (!IsBlankText(number)) {
            const double value = TextToNumber(number);
            if (IsNaN(value) || value < -1e100)
                missing = true;
            else
                total += value * factor;
        }
        number.clear();
    };
    for (char c : text) {
        switch (c) {
        case 'H': case 'h': take(3600); break;
        case 'M': case 'm': take(60); break;
        case 'S': case 's': take(1); break;
        default: number += c; break;
        }
    }
    // A last number without a letter is seconds: "1h30" gives 3630.
    take(1);
    return missing ? GetNaN() : total;
}

// Shows the time within a day and drops whole days: 90000 gives "1:00:00.00".
std::string FormatClockDuration(double seconds) {
    if (std::isnan(seconds) || seconds > 1e100) return "NaN";
    if (seconds < -1e100) return "-NaN";
    const bool negative = seconds < 0;
    const double dayPart = std::fmod(std::fabs(seconds), 86400.0);
    // Whole hundredths, so 59.999 carries into the minute instead of showing 60.00.
    int64_t hundredths = std::llround(dayPart * 100);
    // Rounding can reach a full day: 86399.999 becomes 8640000 hundredths and wraps to
    // "0:00:00.00".
    if (hundredths >= 8640000) hundredths -= 8640000;
    const int64_t hours = hundredths / 360000;
    const int64_t minutes = hundredths / 6000 % 60;
    const int64_t rest = hundredths % 6000;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld:%02lld.%02lld", negative ? "-" : "",
                  static_cast<long long>(hours), static_cast<long long>(minutes),
                  static_cast<long long>(rest / 100), static_cast<long long>(rest % 100));
    return buffer;
}
