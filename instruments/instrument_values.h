#pragma once
// What the instruments' draws share: an expression evaluated to a number with the
// component as its scope (compiled on first use and kept), and a range put with its
// smaller bound as the lower one. Pixel sizes at a draw's scale: ScaledSize
// (instruments/set_target.h); other numbers as integers: TruncateToInt32.
#include <cstdint>
#include <string>

#include "expr/formula_list.h"
#include "expr/function_families.h"
#include "instruments/set_target.h"

class CComponent;
class CIoCompCtrl;
struct SComponentRowRead;

// Compiles the text when its compiled form is empty (CompileComponentText: placeholders
// replaced unless `placeholders` is false) and evaluates it with the component as the scope,
// through the warm number program when it holds; false when either fails. Nothing is
// reported. With `row`, an expression that is one channel row is read through it
// (ReadComponentRow).
bool EvaluateInstrumentNumber(CComponent& component, const std::string& text, CFormulaList& compiled,
                              double& number, bool placeholders = true, SComponentRowRead* row = nullptr);

// The two bounds into the control so that the smaller one becomes the lower bound: with
// rangeMax >= rangeMin the upper bound rangeMax is put first, then the lower rangeMin;
// otherwise the lower bound rangeMax first, then the upper rangeMin.
void PutOrderedRange(CIoCompCtrl& control, int32_t upperDispid, int32_t lowerDispid, double rangeMax,
                     double rangeMin);
