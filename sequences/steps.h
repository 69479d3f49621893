#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/doc_exposer.h"
#include "core/object_clone.h"
#include "devices/device_command.h"
#include "expr/channel_specifier.h"
#include "expr/evaluator.h"
#include "expr/formula_list.h"
#include "expr/value.h"
#include "sequences/sequence_function.h"

class CSequenceFunction;
class CVariable;

// The statement steps of a compiled script. A compiled function is a flat array of
// steps (CObArray); blocks (while, for, if, switch, try/catch) are not nested objects
// but steps of the same array linked by array indices, which MatchBlock sets.
//
// Steps reach each run only as copies made through the archive, so what Serialize
// writes is all a copy keeps: link indices, run state and compiled expressions start
// fresh on every copy (block matching runs again on it, and expressions compile again
// on its first execution).
//
// The steps are plain records that the compiler fills and the frames run: their fields
// are public. A step array is used by one thread at a time (the compiler under the
// sequence's lock, or the frame that owns its copy).
//
// Ownership: a step owns its compiled expression (m_arCode) and its nested steps
// (m_pInit and m_pIncrement of a for, m_pAction of an old if). The pointers
// m_pLoopReset and m_pMatched point into another step of the same array and own nothing.

// Nested steps (the parts of a "for", the action of an old "if") load from an archive
// only this many levels deep; deeper data is an invalid file. It is well above the
// compiler's bound on nested "for" statements, so every compiled step copies.
inline constexpr int kMaxNestedStepLoad = 64;

class CStepBase : public CDocumentObject {
    KV_DECLARE_SERIAL(CStepBase)

public:
    CStepBase();
    ~CStepBase() override;

    // Version 3: the due time, a reserved word, the free text (from version 2) and the
    // line (from version 3).
    void Serialize(CArchive& ar) override;

    // Called once for every step of a complete array, in index order; `index` is the
    // step's own position. Block openers scan forward and link themselves and their
    // partners; a structural error loads its message into *error (when error is not
    // null) and returns. Here: nothing.
    virtual void MatchBlock(CObArray* steps, std::string* error, int index);
    // Performs the step on the frame and sets the frame's next step (see
    // sequences/step_execute.cpp). Here: nothing, not even advancing.
    virtual void Execute(CSequenceFunction* frame);
    // Clears the per-run state; called for every step when a frame starts a run. Here:
    // nothing.
    virtual void ResetRunState();
    // The sort rank among old steps due at the same time (CompareSteps): 4 while, 3
    // ordinary, 2 if, 1 goto, 0 closing steps.
    virtual int GetKind() const;

    // Due time in seconds from the frame's start: the value of the last "time" statement
    // before the step, 0 when there was none.
    double m_dTime = 0;
    // Zero-based line of the statement in the source text (plus the caller's first line).
    int32_t m_nLine = 0;
    // Free text of a step from an old step list (a sort key there); empty otherwise.
    std::string m_strText;

protected:
    // The base form alone, for CStepCommand, which writes its own version word first.
    void SerializeBase(CArchive& ar);
};

// An expression a step holds as text, with its compiled form (empty after construction
// and after loading; compiled on the step's first execution). Deleted with the step.
class CStepExpression {
public:
    CStepExpression();
    ~CStepExpression();
    CStepExpression(const CStepExpression&) = delete;
    CStepExpression& operator=(const CStepExpression&) = delete;

    std::string m_strExpression;
    CFormulaList m_arCode;
    // Where a run evaluates the expression (its memory is kept from one run to the next).
    CValue m_Value;
    // Finds m_arCode's warm number program again on each run (run state; compiled code is
    // never changed once made, so the handle stays valid for it).
    CWarmProgram m_Warm;
};

// The order of old step lists (a qsort comparator over two CObject** entries): null
// entries and entries that are not steps compare equal to anything; otherwise ascending
// time, then ascending free text (bytes), then the higher kind first. A time that is no
// number sorts after every number, so the order stays consistent.
int CompareSteps(const void* a, const void* b);

// --- Statements -----------------------------------------------------------------------

// Assignment to a target (also the rewritten "++", "--", "+=", "-=", "*=", "/=").
class CStepSetChannel : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepSetChannel)

