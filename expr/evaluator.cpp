#include "expr/evaluator.h"

#include <array>
#include <memory>
#include <vector>

#include "core/doc_exposer.h"
#include "core/string_table.h"
#include "core/time_text.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/dll_data.h"
#include "expr/formula_code.h"
#include "expr/global_constants.h"
#include "expr/handle_members.h"
#include "expr/value.h"
#include "expr/vocabulary.h"
#include "plugins/shared/user_function_library.h"
#include "scripting/variable_list.h"
#include "core/translation.h"

namespace {

// "C1067 No formula to convert"
constexpr int kIdsNoFormula = 8160;
// "C1068 'Value' found in expression. ..."
constexpr int kIdsValueWithoutInput = 8161;
// "C1069 Nothing to subset"
constexpr int kIdsNothingToSubset = 8162;
// "C1070 Not enough parameters for the given operator"
constexpr int kIdsNotEnoughOperands = 8163;
// "C1071 Too many parameters"
constexpr int kIdsNoResult = 8164;
// "C1099 Operator/function not found"
constexpr int kIdsOperatorNotFound = 8192;
// "Invalid object reference"
constexpr int kIdsInvalidObjectReference = 61058;

constexpr const char* kInvalidPointerUse = "Invalid use of a pointer";

// Evaluate() compiles and runs a text that may itself call Evaluate() on a text that
// does the same; without a bound such a chain would run until the stack overflows.
constexpr int kMaxEvaluateNesting = 32;
constexpr const char* kEvaluateTooDeep = "Evaluate nested too deeply (max is 32)";
thread_local int t_evaluateNesting = 0;

// Operands by code range: codes up to 18 take three, 19 to 81 two, above 81 one.
constexpr uint32_t kLastThreeOperandCode = 18;
constexpr uint32_t kLastTwoOperandCode = 81;

// The scope of a sealed evaluation: nothing beyond the expression itself resolves.
class CSealedScope : public CDocExposer {
public:
    explicit CSealedScope(double number) : m_number(number) {}
    int GetOuterMember(CChannelSpecifier&, CValue&, std::string&) override { return 0; }
    int SetOuterMember(CChannelSpecifier&, CValue&, std::string&) override { return 0; }

private:
    double m_number; // kept for the caller; read by nothing
};

// Fails the evaluation with a message.
int Fail(int id, std::string* error) {
    if (error) SetErrorTextFromResource(id, *error);
    return 0;
}
int FailWithText(const char* text, std::string* error) {
    if (error) *error = text;
    return 0;
}

// A compiled constant, its texts passed through the user translation of texts (a key
// beginning with "@" is looked up anew at every evaluation).
void LoadConstant(const CFormulaCode& item, CValue& slot) {
    if (item.IsDateLiteral()) {
        // Converted at every evaluation: fields the text leaves out are taken from now.
        slot.SetNumber(TextToTime(item.GetDateLiteralText()));
        return;
    }
    const CValue& constant = item.GetConstant();
    slot.Copy(constant);
    if (!constant.IsString()) return;
    bool anyKey = false;
    for (const std::string& text : constant.Texts())
        anyKey = anyKey || (!text.empty() && text[0] == '@');
    if (!anyKey) return;
    std::vector<std::string> texts;
    texts.reserve(constant.Texts().size());
    for (const std::string& text : constant.Texts())
        texts.push_back(TranslateText(text));
    slot.SetFromStringArray(texts, constant.GetNumRows(), constant.GetNumCols(), constant.GetDepth(),
                            constant.HasTimes() ? &constant.Times() : nullptr);
}

// The argument records of one library call. They are released from the copies taken
// when they were made, so a library that (against the rules) changes an argument record
// cannot make the program free memory it does not own.
class CDllArguments {
public:
    CDllArguments() {
        m_records.fill(MakeEmptyDllValue());
        m_owned.fill(MakeEmptyDllValue());
    }
    ~CDllArguments() {
        for (int i = 0; i < m_count; ++i)
            ReleaseDllData(m_owned[static_cast<size_t>(i)]);
    }
    CDllArguments(const CDllArguments&) = delete;
    CDllArguments& operator=(const CDllArguments&) = delete;

