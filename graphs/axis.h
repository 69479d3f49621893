#pragma once
#include <cstdint>
#include <string>

#include "core/doc_exposer.h"
#include "graphs/graph_expression.h"

class CArchive;

// Plotting styles of an axis.
enum EPlottingStyle : uint8_t { kPlotLinear = 0, kPlotLog = 1, kPlotDateTime = 2 };

// Chart axis index of an axis that shows no traces.
inline constexpr uint32_t kNoChartAxis = 999;

// The text of a plotting method code; empty for a code without one.
std::string PlottingMethodText(uint32_t code);
// The code of a plotting method text; 0 ("Line") for any text not in the table.
uint32_t PlottingMethodFromText(const std::string& text);

// One axis of a graph: names, plotting style, scaling expressions, grid and tick
// settings, placement and the scale last applied to the chart. Scripts reach it by its
// object name ("LeftAxis1" ... "BottomAxis"); traces and line annotations name it by its
// title. A graph's thirteen axes are made by the graph and never added or removed.
class CAxis : public CDocumentObject {
    KV_DECLARE_SERIAL(CAxis)

public:
    CAxis();
    ~CAxis() override;

    // Version 1. The record holds no object name: each of a graph's axes reads its own
    // record in array order. Of the current scale stored twice, the later copy counts.
    void Serialize(CArchive& ar) override;
    // Drops the compiled scale, auto-scale and time-width code.
    void OnMemberChanged() override;

    // A current-scale end in the units scripts see: program time (seconds since 1970)
    // on a date-and-time X axis, else the stored number.
    double ScriptScaleValue(double stored) const;

    std::string m_strTitle;
    std::string Label;
    uint32_t PlottingMethod = 0;
    uint8_t PlottingStyle = kPlotLinear;
    int32_t Inverted = 0;
    float Proportion = 1.0f;
    uint32_t Row = 1;
    CGraphExpression ScaleFrom{"0"};
    CGraphExpression ScaleTo{"10"};
    int32_t UseTimeWidth = 0;
    CGraphExpression TimeWidth;
    int32_t m_bAutoScaleFrom = 1; // stored and edited only
    CGraphExpression AutoScaleFrom{"0"};
    double Alignment = 0.5;
    std::string m_strLabelFormat;
    uint32_t AxisColor = 0;
    int32_t AutoGrid = 1;
    double GridDensity = 1.0;
    double AxisTick = 1.0;
    int32_t LongTick = 0;
    int32_t NegativeFromX = 1;
    int32_t m_bRightSide = 0;
    int32_t m_bXAxis = 0;
    struct SRect {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    } m_hitRect; // empty until the first render places it
    uint32_t m_nChartAxis = kNoChartAxis;
    double m_dCurrentScaleTo = 1.0;
    double m_dCurrentScaleFrom = 0.0;
    double m_dPreviousScaleTo = 1.0;
    double m_dPreviousScaleFrom = 0.0;
};
