#include "expr/compiler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/number_format.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "expr/formula_code.h"
#include "expr/tokeniser.h"
#include "expr/user_functions.h"
#include "expr/vocabulary.h"

namespace {

// Message ids of the compiler.
constexpr int kIdsNoCloseBracket = 8151;        // "C1058 No ) found"
constexpr int kIdsMissingSquareBracket = 8154;  // "C1061 Missing ]"
constexpr int kIdsBracePairing = 8165;          // "C1072 Invalid {} pairing"
constexpr int kIdsExtraCloseBracket = 8175;     // "C1082 Extra ) found"
constexpr int kIdsFunctionWithoutBracket = 8178; // "C1085 Function without parenthesis"
constexpr int kIdsTooManyDimensions = 61045;    // "Too Many Dimensions (max is 3) @ %d"
constexpr int kIdsTooManyParameters = 61046;    // "Too many parameters (max 20) @ %d"
constexpr int kIdsPointerWithoutName = 61047;   // "@ found without name, at %d"
constexpr int kIdsNestedTooDeeply = 61048;      // "Expression nested too deeply (max is 256) @ %d"
constexpr int kIdsTimeInArray = 61049;          // "No time constants allowed in array assignment, @ %d"

constexpr int kMaxElements = 20; // elements of one bracket group
constexpr int kMaxGroups = 3;    // bracket groups of a subset

// A compile failure: the message id and the position of the token being handled. A
// failing element of a bracket list carries its own, already formatted, text.
struct SCompileError {
    int id = 0;
    uint32_t position = 0;
    std::string text;
};

// A text without a code comes back as it is.
std::string FormatMessage(int id, uint32_t position) {
    return FormatStringResource(id, {static_cast<int>(position)});
}

bool HasTimeLetter(const std::string& token) { return token.find_first_of("YMDHSymdhs") != std::string::npos; }

// Reads digits of the base from the text until the first character that is none.
double ReadInBase(const std::string& digits, int base) {
    double value = 0;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'z') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
        if (digit < 0 || digit >= base) break;
        value = value * base + digit;
    }
    return value;
}

// A number token other than the lone "-": hexadecimal ("0x"), binary ("0b"), a time
// literal (any time letter), else decimal. True for a time literal (value left alone).
bool ReadNumberToken(const std::string& token, double& value) {
    if (token.size() >= 2 && token[1] == 'x') {
        value = ReadInBase(token.substr(2), 16);
        return false;
    }
    if (token.size() >= 2 && token[1] == 'b') {
        value = ReadInBase(token.substr(2), 2);
        return false;
    }
    if (token.size() >= 2 && HasTimeLetter(token)) return true;
    value = TextToNumber(token);
    return false;
}

// An entry of the operator stack: the item and the precedence it keeps there. The
// precedence is the one of its code, except for the "*" of a sign after "^", "/" or "%".
struct SStackEntry {
    CFormulaCode* item;
    int precedence;
};

// Compiles one span of tokens: the whole text, or one element of a bracket list. Every
// level reads the tokens of the whole text, made once; positions in messages count from
// the start of the span's own text, as if that text had been compiled alone.
class CCompiler {
public:
    CCompiler(const std::string& text, const CTokenList& tokens, size_t first, size_t last, uint32_t base,
              CFormulaList& output, int depth)
        : m_text(text), m_tokens(tokens), m_first(first), m_last(last), m_base(base), m_output(output),
          m_depth(depth) {}
    ~CCompiler() {
        for (SStackEntry& entry : m_stack) delete entry.item;
    }

    bool Run(SCompileError& error);

private:
    bool Fail(int id, uint32_t position, SCompileError& error) {
        error.id = id;
        error.position = position;
        error.text = FormatMessage(id, position);
        return false;
    }
    CFormulaCode* Append(std::unique_ptr<CFormulaCode> item) {
        m_output.push_back(item.get());
        return item.release();
    }
    void Push(std::unique_ptr<CFormulaCode> item, int precedence) {
        m_recent = item.get();
        m_stack.push_back({item.release(), precedence});
    }
    void PopToOutput() {
        m_output.push_back(m_stack.back().item);
        m_stack.pop_back();
    }

