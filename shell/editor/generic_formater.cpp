/*
 * Classes text byte by byte from configured markers, character sets and a keyword table, so these
 * must be set before a scan. ColorText makes the full pass and sends words through LookupWord,
 * GetWordClass and GetKeywordClass; ColorKeywords enters that chain at GetWordClass for bytes
 * still at 0. GetWordContext colours one line first to rule out comments, then reads the word and
 * object path around the caret. When case is ignored, scanned words are upper-cased before lookup,
 * so keyword keys must be upper case, while tips fold their own keys.
 */
#include "shell/editor/generic_formater.h"

#include <algorithm>

KV_IMPLEMENT_DYNCREATE(CQRGenericFormater, CQRFormater)

namespace {

// Letters and digits are ASCII only: a byte above 127 (part of a multi-byte character) is
// never one, nor an operator, delimiter or identifier character.
bool IsLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// The bound on c keeps a byte of a multi-byte character from matching, even if the configured set
// contains such bytes.
bool InSet(std::string_view set, unsigned char c) {
    return c < 128 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Adds a path segment in front of a dotted path.
void PrependSegment(std::string& path, std::string segment) {
    // The first segment gets no dot. An empty segment before a non-empty path does leave one: ""
    // before "foo" gives ".foo", which keeps a leading dot visible.
    path = path.empty() ? std::move(segment) : segment + "." + path;
}

} // namespace

// Changes a to z only, independent of locale, so the length stays the same and UTF-8 sequences
// survive.
std::string UpperCaseAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = UpperAscii(c);
    return upper;
}

std::string LowerCaseAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Both markers must be non-empty for block comments to be recognised; an empty one turns them off.
void CQRGenericFormater::SetBlockComment(std::string start, std::string end) {
    m_strBlockStart = std::move(start);
    m_strBlockEnd = std::move(end);
}

// The word is stored as given. With case ignored it must arrive in upper case, or the folded words
// from the scans will not find it. A repeated word takes the new class, and class 0 acts like no
// keyword.
void CQRGenericFormater::AddKeyword(std::string word, uint16_t cls) {
    m_keywords.insert_or_assign(std::move(word), cls);
}

// The key is folded according to the case setting at this moment, so that setting must be final
// before tips are added. The word list keeps the spelling given.
void CQRGenericFormater::AddTip(const std::string& word, std::string tip) {
    m_tips.insert_or_assign(m_bCaseSensitive ? word : UpperCaseAscii(word), std::move(tip));
    m_wordList.push_back(word);
}

void CQRGenericFormater::ClearTips() {
    m_tips.clear();
    m_wordList.clear();
}

bool CQRGenericFormater::MarkerAt(const char* text, int length, int position, std::string_view marker,
                                  bool ignoreCase) {
    const int size = static_cast<int>(marker.size());
    // An empty marker matches nowhere, which is how an unset comment form stays inactive.
    // Comparing with length - position avoids adding two offsets and rejects a marker cut off by
    // the end of the text.
    if (size == 0 || position < 0 || size > length - position) return false;
    for (int i = 0; i < size; ++i) {
        const char a = text[position + i];
        const char b = marker[i];
        if (a != b && !(ignoreCase && UpperAscii(a) == UpperAscii(b))) return false;
    }
    return true;
}

// An underscore or a digit can continue a word, but starts one only when listed in
// m_strIdentifierChars.
bool CQRGenericFormater::IsWordStart(unsigned char c) const {
    return IsLetter(c) || InSet(m_strIdentifierChars, c);
}

bool CQRGenericFormater::IsWordChar(unsigned char c) const {
    return IsLetter(c) || IsDigit(c) || c == '_' || InSet(m_strIdentifierChars, c);
}

