#include "core/number_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtod follows LC_NUMERIC, which the GUI sets from the environment; numbers here
// always use ".", so conversions go through a C locale of their own.
locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// Length of the longest prefix of text that is a plain decimal number
// ([+-] digits [. digits] [e [+-] digits]); 0 when there is none. Hexadecimal forms,
// "inf" and "nan" are not numbers here.
size_t DecimalPrefix(const std::string& text, size_t start) {
    size_t i = start;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            i = j;
        }
    }
    return i - start;
}

// The C run time's integer scan: blanks, a sign, then decimal digits. The magnitude
// saturates at the largest 64-bit value.
bool ScanInteger(const std::string& text, bool& negative, uint64_t& magnitude) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    magnitude = 0;
    bool any = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        any = true;
        const uint64_t digit = text[i] - '0';
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            magnitude = std::numeric_limits<uint64_t>::max();
        else
            magnitude = magnitude * 10 + digit;
    }
    return any;
}

// Powers of ten from 1e-45 to 1e45, computed once: the log writer formats every value
// through FormatSignificant, which needs up to 60 of them per value.
double Pow10(int exponent) {
    static const auto table = [] {
        std::array<double, 91> powers{};
        for (int i = 0; i < 91; ++i) powers[i] = std::pow(10.0, i - 45);
        return powers;
    }();
    return table[static_cast<size_t>(exponent + 45)];
}

} // namespace

double GetNaN() { return kNaN; }

bool IsNaN(double value) { return value > 1e100; }

int32_t TextToInt(const std::string& text) {
    bool negative;
    uint64_t magnitude;
    if (!ScanInteger(text, negative, magnitude)) return 0;
    if (negative) {
        if (magnitude >= 0x80000000ull) return std::numeric_limits<int32_t>::min();
        return -static_cast<int32_t>(magnitude);
    }
    if (magnitude > 0x7FFFFFFFull) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(magnitude);
}

uint32_t TextToUnsigned(const std::string& text) {
    bool negative;
    uint64_t magnitude;
    if (!ScanInteger(text, negative, magnitude)) return 0;
    if (magnitude > 0xFFFFFFFFull) return std::numeric_limits<uint32_t>::max();
    const auto value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

double TextToNumber(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    const std::string trimmed = text.substr(begin, end - begin);
    if (trimmed == "NaN") return kNaN;
    if (trimmed == "-NaN") return -kNaN;
    const size_t length = DecimalPrefix(trimmed, 0);
    if (length == 0) return kNaN;
    const std::string number = trimmed.substr(0, length);
    const double value = strtod_l(number.c_str(), nullptr, CLocale());
    // Overflow comes back as infinity: the marker keeps the sign.
    if (std::isinf(value)) return value > 0 ? kNaN : -kNaN;
    return value;
}

std::string FormatNumber(double value) {
    if (std::isnan(value) || value > 1e100) return "NaN";
    if (-value > 1e100) return "-NaN";

    // Every text here fits a fixed buffer (at most 101 integer digits, a sign, a point
    // and 13 decimals), so a number is formatted without a heap allocation until the
    // result, which is short enough to stay inside the string itself.
    char t[160];
    int length = std::snprintf(t, sizeof t, "%.13f", value);
    int nines = 0;
    while (nines < length && t[length - 1 - nines] == '9') ++nines;
    if (nines > 0) {
        // Fewer decimals round the run of nines away; when it reaches into the integer
        // part no decimal is left to drop.
        const int decimals = nines >= 13 ? 0 : 13 - nines;
        length = std::snprintf(t, sizeof t, "%.*f", decimals, value);
    }
    if (std::memchr(t, '.', length)) {
        while (length > 0 && t[length - 1] == '0') --length;
        if (length > 0 && t[length - 1] == '.') --length;
    }

    // Count the decimals that fit in 14 characters, a leading "0" not counting.
    const char* head = t;
    int headLength = length;
    if (headLength > 0 && head[0] == '0') ++head, --headLength;
    headLength = std::min(headLength, 14);
    const char* point = static_cast<const char*>(std::memchr(head, '.', headLength));
    const int decimals = point ? static_cast<int>(head + headLength - point - 1) : 0;
    length = std::snprintf(t, sizeof t, "%.*f", decimals, value);
    return std::string(t, length);
}

double StdDevFromSums(double sum, double sumOfSquares, uint16_t count) {
    if (count < 2) return kNaN;
    const double n = count;
    const double spread = sumOfSquares - sum * sum / n;
    // Equal values can leave a tiny negative spread from rounding: that is no spread.
    if (spread <= 0) return 0;
    return std::sqrt(spread * (1.0 / (n - 1)));
}

std::string FormatZeroPadded(int value, int width) {
    std::string text = std::to_string(value);
    if (width > static_cast<int>(text.size())) text.insert(0, width - text.size(), '0');
    return text;
}

double RoundToMultiple(double value, double step) {
    if (step == 0) return value;
    return step * std::floor((value + step / 2) / step);
}

int FormatSignificant(double value, char* buffer, int digits) {
    int n = digits;
    if (n > 15) n = 15;
    if (n < 1) n = 1;

    if (value == kNaN) return 0;
    if (value > 1e29 || value < -1e29) {
        const char* inf = value > 0 ? "Inf" : "-Inf";
        int length = 0;
        while (inf[length]) buffer[length] = inf[length], ++length;
        return length;
    }

    const double b = std::fabs(value);
    int exponent = 0;
    bool found = false;
    for (int i = 29; i >= -29; --i) {
        if (Pow10(i) <= b + 0.5 * Pow10(i - n - 1)) {
            exponent = i;
            found = true;
            break;
        }
    }
    if (!found) {
        buffer[0] = '0';
        return 1;
    }

    // n + 1 significant digits, rounded half up in integer arithmetic.
    int64_t v = static_cast<int64_t>(std::trunc(b * Pow10(n + 1 - exponent)));
    v = (v + 5) / 10;
    int64_t limit = 1;
    for (int k = 0; k <= n; ++k) limit *= 10;
    if (v >= limit) v = limit - 1; // cannot happen but for a last-bit product error
    char mantissa[16];
    for (int k = n; k >= 0; --k) {
        mantissa[k] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    const int count = n + 1;

    std::string out;
    const bool negative = value < 0;
    if (negative) out += '-';
    if (exponent > 10 || exponent < -4) {
        out.append(mantissa, 1);
        out += '.';
        out.append(mantissa + 1, count - 1);
        out += 'e';
        if (exponent < 0) out += '-';
        const int e = exponent < 0 ? -exponent : exponent;
        out += static_cast<char>('0' + e / 10);
        out += static_cast<char>('0' + e % 10);
    } else if (exponent >= 0) {
        std::string integer(mantissa, count);
        if (exponent + 1 >= count) {
            integer.append(exponent + 1 - count, '0');
            out += integer;
        } else {
            out.append(integer, 0, exponent + 1);
            out += '.';
            out.append(integer, exponent + 1, std::string::npos);
        }
    } else {
        out += "0.";
        out.append(-exponent - 1, '0');
        out.append(mantissa, count);
    }
    out.copy(buffer, out.size());
    return static_cast<int>(out.size());
}