public:
    CStepSetChannel();
    ~CStepSetChannel() override;
    void Execute(CSequenceFunction* frame) override;
    // Version 2: an empty text (version 1: the target's text), the expression, then
    // (from version 2) the target.
    void Serialize(CArchive& ar) override;

    CChannelSpecifier m_Channel;
    // The Private variable the target names, valid while the frame's binding generation is
    // m_nTargetGeneration (run state; not archived).
    CVariable* m_pTarget = nullptr;
    uint64_t m_nTargetGeneration = 0;
    // The bound variable's stored value (null with no variable), which the expression may
    // read as well ("x = x + i").
    const CValue* m_pTargetValue = nullptr;
    // Whether the compiled expression is "x + y" (each a plain name or a text constant),
    // which a text target takes by joining into its own storage (-1: not yet decided for
    // this compiled form); the Private values the operands' names bind to at binding
    // generation m_nJoinGeneration; the constants' name generation at which those names
    // were seen to be no constants (run state; not archived).
    int8_t m_nJoin = -1;
    const CValue* m_pJoinOperands[2] = {nullptr, nullptr};
    uint64_t m_nJoinGeneration = 0;
    uint64_t m_nJoinConstants = 0;
    // Whether the compiled expression is one call reference ("f(a)"), which the frame calls
    // for a number without the evaluator (-1: not yet decided); the constants' name
    // generation at which its name was seen to be no constant; a warm handle for each of
    // its argument lists; and the value a return other than a warm number fills (run
    // state; not archived).
    int8_t m_nCall = -1;
    uint64_t m_nCallConstants = ~uint64_t{0};
    std::unique_ptr<CWarmProgram[]> m_pCallArguments;
    size_t m_nCallArguments = 0;
    CValue m_CallValue;
    // The frame found the call's name in neither of its tables (see SOutsideNote).
    SOutsideNote m_CallOutside;
    // The frame the call ran in last, kept in use for the next call (see
    // SNumberCall::keptFrame; run state, not archived); given back with the step.
    CSequenceFunction* m_pCallFrame = nullptr;
};

// A call used as a statement.
class CStepFunction : public CStepBase {
    KV_DECLARE_SERIAL(CStepFunction)

public:
    CStepFunction();
    ~CStepFunction() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;

    CChannelSpecifier m_Call;
};

// "private", "local", "static", "global" and "define", with "string" and "transient".
class CStepDeclare : public CStepBase {
    KV_DECLARE_SERIAL(CStepDeclare)

public:
    // Scopes of m_nScope.
    enum EScope : int32_t { kPrivate = 0, kLocal = 1, kModule = 2, kGlobal = 3, kDefine = 4, kStatic = 5 };

    CStepDeclare();
    ~CStepDeclare() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;

    std::string m_strName; // the name with any subscript
    int32_t m_bString = 0;
    int32_t m_bPersist = 1;
    int32_t m_nScope = kPrivate;
    std::string m_strInitial; // initial-value expression
    CFormulaList m_arCode;    // compiled m_strInitial (owned)
    // The declaration text as a reference, built on the first execution (not archived).
    CChannelSpecifier m_Target;
    bool m_bTargetSet = false;
    CValue m_Value;
};

// "?" followed by an expression.
class CStepPrint : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepPrint)

public:
    // Reads the machine setting "WhiteOnBlack" (default 0).
    CStepPrint();
    ~CStepPrint() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;

    int32_t m_bWhiteOnBlack = 0;
};

// "if" with a condition (the block form).
class CStepBlockIf : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepBlockIf)

public:
    CStepBlockIf();
    ~CStepBlockIf() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
    void MatchBlock(CObArray* steps, std::string* error, int index) override;
    int GetKind() const override;

    int32_t m_nElse = -1;
    int32_t m_nEndIf = -1;
};

class CStepElse : public CStepBase {
    KV_DECLARE_SERIAL(CStepElse)

public:
    CStepElse();
    ~CStepElse() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;

    int32_t m_nEndIf = -1;
};

class CStepEndIf : public CStepBase {
    KV_DECLARE_SERIAL(CStepEndIf)

public:
    CStepEndIf();
    ~CStepEndIf() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
    int GetKind() const override;
};

class CStepWhile : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepWhile)

public:
    CStepWhile();
    ~CStepWhile() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
    void MatchBlock(CObArray* steps, std::string* error, int index) override;
    int GetKind() const override;

    int32_t m_nEnd = -1; // its endwhile
};

class CStepEndWhile : public CStepBase {
    KV_DECLARE_SERIAL(CStepEndWhile)

public:
    CStepEndWhile();
    ~CStepEndWhile() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
    int GetKind() const override;

    int32_t m_nWhile = -1;
};

// "for" with an initialiser, a condition (the expression) and an increment.
class CStepFor : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepFor)

