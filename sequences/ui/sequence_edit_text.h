#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The text rules of the sequence editor, apart from any window so that they can be tested
// on plain strings: how a word around the caret splits into object and member, how far a
// new line is indented, which argument of a call tip is highlighted, and the lexer that
// styles and folds sequence text.

// Splits the dotted word that ends at `position` (with `extend`, the word that the
// position lies in, running forward to its end). Word characters are letters, digits, "_"
// and "."; the word must start with a letter. The part before its last "." is the object,
// the part after it the member; without a "." the whole word is the member. False when no
// word is there.
bool SplitWordAt(std::string_view text, int position, bool extend, std::string& object, std::string& member);

// The indentation of the line that follows `previousLine`: its leading blanks (a tab
// counts one) and three more when its first token is a name that opens a block.
int AutoIndentCount(const std::string& previousLine, const std::vector<std::string>& blockOpeners);

// Where the call tip's highlight of argument `argument` (zero-based) lies: after the
// argument's "(" or "," and before the next "," or ")". When the tip has no such argument,
// the tip's first ")" alone; [0, 0) when it has none.
void CallTipHighlight(const std::string& tip, int argument, int& start, int& end);

// The innermost open call of a line's tokens (as the expression tokenizer gives them):
// the name before its "(" and the number of argument separators after it that lie outside
// quotes. False when no call is open or no name precedes its "(".
bool FindOpenCall(const std::vector<std::string>& tokens, const std::vector<uint32_t>& kinds, std::string& name,
                  int& argument);

// The sequence lexer. Styles follow the C-family numbering: 0 default, 1 block comment,
// 2 line comment, 4 number, 5 keyword, 6 double-quoted string, 7 single-quoted string,
// 10 operator, 11 identifier. Fold levels rise after a line that opens a block
// (if, while, for, switch, try, function, class) and fall after the line that closes it.
class CSequenceLexer {
public:
    static constexpr int kStyleDefault = 0, kStyleComment = 1, kStyleLineComment = 2, kStyleNumber = 4,
                         kStyleKeyword = 5, kStyleString = 6, kStyleCharacter = 7, kStyleOperator = 10,
                         kStyleIdentifier = 11;
    // The library's fold level numbering: a base, and a flag on a block's first line.
    static constexpr int kFoldBase = 0x400, kFoldHeader = 0x2000;

    // The keywords, space-separated, matched without regard to letter case.
    void SetKeywords(std::string_view words);

    // Where the lexing of a run of lines starts: inside a block comment or not, and the
    // fold depth of its first line.
    struct SState {
        bool inComment = false;
        int depth = 0;
    };
    // Styles `text` (whole lines) from `state`: one style per byte, one fold level per line
    // (a last line without its end counts too), and the state at the start of each next
    // line. Outputs are replaced.
    void Lex(std::string_view text, SState state, std::vector<char>& styles, std::vector<int>& levels,
             std::vector<SState>& lineEndStates) const;

private:
    std::unordered_set<std::string> m_keywords;
};
