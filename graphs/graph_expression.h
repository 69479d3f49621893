#pragma once
#include <string>
#include <utility>

#include "core/doc_exposer.h"
#include "expr/channel_binding.h"
#include "expr/formula_list.h"

class CComponent;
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

// What a trace keeps for a Y expression that is a bare document channel name ("Wave"), so
// that a render reads the channel's history where it lies instead of resolving the name
// through the graph's scopes: the channel's binding, used while the name reaches that
// channel from the trace's scope. Nothing of the graph answers it first (no member of the
// graph's own, local variable, component function or script function of that name, no
// scope of its own; a trace or axis of that name answers no bare name) and no global
// constant does; the graph's members and children and its script functions are asked on
// every read, the local variables and the constants again when their names changed. The
// binding itself holds while the document's names do (see SChannelBinding).
struct SGraphHistoryRead {
    SChannelBinding binding;
    bool bound = false;
    // The name bound.
    std::string name;
    // The local variables' and the constants' names when the name was bound.
    uint64_t localNames = 0;
    uint64_t constantNames = 0;
};

// The history the expression names when it is a bare channel name that the graph leaves
// to the document, copied into `result` (whose buffers a warm read reuses); false when it
// is anything else or cannot be read that way now (the caller then evaluates it). Called
// under the graph lock.
bool ReadGraphChannelHistory(CComponent& graph, CGraphExpression& expression, SGraphHistoryRead& read,
                             CValue& result);