    std::string_view Text(size_t i) const { return m_tokens.Text(i); }
    uint32_t Kind(size_t i) const { return m_tokens.Kind(i); }
    uint32_t Position(size_t i) const { return m_tokens.Position(i) - m_base; }

    bool HandleName(size_t& i, SCompileError& error);
    bool HandleOperator(size_t& i, std::string_view token, SCompileError& error);
    void HandleNumber(size_t i);
    bool ReadBracketList(size_t& i, SCompileError& error);
    bool ReadArrayLiteral(size_t& i, SCompileError& error);

    // One element of a bracket list: its tokens and its text's span in the source.
    struct SElement {
        size_t firstToken = 0, lastToken = 0;
        uint32_t begin = 0, end = 0;
        bool Given() const { return end > begin; }
    };
    // Compiles one element into the list; the depth is checked before anything of it is read.
    bool CompileElement(const SElement& element, CFormulaList& list, uint32_t position, SCompileError& error);
    // Whether the element's text, read alone, would start with other tokens than the
    // whole text gives it: a "." name directly after the bracket (alone it is a number),
    // or a comment before its first operand (the sign rule sees what preceded the
    // bracket). Such an element is read again on its own.
    bool ReadsDifferentlyAlone(const SElement& element) const;

    bool IsOperatorToken(size_t i, std::string_view text) const {
        return i < m_last && Kind(i) == kTokenOperator && Text(i) == text;
    }

    const std::string& m_text;
    const CTokenList& m_tokens;
    const size_t m_first, m_last;
    const uint32_t m_base;
    CFormulaList& m_output;
    const int m_depth;
    std::vector<SStackEntry> m_stack;
    // The item last created, pushed, or looked at on top of the stack while popping;
    // none after a ")" (it counts as an operator).
    CFormulaCode* m_recent = nullptr;
};

bool CCompiler::Run(SCompileError& error) {
    auto bottom = std::make_unique<CFormulaCode>();
    bottom->SetKind(kItemOperator);
    bottom->SetCode(kCodeStackBottom);
    Push(std::move(bottom), 0);
    m_recent = nullptr;

    for (size_t i = m_first; i < m_last; ++i) {
        switch (Kind(i)) {
        case kTokenName:
            if (!HandleName(i, error)) return false;
            break;
        case kTokenOperator:
            if (!HandleOperator(i, Text(i), error)) return false;
            break;
        case kTokenNumber:
            if (Text(i) == "-") {
                // A sign compiles as a multiplication by -1 that binds like "*": the
                // token is taken again as "*". Directly after "^", "/" or "%" the sign
                // binds to the operand that follows instead: its "*" goes on the stack
                // without popping that operator and keeps that operator's precedence
                // there. So 2^-x is 2^(-1*x) and a/-b is a/(-1*b); "^" stays
                // left-associative (2^-x^2 is (2^-x)^2), and a/-b^2 is a/-(b^2) just as
                // -b^2 is -(b^2). Only existing items are emitted.
                const SStackEntry& top = m_stack.back();
                const bool bindsToOperand =
                    top.item == m_recent && (top.item->GetCode() == kCodePower || top.item->GetCode() == kCodeDivide ||
                                             top.item->GetCode() == kCodeModulo);
                const int precedence = top.precedence;
                HandleNumber(i);
                if (bindsToOperand) {
                    auto multiply = std::make_unique<CFormulaCode>();
                    multiply->SetKind(kItemOperator);
                    multiply->SetCode(kCodeMultiply);
                    Push(std::move(multiply), precedence);
                } else if (!HandleOperator(i, "*", error)) {
                    return false;
                }
            } else {
                HandleNumber(i);
            }
            break;
        case kTokenString: {
            auto item = std::make_unique<CFormulaCode>();
            item->SetKind(kItemConstant);
            item->GetConstant().SetString(std::string(Text(i)));
            m_recent = Append(std::move(item));
            break;
        }
        default: // comments
            break;
        }
    }

    while (m_stack.size() > 1) {
        if (m_stack.back().item->GetCode() == kCodeOpenBracket)
            return Fail(kIdsNoCloseBracket, m_last > m_first ? Position(m_last - 1) : 0, error);
        PopToOutput();
    }
    return true;
}

