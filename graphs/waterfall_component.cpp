/*
 * Draws a grid of formula results as a 3D chart, and keeps, stores and edits the settings behind
 * it. An ordinary Draw pass only creates the chart; a later background pass evaluates the
 * expressions into cached values, and Plot turns those into ranges, points and point colours
 * before the picture is played. Formula code is compiled on first use and kept until a rebuild or
 * a load drops it. The colour table is shared by drawing, the two script functions, the archive
 * step and the property sheet, so each of them takes the component lock around its use.
 */
#include "graphs/waterfall_component.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "components/color_thresholds.h"
#include "components/colors.h"
#include "components/value_text.h"
#include "core/exposer.h"
#include "core/translation.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "graphs/chart/chart.h"
#include "pages/archive_forms.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"
#include "expr/channel_specifier.h"

// This schema number is separate from kVersion, which Serialize writes as a field of its own after
// the base record.
KV_IMPLEMENT_SERIAL(CWaterfallComponent, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int32_t kIdsClearColorsHelp = 60873;
constexpr int32_t kIdsAddColorHelp = 60874;
// A COLORREF keeps red in its low byte, so this is pure red.
constexpr uint32_t kCrossColor = 0x0000FF;
// Draw falls back to these two when the matching expression is empty, does not compile or fails to
// evaluate.
constexpr double kDefaultRotation = 30;
constexpr double kDefaultViewingHeight = 20;

// Null until a runner is installed. It is atomic because installing it and opening a sheet may
// happen on different threads.
std::atomic<WaterfallSheetRunner> g_sheetRunner{nullptr};

// The default colour table: threshold and colour.
constexpr std::pair<double, uint32_t> kDefaultColors[] = {
    {0, 0xCC5966}, {20, 0xFFBF00}, {30, 0x33CC33}, {40, 0x00FF7F}, {50, 0x00FFFF}, {60, 0x00A5FF}, {70, 0x003FE5},
};

// The value's element at (row, column, depth 0), when it has one.
bool ElementAt(const CValue& value, uint32_t row, uint32_t column, uint32_t depth, double& out) {
    return value.GetNumberAt(out, row, column, depth);
}

// One end of a coordinate walk: the coordinate of index k is Z's (or X's) element at
// (row k, column 0, depth 0), else k itself.
double Coordinate(const CValue& value, uint32_t k) {
    double v = 0;
    // A cleared value has no elements, so every coordinate is then its own index. With a column
    // holding 10 and 20, index 1 gives 20, while index 2 has no element and gives 2.
    return ElementAt(value, k, 0, 0, v) ? v : static_cast<double>(k);
}

// Which of the indexes 0 .. count - 1 lie within lo .. hi: the walk stops at the first
// coordinate above hi, counts those at or above lo, and starts after the last one found
// below lo.
std::pair<uint32_t, uint32_t> IndexesInRange(const CValue& coordinates, uint32_t count, double lo, double hi) {
    // For coordinates 0, 1, 2, 3, 4 and the range 1 to 3, index 0 moves first to 1, indexes 1 to 3
    // are counted, and 4 ends the walk, which gives {1, 3}. The early stop and the single run of
    // indexes both rely on ascending coordinates.
    uint32_t first = 0;
    uint32_t taken = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const double c = Coordinate(coordinates, k);
        if (c > hi) break;
        if (c >= lo)
            ++taken;
        else
            first = k + 1;
    }
    return {first, taken};
}

void SetDouble(kvchart3d::HChart3D chart, int id, double value) { kvchart3d::SetArray(chart, id, &value, 1); }

// A range from two optional ends: swapped when the upper is below the lower; the defaults
// when they are equal.
void OrderRange(double& lo, double& hi, double defaultLo, double defaultHi) {
    // Ends 10 and 5 become 5 to 10, while 5 and 5 give the defaults. The swap cannot make unequal
    // ends equal, so the order of the two tests does not matter.
    if (hi < lo) std::swap(lo, hi);
    if (lo == hi) lo = defaultLo, hi = defaultHi;
}

} // namespace

// The sheet owns the clones that EditProperties puts in its table, so they are freed here after OK
// and after Cancel alike.
SWaterfallSheet::~SWaterfallSheet() { DeleteAllObjects(colors); }

void SetWaterfallSheetRunner(WaterfallSheetRunner runner) { g_sheetRunner.store(runner); }

