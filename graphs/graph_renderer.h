#pragma once
// The graph's renderer: it keeps the graph's chart and turns the graph's model into the
// chart's numbered subsets, chart axes and properties (the set-up, graph_setup.cpp), and
// draws the chart with the error bars and wind barbs over it and the overlays of
// the plain pass (the drawing, graph_renderer.cpp). The graph owns one and forwards its
// drawing and set-up operations to it; their meaning is written on the graph's operations.
//
// Threads and locks are the graph's (graph_component.h): renders run on drawer threads
// under the page's draw lock and take the render lock first and the graph lock inside it;
// the set-up takes the graph lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/section_lock.h"
#include "graphs/chart/chart.h"
#include "pages/gdi_types.h"

class CAxis;
class CDC;
class CGraphComponent;
class CTrace;
struct STraceValues;

class CGraphRenderer {
public:
    // How the last successful SetupAxes grouped the traces for the chart: per chart axis
    // its trace count (left plus right) and right-side trace count, per row its number
    // of chart axes and its share of the height.
    struct SChartLayout {
        std::vector<int32_t> traceCounts;
        std::vector<int32_t> rightCounts;
        std::vector<int32_t> rowAxisCounts;
        std::vector<float> rowShares;
    };

    explicit CGraphRenderer(CGraphComponent& graph);
    CGraphRenderer(const CGraphRenderer&) = delete;
    CGraphRenderer& operator=(const CGraphRenderer&) = delete;
    ~CGraphRenderer();
    void DestroyChart();

    // --- Drawing (graph_renderer.cpp) ----------------------------------------------------
    void Draw(CDC& dc, bool blank, bool data, int32_t* cancel);
    void Render(CDC& dc, bool blank, bool data, int32_t* cancel);

    // --- Set-up (graph_setup.cpp) --------------------------------------------------------
    void SetupAxes();
    void ApplyAxisSettings();
    // The X axis's part of ApplyAxisSettings, under the graph lock the caller holds.
    void ApplyXAxisSettings(const CAxis& axis);
    void ApplyTraceSettings();
    void ApplyGraphSettings();
    void ApplyAxisAnnotations(double high, double low);
    void ApplyLineAnnotations();
    void UpdateAxisRects(double highX, double lowX);
    void CreateChartWindow();
    // The chart's subsets, one per placed trace, in their order.
    size_t ChartSubsetCount() const;

    kvchart::HChart GetChart() const { return m_hChart.load(); }
    void SetChartApi(kvchart::IChartApi* api) { m_pChartApi = api; }
    kvchart::IChartApi& ChartApi() const { return *m_pChartApi; }
    const SChartLayout& GetChartLayout() const { return m_chartLayout; }

private:
    // What the steps of one render share: the place of the picture, the X axis, the
    // gathered values and the buffers the chart takes, and the cancel flag.
    struct SRenderPass;
    // The values and buffers kept from render to render (used under the render lock).
    struct SKept;

    // The data pass, in its steps; false when the render ends without a picture.
    bool DataPass(SRenderPass& pass);
    // Evaluates every trace's expressions under the graph lock; false when a trace is on
    // no axis or the render was cancelled meanwhile.
    bool GatherTraces(SRenderPass& pass);
    // On a date-and-time X axis a trace against time takes its X values from its times
    // only when it is cut (CutDateTrace).
    void GatherTrace(CTrace& trace, bool dateAxis, STraceValues& values);
    // The X range of the render: the frozen scale, the time width back from the newest
    // point, or the X axis's scale texts.
    void FindXRange(SRenderPass& pass);
    // Each trace cut to the range (date-and-time traces) or aligned to its X values, and
    // the point count; raises the cancel flag when the trace list changed meanwhile.
    void CutTraces(SRenderPass& pass);
    void CutDateTrace(const SRenderPass& pass, STraceValues& values);
    // Colours: one per trace, or one per point when a trace has a colour table.
    void SendColors(SRenderPass& pass);
    void FillDataBuffers(SRenderPass& pass);
    // Axis ranges: the X axis's from the X range, the Y axes' from their scales.
    void SendAxisRanges(const SRenderPass& pass);
    void SendAxisRange(const SRenderPass& pass, CAxis& axis, bool isX);
    // The data, the annotations and the end of the data.
    void SendData(SRenderPass& pass);
    // The error bars and wind barbs of every trace, clipped to its axis's area.
    void DrawTraceOverlays(CDC& dc, SRenderPass& pass);
    // The markers' Y as the new data have it.
    void FollowMarkers();
    // The plain pass's overlays: the zoom box, the focus frame and the frozen edges.
    void DrawZoomBox(CDC& dc);
    void DrawFocusFrame(CDC& dc);

    CGraphComponent& m_graph;
    CSectionLock m_renderLock;
    SChartLayout m_chartLayout;
    std::atomic<kvchart::HChart> m_hChart{nullptr};
    kvchart::IChartApi* m_pChartApi = &kvchart::Chart();
    CRect m_lastDrawnRect{0, -9999, 0, 0}; // top -9999: not drawn yet
    std::unique_ptr<SKept> m_kept;
};
