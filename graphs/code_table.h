#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// A table of codes with their texts, as the graph's editors show and parse them.
using CodeText = std::pair<uint32_t, const char*>;

// The text of a code; empty for a code the table does not hold.
template <size_t N> std::string TextOfCode(const std::array<CodeText, N>& table, uint32_t code) {
    for (const auto& [known, text] : table)
        if (known == code) return text;
    return {};
}

// The code of a text (compared exactly); `other` for a text the table does not hold.
template <size_t N>
uint32_t CodeOfText(const std::array<CodeText, N>& table, const std::string& text, uint32_t other) {
    for (const auto& [code, known] : table)
        if (text == known) return code;
    return other;
}