    void Add(CValue& value) {
        const auto i = static_cast<size_t>(m_count);
        ValueToDllData(value, m_owned[i]);
        m_records[i] = m_owned[i];
        ++m_count;
    }
    int Count() const { return m_count; }
    DllValue* Records() { return m_records.data(); }

private:
    std::array<DllValue, KV_USER_FUNCTION_MAX_ARGUMENTS> m_records;
    std::array<DllValue, KV_USER_FUNCTION_MAX_ARGUMENTS> m_owned;
    int m_count = 0;
};

// A result record that is released however the call ends.
struct SDllResult {
    DllValue record = MakeEmptyDllValue();
    ~SDllResult() { ReleaseDllData(record); }
};

class CEvaluation {
public:
    CEvaluation(CFormulaList& list, CValue* input, CDocExposer& scope, std::string* error)
        : m_list(list), m_input(input), m_scope(scope), m_error(error), m_slots(new CValue[list.size()]) {
        m_stack.reserve(list.size());
    }

    int Run(CValue& result) {
        for (size_t k = 0; k < m_list.size(); ++k)
            if (!RunItem(*m_list[k], m_slots[k])) return 0;
        if (m_stack.empty()) return Fail(kIdsNoResult, m_error);
        result.Copy(*m_stack.back());
        return 1;
    }

private:
    // The error text to hand to code that takes one by reference.
    std::string& ErrorText() { return m_error ? *m_error : m_scratch; }

    int RunItem(CFormulaCode& item, CValue& slot) {
        switch (item.GetKind()) {
        case kItemInput:
            if (!m_input) return Fail(kIdsValueWithoutInput, m_error);
            slot.Copy(*m_input);
            m_stack.push_back(&slot);
            return 1;
        case kItemConstant:
            LoadConstant(item, slot);
            m_stack.push_back(&slot);
            return 1;
        case kItemReference:
            return RunReference(item, slot);
        case kItemBuiltinFunction:
            return RunBuiltin(item, slot);
        case kItemOperator:
            return RunOperator(item, slot);
        case kItemLibraryFunction:
            return RunLibraryFunction(item, slot);
        case kItemSubset:
            return RunSubset(item, slot);
        case kItemPointer:
            if (m_list.size() != 1) return FailWithText(kInvalidPointerUse, m_error);
            slot.Copy(item.GetConstant());
            if (!slot.GetPointerScope()) slot.SetPointerScope(&m_scope);
            m_stack.push_back(&slot);
            return 1;
        default:
            return 1; // unknown kinds are skipped
        }
    }

    int RunReference(CFormulaCode& item, CValue& slot) {
        CChannelSpecifier& reference = item.GetReference();
        reference.SetContextObject(&m_scope);
        reference.SetSegmentIndex(0);

        // A member written after a value (".v") is never a constant, although the
        // constants' table, like every variable table, looks names up without the dot.
        std::string first;
        reference.GetNextSegment(first);
        reference.SetSegmentIndex(0);
        const bool member = !first.empty() && first[0] == '.';
        std::string ignored;
        if (!member && GetGlobalConstants().GetMember(reference, slot, ignored)) {
            m_stack.push_back(&slot);
            return 1;
        }
        reference.SetSegmentIndex(0);

        if (member) {
            // A member of the objects the value on top of the stack refers to.
            if (m_stack.empty() || !m_stack.back()->HasHandles())
                return Fail(kIdsInvalidObjectReference, m_error);
            if (!GetMembersThroughHandles(*m_stack.back(), reference, slot, ErrorText())) return 0;
            m_stack.back() = &slot;
            return 1;
        }

        if (!m_scope.GetOuterMember(reference, slot, ErrorText())) return 0;
        m_stack.push_back(&slot);
        return 1;
    }

