#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The channel's specifier text: a command, then "key:value" options, fields separated by
// ";" (a carriage return also ends a field).

// Field `index` of the text at the separator (or a carriage return). An empty field that
// a separator closes reads as one blank; an empty last field or one past the end, as "".
std::string ExtractSpecifierField(const std::string& text, int index, char separator);
// Field `index` (from 0) of a plain list: the text between separators, "" when the
// text has fewer fields.
std::string ExtractField(const std::string& text, int index, char separator);
// The command (field 0); the options' keys and values in step, up to the first empty field.
std::string ParseSpecifierText(const std::string& text, std::vector<std::string>& keys,
                               std::vector<std::string>& values);
// The value of the first key equal to the name (case-sensitive); "VALUE" (any case,
// trailing blanks cut) becomes the request's value formatted "%f". No such key: "".
std::string GetOptionText(const std::string& name, const std::vector<std::string>& keys,
                          const std::vector<std::string>& values, double requestValue);
// Base-10 integer at the start after leading blanks; no digits give 0.
int TextToInt(const std::string& text);
// A number truncated toward zero, clamped to the int range; NaN gives INT32_MIN.
int32_t TruncateToInt(double value);
