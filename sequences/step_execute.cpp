// What each statement step does to its frame when the statement loop runs it.
#include <memory>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/object_registry.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "devices/data_acquire.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/formula_code.h"
#include "expr/global_constants.h"
#include "expr/vocabulary.h"
#include "expr/value.h"
#include "platform/thread.h"
#include "scripting/variable.h"
#include "sequences/sequence_function.h"
#include "sequences/steps.h"

namespace {

// "C1000 Channel or function not found"
constexpr int kIdsNotFound = 8090;
constexpr const char* kRunaway = "Unknown error in function (possibly runaway recursion?)";
constexpr const char* kUnknownLatchMode = "Unknown latch mode (use Mean, Min, Max or Sum)";
constexpr const char* kPrintError = "? Err: ";
constexpr const char* kUserError = "User Specified Error";

// Print line colours (0x00BBGGRR).
constexpr double kColorText = 32768;     // green: texts and "? Err: " lines
constexpr double kColorWhite = 16777215; // other values on a black background
constexpr double kColorDark = 65536;     // other values

// Latch modes of the channel list.
constexpr uint32_t kLatchMean = 134;
constexpr uint32_t kLatchMin = 135;
constexpr uint32_t kLatchMax = 136;
constexpr uint32_t kLatchSum = 137;

// A call used as a statement.
constexpr uint32_t kCallStatement = 1;

void Advance(CSequenceFunction* frame) { ++frame->m_nStep; }
void Leave(CSequenceFunction* frame) { frame->m_nStep = CSequenceFunction::kLeave; }

bool HasDocument() { return CControlDoc::Published() != nullptr; }

// Compiles the expression when it has no compiled form; false with the compiler's
// message pending in the frame.
bool Compile(CStepExpression& step, CSequenceFunction* frame) {
    if (!step.m_arCode.empty()) return true;
    return CompileExpression(step.m_strExpression, step.m_arCode, frame->m_strError) != 0;
}

// Evaluates in the frame's scope; false with the message (if any) pending.
bool Evaluate(CFormulaList& code, CSequenceFunction* frame, CValue& result) {
    return EvaluateFormula(&code, nullptr, result, frame, &frame->m_strError) != 0;
}

bool Holds(CValue& value) { return value.GetNumber() != 0; }

// The frame's binding generation, asked without a virtual call (the frame's type is
// known here).
uint64_t BindingGeneration(const CSequenceFunction* frame) {
    return frame->CSequenceFunction::GetBindingGeneration();
}

// The global constants' name generation, read without a call (the table lives until the
// program exits).
__attribute__((always_inline)) inline uint64_t ConstantsGeneration() {
    static const CVariableList& constants = GetGlobalConstants();
    return constants.GetNameGeneration();
}

// Runs the expression's warm number program in the frame at its binding generation now
// (a short one inline); false when the expression must be evaluated the general way.
__attribute__((always_inline)) inline bool EvaluateWarm(CStepExpression& step, CSequenceFunction* frame,
                                                        uint64_t generation, SNumberResult& number) {
    return step.m_Warm.RunShort(*frame, generation, ConstantsGeneration(), number) ||
           EvaluateNumberProgram(step.m_arCode, *frame, generation, number, step.m_Warm);
}

__attribute__((noinline)) bool TestEvaluated(CStepExpression& step, CSequenceFunction* frame) {
    return Evaluate(step.m_arCode, frame, step.m_Value) && Holds(step.m_Value);
}

// Evaluates a condition: true when it holds, false also when it fails (the message
// pending). A warm number program answers here without filling the step's value; the
// general road is out of line.
__attribute__((always_inline)) inline bool Test(CStepExpression& step, CSequenceFunction* frame) {
    SNumberResult number;
    if (EvaluateWarm(step, frame, BindingGeneration(frame), number)) return number.number != 0;
    return TestEvaluated(step, frame);
}

// Assigns through the frame's name lookup; an assignment that nothing takes fails.
void AssignThroughFrame(CChannelSpecifier& target, CValue& value, CSequenceFunction* frame) {
    target.SetContextObject(frame);
    if (!frame->SetOuterMember(target, value, frame->m_strError) && frame->m_strError.empty())
        SetErrorTextFromResource(kIdsNotFound, frame->m_strError);
}

// A plain Private number variable is written in place while the frame's names stay: the
// target is bound again when they changed since it was bound (the frame's binding
// generation now is `generation`).
void BindTarget(CStepSetChannel& step, CSequenceFunction* frame, uint64_t generation) {
    if (generation != step.m_nTargetGeneration) {
        step.m_pTarget = frame->BindVariable(step.m_Channel);
        step.m_pTargetValue = step.m_pTarget ? step.m_pTarget->StoredValue() : nullptr;
        step.m_nTargetGeneration = generation;
    }
}

} // namespace

