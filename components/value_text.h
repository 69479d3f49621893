#pragma once
// The plain rules of the value components' text: which value-to-text entry a value picks,
// the text shown (caption, value or entry, units, the spaces around it), when a changed
// text is measured again, and where a measured text is placed in the rectangle. They hold
// no state and draw nothing, so the components and their tests share them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/object_clone.h"
#include "expr/formula_list.h"
#include "pages/gdi_types.h"

class CComponent;
class CStrings;
class CValue;

// The entry a value picks: the first whose threshold is at or above the value, else the
// last one. Entries of another class are passed over; null when the list holds no entry.
const CStrings* ChooseValueText(const CObArray& entries, double value);
// How many value-to-text entries the list holds (entries of another class not counted).
size_t CountValueTexts(const CObArray& entries);

// The text of a value component: the entry the value picks (when the list holds one) or
// the value formatted with the precision, then " " and the units, after the caption and
// ": " when there is a caption. Caption, entry text and units are translated. With
// `padded`, one space goes in front and one is appended unless the text ends with one.
std::string MakeValueText(CValue& value, const CObArray& entries, const std::string& caption,
                          const std::string& units, uint32_t precision, bool padded);
// The text of one plain number as the value's display formats it, kept from the last
// number formatted: formatting a number (at a precision) again gives the same text.
struct SFormattedNumber {
    bool valid = false;
    uint64_t bits = 0; // the number's bits: -0 and 0, and each NaN, format apart
    int precision = 0;
    std::string text;
};

// The same into a buffer the caller keeps, so that a steady redraw reuses its storage;
// with `formatted`, a plain number that was formatted last time is not formatted again.
void MakeValueText(std::string& text, CValue& value, const CObArray& entries, const std::string& caption,
                   const std::string& units, uint32_t precision, bool padded, SFormattedNumber* formatted = nullptr);

// Whether a text of `length` characters is measured again: the length moved by more than
// one character from the last one measured, or a measurement is forced. `lastLength` is
// negative until a first measurement.
bool IsMeasureDue(size_t length, float lastLength, bool forced);

// Where Align 1, 2 or 3 put a text of the extent in the (scaled) rectangle: centred
// vertically; left plus padding (1 and any other value), centred (2), or right minus
// padding (3). Divisions by 2 round toward zero.
CPoint PlaceText(int32_t align, int32_t padding, const CRect& rect, const CSize& extent);

// The rectangle with every coordinate multiplied by the draw's scale, truncated toward zero.
CRect ScaleRect(const CRect& rect, double scale);

// The rectangle Align 0 gives the component for a text extent measured at the scale:
// the top left kept, the extent divided by the scale (page units), so that a draw at
// another scale (print, a page image) leaves the size on the page as it is.
CRect AutoSizeRect(const CRect& rect, const CSize& extent, double scale);

