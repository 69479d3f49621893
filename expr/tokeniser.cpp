#include "expr/tokeniser.h"

#include <cstring>

namespace {

// Single-byte classes of the C locale; bytes of 128 and above are none of them.
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsPunct(unsigned char c) { return c > 32 && c < 127 && !IsLetter(c) && !IsDigit(c); }
bool IsSpace(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool IsQuote(unsigned char c) { return c == '"' || c == '\''; }
bool IsCloser(unsigned char c) { return c == ')' || c == ']' || c == '}'; }

enum EState : uint32_t { kIdle = 0, kName = 1, kOperator = 2, kNumber = 3, kString = 4, kComment = 5, kLineEnd = 6 };

class CTokeniser {
public:
    explicit CTokeniser(CTokenSink& sink) : m_sink(sink) {}

    void Run(const std::string& text);

private:
    void Emit(uint32_t kind, const std::string& token, size_t start);
    // Moves to a new state at byte position pos (the state-change rule).
    void ChangeState(EState next, size_t pos, unsigned char ch);
    EState DecideMinusFromIdle() const;

    CTokenSink& m_sink;

    EState m_state = kIdle;
    std::string m_token;
    size_t m_start = 0;
    unsigned char m_quote = 0;
    // What decides whether a "-" is a sign or an operator. Comments are transparent to
    // it: "x /* note */ - y" is a subtraction.
    uint32_t m_lastKind = 0;     // kind of the last token flushed by a state change
    unsigned char m_lastAbove = 0; // last byte above space before the current one
    // The same two before the comment being read began.
    uint32_t m_kindBeforeComment = 0;
    unsigned char m_aboveBeforeToken = 0;
    unsigned char m_previous = 0; // the byte directly before the current one
};

void CTokeniser::Emit(uint32_t kind, const std::string& token, size_t start) { m_sink.Emit(kind, token, start); }

void CTokeniser::ChangeState(EState next, size_t pos, unsigned char ch) {
    if (m_state != kIdle) {
        if (m_state == kLineEnd) m_token = "EOL";
        // An empty string literal is a token too (its value is the empty text).
        if (!m_token.empty() || m_state == kString) Emit(m_state, m_token, m_start);
        if (m_state != kComment) m_lastKind = m_state;
        else m_lastKind = m_kindBeforeComment;
    }
    m_token.clear();
    m_start = next == kString ? pos + 1 : pos;
    m_state = next;
    if (next == kOperator) m_aboveBeforeToken = m_lastAbove;
    if (next != kIdle && next != kLineEnd && next != kString) m_token.push_back(static_cast<char>(ch));
}

EState CTokeniser::DecideMinusFromIdle() const {
    // After an operand a "-" subtracts; after an operator (or at the start) it is a sign,
    // unless the operator closed a group.
    switch (m_lastKind) {
    case kName:
    case kNumber:
    case kString:
        return kOperator;
    default:
        return IsCloser(m_lastAbove) ? kOperator : kNumber;
    }
}

void CTokeniser::Run(const std::string& text) {
    const size_t size = text.size();
    for (size_t pos = 0; pos < size; ++pos) {
        unsigned char ch = static_cast<unsigned char>(text[pos]);
        if (m_state != kString && m_state != kComment) {
            // A backslash continues the line: skip up to and including the line feed.
            bool ended = false;
            while (ch == '\\') {
                const size_t lf = text.find('\n', pos);
                if (lf == std::string::npos || lf + 1 >= size) {
                    ended = true;
                    break;
                }
                pos = lf + 1;
                ch = static_cast<unsigned char>(text[pos]);
            }
            if (ended) break;
        }
        // Control bytes other than the line feed have no effect at all.
        if (ch < 32 && ch != '\n') continue;

        const EState before = m_state;
        const unsigned char next = pos + 1 < size ? static_cast<unsigned char>(text[pos + 1]) : 0;
        bool drop = false; // a "-" after nothing it can belong to
        EState to = m_state;
        switch (m_state) {
        case kIdle:
        case kLineEnd:
            if (IsLetter(ch)) to = kName;
            else if (IsDigit(ch) || ch == '.') to = kNumber;
            else if (IsQuote(ch)) {
                m_quote = ch;
                to = kString;
            } else if (ch == '-') to = DecideMinusFromIdle();
            else if (IsPunct(ch)) to = kOperator;
            else drop = true; // spaces, line feeds, bytes above 127
            break;
        case kName:
            if (IsLetter(ch) || IsDigit(ch) || ch == '_' || ch == '.') {
            } else if (ch == '\n') to = kLineEnd;
            else if (IsPunct(ch)) to = kOperator;
            else if (IsSpace(ch)) to = kIdle;
            break;
        case kOperator: {
            const unsigned char first = static_cast<unsigned char>(m_token.empty() ? 0 : m_token[0]);
            if (IsLetter(ch)) to = kName;
            else if (IsDigit(ch)) to = kNumber;
            else if (ch == '-' && !IsCloser(m_lastAbove)) to = kNumber;
            else if (IsQuote(ch)) {
                m_quote = ch;
                to = kString;
            } else if (std::strchr("&+-<>|~", ch) && first == ch) {
            } else if (ch == '=' && first && std::strchr("!*+-/<=>", first)) {
            } else if ((ch == '*' || ch == '/') && m_token == "/") {
                // The lone "/" opens a comment; the comment is transparent to what follows.
                m_state = kComment;
                m_kindBeforeComment = m_lastKind;
                m_lastAbove = m_aboveBeforeToken;
                m_token.push_back(static_cast<char>(ch));
                m_previous = ch;
                continue;
            } else if (ch == '.') to = IsLetter(next) ? kName : kNumber;
            else if (ch == '\n') to = kLineEnd;
            else if (IsPunct(ch)) {
                // A new operator token starts; the last flushed kind stays as it was.
                Emit(kOperator, m_token, m_start);
                m_token.assign(1, static_cast<char>(ch));
                m_start = pos;
                m_aboveBeforeToken = m_lastAbove;
                m_lastAbove = ch;
                m_previous = ch;
                continue;
            } else if (IsSpace(ch)) to = kIdle;
            break;
        }
        case kNumber:
            if (IsLetter(ch)) {
                if (m_token == "-") to = kName;
            } else if (IsDigit(ch) || ch == '.') {
            } else if (ch == '-' && (m_previous == 'e' || m_previous == 'E')) {
            } else if (ch == '\n') to = kLineEnd;
            else if (IsPunct(ch)) to = kOperator;
            else if (IsSpace(ch)) to = kIdle;
            break;
        case kString:
            if (ch == m_quote) to = kIdle;
            break;
        case kComment:
            if (ch == '/' && m_previous == '*') to = kIdle;
            break;
        }

        if (drop) {
            // Nothing starts; while idle the start position follows the current one.
            if (m_state == kIdle) m_start = pos + 1;
        } else if (to != m_state) {
            ChangeState(to, pos, ch);
        } else if (m_state != kIdle && m_state != kLineEnd) {
            m_token.push_back(static_cast<char>(ch));
        }
        // Bytes of a comment, its closing "/" included, leave the sign decision alone.
        if (before != kComment && ch > 32) m_lastAbove = ch;
        m_previous = ch;
    }
    if (m_state == kLineEnd) Emit(kLineEnd, "EOL", m_start);
    else if (m_state != kIdle && (!m_token.empty() || m_state == kString)) Emit(m_state, m_token, m_start);
}

} // namespace

namespace {
class CVectorSink : public CTokenSink {
public:
    CVectorSink(std::vector<std::string>& tokens, std::vector<uint32_t>* kinds, std::vector<uint32_t>* positions)
        : m_tokens(tokens), m_kinds(kinds), m_positions(positions) {}
    void Emit(uint32_t kind, const std::string& token, size_t start) override {
        m_tokens.push_back(token);
        if (m_kinds) m_kinds->push_back(kind);
        if (m_positions) m_positions->push_back(static_cast<uint32_t>(start));
    }

private:
    std::vector<std::string>& m_tokens;
    std::vector<uint32_t>* m_kinds;
    std::vector<uint32_t>* m_positions;
};
} // namespace

void TokenizeExpression(const std::string& text, CTokenSink& sink) { CTokeniser(sink).Run(text); }

int TokenizeExpression(const std::string& text, std::vector<std::string>& tokens, std::vector<uint32_t>* kinds,
                       std::vector<uint32_t>* positions) {
    tokens.clear();
    if (kinds) kinds->clear();
    if (positions) positions->clear();
    CVectorSink sink(tokens, kinds, positions);
    TokenizeExpression(text, sink);
    return 1;
}

void CTokenList::Tokenize(const std::string& text) {
    m_text = &text;
    m_tokens.clear();
    m_stored.clear();
    // No token is shorter than a byte, so the list never grows while it is filled; of a
    // long text's room only the pages the tokens use are ever touched.
    m_tokens.reserve(text.size());
    TokenizeExpression(text, *this);
}

void CTokenList::Emit(uint32_t kind, const std::string& token, size_t start) {
    if (kind == kTokenLineEnd) return;
    SToken entry{};
    entry.position = static_cast<uint32_t>(start);
    entry.kind = static_cast<uint16_t>(kind);
    if (m_text->compare(start, token.size(), token) == 0) {
        entry.lengthOrIndex = static_cast<uint32_t>(token.size());
    } else {
        // Bytes were dropped or joined: the text is kept apart.
        entry.stored = 1;
        entry.lengthOrIndex = static_cast<uint32_t>(m_stored.size());
        m_stored.push_back(token);
    }
    m_tokens.push_back(entry);
}

std::string_view CTokenList::Text(size_t i) const {
    const SToken& token = m_tokens[i];
    if (token.stored) return m_stored[token.lengthOrIndex];
    return std::string_view(*m_text).substr(token.position, token.lengthOrIndex);
}
