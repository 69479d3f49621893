#pragma once
// The example document's start page, which make_demo writes and the page refresh
// benchmark draws.
class CControlDoc;

// The start page (the new document's first page, shown at start): the newest value of each
// of the channels Wave, Slow, Noise and V.Sum with its caption and units, a gauge of the
// sine and a graph of its last minute. False when the document has no page.
bool AddStartPage(CControlDoc& document);
