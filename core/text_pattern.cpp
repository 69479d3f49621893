#include "core/text_pattern.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kMaxWidth = 1024;

// One conversion code of a pattern, as the C library's formatter would read it.
struct SCode {
    // 'i' whole number (d i o u x X c), 'f' floating point (f F e E g G a A), 's' text,
    // 'p' pointer, 'n' count; '?' a "%" that starts no code this knows.
    char kind = '?';
    char conversion = 0;
    std::string_view written; // from the "%" up to the conversion, or the known part
    std::string_view spec;    // flags, width and precision
    bool fillable = false;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads digits from `at`; false when there are more than `kMaxWidth` allows.
bool ReadNumber(std::string_view text, size_t& at) {
    unsigned value = 0;
    bool inRange = true;
    while (at < text.size() && IsDigit(text[at])) {
        value = value * 10 + static_cast<unsigned>(text[at] - '0');
        if (value > kMaxWidth) inRange = false;
        ++at;
    }
    return inRange;
}

// Reads a width or a precision: digits, or "*" (a value passed with the others, which this
// never fills). False when the code cannot be filled.
bool ReadCount(std::string_view text, size_t& at) {
    if (at < text.size() && text[at] == '*') {
        ++at;
        return false;
    }
    return ReadNumber(text, at);
}

char KindOf(char conversion) {
    if (conversion != 0 && std::strchr("diouxXc", conversion)) return 'i';
    if (conversion != 0 && std::strchr("fFeEgGaA", conversion)) return 'f';
    if (conversion == 's' || conversion == 'p' || conversion == 'n') return conversion;
    return '?';
}

// The next code at or after `at`; false when none is left. `at` ends after the code.
bool NextCode(std::string_view text, size_t& at, SCode& code) {
    for (;;) {
        const size_t percent = text.find('%', at);
        if (percent == std::string_view::npos) {
            at = text.size();
            return false;
        }
        size_t i = percent + 1;
        if (i < text.size() && text[i] == '%') { // a plain "%"
            at = i + 1;
            continue;
        }
        bool positional = false;
        while (i < text.size() && std::strchr("-+ #0'", text[i]) && text[i] != 0)
            ++i;
        bool fillable = ReadCount(text, i);
        if (i < text.size() && text[i] == '$') { // a position: the values' order is not ours
            positional = true;
            ++i;
        }
        const size_t widthEnd = i;
        if (i < text.size() && text[i] == '.') {
            ++i;
            fillable = ReadCount(text, i) && fillable;
        }
        const size_t specEnd = i;
        while (i < text.size() && std::strchr("hlLqjzZt", text[i]) && text[i] != 0)
            ++i;
        const char conversion = i < text.size() ? text[i] : 0;
        code.kind = positional ? '?' : KindOf(conversion);
        code.conversion = conversion;
        code.spec = text.substr(percent + 1, specEnd - percent - 1);
        // A code this does not know ("%1", "%2$s") counts by its "%", flags, width or
        // position only: what follows may be text ("%1." ends a sentence).
        const size_t end = code.kind == '?' ? widthEnd : i + 1;
        code.written = text.substr(percent, end - percent);
        code.fillable = fillable && (code.kind == 'i' || code.kind == 'f' || code.kind == 's');
        at = end;
        return true;
    }
}

bool SameCode(const SCode& a, const SCode& b) {
    if (a.kind != b.kind) return false;
    return a.kind != '?' || a.written == b.written;
}

template <class T> void AppendFormatted(std::string& out, const std::string& spec, T value) {
    const int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n <= 0) return;
    const size_t old = out.size();
    out.resize(old + static_cast<size_t>(n) + 1);
    std::snprintf(out.data() + old, static_cast<size_t>(n) + 1, spec.c_str(), value);
    out.resize(old + static_cast<size_t>(n));
}

// Appends one code filled with one value; false when the value is not of the code's kind.
bool AppendCode(std::string& out, const SCode& code, const CPatternArg& arg) {
    std::string spec = "%" + std::string(code.spec);
    switch (code.kind) {
    case 'i':
        if (arg.Kind() != CPatternArg::EKind::Integer) return false;
        if (code.conversion == 'c') {
            AppendFormatted(out, spec + 'c', static_cast<int>(static_cast<unsigned char>(arg.Integer())));
        } else if (code.conversion == 'd' || code.conversion == 'i') {
            AppendFormatted(out, spec + "ll" + code.conversion, static_cast<long long>(arg.Integer()));
        } else {
            AppendFormatted(out, spec + "ll" + code.conversion,
                            static_cast<unsigned long long>(arg.Integer()));
        }
        return true;
    case 'f':
        if (arg.Kind() != CPatternArg::EKind::Real) return false;
        AppendFormatted(out, spec + code.conversion, arg.Real());
        return true;
    case 's': {
        if (arg.Kind() != CPatternArg::EKind::Text) return false;
        const std::string text(arg.Text());
        AppendFormatted(out, spec + 's', text.c_str());
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool SameConversionCodes(std::string_view a, std::string_view b) {
    size_t atA = 0, atB = 0;
    SCode codeA, codeB;
    for (;;) {
        const bool moreA = NextCode(a, atA, codeA);
        const bool moreB = NextCode(b, atB, codeB);
        if (moreA != moreB) return false;
        if (!moreA) return true;
        if (!SameCode(codeA, codeB)) return false;
    }
}

std::string FormatPattern(std::string_view pattern, std::initializer_list<CPatternArg> args) {
    std::string out;
    out.reserve(pattern.size() + 16 * args.size());
    const CPatternArg* next = args.begin();
    size_t at = 0;
    for (;;) {
        const size_t before = at;
        SCode code;
        const bool more = NextCode(pattern, at, code);
        // The text up to the code, with each "%%" as one "%".
        const std::string_view plain = pattern.substr(
            before, (more ? static_cast<size_t>(code.written.data() - pattern.data()) : at) - before);
        for (size_t i = 0; i < plain.size(); ++i) {
            out += plain[i];
            if (plain[i] == '%' && i + 1 < plain.size() && plain[i + 1] == '%') ++i;
        }
        if (!more) break;
        if (!code.fillable || next == args.end() || !AppendCode(out, code, *next))
            return std::string(pattern);
        ++next;
    }
    if (next != args.end()) return std::string(pattern);
    return out;
}
