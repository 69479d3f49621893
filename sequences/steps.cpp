/*
 * Gives the step kinds their archive form, their sort order and the reset of their run state. A
 * typical Serialize handles the common fields through SerializeBase and then its own part, which
 * begins with a version word of its own, so the two parts can change form separately. Reading must
 * take the fields in exactly the order in which they were written, with defaults for those an
 * older version lacks. The indexes that link blocks and jumps are not archived; MatchBlock has to
 * set them after loading. CompareSteps orders steps by time, then text, then the rank from
 * GetKind.
 */
#include "sequences/steps.h"

#include <cmath>
#include <typeinfo>

#include "core/registry_settings.h"
#include "platform/archive.h"
#include "platform/archive_exception.h"

// The schema number is 1 for every class here. Changes of form are carried by the version words
// inside the Serialize methods instead, such as 3 for the common part and 4 for the begin/end
// step.
KV_IMPLEMENT_SERIAL(CStepBase, CExposer, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepSetChannel, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepFunction, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepDeclare, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepPrint, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepBlockIf, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepElse, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepEndIf, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepWhile, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepEndWhile, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepFor, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepEndFor, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepBreak, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepContinue, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepSwitch, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepCase, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepDefault, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepEndSwitch, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepReturn, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepTry, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepCatch, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepEndCatch, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepThrow, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepIgnore, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepWait, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepDelay, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepWaitUntil, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepWaitFor, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepGoto, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepBeginEndSequence, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepReadChannel, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepLatch, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepArrayStepChannel, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepIf, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepCommand, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepComment, CStepBase, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CStepBreakPoint, CStepBase, VERSIONABLE_SCHEMA | 1)

namespace {

// Version of the common part: 2 added the text and 3 the line number. A new field needs a higher
// number here and a matching test in the reading half of SerializeBase.
constexpr uint32_t kBaseVersion = 3;

// Moves the archive past one 32-bit word, so call it exactly once, at the place where the version
// was written.
uint32_t ReadVersion(CArchive& ar) {
    uint32_t version = 0;
    ar >> version;
    return version;
}

// A class whose only version is 1: the word is written as 1 and skipped on reading.
void SerializeVersionOne(CArchive& ar) {
    // The word has to be taken from the archive even though its value is not used, otherwise the
    // next field would be read from the wrong position.
    if (ar.IsStoring())
        ar << uint32_t{1};
    else
        ReadVersion(ar);
}

// Version 1 and one text: the form of most expression steps.
void SerializeOneText(CArchive& ar, std::string& expression) {
    // A kind that later needs a second field cannot add it through this helper, because the
    // version is fixed at 1 and dropped on reading.
    SerializeVersionOne(ar);
    if (ar.IsStoring())
        ar.WriteString(expression);
    else
        expression = ar.ReadString();
}

// How deep the nested-step loads of this thread go now. A loading archive runs on one
// thread, so the count follows the nesting of the data being read.
thread_local int t_nestedLoadDepth = 0;

// A nested step (a part of a for, the action of an old if) in the dynamic-object form.
// Loading replaces (and deletes) what the pointer held, and refuses anything that is not
// a step or lies deeper than kMaxNestedStepLoad.
void SerializeNestedStep(CArchive& ar, CStepBase*& step) {
    // Storing leaves the depth count alone; the limit applies to loading, where the nesting is
    // dictated by the data.
    if (ar.IsStoring()) {
        SerializeDynamicObject(ar, step);
        return;
    }
    DeleteObjectPtr(step);
    // Tested before the count goes up, so a refused load leaves the count as it was. The outermost
    // nested step is loaded at count 0, and the last one admitted at kMaxNestedStepLoad - 1.
    if (t_nestedLoadDepth >= kMaxNestedStepLoad) ThrowInvalidFile("steps nested too deeply");
    ++t_nestedLoadDepth;
    // The load can come back here through the Serialize of a nested for or old if. The count must
    // also go down when that throws: it lives as long as the thread, and a count left too high
    // would lower the limit for later loads.
    try {
        SerializeDynamicObject(ar, step, KV_RUNTIME_CLASS(CStepBase));
    } catch (...) {
        --t_nestedLoadDepth;
        throw;
    }
    --t_nestedLoadDepth;
}

// The form shared by assignments and array steps: version 2, an empty text (the target's
// text in version 1), the expression, then the target from version 2.
void SerializeTargetStep(CArchive& ar, CChannelSpecifier& target, std::string& expression) {
    if (ar.IsStoring()) {
        ar << uint32_t{2};
        // Holds the place of the version 1 target text, so that both versions begin with two texts
        // and the reader can take them before looking at the version.
        ar.WriteString(std::string());
        ar.WriteString(expression);
        target.Serialize(ar);
        return;
    }
    const uint32_t version = ReadVersion(ar);
    const std::string oldTarget = ar.ReadString();
    expression = ar.ReadString();
    // A version 1 record with the texts "x" and "y+1" gives the target x and the expression y+1.
    // In version 2 the first text is dropped and the target reads its own form from behind the
    // expression.
    if (version >= 2)
        target.Serialize(ar);
    else
        target.SetText(oldTarget);
}

// A total order of due times: numbers ascending, then every value that is no number.
int CompareTimes(double a, double b) {
    // Comparing with < alone would make a NaN equal to every number while 1 and 2 still differ,
    // and a sort may not be given such an order. Here (2, 5) gives -1, (NaN, 5) gives 1 and (NaN,
    // NaN) gives 0.
    if (a < b) return -1;
    if (b < a) return 1;
    if (a == b) return 0;
    // Reached only when at least one of the values is NaN, since two numbers were settled by the
    // three tests above.
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    if (aNan == bNan) return 0;
    return aNan ? 1 : -1;
}

} // namespace

