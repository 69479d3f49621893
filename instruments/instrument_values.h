#pragma once
// What the instruments' draws share: an expression evaluated to a number with the
// component as its scope (compiled on first use and kept), and pixel sizes at a draw's
// scale as the controls take them.
#include <cstdint>
#include <string>

#include "expr/formula_list.h"

class CComponent;

// Compiles the text when its compiled form is empty and evaluates it with the component as
// the scope (its placeholders replaced); false when either fails (an empty text fails
// without compiling). A text that does not compile leaves the form empty, so the next draw
// compiles it again. Nothing is reported.
bool EvaluateInstrumentNumber(CComponent& component, const std::string& text, CFormulaList& compiled,
                              double& number);

// A pixel size at the scale, truncated toward zero; sizes beyond what any device shows are
// held at a billion so that the conversion stays defined.
int32_t ScaledPixels(double value, double scale);

// A double as a 32-bit integer, truncated toward zero and held inside the range (not a
// number gives 0).
int32_t TruncatedInteger(double value);
