#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/exposer.h"
#include "core/object_clone.h"
#include "core/section_lock.h"
#include "graphs/annotations.h"
#include "graphs/axis.h"
#include "graphs/chart/chart.h"
#include "graphs/g_point.h"
#include "graphs/graph_interactor.h"
#include "graphs/graph_markers.h"
#include "graphs/graph_model.h"
#include "graphs/graph_renderer.h"
#include "graphs/trace.h"
#include "pages/component.h"

// The 2D graph component: traces of Y against X (or time) on up to thirteen axes, with
// axis and line annotations and four markers. It also serves as the built-in graph of
// the channel and PID loop views and as the result graph of the analysis tools, which
// fill it through CreateTrace or by appending traces and calling SetupAxes.
//
// The graph draws no curves itself: it keeps a chart (graphs/chart/) and turns its model
// into the chart's numbered subsets, chart axes and properties (SetupAxes and the Apply
// operations); every chart call goes through the graph's chart interface, which a test
// may replace with a recorder.
//
// The graph keeps its subsystems in four parts it owns and forwards to, one per section
// below: the model (graph_model.h), the renderer with the chart (graph_renderer.h), the
// interaction (graph_interactor.h) and the markers (graph_markers.h). The members that
// scripts, the property sheet and the hosting views reach stay the graph's own.
//
// Locks: the graph lock guards the four object arrays and everything that hangs from
// them. Texts of the graph, its axes, traces and annotations, and the compiled code that
// their changes drop, are written and read under the graph lock too: the member roads
// (script, outer, native, property lists) take it whenever they reach a member of the
// graph, since scripts write those texts on their threads while renders compile and
// evaluate them on others. Other scalar settings are read and written without a lock.
//
// Lock order: the page's draw lock (CComponent::GetDrawLock), then the render lock, then
// the graph lock, then the chart's own locks. Every draw holds the draw lock, so whatever
// takes the graph lock and may then wait for the draw lock takes the draw lock first: the
// member roads (the component's part of each takes it again) and the auto-scale, which
// evaluates the traces' expressions (an expression may read a member of a component on
// the page). A holder of the graph lock never waits for the draw lock.
class CGraphComponent : public CComponent {
    KV_DECLARE_SERIAL(CGraphComponent)

public:
    // The graph can show this many chart axes at most.
    static constexpr uint32_t kMaxChartAxes = 6;

    // A font of the chart's titles and labels.
    struct SChartFont {
        std::string face = "Arial";
        int32_t bold = 0;
        int32_t italic = 0;
        int32_t underline = 0;
    };

    // How the last successful SetupAxes grouped the traces for the chart (the renderer's).
    using SChartLayout = CGraphRenderer::SChartLayout;

    CGraphComponent();
    // Deletes every trace, axis and annotation.
    ~CGraphComponent() override;

    // The component record, then the graph's own (version 2). Below document format
    // version 13 the object arrays, markers and axes stand before the version word, from
    // 13 on after it. Loading replaces the traces and annotations, reads the markers and
    // the thirteen axes in place, clears the freeze flags, marks the component for
    // rebuild and sets the axes up again. A load that fails deletes the traces and
    // annotations and passes the error on.
    void Serialize(CArchive& ar) override;

    // Drops every model object's compiled code and resets the chart.
    void Rebuild() override;
    // At the start of every render: when the document's translation number moved since the
    // chart was last set up, Rebuild, so that titles and labels beginning with "@" follow
    // the language. Answers whether it rebuilt.
    bool CheckTranslationStamp();

    // --- Drawing (the renderer, graph_renderer.cpp) ----------------------------------------

    // The page's three passes: the data pass (`data`) gathers the traces and plays the
    // chart's picture with the error bars and wind barbs over it, the blank pass plays the
    // chart without data, the plain pass makes the chart when it is missing and draws the
    // overlays (markers and their read-out, the selection box, the focus frame and the
    // frozen edges). The very first graph draw after a new document only switches the page
    // view to drawing its backgrounds apart, which is what runs the data passes.
    void Draw(CDC& dc, bool blank, bool data, int32_t* cancel) override {
        m_renderer.Draw(dc, blank, data, cancel);
    }
    // One render of the chart into the context (see Draw for the passes). The cancel flag
    // is read between phases and raised by the render itself when the trace list shrank
    // meanwhile; a raised flag ends the render without a picture.
    virtual void RenderChart(CDC& dc, bool blank, bool data, int32_t* cancel) {
        m_renderer.Render(dc, blank, data, cancel);
    }