    // Evaluates argument list i of the item's reference into the value; false (with the
    // sub-evaluation's message) when it fails.
    bool EvaluateArgument(CFormulaCode& item, int i, CValue& value, std::string* error) {
        return EvaluateFormula(&item.GetReference().GetList(i, 0), m_input, value, &m_scope, error) != 0;
    }

    int RunBuiltin(CFormulaCode& item, CValue& slot) {
        const uint32_t code = item.GetCode();
        if (code == kCodeConcat) return RunWithAllArguments(item, slot, &ConcatValues);
        if (code == kCodeFormat) return RunWithAllArguments(item, slot, &FormatValues);

        std::array<CValue, 3> arguments;
        int count = 0;
        for (; count < 3; ++count) {
            if (item.GetReference().GetList(count, 0).empty()) break;
            if (!EvaluateArgument(item, count, arguments[static_cast<size_t>(count)], m_error)) return 0;
        }
        bool ok = true;
        if (code == kCodeEvaluate && count == 1) {
            ok = RunEvaluate(arguments[0], slot);
        } else if (count == 3) {
            ok = ApplyThreeOperandFunction(slot, arguments[0], arguments[1], arguments[2],
                                           static_cast<int>(code), ErrorText());
        } else if (count == 2) {
            ok = slot.ApplyBinaryFunction(arguments[0], arguments[1], static_cast<int>(code), ErrorText());
        } else if (count == 1) {
            ok = slot.ApplyUnaryFunction(arguments[0], static_cast<int>(code), ErrorText());
        } else {
            slot.SetConstant(static_cast<int>(code));
        }
        if (!ok) return 0;
        m_stack.push_back(&slot);
        return 1;
    }

    // Concat and Format take any number of arguments, each as its evaluation left it,
    // failed or not.
    using AllArgumentsFunction = bool (*)(CValue&, const std::vector<CValue*>&, std::string&);
    int RunWithAllArguments(CFormulaCode& item, CValue& slot, AllArgumentsFunction function) {
        std::array<CValue, CChannelSpecifier::kMaxArguments> arguments;
        std::vector<CValue*> present;
        for (int i = 0; i < CChannelSpecifier::kMaxArguments; ++i) {
            if (item.GetReference().GetList(i, 0).empty()) break;
            std::string ignored;
            EvaluateArgument(item, i, arguments[static_cast<size_t>(i)], &ignored);
            present.push_back(&arguments[static_cast<size_t>(i)]);
        }
        if (!function(slot, present, ErrorText())) return 0;
        m_stack.push_back(&slot);
        return 1;
    }

    // Evaluate(text): the text is compiled and run in the same scope, without input.
    bool RunEvaluate(CValue& argument, CValue& slot) {
        if (t_evaluateNesting >= kMaxEvaluateNesting) return FailWithText(kEvaluateTooDeep, m_error);
        CFormulaList compiled;
        std::string& error = ErrorText();
        if (!CompileExpression(argument.GetString(), compiled, error)) return false;
        ++t_evaluateNesting;
        const int ok = EvaluateFormula(&compiled, nullptr, slot, &m_scope, m_error);
        --t_evaluateNesting;
        DeleteFormulaItems(compiled);
        return ok != 0;
    }

    int RunOperator(CFormulaCode& item, CValue& slot) {
        const uint32_t code = item.GetCode();
        const size_t needed = code > kLastTwoOperandCode ? 1 : code > kLastThreeOperandCode ? 2 : 3;
        if (m_stack.size() < needed) return Fail(kIdsNotEnoughOperands, m_error);
        // The deepest value is the first operand.
        CValue* operands[3] = {nullptr, nullptr, nullptr};
        for (size_t i = needed; i-- > 0;) {
            operands[i] = m_stack.back();
            m_stack.pop_back();
        }
        bool ok = false;
        if (needed == 1)
            ok = slot.ApplyUnaryFunction(*operands[0], static_cast<int>(code), ErrorText());
        else if (needed == 2)
            ok = slot.ApplyBinaryFunction(*operands[0], *operands[1], static_cast<int>(code), ErrorText());
        else
            ok = ApplyThreeOperandFunction(slot, *operands[0], *operands[1], *operands[2],
                                           static_cast<int>(code), ErrorText());
        if (!ok) return 0;
        m_stack.push_back(&slot);
        return 1;
    }

