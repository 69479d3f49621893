// The sequence compiler: logical lines, the text's function and class blocks, one
// statement per line, argument lists and the block check.
#include <cctype>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/alert.h"
#include "core/number_format.h"
#include "core/object_registry.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "core/time_text.h"
#include "expr/channel_specifier.h"
#include "expr/tokeniser.h"
#include "expr/value.h"
#include "scripting/class_table.h"
#include "sequences/logical_lines.h"
#include "sequences/sequence.h"
#include "sequences/steps.h"

static_assert(kMaxNestedStepLoad > kMaxForNesting, "every compiled step must load again");

namespace {

// String-table ids of the compiler's messages.
constexpr int kIdsInternalError = 8135;    // "C1042 Internal compiler error"
constexpr int kIdsSyntaxError = 8148;      // "C1055 Syntax error"
constexpr int kIdsParenExpected = 8149;    // "C1056 ( expected"
constexpr int kIdsCommentInList = 8150;    // "C1057 Comment found unexpectedly"
constexpr int kIdsNoCloseParen = 8151;     // "C1058 No ) found"
constexpr int kIdsMissingQuotes = 8152;    // "C1059 Missing quotes"
constexpr int kIdsParameterCount = 8153;   // "C1060 Improper number of parameters"
constexpr int kIdsMissingBracket = 8154;   // "C1061 Missing ]"
constexpr int kIdsStartWithLetter = 8155;  // "C1062 All channels and functions must start with a letter"
constexpr int kIdsBareName = 8156;         // "C1063 Expression after function"
constexpr int kIdsAfterDecrement = 8157;   // "C1064 Expression after --"
constexpr int kIdsAfterIncrement = 8158;   // "C1065 Expression after ++"
constexpr int kIdsInvalidOperator = 8159;  // "C1066 Invalid operator"
constexpr int kIdsBadPrototype = 60957;    // "C1131 Invalid Function Prototype"
constexpr int kIdsWaitForInterval = 60975; // "C1137 Second WaitFor must be a positive scalar number. "
constexpr int kIdsBadClassHeader = 61051;  // "The class declaration header was invalid."
constexpr int kIdsStrayEndFunction = 61053;
constexpr int kIdsStrayEndClass = 61054;

constexpr const char* kSingleCharacterLine = "Syntax Error, a single character line is not valid";
constexpr const char* kForNestedTooDeeply = "For statement nested too deeply (max is 32)";
static_assert(kMaxForNesting == 32, "the message names the bound");

// The internal member of a class object that takes its class text.
constexpr const char* kSetScriptAndCompile = "setscriptandcompile";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
// What the line tests call a blank after a word.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string TrimLeft(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && IsSpace(text[start])) ++start;
    return std::string(text.substr(start));
}

std::string TrimRight(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && IsSpace(text[end - 1])) --end;
    return std::string(text.substr(0, end));
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string ToLower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The text begins with the word (letters of any case).
bool BeginsWith(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && IsSameName(std::string(text.substr(0, word.size())), std::string(word));
}

// The text begins with the word and a blank.
bool BeginsWithWord(std::string_view text, std::string_view word) {
    return text.size() > word.size() && BeginsWith(text, word) && IsBlank(text[word.size()]);
}

// The length of the leading run of letters, digits and "_".
size_t WordLength(std::string_view text) {
    size_t length = 0;
    while (length < text.size() && IsWordChar(text[length])) ++length;
    return length;
}

void SetError(std::string* error, const std::string& message) {
    if (error) *error = message;
}

void SetErrorId(std::string* error, int id) { SetError(error, LoadStringResource(id)); }

// Splits a parenthesised argument list as CSequence::SplitArguments does; `end` (when
// given) becomes the index just past the closing ")" in `input`.
int SplitList(const std::string& input, std::vector<std::string>& arguments, std::string* error, char separator,
              size_t* end);