void CStepBase::Execute(CSequenceFunction*) {}

// --- Assignment and calls ----------------------------------------------------------------

namespace {

// A warm program's number in a value, as the general road leaves it there (`time` null:
// none).
void StoreWarmNumber(const SNumberResult& number, const double* time, CValue& value) {
    value.SetSingleNumber(number.number, time);
    value.SetPointerScope(nullptr);
    value.SetAddCount(number.addCount);
}

// The number of a warm program goes to a bound variable without passing through the
// step's value (the program calls nothing, so the names stay), with the clock's time when
// it has none; a name that binds no variable, or a variable that refuses the number,
// takes it through the step's value and the frame's name lookup.
__attribute__((noinline)) void AssignWarmNumber(CStepSetChannel& step, CSequenceFunction* frame,
                                                const SNumberResult& number, uint64_t generation) {
    BindTarget(step, frame, generation);
    CValue& value = step.m_Value;
    if (step.m_pTarget) {
        const double time = number.hasTime ? number.time : GetClockTime();
        if (step.m_pTarget->AssignNumber(number.number, time, number.addCount)) return Advance(frame);
        StoreWarmNumber(number, &time, value);
    } else {
        StoreWarmNumber(number, number.hasTime ? &number.time : nullptr, value);
    }
    AssignThroughFrame(step.m_Channel, value, frame);
    Advance(frame);
}

// A call's value keeps buffers of at most this many elements from one call to the next.
constexpr size_t kKeptCallElements = 4096;

// The empty value a call's result starts as.
void ResetValue(CValue& value) {
    value.Clear();
    value.SetPointerScope(nullptr);
    value.SetAddCount(0);
}

// Whether the statement's compiled expression is one call reference of a plain name with
// arguments ("f(a, b)"): then it keeps a warm handle for each argument list. False while
// the reference is not parsed yet (nothing decided).
bool DecideCall(CStepSetChannel& step) {
    const CFormulaList& code = step.m_arCode;
    if (code.size() != 1 || code[0]->GetKind() != kItemReference) {
        step.m_nCall = 0;
        return false;
    }
    const CChannelSpecifier& call = code[0]->GetReference();
    if (!call.IsParsed()) return false;
    size_t count = 0;
    while (count < CSequenceFunction::kMaxArguments && !call.GetList(static_cast<int>(count), 0).empty()) ++count;
    const bool shape = count > 0 && call.GetSegmentCount() == 1 && call.GetTrailingItems().empty() &&
                       !call.SegmentAt(0).empty() && call.SegmentAt(0)[0] != '.';
    step.m_nCall = shape ? 1 : 0;
    if (!shape) return false;
    step.m_pCallArguments = std::make_unique<CWarmProgram[]>(count);
    step.m_nCallArguments = count;
    return true;
}

// The value the expression gave (in the step's value) goes to a bound variable when it is a
// plain number, else through the frame's name lookup.
void AssignValue(CStepSetChannel& step, CSequenceFunction* frame) {
    BindTarget(step, frame, BindingGeneration(frame));
    if (step.m_pTarget && step.m_pTarget->AssignPlainNumber(step.m_Value)) return Advance(frame);
    // Any other value but a pointer (which changes the frame's bindings) goes to the bound
    // variable as the assignment by its name would give it to that variable.
    if (step.m_pTarget && step.m_Value.GetKind() != 1)
        step.m_pTarget->Assign(step.m_Value, frame->m_strError, false);
    else
        AssignThroughFrame(step.m_Channel, step.m_Value, frame);
    Advance(frame);
}

// The general road: the expression (compiled on first use; none assigns 0) evaluated into
// the step's value, which goes to a bound variable when it is a plain number, else
// through the frame's name lookup.
__attribute__((noinline)) void AssignEvaluated(CStepSetChannel& step, CSequenceFunction* frame) {
    if (step.m_strExpression.empty()) {
        step.m_Value.SetNumber(0);
    } else {
        if (!Compile(step, frame)) return Advance(frame);
        if (!Evaluate(step.m_arCode, frame, step.m_Value)) return Advance(frame);
    }
    AssignValue(step, frame);
}

// "x = f(a)", f one of the running sequence's user functions that this run called from here
// before: the frame calls it for a number, without the evaluator. What the expression's
// evaluation would give is assigned as AssignEvaluated assigns it: a warm number with its
// time goes straight to the bound variable. False, with nothing done, when the statement
// must take the general road.
__attribute__((noinline)) bool AssignCall(CStepSetChannel& step, CSequenceFunction* frame) {
    if (step.m_nCall < 0 && !DecideCall(step)) return false;
    if (step.m_nCall == 0) return false;
    CChannelSpecifier& call = step.m_arCode[0]->GetReference();
    // The global constants come first.
    const uint64_t constants = ConstantsGeneration();
    if (step.m_nCallConstants != constants) {
        if (GetGlobalConstants().HasVariable(call.SegmentAt(0))) return false;
        step.m_nCallConstants = constants;
    }
    call.SetContextObject(frame);
    call.SetSegmentIndex(0);
    SNumberCall request;
    request.caller = frame;
    request.argumentPrograms = step.m_pCallArguments.get();
    request.argumentProgramCount = step.m_nCallArguments;
    request.everyArgument = true; // DecideCall made one for each list
    request.outside = &step.m_CallOutside;
    request.keptFrame = &step.m_pCallFrame;
    CValue& value = step.m_CallValue;
    const int answer = frame->CallForNumber(call, request, value, frame->m_strError);
    if (answer < 0) return false;
    if (answer == 0) {
        Advance(frame);
        return true;
    }
    if (request.returned == SNumberCall::kNumber) {
        const SNumberResult& number = request.number;
        BindTarget(step, frame, BindingGeneration(frame));
        if (step.m_pTarget && number.hasTime &&
            step.m_pTarget->AssignNumber(number.number, number.time, number.addCount)) {
            Advance(frame);
            return true;
        }
        StoreWarmNumber(number, number.hasTime ? &number.time : nullptr, step.m_Value);
    } else {
        // Nothing returned: the empty value a call's result starts as.
        if (request.returned == SNumberCall::kNothing) ResetValue(value);
        step.m_Value.TakeContents(value);
        // The call's value keeps no object alive, and no large buffer.
        if (value.HasHandles() || value.GetPointerScope() || value.Numbers().capacity() > kKeptCallElements ||
            value.Times().capacity() > kKeptCallElements || value.Texts().capacity() > kKeptCallElements) {
            std::destroy_at(&value);
            std::construct_at(&value);
        }
    }
    AssignValue(step, frame);
    return true;
}

// A reference that is one plain name: no subset, call or continuation.
bool IsPlainReference(const CChannelSpecifier& reference) {
    return IsPlainName(reference) && !reference.SegmentAt(0).empty() && reference.SegmentAt(0)[0] != '.';
}

// An operand of a join: a plain name or a text constant.
bool IsJoinOperand(const CFormulaCode& item) {
    if (item.GetKind() == kItemReference) return IsPlainReference(item.GetReference());
    if (item.GetKind() != kItemConstant || item.IsDateLiteral()) return false;
    const CValue& constant = item.GetConstant();
    if (!constant.IsString() || constant.GetRows() == 0) return false;
    // A text that names a translation ("@key") is looked up at every evaluation.
    for (const std::string& text : constant.Texts())
        if (!text.empty() && text[0] == '@') return false;
    return true;
}

// "x + y", each a plain name or a text constant, assigned to a plain name.
bool IsJoinShape(CStepSetChannel& step) {
    const CFormulaList& code = step.m_arCode;
    return code.size() == 3 && IsJoinOperand(*code[0]) && IsJoinOperand(*code[1]) &&
           code[2]->GetKind() == kItemOperator && code[2]->GetCode() == kCodePlus && IsPlainReference(step.m_Channel);
}

// The value an operand of a join reads: a constant's own, or the Private variable a name
// binds to at the step's binding generation (null: none, the general road reads it).
const CValue* JoinOperand(CStepSetChannel& step, size_t k) {
    const CFormulaCode& item = *step.m_arCode[k];
    return item.GetKind() == kItemConstant ? &item.GetConstant() : step.m_pJoinOperands[k];
}

// "s = a + b" (a, b each a plain name or a text constant) for a Private text variable:
// the joined text is written into the variable's own storage instead of copying both
// operands, making a new text and copying it twice more; "s = s + x" grows in place. The
// operands' names must read the frame's Private variables: they are no global constants
// (those are read first).
bool JoinInPlace(CStepSetChannel& step, CSequenceFunction* frame) {
    if (step.m_nJoin < 0) step.m_nJoin = IsJoinShape(step) ? 1 : 0;
    if (step.m_nJoin == 0) return false;
    const uint64_t generation = BindingGeneration(frame);
    BindTarget(step, frame, generation);
    // A number variable refuses the join (JoinText): "x = x + i" goes the number road at once.
    if (!step.m_pTarget || !step.m_pTarget->IsText()) return false;
    if (step.m_nJoinGeneration != generation) {
        for (size_t k = 0; k < 2; ++k) {
            const CFormulaCode& item = *step.m_arCode[k];
            step.m_pJoinOperands[k] = item.GetKind() == kItemReference ? frame->BindName(item.GetReference()) : nullptr;
        }
        step.m_nJoinGeneration = generation;
    }
    const CValue* first = JoinOperand(step, 0);
    const CValue* second = JoinOperand(step, 1);
    if (!first || !second) return false;
    CVariableList& constants = GetGlobalConstants();
    const uint64_t constantsGeneration = constants.GetNameGeneration();
    if (step.m_nJoinConstants != constantsGeneration) {
        for (size_t k = 0; k < 2; ++k) {
            const CFormulaCode& item = *step.m_arCode[k];
            if (item.GetKind() == kItemReference && constants.HasVariable(item.GetReference().SegmentAt(0)))
                return false;
        }
        step.m_nJoinConstants = constantsGeneration;
    }
    return step.m_pTarget->JoinText(*first, *second);
}

} // namespace

