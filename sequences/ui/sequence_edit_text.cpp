/*
 * Works on plain strings and token lists, with no window or document behind it. The caret helpers
 * each answer one question the editor asks while the user types, and report a miss through a false
 * result or an empty range. The lexer keeps nothing between calls but its keyword set: the caller
 * hands Lex a start state and gets back the state after each line, so lexing can resume at a later
 * line from a stored state instead of from the top. Keywords and words from the text are both
 * lower-cased before they are compared.
 */
#include "sequences/ui/sequence_edit_text.h"

#include <algorithm>
#include <cctype>

#include "expr/tokeniser.h"

namespace {

// The dot counts as a word character so that a dotted name is scanned as one run and split
// afterwards. The parameter is unsigned because isalnum is undefined for negative values.
bool IsWordChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '.';
}

std::string Lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// The words that open and close the blocks the compiler matches.
constexpr std::string_view kFoldOpeners[] = {"if", "while", "for", "switch", "try", "function", "class"};
constexpr std::string_view kFoldClosers[] = {"endif",    "endwhile",    "endfor",  "endcase",
                                             "endcatch", "endfunction", "endclass"};

bool IsOneOf(const std::string& word, const std::string_view* list, size_t count) {
    return std::find(list, list + count, word) != list + count;
}

} // namespace

bool SplitWordAt(std::string_view text, int position, bool extend, std::string& object, std::string& member) {
    const int length = static_cast<int>(text.size());
    if (position < 0 || position >= length) return false;
    auto at = [&](int i) { return static_cast<unsigned char>(text[static_cast<size_t>(i)]); };
    // Runs to the first byte past the word and steps back onto its last one. A position just
    // behind a word therefore still finds it: in "ab.cd(x" position 5, the "(", becomes 4 and
    // yields "ab" and "cd".
    if (extend) {
        while (position < length && IsWordChar(at(position))) ++position;
        --position;
        if (position < 0) return false;
    }
    if (!IsWordChar(at(position))) return false;
    int dot = -1;
    int start = position;
    while (start >= 0 && IsWordChar(at(start))) {
        // The scan runs backwards, so the first dot met is the last one in the word: "a.b.c"
        // splits into "a.b" and "c".
        if (dot < 0 && at(start) == '.') dot = start;
        --start;
    }
    ++start;
    if (!std::isalpha(at(start))) return false;
    const size_t end = static_cast<size_t>(position) + 1;
    if (dot < 0) {
        object.clear();
        member.assign(text.substr(static_cast<size_t>(start), end - static_cast<size_t>(start)));
    } else {
        object.assign(text.substr(static_cast<size_t>(start), static_cast<size_t>(dot - start)));
        member.assign(text.substr(static_cast<size_t>(dot) + 1, end - static_cast<size_t>(dot) - 1));
    }
    return true;
}

// For "  if (x)" the result is 2 + 3 = 5. Just the token is lower-cased here, so the openers
// passed in must already be lower case.
int AutoIndentCount(const std::string& previousLine, const std::vector<std::string>& blockOpeners) {
    int count = 0;
    while (count < static_cast<int>(previousLine.size()) && (previousLine[count] == ' ' || previousLine[count] == '\t'))
        ++count;
    std::vector<std::string> tokens;
    std::vector<uint32_t> kinds;
    TokenizeExpression(previousLine, tokens, &kinds);
    if (!tokens.empty() && kinds[0] == kTokenName &&
        std::find(blockOpeners.begin(), blockOpeners.end(), Lower(tokens[0])) != blockOpeners.end())
        count += 3;
    return count;
}

// With the tip "latch(channel name, latch channel, period, operation)" and argument 1, the search
// goes from "(" at 5 to the comma at 18 and stops at the one at 33. The range is [19, 33), leading
// blank included. An argument past the last comma falls through to the closing parenthesis.
void CallTipHighlight(const std::string& tip, int argument, int& start, int& end) {
    size_t at = tip.find('(');
    for (int i = 0; at != std::string::npos && i < argument; ++i) at = tip.find(',', at + 1);
    if (at != std::string::npos) {
        const size_t stop = tip.find_first_of(",)", at + 1);
        if (stop != std::string::npos) {
            start = static_cast<int>(at) + 1;
            end = static_cast<int>(stop);
            return;
        }
    }
    const size_t close = tip.find(')');
    if (close == std::string::npos) {
        start = end = 0;
    } else {
        start = static_cast<int>(close);
        end = start + 1;
    }
}