// --- CStepBase ----------------------------------------------------------------------------

CStepBase::CStepBase() = default;
CStepBase::~CStepBase() = default;

// The derived kinds call SerializeBase directly and not this method.
void CStepBase::Serialize(CArchive& ar) { SerializeBase(ar); }

void CStepBase::SerializeBase(CArchive& ar) {
    if (ar.IsStoring()) {
        // The zero after the time is a reserved word; the reader takes it and drops it.
        ar << kBaseVersion << m_dTime << uint32_t{0};
        ar.WriteString(m_strText);
        ar << m_nLine;
        return;
    }
    const uint32_t version = ReadVersion(ar);
    uint32_t reserved = 0;
    ar >> m_dTime >> reserved;
    m_strText = version >= 2 ? ar.ReadString() : std::string();
    m_nLine = 0;
    if (version >= 3) ar >> m_nLine;
}

// Does nothing by default, so that MatchAllBlocks can call it on every step; block openers and the
// goto override it to set their links.
void CStepBase::MatchBlock(CObArray*, std::string*, int) {}
void CStepBase::ResetRunState() {}
// The rank among steps of equal time and text, where the higher number comes first: while 4, this
// default 3, both ifs 2, goto 1, and endif, endwhile, break and continue 0.
int CStepBase::GetKind() const { return 3; }

CStepExpression::CStepExpression() = default;
// The step owns the formula items in m_arCode.
CStepExpression::~CStepExpression() { DeleteFormulaItems(m_arCode); }

int CompareSteps(const void* a, const void* b) {
    const CObject* first = *static_cast<const CObject* const*>(a);
    const CObject* second = *static_cast<const CObject* const*>(b);
    const auto* x = dynamic_cast<const CStepBase*>(first);
    const auto* y = dynamic_cast<const CStepBase*>(second);
    // Answering "equal" for anything that is no step is not a consistent order in a mixed list,
    // which is why StepBefore sets such entries apart before it calls this.
    if (!x || !y) return 0;
    if (const int byTime = CompareTimes(x->m_dTime, y->m_dTime)) return byTime;
    // The text decides before the kind does. Steps read from version 1 records have empty texts,
    // so for them the kind follows directly after the time.
    if (const int byText = x->m_strText.compare(y->m_strText)) return byText < 0 ? -1 : 1;
    // The operands are swapped to put the higher rank first: a while (4) against an endwhile (0)
    // gives 0 - 4 = -4, so the while comes first.
    return y->GetKind() - x->GetKind();
}

