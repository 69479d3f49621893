/*
 * Evaluates an entry's expression into its intake buffer, compiling it once and keeping the result
 * in Code, and archives the entry's name, figures and expression.
 */
#include "logging/logging_channel.h"

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CLoggingChannel, CObject, VERSIONABLE_SCHEMA | 1)

CLoggingChannel::~CLoggingChannel() {
    DeleteFormulaItems(Code);
}

int CLoggingChannel::Evaluate(std::string& error) {
    if (Code.empty() && !CompileExpression(Expression, Code, error)) return 0;
    CValue result;
    if (!EvaluateFormulaInDocument(&Code, nullptr, result, &error)) return 0;
    Intake.Copy(result);
    Tail.Clear(); // the value replaces everything received before it
    return 1;
}

void CLoggingChannel::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t{2} << Name << Figures << Expression;
        return;
    }
    uint32_t version = 0;
    ar >> version >> Name >> Figures;
    if (version > 1) ar >> Expression;
    // Drops the old compiled form; since Evaluate compiles only when Code is empty, it would
    // otherwise go on evaluating the previous expression.
    DeleteFormulaItems(Code);
}
