#pragma once
#include <cstdint>
#include <string>

#include <atomic>

#include "expr/formula_list.h"
#include "expr/value.h"

class CChannelSpecifier;
class CDocExposer;

// The expression evaluator: runs a compiled list once, in order, on a stack of values
// and produces one value. Names resolve at evaluation time: first the global constants,
// then a leading "." as a member of the value on top of the stack, then the scope's
// outer-member lookup (a plain scope forwards to the document).
//
// Every function returns 1 with the result set, or 0 with the message in the error text
// when one is given. Some failures set no message and leave the error text as it was:
// an empty list, a library function that fails, a subset with no rows.
//
// Nothing outlives a call. The compiled list is not changed except that its references
// get their scope object and current segment set, so one list must not be evaluated by
// two threads at the same time. What the list learns while it is evaluated (its frame,
// bound names, a number program with the document channel rows it names) is kept on it
// and checked again at each evaluation, so that a warm list answers exactly what a
// freshly compiled one would.

// A scope that tells where the value of a name lives, so that a compiled reference reads
// it there on later evaluations instead of asking the scope again. A scope derives from
// it beside CDocExposer. BindName answers null for a name it does not bind; that name is
// then resolved through GetOuterMember every time. A bound value stays where it is, keeps
// meaning that name and is written by no other thread while the binding generation
// stays the same: the scope changes the generation before it moves, drops or renames a
// bound value. The global constants still come first.
class CBindingScope {
public:
    virtual ~CBindingScope() = default;
    virtual const CValue* BindName(const CChannelSpecifier& reference) = 0;
    virtual uint64_t GetBindingGeneration() const = 0;
};

// A binding generation no scope has had before: a scope takes one when it is made and
// each time its bound values change, so that a binding made in one scope object never
// passes for one made in another that lies at the same address later.
uint64_t NewBindingGeneration();

// The input stands for "Value" (none: "Value" fails). No scope: a fresh, empty
// document scope.
int EvaluateFormula(CFormulaList* list, CValue* input, CValue& result, CDocExposer* scope,
                    std::string* error);

// One plain number as a warm number program leaves it: its time when it has one and its
// add count.
struct SNumberResult {
    double number = 0;
    uint32_t addCount = 0;
    bool hasTime = false;
    double time = 0;
};
// Runs the list's warm number program in the scope when it still holds, with the result
// EvaluateFormula would give; false, with nothing done, when the list must go through
// EvaluateFormula (no program yet, or one that no longer holds or gave up).
bool EvaluateNumberProgram(CFormulaList& list, CDocExposer& scope, SNumberResult& result);

struct SFormulaRuntime;
struct SNumberStep;

// The operators a number program runs in place, in the order of their program steps.
enum class EInPlaceOperator : uint8_t {
    kAdd,
    kSubtract,
    kMultiply,
    kDivide,
    kLess,
    kGreater,
    kGreaterEqual,
    kLessEqual,
    kEqual,
    kNotEqual
};

// What an operator in place gives, as the operators' number rules answer (NaN operands
// included: a comparison with NaN holds only for "!=", and ">" and ">=" are the negations
// of "<=" and "<").
__attribute__((always_inline)) inline double ApplyInPlaceOperator(EInPlaceOperator op, double a, double b) {
    switch (op) {
    case EInPlaceOperator::kAdd: return a + b;
    case EInPlaceOperator::kSubtract: return a - b;
    case EInPlaceOperator::kMultiply: return a * b;
    case EInPlaceOperator::kDivide: return a / b;
    case EInPlaceOperator::kLess: return a < b ? 1.0 : 0.0;
    case EInPlaceOperator::kGreater: return !(a <= b) ? 1.0 : 0.0;
    case EInPlaceOperator::kGreaterEqual: return !(a < b) ? 1.0 : 0.0;
    case EInPlaceOperator::kLessEqual: return a <= b ? 1.0 : 0.0;
    case EInPlaceOperator::kEqual: return a == b ? 1.0 : 0.0;
    case EInPlaceOperator::kNotEqual: return a != b ? 1.0 : 0.0;
    }
    return 0;
}

// What a caller that runs one list again and again (a script statement) keeps to reach
// the list's warm number program of operators in place directly: the list's frame, the
// program's steps and the stamp and generations they held for. Each use checks them
// against the program, so a program made again, a frame in use, a new binding generation
// or changed constants send the run the long way, which takes the handle again. It is
// valid only for the list it was used with, while that list is neither changed nor
// deleted: a caller that changes its list must Clear the handle.
//
// A short program (one or two operands, each a bound value or a constant, and at most one
// operator in place: "x + i", "i + 1", "i < n") is also kept in the handle itself, decided
// once when the handle is taken, and RunShort runs it inline in the caller without a
// call or a walk over the steps.
class CWarmProgram {
public:
    CWarmProgram() = default;
    CWarmProgram(const CWarmProgram&) = delete;
    CWarmProgram& operator=(const CWarmProgram&) = delete;
    void Clear() {
        m_runtime = nullptr;
        m_operandCount = 0;
    }