    // --- Markers (the markers part, graph_markers.cpp) ---------------------------------------

    // Which marker PlaceMarker and StepMarker move.
    enum EMarker : int32_t { kMarkerA = 1, kMarkerB = 2, kPeakMarkerA = 3, kPeakMarkerB = 4 };
    CGPoint& Marker(EMarker which);
    // Puts the marker on the data point nearest to the page point, over the Y axes whose
    // area holds the point; nothing when no trace point is found.
    void PlaceMarker(int32_t x, int32_t y, EMarker which) { m_markers.PlaceMarker(x, y, Marker(which)); }
    // Moves a marker by that many points along its trace (towards older points on a
    // date-and-time X axis, whose data run newest first), stopping at either end.
    void StepMarker(EMarker which, int32_t points) { m_markers.StepMarker(Marker(which), points); }
    // The point of the trace (chart subset) nearest to x along X, as the chart holds it;
    // false when the trace has no points.
    bool FindNearestPoint(double x, int32_t traceIndex, double& foundX, double& foundY) {
        return m_markers.FindNearestPoint(x, traceIndex, foundX, foundY);
    }
    // The points of the trace whose X lies between the two values (both included), as
    // one-column values; false when the trace has no points at all.
    bool GetTracePoints(int32_t traceIndex, double x1, double x2, CValue& xValues, CValue& yValues) {
        return m_markers.GetTracePoints(traceIndex, x1, x2, xValues, yValues);
    }
    // The peak between the two peak markers: PeakLocation and PeakArea. True when both
    // are not set or when it computed; false when it could not (fewer than two points,
    // no baseline, or an area of 0).
    bool ComputePeak() { return m_markers.ComputePeak(); }
    // The marker's page pixels and the vertical extent of its axis; false (and the marker
    // cleared when its point left its axis's area) when it shows nowhere.
    bool MarkerToPixel(CGPoint& marker, int32_t& x, int32_t& y, int32_t& top, int32_t& bottom) {
        return m_markers.MarkerToPixel(marker, x, y, top, bottom);
    }
    // The markers, peak lines and read-out lines, over the chart's picture.
    void DrawMarkers(CDC& dc) { m_markers.DrawMarkers(dc); }
    // A change shows the graph and the read-out and peak lines written below it.
    bool Invalidate() override;
    // An X value as the read-outs show it: a time of day on a date-and-time X axis.
    std::string FormatXValue(double x) { return m_markers.FormatXValue(x); }
    bool IsTimeXAxis() { return m_model.IsTimeXAxis(); }
    // Blanks the history of the trace's channels between the two markers' times (the
    // same marker twice: its one point); several channels are chosen in a dialog first.
    void MakeNaN(const CGPoint& first, const CGPoint& second) { m_markers.MakeNaN(first, second); }

    // --- Interaction (the interaction part, graph_interaction.cpp) ---------------------------

