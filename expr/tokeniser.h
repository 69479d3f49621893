#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Token kinds: the state of the tokeniser in which a token was collected.
enum ETokenKind : uint32_t {
    kTokenName = 1,     // letters, digits, "_" and "." (a dotted name is one token)
    kTokenOperator = 2, // operator or punctuation
    kTokenNumber = 3,   // digits, ".", letters (hex, binary, exponent, time) and a leading "-"
    kTokenString = 4,   // the text between a pair of equal quotes, without them
    kTokenComment = 5,  // "/* ... */" or "// ..."
    kTokenLineEnd = 6,  // a line feed after a name, operator or number; its text is "EOL"
};

// Splits expression, sequence or definitions text into tokens in one left-to-right pass.
// It only decides where tokens start and end and of which kind they are; the compiler
// gives them meaning. Kinds and positions (0-based byte offset of each token's first
// character; for a string, of the character after its opening quote) are filled when
// given. All outputs are emptied first. Always answers 1.
int TokenizeExpression(const std::string& text, std::vector<std::string>& tokens,
                       std::vector<uint32_t>* kinds = nullptr, std::vector<uint32_t>* positions = nullptr);

// Receives the tokens of one pass, in order: kind, text and position as above.
class CTokenSink {
public:
    virtual ~CTokenSink() = default;
    virtual void Emit(uint32_t kind, const std::string& token, size_t start) = 0;
};
void TokenizeExpression(const std::string& text, CTokenSink& sink);

// The tokens of a text in the compact form the compiler reads: line ends left out, each
// token's text a span of the source where it is one (almost always), kept apart where it
// is not (a name joined across a line continuation, a string that lost control bytes).
// The source text must outlive the list. Texts of 4 GiB and more are not supported.
class CTokenList : private CTokenSink {
public:
    void Tokenize(const std::string& text);
    size_t Size() const { return m_tokens.size(); }
    std::string_view Text(size_t i) const;
    uint32_t Kind(size_t i) const { return m_tokens[i].kind; }
    uint32_t Position(size_t i) const { return m_tokens[i].position; }

private:
    void Emit(uint32_t kind, const std::string& token, size_t start) override;

    // A span of the source starts at the token's position; a stored text is found by its
    // index instead of a length.
    struct SToken {
        uint32_t position;       // of the token's first character in the source
        uint32_t lengthOrIndex;  // the span's length, or the index of the stored text
        uint16_t kind;
        uint16_t stored;         // 1 when the text is a stored one
    };
    const std::string* m_text = nullptr;
    std::vector<SToken> m_tokens;
    std::deque<std::string> m_stored;
};
