#pragma once
// The graph's markers part: what the graph does with its four markers (A, B and the two
// peak markers) on the chart's data points, the peak between the peak markers and the
// read-out lines below the graph. The markers themselves, the peak's results and the
// other members scripts reach stay the graph's; the graph owns one of these and forwards
// its marker operations to it, whose meaning is written on the graph's operations.
//
// Locks as the graph's (graph_component.h): every search and move takes the graph lock;
// the drawing runs in the plain pass under it.
#include <cstdint>
#include <string>

class CDC;
class CGPoint;
class CGraphComponent;
class CPen;
class CValue;

class CGraphMarkers {
public:
    explicit CGraphMarkers(CGraphComponent& graph) : m_graph(graph) {}
    CGraphMarkers(const CGraphMarkers&) = delete;
    CGraphMarkers& operator=(const CGraphMarkers&) = delete;

    void PlaceMarker(int32_t x, int32_t y, CGPoint& marker);
    void StepMarker(CGPoint& marker, int32_t points);
    bool FindNearestPoint(double x, int32_t traceIndex, double& foundX, double& foundY);
    bool GetTracePoints(int32_t traceIndex, double x1, double x2, CValue& xValues, CValue& yValues);
    bool ComputePeak();
    bool MarkerToPixel(CGPoint& marker, int32_t& x, int32_t& y, int32_t& top, int32_t& bottom);
    void DrawMarkers(CDC& dc);
    std::string FormatXValue(double x);
    void MakeNaN(const CGPoint& first, const CGPoint& second);

private:
    // Markers A and B with their read-out line (empty when neither is shown).
    std::string DrawCursors(CDC& dc);
    // The peak markers' lines, the baseline between them and the peak's line (in green,
    // then back to the red pen); answers the peak's read-out line.
    std::string DrawPeak(CDC& dc, CPen& red);
    // The read-out and peak lines below the graph.
    void DrawReadOut(CDC& dc, const std::string& readOut, const std::string& peakLine);
    // Whether the marker's trace index names a trace, and that trace's Y expression.
    bool OnTrace(const CGPoint& marker) const;
    const std::string& ExpressionOf(const CGPoint& marker) const;

    CGraphComponent& m_graph;
};