CWaterfallComponent::CWaterfallComponent() {
    // The table pairs hold the threshold first, but CColors takes the colour first. No lock is
    // needed, because no other thread can know the object yet.
    for (const auto& [threshold, color] : kDefaultColors) m_colors.push_back(new CColors(color, threshold));
}

CWaterfallComponent::~CWaterfallComponent() {
    DeleteLocalThreads();
    // The member is set to null before the chart goes, so it never holds a destroyed handle. This
    // happens before the component lock is taken, because that lock is not to be held together
    // with the chart's.
    kvchart3d::Destroy(std::exchange(m_chart, nullptr));
    CSingleLock lock(&m_componentLock, true);
    DeleteColors();
}

void CWaterfallComponent::DeleteColors() { DeleteAllObjects(m_colors); }

void CWaterfallComponent::DropCompiledCode() {
    // The list must name every CGraphExpression field. Evaluate compiles only while the code is
    // empty, so a field left out here would go on running the code of its former text.
    for (CGraphExpression* e : {&m_viewingHeight, &m_rotation, &m_xExpression, &m_expression, &m_zExpression,
                                &m_yScaleFrom, &m_yScaleTo, &m_xScaleFrom, &m_xScaleTo, &m_zScaleFrom, &m_zScaleTo})
        e->Discard();
}

// --- Archive -----------------------------------------------------------------------------------

void CWaterfallComponent::Serialize(CArchive& ar) {
    CComponent::Serialize(ar);
    const bool storing = ar.IsStoring();
    try {
        // The same sequence of calls writes and reads, so its order is the record's layout:
        // moving, adding or removing one call changes what every later field reads from an
        // existing record.
        uint32_t version = kVersion;
        ExchangeField(ar, version);
        ExchangeField(ar, m_bAddSkirts);
        ExchangeField(ar, m_deskBackground);
        ExchangeField(ar, m_nOverallFontSize);
        ExchangeField(ar, m_graphBackground);
        ExchangeField(ar, m_graphForeground);
        ExchangeField(ar, m_viewingHeight.m_strText);
        ExchangeField(ar, m_nPlotMethod);
        ExchangeField(ar, m_nGraphStyle);
        ExchangeField(ar, m_rotation.m_strText);
        ExchangeField(ar, m_yScaleFrom.m_strText);
        ExchangeField(ar, m_yScaleTo.m_strText);
        ExchangeField(ar, m_bShadeBetweenColors);
        ExchangeField(ar, m_nShowContour);
        ExchangeField(ar, m_textColor);
        ExchangeField(ar, m_xExpression.m_strText);
        ExchangeField(ar, m_expression.m_strText);
        ExchangeField(ar, m_zExpression.m_strText);
        ExchangeField(ar, m_xScaleFrom.m_strText);
        ExchangeField(ar, m_xScaleTo.m_strText);
        ExchangeField(ar, m_zScaleFrom.m_strText);
        ExchangeField(ar, m_zScaleTo.m_strText);
        ExchangeField(ar, m_xzAxisBackground);
        ExchangeField(ar, m_yAxisBackground);
        ExchangeField(ar, m_bShowContourLegends);
        ExchangeField(ar, m_bPolygonBorders);
        ExchangeField(ar, m_strXAxisLabel);
        ExchangeField(ar, m_strYAxisLabel);
        ExchangeField(ar, m_strZAxisLabel);
        // Only the table needs the lock, since script threads can change it during the exchange.
        CSingleLock lock(&m_componentLock, true);
        SerializeObArray(ar, m_colors, KV_RUNTIME_CLASS(CColors));
    } catch (...) {
        // A failed write leaves the live table alone; a failed read leaves no half table.
        if (!storing) {
            // Unwinding has already released the lock taken inside the try block, so it is taken
            // anew here.
            CSingleLock lock(&m_componentLock, true);
            DeleteColors();
        }
        // The caller must still learn of the failure, and the steps for a completed load below
        // must not run.
        throw;
    }
    if (!storing) {
        // The code in memory belongs to the texts from before the load.
        DropCompiledCode();
        OnMemberChanged();
    }
}

// --- Members -----------------------------------------------------------------------------------