namespace {

// Every road of an assignment but the short one: the join in place, a warm program of any
// length (its number to the bound variable with the number's own time, else out of line),
// and the general evaluation.
__attribute__((noinline)) void AssignOtherwise(CStepSetChannel& step, CSequenceFunction* frame, uint64_t generation) {
    if (!step.m_arCode.empty()) {
        if (step.m_nCall != 0 && AssignCall(step, frame)) return;
        if (step.m_nJoin > 0 && JoinInPlace(step, frame)) return Advance(frame);
        SNumberResult number;
        if (EvaluateWarm(step, frame, generation, number)) {
            if (generation == step.m_nTargetGeneration && step.m_pTarget && number.hasTime &&
                step.m_pTarget->AssignNumber(number.number, number.time, number.addCount))
                return Advance(frame);
            return AssignWarmNumber(step, frame, number, generation);
        }
        if (step.m_nJoin < 0 && JoinInPlace(step, frame)) return Advance(frame);
    }
    AssignEvaluated(step, frame);
}

} // namespace

namespace {

// The hot road of a script loop: a short warm program whose number, with its own time,
// goes to the number variable the target bound at this binding generation (such a target
// refuses the join anyway); when the program read that variable too ("x = x + i"), it was
// a plain number then and only its number and time are written over. False, with nothing
// done, when the assignment must take another road. `constants` is the global constants'
// name generation now; `plain` (may be null) is a value known to hold one plain number, and
// `allPlain` tells that of every operand (see CWarmProgram::RunShort); `written` becomes the value
// written over (it holds one plain number now), or null when the number was assigned.
__attribute__((always_inline)) inline bool AssignShort(CStepSetChannel& step, CSequenceFunction* frame,
                                                       uint64_t generation, uint64_t constants,
                                                       const CValue* plain, bool allPlain,
                                                       const CValue*& written) {
    SNumberResult number;
    if (generation != step.m_nTargetGeneration || !step.m_pTarget ||
        !step.m_Warm.RunShort(*frame, generation, constants, number, plain, allPlain) || !number.hasTime)
        return false;
    if (step.m_Warm.ReadsBound(step.m_pTargetValue)) {
        if (!step.m_pTarget->OverwritePlainNumber(number.number, number.time, number.addCount)) return false;
        written = step.m_pTargetValue;
        return true;
    }
    written = nullptr;
    return step.m_pTarget->AssignNumber(number.number, number.time, number.addCount);
}

// The assignment: its short road inline, everything else out of line. (A variable that
// refuses the number here refuses it again there and takes it through the frame.) The
// answer is the value the short road wrote over, else null.
__attribute__((always_inline)) inline const CValue* Assign(CStepSetChannel& step, CSequenceFunction* frame) {
    if (!HasDocument()) {
        Leave(frame);
        return nullptr;
    }
    const uint64_t generation = BindingGeneration(frame);
    const CValue* written = nullptr;
    if (AssignShort(step, frame, generation, ConstantsGeneration(), nullptr, false, written)) {
        Advance(frame);
        return written;
    }
    AssignOtherwise(step, frame, generation);
    return nullptr;
}

} // namespace

