/*
 * Evaluates an expression text to a number, keeping the compiled form in the caller's list for
 * later calls.
 */
#include "instruments/instrument_expression.h"

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "pages/component.h"

// The text is compiled only while the list is empty, so a caller that changes it must empty the
// list; number is written only on success.
bool EvaluateInstrumentNumber(CComponent& component, const std::string& text, CFormulaList& compiled,
                              double& number, bool placeholders) {
    if (text.empty()) return false;
    std::string error;
    if (compiled.empty()) {
        const int compiledOk = placeholders
                                   ? CompileFormula(text, compiled, component.m_macroNames, component.m_macroTexts, error)
                                   : CompileExpression(text, compiled, error);
        if (!compiledOk) {
            // Items left by a failed compile would pass for a finished program on the next call.
            DeleteFormulaItems(compiled);
            return false;
        }
        if (compiled.empty()) return false;
    }
    SNumberResult warm;
    // Tries the number-only run first; when that declines, the general evaluator decides.
    if (EvaluateNumberProgram(compiled, component, warm)) {
        number = warm.number;
        return true;
    }
    CValue result;
    if (EvaluateFormula(&compiled, nullptr, result, &component, &error) == 0) return false;
    number = result.GetNumber();
    return true;
}