// Walks back from the end, letting each ")" cancel one "(", until a "(" is left over. For the
// tokens of "f(a, g(b)," that is the one after "f", and the argument number is 2 because the inner
// call is closed. The outputs are not written when the result is false.
bool FindOpenCall(const std::vector<std::string>& tokens, const std::vector<uint32_t>& kinds, std::string& name,
                  int& argument) {
    int depth = 0;
    int open = -1;
    for (int i = static_cast<int>(tokens.size()) - 1; i >= 1; --i) {
        if (kinds[i] != kTokenOperator) continue;
        if (tokens[i] == ")") ++depth;
        else if (tokens[i] == "(" && --depth < 0) {
            open = i;
            break;
        }
    }
    if (open < 1 || kinds[open - 1] != kTokenName) return false;
    name = tokens[open - 1];
    argument = 0;
    // Separators of the call's own level only: those of a closed inner call belong to it.
    bool inDouble = false, inSingle = false;
    int nested = 0;
    for (size_t i = static_cast<size_t>(open) + 1; i < tokens.size(); ++i) {
        // A complete string is one token and is skipped whole; the quote flags below deal with
        // quotes that arrive as tokens of their own, as while a string is still being typed.
        if (kinds[i] == kTokenString) continue;
        if (tokens[i] == "\"" && !inSingle) inDouble = !inDouble;
        else if (tokens[i] == "'" && !inDouble) inSingle = !inSingle;
        else if (inDouble || inSingle) continue;
        else if (tokens[i] == "(") ++nested;
        else if (tokens[i] == ")") --nested;
        else if (tokens[i] == "," && nested == 0) ++argument;
    }
    return true;
}

void CSequenceLexer::SetKeywords(std::string_view words) {
    m_keywords.clear();
    size_t at = 0;
    while (at < words.size()) {
        const size_t space = words.find(' ', at);
        const size_t end = space == std::string_view::npos ? words.size() : space;
        // Consecutive blanks give an empty piece, which is not stored.
        if (end > at) m_keywords.insert(Lower(words.substr(at, end - at)));
        at = end + 1;
    }
}

void CSequenceLexer::Lex(std::string_view text, SState state, std::vector<char>& styles, std::vector<int>& levels,
                         std::vector<SState>& lineEndStates) const {
    styles.assign(text.size(), kStyleDefault);
    levels.clear();
    lineEndStates.clear();
    const size_t size = text.size();
    size_t i = 0;
    size_t lineStart = 0;
    std::string firstWord; // the line's first word outside comments, lower-cased
    bool lineHasCode = false;
    auto at = [&](size_t k) { return k < size ? static_cast<unsigned char>(text[k]) : 0u; };
    // A line gets the depth it starts with, and its own first word changes the depth of the next
    // line. For "if", "x", "endif" at depth 0 the levels are 0x2400, 0x401 and 0x401, and the line
    // after is back at 0x400. A closer without an opener leaves the depth at 0.
    auto endLine = [&] {
        int level = kFoldBase + state.depth;
        int next = state.depth;
        if (IsOneOf(firstWord, kFoldOpeners, std::size(kFoldOpeners))) ++next;
        else if (IsOneOf(firstWord, kFoldClosers, std::size(kFoldClosers)) && next > 0) --next;
        if (next > state.depth) level |= kFoldHeader;
        levels.push_back(level);
        state.depth = next;
        lineEndStates.push_back(state);
        firstWord.clear();
        lineHasCode = false;
    };
    while (i < size) {
        const unsigned char c = at(i);
        // In a CR LF pair the LF alone ends the line, so the pair counts once; a lone CR ends a
        // line too.
        if (c == '\n' || (c == '\r' && at(i + 1) != '\n')) {
            styles[i] = state.inComment ? kStyleComment : kStyleDefault;
            ++i;
            endLine();
            lineStart = i;
            continue;
        }
        if (state.inComment) {
            if (c == '*' && at(i + 1) == '/') {
                styles[i] = styles[i + 1] = kStyleComment;
                i += 2;
                state.inComment = false;
            } else {
                styles[i++] = kStyleComment;
            }
            continue;
        }
        if (c == '/' && at(i + 1) == '*') {
            styles[i] = styles[i + 1] = kStyleComment;
            i += 2;
            state.inComment = true;
            continue;
        }
        if (c == '/' && at(i + 1) == '/') {
            while (i < size && at(i) != '\r' && at(i) != '\n') styles[i++] = kStyleLineComment;
            continue;
        }
        if (c == '"' || c == '\'') {
            const char style = c == '"' ? kStyleString : kStyleCharacter;
            styles[i++] = style;
            while (i < size && at(i) != c && at(i) != '\r' && at(i) != '\n') styles[i++] = style;
            // A string without its closing quote ends at the line end, so the next line starts
            // unquoted.
            if (at(i) == c) styles[i++] = style;
            lineHasCode = true;
            continue;
        }
        if (std::isdigit(c)) {
            while (i < size && (std::isalnum(at(i)) || at(i) == '.')) styles[i++] = kStyleNumber;
            lineHasCode = true;
            continue;
        }
        // Bytes from 0x80 up count as letters, which keeps multi-byte characters inside one word.
        if (std::isalpha(c) || c == '_' || c >= 0x80) {
            const size_t start = i;
            while (i < size && (std::isalnum(at(i)) || at(i) == '_' || at(i) >= 0x80)) ++i;
            const std::string word = Lower(text.substr(start, i - start));
            const char style = m_keywords.count(word) ? kStyleKeyword : kStyleIdentifier;
            std::fill(styles.begin() + static_cast<long>(start), styles.begin() + static_cast<long>(i), style);
            if (!lineHasCode) firstWord = word;
            lineHasCode = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        styles[i++] = kStyleOperator;
        lineHasCode = true;
    }
    // Covers a last line without a line end, and gives empty text its one level.
    if (lineStart < size || levels.empty()) endLine();
}
