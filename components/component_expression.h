#pragma once
// How a component evaluates one of its expression texts during a draw: compiled on first
// use into the component's compiled form with its macro names and texts, then run with the
// component as the scope and no "Value" input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "expr/channel_binding.h"
#include "expr/formula_list.h"
#include "expr/value.h"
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

// What a component keeps for an expression that is one row of a document channel
// ("Wave[0]", "Local.Wave[0]", or a virtual channel's "V.Sum[0]"), so that a redraw reads the row where the channel publishes it instead of
// resolving the name and copying the history: the channel's binding, made while the name
// reaches that channel from the component (no registered member, local variable,
// component function or script function of the component, no global constant, and the
// component's names go to the document's global names), and kept while the component's
// names (its script functions among them) and the constants' names stay as they were then. The binding itself holds while
// the document's names do (see SChannelBinding); a row that cannot be read that way goes
// the long way, and the name is bound again once some name changed.
struct SComponentRowRead {
    SChannelBinding binding;
    bool bound = false;
    // The reference bound: its first name, the channel's name after it (empty for a bare
    // name) and row.
    std::string name;
    std::string member;
    uint32_t row = 0;
    // A virtual channel's answer, kept for the next read.
    CValue calculated;
    // What the component's and the constants' names were when bound (or last found not to
    // bind, with the program's count of name changes, the document and its global variables'
    // names then).
    const void* memberTable = nullptr;
    size_t memberCount = 0;
    uint64_t localNames = 0;
    uint64_t scriptFunctions = 0;
    uint64_t constantNames = 0;
    uint64_t namesChanged = 0;
    const void* document = nullptr;
    uint64_t globalNames = 0;
    bool refused = false;
};

// False when the text is empty, does not compile or does not evaluate (then `result` is
// left to the caller's fallback). A plain number comes from the compiled form's warm
// program when it has one, so a steady redraw allocates nothing; with `row`, an expression
// that is one channel row is read through it.
bool EvaluateComponentExpression(CComponent& component, const std::string& text, CFormulaList& compiled,
                                 CValue& result, SComponentRowRead* row = nullptr);

// The row the compiled form reads when it is one channel row the component leaves to the
// document, through `row`: false when it is none, or the row is not one plain number now
// (the caller then evaluates it the long way).
bool ReadComponentRow(CComponent& component, const CFormulaList& compiled, SComponentRowRead& row,
                      double& number, double& time, bool& hasTime);

// The same for a number: the fallback when the expression fails.
double EvaluateComponentNumber(CComponent& component, const std::string& text, CFormulaList& compiled,
                               CValue& scratch, double fallback);

// The red cross (solid pen, width 1, colour 0xFF) corner to corner both ways over the
// rectangle, with which a component shows that its expression failed.
void DrawErrorCross(CDC& dc, const CRect& rect);
