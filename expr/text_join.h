#pragma once
// Joining texts in place: what "target = first + second" makes of plain single texts,
// without the copies and the fresh text of the operator's general road.
class CValue;

// The clock that stamps a joined text without a time (seconds); read only when needed.
using JoinClock = double (*)();

// When `first` is one plain text (a single element, no handle, pointer or ring offset, at
// most one time), `second` a text whose first element "+" joins to it, and the target
// holds texts (or nothing) and no handle or pointer, the target becomes what assigning
// "first + second" to a text variable leaves there, in its own storage: the joined text
// with first's time, or the clock's time when it has none. The target may be `first`
// (it then grows in place). False, with nothing changed, for other operands or targets,
// and when the target is `second` (they take the operator's general road).
bool JoinTextsInto(CValue& target, const CValue& first, const CValue& second, JoinClock clock);