    // Runs the short program the handle holds when it still holds for the binder at
    // `generation` and for the constants' name generation `constants`: true with the
    // result EvaluateNumberProgram would give; false (the result left undefined) when the
    // caller must call EvaluateNumberProgram (no short program, a stale handle, an operand
    // that is no plain number now). `plain` (when not null) is a value the caller knows to
    // hold one plain number (it has just written one over it), which is not checked again;
    // with `allPlain` the caller knows that of every bound operand.
    __attribute__((always_inline)) bool RunShort(const CBindingScope& binder, uint64_t generation,
                                                 uint64_t constants, SNumberResult& result,
                                                 const CValue* plain = nullptr, bool allPlain = false) const {
        if (m_operandCount == 0 || m_binder != &binder || m_bindingGeneration != generation ||
            m_constantsGeneration != constants || *m_programStamp != m_stamp ||
            m_busy->load(std::memory_order_acquire))
            return false;
        // As the program's bound steps read them: the result takes the second operand's
        // time when it has one, else the first's, and the second operand's add count.
        double first = m_firstOperand.number;
        double second = m_secondOperand.number;
        result.addCount = 0;
        result.hasTime = false;
        result.time = 0;
        if (const CValue* value = m_secondOperand.bound) {
            if (!allPlain && value != plain && !value->IsPlainNumber()) return false;
            second = value->Numbers()[0];
            result.addCount = value->GetAddCount();
            if (!value->Times().empty()) {
                result.hasTime = true;
                result.time = value->Times()[0];
            }
        }
        if (const CValue* value = m_firstOperand.bound) {
            if (!allPlain && value != plain && !value->IsPlainNumber()) return false;
            first = value->Numbers()[0];
            if (!result.hasTime && !value->Times().empty()) {
                result.hasTime = true;
                result.time = value->Times()[0];
            }
        }
        result.number = m_operandCount == 1 ? second : ApplyInPlaceOperator(m_operator, first, second);
        return true;
    }

    // Whether the short program reads `value` as a bound operand; after RunShort answered,
    // it was one plain number then.
    bool ReadsBound(const CValue* value) const {
        return m_firstOperand.bound == value || m_secondOperand.bound == value;
    }

private:
    friend bool EvaluateNumberProgram(CFormulaList&, const CBindingScope&, uint64_t, SNumberResult&, CWarmProgram&);
    // An operand of the short program: a bound value read in place, or (null) the
    // constant `number`.
    struct SShortOperand {
        const CValue* bound = nullptr;
        double number = 0;
    };
    // Keeps the program's steps as the short program when they make one (else none).
    void TakeShortForm(const SNumberStep* steps, size_t count);

    SFormulaRuntime* m_runtime = nullptr; // null: empty
    const SNumberStep* m_first = nullptr;
    const SNumberStep* m_last = nullptr;
    const CBindingScope* m_binder = nullptr;
    uint64_t m_bindingGeneration = 0;
    uint64_t m_constantsGeneration = 0;
    uint64_t m_stamp = 0;
    // The short program (none while m_operandCount is 0; a program of one operand has it
    // second), and where the runtime keeps the program's stamp and its in-use flag.
    uint8_t m_operandCount = 0;
    EInPlaceOperator m_operator = EInPlaceOperator::kAdd;
    SShortOperand m_firstOperand;
    SShortOperand m_secondOperand;
    const uint64_t* m_programStamp = nullptr;
    const std::atomic<bool>* m_busy = nullptr;
};

// The same in a scope whose binding interface and current binding generation the caller
// already knows (a script frame, on each statement): no look-up of the scope's type and
// no call to ask its generation; the handle is the caller's for this list.
bool EvaluateNumberProgram(CFormulaList& list, const CBindingScope& binder, uint64_t generation,
                           SNumberResult& result, CWarmProgram& warm);

// With a fresh, empty document scope: every name resolves through the document.
int EvaluateFormulaInDocument(CFormulaList* list, CValue* input, CValue& result, std::string* error);

// With a scope whose outer-member lookup always fails: only the global constants and the
// expression's own values are reachable; other names fail without a message. The
// number is kept in the scope and read by nothing.
int EvaluateFormulaSealed(CFormulaList* list, CValue* input, CValue& result, double number,
                          std::string* error);
