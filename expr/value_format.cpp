// CValue: the one-line display text of a whole value.
#include <algorithm>
#include <cstdio>

#include "core/number_format.h"
#include "expr/value.h"

namespace {

std::string FixedPoint(double v, int precision) {
    // Formatted once into room on the stack when it fits (a value's number mostly does),
    // else measured and formatted again into the text.
    char room[64];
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