// Answers the offset just past the comment, or -1 when none starts here. For REM in "REM x\r" at 0
// that is 5: the '\r' stays outside the comment.
int CQRGenericFormater::LineCommentEnd(const char* text, int length, int position, std::string_view marker) const {
    if (!MarkerAt(text, length, position, marker, !m_bCaseSensitive)) return -1;
    int end = position + static_cast<int>(marker.size());
    // A marker that is a word (REM) starts no comment inside a longer word (REMARK).
    if (IsLetter(marker[0]) && end < length &&
        (IsLetter(static_cast<unsigned char>(text[end])) || IsDigit(static_cast<unsigned char>(text[end]))))
        return -1;
    while (end < length && text[end] != '\r') ++end;
    return end;
}

// The order of the tests decides when a character fits several roles: comments, strings, numbers,
// words, then operators. A '.' listed as both number start and operator is therefore read as a
// number. The classes array must have room for length entries.
int CQRGenericFormater::ColorText(const char* text, int length, uint16_t* classes) {
    length = std::max(length, 0);
    std::fill(classes, classes + length, uint16_t{0});
    const bool ignoreCase = !m_bCaseSensitive;
    int tokenStart = 0;
    int position = 0;
    uint16_t cls = 0;
    int context = 0;
    // Opening call of the token scan, marked by the 1; the closing one passes 0. The ScanToken in
    // this class changes nothing, so the scan starts at 0. Bytes skipped by a changed position
    // keep class 0.
    ScanToken(nullptr, 0, 1, &tokenStart, &position, &cls, &context);
    position = std::clamp(position, 0, length);

    char word[kMaxWord]; // scanned words are copied here: no allocation per word
    while (position < length) {
        const unsigned char c = static_cast<unsigned char>(text[position]);
        tokenStart = position;
        int end = position + 1;
        cls = 0;
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            ++position;
            continue;
        }
        // When neither marker matches, end is left at -1, so the branches below must set it again
        // before the fill.
        if ((end = LineCommentEnd(text, length, position, m_strLineComment)) >= 0 ||
            (end = LineCommentEnd(text, length, position, m_strSecondLineComment)) >= 0) {
            cls = FORMAT_CLASS_COMMENT;
        } else if (!m_strBlockEnd.empty() && MarkerAt(text, length, position, m_strBlockStart, ignoreCase)) {
            // The closing marker is looked for no further than length minus its size; an
            // unterminated comment ends there, so its last bytes are scanned again.
            const int open = position + static_cast<int>(m_strBlockStart.size());
            const int closeSize = static_cast<int>(m_strBlockEnd.size());
            end = -1;
            for (int q = open; q <= length - closeSize; ++q)
                if (MarkerAt(text, length, q, m_strBlockEnd, ignoreCase)) {
                    end = q + closeSize;
                    break;
                }
            if (end < 0) end = std::max(length - closeSize, open);
            cls = FORMAT_CLASS_COMMENT;
        } else if (InSet(m_strStringDelimiters, c)) {
            end = position + 1;
            // A string without its closing delimiter stops before '\r', so it cannot colour the
            // following lines. Only the delimiter that opened it can close it.
            while (end < length && text[end] != '\r') {
                const bool closes = static_cast<unsigned char>(text[end]) == c &&
                                    !(m_chEscape != 0 && text[end - 1] == m_chEscape);
                ++end;
                if (closes) break;
            }
            cls = FORMAT_CLASS_STRING;
        } else if (IsDigit(c) || InSet(m_strNumberStartChars, c)) {
            int start = position;
            int after = position;
            cls = ScanNumberLiteral(text, length, &start, &after);
            // At least one byte is consumed whatever the number scan answers, which keeps the
            // outer loop from standing still, and the fill stays inside the text.
            end = std::clamp(after, position + 1, length);
        } else if (IsWordStart(c)) {
            end = position + 1;
            while (end < length && IsWordChar(static_cast<unsigned char>(text[end]))) ++end;
            const int size = end - position;
            // A word of kMaxWord bytes or more does not fit the buffer and keeps class 0, but it
            // is still passed over as a whole.
            if (size < kMaxWord) {
                for (int i = 0; i < size; ++i) word[i] = ignoreCase ? UpperAscii(text[position + i]) : text[position + i];
                cls = LookupWord(std::string_view(word, static_cast<size_t>(size)), context);
            }
        } else if (InSet(m_strOperators, c)) {
            end = position + 1;
            cls = FORMAT_CLASS_OPERATOR;
        } else {
            end = position + 1;
        }
        std::fill(classes + position, classes + end, cls);
        position = end;
    }
    // The base ScanToken answers 0, so that is the result unless the token scan supplies another.
    return ScanToken(nullptr, 0, 0, &tokenStart, &position, &cls, &context);
}

