#pragma once
// Texts with printf-style conversion codes ("%d", "%.2f", "%s") filled with values, for
// patterns that may come from a data file (a language pack): a pattern is read code by
// code and each code is filled only with a value of its own kind, so a pattern whose codes
// do not fit its values is never handed to the C library's formatter.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// One value for a pattern: a whole number, a floating-point number or a text. The text is
// borrowed: it must outlive the call it is passed to.
class CPatternArg {
public:
    enum class EKind { Integer, Real, Text };

    template <std::integral T>
    CPatternArg(T value) : m_kind(EKind::Integer), m_integer(static_cast<int64_t>(value)) {}
    CPatternArg(double value) : m_kind(EKind::Real), m_real(value) {}
    CPatternArg(const char* text) : m_kind(EKind::Text), m_text(text ? text : "") {}
    CPatternArg(const std::string& text) : m_kind(EKind::Text), m_text(text) {}
    CPatternArg(std::string_view text) : m_kind(EKind::Text), m_text(text) {}

    EKind Kind() const { return m_kind; }
    int64_t Integer() const { return m_integer; }
    double Real() const { return m_real; }
    std::string_view Text() const { return m_text; }

private:
    EKind m_kind;
    int64_t m_integer = 0;
    double m_real = 0;
    std::string_view m_text;
};

// True when both texts hold the same conversion codes in the same order: the same kind
// (whole number, floating-point number, text, ...) code by code, and as many. "%%" is no
// code; flags, width, precision and length do not count; a "%" that starts no valid code
// ("%1", a lone "%") must stand in both as written. Allocates nothing.
bool SameConversionCodes(std::string_view a, std::string_view b);

// The pattern with its codes filled by the values in order ("%%" gives "%"). When the
// codes do not fit the values (in kind or in count), or a code is one this does not fill
// ("%n", "%p", "*" widths, positions, widths above 1024), the pattern comes back as it is.
std::string FormatPattern(std::string_view pattern, std::initializer_list<CPatternArg> args);
