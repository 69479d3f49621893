#pragma once
// What the instruments' draws share: an expression evaluated to a number with the
// component as its scope (compiled on first use and kept), pixel sizes at a draw's scale
// as the controls take them, and a range put with its smaller bound as the lower one.
#include <cstdint>
#include <string>

#include "expr/formula_list.h"

class CComponent;
class CIoCompCtrl;

// Compiles the text when its compiled form is empty (CompileComponentText: placeholders
// replaced unless `placeholders` is false) and evaluates it with the component as the scope,
// through the warm number program when it holds; false when either fails. Nothing is
// reported.
bool EvaluateInstrumentNumber(CComponent& component, const std::string& text, CFormulaList& compiled,
                              double& number, bool placeholders = true);

// A pixel size at the scale, truncated toward zero; sizes beyond what any device shows are
// held at a billion so that the conversion stays defined.
int32_t ScaledPixels(double value, double scale);

// A double as a 32-bit integer, truncated toward zero and held inside the range (not a
// number gives 0).
int32_t TruncatedInteger(double value);

// The two bounds into the control so that the smaller one becomes the lower bound: with
// rangeMax >= rangeMin the upper bound rangeMax is put first, then the lower rangeMin;
// otherwise the lower bound rangeMax first, then the upper rangeMin.
void PutOrderedRange(CIoCompCtrl& control, int32_t upperDispid, int32_t lowerDispid, double rangeMax,
                     double rangeMin);
