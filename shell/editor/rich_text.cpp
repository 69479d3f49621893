/*
 * Holds a text with one format index for each byte, and does the editing, line and search work on
 * it. The text and the index array must stay equally long, and the indices refer to a palette of
 * formats that grows as new ones are met. Most edits go through Change, which checks the size
 * limit, asks the listener and then replaces the bytes; SetFormattedText makes the same checks
 * itself so that it can reuse buffers. Both finish in Changed, which mends or drops the line
 * starts, sets the caret and notifies the listener. Lines are counted by CR LF pairs, so plain
 * text passes through NormalizeLineBreaks first.
 */
#include "shell/editor/rich_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Bytes from 0x80 up count as word bytes, so a multi-byte UTF-8 character next to a match is not
// taken for a word boundary.
bool IsWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// Changes ASCII letters alone; in a search without case, other bytes have to match exactly.
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The index of a format in the palette, added when new. A text uses a handful of formats,
// so the search is short; past the last index the first format stands in.
uint16_t PaletteIndex(std::vector<SCharFormat>& palette, const SCharFormat& format) {
    for (size_t i = 0; i < palette.size(); ++i)
        if (palette[i] == format) return static_cast<uint16_t>(i);
    // Tested before the push, so the palette stops at 65536 entries and the last index, 65535,
    // still fits in 16 bits.
    if (palette.size() > 0xFFFF) return 0;
    palette.push_back(format);
    return static_cast<uint16_t>(palette.size() - 1);
}

// Reads the editor's coloured RTF form: a colour table, then text with colour, bold and
// italic switches, escaped backslashes and braces, "\tab" and "\par". The line break
// written in front of each "\par" is layout; the paragraph mark that ends the document
// adds no line break. Any other form is refused.
class CRtfReader {
public:
    // The reader keeps a view and a reference, so both arguments must outlive it. Formats met
    // before a document is refused stay in the palette.
    CRtfReader(std::string_view rtf, std::vector<SCharFormat>& palette) : m_rtf(rtf), m_palette(palette) {}

