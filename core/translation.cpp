#include "core/translation.h"

std::string TranslateText(const std::string& text) {
    if (text.empty() || text[0] != '@') return text;
    return text.substr(1);
}
