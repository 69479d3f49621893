/*
 * Turns text into one colour class per byte and, from those classes, into an RTF document.
 * ClassifyWholeText pairs the block delimiters, blanks out the unpaired ones while the formatter
 * reads, and restores them. BuildColoredRtf runs it on a copy, then walks the original bytes and
 * writes a format switch wherever the class changes. ClassToSlot links the two, since a class is a
 * set of bits and the colour table has only ten slots.
 */
#include "shell/editor/colored_rtf.h"

#include <cstdio>
#include <vector>

#include "shell/editor/block_marks.h"
#include "shell/editor/formater.h"
#include "shell/editor/rich_text.h"

namespace {

constexpr uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue) {
    return red | (green << 8) | (blue << 16);
}

// The colour number is written as one digit, so it must be 0 to 9. The blank after the italic
// switch ends the control word and is not part of the text.
void AppendRunHeader(std::string& out, const SColorSlot& slot, int number) {
    out += "\\cf";
    out += static_cast<char>('0' + number);
    out += slot.bold ? "\\b" : "\\b0";
    out += slot.italic ? "\\i " : "\\i0 ";
}

} // namespace

const ColorSlots& DefaultColorSlots() {
    static const ColorSlots colorSlots = {{
        {Rgb(0, 0, 0), 0, 0},
        {Rgb(0, 0, 255), 0, 0},
        {Rgb(0, 128, 0), 0, 0},
        {Rgb(255, 0, 255), 0, 0},
        {Rgb(255, 0, 255), 0, 0},
        {Rgb(0, 0, 0), 1, 0},
        {Rgb(0, 0, 128), 0, 0},
        {Rgb(0, 0, 255), 0, 0},
        {Rgb(0, 0, 128), 0, 0},
        {Rgb(0, 0, 128), 0, 0},
    }};
    return colorSlots;
}

int ClassToSlot(uint16_t cls) {
    struct Bit {
        uint16_t bit;
        int slot;
    };
    // With several bits set the entry nearest the front wins: class 3 gives slot 1, not slot 2.
    static constexpr Bit kOrder[] = {{1, 1},   {2, 2},   {8, 5},    {16, 4},   {32, 3},
                                     {256, 6}, {512, 7}, {1024, 8}, {2048, 9}, {4096, 1}};
    for (const Bit& b : kOrder)
        if (cls & b.bit) return b.slot;
    return 0;
}

bool ClassifyWholeText(std::string& text, CQRBlockMarks* marks, CQRFormater* formater, std::vector<uint16_t>& classes) {
    if (!formater) return false;
    const int length = static_cast<int>(text.size());
    // The formatter gives every byte its class, in memory kept from an earlier text when
    // the caller's holds too few.
    if (classes.capacity() < text.size())
        classes = EditorBuffers::TakeEntries(text.size());
    else
        classes.resize(text.size());
    std::vector<CQRBlockCommentMark> hidden;
    std::string hiddenBytes; // what the hidden delimiters held, one after another
    if (marks) {
        marks->Clear();
        formater->FindBlockComments(text.data(), length, marks->Marks());
        marks->Pair(length);
        for (const CQRBlockCommentMark& mark : marks->Marks())
            if (mark.m_nReserved == 0 && mark.m_nPos >= 0 && mark.m_nPos + mark.m_nLength <= length) {
                hidden.push_back(mark);
                hiddenBytes.append(text, static_cast<size_t>(mark.m_nPos), static_cast<size_t>(mark.m_nLength));
                // Blanks of the same length take the delimiter's place, so the classes of all
                // other bytes keep their positions.
                text.replace(static_cast<size_t>(mark.m_nPos), static_cast<size_t>(mark.m_nLength),
                             static_cast<size_t>(mark.m_nLength), ' ');
            }
    }
    formater->ColorText(text.data(), length, classes.data());
    size_t taken = 0;
    // The bytes go back in the order they were taken, so taken walks through hiddenBytes: two
    // delimiters of 2 bytes are read at 0 and at 2.
    for (const CQRBlockCommentMark& mark : hidden) {
        text.replace(static_cast<size_t>(mark.m_nPos), static_cast<size_t>(mark.m_nLength), hiddenBytes, taken,
                     static_cast<size_t>(mark.m_nLength));
        taken += static_cast<size_t>(mark.m_nLength);
    }
    return true;
}

std::string BuildColoredRtf(std::string_view text, bool finalParagraph, CQRBlockMarks* marks,
                            CQRFormater* formater, const ColorSlots& colorSlots, std::vector<uint16_t>* classesOut) {
    // The formatter's input may be changed for a while, so it gets a copy. The copy has the same
    // length, so classes[i] belongs to text[i] below.
    std::string copy(text);
    std::vector<uint16_t> classes;
    if (!ClassifyWholeText(copy, marks, formater, classes)) return {};

    std::string rtf = "{{\\colortbl";
    char entry[64];
    for (const SColorSlot& slot : colorSlots) {
        std::snprintf(entry, sizeof entry, "\\red%u\\green%u\\blue%u;", slot.color & 0xFF, (slot.color >> 8) & 0xFF,
                      (slot.color >> 16) & 0xFF);
        rtf += entry;
    }
    rtf += "}\r\n";
    rtf.reserve(rtf.size() + text.size() + text.size() / 4 + 16);
    int current = -1; // no class has it
    for (size_t i = 0; i < text.size(); ++i) {
        if (classes[i] != current) {
            current = classes[i];
            const int slot = ClassToSlot(classes[i]);
            AppendRunHeader(rtf, colorSlots[static_cast<size_t>(slot)], slot);
        }
        const char c = text[i];
        if (c == '\\' || c == '{' || c == '}') {
            rtf += '\\';
            rtf += c;
        } else if (c == '\r') {
            // CR LF makes one paragraph mark: the LF is stepped over, and its class with it, so it
            // starts no run of its own.
            rtf += "\r\n\\par ";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\t') {
            rtf += "\\tab ";
        } else {
            rtf += c;
        }
    }
    rtf += finalParagraph ? "\r\n\\par }" : "}";
    if (classesOut) *classesOut = std::move(classes);
    return rtf;
}