    // The text, and for each byte its format's index in the palette.
    bool Read(std::string& text, std::vector<uint16_t>& formats) {
        if (!Take("{{\\colortbl")) return false;
        while (!Take("}")) {
            int red = 0;
            int green = 0;
            int blue = 0;
            if (!Take("\\red") || !Number(red) || !Take("\\green") || !Number(green) || !Take("\\blue") ||
                !Number(blue) || !Take(";"))
                return false;
            // Red goes in the lowest byte: red 255, green 128, blue 0 becomes 0x0080FF.
            m_colors.push_back(static_cast<uint32_t>(red | (green << 8) | (blue << 16)));
        }
        if (!Take("\r\n")) return false;
        text.reserve(m_rtf.size());
        formats.reserve(m_rtf.size());
        SCharFormat format;
        m_index = PaletteIndex(m_palette, format);
        while (m_pos < m_rtf.size()) {
            const char c = m_rtf[m_pos];
            // The closing brace has to be the very last byte; anything after it refuses the
            // document.
            if (c == '}') return m_pos + 1 == m_rtf.size();
            if (c == '\\') {
                if (!ControlWord(text, formats, format)) return false;
                continue;
            }
            ++m_pos;
            if (c == '\r' || c == '\n') {
                if (c == '\r' && m_pos < m_rtf.size() && m_rtf[m_pos] == '\n') ++m_pos;
                if (m_rtf.substr(m_pos).starts_with("\\par")) continue; // layout before a paragraph mark
                Append(text, formats, "\r\n");
                continue;
            }
            // A run of plain bytes at once.
            size_t end = m_pos;
            while (end < m_rtf.size() && m_rtf[end] != '\\' && m_rtf[end] != '}' && m_rtf[end] != '\r' &&
                   m_rtf[end] != '\n')
                ++end;
            // The first byte was already stepped over, hence the minus and plus one. If it stood
            // at 10 and the run stops at 15, m_pos is 11 and the view takes 5 bytes, 10 to 14.
            Append(text, formats, m_rtf.substr(m_pos - 1, end - m_pos + 1));
            m_pos = end;
        }
        return false; // the document never ended
    }

private:
    // A mismatch leaves the position alone, so this also serves as a plain test, as in the colour
    // table's loop.
    bool Take(std::string_view expected) {
        if (!m_rtf.substr(m_pos).starts_with(expected)) return false;
        m_pos += expected.size();
        return true;
    }
    // Reads at most six digits, so the value fits an int; a seventh stays unread. With no digit at
    // all it fails.
    bool Number(int& value) {
        const size_t start = m_pos;
        while (m_pos < m_rtf.size() && m_rtf[m_pos] >= '0' && m_rtf[m_pos] <= '9' && m_pos - start < 6) ++m_pos;
        if (m_pos == start) return false;
        value = std::atoi(std::string(m_rtf.substr(start, m_pos - start)).c_str());
        return true;
    }
    // The one place where output grows: each byte gets the current format's index, which keeps
    // both outputs equally long.
    void Append(std::string& text, std::vector<uint16_t>& formats, std::string_view bytes) {
        text.append(bytes);
        formats.resize(formats.size() + bytes.size(), m_index);
    }
    bool ControlWord(std::string& text, std::vector<uint16_t>& formats, SCharFormat& format) {
        ++m_pos; // the backslash
        if (m_pos >= m_rtf.size()) return false;
        const char escaped = m_rtf[m_pos];
        if (escaped == '\\' || escaped == '{' || escaped == '}') {
            ++m_pos;
            Append(text, formats, std::string_view(&escaped, 1));
            return true;
        }
        const size_t start = m_pos;
        while (m_pos < m_rtf.size() && m_rtf[m_pos] >= 'a' && m_rtf[m_pos] <= 'z') ++m_pos;
        const std::string_view word = m_rtf.substr(start, m_pos - start);
        // -1 means that no number was given. So "\b" and "\b1" both switch bold on and "\b0"
        // switches it off, while "\cf" without a number is refused.
        int parameter = -1;
        if (m_pos < m_rtf.size() && m_rtf[m_pos] >= '0' && m_rtf[m_pos] <= '9' && !Number(parameter)) return false;
        // One space belongs to the control word; a second one is text.
        if (m_pos < m_rtf.size() && m_rtf[m_pos] == ' ') ++m_pos; // ends the control word
        if (word == "cf") {
            if (parameter < 0 || static_cast<size_t>(parameter) >= m_colors.size()) return false;
            format.color = m_colors[static_cast<size_t>(parameter)];
        } else if (word == "b") {
            format.bold = parameter != 0;
        } else if (word == "i") {
            format.italic = parameter != 0;
        } else if (word == "tab") {
            Append(text, formats, "\t");
        } else if (word == "par") {
            if (m_pos + 1 != m_rtf.size() || m_rtf[m_pos] != '}') Append(text, formats, "\r\n");
        } else {
            return false;
        }
        // Looked up after each word so that Append need not search. Of two switches in a row, the
        // state between them also gets a palette entry.
        m_index = PaletteIndex(m_palette, format);
        return true;
    }

    std::string_view m_rtf;
    std::vector<SCharFormat>& m_palette;
    uint16_t m_index = 0; // the current format's
    size_t m_pos = 0;
    std::vector<uint32_t> m_colors;
};

} // namespace

namespace {

// The first CR or LF in [from, end), or end. Eight bytes are looked at a time: a text's
// lines are tens of bytes long, and all but their breaks pass at once.
const char* FindLineBreak(const char* from, const char* end) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    // Non-zero when some byte of the word equals the pattern's. A matching byte becomes 0 by the
    // XOR, and subtracting 1 sets its high bit; 'A' against CR gives 0x4C, whose high bit stays
    // clear. A borrow may mark higher bytes too, so the result tells whether there is a match, not
    // where.
    const auto hasByte = [](uint64_t word, uint64_t pattern) {
        const uint64_t x = word ^ pattern;
        return (x - kOnes) & ~x & kHighs;
    };
    for (; end - from >= 8; from += 8) {
        uint64_t word;
        // Copied because the address need not be aligned for a 64-bit read.
        std::memcpy(&word, from, 8);
        // Stops at the start of the block that holds a break; the byte loop below finds the exact
        // place and also covers a tail shorter than eight bytes.
        if (hasByte(word, kOnes * '\r') | hasByte(word, kOnes * '\n')) break;
    }
    while (from < end && *from != '\r' && *from != '\n') ++from;
    return from;
}

} // namespace