__attribute__((flatten)) void CStepSetChannel::Execute(CSequenceFunction* frame) { Assign(*this, frame); }

void CStepFunction::Execute(CSequenceFunction* frame) {
    try {
        m_Call.SetCallFlag(kCallStatement);
        m_Call.SetContextObject(frame);
        m_Call.SetSegmentIndex(0);
        CValue value;
        if (!frame->GetOuterMember(m_Call, value, frame->m_strError) && frame->m_strError.empty())
            SetErrorTextFromResource(kIdsNotFound, frame->m_strError);
        if (value.HasHandles() && frame->m_strError.empty()) {
            // The call goes on into the object the result refers to.
            CFormulaList rest;
            CopyFormulaItems(m_Call.GetTrailingItems(), rest);
            CChannelSpecifier continuation;
            continuation.SetFromFormulaCode(rest);
            DeleteFormulaItems(rest);
            continuation.SetCallFlag(kCallStatement);
            continuation.SetContextObject(frame);
            CValue result;
            CObjectRegistry::GetValue(value.GetFirstHandle(), continuation, result, frame->m_strError);
        }
        Advance(frame);
    } catch (const std::bad_alloc&) {
        frame->m_strError = OutOfMemoryText();
        Advance(frame);
    } catch (...) {
        frame->m_strError = kRunaway;
        Leave(frame);
    }
}