bool CCompiler::HandleName(size_t& i, SCompileError& error) {
    const std::string token(Text(i));
    if (IsSameName(token, "VALUE")) {
        auto item = std::make_unique<CFormulaCode>();
        item->SetKind(kItemInput);
        m_recent = Append(std::move(item));
        return true;
    }
    const bool isCall = IsOperatorToken(i + 1, "(");
    auto item = std::make_unique<CFormulaCode>();
    UserFunctionEntry entry = nullptr;
    const int32_t libraryIndex = isCall ? LookupUserFunction(token, &entry) : -1;
    if (libraryIndex >= 0) {
        item->SetKind(kItemLibraryFunction);
        item->SetLibraryFunction(static_cast<uint32_t>(libraryIndex), entry);
        item->GetReference().SetCompiledName(token, false, false);
    } else if (const uint32_t code = GetFunctionCode(token)) {
        if (!isCall) return Fail(kIdsFunctionWithoutBracket, Position(i), error);
        item->SetKind(kItemBuiltinFunction);
        item->SetCode(code);
        item->GetReference().SetCompiledName(token, false, false);
    } else {
        item->SetKind(kItemReference);
        item->SetCode(0);
        item->GetReference().SetCompiledName(token, true, isCall);
    }
    m_recent = Append(std::move(item));
    return true;
}

void CCompiler::HandleNumber(size_t i) {
    const std::string token(Text(i));
    auto item = std::make_unique<CFormulaCode>();
    item->SetKind(kItemConstant);
    double value = -1;
    if (token != "-" && ReadNumberToken(token, value)) {
        item->SetDateLiteral(token);
        value = 0;
    }
    item->SetNumberConstant(value);
    m_recent = Append(std::move(item));
}

bool CCompiler::HandleOperator(size_t& i, std::string_view token, SCompileError& error) {
    const uint32_t recentKind = m_recent ? m_recent->GetKind() : kItemOperator;
    if (token == "[" || (token == "(" && (recentKind == kItemReference || recentKind == kItemBuiltinFunction ||
                                          recentKind == kItemLibraryFunction)))
        return ReadBracketList(i, error);
    if (token == "(") {
        auto item = std::make_unique<CFormulaCode>();
        item->SetKind(kItemOperator);
        item->SetCode(kCodeOpenBracket);
        Push(std::move(item), 0);
        return true;
    }
    if (token == ")") {
        while (m_stack.back().item->GetCode() != kCodeOpenBracket) {
            if (m_stack.size() == 1) return Fail(kIdsExtraCloseBracket, Position(i), error);
            PopToOutput();
        }
        delete m_stack.back().item;
        m_stack.pop_back();
        m_recent = nullptr;
        return true;
    }
    if (token == "@") {
        if (i + 1 >= m_last || Kind(i + 1) != kTokenName) return Fail(kIdsPointerWithoutName, Position(i), error);
        auto item = std::make_unique<CFormulaCode>();
        item->SetKind(kItemPointer);
        item->GetConstant().SetKind(1);
        item->GetConstant().SetPointerScope(nullptr);
        item->GetConstant().SetPointerName(std::string(Text(i + 1)));
        m_recent = Append(std::move(item));
        ++i;
        return true;
    }
    if (token == "{") return ReadArrayLiteral(i, error);

    const std::string text(token);
    const int precedence = GetOperatorPrecedence(text);
    while (m_stack.back().precedence >= precedence) {
        m_recent = m_stack.back().item;
        PopToOutput();
    }
    m_recent = m_stack.back().item;
    if (text == ",") return true;
    const uint32_t code = GetOperatorCode(text);
    auto item = std::make_unique<CFormulaCode>();
    item->SetKind(kItemOperator);
    item->SetCode(code);
    Push(std::move(item), GetStackPrecedence(code));
    return true;
}

bool CCompiler::ReadsDifferentlyAlone(const SElement& element) const {
    if (element.firstToken >= element.lastToken) return false;
    const size_t first = element.firstToken;
    if (Kind(first) == kTokenName && Text(first).front() == '.') return true;
    for (size_t i = first; i < element.lastToken; ++i) {
        if (Kind(i) == kTokenComment) return true;
        if (Kind(i) != kTokenOperator) return false;
    }
    return false;
}