// The text after a statement's argument list is ignored; what is not blank is added to
// `ignored` (when given), so that the compile can tell the user about it.
void NoteIgnored(const std::string& text, size_t end, std::string* ignored) {
    if (!ignored || end >= text.size()) return;
    const std::string rest = Trim(std::string_view(text).substr(end));
    if (rest.empty()) return;
    if (!ignored->empty()) *ignored += ' ';
    *ignored += rest;
}

// Splits a keyword's argument text and checks the count: false (with C1060) when the
// list is malformed or holds another number of arguments.
bool TakeArguments(const std::string& text, size_t count, std::vector<std::string>& arguments,
                   std::string* error, std::string* ignored) {
    arguments.clear();
    size_t end = 0;
    if (SplitList(text, arguments, nullptr, ',', &end) && arguments.size() == count) {
        NoteIgnored(text, end, ignored);
        return true;
    }
    SetErrorId(error, kIdsParameterCount);
    return false;
}

// One statement line being parsed: the made step carries the current time.
struct SStatement {
    double& time;
    CStepBase*& step;
    std::string* ignored; // text found after an argument list, or null

    template <class T> T* Make() {
        auto* made = new T;
        made->m_dTime = time;
        step = made;
        return made;
    }
};

// The assignment or call forms of a statement (neither a keyword nor a declaration).
int ParseAssignment(const std::string& line, SStatement& out, std::string* error) {
    if (!std::isalpha(static_cast<unsigned char>(line[0]))) {
        SetErrorId(error, kIdsStartWithLetter);
        return 0;
    }
    // The target: letters, digits, "_", "." and bracket groups, each copied whole up to
    // its balancing "]".
    size_t end = 0;
    while (end < line.size()) {
        const char c = line[end];
        if (IsWordChar(c) || c == '.') {
            ++end;
            continue;
        }
        if (c != '[') break;
        int depth = 0;
        size_t close = end;
        for (; close < line.size(); ++close) {
            if (line[close] == '[') ++depth;
            if (line[close] == ']' && --depth == 0) break;
        }
        if (close == line.size()) {
            SetErrorId(error, kIdsMissingBracket);
            return 0;
        }
        end = close + 1;
    }
    const std::string target = Trim(std::string_view(line).substr(0, end));

    // The operator: a run of "=-+/* " that stops at a blank after its first other
    // character, so "x = -5" has the operator "=" and "x=-5" the operator "=-".
    constexpr std::string_view kOperatorChars = "=-+/* ";
    size_t position = end;
    bool seenSign = false;
    while (position < line.size() && kOperatorChars.find(line[position]) != std::string_view::npos) {
        if (line[position] == ' ') {
            if (seenSign) break;
        } else {
            seenSign = true;
        }
        ++position;
    }
    const std::string op = Trim(std::string_view(line).substr(end, position - end));

    // The right side runs up to a "//" outside quotes.
    size_t stop = position;
    char quote = 0;
    for (; stop < line.size(); ++stop) {
        const char c = line[stop];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '/' && stop + 1 < line.size() && line[stop + 1] == '/') {
            break;
        }
    }
    const std::string right = Trim(std::string_view(line).substr(position, stop - position));

    if (op.empty()) {
        if (right.empty()) {
            SetErrorId(error, kIdsBareName);
            return 0;
        }
        out.Make<CStepFunction>()->m_Call.SetText(target + right);
        return 1;
    }

    std::string expression;
    if (op == "=") {
        expression = right;
    } else if (op == "+=" || op == "-=" || op == "*=" || op == "/=") {
        expression = target + " " + op[0] + " (" + right + ")";
    } else if (op == "--" || op == "++") {
        if (!right.empty()) {
            SetErrorId(error, op == "--" ? kIdsAfterDecrement : kIdsAfterIncrement);
            return 0;
        }
        expression = target + (op == "--" ? " - 1" : " + 1");
    } else {
        SetErrorId(error, kIdsInvalidOperator);
        return 0;
    }
    auto* assignment = out.Make<CStepSetChannel>();
    assignment->m_Channel.SetText(target);
    assignment->m_strExpression = Trim(expression);
    return 1;
}