void CStepDeclare::Execute(CSequenceFunction* frame) {
    if (!m_bTargetSet) {
        std::string text;
        switch (m_nScope) {
        case kPrivate: text = "declareprivate." + m_strName; break;
        case kLocal: text = (m_bPersist ? "declarepersist." : "declarelocal.") + m_strName; break;
        case kGlobal: text = "declareglobal." + m_strName; break;
        case kDefine: text = "declaredefine." + m_strName; break;
        case kStatic: text = "declarestatic." + m_strName; break;
        default: break; // a module declaration builds no text
        }
        if (m_bString) text = "string" + text;
        m_Target.SetText(text);
        m_bTargetSet = true;
    }
    m_Value.Clear();
    if (!m_strInitial.empty()) {
        std::string ignored;
        if (m_arCode.empty()) CompileExpression(m_strInitial, m_arCode, ignored);
        if (!m_arCode.empty()) EvaluateFormula(&m_arCode, nullptr, m_Value, frame, &frame->m_strError);
    }
    m_Target.SetContextObject(frame);
    frame->SetOuterMember(m_Target, m_Value, frame->m_strError);
    Advance(frame);
}

void CStepPrint::Execute(CSequenceFunction* frame) {
    if (!GetSequencePrint()) return Advance(frame);
    if (!HasDocument()) return Leave(frame);
    if (!m_strExpression.empty()) {
        if (m_arCode.empty()) {
            std::string error;
            if (!CompileExpression(m_strExpression, m_arCode, error)) {
                PostAlertText(kPrintError + error, kColorText, 0);
                return Advance(frame);
            }
        }
        CValue value;
        if (Evaluate(m_arCode, frame, value)) {
            const double color = value.IsString() ? kColorText : m_bWhiteOnBlack ? kColorWhite : kColorDark;
            PostAlertText(value.FormatDisplay(-1, 10000), color, 0);
        }
    }
    Advance(frame);
}

// --- Branches and loops ---------------------------------------------------------------------

void CStepBlockIf::Execute(CSequenceFunction* frame) {
    if (!Compile(*this, frame)) return Advance(frame);
    if (Test(*this, frame)) return Advance(frame);
    frame->m_nStep = (m_nElse >= 0 ? m_nElse : m_nEndIf) + 1;
}

void CStepElse::Execute(CSequenceFunction* frame) { frame->m_nStep = m_nEndIf + 1; }

void CStepEndIf::Execute(CSequenceFunction* frame) { Advance(frame); }

void CStepWhile::Execute(CSequenceFunction* frame) {
    if (!Compile(*this, frame)) {
        frame->m_nStep = m_nEnd + 1;
        return;
    }
    if (Test(*this, frame)) return Advance(frame);
    frame->m_nStep = m_nEnd + 1;
}

void CStepEndWhile::Execute(CSequenceFunction* frame) { frame->m_nStep = m_nWhile; }

// The increment and the condition run as one step: an increment that is an assignment
// runs without a virtual call, and when it wrote its number over the counter in place
// ("i++"), the condition reads the counter without checking again that it holds one plain
// number.
__attribute__((flatten)) void CStepFor::Execute(CSequenceFunction* frame) {
    if (!Compile(*this, frame)) {
        frame->m_nStep = m_nEnd + 1;
        return;
    }
    const int32_t step = frame->m_nStep;
    CStepBase* part = m_bInit == 1 ? m_pInit : m_bInit == 0 ? m_pIncrement : nullptr;
    const CValue* written = nullptr;
    if (part && part == m_pAssignment)
        written = Assign(*m_pAssignment, frame);
    else if (part)
        part->Execute(frame);
    frame->m_nStep = step;
    m_bInit = 0;
    SNumberResult number;
    const bool holds = m_Warm.RunShort(*frame, BindingGeneration(frame), ConstantsGeneration(), number, written)
                           ? number.number != 0
                           : Test(*this, frame);
    if (holds) return Advance(frame);
    frame->m_nStep = m_nEnd + 1;
    m_bInit = 1;
}