void CWaterfallComponent::InitProperties() {
    // The flag makes a repeated call harmless: the two functions are registered once per
    // component. Each registration passes this as the owner pointer, which the static handlers
    // cast back to the same class.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddFunction("ClearColors", kIdsClearColorsHelp, &CWaterfallComponent::ClearColorsMember, this, 1, 0, 0, 1);
    AddFunction("AddColor", kIdsAddColorHelp, &CWaterfallComponent::AddColorMember, this, 1, 0, 0, 1);
}

int CWaterfallComponent::ClearColorsMember(CChannelSpecifier&, CValue& value, std::string&, void* owner,
                                           int isAssignment) {
    // The name can only be called; an attempt to assign to it is answered with 0.
    if (isAssignment) return 0;
    auto& self = *static_cast<CWaterfallComponent*>(owner);
    {
        CSingleLock lock(&self.m_componentLock, true);
        self.DeleteColors();
    }
    value.SetNumber(1);
    return 1;
}

int CWaterfallComponent::AddColorMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                        int isAssignment) {
    if (isAssignment) return 0;
    auto& self = *static_cast<CWaterfallComponent*>(owner);
    CValue color;
    CValue threshold;
    // Index 0 is the colour and index 1 the threshold. Both are evaluated before the lock is
    // taken, so a slow or failing formula neither holds up a draw nor leaves a partial entry.
    if (!spec.EvaluateIndex(0, 0, color, nullptr, nullptr, &error)) return 0;
    if (!spec.EvaluateIndex(1, 0, threshold, nullptr, nullptr, &error)) return 0;
    auto entry = std::make_unique<CColors>(TruncateTo32(color.GetNumber()), threshold.GetNumber());
    {
        CSingleLock lock(&self.m_componentLock, true);
        // The pointer is released only after push_back has succeeded; if the array cannot grow,
        // entry still owns the object and frees it. New entries go to the end, whatever their
        // threshold.
        self.m_colors.push_back(entry.get());
        entry.release();
    }
    value.SetNumber(1);
    return 1;
}

uint32_t CWaterfallComponent::ColorOfValue(double value) {
    // The lock covers one lookup, not a whole draw, so a script may change the table between two
    // points of the same picture.
    CSingleLock lock(&m_componentLock, true);
    return LookupColorForValue(value, m_colors, m_bShadeBetweenColors);
}

// --- Drawing -----------------------------------------------------------------------------------

void CWaterfallComponent::Rebuild() {
    CComponent::Rebuild();
    // Compiling takes the macro names and texts as input, so code made before a rebuild may no
    // longer match them.
    DropCompiledCode();
}

bool CWaterfallComponent::Evaluate(CGraphExpression& expression, CValue& result) {
    if (expression.m_strText.empty()) return false;
    std::string error;
    // Kept code skips the compiler, so a steady redraw only evaluates.
    if (expression.m_code.empty() &&
        !CompileFormula(expression.m_strText, expression.m_code, m_macroNames, m_macroTexts, error))
        return false;
    // A text can compile without producing any code, and then there is nothing to evaluate.
    if (expression.m_code.empty()) return false;
    // Cleared only at this point: when the text is empty or does not compile, result keeps what an
    // earlier draw left in it, and a caller that goes on using it must clear it.
    result.Clear();
    if (!EvaluateFormula(&expression.m_code, nullptr, result, this, &error)) return false;
    result.Unroll();
    return true;
}

bool CWaterfallComponent::EvaluateNumber(CGraphExpression& expression, double& number) {
    // All single numbers pass through the one m_number. On failure the caller's variable is left
    // as it was, which is why callers test the answer before using it.
    if (!Evaluate(expression, m_number)) return false;
    number = m_number.GetNumber();
    return true;
}

void CWaterfallComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    const CRect rect = ScaleRect(m_rect, CkvDC::ScaleOf(&dc));
    if (NeedsRebuild()) Rebuild();
    if (!fullBackground && !background) {
        // The ordinary pass makes the chart and draws nothing.
        if (!m_chart) m_chart = kvchart3d::Create(rect);
        return;
    }
    // A background pass that comes before any ordinary pass has no chart to fill.
    if (!m_chart) return;

    const bool hasZ = Evaluate(m_zExpression, m_z);
    // A failed Evaluate may leave the previous draw's coordinates in place. Clearing them makes
    // Coordinate fall back to plain indexes.
    if (!hasZ) m_z.Clear();
    if (!Evaluate(m_xExpression, m_x)) m_x.Clear();
    const bool dataOk = Evaluate(m_expression, m_data);
    double number = 0;
    const float rotation = static_cast<float>(EvaluateNumber(m_rotation, number) ? number : kDefaultRotation);
    const float viewingHeight =
        static_cast<float>(EvaluateNumber(m_viewingHeight, number) ? number : kDefaultViewingHeight);
    // Without data a diagonal cross fills the rectangle in place of the chart. Failing X, Z,
    // rotation or height expressions do not lead here, since they have fallbacks.
    if (!dataOk) {
        CPen pen(PS_SOLID, 1, kCrossColor);
        CPen* previous = dc.SelectObject(&pen);
        dc.MoveTo(rect.left, rect.top);
        dc.LineTo(rect.right, rect.bottom);
        dc.MoveTo(rect.right, rect.top);
        dc.LineTo(rect.left, rect.bottom);
        // The former pen goes back before the local one is destroyed, because a device context
        // must not be left with a deleted pen selected.
        dc.SelectObject(previous);
        return;
    }
    try {
        Plot(dc, rect, rotation, viewingHeight, cancel);
    } catch (...) {
        // The chart's failures end the draw without a picture.
    }
}

