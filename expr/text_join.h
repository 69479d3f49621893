#pragma once
// Joining texts in place: what "target = first + second" makes of plain single texts,
// without the copies and the fresh text of the operator's general road.
class CValue;

// The clock that stamps a joined text without a time (seconds); read only when needed.
using JoinClock = double (*)();

// When `text` is one plain text (a single element, no handle, pointer or ring offset, at
// most one time) and `addition` a text whose first element "+" joins to it, `text` becomes
// the value that assigning "text + addition" to a text variable leaves there: the joined
// text with text's own time, or the clock's time when it has none. False, with nothing
// changed, for any other operands (they take the operator's general road).
bool JoinTextInPlace(CValue& text, const CValue& addition, JoinClock clock);

// The same for "target = first + second" where the target is another value that holds
// texts (or nothing) and no handle or pointer: the target becomes what assigning the
// join to a text variable leaves there, in the target's own storage. False, with nothing
// changed, for other operands or targets, and when the target is `second`.
bool JoinTextsInto(CValue& target, const CValue& first, const CValue& second, JoinClock clock);