namespace {

// The next passes of a for loop run by its endfor, as far as their steps take their short
// roads, which neither fail, call, wait nor change the frame's names: each pass's
// increment and test, then the first body steps that are assignments, each after the run
// flag and with its line published as the statement loop would. After a whole pass the
// endfor stands again: when the run lets it, it runs the next pass itself (after the run
// flag, with its own line published), else the statement loop comes back to it. The frame
// goes on where the first step that needs the statement loop stands (the for itself when
// its increment cannot take the short road; a for whose increment ran then only tests),
// or after the loop when the test fails.
__attribute__((always_inline)) inline void RunNextPasses(CStepEndFor& close, CSequenceFunction* frame) {
    CStepFor& loop = *close.m_pFor;
    if (!loop.m_pAssignment) return;
    CStepSetChannel& increment = *loop.m_pAssignment;
    SRunControl& control = frame->Control();
    const uint64_t generation = BindingGeneration(frame);
    const int32_t first = close.m_nFor + 1;
    const int32_t last = first + close.m_nFoldBody;
    const int32_t end = loop.m_nEnd;
    // Every value the pass reads was found to hold one plain number when the pass before
    // read it, and every step since wrote only a number over such a value (a step takes
    // the same road on each pass, or the passes end here): none is checked again.
    bool allPlain = false;
    for (;;) {
        if (!HasDocument()) return;
        const uint64_t constants = ConstantsGeneration();
        const CValue* plain = nullptr;
        if (!AssignShort(increment, frame, generation, constants, nullptr, allPlain, plain)) return;
        bool overwrites = plain != nullptr; // every step of the pass wrote over a plain number
        SNumberResult number;
        if (!loop.m_Warm.RunShort(*frame, generation, constants, number, plain, allPlain)) {
            loop.m_bInit = 2;
            return;
        }
        if (number.number == 0) {
            frame->m_nStep = end + 1;
            loop.m_bInit = 1;
            return;
        }
        int32_t next = first;
        for (; next < last; ++next) {
            if (!control.running.load(std::memory_order_relaxed)) break;
            auto& step = *static_cast<CStepSetChannel*>(frame->m_Steps[static_cast<size_t>(next)]);
            control.currentLine.store(step.m_nLine, std::memory_order_relaxed);
            if (!HasDocument()) break;
            const CValue* written = nullptr;
            if (!AssignShort(step, frame, generation, constants, plain, allPlain, written)) break;
            // What the step wrote over is a plain number now; a value it assigned may not be.
            if (step.m_pTargetValue == plain || written) plain = written;
            overwrites = overwrites && written;
        }
        if (next != last || last != end) {
            frame->m_nStep = next;
            return;
        }
        if (!frame->FoldsPasses() || !control.running.load(std::memory_order_relaxed)) {
            frame->m_nStep = end;
            return;
        }
        // The endfor again, which leaves the frame at the for as before.
        control.currentLine.store(close.m_nLine, std::memory_order_relaxed);
        allPlain = overwrites;
    }
}

} // namespace

__attribute__((flatten)) void CStepEndFor::Execute(CSequenceFunction* frame) {
    frame->m_nStep = m_nFor;
    if (m_pLoopReset) *m_pLoopReset = 0;
    if (m_nFoldBody >= 0 && frame->FoldsLoops()) RunNextPasses(*this, frame);
}
void CStepBreak::Execute(CSequenceFunction* frame) {
    frame->m_nStep = m_nEnd + 1;
    if (m_pLoopReset) *m_pLoopReset = 1;
}

void CStepContinue::Execute(CSequenceFunction* frame) {
    frame->m_nStep = m_nLoop;
    if (m_pLoopReset) *m_pLoopReset = 0;
}

void CStepSwitch::Execute(CSequenceFunction* frame) {
    m_bMatched = 0;
    Advance(frame);
}

void CStepCase::Execute(CSequenceFunction* frame) {
    if (m_pMatched && *m_pMatched) {
        frame->m_nStep = m_nEnd + 1;
        return;
    }
    if (!Compile(*this, frame)) return Advance(frame);
    if (Test(*this, frame)) {
        if (m_pMatched) *m_pMatched = 1;
        return Advance(frame);
    }
    frame->m_nStep = m_nNext;
}

void CStepDefault::Execute(CSequenceFunction* frame) {
    if (m_pMatched && *m_pMatched) {
        frame->m_nStep = m_nEnd + 1;
        return;
    }
    if (m_pMatched) *m_pMatched = 1;
    Advance(frame);
}

void CStepEndSwitch::Execute(CSequenceFunction* frame) { Advance(frame); }

