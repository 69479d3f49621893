#include "components/component_expression.h"

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "pages/component.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"

bool EvaluateComponentExpression(CComponent& component, const std::string& text, CFormulaList& compiled,
                                 CValue& result) {
    if (text.empty()) return false;
    std::string error;
    if (compiled.empty() && !CompileFormula(text, compiled, component.m_macroNames, component.m_macroTexts, error))
        return false;
    if (compiled.empty()) return false;
    SNumberResult number;
    if (EvaluateNumberProgram(compiled, component, number)) {
        result.SetNumber(number.number);
        return true;
    }
    return EvaluateFormula(&compiled, nullptr, result, &component, &error) != 0;
}

double EvaluateComponentNumber(CComponent& component, const std::string& text, CFormulaList& compiled,
                               CValue& scratch, double fallback) {
    return EvaluateComponentExpression(component, text, compiled, scratch) ? scratch.GetNumber() : fallback;
}

void DrawErrorCross(CDC& dc, const CRect& rect) {
    CPen pen(PS_SOLID, 1, 0xFF);
    CPen* previous = dc.SelectObject(&pen);
    dc.MoveTo(rect.left, rect.top);
    dc.LineTo(rect.right, rect.bottom);
    dc.MoveTo(rect.right, rect.top);
    dc.LineTo(rect.left, rect.bottom);
    dc.SelectObject(previous);
}