// The declarations: "private", "local", "static", "define" and "global", each followed
// by a blank. 0 when the keyword is none of them.
int ParseDeclaration(const std::string& keyword, const std::string& line, SStatement& out) {
    int32_t scope = 0;
    if (keyword == "private") scope = CStepDeclare::kPrivate;
    else if (keyword == "local") scope = CStepDeclare::kLocal;
    else if (keyword == "global") scope = CStepDeclare::kGlobal;
    else if (keyword == "define") scope = CStepDeclare::kDefine;
    else if (keyword == "static") scope = CStepDeclare::kStatic;
    else return 0;
    if (line.size() <= keyword.size() || !IsBlank(line[keyword.size()])) return 0;

    auto* declare = out.Make<CStepDeclare>();
    declare->m_nScope = scope;
    std::string rest = TrimLeft(std::string_view(line).substr(keyword.size()));
    // "string" must come before "transient".
    if (BeginsWithWord(rest, "string")) {
        declare->m_bString = 1;
        rest = TrimLeft(std::string_view(rest).substr(6));
    }
    declare->m_bPersist = 1;
    if (BeginsWithWord(rest, "transient")) {
        declare->m_bPersist = 0;
        rest = TrimLeft(std::string_view(rest).substr(9));
    }
    const size_t nameLength = WordLength(rest);
    declare->m_strName = rest.substr(0, nameLength);
    const std::string after = rest.substr(nameLength);
    const size_t equals = after.find('=');
    const size_t slash = after.find('/');
    if (equals != std::string::npos && (slash == std::string::npos || equals < slash))
        declare->m_strInitial = Trim(std::string_view(after).substr(equals + 1));
    return 1;
}

// "catch", "ignore" and "throw": the one argument, else an empty text; a missing or
// malformed list leaves the split's message while the step is still made.
template <class T> int ParseErrorList(const std::string& rest, SStatement& out, std::string* error) {
    T* step = out.Make<T>();
    std::vector<std::string> arguments;
    std::string splitError;
    size_t end = 0;
    if (SplitList(rest, arguments, &splitError, ',', &end)) {
        if (arguments.size() == 1) step->m_strExpression = arguments[0];
        NoteIgnored(rest, end, out.ignored);
    } else {
        SetError(error, splitError);
    }
    return 1;
}

template <class T> int ParseOneExpression(const std::string& rest, SStatement& out, std::string* error) {
    std::vector<std::string> arguments;
    if (!TakeArguments(rest, 1, arguments, error, out.ignored)) return 0;
    out.Make<T>()->m_strExpression = arguments[0];
    return 1;
}

// Keywords that take no arguments (words after them are ignored).
template <class T> int ParseBare(SStatement& out) {
    out.Make<T>();
    return 1;
}

int ParseBeginEnd(const std::string& keyword, const std::string& rest, SStatement& out, std::string* error) {
    std::vector<std::string> arguments;
    if (!TakeArguments(rest, 1, arguments, error, out.ignored)) return 0;
    auto* step = out.Make<CStepBeginEndSequence>();
    step->m_strName = arguments[0];
    step->m_bBegin = keyword.compare(0, 5, "begin") == 0 ? 1 : 0;
    const std::string object = keyword.substr(step->m_bBegin ? 5 : 3);
    step->m_bPid = object == "pid" ? 1 : 0;
    step->m_bLogging = object == "logging" ? 1 : 0;
    step->m_bExport = object == "export" ? 1 : 0;
    return 1;
}

} // namespace

// --- One statement ----------------------------------------------------------------------

int CSequence::ParseStatements(const std::string& line, CStepBase*& step, double& time, std::string* error) {
    return ParseStatementsAt(line, step, time, error, 0, nullptr);
}