public:
    CStepFor();
    ~CStepFor() override;
    void Execute(CSequenceFunction* frame) override;
    // Version 1, the condition, then the two part steps as dynamic objects; loading
    // refuses a part that is not a step and parts nested too deeply (invalid file).
    void Serialize(CArchive& ar) override;
    void MatchBlock(CObArray* steps, std::string* error, int index) override;
    void ResetRunState() override;

    CStepBase* m_pInit = nullptr;      // owned
    CStepBase* m_pIncrement = nullptr; // owned
    // The increment when it is an assignment, which the step runs without a virtual call
    // (run state, set when a run starts; not archived).
    CStepSetChannel* m_pAssignment = nullptr;
    // What the step's next execution runs before its test: 1 the initialiser, 0 the
    // increment, 2 nothing (its endfor ran the increment already).
    int32_t m_bInit = 1;
    int32_t m_nEnd = -1; // its endfor
};

class CStepEndFor : public CStepBase {
    KV_DECLARE_SERIAL(CStepEndFor)

public:
    CStepEndFor();
    ~CStepEndFor() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;

    int32_t m_nFor = -1;
    int32_t* m_pLoopReset = nullptr;
    // The loop it closes, set by the loop's matching (null: none), and how many of the
    // loop's first body steps are assignments that a run which may fold loops (see
    // CSequenceFunction::FoldsLoops) performs within this step, after the loop's increment
    // and test, when all take their short roads (-1: the loop is not folded here, since a
    // step of it could be due later than this one).
    CStepFor* m_pFor = nullptr;
    int32_t m_nFoldBody = -1;
};

class CStepBreak : public CStepBase {
    KV_DECLARE_SERIAL(CStepBreak)

public:
    CStepBreak();
    ~CStepBreak() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
    int GetKind() const override;

    int32_t* m_pLoopReset = nullptr;
    int32_t m_nEnd = -1; // the loop's closing step
};

class CStepContinue : public CStepBase {
    KV_DECLARE_SERIAL(CStepContinue)

public:
    CStepContinue();
    ~CStepContinue() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
    int GetKind() const override;

    int32_t m_nLoop = -1; // the loop step
    int32_t* m_pLoopReset = nullptr;
};

class CStepSwitch : public CStepBase {
    KV_DECLARE_SERIAL(CStepSwitch)

public:
    CStepSwitch();
    ~CStepSwitch() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
    void MatchBlock(CObArray* steps, std::string* error, int index) override;
    void ResetRunState() override;

    int32_t m_bMatched = 0;
};

class CStepCase : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepCase)

public:
    CStepCase();
    ~CStepCase() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;

    int32_t* m_pMatched = nullptr;
    int32_t m_nNext = -1;
    int32_t m_nEnd = -1; // the endcase
};

class CStepDefault : public CStepBase {
    KV_DECLARE_SERIAL(CStepDefault)

public:
    CStepDefault();
    ~CStepDefault() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;

    int32_t* m_pMatched = nullptr;
    int32_t m_nEnd = -1;
};

// "endcase".
class CStepEndSwitch : public CStepBase {
    KV_DECLARE_SERIAL(CStepEndSwitch)

public:
    CStepEndSwitch();
    ~CStepEndSwitch() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
};

class CStepReturn : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepReturn)

public:
    CStepReturn();
    ~CStepReturn() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
};

class CStepTry : public CStepBase {
    KV_DECLARE_SERIAL(CStepTry)

public:
    CStepTry();
    ~CStepTry() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
};

// "catch" with an error prefix (the expression).
class CStepCatch : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepCatch)

public:
    CStepCatch();
    ~CStepCatch() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
    void MatchBlock(CObArray* steps, std::string* error, int index) override;

    int32_t m_nEnd = -1; // its endcatch
};

class CStepEndCatch : public CStepBase {
    KV_DECLARE_SERIAL(CStepEndCatch)

public:
    CStepEndCatch();
    ~CStepEndCatch() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
};

class CStepThrow : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepThrow)

public:
    CStepThrow();
    ~CStepThrow() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
};

// "ignore" with a list of error prefixes (the expression).
class CStepIgnore : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepIgnore)

public:
    CStepIgnore();
    ~CStepIgnore() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
};

class CStepWait : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepWait)

public:
    CStepWait();
    ~CStepWait() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
};

class CStepDelay : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepDelay)

public:
    CStepDelay();
    ~CStepDelay() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
};

class CStepWaitUntil : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepWaitUntil)