    int RunLibraryFunction(CFormulaCode& item, CValue& slot) {
        CChannelSpecifier& reference = item.GetReference();
        reference.SetSegmentIndex(0);
        std::array<CValue, KV_USER_FUNCTION_MAX_ARGUMENTS> arguments;
        CDllArguments records;
        for (int i = 0; i < KV_USER_FUNCTION_MAX_ARGUMENTS; ++i) {
            if (reference.GetList(i, 0).empty()) break;
            CValue& argument = arguments[static_cast<size_t>(i)];
            if (!EvaluateArgument(item, i, argument, m_error)) return 0;
            records.Add(argument);
        }
        // An item whose library is gone (a loaded expression whose function no library
        // offers now) has no entry to call.
        const UserFunctionEntry entry = item.GetLibraryEntry();
        if (!entry) return Fail(kIdsOperatorNotFound, m_error);

        SDllResult result;
        const int32_t answer = entry(static_cast<int32_t>(item.GetLibraryIndex()), &result.record,
                                     records.Count(), records.Records());
        // A failing library leaves no message of its own; what it put into the result
        // record is released all the same.
        if (!answer) return 0;
        ValueFromDllData(result.record, slot);
        m_stack.push_back(&slot);
        return 1;
    }

    int RunSubset(CFormulaCode& item, CValue& slot) {
        if (m_stack.empty()) return Fail(kIdsNothingToSubset, m_error);
        CChannelSpecifier& reference = item.GetReference();
        double bounds[3][2];
        for (int d = 0; d < CChannelSpecifier::kMaxDimensions; ++d) {
            for (int j = 0; j < 2; ++j) {
                std::string message;
                bounds[d][j] = reference.GetIndexRange(d, j, m_input, &m_scope, &message);
                if (!message.empty()) {
                    if (m_error) *m_error = message;
                    return 0;
                }
            }
        }
        m_stack.back()->Subset(bounds[0][0], bounds[0][1], bounds[1][0], bounds[1][1], bounds[2][0],
                               bounds[2][1], &slot);
        if (slot.GetNumRows() == 0) return 0;
        m_stack.back() = &slot;
        return 1;
    }

    CFormulaList& m_list;
    CValue* m_input;
    CDocExposer& m_scope;
    std::string* m_error;
    std::string m_scratch;
    // One result slot per item; the stack points into them.
    std::unique_ptr<CValue[]> m_slots;
    std::vector<CValue*> m_stack;
};

// Runs the list in a scope made for this one evaluation. A pointer result must not keep
// that scope, which dies on return: it is left without one (the document's).
int EvaluateInTemporaryScope(CFormulaList* list, CValue* input, CValue& result, CDocExposer& scope,
                             std::string* error) {
    const int ok = EvaluateFormula(list, input, result, &scope, error);
    if (ok && result.GetPointerScope() == &scope) result.SetPointerScope(nullptr);
    return ok;
}

} // namespace

int EvaluateFormula(CFormulaList* list, CValue* input, CValue& result, CDocExposer* scope,
                    std::string* error) {
    if (!scope) {
        CDocExposer temporary;
        return EvaluateInTemporaryScope(list, input, result, temporary, error);
    }
    if (!list) return Fail(kIdsNoFormula, error);
    if (list->empty()) return 0;
    CEvaluation evaluation(*list, input, *scope, error);
    return evaluation.Run(result);
}

int EvaluateFormulaInDocument(CFormulaList* list, CValue* input, CValue& result, std::string* error) {
    CDocExposer scope;
    return EvaluateInTemporaryScope(list, input, result, scope, error);
}

int EvaluateFormulaSealed(CFormulaList* list, CValue* input, CValue& result, double number,
                          std::string* error) {
    CSealedScope scope(number);
    return EvaluateInTemporaryScope(list, input, result, scope, error);
}
