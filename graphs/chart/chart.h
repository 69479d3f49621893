#pragma once
// The 2D chart the graph draws through: a chart object that keeps numbered properties
// (integers, texts, arrays), lays out an image of a given size and hands out its picture,
// converts between chart pixels and chart values per chart axis and side, and reports the
// element under a pixel (hot spots).
//
// The chart knows numbered subsets (one per graph trace) with an X and a Y buffer each
// (subset after subset, point count entries per subset; 1e308 is a gap), chart axes 0 to 5
// stacked in rows that share the plotting height, each with a left and a right Y axis, and
// one X axis at the bottom. Everything it draws is set through the properties below; it
// reads nothing of the graph.
//
// Calls go through IChartApi so that the graph's set-up can be recorded in tests
// (CChartCallLog below). Every call with an empty handle does nothing (a getter answers 0).
// Unknown property ids are ignored; array counts that do not fit a property are clamped
// and never read past the buffer given; codes outside their tables fall back to the
// default the property names.
//
// Threads: every operation takes the chart's own lock, so conversions and hot-spot queries
// on the GUI thread meet lay-outs on a render thread safely. The chart calls nothing of its
// owner's under it: it comes last, after the page's draw lock and the graph's locks
// (graphs/graph_component.h). The picture stays valid until
// the next LayOut or Destroy of that chart.
//
// No Qt here: the graph model's headers include this.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pages/gdi_types.h"

class CDC;
class QPicture;

