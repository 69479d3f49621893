#pragma once
// The display formats of the date and time pickers, written in the picker's letters:
// d, dd (day), ddd, dddd (weekday name), M, MM (month), MMM, MMMM (month name), y (last
// digit of the year), yy (two digits), yyy, yyyy (the whole year), h, hh (12-hour clock),
// H, HH (24-hour clock), m, mm, s, ss, t (A or P), tt (AM or PM), g, gg (the era); text in
// single quotes ('' for a quote) and any other character are shown as they are.
#include <cstdint>
#include <string>
#include <vector>

struct SPickerToken {
    char letter = 0; // 0: literal text
    int count = 0;   // how many times the letter repeats
    std::string text;
};

// The format split into fields and literal texts (neighbouring literals joined).
std::vector<SPickerToken> ParsePickerFormat(const std::string& format);

// The same format in the letters of Qt's date and time edits: literal text quoted, the
// one-digit year as two digits, t and tt as AP, the era left out.
std::string PickerFormatToQt(const std::string& format);

// The text the format makes of a time in local seconds since 1970 (English names).
std::string FormatPickerTime(const std::string& format, int64_t localSeconds);
