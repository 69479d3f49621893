#pragma once
// How the compasses, the pie chart and percent bar and the spectrum display reach their
// properties dialogs without knowing them: the component copies what its dialog edits into
// one of these structures, the windows library runs the dialog (filled from it, written
// back into it after OK), and the component takes the fields back. Without an installed
// implementation (a program without windows) no dialog is shown and the component keeps
// its fields. GUI thread only; no lock of the component is held while a dialog runs.
#include <cstdint>
#include <string>
#include <vector>

// The settings of the compass, as the component keeps them.
struct SCompassFields {
    uint32_t PointerSize = 12;
    uint32_t PointerMargin = 1;
    uint32_t PointerColor = 0x00FFFF;
    uint32_t PointerType = 0; // 0 triangle, 1 circle, 2 line
    int32_t ShowDirection = 1;
    uint32_t DirectionPrecision = 1;
    uint32_t DirectionColor = 0;
    uint32_t TickMargin = 4;
    uint32_t TickLength = 6;
    uint32_t TickWidth = 1;
    uint32_t TickColor = 0xFFFF00;
    uint32_t LabelInnerMargin = 10;
    uint32_t LabelOuterMargin = 8;
    uint32_t LabelColor = 0xFFFFFF;
    uint32_t ScaleBkColor = 0x960000;
};

// The settings of the dual compass, as the component keeps them (its expressions and
// labels are texts of their own).
struct SDualCompassFields {
    uint32_t TopLabelColor = 0xFFFFFF;
    uint32_t ScaleFontColor = 0;
    uint32_t ScaleBkColor = 0xC8C800;
    uint32_t Pointer1Color = 0;
    uint32_t InnerColor = 0;
    uint32_t DisplayColor = 0;
    uint32_t DisplayBkColor = 0xFFFFFF;
    uint32_t BottomLabelColor = 0xFFFFFF;
    uint32_t BorderType = 0; // 0 none, 1 raised, 2 lowered
    double DisplayHeight = 1.5;
    uint32_t DisplayPrecision = 1;
    double DisplayWidth = 8.0;
    double Pointer2Width = 0.5;
    double Pointer1Width = 3.0;
    double Pointer2Height = 0.5;
    double ScaleMargin = 0.25;
};

// What every one of these dialogs also edits.
struct SInstrumentDialogCommon {
    std::vector<std::string> macroNames; // the component's two name lists
    std::vector<std::string> macroTexts;
    int32_t transparent = 1;
    uint32_t backColor = 0;
    std::string speedKey;
};

struct SCompassDialog : SInstrumentDialogCommon {
    std::string expression;
    SCompassFields fields;
};

struct SDualCompassDialog : SInstrumentDialogCommon {
    std::string displayExpression;
    std::string pointer1Expression;
    std::string pointer2Expression;
    std::string topLabel;
    std::string bottomLabel;
    SDualCompassFields fields;
};

// One row of the pie chart's sections grid.
struct SPieSectionRow {
    std::string expression;
    std::string label;
    uint32_t color = 0;
};

struct SPieChartDialog : SInstrumentDialogCommon {
    bool percentBar = false; // its help key and the "Bar Width:" label
    std::vector<SPieSectionRow> sections;
    std::string caption;
    int32_t startOrBarWidth = 90;
    int32_t legendMargin = 10;
    int32_t outerMargin = 10;
    int32_t showPercent = 0;
    uint32_t percentPrecision = 1;
    int32_t titleMargin = 10;
    int32_t showValue = 0;
    uint32_t valuePrecision = 1;
};

struct SSpectrumDialog : SInstrumentDialogCommon {
    int32_t mode = 1; // 1 array, 0 list of expressions
    std::string arrayExpression;
    std::vector<std::string> barExpressions;
    int32_t barCount = 15;
    int32_t barWidth = 10;
    int32_t spacing = 1;
    uint32_t barColor = 0x0000FF;
    int32_t showPeak = 1;
    uint32_t peakColor = 0xFF0000;
    double max = 100;
    double min = 0;
};

class CDisplayInstrumentDialogs {
public:
    virtual ~CDisplayInstrumentDialogs() = default;
    // Each runs its dialog modally; true after OK with the fields written back, false after
    // Cancel (the data then as it was given).
    virtual bool RunCompass(SCompassDialog& data) = 0;
    virtual bool RunDualCompass(SDualCompassDialog& data) = 0;
    virtual bool RunPieChart(SPieChartDialog& data) = 0;
    virtual bool RunSpectrum(SSpectrumDialog& data) = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetDisplayInstrumentDialogs(CDisplayInstrumentDialogs* dialogs);
CDisplayInstrumentDialogs* GetDisplayInstrumentDialogs();
