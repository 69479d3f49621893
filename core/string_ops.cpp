#include "core/string_ops.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string AsciiLowerCopy(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = AsciiLower(c);
    return lower;
}

// Shared walk of both replacements: `haystack` is searched, `text` changed at the same
// positions (for the case-sensitive form they are the same string).
int ReplaceIn(std::string& text, std::string* haystack, const std::string& find, const std::string& replacement,
              const std::string& haystackReplacement, bool all) {
    if (find.empty()) return 0;
    int count = 0;
    size_t pos = 0;
    for (;;) {
        const std::string& searched = haystack ? *haystack : text;
        const size_t at = searched.find(find, pos);
        if (at == std::string::npos) break;
        text.replace(at, find.size(), replacement);
        if (haystack) haystack->replace(at, find.size(), haystackReplacement);
        ++count;
        pos = at + replacement.size();
        if (!all) break;
    }
    return count;
}

} // namespace

std::string ExtractField(const std::string& text, int index, const std::string& delimiter) {
    if (delimiter.empty() || index < 0) return {};
    const char delim = delimiter[0];
    std::string field;
    int current = 0;
    bool found = false;
    for (char c : text) {
        if (c == delim) {
            if (current == index) {
                found = true;
                if (field.empty()) field = " ";
                break;
            }
            ++current;
            field.clear();
        } else {
            field += c;
        }
    }
    if (!found) {
        if (current != index) return {};
    }
    if (!field.empty() && field.back() == '\r') field.pop_back();
    return field;
}

bool IsSameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca == '_' || ca < 'A' || ca > 127) {
            if (ca != cb) return false;
        } else if ((ca | 0x20) != (cb | 0x20)) {
            return false;
        }
    }
    return true;
}

bool IsValidName(const std::string& text) {
    if (text.empty()) return true;
    if (!IsAsciiLetter(text[0])) return false;
    for (size_t i = 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_') return false;
    }
    return true;
}

std::string MakeValidName(const std::string& text) {
    std::string name;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsAsciiLetter(c) || (!name.empty() && (IsAsciiDigit(c) || c == '_'))) name += ch;
    }
    return name;
}

bool SplitFirstName(const std::string& name, std::string& first, std::string& rest) {
    const size_t dot = name.find('.');
    rest.clear();
    if (dot == std::string::npos) {
        first = name;
        return false;
    }
    if (dot == 0) {
        first = name.substr(1);
        return false;
    }
    first = name.substr(0, dot);
    rest = name.substr(dot + 1);
    return true;
}

std::string& InsertText(std::string& text, int pos, const std::string& add) {
    if (add.empty()) return text;
    const size_t at = pos < 0 ? 0 : static_cast<size_t>(pos);
    if (at >= text.size()) {
        text.resize(at, ' ');
        text += add;
    } else {
        text.insert(at, add);
    }
    return text;
}

int ReplaceText(std::string& text, const std::string& find, const std::string& replacement, bool all) {
    return ReplaceIn(text, nullptr, find, replacement, replacement, all);
}

int ReplaceTextNoCase(std::string& text, const std::string& find, const std::string& replacement,
                      bool all) {
    std::string lower = AsciiLowerCopy(text);
    return ReplaceIn(text, &lower, AsciiLowerCopy(find), replacement, AsciiLowerCopy(replacement), all);
}

void SFreeDeleter::operator()(void* p) const { std::free(p); }

CMallocBuffer CopyToNewBuffer(const std::string& text) {
    void* p = std::malloc(text.empty() ? 1 : text.size());
    if (!p) throw std::bad_alloc();
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    return CMallocBuffer(static_cast<char*>(p));
}

std::string TextFromBytes(const void* bytes, size_t length) {
    if (!bytes || length == 0) return {};
    return std::string(static_cast<const char*>(bytes), length);
}

std::string TrimWhiteSpace(const std::string& text) {
    constexpr const char* kWhiteSpace = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}
