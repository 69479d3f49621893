#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CQRBlockMarks;
class CQRFormater;

// One colour of the editor: the colour (0x00BBGGRR) with its bold and italic effects.
struct SColorSlot {
    uint32_t color = 0;
    int bold = 0;
    int italic = 0;

    bool operator==(const SColorSlot&) const = default;
};

inline constexpr int kColorSlotCount = 10;
using ColorSlots = std::array<SColorSlot, kColorSlotCount>;

// Plain text, keywords, comments, strings, numbers, operators, then classes 256 to 2048.
const ColorSlots& DefaultColorSlots();

// The slot of a colour class, by the first set bit in the order 1, 2, 8, 16, 32, 256,
// 512, 1024, 2048, 4096. There are ten slots only, so class 4096 (language keywords)
// shares slot 1 with the other keywords; any other class is plain text.
int ClassToSlot(uint16_t cls);

// Each byte's class in a whole text. With marks, the text's block delimiters are found and
// paired into them first, and delimiters of no block are hidden from the formatter (the
// text is changed for that while the formatter reads it, and left as it was). False, with
// the classes untouched, without a formatter.
bool ClassifyWholeText(std::string& text, CQRBlockMarks* marks, CQRFormater* formater, std::vector<uint16_t>& classes);

// The whole text as a small RTF document: a colour table of the slots, then the text with
// a colour, bold and italic switch in front of every run of equal class; backslashes and
// braces escaped, CR or CR LF written as a paragraph mark, tabs as "\tab ". With marks,
// the text's block delimiters are found and paired into them first, and delimiters of no
// block are hidden from the formatter. Empty without a formatter. With `classes`, each
// byte's class is left there too.
std::string BuildColoredRtf(std::string_view text, bool finalParagraph, CQRBlockMarks* marks,
                            CQRFormater* formater, const ColorSlots& slots,
                            std::vector<uint16_t>* classes = nullptr);