public:
    CStepWaitUntil();
    ~CStepWaitUntil() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
};

// "waitfor" with a condition (the expression) and an interval in seconds.
class CStepWaitFor : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepWaitFor)

public:
    CStepWaitFor();
    ~CStepWaitFor() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;

    double m_dInterval = 1.0;
};

// "goto" with a time: continues at the first step due at or after it.
class CStepGoto : public CStepBase {
    KV_DECLARE_SERIAL(CStepGoto)

public:
    CStepGoto();
    ~CStepGoto() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;
    void MatchBlock(CObArray* steps, std::string* error, int index) override;
    int GetKind() const override;

    double m_dTargetTime = 0;
    int32_t m_nTarget = -1;
};

// "beginseq", "endseq", "beginpid", "endpid", "beginlogging", "endlogging",
// "beginexport", "endexport": at most one of the last three flags is set.
class CStepBeginEndSequence : public CStepBase {
    KV_DECLARE_SERIAL(CStepBeginEndSequence)

public:
    CStepBeginEndSequence();
    ~CStepBeginEndSequence() override;
    void Execute(CSequenceFunction* frame) override;
    // Version 4; the PID flag from version 2, logging from 3, export from 4.
    void Serialize(CArchive& ar) override;

    std::string m_strName;
    int32_t m_bBegin = 0;
    int32_t m_bPid = 0;
    int32_t m_bLogging = 0;
    int32_t m_bExport = 0;
};

class CStepReadChannel : public CStepBase {
    KV_DECLARE_SERIAL(CStepReadChannel)

public:
    CStepReadChannel();
    ~CStepReadChannel() override;
    void Execute(CSequenceFunction* frame) override;
    void Serialize(CArchive& ar) override;

    std::string m_strChannel;
};

// "latch" with channel, output channel, count and mode ("Mean", "Min", "Max", "Sum").
class CStepLatch : public CStepBase {
    KV_DECLARE_SERIAL(CStepLatch)

public:
    CStepLatch();
    ~CStepLatch() override;
    void Execute(CSequenceFunction* frame) override;
    // Version 2; a version-1 step gets the mode "Mean".
    void Serialize(CArchive& ar) override;

    std::string m_strChannel;
    std::string m_strOutput;
    int32_t m_nCount = 1;
    std::string m_strMode;
};

// "arraystep" with a target and an array expression.
class CStepArrayStepChannel : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepArrayStepChannel)

public:
    CStepArrayStepChannel();
    ~CStepArrayStepChannel() override;
    void Execute(CSequenceFunction* frame) override;
    // The form of CStepSetChannel.
    void Serialize(CArchive& ar) override;
    void ResetRunState() override;

    CChannelSpecifier m_Channel;
    int32_t m_nIndex = 0;
};

// --- Kinds found only in old step lists (never compiled; they do nothing) ---------------

// The old single-line if: a condition and one action (a goto or a begin-sequence step).
class CStepIf : public CStepBase, public CStepExpression {
    KV_DECLARE_SERIAL(CStepIf)

public:
    CStepIf();
    ~CStepIf() override;
    // The base form, the action as a dynamic object (a step, within the nesting bound,
    // else an invalid file), then version 1 and the condition.
    void Serialize(CArchive& ar) override;
    int GetKind() const override;

    CStepBase* m_pAction = nullptr; // owned
};

// The old device-command step; its version word comes before the base form.
class CStepCommand : public CStepBase {
    KV_DECLARE_SERIAL(CStepCommand)

public:
    CStepCommand();
    ~CStepCommand() override;
    void Serialize(CArchive& ar) override;

    CDeviceCommand m_Command;
};

class CStepComment : public CStepBase {
    KV_DECLARE_SERIAL(CStepComment)

public:
    CStepComment();
    ~CStepComment() override;
    void Serialize(CArchive& ar) override;

    std::string m_strComment;
};

class CStepBreakPoint : public CStepBase {
    KV_DECLARE_SERIAL(CStepBreakPoint)

public:
    CStepBreakPoint();
    ~CStepBreakPoint() override;
    void Serialize(CArchive& ar) override;
};

// Runs MatchBlock of every step of the array in index order and stops at the first error
// (an entry that is not a step is "C1042 Internal compiler error"): the index of the step
// that failed, with its message in `error`, or -1 when every block matched. The links and
// messages are those of the steps' own MatchBlock; nested ifs are matched in linear time.
int MatchAllBlocks(CObArray& steps, std::string& error);
