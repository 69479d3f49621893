/*
 * Gives a draw its numbers. An expression is compiled into the form its caller keeps, then tried
 * by the quicker routes first: a channel row, the warm number program, and last the full
 * evaluator. PutOrderedRange is independent of that and hands a control its two bounds.
 */
#include "instruments/instrument_values.h"

#include <cmath>
#include <optional>

#include "components/component_expression.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "instruments/controls/io_comp_ctrl.h"
#include "pages/component.h"

bool EvaluateInstrumentNumber(CComponent& component, const std::string& text, CFormulaList& compiled,
                              double& number, bool placeholders, SComponentRowRead* row) {
    if (!CompileComponentText(component, text, compiled, placeholders)) return false;
    double time = 0;
    bool hasTime = false;
    if (row && ReadComponentRow(component, compiled, *row, number, time, hasTime)) return true;
    SNumberResult warm;
    if (EvaluateNumberProgram(compiled, component, warm)) {
        number = warm.number;
        return true;
    }
    // The value the slower path fills is the thread's own, kept for its storage; an
    // evaluation inside one (script code drawing) takes a value of its own.
    thread_local CValue kept;
    thread_local bool keptInUse = false;
    std::optional<CValue> own;
    CValue& result = keptInUse ? own.emplace() : kept;
    struct SUse {
        bool taken;
        ~SUse() {
            if (taken) keptInUse = false;
        }
    } use{!keptInUse};
    // `use` has already noted whether this call found the value free, so the flag may change only
    // now; a nested call's guard leaves it for the outer call to clear.
    keptInUse = true;
    std::string error;
    if (EvaluateFormula(&compiled, nullptr, result, &component, &error) == 0) return false;
    number = result.GetNumber();
    return true;
}

void PutOrderedRange(CIoCompCtrl& control, int32_t upperDispid, int32_t lowerDispid, double rangeMax,
                     double rangeMin) {
    // With rangeMax 10 and rangeMin 50 the control gets lower 10 and upper 50.
    if (rangeMax >= rangeMin) {
        control.PutDouble(upperDispid, rangeMax);
        control.PutDouble(lowerDispid, rangeMin);
    } else {
        control.PutDouble(lowerDispid, rangeMax);
        control.PutDouble(upperDispid, rangeMin);
    }
}
