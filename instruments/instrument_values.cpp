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

int32_t ScaledPixels(double value, double scale) {
    const double scaled = std::trunc(value * scale);
    if (!std::isfinite(scaled)) return 0;
    if (scaled > 1e9) return 1000000000;
    if (scaled < -1e9) return -1000000000;
    return static_cast<int32_t>(scaled);
}

int32_t TruncatedInteger(double value) {
    if (!std::isfinite(value)) return 0;
    if (value > 2147483647.0) return 2147483647;
    if (value < -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(value);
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