// Existing classes are input here and must be filled in beforehand. Only the first byte of a word
// is tested for 0, and a hit then classes the whole word. Words without a keyword class keep what
// they had.
int CQRGenericFormater::ColorKeywords(const char* text, int length, uint16_t* classes) {
    const bool ignoreCase = !m_bCaseSensitive;
    char word[kMaxWord];
    int position = 0;
    while (position < length) {
        if (classes[position] != 0 || !IsWordStart(static_cast<unsigned char>(text[position]))) {
            ++position;
            continue;
        }
        int end = position + 1;
        while (end < length && IsWordChar(static_cast<unsigned char>(text[end]))) ++end;
        const int size = end - position;
        if (size < kMaxWord) {
            for (int i = 0; i < size; ++i) word[i] = ignoreCase ? UpperAscii(text[position + i]) : text[position + i];
            const uint16_t cls = GetWordClass(std::string_view(word, static_cast<size_t>(size)));
            if (cls != 0) std::fill(classes + position, classes + end, cls);
        }
        // For "if x" the word ends at 2 and the scan resumes at 3. This relies on a word start
        // also being a word character.
        position = end + 1; // the byte that ended the word starts no word
    }
    return length;
}

// Marks are appended in text order and not paired, so an opening marker may stand without a
// closing one. Entries already in marks stay.
int CQRGenericFormater::FindBlockComments(const char* text, int length, std::vector<CQRBlockCommentMark>& marks) {
    if (m_strBlockStart.empty() || m_strBlockEnd.empty()) return 0;
    // The bytes that can begin a marker or a string; any other is passed at once.
    bool begins[256] = {};
    // This table is only a quick filter; the full marker is still compared below. A marker added
    // to the scan must have its first byte entered here, or it would be skipped.
    for (const std::string* marker : {&m_strLineComment, &m_strSecondLineComment, &m_strBlockStart, &m_strBlockEnd})
        if (!marker->empty()) begins[static_cast<unsigned char>((*marker)[0])] = true;
    for (char delimiter : m_strStringDelimiters)
        if (static_cast<unsigned char>(delimiter) < 128) begins[static_cast<unsigned char>(delimiter)] = true;
    int position = 0;
    while (position < length) {
        const unsigned char c = static_cast<unsigned char>(text[position]);
        if (!begins[c]) {
            ++position;
            continue;
        }
        // Line comments are tested first, so block markers later on the same line are not
        // reported.
        const std::string* lineMarker = MarkerAt(text, length, position, m_strLineComment, false) ? &m_strLineComment
                                        : MarkerAt(text, length, position, m_strSecondLineComment, false)
                                            ? &m_strSecondLineComment
                                            : nullptr;
        if (lineMarker) {
            position += static_cast<int>(lineMarker->size());
            while (position < length && text[position] != '\r') ++position;
            if (position < length) ++position;
        } else if (MarkerAt(text, length, position, m_strBlockStart, false)) {
            marks.push_back({position, static_cast<int>(m_strBlockStart.size()), 1, 0});
            position += static_cast<int>(m_strBlockStart.size());
        } else if (MarkerAt(text, length, position, m_strBlockEnd, false)) {
            marks.push_back({position, static_cast<int>(m_strBlockEnd.size()), 0, 0});
            position += static_cast<int>(m_strBlockEnd.size());
        } else if (InSet(m_strStringDelimiters, c)) {
            ++position;
            while (position < length) {
                const unsigned char s = static_cast<unsigned char>(text[position]);
                // Tested before the delimiter, so an escaped delimiter does not close the string.
                // The jump of two may pass the end of the text.
                if (m_chEscape != 0 && text[position] == m_chEscape) {
                    position += 2;
                    continue;
                }
                if (s == '\r') break;
                ++position;
                if (s == c) break;
            }
        } else {
            ++position;
        }
    }
    // Brings back such an overshoot: an escape as the last byte of a 10-byte text moves position
    // from 9 to 11, and the answer is 10.
    return std::min(position, length);
}