namespace kvchart {

class CChart;
// A chart handle: null is "no chart" (calls do nothing).
using HChart = CChart*;

// Object types of Create.
constexpr int kObjectType2D = 304;
constexpr int kObjectType3D = 312; // not built: Create answers no chart

// The empty point value: an X or Y buffer entry at or above it is a gap.
constexpr double kGap = 1e308;

// The hot-spot record (property prop::kHotSpotRecord through GetHotSpot), seven 32-bit
// words: the element's rectangle in chart pixels, its kind, and two words whose meaning
// depends on the kind.
struct SHotSpot {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t kind = 0;
    int32_t data1 = 0; // the axis number for axis kinds; see EHotSpot
    int32_t data2 = 0; // the right-side flag for Y axis kinds; see EHotSpot
};

// Hot-spot kinds and their two data words.
enum EHotSpot : int32_t {
    kHotNone = 0,
    kHotData = 1,             // a data point: subset, point index
    kHotLegend = 3,           // a legend entry: subset, 0
    kHotAxisAnnotation = 7,   // a time mark on the X axis: mark index, 0
    kHotBound = 8,            // a bound line: 0 upper, 1 lower; 0
    kHotXLineAnnotation = 9,  // a vertical line annotation: line index, 0
    kHotYLineAnnotation = 10, // a horizontal line annotation: line index, chart axis
    kHotMainTitle = 11,       // 0, 0
    kHotSubTitle = 12,        // 0, 0
    kHotYAxis = 15,           // a Y axis's scale (ticks and numbers): chart axis, right-side flag
    kHotXAxis = 16,           // the X axis's scale: 0, 0
    kHotYAxisLabel = 17,      // a Y axis's label: chart axis, right-side flag
    kHotXAxisLabel = 18,      // the X axis's label: 0, 0
};

// Property ids. The kind of each (integer, text, or the element type of an array) is fixed
// by the chart; PropertyKind answers it. "Array of one" properties take a single value
// through SetArray (count 1) or SetElement (index 0).
namespace prop {
// --- Subsets and data
constexpr int kSubsetCount = 2115;      // int: number of subsets
constexpr int kPointCount = 2120;       // int: points per subset
constexpr int kSubsetLabels = 2125;     // text array: labels, each ended by a tab
constexpr int kSubsetColors = 2190;     // int array: one colour per subset
constexpr int kPointColors = 3258;      // int array: subset count times point count colours
constexpr int kXData = 3013;            // double array: X buffer, subset after subset
constexpr int kYData = 3014;            // double array: Y buffer
constexpr int kLegendSubsets = 2624;    // int array: subsets shown in the legend; {-1}: none
constexpr int kLineTypes = 3271;        // int array: line type per subset (ELineType)
constexpr int kPointTypes = 3270;       // int array: point type per subset (EPointType)
constexpr int kNullValueX = 3268;       // double array of one: gap value (always 1e308)
constexpr int kNullValueY = 3656;       // double array of one: gap value (always 1e308)
constexpr int kLineGapThreshold = 3212; // double array of one: X distance that breaks a line (0: none)
constexpr int kShowNullGaps = 3066;     // int: gaps break lines (else lines join over them)
constexpr int kDataShadows = 2240;      // int: shadows under data
constexpr int kDataLabels = 3630;       // int: values written beside the points
constexpr int kDataPrecision = 2425;    // int: decimals of numbers, 0 to 7
constexpr int kPointSize = 3269;        // int: 0 small, 1 medium, 2 large, 3 micro
constexpr int kBarWidth = 3019;         // double array of one: bar width as a share of the step (at most 1)
constexpr int kBubbleSize = 3641;       // int: bubble size, 0 small, 1 medium, 2 large

// --- Chart axes and rows
constexpr int kWorkingAxis = 3006;    // int: the chart axis that the per-axis ids below set
constexpr int kSubsetsPerAxis = 3001; // int array: subsets on each chart axis
constexpr int kAxesPerRow = 3059;     // int array: chart axes in each row
constexpr int kRowShares = 3007;      // float array: height share of each row
constexpr int kRightSubsets = 3225;   // int (working axis): how many of its subsets are on the right

// --- Left Y axis of the working chart axis
constexpr int kLeftMax = 3060;          // double array of one
constexpr int kLeftMin = 3055;          // double array of one
constexpr int kLeftManualGrid = 3262;   // int: use the tick spacings below
constexpr int kLeftMinorTick = 3263;    // double array of one
constexpr int kLeftMajorGrid = 3264;    // double array of one
constexpr int kLeftScaleControl = 3050; // int: 3 manual range
constexpr int kLeftColor = 3036;        // int: colour
constexpr int kLeftFormat = 3071;       // text: label format
constexpr int kLeftLongTicks = 3043;    // int
constexpr int kLeftInverted = 3033;     // int
constexpr int kLeftLabel = 3005;        // text
constexpr int kLeftMethod = 3090;       // int: plotting method (EMethod)
constexpr int kLeftScaleType = 3045;    // int: 1 linear, 2 log
// --- Right Y axis of the working chart axis
constexpr int kRightMax = 3250;
constexpr int kRightMin = 3245;
constexpr int kRightManualGrid = 3265;
constexpr int kRightMinorTick = 3266;
constexpr int kRightMajorGrid = 3267;
constexpr int kRightScaleControl = 3240;
constexpr int kRightColor = 3037;
constexpr int kRightFormat = 3072;
constexpr int kRightLongTicks = 3044;
constexpr int kRightInverted = 3034;
constexpr int kRightLabel = 3255;
constexpr int kRightMethod = 3011;
constexpr int kRightScaleType = 3230;
constexpr int kNegativeFromX = 3261; // int (working axis): areas fill to the X axis, else to the bottom

// --- X axis
constexpr int kXMax = 3625;          // double array of one
constexpr int kXMin = 3620;          // double array of one
constexpr int kXManualGrid = 3644;   // int
constexpr int kXMinorTick = 3645;    // double array of one (days on a date-and-time axis)
constexpr int kXMajorGrid = 3646;    // double array of one
constexpr int kXScaleControl = 3615; // int: 3 manual range
constexpr int kXColor = 3038;        // int
constexpr int kXFormat = 3678;       // text
constexpr int kXLongTicks = 3078;    // int
constexpr int kXInverted = 3674;     // int
constexpr int kXLabel = 3000;        // text
constexpr int kXDateTime = 3018;     // int: X values are dates (days since 1899-12-30)
constexpr int kXScaleType = 3610;    // int: 1 linear, 2 log

// --- Grid and ticks
constexpr int kLogExpLabels = 3009;     // int: log labels as 1e3 rather than 1000
constexpr int kLogTickThreshold = 3101; // int: decades below which log axes show minor ticks
constexpr int kGridStyle = 3032;        // int: 0 thin solid, 1 thick solid, 2 dotted, 3 dashed
constexpr int kGridLines = 3100;        // int: 0 both, 1 horizontal only, 2 vertical only, 3 none
constexpr int kGridInFront = 3110;      // int: grid over the data
constexpr int kNoGridMultiples = 3092;  // int: grid spacings only powers of ten (no 2 and 5 steps), and a
                                        // manual spacing is not widened to fit its numbers

// --- Look
constexpr int kLegendLocation = 3082;     // int: 0 top, 1 bottom, 2 left, 3 right
constexpr int kDeskColor = 2320;          // int: around the plotting area
constexpr int kGraphForeColor = 2335;     // int: axes, grid and frame
constexpr int kGraphBackColor = 2340;     // int: plotting area
constexpr int kTextColor = 2325;          // int
constexpr int kShadowColor = 2330;        // int
constexpr int kFontScaleGlobal = 2634;    // float array of one: scale of every text
constexpr int kFontScaleTitle = 2635;     // float array of one: scale of the titles
constexpr int kFontScaleLegend = 3042;    // float array of one: scale of the legend
constexpr int kFontSize = 2435;           // int: 0 large, 1 medium, 2 small
constexpr int kAnnotationSize = 3243;     // int: text size of annotations and bounds, 50 the labels' size
constexpr int kMainTitle = 2105;          // text
constexpr int kSubTitle = 2110;           // text
constexpr int kMainTitleFont = 2445;      // text: face
constexpr int kMainTitleBold = 2450;      // int
constexpr int kMainTitleItalic = 2455;    // int
constexpr int kMainTitleUnderline = 2460; // int
constexpr int kSubTitleFont = 2485;
constexpr int kSubTitleBold = 2490;
constexpr int kSubTitleItalic = 2495;
constexpr int kSubTitleUnderline = 2500;
constexpr int kLabelFont = 2525; // text: face of axis labels, numbers and legend
constexpr int kLabelBold = 2530;
constexpr int kLabelItalic = 2535;
constexpr int kLabelUnderline = 2540;

// --- Bound lines
constexpr int kUpperBoundText = 3025;  // text
constexpr int kUpperBoundValue = 3015; // double array of one (on chart axis 0)
constexpr int kLowerBoundText = 3030;
constexpr int kLowerBoundValue = 3020;
constexpr int kBoundsShown = 3010; // int: 1 upper, 2 lower, 3 both

// --- Annotations: time marks on the X axis
constexpr int kAxisMarkPositions = 3297; // double array
constexpr int kAxisMarkColors = 3237;    // int array
constexpr int kAxisMarkTexts = 3298;     // text array, tab-ended texts
// --- Line annotations: vertical lines at X values
constexpr int kXLinePositions = 3218; // double array
constexpr int kXLineColors = 3222;    // int array
constexpr int kXLineStyles = 3221;    // int array (ELineType)
constexpr int kXLineTexts = 3219;     // text array
// --- Line annotations: horizontal lines at Y values of a chart axis
constexpr int kYLinePositions = 3213;
constexpr int kYLineColors = 3217;
constexpr int kYLineStyles = 3216;
constexpr int kYLineAxes = 3003; // int array: the chart axis of each line
constexpr int kYLineTexts = 3214;

// --- Set by the graph at the end of a data pass; the chart stores them.
constexpr int kEndOfData3057 = 3057;
constexpr int kEndOfData3040 = 3040;
constexpr int kEndOfData3605 = 3605;
constexpr int kEndOfData3256 = 3256;
constexpr int kSettingsDone = 3290; // int: set last by the graph-wide settings

// --- Options the graph sets once at creation; the chart stores them and draws alike
// whatever they hold.
constexpr int kCreateOptions[] = {2155, 3064, 2615, 2632, 3252, 2921, 2175, 3016, 3017, 2927, 2600,
                                  3210, 3205, 3231, 3232, 3233, 3234, 2924, 2925, 3084, 3083};

// --- Read only: the hot spot found by HotSpotAt (GetHotSpot).
constexpr int kHotSpotRecord = 2610;
} // namespace prop

// Plotting methods (per Y axis side).
enum EMethod : int32_t {
    kLine = 0,
    kBar = 1,
    kPoint = 2,
    kArea = 3,
    kStick = 4,
    kPointsFitLine = 8,
    kBubble = 12,
    kPointsFitCurve = 13,
    kPointSpline = 15,
    kSpline = 16,
    kPointLine = 17,
    kStep = 21,
    kRibbon = 22,
};
// Line types (subsets and line annotations).
enum ELineType : int32_t {
    kThinSolid = 0,
    kDashed = 1,
    kDot = 2,
    kDashDot = 3,
    kDashDotDot = 4,
    kMediumSolid = 5,
    kThickSolid = 6,
    kMediumThinSolid = 9,
    kMediumThickSolid = 10,
    kExtraThickSolid = 11,
};
// Point types.
enum EPointType : int32_t {
    kPlus = 0,
    kCross = 1,
    kCircle = 2,
    kSolidCircle = 3,
    kSquare = 4,
    kSolidSquare = 5,
    kDiamond = 6,
    kSolidDiamond = 7,
    kUpTriangle = 8,
    kSolidUpTriangle = 9,
    kDownTriangle = 10,
    kSolidDownTriangle = 11,
};

// The element type of a property: what SetArray's pointer points to, or what kind of
// scalar it is. Unknown ids answer kNone.
enum class EKind { kNone, kInt, kText, kIntArray, kFloatArray, kDoubleArray, kTextArray };
EKind PropertyKind(int id);

// Conversion directions of Convert.
constexpr int kToPixels = 1;
constexpr int kToValues = 0;

// The chart's operations, each taking the handle first. The real chart is Chart(); a
// test puts a recorder in front of it.
class IChartApi {
public:
    virtual ~IChartApi() = default;
    // A new chart of the object type (kObjectType2D), at the rectangle's size. Style,
    // parent and control id are kept for the caller's records; the chart has no window.
    // Answers null for other types.
    virtual HChart Create(int objectType, uint32_t style, const CRect& rect, void* parent, int controlId) = 0;
    virtual void Destroy(HChart chart) = 0;
    virtual void SetInt(HChart chart, int id, int32_t value) = 0;
    virtual int32_t GetInt(HChart chart, int id) = 0;
    // The chart keeps its own copy of the text (UTF-8; a null text empties it).
    virtual void SetText(HChart chart, int id, const char* text) = 0;
    // Elements of the property's own type (PropertyKind); count 0 with no pointer empties
    // it. A text array takes a zero-terminated text of tab-ended texts, read to its end
    // whatever the count says.
    virtual void SetArray(HChart chart, int id, const void* elements, int count) = 0;
    // Copies elements first .. first + count - 1 into the buffer; answers how many were
    // copied (the rest of the buffer is left alone).
    virtual int GetArray(HChart chart, int id, int first, int count, void* buffer) = 0;
    // Sets one element (the array grows to hold it; at most the point budget).
    virtual void SetElement(HChart chart, int id, int index, const void* element) = 0;
    // Takes in the properties set since the last call.
    virtual void TakeIn(HChart chart) = 0;
    // Lays the image out at that size in pixels (and draws its picture).
    virtual void LayOut(HChart chart, int width, int height) = 0;
    // Lays the image out at the rectangle's size as LayOut does and draws it straight into
    // the context over the rectangle, as PlayPicture of that lay-out's picture would; the
    // picture itself is recorded only when Picture asks for it.
    virtual void LayOutInto(HChart chart, CDC* dc, const CRect& rect) = 0;
    // The picture of the last lay-out, of that size; the chart owns it. Null when none.
    virtual const QPicture* Picture(HChart chart) = 0;
    // Converts in place on chart axis *axis, its right (rightAxis != 0) or left side:
    // direction kToPixels from (*graphX, *graphY) to (*pixelX, *pixelY), kToValues back.
    // X values are on the X axis. Non-zero on success (the axis is on the chart and the
    // last lay-out had a plotting area). secondAxis is always 0.
    virtual int Convert(HChart chart, int* axis, int* pixelX, int* pixelY, double* graphX, double* graphY,
                        int rightAxis, int secondAxis, int direction) = 0;
    // Non-zero when a hot spot lies at the chart pixel; GetHotSpot then reads its record.
    virtual int HotSpotAt(HChart chart, int x, int y) = 0;
    // id prop::kHotSpotRecord: copies the record of the last HotSpotAt into the buffer
    // (an SHotSpot).
    virtual void GetHotSpot(HChart chart, int id, void* buffer) = 0;
    // Shows the print and export window for the chart (when a window library has put in
    // its handler; nothing otherwise).
    virtual void ShowPrintWindow(HChart chart) = 0;
};

// The chart.
IChartApi& Chart();

// Plays a picture of Picture() into the context over the rectangle (scaled from the
// lay-out's size to the rectangle's).
void PlayPicture(const QPicture* picture, CDC* dc, const CRect& rect);

// The window library's print and export window; ShowPrintWindow calls it on the caller's
// thread. Set once at start (a null handler removes it).
using PrintWindowHandler = std::function<void(HChart)>;
void SetPrintWindowHandler(PrintWindowHandler handler);

// A recorder in front of another IChartApi: it keeps every call that sets something, in
// order and whatever the handle (for tests of the graph's set-up), and passes every call
// on to the next one (none: it only records, getters answer 0 and Create a dummy handle).
class CChartCallLog : public IChartApi {
public:
    struct SCall {
        enum class EOp { kCreate, kDestroy, kSetInt, kSetText, kSetArray, kSetElement, kTakeIn, kLayOut } op;
        int id = 0;
        std::vector<double> values; // ints, floats and doubles as doubles; SetInt: one value
        std::string text;           // SetText; text arrays: the text as passed
        int count = 0;              // SetArray's count as passed
        int index = 0;              // SetElement's index
    };
    explicit CChartCallLog(IChartApi* next = &Chart()) : m_next(next) {}

