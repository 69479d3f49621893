#pragma once
// The one way the display instruments turn an expression text into a number at a draw.
#include <string>
#include <vector>

#include "expr/formula_list.h"

class CComponent;

// Compiles the text when its compiled form is empty (with the component's two name lists,
// or without placeholder replacement when `placeholders` is false) and evaluates it with
// the component as the scope, through the warm number program when it holds. False when
// either step fails (an empty text fails without compiling); a text that does not compile
// leaves the form empty, so the next draw compiles it again.
bool EvaluateInstrumentNumber(CComponent& component, const std::string& text, CFormulaList& compiled,
                              double& number, bool placeholders = true);