namespace EditorBuffers {
namespace {

struct SSpare {
    std::string text;
    std::vector<uint16_t> entries[2];
};

// One set of spare buffers per thread, so no lock is needed and a buffer is reused on the thread
// that gave it back.
SSpare& Spare() {
    thread_local SSpare spare;
    return spare;
}

} // namespace

// Swaps the spare buffer out if it is large enough, else leaves it for a smaller request and
// allocates. The clear is needed because a spare still holds its old text.
std::string TakeText(size_t capacity) {
    std::string text;
    if (Spare().text.capacity() >= capacity) text.swap(Spare().text);
    text.clear();
    text.reserve(capacity);
    return text;
}

// Keeps the larger of the two buffers, up to kMaxBytes. After a swap the caller's string holds the
// smaller one and frees it in its own time; a buffer that is not kept stays with the caller.
void GiveText(std::string&& text) {
    std::string& kept = Spare().text;
    if (text.capacity() > kept.capacity() && text.capacity() <= kMaxBytes) kept.swap(text);
}

// Reused entries may still hold old values, so the caller has to write all of them.
std::vector<uint16_t> TakeEntries(size_t size) {
    // The smallest kept buffer that holds them.
    std::vector<uint16_t>* best = nullptr;
    for (std::vector<uint16_t>& kept : Spare().entries)
        if (kept.capacity() >= size && (!best || kept.capacity() < best->capacity())) best = &kept;
    std::vector<uint16_t> entries;
    if (best) entries.swap(*best);
    entries.resize(size);
    return entries;
}

void GiveEntries(std::vector<uint16_t>&& entries) {
    if (entries.capacity() * sizeof(uint16_t) > kMaxBytes) return;
    // In place of the smallest kept buffer, when larger.
    std::vector<uint16_t>* smallest = &Spare().entries[0];
    for (std::vector<uint16_t>& kept : Spare().entries)
        if (kept.capacity() < smallest->capacity()) smallest = &kept;
    // With 100 and 500 entries kept, giving 300 displaces the 100, while giving 50 changes
    // nothing.
    if (entries.capacity() > smallest->capacity()) smallest->swap(entries);
}

} // namespace EditorBuffers

// Hands both buffers on, so that the next text on this thread may start without allocating.
CQRRichText::~CQRRichText() {
    EditorBuffers::GiveText(std::move(m_text));
    EditorBuffers::GiveEntries(std::move(m_formats));
}

std::string NormalizeLineBreaks(std::string_view text) {
    std::string result = EditorBuffers::TakeText(text.size());
    // Only a bare CR or LF needs mending: the bytes between two such are copied at once.
    const char* const end = text.data() + text.size();
    const char* copied = text.data();
    // "a", CR, "b", CR LF, "c", LF: the lone CR sends out "a" and a pair; the CR LF is passed
    // over; the lone LF sends out "b", CR LF, "c" in one copy and then a pair.
    for (const char* p = FindLineBreak(copied, end); p < end; p = FindLineBreak(p, end)) {
        if (*p == '\r' && p + 1 < end && p[1] == '\n') {
            p += 2;
            continue;
        }
        result.append(copied, p);
        result += "\r\n";
        copied = ++p;
    }
    result.append(copied, end);
    return result;
}

