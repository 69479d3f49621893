#pragma once
// The graph's interaction part: the operator's mouse, keys, cursor, context menu and graph
// commands on a graph, the zooms on its box, the analysis selection and the auto-scale.
// The zoom box, the freeze flags, the markers and the other members scripts reach stay the
// graph's; this part keeps the key flags of the last mouse event. The graph owns one and
// forwards its interaction operations to it; their meaning is written on the graph's
// operations, and the windows' side is reached through the hooks of graph_interaction.h.
//
// Threads and locks: the operator's events arrive on the GUI thread; whatever writes the
// axes' scales, the time width or the freeze flags takes the graph lock, since renders on
// other threads read them.
#include <cstdint>
#include <functional>
#include <string>

class CAxis;
class CGraphComponent;
struct SAnalysisSelection;
struct SCommandState;

class CGraphInteractor {
public:
    explicit CGraphInteractor(CGraphComponent& graph) : m_graph(graph) {}
    CGraphInteractor(const CGraphInteractor&) = delete;
    CGraphInteractor& operator=(const CGraphInteractor&) = delete;

    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y);
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName);
    bool OnMouseMove(uint32_t flags, int32_t x, int32_t y);
    bool OnLButtonDblClk(uint32_t flags, int32_t x, int32_t y);
    bool OnContextMenu(int32_t x, int32_t y);
    // The graph's own cursors, after the component's.
    bool OnSetCursor(int32_t& cursor);
    bool OnKeyDown(uint32_t key);
    bool OnComponentCommand(uint32_t id);
    bool OnUpdateComponentCommand(SCommandState& state);

    void ZoomInHorizontal();
    void ZoomInVertical();
    void ZoomOutHorizontal();
    void ZoomOutVertical();
    void ZoomInTime();
    void ZoomOutTime();
    void SaveScales();
    void ZoomPrevious();
    bool BoxAllowsZoom() const;
    bool GetAnalysisSelection(SAnalysisSelection& selection);
    void AutoScale(bool xAxis, bool yAxis, bool fromEnd);

private:
    // A page point as values on the axis (its chart axis and side; chart axis 0 on the left
    // for the X axis); false without a chart or when the chart cannot place it. The graph
    // lock is held.
    bool PageToValues(const CAxis& axis, int32_t x, int32_t y, double& valueX, double& valueY);
    // The X values at the zoom box's left and right edges; false without a box, an X axis
    // or a conversion.
    bool BoxXValues(CAxis*& xAxis, double& left, double& right);
    // Every Y axis in use whose area holds the box's top-left corner, with the values at the
    // box's top and bottom edges (axes whose conversions fail are passed over).
    void ForAxesUnderBox(const std::function<void(CAxis&, double top, double bottom)>& apply);
    // Shift-drag from the drag point to the point; true when a Y axis moved.
    bool Pan(int32_t x, int32_t y);
    // The position read-out of the point in the status pane; false when no axis is there.
    bool ShowPosition(int32_t x, int32_t y);
    // Whether the axis shows traces on the chart (a Y axis in use).
    static bool IsYAxisInUse(const CAxis& axis);

    CGraphComponent& m_graph;
    uint32_t m_nLastMouseFlags = 0; // the key flags of the last mouse event (GUI thread)
};