int CSequence::ParseStatementsAt(const std::string& input, CStepBase*& step, double& time, std::string* error,
                                 int depth, std::string* ignored) {
    step = nullptr;
    const std::string line = Trim(input);
    if (line.empty()) return 0;
    if (line.size() == 1) {
        SetError(error, kSingleCharacterLine);
        return 0;
    }
    if (line.compare(0, 2, "//") == 0) return 0;
    SStatement out{time, step, ignored};
    if (line[0] == '?') {
        out.Make<CStepPrint>()->m_strExpression = line.substr(1);
        return 1;
    }

    const size_t keywordLength = WordLength(line);
    const std::string keyword = ToLower(line.substr(0, keywordLength));
    const std::string rest = line.substr(keywordLength);
    std::vector<std::string> arguments;

    // The keywords, in the order they are tested.
    if (keyword == "time") {
        const double duration = ParseDuration(rest);
        // A duration that does not parse would make every later step due at the
        // not-a-number time, so it is refused like any other malformed argument.
        if (IsNaN(duration)) {
            SetErrorId(error, kIdsParameterCount);
            return 0;
        }
        time = duration;
        return 0;
    }
    if (keyword == "read") {
        if (!TakeArguments(rest, 1, arguments, error, ignored)) return 0;
        out.Make<CStepReadChannel>()->m_strChannel = arguments[0];
        return 1;
    }
    if (keyword == "beginseq" || keyword == "endseq" || keyword == "beginpid" || keyword == "endpid" ||
        keyword == "beginlogging" || keyword == "endlogging" || keyword == "beginexport" || keyword == "endexport")
        return ParseBeginEnd(keyword, rest, out, error);
    if (keyword == "arraystep") {
        if (!TakeArguments(rest, 2, arguments, error, ignored)) return 0;
        auto* made = out.Make<CStepArrayStepChannel>();
        made->m_Channel.ResetAndSetText(arguments[0]);
        made->m_strExpression = arguments[1];
        return 1;
    }
    if (keyword == "latch") {
        if (!TakeArguments(rest, 4, arguments, error, ignored)) return 0;
        auto* made = out.Make<CStepLatch>();
        made->m_strChannel = arguments[0];
        made->m_strOutput = arguments[1];
        made->m_nCount = TextToInt(arguments[2]);
        made->m_strMode = arguments[3];
        return 1;
    }
    if (keyword == "goto") {
        // One argument in parentheses, or the whole rest of the line.
        double target = 0;
        size_t end = 0;
        if (SplitList(rest, arguments, nullptr, ',', &end)) {
            if (arguments.size() != 1) {
                SetErrorId(error, kIdsParameterCount);
                return 0;
            }
            NoteIgnored(rest, end, ignored);
            target = ParseDuration(arguments[0]);
        } else {
            target = ParseDuration(rest);
        }
        out.Make<CStepGoto>()->m_dTargetTime = target;
        return 1;
    }
    if (keyword == "while") return ParseOneExpression<CStepWhile>(rest, out, error);
    if (keyword == "delay") return ParseOneExpression<CStepDelay>(rest, out, error);
    if (keyword == "waituntil") return ParseOneExpression<CStepWaitUntil>(rest, out, error);
    if (keyword == "waitfor") {
        if (!TakeArguments(rest, 2, arguments, error, ignored)) return 0;
        const double interval = ParseDuration(arguments[1]);
        if (!(interval > 0)) {
            SetErrorId(error, kIdsWaitForInterval);
            return 0;
        }
        auto* made = out.Make<CStepWaitFor>();
        made->m_strExpression = arguments[0];
        made->m_dInterval = interval;
        return 1;
    }
    if (keyword == "wait") return ParseOneExpression<CStepWait>(rest, out, error);
    if (keyword == "endwhile") return ParseBare<CStepEndWhile>(out);
    if (keyword == "break") return ParseBare<CStepBreak>(out);
    if (keyword == "continue") return ParseBare<CStepContinue>(out);
    if (keyword == "if") return ParseOneExpression<CStepBlockIf>(rest, out, error);
    if (keyword == "else") return ParseBare<CStepElse>(out);
    if (keyword == "endif") return ParseBare<CStepEndIf>(out);
    if (keyword == "switch") return ParseBare<CStepSwitch>(out);
    if (keyword == "default") return ParseBare<CStepDefault>(out);
    if (keyword == "endcase") return ParseBare<CStepEndSwitch>(out);
    if (keyword == "case") return ParseOneExpression<CStepCase>(rest, out, error);
    if (keyword == "catch") return ParseErrorList<CStepCatch>(rest, out, error);
    if (keyword == "ignore") return ParseErrorList<CStepIgnore>(rest, out, error);
    if (keyword == "throw") return ParseErrorList<CStepThrow>(rest, out, error);
    if (keyword == "endcatch") return ParseBare<CStepEndCatch>(out);
    if (keyword == "try") return ParseBare<CStepTry>(out);
    if (keyword == "for") {
        if (!TakeArguments(rest, 3, arguments, error, ignored)) return 0;
        // The parts are statements themselves, and may be "for" statements again.
        if (depth >= kMaxForNesting) {
            SetError(error, kForNestedTooDeeply);
            return 0;
        }
        std::string partError;
        CStepBase* init = nullptr;
        ParseStatementsAt(arguments[0], init, time, &partError, depth + 1, ignored);
        std::unique_ptr<CStepBase> ownedInit(init);
        if (!partError.empty()) {
            SetError(error, partError);
            return 0;
        }
        if (!init) return 0; // an empty part: no step and no message
        CStepBase* increment = nullptr;
        ParseStatementsAt(arguments[2], increment, time, &partError, depth + 1, ignored);
        std::unique_ptr<CStepBase> ownedIncrement(increment);
        if (!partError.empty()) {
            SetError(error, partError);
            return 0;
        }
        if (!increment) return 0;
        auto* made = out.Make<CStepFor>();
        made->m_pInit = ownedInit.release();
        made->m_pIncrement = ownedIncrement.release();
        made->m_strExpression = arguments[1];
        return 1;
    }
    if (keyword == "endfor") return ParseBare<CStepEndFor>(out);
    if (keyword == "return") {
        // One argument in parentheses (what follows it is ignored), or the rest of the line.
        std::string expression;
        size_t end = 0;
        if (SplitList(rest, arguments, nullptr, ',', &end)) {
            if (arguments.size() != 1) {
                SetErrorId(error, kIdsParameterCount);
                return 0;
            }
            NoteIgnored(rest, end, ignored);
            expression = arguments[0];
        } else {
            expression = TrimLeft(rest);
            if (expression.compare(0, 2, "//") == 0) expression.clear();
        }
        out.Make<CStepReturn>()->m_strExpression = expression;
        return 1;
    }

    if (ParseDeclaration(keyword, line, out)) return 1;
    return ParseAssignment(line, out, error);
}