    std::vector<SCall> Calls() const;
    void Clear();
    // The values of the last setting call of the id (empty when none).
    std::vector<double> LastValues(int id) const;

    HChart Create(int objectType, uint32_t style, const CRect& rect, void* parent, int controlId) override;
    void Destroy(HChart chart) override;
    void SetInt(HChart chart, int id, int32_t value) override;
    int32_t GetInt(HChart chart, int id) override;
    void SetText(HChart chart, int id, const char* text) override;
    void SetArray(HChart chart, int id, const void* elements, int count) override;
    int GetArray(HChart chart, int id, int first, int count, void* buffer) override;
    void SetElement(HChart chart, int id, int index, const void* element) override;
    void TakeIn(HChart chart) override;
    void LayOut(HChart chart, int width, int height) override;          // recorded with its size
    void LayOutInto(HChart chart, CDC* dc, const CRect& rect) override; // recorded as a LayOut
    const QPicture* Picture(HChart chart) override;
    int Convert(HChart chart, int* axis, int* pixelX, int* pixelY, double* graphX, double* graphY,
                int rightAxis, int secondAxis, int direction) override;
    int HotSpotAt(HChart chart, int x, int y) override;
    void GetHotSpot(HChart chart, int id, void* buffer) override;
    void ShowPrintWindow(HChart chart) override;

private:
    void Add(SCall call);
    IChartApi* m_next;
    mutable std::mutex m_mutex;
    std::vector<SCall> m_calls;
};

} // namespace kvchart
