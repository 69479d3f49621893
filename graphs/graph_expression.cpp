#include "graphs/graph_expression.h"

#include "core/string_ops.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/global_constants.h"
#include "expr/value.h"
#include "pages/component.h"
#include "scripting/variable_list.h"

namespace {

// Compiles the expression when it has no code yet; false when its text is empty or does
// not compile.
bool Compiled(CGraphExpression& expression) {
    // An empty text compiles to no code, which evaluates to nothing; the fields a trace
    // leaves empty (error bars, wind barbs) are asked for on every render.
    if (expression.m_strText.empty() && expression.m_code.empty()) return false;
    std::string error;
    if (expression.m_code.empty() && !CompileExpression(expression.m_strText, expression.m_code, error)) {
        expression.Discard();
        return false;
    }
    return true;
}

// Whether the graph's GetOuterMember (and the trace's Y scope around it) takes the name to
// the document's global names: nothing of the graph's own answers it and no global
// constant comes first. The constants and the local variables are asked again only when
// their names changed since the read noted them.
bool LeftToDocument(CComponent& graph, const std::string& name, SGraphHistoryRead& read) {
    if (!graph.GetScope().empty() || CComponent::IsOwnFunction(name)) return false;
    // A trace or axis of that name answers no bare name (its members are named after
    // it), so the name goes on past it; a member of the graph's own answers it.
    CExposer* child = nullptr;
    if (graph.FindMember(name, &child) && !child) return false;
    uint64_t id = 0;
    if (graph.FindScriptFunctionId(name, id)) return false;
    const uint64_t locals = graph.m_localVariables.GetNameGeneration();
    const uint64_t constants = GetGlobalConstants().GetNameGeneration();
    if (read.bound && read.localNames == locals && read.constantNames == constants) return true;
    read.localNames = locals;
    read.constantNames = constants;
    return !GetGlobalConstants().HasVariable(name) && !graph.m_localVariables.HasVariable(name);
}

// Copies the history it is shown into the result, reusing the result's buffers.
class CHistoryCopy final : public CValueReader {
public:
    explicit CHistoryCopy(CValue& result) : m_result(result) {}
    void Read(const CValue& value) override { m_result.Copy(value); }

private:
    CValue& m_result;
};

} // namespace

bool EvaluateGraphExpression(CGraphExpression& expression, CDocExposer& scope, CValue* input,
                             CValue& result) {
    if (!Compiled(expression)) return false;
    std::string error;
    return EvaluateFormula(&expression.m_code, input, result, &scope, &error) != 0;
}

bool ReadGraphChannelHistory(CComponent& graph, CGraphExpression& expression, SGraphHistoryRead& read,
                             CValue& result) {
    if (!Compiled(expression)) return false;
    const CFormulaList& code = expression.m_code;
    if (code.size() != 1 || code.front()->GetKind() != kItemReference) return false;
    const CChannelSpecifier& reference = code.front()->GetReference();
    // A subset reads the rows it names, which the copy here does not.
    if (reference.GetSegmentCount() != 1 || reference.HasSubsets()) return false;
    const std::string& name = reference.SegmentAt(0);
    if (name != read.name) {
        read.bound = false;
        read.name = name;
    }
    if (!LeftToDocument(graph, read.name, read)) {
        read.bound = false;
        return false;
    }
    // A binding that no longer holds is made again once; the name then goes the long way
    // until it binds.
    CHistoryCopy copy(result);
    CValue& scratch = result; // no subset is read: the scratch is never written
    int answer = -2;
    for (int round = 0; round < 2 && answer == -2; ++round) {
        if (round == 1 || !read.bound) read.bound = BindChannelHistory(reference, read.binding);
        if (!read.bound) return false;
        CChannelReads reads;
        answer = reads.ReadHistory(read.binding, copy, scratch);
        reads.End();
    }
    if (answer == -2) read.bound = false;
    // A channel without data, or one whose history needs the copied road, answers as the
    // evaluation does.
    return answer > 0;
}

bool EvaluateGraphExpressionText(const std::string& text, CGraphExpression& code, CDocExposer& scope,
                                 CValue* input, CValue& result) {
    if (code.m_strText != text) {
        code.Discard();
        code.m_strText = text;
    }
    return EvaluateGraphExpression(code, scope, input, result);
}

CTraceYScope::CTraceYScope(CDocExposer& graph, const CValue& x) : m_graph(graph), m_x(x) {
    SetScope(graph.GetScope());
}

int CTraceYScope::GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    if (m_graph.GetOuterMember(spec, value, error)) return 1;
    if (spec.GetSegmentCount() != 1 || spec.HasSubsets() || !IsSameName(spec.SegmentAt(0), "x") ||
        m_x.GetNumRows() == 0)
        return 0;
    value.Copy(m_x);
    error.clear();
    return 1;
}

int CTraceYScope::SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    return m_graph.SetOuterMember(spec, value, error);
}

int CTraceYScope::CallOuterFunction(CChannelSpecifier& spec, CValue& value, std::string& error) {
    return m_graph.CallOuterFunction(spec, value, error);
}

int CTraceYScope::AccessOuterVariable(CChannelSpecifier& spec, CValue& value, std::string& error) {
    return m_graph.AccessOuterVariable(spec, value, error);
}