// --- Statements -----------------------------------------------------------------------

CStepSetChannel::CStepSetChannel() = default;
CStepSetChannel::~CStepSetChannel() {
    // A call frame still held by the step goes back through GiveBackFrame when the step is
    // destroyed; without one there is nothing to return.
    if (m_pCallFrame) GiveBackFrame(m_pCallFrame);
}
void CStepSetChannel::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeTargetStep(ar, m_Channel, m_strExpression);
}

CStepFunction::CStepFunction() = default;
CStepFunction::~CStepFunction() = default;
void CStepFunction::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
    // The call writes its own form behind this step's version word.
    m_Call.Serialize(ar);
}

CStepDeclare::CStepDeclare() = default;
// The declaration owns the formula items in its m_arCode and deletes them here.
CStepDeclare::~CStepDeclare() { DeleteFormulaItems(m_arCode); }
void CStepDeclare::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
    if (ar.IsStoring()) {
        // The initial value goes before the name. Both are plain texts, so swapping them on one
        // side only would exchange them without any error.
        ar << m_nScope;
        ar.WriteString(m_strInitial);
        ar.WriteString(m_strName);
        ar << m_bString << m_bPersist;
        return;
    }
    ar >> m_nScope;
    m_strInitial = ar.ReadString();
    m_strName = ar.ReadString();
    ar >> m_bString >> m_bPersist;
}

// The colour setting is read from the registry once, at construction, with 0 as the default. It is
// not archived, so a loaded step follows the setting of the machine that loads it.
CStepPrint::CStepPrint() : m_bWhiteOnBlack(GetRegistryNumber("WhiteOnBlack", 0, "")) {}
CStepPrint::~CStepPrint() = default;
void CStepPrint::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeOneText(ar, m_strExpression);
}

CStepBlockIf::CStepBlockIf() = default;
CStepBlockIf::~CStepBlockIf() = default;
void CStepBlockIf::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeOneText(ar, m_strExpression);
}
int CStepBlockIf::GetKind() const { return 2; }

CStepElse::CStepElse() = default;
CStepElse::~CStepElse() = default;
// An else has no data of its own, but it still writes a version word, as the other kinds without
// data do, which leaves room to tell a later form apart.
void CStepElse::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
}

CStepEndIf::CStepEndIf() = default;
CStepEndIf::~CStepEndIf() = default;
void CStepEndIf::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
}
// The lowest rank puts an endif behind the other kinds at the same time and text, so that it does
// not close a block ahead of its content.
int CStepEndIf::GetKind() const { return 0; }

CStepWhile::CStepWhile() = default;
CStepWhile::~CStepWhile() = default;
void CStepWhile::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeOneText(ar, m_strExpression);
}
int CStepWhile::GetKind() const { return 4; }

CStepEndWhile::CStepEndWhile() = default;
CStepEndWhile::~CStepEndWhile() = default;
void CStepEndWhile::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
}
int CStepEndWhile::GetKind() const { return 0; }

CStepFor::CStepFor() = default;
// The init and increment steps belong to the for. m_pAssignment is only a second pointer to the
// increment and must not be deleted as well.
CStepFor::~CStepFor() {
    DeleteObjectPtr(m_pInit);
    DeleteObjectPtr(m_pIncrement);
}
void CStepFor::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeOneText(ar, m_strExpression);
    // The two nested steps follow the condition, init first. Each may itself be a for, which is
    // what the depth limit in SerializeNestedStep bounds.
    SerializeNestedStep(ar, m_pInit);
    SerializeNestedStep(ar, m_pIncrement);
    // Loading has replaced the increment this pointer may have referred to. ResetRunState has to
    // run before the pointer is used again, also after storing, which clears it too.
    m_pAssignment = nullptr;
}
void CStepFor::ResetRunState() {
    // MatchBlock hands the address of this flag to the endfor and to the loop's breaks and
    // continues, so the for must outlive their use of it.
    m_bInit = 1;
    // The null test must come first, because typeid on a null pointer's target throws. The exact
    // type is compared, so a class derived from CStepSetChannel would not be taken for a plain
    // assignment.
    m_pAssignment = m_pIncrement && typeid(*m_pIncrement) == typeid(CStepSetChannel)
                        ? static_cast<CStepSetChannel*>(m_pIncrement)
                        : nullptr;
}