bool CCompiler::CompileElement(const SElement& element, CFormulaList& list, uint32_t position,
                               SCompileError& error) {
    if (m_depth + 1 > kMaxExpressionNesting) return Fail(kIdsNestedTooDeeply, position, error);
    DeleteFormulaItems(list);
    bool ok = false;
    if (ReadsDifferentlyAlone(element)) {
        const std::string text = m_text.substr(element.begin, element.end - element.begin);
        CTokenList tokens;
        tokens.Tokenize(text);
        CCompiler inner(text, tokens, 0, tokens.Size(), 0, list, m_depth + 1);
        ok = inner.Run(error);
    } else {
        CCompiler inner(m_text, m_tokens, element.firstToken, element.lastToken, element.begin, list, m_depth + 1);
        ok = inner.Run(error);
    }
    if (!ok) DeleteFormulaItems(list);
    return ok;
}

bool CCompiler::ReadBracketList(size_t& i, SCompileError& error) {
    const bool subset = Text(i) == "[";
    const uint32_t opening = Position(i);

    // A subset belongs to the reference just read, unless that reference is a call
    // (obj.f(x)[0]): its argument 0 and subset dimension 0 would share one list, so the
    // subset gets an item of its own, as a subset of any other value does.
    CFormulaCode* owner = m_recent;
    std::unique_ptr<CFormulaCode> subsetItem;
    if (subset && !(m_recent && m_recent->GetKind() == kItemReference && !m_recent->GetReference().GetCallFlag())) {
        subsetItem = std::make_unique<CFormulaCode>();
        subsetItem->SetKind(kItemSubset);
        owner = subsetItem.get();
    }

    std::array<std::array<SElement, kMaxElements>, kMaxGroups> elements{};
    uint32_t start = 0;
    size_t startToken = 0;
    auto setElement = [&](int g, int e, size_t j) {
        if (g < 0 || g >= kMaxGroups || e < 0 || e >= kMaxElements) return;
        elements[g][e] = SElement{startToken, j, start, m_tokens.Position(j)};
    };
    std::string bracketText;
    int depth = 0, group = -1, element = 0;
    bool closed = false;
    size_t j = i;
    for (; j < m_last; ++j) {
        if (subset) bracketText += Text(j); // only a subset's text joins the reference text
        if (Kind(j) != kTokenOperator) continue;
        const std::string_view token = Text(j);
        if (token == "[" || token == "(") {
            if (subset == (token == "[") && depth == 0) {
                ++group;
                if (group >= (subset ? kMaxGroups : 2)) return Fail(kIdsTooManyDimensions, opening, error);
                element = 0;
                start = m_tokens.Position(j) + 1;
                startToken = j + 1;
            }
            ++depth;
        } else if (token == "{") {
            ++depth;
        } else if (token == "}") {
            --depth;
        } else if (token == "]" || token == ")") {
            --depth;
            if (subset == (token == "]") && depth == 0) {
                setElement(group, element, j);
                element = 0;
                if (IsOperatorToken(j + 1, subset ? "[" : "(")) continue;
                closed = true;
                break;
            }
        } else if (token == "," && depth == 1) {
            setElement(group, element, j);
            ++element;
            start = m_tokens.Position(j) + 1;
            startToken = j + 1;
            if (element == kMaxElements) return Fail(kIdsTooManyParameters, opening, error);
        }
    }
    if (subsetItem) {
        m_recent = subsetItem.get();
        Append(std::move(subsetItem));
    }
    // Brackets that run out without the list's own closing bracket leave it open too.
    if (!closed) return Fail(subset ? kIdsMissingSquareBracket : kIdsNoCloseBracket, opening, error);

    CChannelSpecifier& reference = owner->GetReference();
    if (subset) {
        reference.AppendText(bracketText);
        for (int g = 0; g < kMaxGroups; ++g)
            for (int e = 0; e < 2; ++e)
                if (elements[g][e].Given() && !CompileElement(elements[g][e], reference.GetList(g, e), opening, error))
                    return false;
    } else {
        // Elements of a second group, as in f(a)(b), are not compiled.
        for (int e = 0; e < kMaxElements; ++e)
            if (elements[0][e].Given() && !CompileElement(elements[0][e], reference.GetList(e, 0), opening, error))
                return false;
    }
    i = j;
    return true;
}

