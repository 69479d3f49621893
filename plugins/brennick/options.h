#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/shared/specifier.h"

// Reading a request's specifier text: the command, its options, and the lists and
// numbers inside option values.

struct SBrennickOptions {
    std::string command;
    std::vector<std::string> keys;
    std::vector<std::string> values;
    double requestValue = 0.0; // what an option value "VALUE" stands for

    // The option's value, or "" when the text has no such option.
    std::string Get(const char* name) const;
};

SBrennickOptions ParseOptions(const std::string& specifier, double requestValue);

// Calls f(field) for each field of a "," list, in order: an empty field between two
// separators is " ", and the list ends after its last non-empty field. A carriage return
// also ends a field. At most `limit` fields are read; the number read is returned.
template <class F> int ForEachListField(std::string_view text, F&& f, int limit = 1 << 30) {
    int count = 0;
    size_t start = 0;
    while (count < limit) {
        const size_t end = text.find_first_of(",\r", start);
        if (end == std::string_view::npos) {
            if (start >= text.size()) break;
            f(std::string(text.substr(start)));
            ++count;
            break;
        }
        f(end > start ? std::string(text.substr(start, end - start)) : std::string(" "));
        ++count;
        start = end + 1;
    }
    return count;
}

// Whole numbers of a list into `out` (at most `limit`); returns how many were read.
int ReadIntList(const std::string& text, int32_t* out, int limit);
// Threshold numbers of a list into `out` (at most `limit`); returns how many were read.
int ReadThresholdList(const std::string& text, double* out, int limit);
// A threshold: blanks trimmed; "NaN" is 1e308, "-NaN" -1e308; otherwise the decimal
// number at the start, 0 when there is none.
double ReadThreshold(const std::string& text);
// The code of a gain table text ("+/- 2V" is 5), or -1.
int GainCode(const std::string& text);
// The driver's unit id for a device number: -1 (first unit found) for 0.
inline int32_t UnitIdOf(int32_t deviceNumber) { return deviceNumber == 0 ? -1 : deviceNumber; }