CStepEndFor::CStepEndFor() = default;
CStepEndFor::~CStepEndFor() = default;
void CStepEndFor::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
}

CStepBreak::CStepBreak() = default;
CStepBreak::~CStepBreak() = default;
void CStepBreak::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
}
int CStepBreak::GetKind() const { return 0; }

CStepContinue::CStepContinue() = default;
CStepContinue::~CStepContinue() = default;
void CStepContinue::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
}
int CStepContinue::GetKind() const { return 0; }

CStepSwitch::CStepSwitch() = default;
CStepSwitch::~CStepSwitch() = default;
void CStepSwitch::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
}
// The cases and the default point at this one flag through m_pMatched, set in MatchBlock, so
// clearing it here resets the whole switch.
void CStepSwitch::ResetRunState() { m_bMatched = 0; }

CStepCase::CStepCase() = default;
CStepCase::~CStepCase() = default;
void CStepCase::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeOneText(ar, m_strExpression);
}

CStepDefault::CStepDefault() = default;
CStepDefault::~CStepDefault() = default;
void CStepDefault::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
}

CStepEndSwitch::CStepEndSwitch() = default;
CStepEndSwitch::~CStepEndSwitch() = default;
void CStepEndSwitch::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
}

CStepReturn::CStepReturn() = default;
CStepReturn::~CStepReturn() = default;
void CStepReturn::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeOneText(ar, m_strExpression);
}

CStepTry::CStepTry() = default;
CStepTry::~CStepTry() = default;
void CStepTry::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
}

CStepCatch::CStepCatch() = default;
CStepCatch::~CStepCatch() = default;
// Only the expression is stored; the index of the closing step comes from MatchBlock.
void CStepCatch::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeOneText(ar, m_strExpression);
}

CStepEndCatch::CStepEndCatch() = default;
CStepEndCatch::~CStepEndCatch() = default;
void CStepEndCatch::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
}

CStepThrow::CStepThrow() = default;
CStepThrow::~CStepThrow() = default;
void CStepThrow::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeOneText(ar, m_strExpression);
}

CStepIgnore::CStepIgnore() = default;
CStepIgnore::~CStepIgnore() = default;
void CStepIgnore::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeOneText(ar, m_strExpression);
}

CStepWait::CStepWait() = default;
CStepWait::~CStepWait() = default;
void CStepWait::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeOneText(ar, m_strExpression);
}

CStepDelay::CStepDelay() = default;
CStepDelay::~CStepDelay() = default;
void CStepDelay::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeOneText(ar, m_strExpression);
}

CStepWaitUntil::CStepWaitUntil() = default;
CStepWaitUntil::~CStepWaitUntil() = default;
void CStepWaitUntil::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeOneText(ar, m_strExpression);
}

CStepWaitFor::CStepWaitFor() = default;
CStepWaitFor::~CStepWaitFor() = default;
void CStepWaitFor::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeOneText(ar, m_strExpression);
    // The interval follows the text under the same version word, which is fixed at 1, so another
    // field would need a real version number first.
    if (ar.IsStoring())
        ar << m_dInterval;
    else
        ar >> m_dInterval;
}

CStepGoto::CStepGoto() = default;
CStepGoto::~CStepGoto() = default;
// Only the target time is archived. MatchBlock turns it into the index of the first step due at or
// after it: with steps at 0, 5 and 10, a target of 7 gives index 2, and a target of 20 gives 3,
// just past the end.
void CStepGoto::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
    if (ar.IsStoring())
        ar << m_dTargetTime;
    else
        ar >> m_dTargetTime;
}
int CStepGoto::GetKind() const { return 1; }

