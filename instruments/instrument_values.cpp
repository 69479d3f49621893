#include "instruments/instrument_values.h"

#include <cmath>

#include "components/component_expression.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "instruments/controls/io_comp_ctrl.h"
#include "pages/component.h"

bool EvaluateInstrumentNumber(CComponent& component, const std::string& text, CFormulaList& compiled,
                              double& number, bool placeholders) {
    if (!CompileComponentText(component, text, compiled, placeholders)) return false;
    SNumberResult warm;
    if (EvaluateNumberProgram(compiled, component, warm)) {
        number = warm.number;
        return true;
    }
    CValue result;
    std::string error;
    if (EvaluateFormula(&compiled, nullptr, result, &component, &error) == 0) return false;
    number = result.GetNumber();
    return true;
}

void PutOrderedRange(CIoCompCtrl& control, int32_t upperDispid, int32_t lowerDispid, double rangeMax,
                     double rangeMin) {
    if (rangeMax >= rangeMin) {
        control.PutDouble(upperDispid, rangeMax);
        control.PutDouble(lowerDispid, rangeMin);
    } else {
        control.PutDouble(lowerDispid, rangeMax);
        control.PutDouble(upperDispid, rangeMin);
    }
}
