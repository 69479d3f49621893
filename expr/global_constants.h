#pragma once

#include <string>

class CVariableList;

// The global constants of the expression language: "false", "true" and the names read
// from definitions files. One list for the whole program run, consulted before any
// other name by every evaluation; its own lock makes it safe to read from any thread.
CVariableList& GetGlobalConstants();

// Declares "false" and "true" (existing entries stay) and sets them to 0 and 1.
void DefineTruthConstants();

// Defines (or redefines) a constant as a single number without time.
void DefineGlobalConstant(const std::string& name, double number);