// Looks up the bytes exactly as given; folding the case is the caller's task.
uint16_t CQRGenericFormater::GetKeywordClass(std::string_view word) {
    const auto found = m_keywords.find(word);
    return found == m_keywords.end() ? 0 : found->second;
}

uint16_t CQRGenericFormater::GetWordClass(std::string_view word) {
    return GetKeywordClass(word);
}

// Leaves the word alone and answers 0, which tells the caller that nothing changed.
int CQRGenericFormater::FixKeywordCase(std::string&, uint16_t) {
    return 0;
}

// The empty answer means this formatter has no text for a function header; the event header,
// footer, member declaration and type name below answer alike.
std::string CQRGenericFormater::FormatFunctionHeader(const std::string&, const std::string&) {
    return {};
}

std::string CQRGenericFormater::FormatEventHeader(const std::string&, const std::string&, const std::string&) {
    return {};
}

std::string CQRGenericFormater::FormatFunctionFooter(const std::string&) {
    return {};
}

std::string CQRGenericFormater::FormatMemberDeclaration(const std::string&, const std::string&) {
    return {};
}

// The type is dropped, since this formatter has no syntax for typed parameters.
std::string CQRGenericFormater::FormatParameter(const std::string& name, const std::string&) {
    return name;
}

std::string CQRGenericFormater::GetTypeName(int) {
    return {};
}

// The caret may stand inside the word. With '_' as the only extra identifier character, "obj.Ite +
// 1" at position 5 is cut to "obj.Ite", giving word "Ite" at 4 and object "obj" at 0.
int CQRGenericFormater::GetWordContext(std::string& line, int position, CQRWordContext& context) {
    context = CQRWordContext{};
    const int length = static_cast<int>(line.size());
    position = std::clamp(position, 0, length);
    if (length > 0) {
        // The buffer is a member so its storage is reused between calls. Old values in it do no
        // harm, because ColorText clears the range first.
        m_contextClasses.resize(static_cast<size_t>(length));
        ColorText(line.data(), length, m_contextClasses.data());
        // The byte left of the caret decides. Inside a comment the answer is 0 with an empty
        // context, and the line is not cut.
        if (position != 0 && (m_contextClasses[static_cast<size_t>(position - 1)] & FORMAT_CLASS_COMMENT)) return 0;
    }
    int end = position;
    while (end < length && IsWordChar(static_cast<unsigned char>(line[static_cast<size_t>(end)]))) ++end;
    line.resize(static_cast<size_t>(end));
    int start = end;
    while (start > 0 && IsWordChar(static_cast<unsigned char>(line[static_cast<size_t>(start - 1)]))) --start;
    context.m_strWord = line.substr(static_cast<size_t>(start));
    context.m_nWordStart = start;
    // The dot itself belongs to neither part: the path is read from the byte before it.
    if (start > 0 && line[static_cast<size_t>(start - 1)] == '.') ReadObjectPath(line, start - 1, context);
    return !context.m_strWord.empty() || !context.m_strObject.empty();
}

