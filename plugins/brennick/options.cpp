/*
 * Splits specifier text into a command with matching key and value vectors, and turns option
 * values into numbers. ParseOptions keeps the request value beside the texts, because Get needs it
 * for each lookup. Both list readers go through ForEachListField, which stops at limit, so out
 * needs room for that many entries.
 */
#include "plugins/brennick/options.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "plugins/shared/specifier.h"

std::string SBrennickOptions::Get(const char* name) const { return GetOptionText(name, keys, values, requestValue); }

SBrennickOptions ParseOptions(const std::string& specifier, double requestValue) {
    SBrennickOptions options;
    options.command = ParseSpecifierText(specifier, options.keys, options.values);
    options.requestValue = requestValue;
    return options;
}

int ReadIntList(const std::string& text, int32_t* out, int limit) {
    // Position in out; an empty middle field still takes a place, so "1,,3" fills three entries.
    int k = 0;
    return ForEachListField(text, [&](const std::string& field) { out[k++] = TextToInt(field); }, limit);
}

int ReadThresholdList(const std::string& text, double* out, int limit) {
    int k = 0;
    return ForEachListField(text, [&](const std::string& field) { out[k++] = ReadThreshold(field); }, limit);
}

double ReadThreshold(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return 0.0;
    const size_t last = text.find_last_not_of(' ');
    const std::string trimmed = text.substr(first, last - first + 1);
    if (trimmed == "NaN") return 1e308;
    if (trimmed == "-NaN") return -1e308;
    // Decimal numbers only: no hexadecimal, infinity or NaN spellings of the C library.
    const size_t digits = trimmed.find_first_not_of("+-.0123456789eE");
    // Cuts at the first other character: "12.5 mV" leaves "12.5", while "inf" leaves nothing and
    // reads as 0.
    const std::string number = trimmed.substr(0, digits);
    const double value = std::strtod(number.c_str(), nullptr);
    // An overflow such as "1e999" comes back infinite and is held at 1e308 with its sign.
    return std::isfinite(value) ? value : (value > 0 ? 1e308 : -1e308);
}

int GainCode(const std::string& text) {
    static constexpr std::array<const char*, 8> kTexts = {"+/- 20V",  "+/- 10V", "+/- 5V",    "+/- 4V",
                                                          "+/- 2.5V", "+/- 2V",  "+/- 1.25V", "+/- 1V"};
    for (size_t code = 0; code < kTexts.size(); ++code)
        if (text == kTexts[code]) return static_cast<int>(code);
    return -1;
}