void CStepReturn::Execute(CSequenceFunction* frame) {
    if (!m_strExpression.empty()) {
        if (!Compile(*this, frame)) return Leave(frame);
        SNumberResult number;
        SNumberCall* call = frame->m_pNumberCall;
        if (frame->m_pResult && EvaluateWarm(*this, frame, BindingGeneration(frame), number)) {
            // A call for a number takes it as it is.
            if (call) {
                call->number = number;
                call->returned = SNumberCall::kNumber;
            } else {
                StoreWarmNumber(number, number.hasTime ? &number.time : nullptr, *frame->m_pResult);
            }
        } else if (frame->m_pResult) {
            // The result value of a call for a number holds what an earlier call left.
            if (call) {
                ResetValue(*frame->m_pResult);
                call->returned = SNumberCall::kValue;
            }
            Evaluate(m_arCode, frame, *frame->m_pResult);
        } else {
            CValue scratch;
            Evaluate(m_arCode, frame, scratch);
        }
    }
    Leave(frame);
}

void CStepGoto::Execute(CSequenceFunction* frame) {
    frame->m_nStep = m_nTarget;
    frame->m_dStartTime = frame->m_dStartTime + m_dTime - m_dTargetTime;
}

// --- Errors ----------------------------------------------------------------------------------

void CStepTry::Execute(CSequenceFunction* frame) {
    ++frame->m_nTryLevel;
    Advance(frame);
}

namespace {

// Continues behind a catch block. When no further catch of the same try follows, the try
// ends there, so its level goes down (the catch block's endcatch, which would lower it,
// is jumped over).
void LeaveCatch(int32_t end, CSequenceFunction* frame) {
    frame->m_nStep = end + 1;
    const bool anotherCatch =
        end >= 0 && IsCatchOfSameTry(frame->m_Steps, static_cast<size_t>(end + 1), frame->m_nTryLevel);
    if (!anotherCatch && frame->m_strError.empty() && frame->m_nTryLevel > 0) --frame->m_nTryLevel;
}

} // namespace

void CStepCatch::Execute(CSequenceFunction* frame) {
    if (frame->m_strError.empty()) return LeaveCatch(m_nEnd, frame);
    if (m_arCode.empty() && !m_strExpression.empty()) {
        std::string error;
        if (!CompileExpression(m_strExpression, m_arCode, error)) return Advance(frame);
    }
    std::string prefix;
    if (!m_arCode.empty()) {
        std::string error;
        if (EvaluateFormula(&m_arCode, nullptr, m_Value, frame, &error)) prefix = m_Value.GetString();
    }
    if (!prefix.empty() &&
        (frame->m_strError.size() < prefix.size() || !IsSameName(frame->m_strError.substr(0, prefix.size()), prefix))) {
        frame->m_nStep = m_nEnd + 1;
        return;
    }
    CChannelSpecifier target;
    target.SetText("Private.strLastError");
    CValue text;
    text.SetString(frame->m_strError);
    frame->m_strError.clear();
    std::string error;
    frame->SetOuterMember(target, text, error);
    Advance(frame);
}

void CStepEndCatch::Execute(CSequenceFunction* frame) {
    Advance(frame);
    // A catch right after it may be the enclosing try's: the inner try ends here then.
    const bool anotherCatch =
        IsCatchOfSameTry(frame->m_Steps, static_cast<size_t>(frame->m_nStep), frame->m_nTryLevel);
    if (!anotherCatch && frame->m_nTryLevel > 0) --frame->m_nTryLevel;
}

void CStepThrow::Execute(CSequenceFunction* frame) {
    if (m_strExpression.empty()) m_strExpression = "strLastError";
    if (!Compile(*this, frame)) return Advance(frame);
    std::string text;
    if (Evaluate(m_arCode, frame, m_Value)) text = m_Value.GetString();
    if (text.empty()) text = kUserError;
    Advance(frame);
    frame->m_strError = text;
}

void CStepIgnore::Execute(CSequenceFunction* frame) {
    if (!Compile(*this, frame)) return Advance(frame);
    frame->m_arIgnore.clear();
    if (Evaluate(m_arCode, frame, m_Value) && m_Value.IsString()) m_Value.GetStringArray(frame->m_arIgnore);
    Advance(frame);
}

// --- Timing ------------------------------------------------------------------------------------

namespace {

// A wait of no time gives up the rest of the thread's time slice, at idle priority.
void YieldTimeSlice() {
    const CTemporaryLowPriority idle;
    SleepAlertable(0);
    SleepPlain(0);
}

} // namespace

void CStepWait::Execute(CSequenceFunction* frame) {
    if (!Compile(*this, frame)) return Advance(frame);
    double seconds = 0;
    if (Evaluate(m_arCode, frame, m_Value)) seconds = m_Value.GetNumber();
    if (!(seconds > 0)) YieldTimeSlice();
    Advance(frame);
    frame->m_dStartTime += seconds;
}

