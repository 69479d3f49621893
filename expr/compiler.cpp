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

std::string FormatMessage(int id, uint32_t position) {
    const std::string pattern = LoadStringResource(id);
    if (pattern.find("%d") == std::string::npos) return pattern;
    const int n = std::snprintf(nullptr, 0, pattern.c_str(), static_cast<int>(position));
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern.c_str(), static_cast<int>(position));
    return text;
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

class CCompiler {
public:
    CCompiler(const std::string& text, CFormulaList& output, int depth) : m_text(text), m_output(output), m_depth(depth) {}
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

    bool HandleName(size_t& i, SCompileError& error);
    bool HandleOperator(size_t& i, SCompileError& error);
    void HandleNumber(size_t i);
    bool ReadBracketList(size_t& i, SCompileError& error);
    bool ReadArrayLiteral(size_t& i, SCompileError& error);
    // Compiles one element text of a bracket list into the list.
    bool CompileElement(const std::string& text, CFormulaList& list, uint32_t position, SCompileError& error);

    bool IsOperatorToken(size_t i, const char* text) const {
        return i < m_tokens.size() && m_kinds[i] == kTokenOperator && m_tokens[i] == text;
    }

    const std::string& m_text;
    CFormulaList& m_output;
    const int m_depth;
    std::vector<std::string> m_tokens;
    std::vector<uint32_t> m_kinds;
    std::vector<uint32_t> m_positions;
    std::vector<SStackEntry> m_stack;
    // The item last created, pushed, or looked at on top of the stack while popping;
    // none after a ")" (it counts as an operator).
    CFormulaCode* m_recent = nullptr;
};

bool CCompiler::Run(SCompileError& error) {
    std::vector<std::string> tokens;
    std::vector<uint32_t> kinds, positions;
    TokenizeExpression(m_text, tokens, &kinds, &positions);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (kinds[i] == kTokenLineEnd) continue;
        m_tokens.push_back(std::move(tokens[i]));
        m_kinds.push_back(kinds[i]);
        m_positions.push_back(positions[i]);
    }

    auto bottom = std::make_unique<CFormulaCode>();
    bottom->SetKind(kItemOperator);
    bottom->SetCode(kCodeStackBottom);
    Push(std::move(bottom), 0);
    m_recent = nullptr;

    for (size_t i = 0; i < m_tokens.size(); ++i) {
        switch (m_kinds[i]) {
        case kTokenName:
            if (!HandleName(i, error)) return false;
            break;
        case kTokenOperator:
            if (!HandleOperator(i, error)) return false;
            break;
        case kTokenNumber:
            if (m_tokens[i] == "-") {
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
                } else {
                    m_tokens[i] = "*";
                    m_kinds[i] = kTokenOperator;
                    --i;
                }
            } else {
                HandleNumber(i);
            }
            break;
        case kTokenString: {
            auto item = std::make_unique<CFormulaCode>();
            item->SetKind(kItemConstant);
            item->GetConstant().SetString(m_tokens[i]);
            m_recent = Append(std::move(item));
            break;
        }
        default: // comments
            break;
        }
    }

    while (m_stack.size() > 1) {
        if (m_stack.back().item->GetCode() == kCodeOpenBracket)
            return Fail(kIdsNoCloseBracket, m_positions.empty() ? 0 : m_positions.back(), error);
        PopToOutput();
    }
    return true;
}

bool CCompiler::HandleName(size_t& i, SCompileError& error) {
    const std::string& token = m_tokens[i];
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
        if (!isCall) return Fail(kIdsFunctionWithoutBracket, m_positions[i], error);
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
    const std::string& token = m_tokens[i];
    auto item = std::make_unique<CFormulaCode>();
    item->SetKind(kItemConstant);
    double value = -1;
    if (token != "-" && ReadNumberToken(token, value)) {
        item->SetDateLiteral(token);
        value = 0;
    }
    item->GetConstant().SetNumber(value);
    m_recent = Append(std::move(item));
}

bool CCompiler::HandleOperator(size_t& i, SCompileError& error) {
    const std::string& token = m_tokens[i];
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
            if (m_stack.size() == 1) return Fail(kIdsExtraCloseBracket, m_positions[i], error);
            PopToOutput();
        }
        delete m_stack.back().item;
        m_stack.pop_back();
        m_recent = nullptr;
        return true;
    }
    if (token == "@") {
        if (i + 1 >= m_tokens.size() || m_kinds[i + 1] != kTokenName)
            return Fail(kIdsPointerWithoutName, m_positions[i], error);
        auto item = std::make_unique<CFormulaCode>();
        item->SetKind(kItemPointer);
        item->GetConstant().SetKind(1);
        item->GetConstant().SetPointerScope(nullptr);
        item->GetConstant().SetPointerName(m_tokens[i + 1]);
        m_recent = Append(std::move(item));
        ++i;
        return true;
    }
    if (token == "{") return ReadArrayLiteral(i, error);

    const int precedence = GetOperatorPrecedence(token);
    while (m_stack.back().precedence >= precedence) {
        m_recent = m_stack.back().item;
        PopToOutput();
    }
    m_recent = m_stack.back().item;
    if (token == ",") return true;
    auto item = std::make_unique<CFormulaCode>();
    item->SetKind(kItemOperator);
    item->SetCode(GetOperatorCode(token));
    Push(std::move(item), GetStackPrecedence(GetOperatorCode(token)));
    return true;
}

