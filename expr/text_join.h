#pragma once
// Appending to a text in place: what "text = text + addition" makes of a plain single text.
class CValue;

// When `text` is one plain text (a single element, no handle, pointer or ring offset, at
// most one time) and `addition` a text whose first element "+" joins to it, `text` becomes
// the value that assigning "text + addition" to a text variable leaves there: the joined
// text with text's own time, or the clock time (`clock`, seconds) when it has none. False,
// with nothing changed, for any other operands (they take the operator's general road).
bool JoinTextInPlace(CValue& text, const CValue& addition, double clock);
