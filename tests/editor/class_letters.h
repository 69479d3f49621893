#pragma once
// A formatter's colouring written as one letter per byte, so a table case reads like the
// text it colours: "." none, k name (1), c comment (2), o operator (8), n number (16),
// s string (32), K language keyword (4096), ? anything else.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/editor/formater.h"

inline std::string ClassLetters(CQRFormater& formater, std::string_view text) {
    std::vector<uint16_t> classes(text.size(), 0xFFFF);
    formater.ColorText(text.data(), static_cast<int>(text.size()), classes.data());
    std::string letters;
    for (uint16_t cls : classes) {
        switch (cls) {
        case 0: letters += '.'; break;
        case 1: letters += 'k'; break;
        case 2: letters += 'c'; break;
        case 8: letters += 'o'; break;
        case 16: letters += 'n'; break;
        case 32: letters += 's'; break;
        case 4096: letters += 'K'; break;
        default: letters += '?'; break;
        }
    }
    return letters;
}
