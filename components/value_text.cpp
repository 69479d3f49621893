/*
 * Builds the string a value component shows and does the integer geometry that sizes and places
 * it. MakeValueText joins the pieces in display order and asks ChooseValueText for an entry before
 * it falls back to formatting the number. What carries over between calls is the caller's buffer
 * and SFormattedNumber, so calls running at once must not share them.
 */
#include "components/value_text.h"

#include <cmath>
#include <cstring>

#include "core/translation.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "pages/component.h"
#include "expr/value.h"
#include "pages/strings_entry.h"

// List order decides, not the nearest threshold: with 10 then 20, the value 10 picks the first, 15
// the second, and 25 passes both and gets the second as the last seen. A NaN fails each comparison
// and also ends on the last entry.
const CStrings* ChooseValueText(const CObArray& entries, double value) {
    const CStrings* last = nullptr;
    for (const CObject* object : entries) {
        const auto* entry = dynamic_cast<const CStrings*>(object);
        if (!entry) continue;
        if (entry->m_dThreshold >= value) return entry;
        last = entry;
    }
    return last;
}

size_t CountValueTexts(const CObArray& entries) {
    size_t count = 0;
    for (const CObject* object : entries)
        if (dynamic_cast<const CStrings*>(object)) ++count;
    return count;
}

namespace {
// Appends the text as shown: a phrase translated, any other text as it is (without a copy).
void AppendShown(std::string& text, const std::string& part) {
    if (part.empty() || part[0] != '@')
        text += part;
    else
        text += TranslateText(part);
}

// The value's display text, from the kept text when the value is the plain number (at the
// precision) formatted last time.
void AppendFormatted(std::string& text, CValue& value, int precision, SFormattedNumber* formatted) {
    // Exactly the values whose display is their one number's text alone.
    const bool plain = formatted && value.IsSingleValue() && !value.IsString() && !value.HasHandles() &&
                       value.GetCurrentIndex() == 0 && value.Numbers().size() == 1;
    if (!plain) {
        text += value.FormatDisplay(precision, 20);
        return;
    }
    uint64_t bits = 0;
    const double number = value.Numbers()[0];
    // Comparing bits lets a repeated NaN reuse the kept text, which == on doubles never would, and
    // keeps -0 from taking the text of 0.
    std::memcpy(&bits, &number, sizeof bits);
    if (!formatted->valid || formatted->bits != bits || formatted->precision != precision) {
        // The key changes after the text is made, so an exception from formatting leaves the old
        // text with its old key.
        formatted->text = value.FormatDisplay(precision, 20);
        formatted->valid = true;
        formatted->bits = bits;
        formatted->precision = precision;
    }
    text += formatted->text;
}
} // namespace

void MakeValueText(std::string& text, CValue& value, const CObArray& entries, const std::string& caption,
                   const std::string& units, uint32_t precision, bool padded, SFormattedNumber* formatted) {
    text.clear();
    if (padded) text += ' ';
    if (!caption.empty()) {
        AppendShown(text, caption);
        text += ": ";
    }
    if (const CStrings* entry = ChooseValueText(entries, value.GetNumber()))
        AppendShown(text, entry->m_strText);
    else
        AppendFormatted(text, value, static_cast<int>(precision), formatted);
    text += ' ';
    AppendShown(text, units);
    // With empty units the space added before them already closes the text: caption U and entry on
    // give " U: on ", and units V give " U: on V ".
    if (padded && text.back() != ' ') text += ' ';
}

std::string MakeValueText(CValue& value, const CObArray& entries, const std::string& caption,
                          const std::string& units, uint32_t precision, bool padded) {
    std::string text;
    MakeValueText(text, value, entries, caption, units, precision, padded);
    return text;
}

bool IsMeasureDue(size_t length, float lastLength, bool forced) {
    // After a measured length of 5, lengths 4 to 6 keep that measurement; 3 and 7 are due.
    if (forced || lastLength < 0) return true;
    const double n = static_cast<double>(length);
    return n > lastLength + 1.0 || n < lastLength - 1.0;
}

CPoint PlaceText(int32_t align, int32_t padding, const CRect& rect, const CSize& extent) {
    CPoint at;
    at.y = rect.top + (rect.bottom - extent.cy - rect.top) / 2;
    if (align == 2)
        at.x = rect.left + (rect.right - extent.cx - rect.left) / 2;
    else if (align == 3)
        at.x = rect.right - padding - extent.cx;
    else
        at.x = rect.left + padding;
    return at;
}

CRect AutoSizeRect(const CRect& rect, const CSize& extent, double scale) {
    // The negated test catches NaN as well as zero and negative scales, before the division.
    if (!(scale > 0)) scale = 1.0;
    const auto width = static_cast<int32_t>(std::trunc(extent.cx / scale));
    const auto height = static_cast<int32_t>(std::trunc(extent.cy / scale));
    return {rect.left, rect.top, rect.left + width, rect.top + height};
}

CRect ScaleRect(const CRect& rect, double scale) {
    // Each edge is truncated by itself, so a width can differ from the scaled width: edges 1 and 4
    // at 1.5 become 1 and 6.
    const auto scaled = [scale](int32_t v) { return static_cast<int32_t>(std::trunc(v * scale)); };
    return {scaled(rect.left), scaled(rect.top), scaled(rect.right), scaled(rect.bottom)};
}

