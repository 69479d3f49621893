#pragma once
// The selection frame of the page view: the hatched frame with resize handles around the
// selected components. A drag of it moves and resizes the selection live, snapped to the
// page grid, through the document; it draws no outline of its own while tracking.
// GUI thread only.
#include <functional>

#include "pages/ui/tracker_frame.h"

class CControlDoc;

class CComponentTracker : public CTrackerFrame {
public:
    // Hatched border with the handles outside (the view changes it per selection).
    static constexpr unsigned kDefaultStyle = kHatchedBorder | kResizeOutside;

    CComponentTracker();

    // The page view the frame belongs to: its document, and what the view does after each
    // live move (a full redraw and an update of the given rectangle). Without a view a drag
    // moves nothing.
    void SetView(CControlDoc* document, std::function<void(const CRect&)> redraw);

    // The rectangle to which the selection was last moved; its top-left corner is the
    // reference of the next move. The view sets it with the frame's rectangle.
    CRect m_rectLast;

    // The page grid in pixels, for the whole program: read once from the machine setting
    // "GridSize" (1 when absent), and stored there when set. Values below 1 count as 1.
    static int GetGridSize();
    static void SetGridSize(int pixels);
    // g × floor((value + g / 2) / g).
    static int32_t SnapToGrid(int32_t value, int grid);

    unsigned GetHandleMask() const override;
    void AdjustRect(int handle, CRect& rect) override;
    void DrawTrackerRect(const CRect& rect) override;
    void OnChangedRect(const CRect& oldRect) override;

private:
    CControlDoc* m_document = nullptr;
    std::function<void(const CRect&)> m_redraw;
};

// Whether the selection frame offers resize handles: exactly one component is selected and
// it can be resized.
bool SelectionAllowsResize(CControlDoc& document);
