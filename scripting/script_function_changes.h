#pragma once
// The program's count of changes to the lists of user script functions: one added to or
// removed from an object, or an object's functions loaded. Whoever keeps what a lookup of
// an object's script functions answered (a component's bound channel row) looks again
// only when the count moved.
#include <cstdint>

uint64_t ScriptFunctionListChanges();
// Counts a change; called after the list changed.
void CountScriptFunctionListChange();
