// CValue: the one-line display text of a whole value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <langinfo.h>

#include "core/number_format.h"
#include "expr/value.h"

namespace {

// "%.*f" of a finite number below 2^53 at up to nine decimals, written from the number's
// exact binary value: the decimals rounded half to even, as the C library rounds, the
// sign kept on a negative number that rounds to zero, and the decimal point the library
// would write in the locale in use. Spares the library's formatter (large, and cold at
// each refresh) for what a value mostly shows. Answers the length, 0 when the number is
// not of that kind or the locale's decimal point is not one byte.
size_t ShortFixedPoint(double v, int precision, char* out) {
    if (precision < 0 || precision > 9 || !(std::fabs(v) < 9007199254740992.0)) return 0;
    const char* point = nl_langinfo(RADIXCHAR);
    if (precision > 0 && (!point || point[0] == '\0' || point[1] != '\0')) return 0;
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    int shift = 1074; // v = mantissa / 2^shift; below 2^53 the shift is never negative
    if (exponent != 0) {
        mantissa |= uint64_t{1} << 52;
        shift = 1075 - exponent;
    }
    static constexpr uint64_t kPowers[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                             1000000000};
    const uint64_t power = kPowers[precision];
    // The number in units of the last decimal: exact below 2^83, then rounded.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * power;
    unsigned __int128 units = 0;
    if (shift == 0) {
        units = scaled;
    } else if (shift < 128) {
        units = scaled >> shift;
        const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (units & 1) != 0)) ++units;
    } // else below half a unit: 0
    const uint64_t whole = static_cast<uint64_t>(units / power);
    uint64_t fraction = static_cast<uint64_t>(units % power);
    char digits[24];
    size_t count = 0;
    uint64_t rest = whole;
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    size_t length = 0;
    if (negative) out[length++] = '-';
    while (count > 0) out[length++] = digits[--count];
    if (precision > 0) {
        out[length++] = point[0];
        for (int i = precision - 1; i >= 0; --i) {
            out[length + static_cast<size_t>(i)] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        length += static_cast<size_t>(precision);
    }
    return length;
}

std::string FixedPoint(double v, int precision) {
    // Formatted once into room on the stack when it fits (a value's number mostly does),
    // else measured and formatted again into the text.
    char room[64];
    if (const size_t length = ShortFixedPoint(v, precision, room)) return std::string(room, length);
    const int size = std::snprintf(room, sizeof room, "%.*f", precision, v);
    if (size < 0) return {};
    if (static_cast<size_t>(size) < sizeof room) return std::string(room, static_cast<size_t>(size));
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", precision, v);
    text.resize(static_cast<size_t>(size));
    return text;
}

std::string NumberText(double v, int precision) {
    if (v > 1e100) return "NaN";
    if (v < -1e100) return "-NaN";
    return precision < 0 ? FormatNumber(v) : FixedPoint(v, precision);
}

// Removes the trailing ", " of the last element (or list) and appends the closing text.
void Close(std::string& text, const char* closing) {
    text.resize(text.size() >= 2 ? text.size() - 2 : 0);
    text += closing;
}

} // namespace

std::string CValue::FormatDisplay(int precision, int maxCount) {
    if (m_nHandles) return "Object(s)";
    Validate();
    Unroll();
    const bool texts = IsString();
    if (!texts && m_numbers.empty()) return {};
    if (m_nRows == 0) return {};
    // Beyond 100 digits nothing more is shown; the bound keeps the formatter's output
    // size within what it can report.
    if (precision > 100) precision = 100;

    const uint32_t limit = maxCount < 1 ? 20u : static_cast<uint32_t>(maxCount);
    const uint32_t rows = std::min(m_nRows, limit);
    const uint32_t columns = std::min(m_nColumns, limit);
    const uint32_t depth = std::min(m_nDepth, limit);

    const auto element = [&](uint32_t r, uint32_t c, uint32_t k) {
        const uint64_t index = k + uint64_t{m_nDepth} * (c + uint64_t{m_nColumns} * r);
        if (texts) return "\"" + m_texts[index] + "\", ";
        return NumberText(m_numbers[index], precision) + ", ";
    };

    std::string text;
    if (m_nDepth > 1) {
        text = "{";
        for (uint32_t r = 0; r < rows; ++r) {
            text += "{";
            for (uint32_t c = 0; c < columns; ++c) {
                text += "{";
                for (uint32_t k = 0; k < depth; ++k)
                    text += element(r, c, k);
                Close(text, "}, ");
            }
            Close(text, "}, ");
        }
        Close(text, "}");
    } else if (m_nColumns > 1) {
        text = "{";
        for (uint32_t r = 0; r < rows; ++r) {
            text += "{";
            for (uint32_t c = 0; c < columns; ++c)
                text += element(r, c, 0);
            Close(text, "}, ");
        }
        Close(text, "}");
    } else if (m_nRows == 1) {
        text = texts ? m_texts[0] : NumberText(m_numbers[0], precision);
    } else {
        text = "{";
        for (uint32_t r = 0; r < rows; ++r)
            text += element(r, 0, 0);
        Close(text, "}");
    }
    return text;
}
