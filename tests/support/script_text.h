#pragma once
// Script text run against the published document, with the result as text: what most
// script tests compare.
#include <string>

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "sequences/sequence_function.h"

// The value of an expression as text, or "error: " and the error ("compile: " and the
// error when it does not compile).
inline std::string EvalScriptText(const std::string& text) {
    CFormulaList list;
    std::string error;
    if (!CompileExpression(text, list, error)) return "compile: " + error;
    CValue result;
    const int ok = EvaluateFormulaInDocument(&list, nullptr, result, &error);
    DeleteFormulaItems(list);
    return ok ? result.GetString() : "error: " + error;
}

// Runs statements; "ok", or "error: " and the error.
inline std::string RunScriptText(const std::string& text) {
    std::string error;
    return ExecuteCodeString(text, &error, nullptr) ? "ok" : "error: " + error;
}