void CStepDelay::Execute(CSequenceFunction* frame) {
    if (!Compile(*this, frame)) return Advance(frame);
    double seconds = 0;
    if (Evaluate(m_arCode, frame, m_Value)) seconds = m_Value.GetNumber();
    if (!(seconds > 0)) YieldTimeSlice();
    Advance(frame);
    frame->m_dStartTime = GetClockTime() - m_dTime + seconds;
}

void CStepWaitUntil::Execute(CSequenceFunction* frame) {
    if (!Compile(*this, frame)) return Advance(frame);
    double time = GetClockTime();
    if (Evaluate(m_arCode, frame, m_Value)) time = m_Value.GetNumber();
    Advance(frame);
    frame->m_dStartTime = time - m_dTime;
}

void CStepWaitFor::Execute(CSequenceFunction* frame) {
    if (!Compile(*this, frame)) return Advance(frame);
    if (Test(*this, frame)) return Advance(frame);
    frame->m_dStartTime += m_dInterval;
}

// --- Objects of the document ----------------------------------------------------------------

void CStepBeginEndSequence::Execute(CSequenceFunction* frame) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return Leave(frame);
    CConnectionList& list = doc->GetConnectionList();
    if (m_bBegin) {
        if (m_bPid)
            list.StartPID(m_strName);
        else if (m_bLogging)
            list.StartLogging(m_strName);
        else if (m_bExport)
            list.StartExport(m_strName);
        else
            list.StartSequence(m_strName);
    } else if (m_bPid) {
        list.StopPID(m_strName);
    } else if (m_bLogging) {
        list.StopLogging(m_strName);
    } else if (m_bExport) {
        list.StopExport(m_strName);
    } else if (IsSameName(m_strName, frame->m_strSequence)) {
        // A sequence ends itself by leaving, not by stopping its own thread.
        return Leave(frame);
    } else {
        list.StopSequence(m_strName);
    }
    Advance(frame);
}

void CStepReadChannel::Execute(CSequenceFunction* frame) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return Leave(frame);
    CChannel channel;
    int found = 0;
    {
        CConnectionList& list = doc->GetConnectionList();
        CSingleLock lock(&list.GetLock(), true);
        CConnection* local = nullptr;
        if (!list.FindConnection("Local", local)) return Leave(frame);
        found = local->CopyChannelByName(m_strChannel, channel);
    }
    if (found) {
        CDataAcquire& acquire = doc->GetDataAcquire();
        acquire.AddRequest(channel.DeviceId, channel.DeviceNumber, channel.IOType, channel.Channel, nullptr, 1.0,
                           nullptr, channel.strSpecifier, channel.GetName());
        acquire.EndGroupRead();
    }
    Advance(frame);
}

void CStepLatch::Execute(CSequenceFunction* frame) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return Leave(frame);
    uint32_t mode = 0;
    if (IsSameName(m_strMode, "Mean"))
        mode = kLatchMean;
    else if (IsSameName(m_strMode, "Min"))
        mode = kLatchMin;
    else if (IsSameName(m_strMode, "Max"))
        mode = kLatchMax;
    else if (IsSameName(m_strMode, "Sum"))
        mode = kLatchSum;
    if (mode == 0) {
        frame->m_strError = kUnknownLatchMode;
        return Advance(frame);
    }
    {
        CConnectionList& list = doc->GetConnectionList();
        CSingleLock lock(&list.GetLock(), true);
        CConnection* local = nullptr;
        if (!list.FindConnection("Local", local)) return Leave(frame);
        CSingleLock connectionLock(&local->GetLock(), true);
        local->GetChannelList().SetChannelLatch(m_strChannel, m_strOutput, static_cast<uint32_t>(m_nCount), mode);
    }
    Advance(frame);
}

void CStepArrayStepChannel::Execute(CSequenceFunction* frame) {
    if (!HasDocument()) return Leave(frame);
    if (!Compile(*this, frame)) return Advance(frame);
    CValue array;
    if (!Evaluate(m_arCode, frame, array)) return Advance(frame);
    CValue element;
    if (!array.IsString()) {
        double number = 0;
        if (array.IsSingleValue()) {
            number = array.GetNumber();
        } else if (!array.GetFlatNumber(static_cast<uint64_t>(m_nIndex), number)) {
            m_nIndex = 0;
            if (!array.GetFlatNumber(0, number)) number = 0;
        }
        element.SetNumber(number);
    } else {
        std::string text;
        if (array.IsSingleValue()) {
            text = array.GetString();
        } else if (!array.GetFlatString(static_cast<uint64_t>(m_nIndex), text)) {
            m_nIndex = 0;
            if (!array.GetFlatString(0, text)) text.clear();
        }
        element.SetString(text);
    }
    if (!array.IsSingleValue()) ++m_nIndex;
    AssignThroughFrame(m_Channel, element, frame);
    Advance(frame);
}
