#pragma once
// The formatters the editor harness drives, shared with the test that keeps its inputs:
// a language with every rule of the table-driven formatter in use (word and symbol line
// comments, blocks, an escape character, identifier and number-start characters,
// keywords of several classes) and the program's formatters, which load no document here.
#include <memory>
#include <vector>

#include "sequences/ui/sequence_formater.h"
#include "shell/controls/expression_formater.h"
#include "shell/editor/generic_formater.h"

inline std::vector<std::unique_ptr<CQRGenericFormater>> MakeEditorFormaters() {
    auto full = std::make_unique<CQRGenericFormater>();
    full->SetLineComment("REM");
    full->SetSecondLineComment("'");
    full->SetBlockComment("(*", "*)");
    full->SetStringDelimiters("\"`");
    full->SetEscapeChar('\\');
    full->SetOperators("+-*/=().,[]");
    full->SetIdentifierChars("$#");
    full->SetNumberStartChars(".&");
    full->AddKeyword("END", 1);
    full->AddKeyword("A", 4096);
    full->AddKeyword("$X", 512);
    std::vector<std::unique_ptr<CQRGenericFormater>> formaters;
    formaters.push_back(std::move(full));
    formaters.push_back(std::make_unique<CSequenceFormater>());
    formaters.push_back(std::make_unique<CExpressionFormater>());
    formaters.push_back(std::make_unique<CPageNameFormater>());
    return formaters;
}
