/*
 * Passes one extent through all the shown pages, so they share a single zoom and keep their places
 * relative to each other. The printer is attached only once that zoom is known to be above zero.
 */
#include "pages/ui/control_view_print.h"

#include <QPrinter>
#include <algorithm>

#include "document/control_doc.h"
#include "pages/kv_dc.h"
#include "pages/page.h"

double PagePrintZoom(const CRect& extent, int printableWidth, int printableHeight) {
    if (extent.Width() <= 0 || extent.Height() <= 0) return 0;
    const double across = static_cast<double>(printableWidth) / extent.Width();
    // The casts keep the fraction that integer division would drop. An extent of 1000 by 500 on
    // 2000 by 2000 gives 2 across and 4 down, so the zoom is 1.9.
    const double down = static_cast<double>(printableHeight) / extent.Height();
    return std::min(across, down) * 0.95;
}

bool PrintShownPages(CControlDoc& document, QPrinter& printer) {
    const std::vector<CPage*> pages = document.GetShownPages();
    CRect extent;
    for (CPage* page : pages) page->GetComponentsBounds(extent.left, extent.top, extent.right, extent.bottom);
    const QRect printable = printer.pageLayout().paintRectPixels(printer.resolution());
    const double zoom = PagePrintZoom(extent, printable.width(), printable.height());
    if (zoom <= 0) return false;
    CkvDC dc;
    if (!dc.Attach(&printer)) return false;
    dc.m_dZoom = zoom;
    // The last shown page first, so the first one ends on top; the background pass of all
    // of them before the foreground pass.
    for (bool background : {true, false})
        for (auto it = pages.rbegin(); it != pages.rend(); ++it) (*it)->DrawComponents(dc, false, background, nullptr);
    dc.Detach();
    return true;
}
