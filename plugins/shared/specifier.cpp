#include "plugins/shared/specifier.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

std::string ExtractSpecifierField(const std::string& text, int index, char separator) {
    if (index < 0) return {};
    size_t start = 0;
    for (int field = 0;; ++field) {
        size_t end = start;
        while (end < text.size() && text[end] != separator && text[end] != '\r')
            ++end;
        const bool closed = end < text.size();
        if (field == index) {
            if (end > start) return text.substr(start, end - start);
            return closed ? std::string(" ") : std::string();
        }
        if (!closed) return {};
        start = end + 1;
    }
}

std::string ExtractField(const std::string& text, int index, char separator) {
    size_t start = 0;
    for (int k = 0; k < index; ++k) {
        start = text.find(separator, start);
        if (start == std::string::npos) return {};
        ++start;
    }
    const size_t end = text.find(separator, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string ParseSpecifierText(const std::string& text, std::vector<std::string>& keys,
                               std::vector<std::string>& values) {
    keys.clear();
    values.clear();
    const std::string command = ExtractSpecifierField(text, 0, ';');
    for (int k = 1;; ++k) {
        const std::string option = ExtractSpecifierField(text, k, ';');
        if (option.empty()) break;
        keys.push_back(ExtractSpecifierField(option, 0, ':'));
        values.push_back(ExtractSpecifierField(option, 1, ':'));
    }
    return command;
}

std::string GetOptionText(const std::string& name, const std::vector<std::string>& keys,
                          const std::vector<std::string>& values, double requestValue) {
    for (size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        if (keys[i] != name) continue;
        std::string upper = values[i];
        while (!upper.empty() && upper.back() == ' ')
            upper.pop_back();
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (upper == "VALUE") {
            char buffer[512];
            std::snprintf(buffer, sizeof buffer, "%f", requestValue);
            return buffer;
        }
        return values[i];
    }
    return {};
}

int TextToInt(const std::string& text) {
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Out-of-range texts clamp rather than wrap, so a huge count never turns small.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int32_t TruncateToInt(double value) {
    if (std::isnan(value)) return INT32_MIN;
    if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(value);
}
