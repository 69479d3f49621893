/*
 * Turns a picker format into tokens, then into either Qt's format letters or finished text. Both
 * outputs start from the same parser, so quoting and repeated letters are read alike in each. A
 * token with letter 0 carries literal text; the others carry a field letter and its repeat count,
 * which selects the form of the field. Nothing is kept between calls.
 */
#include "components/picker_format.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace {

// Indexed by tm_wday, where 0 is Sunday, so the order must stay.
constexpr std::array<const char*, 7> kDays = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
// Indexed by tm_mon, where 0 is January.
constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};

bool IsFieldLetter(char c) {
    switch (c) {
    case 'd': case 'M': case 'y': case 'h': case 'H': case 'm': case 's': case 't': case 'g': return true;
    default: return false;
    }
}

void AddLiteral(std::vector<SPickerToken>& tokens, const std::string& text) {
    // Empty text adds no token, so an opening quote at the very end of a format leaves no trace.
    if (text.empty()) return;
    if (!tokens.empty() && tokens.back().letter == 0)
        tokens.back().text += text;
    else
        tokens.push_back({0, 0, text});
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    // A quote inside the text is doubled, or it would end the quoted stretch: it's becomes
    // 'it''s'.
    for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string Padded(int number, int width) {
    char buffer[16];
    // The width is a minimum: 7 at width 2 gives 07, while 2024 at width 1 keeps its four digits.
    std::snprintf(buffer, sizeof buffer, "%0*d", width, number);
    return buffer;
}

} // namespace

std::vector<SPickerToken> ParsePickerFormat(const std::string& format) {
    std::vector<SPickerToken> tokens;
    for (size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '\'') {
            // A quoted text runs to the next lone quote; two quotes are one.
            std::string text;
            size_t j = i + 1;
            for (; j < format.size(); ++j) {
                if (format[j] != '\'') {
                    text += format[j];
                } else if (j + 1 < format.size() && format[j + 1] == '\'') {
                    text += '\'';
                    ++j;
                } else {
                    break;
                }
            }
            // Two quotes outside a text are one quote.
            if (j == i + 1 && j < format.size()) text = "'";
            AddLiteral(tokens, text);
            // Steps past the closing quote. Without one, j equals the size, the rest of the format
            // has become literal text and the loop ends.
            i = j + 1;
            continue;
        }
        if (!IsFieldLetter(c)) {
            AddLiteral(tokens, std::string(1, c));
            ++i;
            continue;
        }
        size_t j = i;
        while (j < format.size() && format[j] == c) ++j;
        // One token stands for the whole run, so dddd is a single field with count 4, not two of
        // dd.
        tokens.push_back({c, static_cast<int>(j - i), {}});
        i = j;
    }
    return tokens;
}

std::string PickerFormatToQt(const std::string& format) {
    std::string out;
    for (const SPickerToken& token : ParsePickerFormat(format)) {
        switch (token.letter) {
        // Separators are quoted too, so no literal letter can be taken for a Qt field: HH:mm
        // becomes HH':'mm.
        case 0: out += Quoted(token.text); break;
        case 'd': out += std::string(std::min(token.count, 4), 'd'); break;
        case 'M': out += std::string(std::min(token.count, 4), 'M'); break;
        case 'y': out += token.count <= 2 ? "yy" : "yyyy"; break;
        case 'h': case 'H': case 'm': case 's': out += std::string(std::min(token.count, 2), token.letter); break;
        case 't': out += "AP"; break;
        default: break; // the era
        }
    }
    return out;
}

std::string FormatPickerTime(const std::string& format, int64_t localSeconds) {
    const time_t at = static_cast<time_t>(localSeconds);
    std::tm fields{};
    // The seconds are already local, so the UTC conversion splits them without shifting by a time
    // zone: 0 gives midnight on 1 January 1970.
    gmtime_r(&at, &fields);
    const int year = fields.tm_year + 1900;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = fields.tm_hour % 12 == 0 ? 12 : fields.tm_hour % 12;
    std::string out;
    for (const SPickerToken& token : ParsePickerFormat(format)) {
        const int n = token.count;
        switch (token.letter) {
        case 0: out += token.text; break;
        case 'd':
            if (n <= 2) out += Padded(fields.tm_mday, n);
            else out += n == 3 ? std::string(kDays[fields.tm_wday]).substr(0, 3) : kDays[fields.tm_wday];
            break;
        case 'M':
            if (n <= 2) out += Padded(fields.tm_mon + 1, n);
            else out += n == 3 ? std::string(kMonths[fields.tm_mon]).substr(0, 3) : kMonths[fields.tm_mon];
            break;
        case 'y':
            // For 2024, y gives 4, yy gives 24 and longer runs give 2024.
            out += n == 1 ? Padded(year % 10, 1) : n == 2 ? Padded(year % 100, 2) : Padded(year, 1);
            break;
        case 'h': out += Padded(hour12, std::min(n, 2)); break;
        case 'H': out += Padded(fields.tm_hour, std::min(n, 2)); break;
        case 'm': out += Padded(fields.tm_min, std::min(n, 2)); break;
        case 's': out += Padded(fields.tm_sec, std::min(n, 2)); break;
        case 't': out += fields.tm_hour < 12 ? (n == 1 ? "A" : "AM") : (n == 1 ? "P" : "PM"); break;
        case 'g': out += "A.D."; break;
        default: break;
        }
    }
    return out;
}