// --- Argument lists -----------------------------------------------------------------------

int CSequence::SplitArguments(const std::string& input, std::vector<std::string>& arguments, std::string* error,
                              char separator) {
    return SplitList(input, arguments, error, separator, nullptr);
}

namespace {

int SplitList(const std::string& input, std::vector<std::string>& arguments, std::string* error, char separator,
              size_t* end) {
    size_t skipped = 0;
    while (skipped < input.size() && IsSpace(input[skipped])) ++skipped;
    const std::string text = input.substr(skipped);
    if (text.size() <= 1) {
        SetErrorId(error, kIdsSyntaxError);
        return 0;
    }
    if (text[0] != '(') {
        SetErrorId(error, kIdsParenExpected);
        return 0;
    }
    int parens = 0;
    int braces = 0;
    int brackets = 0;
    std::string current;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            // A string is copied whole: nothing inside it separates or nests.
            const size_t close = text.find(c, i + 1);
            if (close == std::string::npos) {
                SetErrorId(error, kIdsMissingQuotes);
                return 0;
            }
            current.append(text, i, close - i + 1);
            i = close;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            SetErrorId(error, kIdsCommentInList);
            return 0;
        }
        const bool top = parens == 0 && braces == 0 && brackets == 0;
        if (top && c == separator) {
            arguments.push_back(Trim(current));
            current.clear();
            continue;
        }
        if (top && c == ')') {
            arguments.push_back(Trim(current));
            if (end) *end = skipped + i + 1;
            return 1;
        }
        switch (c) {
        case '(': ++parens; break;
        case ')': --parens; break;
        case '{': ++braces; break;
        case '}': --braces; break;
        case '[': ++brackets; break;
        case ']': --brackets; break;
        default: break;
        }
        current += c;
    }
    SetErrorId(error, kIdsNoCloseParen);
    return 0;
}

} // namespace

