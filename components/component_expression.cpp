#include "components/component_expression.h"

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "pages/component.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"

bool CompileComponentText(CComponent& component, const std::string& text, CFormulaList& compiled,
                          bool placeholders) {
    if (text.empty()) return false;
    if (!compiled.empty()) return true;
    std::string error;
    const int done = placeholders
                         ? CompileFormula(text, compiled, component.m_macroNames, component.m_macroTexts, error)
                         : CompileExpression(text, compiled, error);
    return done && !compiled.empty();
}

bool EvaluateComponentExpression(CComponent& component, const std::string& text, CFormulaList& compiled,
                                 CValue& result) {
    if (!CompileComponentText(component, text, compiled)) return false;
    std::string error;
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