std::string CQRRichText::GetTextRange(int start, int end) const {
    const int length = GetTextLength();
    // The start is clamped first because it is the lower bound for the end. A negative end means
    // the end of the text, and an end before the start gives an empty string: 5 to 3 becomes 5 to
    // 5.
    start = std::clamp(start, 0, length);
    end = std::clamp(end < 0 ? length : end, start, length);
    return m_text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// The starts are ascending and begin with 0, so even an empty text has one line. "ab", CR LF, "cd"
// gives 0 and 4.
void CQRRichText::BuildLines() const {
    if (m_linesValid) return;
    m_lineStarts.assign(1, 0);
    for (size_t i = m_text.find("\r\n"); i != std::string::npos; i = m_text.find("\r\n", i + 2))
        m_lineStarts.push_back(static_cast<int>(i + 2));
    m_linesValid = true;
}

// Keeps the line starts after [start, end) became `inserted` bytes: a start whose CR LF lay
// in or touched the replaced bytes goes, the starts after it move, and the CR LFs the new
// bytes form, with a neighbour too, come in. A keystroke then costs no scan of the text.
void CQRRichText::AdjustLines(int start, int end, int inserted) {
    const auto first = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), start);
    // A start s has its CR at s - 2, so those beyond start and below end + 2 lose a byte of their
    // pair or have it split. An insertion between CR and LF drops just start + 1.
    const auto last = std::lower_bound(first, m_lineStarts.end(), end + 2);
    const auto at = m_lineStarts.erase(first, last);
    const int delta = inserted - (end - start);
    for (auto it = at; it != m_lineStarts.end(); ++it) *it += delta;
    std::vector<int> added;
    // The scan reads one byte ahead, so it stops before the last byte. For an empty text the
    // subtraction wraps to a huge value, and the minimum is then 0.
    const size_t stop = std::min(static_cast<size_t>(start + inserted), m_text.size() - 1);
    // Begins one byte early because a CR left in front may join an LF that now follows it; the
    // last step looks at the byte after the inserted ones for the same reason.
    for (size_t i = start > 0 ? static_cast<size_t>(start) - 1 : 0; i < stop; ++i)
        if (m_text[i] == '\r' && m_text[i + 1] == '\n') added.push_back(static_cast<int>(i + 2));
    m_lineStarts.insert(at, added.begin(), added.end());
}

int CQRRichText::GetLineCount() const {
    BuildLines();
    return static_cast<int>(m_lineStarts.size());
}

int CQRRichText::LineFromChar(int position) const {
    BuildLines();
    if (position < 0) position = m_selStart;
    const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
    return static_cast<int>(after - m_lineStarts.begin()) - 1;
}

// A negative line means the one holding the selection's start; a line past the last gives -1.
int CQRRichText::LineIndex(int line) const {
    BuildLines();
    if (line < 0) line = LineFromChar(m_selStart);
    return line < static_cast<int>(m_lineStarts.size()) ? m_lineStarts[static_cast<size_t>(line)] : -1;
}

// Takes a character position, not a line number, and leaves out the CR LF, hence the minus 2.
// LineFromChar has to come first, as it brings the line starts up to date.
int CQRRichText::LineLength(int position) const {
    const int line = LineFromChar(position);
    const int start = m_lineStarts[static_cast<size_t>(line)];
    const bool last = line + 1 == static_cast<int>(m_lineStarts.size());
    return (last ? GetTextLength() : m_lineStarts[static_cast<size_t>(line) + 1] - 2) - start;
}

// Unlike LineLength, this includes the line's CR LF. A line out of range gives an empty string.
std::string CQRRichText::GetLine(int line) const {
    BuildLines();
    if (line < 0 || line >= static_cast<int>(m_lineStarts.size())) return {};
    const int start = m_lineStarts[static_cast<size_t>(line)];
    const bool last = line + 1 == static_cast<int>(m_lineStarts.size());
    return GetTextRange(start, last ? GetTextLength() : m_lineStarts[static_cast<size_t>(line) + 1]);
}

void CQRRichText::SetSel(int start, int end) {
    const int length = GetTextLength();
    // Only the pair 0 and -1 selects everything; any other negative value is clamped to 0.
    if (start == 0 && end == -1) end = length;
    // Both ends go back to the start of a character, so that a later edit does not split a UTF-8
    // sequence or a CR LF. Reversed ends are swapped: 7 to 3 becomes 3 to 7.
    start = CharStart(std::clamp(start, 0, length));
    end = CharStart(std::clamp(end, 0, length));
    if (end < start) std::swap(start, end);
    if (start == m_selStart && end == m_selEnd) return;
    m_selStart = start;
    m_selEnd = end;
    if (m_listener) m_listener->OnSelChange(m_selStart, m_selEnd);
}

