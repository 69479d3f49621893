#pragma once
// How a component evaluates one of its expression texts during a draw: compiled on first
// use into the component's compiled form with its macro names and texts, then run with the
// component as the scope and no "Value" input.
#include <string>

#include "expr/formula_list.h"
#include "pages/gdi_types.h"

class CComponent;
class CDC;
class CValue;

// Compiles the text into the compiled form when that is empty, with the component's macro
// names and texts (or without placeholder replacement when `placeholders` is false). False
// when the text is empty or does not compile; the form then stays empty, so the next draw
// compiles it again.
bool CompileComponentText(CComponent& component, const std::string& text, CFormulaList& compiled,
                          bool placeholders = true);

// False when the text is empty, does not compile or does not evaluate (then `result` is
// left to the caller's fallback). A plain number comes from the compiled form's warm
// program when it has one, so a steady redraw allocates nothing.
bool EvaluateComponentExpression(CComponent& component, const std::string& text, CFormulaList& compiled,
                                 CValue& result);

// The same for a number: the fallback when the expression fails.
double EvaluateComponentNumber(CComponent& component, const std::string& text, CFormulaList& compiled,
                               CValue& scratch, double fallback);

// The red cross (solid pen, width 1, colour 0xFF) corner to corner both ways over the
// rectangle, with which a component shows that its expression failed.
void DrawErrorCross(CDC& dc, const CRect& rect);
