#pragma once
#include <string>
#include <utility>

#include "core/doc_exposer.h"
#include "expr/formula_list.h"

class CValue;

// An expression field of a graph object: its text and the code compiled from it on
// first use. Discarding the code makes the next use compile the current text again.
class CGraphExpression {
public:
    CGraphExpression() = default;
    explicit CGraphExpression(std::string text) : m_strText(std::move(text)) {}
    ~CGraphExpression() { DeleteFormulaItems(m_code); }
    CGraphExpression(const CGraphExpression&) = delete;
    CGraphExpression& operator=(const CGraphExpression&) = delete;

    void Discard() { DeleteFormulaItems(m_code); }

    std::string m_strText;
    CFormulaList m_code; // owned items; empty until compiled
};

// Compiles the expression when it has no code yet, then evaluates it in the scope with the
// input as "Value"; false (the result then means nothing) when either fails. Failures are
// not reported: a graph shows nothing for such an expression.
bool EvaluateGraphExpression(CGraphExpression& expression, CDocExposer& scope, CValue* input, CValue& result);
// The same for a text kept elsewhere: the code is compiled again when the text changed
// since the expression's code was made (the expression keeps that text).
bool EvaluateGraphExpressionText(const std::string& text, CGraphExpression& code, CDocExposer& scope,
                                 CValue* input, CValue& result);

// The scope of a trace's Y expression, on the stack for one evaluation: every name
// resolves in the graph as it does anywhere else, and a bare "x" (any case) that the
// graph cannot resolve stands for the trace's X values. So a formula written in x, such
// as a curve fit's fitted curve, draws against the X data of its trace.
class CTraceYScope : public CDocExposer {
public:
    CTraceYScope(CDocExposer& graph, const CValue& x);

    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int CallOuterFunction(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int AccessOuterVariable(CChannelSpecifier& spec, CValue& value, std::string& error) override;

private:
    CDocExposer& m_graph;
    const CValue& m_x;
};