// Both refusals come before the text is touched, so false means that nothing changed. The inserted
// size is filled in first because the listener is shown it. Formats, when given, must have one
// entry per byte of the text.
bool CQRRichText::Change(STextChange change, std::string text, std::vector<uint16_t>* formats, int caret) {
    change.inserted = static_cast<int>(text.size());
    const size_t kept = m_text.size() - static_cast<size_t>(change.end - change.start);
    if (kept + text.size() > static_cast<size_t>(m_limit)) return false;
    if (m_listener && m_listener->OnProtected(change)) return false;
    // Text without formats of its own takes the format of the byte in front of it, or the default
    // at the very start. This is read before the arrays are altered.
    const uint16_t format =
        change.start > 0 ? m_formats[static_cast<size_t>(change.start) - 1] : PaletteIndex(m_palette, m_defaultFormat);
    if (change.start == 0 && change.end == GetTextLength() && formats) { // the whole text
        m_text = std::move(text);
        m_formats = std::move(*formats);
    } else {
        m_text.replace(static_cast<size_t>(change.start), static_cast<size_t>(change.end - change.start), text);
        const auto at = m_formats.erase(m_formats.begin() + change.start, m_formats.begin() + change.end);
        if (formats)
            m_formats.insert(at, formats->begin(), formats->end());
        else
            m_formats.insert(at, text.size(), format);
    }
    Changed(change, caret);
    return true;
}

// Text, formats, line starts and caret are all in their new state before the listener is called,
// so it may query them. If the lines have not been built yet, a small edit leaves that for the
// first request.
void CQRRichText::Changed(const STextChange& change, int caret) {
    if (change.cause == ETextChange::SetText)
        m_linesValid = false; // found again when first asked for
    else if (m_linesValid)
        AdjustLines(change.start, change.end, change.inserted);
    m_selStart = m_selEnd = caret;
    if (m_listener) {
        m_listener->OnChange();
        m_listener->OnSelChange(m_selStart, m_selEnd);
    }
}

bool CQRRichText::ReplaceSel(std::string_view text) {
    std::string inserted = NormalizeLineBreaks(text);
    // Counted from the normalised text and before it is moved away: a lone LF put in at 10 becomes
    // two bytes and leaves the caret at 12.
    const int caret = m_selStart + static_cast<int>(inserted.size());
    return Change({ETextChange::ReplaceSel, 0, m_selStart, m_selEnd}, std::move(inserted), nullptr, caret);
}

bool CQRRichText::TypeChar(std::string_view character) {
    if (character.empty()) return false;
    std::string inserted = NormalizeLineBreaks(character);
    const int caret = m_selStart + static_cast<int>(inserted.size());
    // The listener gets the first byte as the key; for a multi-byte character that is its lead
    // byte alone. A typed CR is reported as 13 although two bytes go in.
    return Change({ETextChange::Typing, static_cast<unsigned char>(character[0]), m_selStart, m_selEnd},
                  std::move(inserted), nullptr, caret);
}

int CQRRichText::CharStart(int position) const {
    const auto at = [&](int i) { return static_cast<unsigned char>(m_text[static_cast<size_t>(i)]); };
    // Steps back over continuation bytes while the byte before is also 0x80 or higher. With C3 A9
    // at 4 and 5, position 5 becomes 4; a stray continuation byte after an ASCII one stays where
    // it is.
    while (position > 0 && position < GetTextLength() && (at(position) & 0xC0) == 0x80 && (at(position - 1) & 0x80))
        --position;
    if (position > 0 && position < GetTextLength() && at(position) == '\n' && at(position - 1) == '\r') --position;
    return position;
}

