#pragma once
// Printing the page view's shown pages: scaled to the printer's drawing rectangle, the
// background pass and then the foreground pass, with no page colour, scroll offset, script
// event or selection frame. GUI thread.
#include "pages/gdi_types.h"

class CControlDoc;
class QPrinter;

// The zoom that fits the extent into the printable size, with a 5 % margin: the smaller
// of the two ratios times 0.95; 0 for an empty extent (nothing can be scaled to fit).
double PagePrintZoom(const CRect& extent, int printableWidth, int printableHeight);
// Prints the shown pages on the printer as one page; false, with nothing printed, when
// their components cover no area or the printer cannot be painted on.
bool PrintShownPages(CControlDoc& document, QPrinter& printer);
