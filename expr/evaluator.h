#pragma once
#include <string>

#include "expr/formula_list.h"

class CDocExposer;
class CValue;

// The expression evaluator: runs a compiled list once, in order, on a stack of values
// and produces one value. Names resolve at evaluation time: first the global constants,
// then a leading "." as a member of the value on top of the stack, then the scope's
// outer-member lookup (a plain scope forwards to the document).
//
// Every function returns 1 with the result set, or 0 with the message in the error text
// when one is given. Some failures set no message and leave the error text as it was:
// an empty list, a library function that fails, a subset with no rows.
//
// Nothing outlives a call. The compiled list is not changed except that its references
// get their scope object and current segment set, so one list must not be evaluated by
// two threads at the same time.

// The input stands for "Value" (none: "Value" fails). No scope: a fresh, empty
// document scope.
int EvaluateFormula(CFormulaList* list, CValue* input, CValue& result, CDocExposer* scope,
                    std::string* error);

// With a fresh, empty document scope: every name resolves through the document.
int EvaluateFormulaInDocument(CFormulaList* list, CValue* input, CValue& result, std::string* error);

// With a scope whose outer-member lookup always fails: only the global constants and the
// expression's own values are reachable; other names fail without a message. The
// number is kept in the scope and read by nothing.
int EvaluateFormulaSealed(CFormulaList* list, CValue* input, CValue& result, double number,
                          std::string* error);
