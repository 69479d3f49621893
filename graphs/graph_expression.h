#pragma once
#include <string>
#include <utility>

#include "expr/formula_list.h"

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