// --- The text ---------------------------------------------------------------------------

namespace {

// What one compilation keeps between logical lines.
struct SCompilation {
    explicit SCompilation(const std::string& source) : text(source) {}

    const std::string& text; // the source with "\n" appended
    double time = 0;
    bool prototype = true; // cleared by the first "endfunction"
    bool inFunction = false;
    size_t functionStart = 0;
    std::string functionName;
    int functionLine = 0;
    bool inClass = false;
    size_t classStart = 0;
    std::string className;
    // Text ignored after argument lists: (line number, text).
    std::vector<std::pair<int, std::string>> ignored;
};

// One alert for a compile that ignored text after argument lists: that text never runs,
// so "return (a) + 1" returns a, and the user should know. Lines are numbered from 1, as
// in the compile errors.
void ReportIgnoredText(const std::string& sequence, const std::vector<std::pair<int, std::string>>& ignored) {
    if (ignored.empty()) return;
    std::string text = "Sequence " + sequence + ": text after an argument list is ignored:";
    for (size_t i = 0; i < ignored.size(); ++i)
        text += (i ? "; Line Number " : " Line Number ") + std::to_string(ignored[i].first + 1) + " '" +
                ignored[i].second + "'";
    PostAlert(text);
}

// Hands a class block to its class object; an error text coming back fails.
bool DefineClass(const std::string& name, const std::string& classText, std::string& error) {
    const uint64_t id = GetOrMakeClassObject(name);
    if (!id) {
        error = LoadStringResource(kIdsInternalError); // no object registry to hold the class
        return false;
    }
    CChannelSpecifier member;
    member.SetSimpleName(kSetScriptAndCompile);
    CValue value;
    value.SetString(classText);
    std::string classError;
    CObjectRegistry::AccessOuterVariable(id, member, value, classError);
    if (classError.empty()) return true;
    error = classError;
    return false;
}

} // namespace