CStepBeginEndSequence::CStepBeginEndSequence() = default;
CStepBeginEndSequence::~CStepBeginEndSequence() = default;
void CStepBeginEndSequence::Serialize(CArchive& ar) {
    SerializeBase(ar);
    if (ar.IsStoring()) {
        ar << uint32_t{4};
        ar.WriteString(m_strName);
        ar << m_bBegin << m_bPid << m_bLogging << m_bExport;
        return;
    }
    const uint32_t version = ReadVersion(ar);
    m_strName = ar.ReadString();
    ar >> m_bBegin;
    // Cleared before the version tests so that flags missing from an older record read as 0. A
    // version 2 record sets m_bPid from the archive and leaves logging and export at 0.
    m_bPid = m_bLogging = m_bExport = 0;
    if (version >= 2) ar >> m_bPid;
    if (version >= 3) ar >> m_bLogging;
    if (version >= 4) ar >> m_bExport;
}

CStepReadChannel::CStepReadChannel() = default;
CStepReadChannel::~CStepReadChannel() = default;
void CStepReadChannel::Serialize(CArchive& ar) {
    SerializeBase(ar);
    // The single text is the channel here, not an expression.
    SerializeOneText(ar, m_strChannel);
}

CStepLatch::CStepLatch() = default;
CStepLatch::~CStepLatch() = default;
void CStepLatch::Serialize(CArchive& ar) {
    SerializeBase(ar);
    if (ar.IsStoring()) {
        ar << uint32_t{2};
        ar.WriteString(m_strChannel);
        ar.WriteString(m_strOutput);
        // The zero is a reserved word between the output and the count, and the reader skips it.
        ar << uint32_t{0} << m_nCount;
        ar.WriteString(m_strMode);
        return;
    }
    const uint32_t version = ReadVersion(ar);
    m_strChannel = ar.ReadString();
    m_strOutput = ar.ReadString();
    uint32_t reserved = 0;
    ar >> reserved >> m_nCount;
    // Version 1 records have no mode and are given "Mean".
    m_strMode = version >= 2 ? ar.ReadString() : std::string("Mean");
}

CStepArrayStepChannel::CStepArrayStepChannel() = default;
CStepArrayStepChannel::~CStepArrayStepChannel() = default;
void CStepArrayStepChannel::Serialize(CArchive& ar) {
    SerializeBase(ar);
    // Shares its archive form with the assignment step, so a change in SerializeTargetStep alters
    // both kinds.
    SerializeTargetStep(ar, m_Channel, m_strExpression);
}
// The position in the array is run state and is not archived; a reset starts again at index 0.
void CStepArrayStepChannel::ResetRunState() { m_nIndex = 0; }

// --- Old kinds ------------------------------------------------------------------------

CStepIf::CStepIf() = default;
// The action belongs to the old if.
CStepIf::~CStepIf() { DeleteObjectPtr(m_pAction); }
void CStepIf::Serialize(CArchive& ar) {
    SerializeBase(ar);
    // The action comes before the version word and the expression, so the version cannot be
    // consulted when the action is read. Loading goes through the depth limit, as an action may
    // itself be an old if.
    SerializeNestedStep(ar, m_pAction);
    SerializeOneText(ar, m_strExpression);
}
int CStepIf::GetKind() const { return 2; }

CStepCommand::CStepCommand() = default;
CStepCommand::~CStepCommand() = default;
void CStepCommand::Serialize(CArchive& ar) {
    // Here the version word comes before the common part, the reverse of the other kinds, and
    // existing records depend on that order.
    SerializeVersionOne(ar);
    SerializeBase(ar);
    m_Command.Serialize(ar);
}

CStepComment::CStepComment() = default;
CStepComment::~CStepComment() = default;
void CStepComment::Serialize(CArchive& ar) {
    SerializeBase(ar);
    // The text is stored without comment signs; StepToText puts them in front.
    SerializeOneText(ar, m_strComment);
}

CStepBreakPoint::CStepBreakPoint() = default;
CStepBreakPoint::~CStepBreakPoint() = default;
void CStepBreakPoint::Serialize(CArchive& ar) {
    SerializeBase(ar);
    SerializeVersionOne(ar);
}