// Walks left from the dot. In "x = a.b(1)." the arguments are skipped, "b" and then "a" are
// collected, and the space at 3 stops the walk, giving "a.b" with start 4.
void CQRGenericFormater::ReadObjectPath(const std::string& line, int dotPos, CQRWordContext& context) const {
    std::string path;
    std::string segment; // the segment being read, backwards
    int level = 0;       // open parentheses of call arguments
    char quote = 0;      // the delimiter of a string inside the arguments
    int k = dotPos - 1;
    for (; k >= 0; --k) {
        const unsigned char c = static_cast<unsigned char>(line[static_cast<size_t>(k)]);
        // Inside arguments nothing is collected. Quotes are tracked so that a parenthesis in a
        // string does not change the level.
        if (level > 0) {
            if (quote != 0) {
                const bool escaped = m_chEscape != 0 && k > 0 && line[static_cast<size_t>(k - 1)] == m_chEscape;
                if (static_cast<char>(c) == quote && !escaped) quote = 0;
            } else if (InSet(m_strStringDelimiters, c)) {
                quote = static_cast<char>(c);
            } else if (c == ')') {
                ++level;
            } else if (c == '(') {
                --level; // back at level 0 the arguments are dropped
            }
            continue;
        }
        if (c == ')') {
            ++level;
        } else if (c == '.') {
            // Segment bytes were gathered right to left, so they are reversed before joining the
            // path.
            PrependSegment(path, std::string(segment.rbegin(), segment.rend()));
            segment.clear();
        } else if (IsLetter(c) || IsDigit(c) || c == '_') {
            segment.push_back(static_cast<char>(c));
        } else {
            break;
        }
    }
    if (level > 0 || quote != 0) { // unbalanced: no path
        context.m_strObject.clear();
        context.m_nObjectStart = 0;
        return;
    }
    // The leftmost segment has no dot before it to trigger the join in the loop, so it is added
    // here.
    PrependSegment(path, std::string(segment.rbegin(), segment.rend()));
    context.m_strObject = std::move(path);
    // k rests on the byte that stopped the walk, or on -1 at the start of the line, so the path
    // begins one further.
    context.m_nObjectStart = k + 1;
}

// Folds the word the same way as AddTip folds its key; an unknown word gives an empty string.
std::string CQRGenericFormater::GetTip(std::string_view word) {
    const auto found = m_tips.find(m_bCaseSensitive ? std::string(word) : UpperCaseAscii(word));
    return found == m_tips.end() ? std::string() : found->second;
}

// The context from ScanToken is ignored here, so a word gets the same class wherever it stands.
uint16_t CQRGenericFormater::LookupWord(std::string_view word, int) {
    return GetWordClass(word);
}

// Leaves the output arguments untouched, so callers must initialise them first, as ColorText does.
int CQRGenericFormater::ScanToken(const char*, int, int, int*, int*, uint16_t*, int*) {
    return 0;
}

// On entry position is the first byte of the number, on return the byte after it. "1.5e-3" is
// taken whole; "12.5.3" stops at 4, before the second dot.
uint16_t CQRGenericFormater::ScanNumberLiteral(const char* text, int length, int*, int* position) {
    int pos = *position;
    if (pos >= length) return FORMAT_CLASS_NUMBER;
    // One ".", "-" and exponent letter each; a "." is allowed again after the exponent.
    bool dot = false;
    bool minus = false;
    bool exponent = false;
    // The first byte is accepted whatever it is, since the caller has already found it to be a
    // digit or a number start character.
    for (bool first = true; pos < length; ++pos, first = false) {
        const char c = text[pos];
        if (c == '.' && !dot) {
            dot = true;
        } else if (c == '-' && !minus) {
            minus = true;
        } else if ((c == 'e' || c == 'E') && !exponent) {
            exponent = true;
            dot = false;
        } else if (!first && !IsDigit(static_cast<unsigned char>(c))) {
            break;
        }
    }
    *position = pos;
    return FORMAT_CLASS_NUMBER;
}

// Needs a digit at position and at least one more byte after it; otherwise position stays
// unchanged and the answer is false. With the digits as set, "12;" moves position from 0 to 2. It
// succeeds even if no further byte is in the set.
bool CQRGenericFormater::ScanNumberOverSet(const char* text, int length, int* position, std::string_view set) {
    const int pos = *position;
    if (pos >= length - 1 || !IsDigit(static_cast<unsigned char>(text[pos]))) return false;
    int end = pos + 1;
    while (end < length && InSet(set, static_cast<unsigned char>(text[end]))) ++end;
    *position = end;
    return true;
}
