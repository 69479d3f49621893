#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Small text operations shared by the whole program. Texts are bytes (UTF-8 in
// practice); letters and digits are the ASCII ones whatever the locale.

// The text of field `index` (0-based) of a line split at the delimiter's first
// character. Fields are not trimmed and quotes mean nothing. An empty field closed by a
// delimiter is one blank (" "); an empty last field, a field beyond the last and an
// empty delimiter give "". A trailing carriage return is removed.
std::string ExtractField(const std::string& text, int index, const std::string& delimiter);

// The rule of every name lookup: equal lengths; a byte of `a` that is "_", below "A"
// or above 127 must be identical in `b`; other bytes match when equal with bit 0x20
// set in both (so letters ignore case, and "[" matches "{").
bool IsSameName(std::string_view a, std::string_view b);

// The text without the white space (blanks, tabs, line ends, vertical tabs, form feeds)
// at both ends.
std::string TrimWhiteSpace(const std::string& text);

// Empty, or a letter followed only by letters, digits and "_".
bool IsValidName(const std::string& text);

// Drops every character that cannot stand in a name where it is: letters stay, digits
// and "_" stay only after the first character kept.
std::string MakeValidName(const std::string& text);

// "a.b.c" gives "a" and "b.c" (true); "a" gives "a" and "" (false); ".a" gives "a"
// and "" (false).
bool SplitFirstName(const std::string& name, std::string& first, std::string& rest);

// Inserts `add` at pos; a position at or past the end pads with blanks up to it first.
// A negative position counts as 0.
std::string& InsertText(std::string& text, int pos, const std::string& add);

// Replaces the first occurrence of find (or all, with `all`: the search goes on after
// each inserted replacement, which is never searched again). Returns the count.
int ReplaceText(std::string& text, const std::string& find, const std::string& replacement, bool all);
// The same with occurrences found regardless of ASCII case; the text outside the
// replaced parts keeps its case.
int ReplaceTextNoCase(std::string& text, const std::string& find, const std::string& replacement,
                      bool all);

// Releases its buffer with free(), so it can be handed across a library boundary.
struct SFreeDeleter {
    void operator()(void* p) const;
};
using CMallocBuffer = std::unique_ptr<char[], SFreeDeleter>;

// A malloc'd buffer holding exactly the text's bytes, without a terminating zero (at
// least one byte is allocated, so an empty text still gives a buffer).
CMallocBuffer CopyToNewBuffer(const std::string& text);

// A text of exactly `length` bytes, zero bytes included.
std::string TextFromBytes(const void* bytes, size_t length);