// Treats CR LF as one character and goes back at most four bytes, so a malformed run of
// continuation bytes is taken in pieces. For E2 82 AC at 3 to 5, position 6 gives 3.
int CQRRichText::PreviousChar(int position) const {
    if (position <= 0) return 0;
    if (position >= 2 && m_text.compare(static_cast<size_t>(position) - 2, 2, "\r\n") == 0) return position - 2;
    int p = position - 1;
    while (p > 0 && position - p < 4 && (static_cast<unsigned char>(m_text[static_cast<size_t>(p)]) & 0xC0) == 0x80)
        --p;
    return p;
}

// The forward counterpart of PreviousChar, with the same limit of four bytes.
int CQRRichText::NextChar(int position) const {
    if (position >= GetTextLength()) return GetTextLength();
    if (m_text.compare(static_cast<size_t>(position), 2, "\r\n") == 0) return position + 2;
    int p = position + 1;
    while (p < GetTextLength() && p - position < 4 &&
           (static_cast<unsigned char>(m_text[static_cast<size_t>(p)]) & 0xC0) == 0x80)
        ++p;
    return p;
}

// A selection is deleted as it is, whichever key it was. Without one, Backspace takes the
// character before the caret and any other key the one after it; at the text's edge false is
// returned without asking the listener.
bool CQRRichText::DeleteKey(int key) {
    int start = m_selStart;
    int end = m_selEnd;
    if (start == end) {
        if (key == kBackspace) {
            if (start == 0) return false;
            start = PreviousChar(start);
        } else {
            if (end == GetTextLength()) return false;
            end = NextChar(end);
        }
    }
    return Change({ETextChange::DeleteKey, key, start, end}, {}, nullptr, start);
}

// Removes the selected bytes and does not touch the clipboard, so the caller has to read the
// selection beforehand.
bool CQRRichText::Cut() {
    if (m_selStart == m_selEnd) return false;
    return Change({ETextChange::Cut, 0, m_selStart, m_selEnd}, {}, nullptr, m_selStart);
}

bool CQRRichText::Paste(std::string_view text) {
    std::string inserted = NormalizeLineBreaks(text);
    const int caret = m_selStart + static_cast<int>(inserted.size());
    return Change({ETextChange::Paste, 0, m_selStart, m_selEnd}, std::move(inserted), nullptr, caret);
}

bool CQRRichText::SetWindowText(std::string_view text) {
    std::string inserted = NormalizeLineBreaks(text);
    // Passing formats makes Change replace both arrays whole, so no look of the old text carries
    // over.
    std::vector<uint16_t> formats(inserted.size(), PaletteIndex(m_palette, m_defaultFormat));
    return Change({ETextChange::SetText, 0, 0, GetTextLength()}, std::move(inserted), &formats, 0);
}