    // The operator's mouse on page pixels (the key flags: left button 1, Shift 4, Ctrl 8).
    // Each answers whether the point lay in the graph and the graph took it; the graph never
    // runs its own mouse and context-menu event texts. A press without Shift or Ctrl starts a
    // zoom box, Shift starts a pan, Ctrl only takes the focus; a release keeps a box of at
    // least 5 x 5 pixels; a move with the left button and Shift pans every Y axis in use and
    // the X axis, tracks the box, and shows the position under the mouse in the status pane.
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override {
        return m_interactor.OnLButtonDown(flags, x, y);
    }
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) override {
        return m_interactor.OnLButtonUp(flags, x, y, pageName);
    }
    bool OnMouseMove(uint32_t flags, int32_t x, int32_t y) override {
        return m_interactor.OnMouseMove(flags, x, y);
    }
    // In the development layout, the property sheet at the page of the chart element under
    // the point (an axis preselected for axis elements).
    bool OnLButtonDblClk(uint32_t flags, int32_t x, int32_t y) override {
        return m_interactor.OnLButtonDblClk(flags, x, y);
    }
    // A screen point (negative from the menu key, which needs the focus): the graph takes the
    // focus and shows its menu, the zoom menu over the box. The point becomes the menu point.
    bool OnContextMenu(int32_t x, int32_t y) override { return m_interactor.OnContextMenu(x, y); }
    // The pan cursors while Shift is held, the box cursor over the box.
    bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) override;
    // The arrow keys step marker A (left, right) and B (up, down), the peak markers with
    // Ctrl, by 15 points with Shift; only with the focus.
    bool OnKeyDown(uint32_t key) override { return m_interactor.OnKeyDown(key); }
    // Losing the focus drops the zoom box.
    void KillFocus() override;
    // The graph commands (graph_interaction.h), only with the focus.
    bool OnComponentCommand(uint32_t id) override { return m_interactor.OnComponentCommand(id); }
    bool OnUpdateComponentCommand(SCommandState& state) override {
        return m_interactor.OnUpdateComponentCommand(state);
    }

    // The zooms on the box (nothing without one or when a conversion fails). In: the box's
    // range becomes the scale; out: the scale grows by the box's width at both ends (a scale
    // of zero width stays); the time zooms set the X axis's time width from the box and thaw X.
    void ZoomInHorizontal() { m_interactor.ZoomInHorizontal(); }
    void ZoomInVertical() { m_interactor.ZoomInVertical(); }
    void ZoomOutHorizontal() { m_interactor.ZoomOutHorizontal(); }
    void ZoomOutVertical() { m_interactor.ZoomOutVertical(); }
    void ZoomInTime() { m_interactor.ZoomInTime(); }
    void ZoomOutTime() { m_interactor.ZoomOutTime(); }
    // Every axis's previous scale becomes its current one.
    void SaveScales() { m_interactor.SaveScales(); }
    // Every axis with a previous scale of some width exchanges it with its current one.
    void ZoomPrevious() { m_interactor.ZoomPrevious(); }
    // Whether the zoom box is shown and larger than 5 x 5 pixels.
    bool BoxAllowsZoom() const { return m_interactor.BoxAllowsZoom(); }

    // The analysis selection of a focused graph (nothing without the focus): the trace of
    // marker A (or the only trace while marker A is not set) and, with marker B set too,
    // the X range between the two markers, in program time on a date-and-time X axis.
    bool GetAnalysisSelection(SAnalysisSelection& selection) override {
        return m_interactor.GetAnalysisSelection(selection);
    }
    // Scales the X axis (xAxis) and the Y axes under the menu point (yAxis) to their traces'
    // data, and freezes what it scales. Y axes under the point get a margin of 2 % at both
    // ends; with fromEnd, an axis's AutoScaleFrom value then replaces the nearer end. With
    // xAxis, the traces of every axis widen their axis; without it only those under the point
    // count. The analysis tools call it on their result graphs, before any draw.
    void AutoScale(bool xAxis, bool yAxis, bool fromEnd) { m_interactor.AutoScale(xAxis, yAxis, fromEnd); }

    // --- Commands with dialogs (graph_commands.cpp) ---------------------------------------

    // Asks for a Y expression, an X expression and an axis, and appends that trace.
    void QuickAddTrace();
    // Copies the chosen traces' chart data into virtual channels of "V", and a graph of
    // them onto the page "Scratch" when asked.
    void CaptureTraces();
    // Opens the property sheet at its first page, with no axis chosen.
    bool EditProperties() override;
    // The graph's property sheet at a page, with an axis chosen: true once it closed,
    // whatever the button; OK writes the edits back under the graph lock and sets
    // m_bModified. A graph without a chart, or whose copies fail, opens nothing (false).
    virtual bool ShowPropertySheet(int32_t page, const std::string& axisName);

    // --- Members (the model, graph_model_members.cpp) ---------------------------------------

    // Registers the script members and properties-pane rows, once per graph.
    void InitProperties() override { m_model.RegisterMembers(); }
    // AddTrace: appends a trace of all defaults under that name and sets the axes up.
    void AddTrace(const std::string& name) { m_model.AddTrace(name); }
    // PrintGraph: the chart's print and export window, when there is a chart. Another
    // thread than the GUI thread asks the GUI thread to open it.
    void PrintGraph() { m_model.PrintGraph(); }

    // The member roads, under the draw lock and the graph lock whenever they reach the
    // graph's members (see the class comment). Script functions defined on the graph run
    // without either.
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override {
        return m_model.GetMember(spec, value, error);
    }
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override {
        return m_model.SetMember(spec, value, error);
    }
    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override {
        return m_model.GetOuterMember(spec, value, error);
    }
    int SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override {
        return m_model.SetOuterMember(spec, value, error);
    }
    int SetMemberText(const std::string& name, const std::string& text) override {
        return m_model.SetMemberText(name, text);
    }
    int SetMemberNumber(const std::string& name, double number) override {
        return m_model.SetMemberNumber(name, number);
    }
    int GetMemberText(const std::string& name, std::string& text) override {
        return m_model.GetMemberText(name, text);
    }
    int GetMemberNumber(const std::string& name, double& number) override {
        return m_model.GetMemberNumber(name, number);
    }
    int GetMemberAsValue(const std::string& name, CValue& value) override {
        return m_model.GetMemberAsValue(name, value);
    }
    int GetAllMembers(std::vector<std::string>& names, std::vector<std::unique_ptr<CValue>>& values,
                      std::array<std::vector<std::string>, 5>& propertyTexts) override {
        return m_model.GetAllMembers(names, values, propertyTexts);
    }
    // The component functions' help, else the help text of the graph's member.
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override {
        return m_model.GetMemberHelp(spec, text);
    }
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override {
        m_model.GetVariableNames(prefix, list);
    }
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override {
        m_model.GetFunctionNames(prefix, list);
    }
    void ReplaceName(const std::string& find, const std::string& replacement, int matchCase) override {
        m_model.ReplaceName(find, replacement, matchCase);
    }

    // Appends a trace of Y against X in the colour on the axis of that object name (the
    // first axis when none has it); different scale texts set the axis's scale; the
    // auto-scale flag scales the axis (and a non-time X axis) to the data. The X axis
    // shows date and time for X "Time", else plain numbers.
    void CreateTrace(const std::string& yExpression, const std::string& xExpression, uint32_t color,
                     const std::string& axisName, const std::string& scaleFrom, const std::string& scaleTo,
                     int32_t autoScale) {
        m_model.CreateTrace(yExpression, xExpression, color, axisName, scaleFrom, scaleTo, autoScale);
    }
    // Deletes every trace and sets the axes up again.
    void RemoveAllTraces() { m_model.RemoveAllTraces(); }
    // The last axis of the array with the X-axis flag; false when there is none.
    bool GetXAxis(CAxis*& axis) { return m_model.GetXAxis(axis); }
    // The first axis (array order) whose title equals the text byte for byte.
    bool FindAxisByTitle(const std::string& title, CAxis*& axis) {
        return m_model.FindAxisByTitle(title, axis);
    }
    // SetupAxes, then ApplyGraphSettings.
    void ResetChart();
    // --- Chart set-up (the renderer, graph_setup.cpp) --------------------------------------

    // Orders the traces by row, chart axis and side, numbers the axes that show them (999
    // for the others) and sends the grouping, the axis and the trace settings to the
    // chart. More than six chart axes post "Too many Axes on graph" and change neither the
    // trace order nor the chart. A trace whose axis title names no axis is kept after the
    // placed ones, on no chart axis: the chart's subsets are the placed traces, the first
    // ones of the list. Without traces only the X axis's settings go to the chart (a new
    // graph's time axis is labelled as times); the grouping and axis numbers stay.
    void SetupAxes() { m_renderer.SetupAxes(); }
    // Each axis's settings: the X axis's, then those of the axes on the chart, on their
    // chart axis and side.
    void ApplyAxisSettings() { m_renderer.ApplyAxisSettings(); }
    // Line types, point types, the legend's subsets and the labels of the placed traces.
    void ApplyTraceSettings() { m_renderer.ApplyTraceSettings(); }
    // The graph-wide settings.
    void ApplyGraphSettings() { m_renderer.ApplyGraphSettings(); }
    // The times at which the axis annotations are non-zero, strictly between low and high
    // (dates of the shown X range), as marks on a date-and-time X axis; nothing on another.
    void ApplyAxisAnnotations(double high, double low) { m_renderer.ApplyAxisAnnotations(high, low); }
    // The line annotations' values strictly inside their axes' current scales: vertical
    // lines on the X axis, horizontal ones on the Y axes.
    void ApplyLineAnnotations() { m_renderer.ApplyLineAnnotations(); }
    // The hit rectangles of the Y axes on the chart, in chart pixels (the chart is laid out
    // at the component's size, so they are relative to its top-left corner), from the
    // chart's conversion of (lowX, the axis's high end) and (highX, its low end).
    void UpdateAxisRects(double highX, double lowX) { m_renderer.UpdateAxisRects(highX, lowX); }
    // Makes the chart when there is none yet: sets the axes up, sets the chart's fixed
    // options and the graph-wide settings.
    void CreateChartWindow() { m_renderer.CreateChartWindow(); }
    // The chart, or null before CreateChartWindow.
    kvchart::HChart GetChart() const { return m_renderer.GetChart(); }
    // The interface every chart call goes through (the chart itself unless a test put a
    // recorder in front of it).
    void SetChartApi(kvchart::IChartApi* api) { m_renderer.SetChartApi(api); }
    kvchart::IChartApi& ChartApi() const { return m_renderer.ChartApi(); }

    const SChartLayout& GetChartLayout() const { return m_renderer.GetChartLayout(); }

    uint64_t m_nTranslationStamp = 0;
    // Set when the graph's settings were changed through its property sheet: the views
    // that host a loop's or a channel's graph read and clear it (not archived).
    int32_t m_bModified = 0;
    // The connection whose names the hosted graph's expressions use (not archived).
    std::string m_strConnection;
    int32_t m_dragPoint[2] = {-1, -1};
    int32_t m_menuPoint[2] = {-1, -1};
    CGPoint m_markerA;
    CGPoint m_markerB;
    CGPoint m_peakMarkerA;
    CGPoint m_peakMarkerB;
    int32_t XAxisFrozen = 0;
    int32_t YAxisFrozen = 0;
    double PeakLocation = 0;
    double PeakArea = 0;
    int32_t BoxX1 = 0;
    int32_t BoxY1 = 0;
    int32_t BoxX2 = 0;
    int32_t BoxY2 = 0;
    int32_t BoxValid = 0;
    int32_t BoxTracking = 0;
    CTypedObArray<CTrace> Traces; // owned
    CTypedObArray<CAxis> Axes;    // owned; always the thirteen of the constructor
    std::string MainTitle;
    std::string SubTitle;
    uint32_t LegendLocation = 3; // 0 top, 1 bottom, 2 left, 3 right
    int32_t DataShadows = 0;
    double LineGapThreshold = 1000000;
    int32_t NULLGaps = 0;
    double m_dNullDataValueY = -1e99; // stored and edited only
    double m_dNullDataValueX = -1e99;
    uint32_t DataPrecision = 3;
    int32_t LogScaleExpLabels = 1;
    uint32_t LogTickThreshold = 7;
    uint32_t GridStyle = 2; // 0 thin solid, 1 thick solid, 2 dotted, 3 dashed
    uint32_t GridLineControl = 0;
    int32_t GridInFront = 0;
    int32_t NoGridLineMultiples = 0;
    int32_t m_nBubbleSize = 0;
    double BarWidth = 1.0;
    int32_t GraphDataLabels = 0;
    uint32_t PointSize = 0;
    uint32_t DeskColor = 0xFFFFFF;
    uint32_t GraphForeColor = 0x000000;
    uint32_t GraphBackColor = 0xFFFFFF;
    uint32_t TextColor = 0x000000;
    uint32_t ShadowColor = 0x808080;
    float FontSizeGlobal = 1.0f;
    float FontSizeTitle = 1.0f;
    float FontSizeLegend = 1.0f;
    uint32_t FontSize = 1;
    uint32_t AxesAnnotSize = 50;
    SChartFont m_mainTitleFont;
    SChartFont m_subTitleFont;
    SChartFont m_labelFont;
    std::string LowerBoundText;
    double LowerBoundValue = 0;
    std::string UpperBoundText;
    double UpperBoundValue = 0;
    CTypedObArray<CAxisAnnotation> m_axisAnnotations; // owned
    CTypedObArray<CLineAnnotation> m_lineAnnotations; // owned

protected:
    CSectionLock m_graphLock;

private:
    friend class CGraphInteractor;
    friend class CGraphMarkers;
    friend class CGraphModel;
    friend class CGraphRenderer;

    // The parts the graph forwards to (see the sections above).
    CGraphModel m_model{*this};
    CGraphRenderer m_renderer{*this};
    CGraphMarkers m_markers{*this};
    CGraphInteractor m_interactor{*this};
    // The arrays as the kind-14 members "Axes" and "Traces" reach them.
    CExposerChildrenOf<CTypedObArray<CAxis>> m_axisChildren{Axes};
    CExposerChildrenOf<CTypedObArray<CTrace>> m_traceChildren{Traces};
};
