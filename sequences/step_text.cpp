// Old (version-1) step lists become text: documents of that version hold steps and no
// text, and the text is what the program keeps and compiles from then on.
#include <algorithm>

#include "core/time_text.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "platform/critical_section.h"
#include "sequences/sequence.h"
#include "sequences/steps.h"

namespace {

// Every line of the text ends in carriage return and line feed, also the inner lines that
// StepToText makes for an old if.
constexpr const char* kLineEnd = "\r\n";

// The sort of old step lists: CompareSteps for steps; entries that are not steps go to
// the end (they are skipped anyway), which keeps the order consistent for the sort.
bool StepBefore(const CObject* a, const CObject* b) {
    const bool aStep = dynamic_cast<const CStepBase*>(a) != nullptr;
    const bool bStep = dynamic_cast<const CStepBase*>(b) != nullptr;
    // With exactly one step among the two, the step goes first.
    if (aStep != bStep) return aStep;
    // Two entries that are no steps count as equal, so neither is placed before the other.
    if (!aStep) return false;
    // CompareSteps takes the addresses of array elements, as a C sort passes them, hence the
    // addresses of the two parameters.
    return CompareSteps(&a, &b) < 0;
}

} // namespace

// A count of zero or less gives an empty string. The test comes before the cast because a negative
// int would turn into a huge size; two unmatched endifs already take the indent from 3 to -3.
std::string MakeIndent(int count) { return std::string(count > 0 ? static_cast<size_t>(count) : 0, ' '); }

void CSequence::ConvertStepsToText() {
    {
        CControlDoc* doc = nullptr;
        CSingleLock documentLock(GetDocument(doc) ? &doc->GetConnectionList().GetLock() : nullptr, doc != nullptr);
        CSingleLock lock(&m_Lock, true);
        // Sorts the member array itself, so the new order stays after the call. Steps equal in
        // time, text and kind keep their former order.
        std::stable_sort(m_MainSteps.begin(), m_MainSteps.end(), StepBefore);
    }

    std::string text = "ignore(\"all\")";
    text += kLineEnd;
    // Forces a heading for the first step even if its time equals the start value of previousTime.
    bool first = true;
    double previousTime = -1;
    int indent = 3;
    for (const CObject* entry : m_MainSteps) {
        const auto* step = dynamic_cast<const CStepBase*>(entry);
        if (!step) continue;
        // One heading serves a run of equal times: steps at 0, 0 and 5 get a heading before the
        // first and the third.
        if (first || step->m_dTime != previousTime) {
            text += kLineEnd;
            text += "Time " + FormatDuration(step->m_dTime) + kLineEnd;
            previousTime = step->m_dTime;
            first = false;
        }
        // A closing step moves left before its line is written, and an else moves left here and
        // right again below. With the if at column 3, its body is at 6, the else at 3, the else
        // body at 6 and the endif at 3.
        if (dynamic_cast<const CStepEndWhile*>(step) || dynamic_cast<const CStepElse*>(step) ||
            dynamic_cast<const CStepEndIf*>(step))
            indent -= 3;
        std::string line;
        StepToText(step, line);
        text += MakeIndent(indent) + line + kLineEnd;
        if (dynamic_cast<const CStepBlockIf*>(step) || dynamic_cast<const CStepWhile*>(step) ||
            dynamic_cast<const CStepElse*>(step))
            indent += 3;
    }
    // The text is built in a local and assigned whole, so an exception on the way leaves the
    // former source in place.
    m_strSource = text;
    ForgetReadyScript();
}

// Clears the text first, so a kind without a branch here gives an empty line, and so does an old
// if whose action is neither a goto nor a begin/end step.
void CSequence::StepToText(const CStepBase* step, std::string& text) {
    text.clear();
    if (const auto* comment = dynamic_cast<const CStepComment*>(step)) {
        text = "// " + comment->m_strComment;
    } else if (const auto* array = dynamic_cast<const CStepArrayStepChannel*>(step)) {
        text = "ArrayStep(" + array->m_Channel.GetText() + "," + array->m_strExpression + ")";
    } else if (const auto* begin = dynamic_cast<const CStepBeginEndSequence*>(step)) {
        // Two flags choose among four words: m_bPid set and m_bBegin clear with the name x gives
        // EndPID(x).
        if (begin->m_bPid)
            text = begin->m_bBegin ? "BeginPID(" : "EndPID(";
        else
            text = begin->m_bBegin ? "BeginSeq(" : "EndSeq(";
        text += begin->m_strName + ")";
    } else if (const auto* jump = dynamic_cast<const CStepGoto*>(step)) {
        text = "Goto (" + FormatDuration(jump->m_dTargetTime) + ")";
    } else if (const auto* oldIf = dynamic_cast<const CStepIf*>(step)) {
        // An old if carries its single action inside itself and has no closing step in the list,
        // so it is spelled out as a whole block of three lines. The caller's indent reaches only
        // the first of them.
        const std::string head = "If (" + oldIf->m_strExpression + ")" + kLineEnd;
        const std::string tail = std::string(kLineEnd) + "EndIf";
        if (const auto* target = dynamic_cast<const CStepGoto*>(oldIf->m_pAction))
            text = head + "   Goto (" + FormatDuration(target->m_dTargetTime) + ")" + tail;
        else if (const auto* start = dynamic_cast<const CStepBeginEndSequence*>(oldIf->m_pAction))
            text = head + "   BeginSeq(" + start->m_strName + ")" + tail;
    } else if (const auto* blockIf = dynamic_cast<const CStepBlockIf*>(step)) {
        text = "If " + blockIf->m_strExpression;
    } else if (const auto* loop = dynamic_cast<const CStepWhile*>(step)) {
        text = "While " + loop->m_strExpression;
    } else if (const auto* wait = dynamic_cast<const CStepWait*>(step)) {
        text = "Wait(" + wait->m_strExpression + ")";
    } else if (const auto* until = dynamic_cast<const CStepWaitUntil*>(step)) {
        text = "WaitUntil(" + until->m_strExpression + ")";
    } else if (const auto* waitFor = dynamic_cast<const CStepWaitFor*>(step)) {
        text = "WaitFor(" + waitFor->m_strExpression + ", " + FormatDuration(waitFor->m_dInterval) + ")";
    } else if (dynamic_cast<const CStepEndWhile*>(step)) {
        text = "EndWhile";
    } else if (dynamic_cast<const CStepContinue*>(step)) {
        text = "Continue";
    } else if (dynamic_cast<const CStepBreak*>(step)) {
        text = "Break";
    } else if (dynamic_cast<const CStepElse*>(step)) {
        text = "Else";
    } else if (dynamic_cast<const CStepEndIf*>(step)) {
        text = "EndIf";
    } else if (dynamic_cast<const CStepBreakPoint*>(step)) {
        text = "Breakpoint";
    } else if (const auto* latch = dynamic_cast<const CStepLatch*>(step)) {
        // The mode is present for old records too: CStepLatch::Serialize fills in "Mean" where the
        // archive has none.
        text = "Latch(" + latch->m_strChannel + ", " + latch->m_strOutput + ", " + std::to_string(latch->m_nCount) +
               ", " + latch->m_strMode + ")";
    } else if (const auto* read = dynamic_cast<const CStepReadChannel*>(step)) {
        text = "Read(" + read->m_strChannel + ")";
    } else if (const auto* assignment = dynamic_cast<const CStepSetChannel*>(step)) {
        text = assignment->m_Channel.GetText() + " = " + assignment->m_strExpression;
    }
}
