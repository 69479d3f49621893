/*
 * Turns compiled sequence steps into one-line texts and collects a sequence's script functions for
 * printing. seqc first compiles the text and matches its blocks, then passes each main step to
 * DescribeStep, so the link fields are printed as matching left them. DescribeStep finds the
 * concrete type by casting and calls itself for steps held inside other steps. GetFunctions goes
 * another way, from the function names through their ids to the objects in the registry. Neither
 * changes the steps or the functions it reads.
 */
#include "tools/seqc/step_dump.h"

#include "core/number_format.h"
#include "core/object_registry.h"
#include "sequences/steps.h"
#include "sequences/user_function.h"

namespace {

// The quotes make empty texts and outer blanks visible; quotes inside the text are not escaped.
std::string Quote(const std::string& text) { return "'" + text + "'"; }
std::string Num(double value) { return FormatNumber(value); }
std::string Int(int32_t value) { return std::to_string(value); }
// Tells only whether the link is there, since an address would differ from run to run.
std::string Ptr(const int32_t* pointer) { return pointer ? "set" : "none"; }

} // namespace

// A null step is allowed and gives "(none)", which lets the nested calls below pass their pointers
// unchecked.
std::string DescribeStep(const CStepBase* step) {
    if (!step) return "(none)";
    std::string text = step->GetRuntimeClass()->m_lpszClassName;
    // Appends one field with a leading blank, so an end index of 12 adds " end=12" after the class
    // name.
    auto add = [&](const char* name, const std::string& value) { text += std::string(" ") + name + "=" + value; };
    // Stands outside the chain below, so a step derived from CStepExpression shows its expression
    // first and then the fields of its own type.
    if (const auto* expression = dynamic_cast<const CStepExpression*>(step))
        add("expression", Quote(expression->m_strExpression));

    // The first cast that succeeds decides which fields are printed. A type derived from another
    // one tested here must therefore come before its base, or the base's branch would take it.
    if (const auto* s = dynamic_cast<const CStepSetChannel*>(step)) {
        add("target", Quote(s->m_Channel.GetText()));
    } else if (const auto* s = dynamic_cast<const CStepFunction*>(step)) {
        add("call", Quote(s->m_Call.GetText()));
    } else if (const auto* s = dynamic_cast<const CStepDeclare*>(step)) {
        add("scope", Int(s->m_nScope));
        add("name", Quote(s->m_strName));
        add("string", Int(s->m_bString));
        add("persist", Int(s->m_bPersist));
        add("initial", Quote(s->m_strInitial));
    } else if (const auto* s = dynamic_cast<const CStepBlockIf*>(step)) {
        add("else", Int(s->m_nElse));
        add("endif", Int(s->m_nEndIf));
    } else if (const auto* s = dynamic_cast<const CStepElse*>(step)) {
        add("endif", Int(s->m_nEndIf));
    } else if (const auto* s = dynamic_cast<const CStepWhile*>(step)) {
        add("end", Int(s->m_nEnd));
    } else if (const auto* s = dynamic_cast<const CStepEndWhile*>(step)) {
        add("while", Int(s->m_nWhile));
    } else if (const auto* s = dynamic_cast<const CStepFor*>(step)) {
        // The loop's two steps are described by the same function; the braces keep their fields
        // apart from those of the loop.
        add("init", "{" + DescribeStep(s->m_pInit) + "}");
        add("increment", "{" + DescribeStep(s->m_pIncrement) + "}");
        add("end", Int(s->m_nEnd));
    } else if (const auto* s = dynamic_cast<const CStepEndFor*>(step)) {
        add("for", Int(s->m_nFor));
        // Shown as "set" or "none", while the fields printed through Int in these branches show
        // their numbers.
        add("reset", Ptr(s->m_pLoopReset));
    } else if (const auto* s = dynamic_cast<const CStepBreak*>(step)) {
        add("end", Int(s->m_nEnd));
        add("reset", Ptr(s->m_pLoopReset));
    } else if (const auto* s = dynamic_cast<const CStepContinue*>(step)) {
        add("loop", Int(s->m_nLoop));
        add("reset", Ptr(s->m_pLoopReset));
    } else if (const auto* s = dynamic_cast<const CStepCase*>(step)) {
        add("next", Int(s->m_nNext));
        add("end", Int(s->m_nEnd));
        add("matched", Ptr(s->m_pMatched));
    } else if (const auto* s = dynamic_cast<const CStepDefault*>(step)) {
        add("end", Int(s->m_nEnd));
        add("matched", Ptr(s->m_pMatched));
    } else if (const auto* s = dynamic_cast<const CStepCatch*>(step)) {
        add("end", Int(s->m_nEnd));
    } else if (const auto* s = dynamic_cast<const CStepWaitFor*>(step)) {
        add("interval", Num(s->m_dInterval));
    } else if (const auto* s = dynamic_cast<const CStepGoto*>(step)) {
        add("time", Num(s->m_dTargetTime));
        add("target", Int(s->m_nTarget));
    } else if (const auto* s = dynamic_cast<const CStepBeginEndSequence*>(step)) {
        add("name", Quote(s->m_strName));
        add("begin", Int(s->m_bBegin));
        add("pid", Int(s->m_bPid));
        add("logging", Int(s->m_bLogging));
        add("export", Int(s->m_bExport));
    } else if (const auto* s = dynamic_cast<const CStepReadChannel*>(step)) {
        add("channel", Quote(s->m_strChannel));
    } else if (const auto* s = dynamic_cast<const CStepLatch*>(step)) {
        add("channel", Quote(s->m_strChannel));
        add("output", Quote(s->m_strOutput));
        add("count", Int(s->m_nCount));
        add("mode", Quote(s->m_strMode));
    } else if (const auto* s = dynamic_cast<const CStepArrayStepChannel*>(step)) {
        add("target", Quote(s->m_Channel.GetText()));
    } else if (const auto* s = dynamic_cast<const CStepIf*>(step)) {
        // The action is a step of its own, so its whole description is nested here, with its class
        // name and fields.
        add("action", "{" + DescribeStep(s->m_pAction) + "}");
    } else if (const auto* s = dynamic_cast<const CStepCommand*>(step)) {
        add("command", Quote(s->m_Command.m_strName));
        add("device", Int(s->m_Command.m_nDeviceId));
    } else if (const auto* s = dynamic_cast<const CStepComment*>(step)) {
        add("comment", Quote(s->m_strComment));
    }
    // A type that no branch matches still gives its class name, and its expression if it has one.
    return text;
}

// Entries follow the order of GetScriptFunctionNames. Names that lead to no CUserFunction are left
// out without a message, so the result can be shorter than the list of names.
std::vector<CInspectedSequence::SFunction> CInspectedSequence::GetFunctions() const {
    std::vector<SFunction> functions;
    for (const std::string& name : GetScriptFunctionNames()) {
        uint64_t id = 0;
        if (!FindScriptFunctionId(name, id)) continue;
        // The reference stays in scope until the entry has been filled, because function is a bare
        // pointer to the object it refers to.
        CObjectRef pinned(id);
        const auto* function = dynamic_cast<const CUserFunction*>(pinned.Get());
        // The cast gives null when the id leads to an object of another type, or to none.
        if (!function) continue;
        functions.push_back({name, function->GetScript(), function->GetStartLine()});
    }
    return functions;
}