int CSequence::CompileText(std::string& error, int& errorLine, int firstLine) {
    CSingleLock lock(&m_Lock, true);
    DeleteAllObjects(m_MainSteps);
    // Frames holding copies of the earlier steps take new ones.
    m_nStepsGeneration = NewBindingGeneration();
    ++m_nCompiles;
    error.clear();
    const std::string text = m_strSource + "\n";
    SCompilation state(text);

    // Ends a logical line at the "\n" at `end`; false on a failure (error set).
    auto endLine = [&](const std::string& collected, size_t start, size_t end, int lineNumber) -> bool {
        const std::string line = TrimLeft(collected) + " ";
        if (BeginsWithWord(line, "class")) {
            std::vector<std::string> tokens;
            std::vector<uint32_t> kinds;
            TokenizeExpression(line, tokens, &kinds);
            int seen = 0;
            bool named = false;
            for (size_t t = 0; t < tokens.size(); ++t) {
                if (kinds[t] == kTokenComment) continue;
                if (++seen == 2) {
                    named = kinds[t] == kTokenName;
                    state.className = tokens[t];
                    break;
                }
            }
            if (!named) {
                error = LoadStringResource(kIdsBadClassHeader);
                return false;
            }
            state.inClass = true;
            state.classStart = start;
            return true;
        }
        if (BeginsWith(line, "endclass")) {
            if (!state.inClass || state.className.empty()) {
                error = LoadStringResource(kIdsStrayEndClass);
                return false;
            }
            if (!DefineClass(ToLower(state.className), text.substr(state.classStart, end + 1 - state.classStart),
                             error))
                return false;
            state.inClass = false;
            return true;
        }
        if (state.inClass) return true;
        if (BeginsWith(line, "endfunction")) {
            if (state.prototype) {
                state.prototype = false;
                return true;
            }
            if (!state.inFunction || state.functionName.empty()) {
                error = LoadStringResource(kIdsStrayEndFunction);
                return false;
            }
            DefineFunction(state.functionName, text.substr(state.functionStart, start - state.functionStart),
                           state.functionLine);
            state.inFunction = false;
            return true;
        }
        if (BeginsWithWord(line, "function")) {
            const std::string header = TrimLeft(std::string_view(line).substr(8));
            const size_t paren = header.find('(');
            if (paren == std::string::npos) {
                error = LoadStringResource(kIdsBadPrototype);
                return false;
            }
            if (state.prototype) {
                // The main body's own arguments; a malformed list is not reported.
                m_arArguments.clear();
                std::vector<std::string> items;
                SplitArguments(header.substr(paren), items, nullptr, ',');
                for (const std::string& entry : items) {
                    const std::string item = TrimLeft(entry);
                    if (item.empty()) continue;
                    if (BeginsWithWord(item, "string"))
                        m_arArguments.push_back("S" + Trim(std::string_view(item).substr(6)));
                    else
                        m_arArguments.push_back("N" + TrimRight(item));
                }
                return true;
            }
            state.inFunction = true;
            state.functionName = header.substr(0, paren);
            state.functionStart = start;
            state.functionLine = lineNumber;
            return true;
        }
        if (state.inFunction) return true;

        CStepBase* step = nullptr;
        std::string statementError;
        std::string ignored;
        if (ParseStatementsAt(line, step, state.time, &statementError, 0, &ignored)) {
            step->m_nLine = lineNumber;
            m_MainSteps.push_back(step);
        }
        if (!ignored.empty()) state.ignored.push_back({lineNumber, std::move(ignored)});
        if (statementError.empty()) return true;
        error = statementError;
        return false;
    };

    int failedLine = 0;
    const bool read = ForEachLogicalLine(text, [&](const std::string& collected, size_t start, size_t end, int physical) {
        const int lineNumber = physical + firstLine;
        if (endLine(collected, start, end, lineNumber)) return true;
        failedLine = lineNumber;
        return false;
    });
    if (!read) {
        errorLine = failedLine;
        DeleteAllObjects(m_MainSteps);
        return 0;
    }
    ReportIgnoredText(GetName(), state.ignored);
    // A function or class never closed is dropped.
    return 1;
}

// --- The block check ----------------------------------------------------------------------

int CSequence::MatchBlocks(CObArray* steps, std::string& error, int& errorLine) {
    CSingleLock lock(&m_Lock, true);
    CObArray& list = steps ? *steps : m_MainSteps;
    const int failed = MatchAllBlocks(list, error);
    if (failed >= 0) {
        const auto* step = dynamic_cast<const CStepBase*>(list[static_cast<size_t>(failed)]);
        errorLine = step ? step->m_nLine : 0;
        DeleteAllObjects(list);
        return 0;
    }
    m_bCompiled = 1;
    return 1;
}