void CWaterfallComponent::Plot(CDC& dc, const CRect& rect, float rotation, float viewingHeight, int32_t* cancel) {
    namespace p = kvchart3d::prop;
    const kvchart3d::HChart3D chart = m_chart;
    const uint32_t columns = m_data.GetNumCols();
    // A value with depth supplies its lines from the depth levels of row 0. One row of 5 columns
    // and 3 levels becomes 3 lines of 5 points; a flat grid of 3 rows and 5 columns gives the same
    // counts.
    const bool depthMode = m_data.GetDepth() != 1;
    const uint32_t rows = depthMode ? m_data.GetDepth() : m_data.GetNumRows();

    kvchart3d::Reset(chart);
    kvchart3d::SetInt(chart, p::kGraphStyle, m_nGraphStyle);
    kvchart3d::SetInt(chart, p::kMethod, m_nPlotMethod);
    kvchart3d::SetInt(chart, p::kSkirts, m_bAddSkirts);
    kvchart3d::SetInt(chart, p::kContour, m_nShowContour);
    kvchart3d::SetInt(chart, p::kContourLegend, m_bShowContourLegends);

    // The ranges: X and Z select columns and rows, Y clamps the values.
    double xLo = 0, xHi = columns, zLo = 0, zHi = rows, yLo = 0, yHi = 0, v = 0;
    // An end without a usable expression keeps its default. With 10 columns and only a lower end
    // of 3, the range is 3 to 10.
    if (EvaluateNumber(m_xScaleFrom, v)) xLo = v;
    if (EvaluateNumber(m_xScaleTo, v)) xHi = v;
    OrderRange(xLo, xHi, 0, columns);
    if (EvaluateNumber(m_zScaleFrom, v)) zLo = v;
    if (EvaluateNumber(m_zScaleTo, v)) zHi = v;
    OrderRange(zLo, zHi, 0, rows);
    if (EvaluateNumber(m_yScaleFrom, v)) yLo = v;
    if (EvaluateNumber(m_yScaleTo, v)) yHi = v;
    if (yHi < yLo) std::swap(yLo, yHi);
    // Equal ends mean no manual scale, and that includes the case where neither end is given, as
    // both start at 0. If only the lower end is given, as 5, the swap turns 5 and 0 into the range
    // 0 to 5.
    const bool manualY = yLo != yHi;
    kvchart3d::SetInt(chart, p::kXScaleControl, 3);
    SetDouble(chart, p::kXMax, xHi);
    SetDouble(chart, p::kXMin, xLo);
    kvchart3d::SetInt(chart, p::kZScaleControl, 3);
    SetDouble(chart, p::kZMax, zHi);
    SetDouble(chart, p::kZMin, zLo);
    kvchart3d::SetInt(chart, p::kYScaleControl, manualY ? 3 : 0);
    if (manualY) {
        SetDouble(chart, p::kYMax, yHi);
        SetDouble(chart, p::kYMin, yLo);
    }

    // The ranges are compared with coordinates, not positions. Without an X expression, 4 columns
    // have the coordinates 0 to 3, which the default range 0 to 4 keeps in full.
    const auto [firstRow, rowCount] = IndexesInRange(m_z, rows, zLo, zHi);
    const auto [firstColumn, columnCount] = IndexesInRange(m_x, columns, xLo, xHi);
    kvchart3d::SetInt(chart, p::kSubsetCount, static_cast<int32_t>(rowCount));
    kvchart3d::SetInt(chart, p::kPointCount, static_cast<int32_t>(columnCount));
    // One colour per selected point, line after line. The widening to size_t comes before the
    // product, so that it is not computed in 32 bits.
    m_pointColors.assign(static_cast<size_t>(rowCount) * columnCount, 0);

    for (uint32_t g = firstRow; g < firstRow + rowCount; ++g) {
        const double z = Coordinate(m_z, g);
        for (uint32_t i = firstColumn; i < firstColumn + columnCount; ++i) {
            const double x = Coordinate(m_x, i);
            double y = 0;
            // An element without a number is skipped: no coordinates are set for it and its colour
            // stays 0.
            if (!(depthMode ? ElementAt(m_data, 0, i, g, y) : ElementAt(m_data, g, i, 0, y))) continue;
            // Clamping comes before the colour lookup, so with a range of 0 to 100 a value of 120
            // is both placed and coloured as 100.
            if (manualY) y = std::clamp(y, yLo, yHi);
            const int subset = static_cast<int>(g - firstRow);
            const int point = static_cast<int>(i - firstColumn);
            kvchart3d::SetPoint(chart, p::kYData, subset, point, y);
            kvchart3d::SetPoint(chart, p::kXData, subset, point, x);
            kvchart3d::SetPoint(chart, p::kZData, subset, point, z);
            m_pointColors[static_cast<size_t>(subset) * columnCount + static_cast<size_t>(point)] =
                static_cast<int32_t>(ColorOfValue(y));
        }
    }

    kvchart3d::SetArray(chart, p::kPointColors, m_pointColors.data(), static_cast<int>(m_pointColors.size()));
    kvchart3d::SetInt(chart, p::kGraphBackColor, static_cast<int32_t>(m_graphBackground));
    kvchart3d::SetInt(chart, p::kDeskColor, static_cast<int32_t>(m_graphBackground));
    kvchart3d::SetInt(chart, p::kShadowColor, static_cast<int32_t>(m_graphBackground));
    kvchart3d::SetInt(chart, p::kGraphForeColor, static_cast<int32_t>(m_graphForeground));
    kvchart3d::SetInt(chart, p::kTextColor, static_cast<int32_t>(m_textColor));
    kvchart3d::SetInt(chart, p::kYAxisBackColor, static_cast<int32_t>(m_yAxisBackground));
    kvchart3d::SetInt(chart, p::kXZAxisBackColor, static_cast<int32_t>(m_xzAxisBackground));
    kvchart3d::SetText(chart, p::kMainTitle, "");
    kvchart3d::SetText(chart, p::kSubTitle, "");
    kvchart3d::SetText(chart, p::kXLabel, TranslateText(m_strXAxisLabel).c_str());
    kvchart3d::SetText(chart, p::kYLabel, TranslateText(m_strYAxisLabel).c_str());
    kvchart3d::SetText(chart, p::kZLabel, TranslateText(m_strZAxisLabel).c_str());
    // The casts drop the fraction, so a rotation of 30.9 is set as 30.
    kvchart3d::SetInt(chart, p::kViewingHeight, static_cast<int32_t>(viewingHeight));
    kvchart3d::SetInt(chart, p::kRotation, static_cast<int32_t>(rotation));
    kvchart3d::SetInt(chart, p::kZDistance, static_cast<int32_t>(m_fZDistance));
    // The chart's property is the negative of the field, so borders on (1) is passed as 0.
    kvchart3d::SetInt(chart, p::kNoPolygonBorders, m_bPolygonBorders ? 0 : 1);
    kvchart3d::SetInt(chart, p::kFontSize, m_nOverallFontSize);

    // All settings and points must be in place by now; the layout then needs the rectangle's size,
    // and the picture is fetched last.
    kvchart3d::TakeIn(chart);
    kvchart3d::LayOut(chart, rect.Width(), rect.Height());
    // The flag is optional and is looked at once, after the layout. A cancelled draw leaves the
    // device context without the picture.
    if (cancel && *cancel) return;
    kvchart::PlayPicture(kvchart3d::Picture(chart), &dc, rect);
}

// --- Properties sheet --------------------------------------------------------------------------