// Expects one kind per byte and takes the text as it is: line breaks are not normalised, so a bare
// CR or LF would not start a line.
bool CQRRichText::SetFormattedText(std::string text, std::span<const uint16_t> kinds, std::span<const SCharFormat> looks,
                                   int (*lookOf)(uint16_t kind)) {
    if (kinds.size() != text.size()) return false;
    std::vector<uint16_t> index(looks.size());
    for (size_t i = 0; i < looks.size(); ++i) index[i] = PaletteIndex(m_palette, looks[i]);
    // With no looks there is nothing to clamp to below, so the call is refused.
    if (index.empty()) return false;
    STextChange change{ETextChange::SetText, 0, 0, GetTextLength(), static_cast<int>(text.size())};
    if (text.size() > static_cast<size_t>(m_limit)) return false;
    if (m_listener && m_listener->OnProtected(change)) return false;
    // The formats are written over the last text's, in memory already in use (or kept
    // from an earlier text); the last text's buffer is kept for the next.
    EditorBuffers::GiveText(std::exchange(m_text, std::move(text)));
    if (m_formats.capacity() < kinds.size()) {
        EditorBuffers::GiveEntries(std::move(m_formats));
        m_formats = EditorBuffers::TakeEntries(kinds.size());
    } else {
        m_formats.resize(kinds.size());
    }
    // A text holds a handful of kinds: each one's format is kept in a small table the
    // first time it is met, so that a byte costs one look-up and no branch that runs of
    // alternating kinds would make unpredictable.
    struct SKnown {
        uint32_t kind = 0x10000; // none yet: no kind is that large
        uint16_t format = 0;
    };
    constexpr size_t kSlots = 256;
    SKnown known[kSlots];
    // Kind 1 goes to slot 158 and kind 2 to slot 60. Two kinds that share a slot push each other
    // out, which costs a repeated lookOf call but gives no wrong format, as the kind is compared
    // first.
    const auto slotOf = [](uint16_t kind) { return ((kind * 40503u) >> 8) & (kSlots - 1); };
    const uint16_t* kind = kinds.data();
    uint16_t* format = m_formats.data();
    for (const uint16_t* const last = kind + kinds.size(); kind < last; ++kind, ++format) {
        SKnown& slot = known[slotOf(*kind)];
        if (slot.kind != *kind) [[unlikely]] {
            // An answer outside the looks is pulled to the nearest: with three looks, 7 becomes 2
            // and -1 becomes 0.
            const int look = std::clamp(lookOf(*kind), 0, static_cast<int>(index.size()) - 1);
            slot = {*kind, index[static_cast<size_t>(look)]};
        }
        *format = slot.format;
    }
    Changed(change, 0);
    return true;
}

// Parses into local buffers first, so a refused document leaves the present text as it was. The
// indices already refer to this text's palette and can be moved in directly.
bool CQRRichText::StreamInRtf(std::string_view rtf) {
    std::string text;
    std::vector<uint16_t> formats;
    if (!CRtfReader(rtf, m_palette).Read(text, formats)) return false;
    return Change({ETextChange::SetText, 0, 0, GetTextLength()}, std::move(text), &formats, 0);
}

// Bypasses Change, since no byte moves: the listener is not told, and line starts and selection
// stay. The result counts the bytes whose format differed; of four bytes with two already in that
// format it is 2, and m_formatChanges goes up by one for the whole call.
int CQRRichText::SetCharFormat(int start, int end, const SCharFormat& format) {
    const int length = GetTextLength();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    const uint16_t index = PaletteIndex(m_palette, format);
    int changed = 0;
    for (int i = start; i < end; ++i) {
        uint16_t& f = m_formats[static_cast<size_t>(i)];
        if (f == index) continue;
        f = index;
        ++changed;
    }
    if (changed) ++m_formatChanges;
    return changed;
}

// The position after the last byte gives the default format, although text inserted there would
// take that of the byte before it.
SCharFormat CQRRichText::GetCharFormat(int position) const {
    if (position < 0 || position >= GetTextLength()) return m_defaultFormat;
    return m_palette[m_formats[static_cast<size_t>(position)]];
}

int CQRRichText::FindText(int start, int end, std::string_view what, bool matchCase, bool wholeWord) const {
    const int length = GetTextLength();
    end = end < 0 ? length : std::min(end, length);
    const int size = static_cast<int>(what.size());
    if (size == 0) return -1;
    // The whole match has to lie before the end, and the result is a byte position, or -1 for none
    // or an empty pattern.
    for (int i = std::max(start, 0); i + size <= end; ++i) {
        bool equal = true;
        for (int k = 0; k < size && equal; ++k) {
            const char a = m_text[static_cast<size_t>(i + k)];
            const char b = what[static_cast<size_t>(k)];
            equal = matchCase ? a == b : Upper(a) == Upper(b);
        }
        if (!equal) continue;
        // The neighbours are looked up in the whole text, even beyond the searched range. As a
        // whole word, "cat" in "concat cat" is passed over at 3, because an "n" precedes it, and
        // found at 7.
        if (wholeWord && ((i > 0 && IsWordByte(static_cast<unsigned char>(m_text[static_cast<size_t>(i) - 1]))) ||
                          (i + size < length && IsWordByte(static_cast<unsigned char>(m_text[static_cast<size_t>(i + size)])))))
            continue;
        return i;
    }
    return -1;
}
