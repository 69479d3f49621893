#pragma once
// What the 2D graph's property sheet edits, apart from its windows: the working copies it
// opens with, and their way back into the graph on OK. The graph runs in the runtime
// library, which has no windows: the windows library installs the sheet as a runner, and
// a test may put its own in. Without a runner the sheet counts as cancelled.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/object_clone.h"
#include "graphs/annotations.h"
#include "graphs/axis.h"
#include "graphs/trace.h"

class CGraphComponent;

// The General page's fields. Indexes of the drop lists are kept as the graph keeps them,
// so that an index outside its list shows no selection and saving one stores -1.
struct SGraphGeneral {
    std::string mainTitle, subTitle;
    int32_t legendLocation = 3;
    int32_t dataShadows = 0;
    int32_t pointSize = 0;
    int32_t graphDataLabels = 0;
    double lineGapThreshold = 1000000;
    int32_t nullGaps = 0;
    int32_t dataPrecision = 3;
    std::string speedKey;
    double barWidth = 1.0;
    int32_t gridLineControl = 0;
    int32_t gridStyle = 2;
    int32_t gridInFront = 0;
    int32_t noGridLineMultiples = 0;
    int32_t logScaleExpLabels = 1;
    double logTickThreshold = 7; // a whole number in the graph: truncated on the way back
    int32_t bubbleSize = 0;
    double nullDataValueY = -1e99;
    double nullDataValueX = -1e99;
};

// The Colors + Fonts page's fields.
struct SGraphColors {
    struct SFont {
        std::string face;
        int32_t bold = 0, italic = 0, underline = 0;
    };
    SFont mainTitle, subTitle, label;
    uint32_t deskColor = 0xFFFFFF;
    uint32_t graphForeColor = 0;
    uint32_t graphBackColor = 0xFFFFFF;
    uint32_t textColor = 0;
    uint32_t shadowColor = 0x808080;
    int32_t fontSize = 1;
    float fontSizeGlobal = 1.0f;
    float fontSizeTitle = 1.0f;
    float fontSizeLegend = 1.0f;
    int32_t axesAnnotSize = 50;
};

// The Axis + Bound Annotations page's bound fields.
struct SGraphBounds {
    std::string lowerText;
    double lowerValue = 0;
    std::string upperText;
    double upperValue = 0;
};

// Everything the sheet works on; it owns the object arrays.
struct SGraphSheet {
    SGraphSheet() = default;
    ~SGraphSheet();
    SGraphSheet(const SGraphSheet&) = delete;
    SGraphSheet& operator=(const SGraphSheet&) = delete;

    int32_t page = 0;        // the page shown first
    std::string initialAxis; // the title of the axis the Axes page shows first, or empty
    // The auto-complete lists of every expression box (the component's two name lists).
    std::vector<std::string> namesA, namesB;
    std::string connection; // the connection whose names the expressions use

    CTypedObArray<CTrace> traces;
    CTypedObArray<CAxis> axes;
    SGraphGeneral general;
    SGraphColors colors;
    SGraphBounds bounds;
    CTypedObArray<CAxisAnnotation> axisAnnotations;
    CTypedObArray<CLineAnnotation> lineAnnotations;
};

// Deep copies through a memory archive; false (the destination emptied) when one fails.
bool CopyTraces(const CTypedObArray<CTrace>& source, CTypedObArray<CTrace>& destination);
bool CopyAxes(const CTypedObArray<CAxis>& source, CTypedObArray<CAxis>& destination);
bool CopyAxisAnnotations(const CTypedObArray<CAxisAnnotation>& source,
                         CTypedObArray<CAxisAnnotation>& destination);
bool CopyLineAnnotations(const CTypedObArray<CLineAnnotation>& source,
                         CTypedObArray<CLineAnnotation>& destination);

// Fills the sheet's working state from the graph; the caller holds the graph lock. False
// when a deep copy failed.
bool FillGraphSheet(CGraphComponent& graph, SGraphSheet& sheet);

// The sheet's working state back into the graph, in this order: the traces and axes
// replaced, the axes named by position ("LeftAxis1" to "LeftAxis6", then "RightAxis7" to
// "RightAxis12", then "BottomAxis") with the X axis's time-width members registered on
// the new object, the X axis made linear when no trace's X expression holds "Time", "TIME"
// or "time", the page fields and the annotations copied back. The caller holds the graph
// lock and sets the chart up afterwards. Every copy is made before the graph changes: a
// failed one leaves the graph as it was and answers false.
bool ApplyGraphSheet(SGraphSheet& sheet, CGraphComponent& graph);

// The sheet's window: true after OK, with the working state edited.
using GraphSheetRunner = std::function<bool(SGraphSheet&)>;
void SetGraphSheetRunner(GraphSheetRunner runner);
bool RunGraphSheet(SGraphSheet& sheet);