bool CCompiler::CompileElement(const std::string& text, CFormulaList& list, uint32_t position,
                               SCompileError& error) {
    if (m_depth + 1 > kMaxExpressionNesting) return Fail(kIdsNestedTooDeeply, position, error);
    CCompiler inner(text, list, m_depth + 1);
    DeleteFormulaItems(list);
    if (inner.Run(error)) return true;
    DeleteFormulaItems(list);
    return false;
}

bool CCompiler::ReadBracketList(size_t& i, SCompileError& error) {
    const bool subset = m_tokens[i] == "[";
    const uint32_t opening = m_positions[i];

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

    std::array<std::array<std::string, kMaxElements>, kMaxGroups> elements;
    auto setElement = [&](int g, int e, uint32_t start, uint32_t end) {
        if (g < 0 || g >= kMaxGroups || e < 0 || e >= kMaxElements) return;
        elements[g][e] = end > start ? m_text.substr(start, end - start) : std::string();
    };
    std::string bracketText;
    int depth = 0, group = -1, element = 0;
    uint32_t start = 0;
    bool closed = false;
    size_t j = i;
    for (; j < m_tokens.size(); ++j) {
        if (subset) bracketText += m_tokens[j]; // only a subset's text joins the reference text
        if (m_kinds[j] != kTokenOperator) continue;
        const std::string& token = m_tokens[j];
        const uint32_t position = m_positions[j];
        if (token == "[" || token == "(") {
            if (subset == (token == "[") && depth == 0) {
                ++group;
                if (group >= (subset ? kMaxGroups : 2)) return Fail(kIdsTooManyDimensions, opening, error);
                element = 0;
                start = position + 1;
            }
            ++depth;
        } else if (token == "{") {
            ++depth;
        } else if (token == "}") {
            --depth;
        } else if (token == "]" || token == ")") {
            --depth;
            if (subset == (token == "]") && depth == 0) {
                setElement(group, element, start, position);
                element = 0;
                if (IsOperatorToken(j + 1, subset ? "[" : "(")) continue;
                closed = true;
                break;
            }
        } else if (token == "," && depth == 1) {
            setElement(group, element, start, position);
            ++element;
            start = position + 1;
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
                if (!elements[g][e].empty() && !CompileElement(elements[g][e], reference.GetList(g, e), opening, error))
                    return false;
    } else {
        // Elements of a second group, as in f(a)(b), are not compiled.
        for (int e = 0; e < kMaxElements; ++e)
            if (!elements[0][e].empty() && !CompileElement(elements[0][e], reference.GetList(e, 0), opening, error))
                return false;
    }
    i = j;
    return true;
}

bool CCompiler::ReadArrayLiteral(size_t& i, SCompileError& error) {
    const uint32_t opening = m_positions[i];
    const size_t count = m_tokens.size();

    // Shape: a "," adds a row at brace depth 1, a column at depth 2 while in the first
    // row, a depth layer at depth 3 while in the first column.
    uint64_t rows = 1, columns = 1, layers = 1;
    int braces = 1;
    size_t close = i + 1;
    for (; close < count; ++close) {
        if (m_kinds[close] != kTokenOperator) continue;
        const std::string& token = m_tokens[close];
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
    while (first < count && m_kinds[first] == kTokenOperator && m_tokens[first] == "{") ++first;
    if (first >= count) return Fail(kIdsBracePairing, opening, error);

    const uint64_t slots = rows * columns * layers;
    auto item = std::make_unique<CFormulaCode>();
    item->SetKind(kItemConstant);
    if (m_kinds[first] == kTokenString) {
        std::vector<std::string> texts;
        for (size_t j = first; j < close; ++j) {
            if (m_kinds[j] != kTokenString) continue;
            if (texts.size() >= slots) return Fail(kIdsBracePairing, opening, error);
            texts.push_back(m_tokens[j]);
        }
        if (texts.size() != slots) return Fail(kIdsBracePairing, opening, error);
        item->GetConstant().SetFromStringArray(texts, static_cast<uint32_t>(rows), static_cast<uint32_t>(columns),
                                               static_cast<uint32_t>(layers));
    } else {
        // The numbers are read before anything is sized: a shape the numbers do not
        // fill is refused without allocating it.
        std::vector<double> numbers;
        for (size_t j = first; j < close; ++j) {
            if (m_kinds[j] != kTokenNumber) continue;
            const std::string& token = m_tokens[j];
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
    CCompiler compiler(text, list, 0);
    if (compiler.Run(failure)) return 1;
    DeleteFormulaItems(list);
    error = failure.text;
    return 0;
}
