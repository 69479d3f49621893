#include "instruments/instrument_values.h"

#include <cmath>

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "pages/component.h"

bool EvaluateInstrumentNumber(CComponent& component, const std::string& text, CFormulaList& compiled,
                              double& number) {
    if (text.empty()) return false;
    std::string error;
    if (compiled.empty()) {
        if (!CompileFormula(text, compiled, component.m_macroNames, component.m_macroTexts, error)) {
            DeleteFormulaItems(compiled);
            return false;
        }
        if (compiled.empty()) return false;
    }
    SNumberResult warm;
    if (EvaluateNumberProgram(compiled, component, warm)) {
        number = warm.number;
        return true;
    }
    CValue result;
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