bool CCompiler::ReadArrayLiteral(size_t& i, SCompileError& error) {
    const uint32_t opening = Position(i);
    const size_t count = m_last;

    // Shape: a "," adds a row at brace depth 1, a column at depth 2 while in the first
    // row, a depth layer at depth 3 while in the first column.
    uint64_t rows = 1, columns = 1, layers = 1;
    int braces = 1;
    size_t close = i + 1;
    for (; close < count; ++close) {
        if (Kind(close) != kTokenOperator) continue;
        const std::string_view token = Text(close);
        if (token == "}") {
            if (--braces == 0) break;
        } else if (token == "{") {
            ++braces;
        } else if (token == ",") {
            if (braces == 1) ++rows;
            else if (braces == 2 && rows == 1) ++columns;
            else if (braces == 3 && columns == 1) ++layers;
        }
    }
    if (close >= count) return Fail(kIdsBracePairing, opening, error);

    size_t first = i;
    while (first < count && Kind(first) == kTokenOperator && Text(first) == "{") ++first;
    if (first >= count) return Fail(kIdsBracePairing, opening, error);

    const uint64_t slots = rows * columns * layers;
    auto item = std::make_unique<CFormulaCode>();
    item->SetKind(kItemConstant);
    if (Kind(first) == kTokenString) {
        std::vector<std::string> texts;
        for (size_t j = first; j < close; ++j) {
            if (Kind(j) != kTokenString) continue;
            if (texts.size() >= slots) return Fail(kIdsBracePairing, opening, error);
            texts.emplace_back(Text(j));
        }
        if (texts.size() != slots) return Fail(kIdsBracePairing, opening, error);
        item->GetConstant().SetFromStringArray(texts, static_cast<uint32_t>(rows), static_cast<uint32_t>(columns),
                                               static_cast<uint32_t>(layers));
    } else {
        // The numbers are read before anything is sized: a shape the numbers do not
        // fill is refused without allocating it.
        std::vector<double> numbers;
        for (size_t j = first; j < close; ++j) {
            if (Kind(j) != kTokenNumber) continue;
            const std::string token(Text(j));
            double value = 0;
            if (token.size() < 3) value = TextToNumber(token);
            else if (ReadNumberToken(token, value)) return Fail(kIdsTimeInArray, opening, error);
            numbers.push_back(value);
        }
        if (numbers.size() != slots) return Fail(kIdsBracePairing, opening, error);
        item->GetConstant().SetFromDoubleArrays(numbers, static_cast<uint32_t>(rows), static_cast<uint32_t>(columns),
                                                static_cast<uint32_t>(layers));
    }
    m_recent = Append(std::move(item));
    i = close;
    return true;
}

} // namespace

std::string ReplacePlaceholders(const std::string& text, const std::vector<std::string>& names,
                                const std::vector<std::string>& values) {
    std::string result = text;
    const size_t count = std::min(names.size(), values.size());
    for (size_t i = 0; i < count; ++i) ReplaceText(result, "$" + names[i] + "$", values[i], true);
    return result;
}

int CompileFormula(const std::string& text, CFormulaList& list, const std::vector<std::string>& names,
                   const std::vector<std::string>& values, std::string& error) {
    return CompileExpression(ReplacePlaceholders(text, names, values), list, error);
}

int CompileExpression(const std::string& text, CFormulaList& list, std::string& error) {
    if (!AreUserFunctionLibrariesLoaded()) LoadUserFunctionLibraries();
    DeleteFormulaItems(list);
    SCompileError failure;
    CTokenList tokens;
    tokens.Tokenize(text);
    CCompiler compiler(text, tokens, 0, tokens.Size(), 0, list, 0);
    if (compiler.Run(failure)) return 1;
    DeleteFormulaItems(list);
    error = failure.text;
    return 0;
}
