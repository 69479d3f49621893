#include "graphs/graph_expression.h"

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"

bool EvaluateGraphExpression(CGraphExpression& expression, CDocExposer& scope, CValue* input, CValue& result) {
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
