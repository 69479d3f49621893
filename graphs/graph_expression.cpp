#include "graphs/graph_expression.h"

#include "core/string_ops.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"

bool EvaluateGraphExpression(CGraphExpression& expression, CDocExposer& scope, CValue* input, CValue& result) {
    // An empty text compiles to no code, which evaluates to nothing; the fields a trace
    // leaves empty (error bars, wind barbs) are asked for on every render.
    if (expression.m_strText.empty() && expression.m_code.empty()) return false;
    std::string error;
    if (expression.m_code.empty() && !CompileExpression(expression.m_strText, expression.m_code, error)) {
        expression.Discard();
        return false;
    }
    return EvaluateFormula(&expression.m_code, input, result, &scope, &error) != 0;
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
