#pragma once
#include <cstdint>
#include <string>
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