bool CWaterfallComponent::EditProperties() {
    // The pointer is read once, so the one tested is also the one called.
    const WaterfallSheetRunner runner = g_sheetRunner.load();
    if (!runner) return true;
    SWaterfallSheet sheet;
    sheet.graphStyle = m_nGraphStyle;
    sheet.plotMethod = m_nPlotMethod;
    sheet.expression = m_expression.m_strText;
    sheet.yScaleFrom = m_yScaleFrom.m_strText;
    sheet.yScaleTo = m_yScaleTo.m_strText;
    sheet.viewingHeight = m_viewingHeight.m_strText;
    sheet.rotation = m_rotation.m_strText;
    sheet.xExpression = m_xExpression.m_strText;
    sheet.xScaleFrom = m_xScaleFrom.m_strText;
    sheet.xScaleTo = m_xScaleTo.m_strText;
    sheet.zExpression = m_zExpression.m_strText;
    sheet.zScaleFrom = m_zScaleFrom.m_strText;
    sheet.zScaleTo = m_zScaleTo.m_strText;
    sheet.polygonBorders = m_bPolygonBorders;
    sheet.showContourLegends = m_bShowContourLegends;
    sheet.overallFontSize = m_nOverallFontSize;
    sheet.shadeBetweenColors = m_bShadeBetweenColors;
    sheet.showContour = m_nShowContour;
    sheet.addSkirts = m_bAddSkirts;
    sheet.speedKey = m_strSpeedKey;
    sheet.zDistance = m_fZDistance;
    sheet.xAxisLabel = m_strXAxisLabel;
    sheet.yAxisLabel = m_strYAxisLabel;
    sheet.zAxisLabel = m_strZAxisLabel;
    sheet.graphForeground = m_graphForeground;
    sheet.graphBackground = m_graphBackground;
    sheet.textColor = m_textColor;
    sheet.yAxisBackground = m_yAxisBackground;
    sheet.xzAxisBackground = m_xzAxisBackground;
    sheet.deskBackground = m_deskBackground;
    {
        // The sheet gets clones, so the lock is free while the dialog is open and scripts can go
        // on changing the live table.
        CSingleLock lock(&m_componentLock, true);
        CloneObjectArray(m_colors, sheet.colors);
    }
    // After Cancel nothing has been written to the component, and the edited copies go with the
    // sheet. A new setting must be copied both above and below this call, or its edits are lost.
    if (!runner(sheet)) return true;

    m_nGraphStyle = sheet.graphStyle;
    m_nPlotMethod = sheet.plotMethod;
    m_expression.m_strText = sheet.expression;
    m_yScaleFrom.m_strText = sheet.yScaleFrom;
    m_yScaleTo.m_strText = sheet.yScaleTo;
    m_viewingHeight.m_strText = sheet.viewingHeight;
    m_rotation.m_strText = sheet.rotation;
    m_xExpression.m_strText = sheet.xExpression;
    m_xScaleFrom.m_strText = sheet.xScaleFrom;
    m_xScaleTo.m_strText = sheet.xScaleTo;
    m_zExpression.m_strText = sheet.zExpression;
    m_zScaleFrom.m_strText = sheet.zScaleFrom;
    m_zScaleTo.m_strText = sheet.zScaleTo;
    m_bPolygonBorders = sheet.polygonBorders;
    m_bShowContourLegends = sheet.showContourLegends;
    m_nOverallFontSize = sheet.overallFontSize;
    m_bShadeBetweenColors = sheet.shadeBetweenColors;
    m_nShowContour = sheet.showContour;
    m_bAddSkirts = sheet.addSkirts;
    m_strSpeedKey = sheet.speedKey;
    m_fZDistance = sheet.zDistance;
    m_strXAxisLabel = sheet.xAxisLabel;
    m_strYAxisLabel = sheet.yAxisLabel;
    m_strZAxisLabel = sheet.zAxisLabel;
    m_graphForeground = sheet.graphForeground;
    m_graphBackground = sheet.graphBackground;
    m_textColor = sheet.textColor;
    m_yAxisBackground = sheet.yAxisBackground;
    m_xzAxisBackground = sheet.xzAxisBackground;
    m_deskBackground = sheet.deskBackground;
    {
        // Draws and scripts may be using the live table at this moment, so copying the edited one
        // back needs the lock too.
        CSingleLock lock(&m_componentLock, true);
        CloneObjectArray(sheet.colors, m_colors);
    }
    OnMemberChanged();
    return true;
}
