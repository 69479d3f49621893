// The renderer's chart set-up: how the graph's model (traces, thirteen axes, annotations, settings)
// becomes the chart's subsets, chart axes, rows and properties.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/alert.h"
#include "core/clock.h"
#include "core/translation.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "graphs/graph_component.h"
#include "graphs/graph_renderer.h"

namespace prop = kvchart::prop;

namespace {

using CPlacedTraces = std::vector<std::pair<CTrace*, CAxis*>>;

// Moves the entries that match out of the list, both keeping their order.
template <class Match> CPlacedTraces TakeTraces(CPlacedTraces& from, Match&& match) {
    // Both lists are built in a single pass, and `from` is replaced only afterwards because the
    // loop is still reading it. SetupAxes drains its work lists this way, so each round has to
    // match at least one entry or its loops would not end.
    CPlacedTraces taken;
    CPlacedTraces kept;
    for (const auto& entry : from) (match(entry) ? taken : kept).push_back(entry);
    from = std::move(kept);
    return taken;
}

// The axis of the smallest title (byte-wise) on one side among the traces' axes.
CAxis* FirstAxisOfSide(const CPlacedTraces& traces, int32_t right) {
    // Null when no trace in the list has an axis on that side. The strict comparison means that
    // among equal titles the axis met first stays chosen.
    CAxis* first = nullptr;
    for (const auto& [trace, axis] : traces)
        if ((axis->m_bRightSide != 0) == (right != 0) && (!first || axis->m_strTitle < first->m_strTitle))
            first = axis;
    return first;
}

// One blank after every character, the last one included (axis titles and time marks
// stand upright that way).
std::string SpaceOutText(const std::string& text) {
    std::string spaced;
    // Each character takes two places, so "ab" becomes "a b " with four. The loop goes byte by
    // byte.
    spaced.reserve(text.size() * 2);
    for (char c : text) {
        spaced += c;
        spaced += ' ';
    }
    return spaced;
}

// The window style the chart is made with: a disabled child.
constexpr uint32_t kChildWindow = 0x40000000;
constexpr uint32_t kDisabledWindow = 0x08000000;
constexpr int kChartControlId = 1001;

// The values of the chart's options set once at its creation (prop::kCreateOptions), in
// that order.
constexpr int32_t kCreateOptionValues[] = {1, 0, 0, 0, 60000000, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// CreateChartWindow walks both arrays with one index, so a property added to one without a value
// in the other has to stop the build.
static_assert(std::size(kCreateOptionValues) == std::size(prop::kCreateOptions));

// The calls of one set-up step on one chart.
class CChartCalls {
public:
    // Holds the interface by reference and the handle by value, and owns neither, so it is made
    // locally for one step and dropped.
    CChartCalls(kvchart::IChartApi& api, kvchart::HChart chart) : m_api(api), m_chart(chart) {}

    void Int(int id, int32_t value) { m_api.SetInt(m_chart, id, value); }
    void Text(int id, const std::string& text) { m_api.SetText(m_chart, id, text.c_str()); }
    template <class T> void Array(int id, const std::vector<T>& elements) {
        // An empty list is sent as a null pointer with count 0, so the address of a missing first
        // element is never passed on.
        m_api.SetArray(m_chart, id, elements.empty() ? nullptr : elements.data(), static_cast<int>(elements.size()));
    }
    // The element type is taken from the argument, so the chart is handed the field's own type.
    // Changing the type of a model field changes the bytes sent here without any compile error at
    // the call.
    template <class T> void One(int id, T element) { m_api.SetArray(m_chart, id, &element, 1); }
    // Tab-ended texts joined into one, passed with the count given.
    void Texts(int id, const std::string& joined, int count) { m_api.SetArray(m_chart, id, joined.c_str(), count); }

private:
    kvchart::IChartApi& m_api;
    kvchart::HChart m_chart;
};

// What a value marks: a single element, or a column read from its last row to its first
// (other shapes mark nothing). Either the dates of the rows whose numbers are not 0
// (`dates`), or the numbers themselves; each kept when strictly between low and high.
void AddPositions(CValue& value, bool dates, double low, double high, std::vector<double>& positions) {
    if (value.GetNumRowsCols() == 0 || value.GetNumCols() != 1 || value.GetDepth() != 1) return;
    value.Unroll();
    // The test comes before the decrement, which suits an unsigned counter: three rows are read as
    // 2, 1, 0, and no rows means no pass at all rather than a wrap-around.
    for (uint32_t row = value.GetRows(); row-- > 0;) {
        double position = 0;
        if (!value.GetNumberAt(position, row, 0, 0)) continue;
        // With dates, the number serves only as a switch: a row with 0, or without a time, marks
        // nothing, and the mark's place comes from the row's time instead.
        if (dates) {
            double time = 0;
            if (position == 0 || !value.HasTimes() || !value.GetTimeAt(row, time)) continue;
            position = TimeToDate(time);
        }
        // A position exactly on either limit is dropped, and so is a NaN, since both comparisons
        // fail for it.
        if (low < position && position < high) positions.push_back(position);
    }
}

// A merged mark or line: where, in what colour and style, with which text, on which
// chart axis.
struct SMark {
    double position;
    uint32_t color;
    int32_t style;
    std::string text;
    int32_t chartAxis;
};

// The first annotation's marks keep their order; each later one goes before the first
// listed mark that it precedes, else at the end.
template <class Precedes>
void MergeMarks(std::vector<SMark>& merged, const std::vector<SMark>& marks, bool first, Precedes&& precedes) {
    // The first marks are copied unsorted, and AddPositions delivers them from the last row up.
    // Rows 10 and 30 are thus listed as 30, 10, and a later mark at 20 goes before the 30, giving
    // 20, 30, 10.
    if (first) {
        merged.insert(merged.end(), marks.begin(), marks.end());
        return;
    }
    for (const SMark& mark : marks) {
        // The search starts anew for each mark, because an insertion invalidates iterators and the
        // marks just inserted count as listed for the next one. When nothing is preceded the
        // result is the end, so the insertion appends.
        const auto place = std::find_if(merged.begin(), merged.end(),
                                        [&](const SMark& listed) { return precedes(mark, listed); });
        merged.insert(place, mark);
    }
}

// The marks' texts, each translated and ended by a tab.
std::string JoinTexts(const std::vector<SMark>& marks) {
    // Two marks "A" and "B" that translate to themselves give "A", tab, "B", tab: the tab closes a
    // text and does not merely separate it from the next.
    std::string joined;
    for (const SMark& mark : marks) joined += TranslateText(mark.text) + '\t';
    return joined;
}

// Pulls one member out of every mark in list order, so that the arrays sent to the chart stay
// parallel: element i of positions, colours and styles belongs to the same mark.
template <class Field> std::vector<Field> Column(const std::vector<SMark>& marks, Field SMark::*field) {
    std::vector<Field> values;
    values.reserve(marks.size());
    for (const SMark& mark : marks) values.push_back(mark.*field);
    return values;
}

} // namespace

// Adds up the traces of all chart axes, limited to the traces the graph has now, so callers can
// index Traces with the result even if the list is shorter than the stored layout says. Counts of
// 2 and 3 give 5, but 4 when only four traces are left.
size_t CGraphRenderer::ChartSubsetCount() const {
    size_t count = 0;
    for (int32_t traces : m_chartLayout.traceCounts) count += static_cast<size_t>(traces);
    return std::min(count, m_graph.Traces.size());
}

// Regroups the traces into chart rows and chart axes, reorders the graph's trace list to match the
// chart's subset numbers, then sends the layout and the settings that depend on it. The graph lock
// is held throughout and taken again by ApplyAxisSettings and ApplyTraceSettings, so it has to
// allow re-entry by the same thread.
void CGraphRenderer::SetupAxes() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    if (m_graph.Traces.empty()) {
        // The chart's grouping and axis numbers stay; only the X axis's own settings go,
        // so that an empty time axis (a new graph's) is labelled as times.
        CAxis* xAxis = nullptr;
        if (m_graph.GetXAxis(xAxis) && GetChart()) ApplyXAxisSettings(*xAxis);
        return;
    }
    // An axis that no trace names keeps this value through the grouping below, which is how later
    // steps tell it from one that is on the chart.
    for (CAxis* axis : m_graph.Axes) axis->m_nChartAxis = kNoChartAxis;

    // Each trace with the axis its title names; a trace whose title names none stays
    // off the chart, after the others.
    CPlacedTraces remaining;
    // These traces are remembered rather than dropped: the graph's list is replaced further down,
    // and a trace absent from the new list would be lost to the graph.
    std::vector<CTrace*> unplaced;
    for (CTrace* trace : m_graph.Traces) {
        CAxis* axis = nullptr;
        if (m_graph.FindAxisByTitle(trace->YAxis, axis))
            remaining.emplace_back(trace, axis);
        else
            unplaced.push_back(trace);
    }

    SChartLayout layout;
    std::vector<CTrace*> order;
    uint32_t chartAxis = 0;
    while (!remaining.empty()) {
        // A row: the remaining traces whose axes have the smallest row number.
        uint32_t rowNumber = remaining.front().second->Row;
        for (const auto& entry : remaining) rowNumber = std::min(rowNumber, entry.second->Row);
        CPlacedTraces row = TakeTraces(remaining, [&](const auto& entry) { return entry.second->Row == rowNumber; });

        // Each pass of the inner loop makes one chart axis from at most one left and one right
        // axis. With left axes A and B and right axis C in a row, the first chart axis gets A and
        // C, the second gets B alone.
        int32_t axesInRow = 0;
        float share = 1.0f;
        while (!row.empty()) {
            int32_t counts[2] = {0, 0}; // left, right
            for (int32_t right : {0, 1}) {
                CAxis* axis = FirstAxisOfSide(row, right);
                if (!axis) continue;
                // The left and right axis of a pair share this number; only m_bRightSide tells
                // them apart when their settings are sent.
                axis->m_nChartAxis = chartAxis;
                const CPlacedTraces taken = TakeTraces(row, [&](const auto& e) { return e.second == axis; });
                // Left traces are appended before right ones, so the right-hand traces are the
                // last subsets of their chart axis, and a count is enough to describe them.
                for (const auto& entry : taken) order.push_back(entry.first);
                counts[right] = static_cast<int32_t>(taken.size());
                // The last axis handled decides the height share of the whole row: the right one
                // over the left one of its pair, and a later pair over an earlier one.
                share = axis->Proportion;
            }
            // The first count covers both sides and the second the right side alone: two left
            // traces and one right trace are stored as 3 and 1.
            layout.traceCounts.push_back(counts[0] + counts[1]);
            layout.rightCounts.push_back(counts[1]);
            ++chartAxis;
            ++axesInRow;
        }
        layout.rowAxisCounts.push_back(axesInRow);
        layout.rowShares.push_back(share);
    }

    // The limit is on the number of chart axes, so exactly kMaxChartAxes is still accepted. The
    // trace list, the stored layout and the chart's properties are written only past this check.
    if (chartAxis > CGraphComponent::kMaxChartAxes) {
        PostAlert("Too many Axes on graph");
        return;
    }
    // Taken before the unplaced traces are appended, because only the placed ones become subsets
    // of the chart.
    const auto placed = static_cast<int32_t>(order.size());
    order.insert(order.end(), unplaced.begin(), unplaced.end());
    m_graph.Traces = std::move(order);
    m_chartLayout = std::move(layout);

    CChartCalls chart(ChartApi(), GetChart());
    chart.Int(prop::kSubsetCount, placed);
    for (size_t j = 0; j < m_chartLayout.traceCounts.size(); ++j) {
        // The per-axis property that follows applies to the chart axis selected here, so the
        // selection has to come first in each round.
        chart.Int(prop::kWorkingAxis, static_cast<int32_t>(j));
        chart.Int(prop::kRightSubsets, m_chartLayout.rightCounts[j]);
    }
    chart.Int(prop::kWorkingAxis, 0);
    chart.Array(prop::kSubsetsPerAxis, m_chartLayout.traceCounts);
    chart.Array(prop::kAxesPerRow, m_chartLayout.rowAxisCounts);
    chart.Array(prop::kRowShares, m_chartLayout.rowShares);
    // These two come last because they read what was just stored: the axes' chart axis numbers,
    // the new trace order and m_chartLayout.
    ApplyAxisSettings();
    ApplyTraceSettings();
}

// Takes no lock itself; both callers, SetupAxes and ApplyAxisSettings, already hold the graph
// lock.
void CGraphRenderer::ApplyXAxisSettings(const CAxis& axis) {
    CChartCalls chart(ChartApi(), GetChart());
    // The model stores automatic grid and the chart wants manual grid, so the flag is inverted:
    // AutoGrid 0 sends 1.
    chart.Int(prop::kXManualGrid, axis.AutoGrid == 0 ? 1 : 0);
    chart.Int(prop::kXScaleControl, 3);
    chart.Int(prop::kXColor, static_cast<int32_t>(axis.AxisColor));
    chart.Text(prop::kXFormat, axis.m_strLabelFormat);
    chart.Int(prop::kXLongTicks, axis.LongTick);
    chart.Int(prop::kXInverted, axis.Inverted);
    chart.Text(prop::kXLabel, TranslateText(axis.Label));
    chart.One(prop::kXMinorTick, axis.AxisTick);
    chart.One(prop::kXMajorGrid, axis.GridDensity);
    // Cleared first and set again only for the date-and-time style, so an axis changed to linear
    // or logarithmic does not keep time labels.
    chart.Int(prop::kXDateTime, 0);
    // Date-and-time uses the same scale type as linear. A style not listed leaves the chart's
    // scale type as it was.
    switch (axis.PlottingStyle) {
    case kPlotDateTime:
        chart.Int(prop::kXScaleType, 1);
        chart.Int(prop::kXDateTime, 1);
        break;
    case kPlotLinear: chart.Int(prop::kXScaleType, 1); break;
    case kPlotLog: chart.Int(prop::kXScaleType, 2); break;
    default: break;
    }
}

void CGraphRenderer::ApplyAxisSettings() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    CChartCalls chart(ChartApi(), GetChart());
    for (const CAxis* axis : m_graph.Axes) {
        // The X axis has its own properties and needs no working axis, so it is set even when the
        // next test skips the rest.
        if (axis->m_bXAxis) ApplyXAxisSettings(*axis);
        if (axis->m_nChartAxis > CGraphComponent::kMaxChartAxes) continue;
        const bool right = axis->m_bRightSide != 0;
        // Selects the chart axis for all the calls below; the left or right variant of each
        // property then picks the side.
        chart.Int(prop::kWorkingAxis, static_cast<int32_t>(axis->m_nChartAxis));
        chart.Int(right ? prop::kRightManualGrid : prop::kLeftManualGrid, axis->AutoGrid == 0 ? 1 : 0);
        chart.Int(right ? prop::kRightScaleControl : prop::kLeftScaleControl, 3);
        chart.Int(right ? prop::kRightColor : prop::kLeftColor, static_cast<int32_t>(axis->AxisColor));
        chart.Text(right ? prop::kRightFormat : prop::kLeftFormat, axis->m_strLabelFormat);
        chart.Int(right ? prop::kRightLongTicks : prop::kLeftLongTicks, axis->LongTick);
        chart.Int(right ? prop::kRightInverted : prop::kLeftInverted, axis->Inverted);
        chart.Text(right ? prop::kRightLabel : prop::kLeftLabel, SpaceOutText(TranslateText(axis->Label)));
        chart.One(right ? prop::kRightMinorTick : prop::kLeftMinorTick, axis->AxisTick);
        chart.One(right ? prop::kRightMajorGrid : prop::kLeftMajorGrid, axis->GridDensity);
        chart.Int(prop::kNegativeFromX, axis->NegativeFromX);
        chart.Int(right ? prop::kRightMethod : prop::kLeftMethod, static_cast<int32_t>(axis->PlottingMethod));
        // Unlike on the X axis, every style other than linear is sent as 2 here.
        chart.Int(right ? prop::kRightScaleType : prop::kLeftScaleType, axis->PlottingStyle == kPlotLinear ? 1 : 2);
    }
    // Returns the selection to the first chart axis, as SetupAxes does, so later calls do not
    // depend on which axis came last in the loop.
    chart.Int(prop::kWorkingAxis, 0);
}

void CGraphRenderer::ApplyTraceSettings() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    // SetupAxes puts the placed traces first, so index i is both the trace's place in the list and
    // its subset number. Traces beyond this count are off the chart.
    const size_t subsets = ChartSubsetCount();
    std::vector<int32_t> lineTypes;
    std::vector<int32_t> pointTypes;
    std::vector<int32_t> labelled;
    std::string labels;
    for (size_t i = 0; i < subsets; ++i) {
        const CTrace* trace = m_graph.Traces[i];
        lineTypes.push_back(static_cast<int32_t>(trace->LineType));
        pointTypes.push_back(static_cast<int32_t>(trace->PointType));
        // Collects subset numbers, not texts: when only the first and third of three traces have
        // labels, the list is 0, 2. The joined string still gets a tab for the second, so that its
        // texts stay in step with the subsets.
        if (!trace->Label.empty()) labelled.push_back(static_cast<int32_t>(i));
        labels += TranslateText(trace->Label) + '\t';
    }
    // Keeps the array from being empty: with no labelled trace the chart gets one entry that is no
    // subset number.
    if (labelled.empty()) labelled.push_back(-1);
    CChartCalls chart(ChartApi(), GetChart());
    chart.Array(prop::kLineTypes, lineTypes);
    chart.Array(prop::kPointTypes, pointTypes);
    chart.Array(prop::kLegendSubsets, labelled);
    // The count here is the number of texts, one for each subset.
    chart.Texts(prop::kSubsetLabels, labels, static_cast<int32_t>(subsets));
}

void CGraphRenderer::ApplyGraphSettings() {
    // The titles and bound texts are read under the graph lock (scripts write them).
    CSingleLock lock(&m_graph.m_graphLock, true);
    CAxis* xAxis = nullptr;
    // The axis pointer is read only if the lookup succeeded; without an X axis the gap threshold
    // goes out unchanged. On a date axis 43200 seconds are sent as 0.5 days.
    const bool dateAxis = m_graph.GetXAxis(xAxis) && xAxis->PlottingStyle == kPlotDateTime;
    CChartCalls chart(ChartApi(), GetChart());
    chart.Int(prop::kLegendLocation, static_cast<int32_t>(m_graph.LegendLocation));
    chart.Int(prop::kDataShadows, m_graph.DataShadows);
    // Seconds on the X axis are days on a date-and-time chart axis.
    chart.One(prop::kLineGapThreshold,
              dateAxis ? m_graph.LineGapThreshold / 86400 : m_graph.LineGapThreshold);
    chart.Int(prop::kShowNullGaps, m_graph.NULLGaps);
    // The chart always takes the program's empty value as its gap, never the graph's own
    // (stored only) null data values.
    chart.One(prop::kNullValueX, kvchart::kGap);
    chart.One(prop::kNullValueY, kvchart::kGap);
    chart.Int(prop::kDataPrecision, static_cast<int32_t>(m_graph.DataPrecision));
    chart.Int(prop::kLogExpLabels, m_graph.LogScaleExpLabels);
    chart.Int(prop::kLogTickThreshold, static_cast<int32_t>(m_graph.LogTickThreshold));
    chart.Int(prop::kGridStyle, static_cast<int32_t>(m_graph.GridStyle));
    chart.Int(prop::kGridLines, static_cast<int32_t>(m_graph.GridLineControl));
    chart.Int(prop::kGridInFront, m_graph.GridInFront);
    chart.Int(prop::kNoGridMultiples, m_graph.NoGridLineMultiples);
    chart.Int(prop::kBubbleSize, m_graph.m_nBubbleSize);
    chart.One(prop::kBarWidth, m_graph.BarWidth);
    chart.Int(prop::kDataLabels, m_graph.GraphDataLabels);
    chart.Int(prop::kPointSize, static_cast<int32_t>(m_graph.PointSize));
    chart.Int(prop::kDeskColor, static_cast<int32_t>(m_graph.DeskColor));
    chart.Int(prop::kGraphForeColor, static_cast<int32_t>(m_graph.GraphForeColor));
    chart.Int(prop::kGraphBackColor, static_cast<int32_t>(m_graph.GraphBackColor));
    chart.Int(prop::kTextColor, static_cast<int32_t>(m_graph.TextColor));
    chart.Int(prop::kShadowColor, static_cast<int32_t>(m_graph.ShadowColor));
    chart.One(prop::kFontScaleGlobal, m_graph.FontSizeGlobal);
    chart.One(prop::kFontScaleTitle, m_graph.FontSizeTitle);
    chart.One(prop::kFontScaleLegend, m_graph.FontSizeLegend);
    chart.Int(prop::kFontSize, static_cast<int32_t>(m_graph.FontSize));
    chart.Int(prop::kAnnotationSize, static_cast<int32_t>(m_graph.AxesAnnotSize));
    chart.Text(prop::kMainTitle, TranslateText(m_graph.MainTitle));
    chart.Text(prop::kSubTitle, TranslateText(m_graph.SubTitle));
    // Pairs each font with its four property ids so that one loop can send them all. The fonts are
    // references into the graph, valid here because the lock is held to the end.
    const struct {
        const CGraphComponent::SChartFont& font;
        int face, bold, italic, underline;
    } fonts[] = {
        {m_graph.m_mainTitleFont, prop::kMainTitleFont, prop::kMainTitleBold, prop::kMainTitleItalic,
         prop::kMainTitleUnderline},
        {m_graph.m_subTitleFont, prop::kSubTitleFont, prop::kSubTitleBold, prop::kSubTitleItalic,
         prop::kSubTitleUnderline},
        {m_graph.m_labelFont, prop::kLabelFont, prop::kLabelBold, prop::kLabelItalic, prop::kLabelUnderline},
    };
    for (const auto& f : fonts) {
        chart.Text(f.face, f.font.face);
        chart.Int(f.bold, f.font.bold);
        chart.Int(f.italic, f.font.italic);
        chart.Int(f.underline, f.font.underline);
    }
    // Bit 1 stands for the upper bound and bit 2 for the lower, so both give 3. A bound with an
    // empty text is left out whatever its value, and the mask is sent even when 0, which switches
    // both off.
    int32_t bounds = 0;
    if (!m_graph.UpperBoundText.empty()) {
        chart.Text(prop::kUpperBoundText, TranslateText(m_graph.UpperBoundText));
        chart.One(prop::kUpperBoundValue, m_graph.UpperBoundValue);
        bounds |= 1;
    }
    if (!m_graph.LowerBoundText.empty()) {
        chart.Text(prop::kLowerBoundText, TranslateText(m_graph.LowerBoundText));
        chart.One(prop::kLowerBoundValue, m_graph.LowerBoundValue);
        bounds |= 2;
    }
    chart.Int(prop::kBoundsShown, bounds);
    // Stays the last call, after all the properties above have been set.
    chart.Int(prop::kSettingsDone, 1);
}

// The limits arrive high first, while AddPositions takes the low one first, so they change places
// in the call below.
void CGraphRenderer::ApplyAxisAnnotations(double high, double low) {
    CSingleLock lock(&m_graph.m_graphLock, true);
    CAxis* xAxis = nullptr;
    if (!m_graph.GetXAxis(xAxis) || xAxis->PlottingStyle != kPlotDateTime) return;
    std::vector<SMark> merged;
    bool first = true;
    for (CAxisAnnotation* annotation : m_graph.m_axisAnnotations) {
        // Cleared before the evaluation, so an expression that fails leaves its annotation without
        // marks instead of with old ones.
        annotation->m_positions.clear();
        CValue value;
        if (EvaluateGraphExpression(annotation->m_expression, m_graph, nullptr, value))
            AddPositions(value, true, low, high, annotation->m_positions);
        std::vector<SMark> marks;
        for (double position : annotation->m_positions)
            marks.push_back({position, annotation->m_nColor, 0, SpaceOutText(annotation->m_strText), 0});
        // An equal position does not count as preceding, so a mark goes after those already listed
        // at the same place.
        MergeMarks(merged, marks, first, [](const SMark& mark, const SMark& listed) {
            return listed.position > mark.position;
        });
        // Cleared even if the first annotation gave no marks; the next annotation's marks are then
        // merged one by one, not copied in their own order.
        first = false;
    }
    // Without marks nothing is sent, not even empty arrays.
    if (merged.empty()) return;
    const std::string texts = JoinTexts(merged);
    CChartCalls chart(ChartApi(), GetChart());
    chart.Array(prop::kAxisMarkPositions, Column(merged, &SMark::position));
    chart.Array(prop::kAxisMarkColors, Column(merged, &SMark::color));
    // The count passed is the length of the joined string in bytes, not the number of marks.
    chart.Texts(prop::kAxisMarkTexts, texts, static_cast<int32_t>(texts.size()));
}

// Works in two passes: the first evaluates each expression and stores axis and positions in the
// annotation, the second merges the stored positions into one list for X lines and one for Y
// lines. The axes' current scales and chart axis numbers must be up to date beforehand, since both
// are read here.
void CGraphRenderer::ApplyLineAnnotations() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    for (CLineAnnotation* annotation : m_graph.m_lineAnnotations) {
        CValue value;
        const bool evaluated = EvaluateGraphExpression(annotation->m_expression, m_graph, nullptr, value);
        CAxis* axis = nullptr;
        // A line on an axis that no title names keeps what it had.
        if (!m_graph.FindAxisByTitle(annotation->m_strAxisTitle, axis)) continue;
        annotation->m_bXAxis = axis->m_bXAxis;
        annotation->m_nChartAxis = static_cast<int32_t>(axis->m_nChartAxis);
        annotation->m_positions.clear();
        // After a failed evaluation the annotation knows its axis but has no positions, so it
        // draws no line.
        if (!evaluated) continue;
        // Only a date-and-time X axis places lines by the rows' times; on any other axis the
        // numbers themselves are the positions.
        const bool dates = axis->m_bXAxis && axis->PlottingStyle == kPlotDateTime;
        AddPositions(value, dates, axis->m_dCurrentScaleFrom, axis->m_dCurrentScaleTo, annotation->m_positions);
    }

    std::vector<SMark> xLines;
    std::vector<SMark> yLines;
    // Each list has its own flag, so the first X annotation and the first Y annotation both keep
    // their marks' order, wherever they stand in the graph's list.
    bool firstX = true;
    bool firstY = true;
    for (const CLineAnnotation* annotation : m_graph.m_lineAnnotations) {
        std::vector<SMark> marks;
        for (double position : annotation->m_positions)
            marks.push_back({position, annotation->m_nColor, annotation->m_nLineStyle, annotation->m_strText,
                             annotation->m_nChartAxis});
        if (annotation->m_bXAxis) {
            MergeMarks(xLines, marks, firstX,
                       [](const SMark& mark, const SMark& listed) { return listed.position > mark.position; });
            firstX = false;
        } else {
            // Either a greater position or a greater chart axis is enough to be preceded. A mark
            // at 8 on axis 0 goes before one listed at 5 on axis 1, and a mark at 3 on axis 2 goes
            // before it too, so the result depends on the order of insertion.
            MergeMarks(yLines, marks, firstY, [](const SMark& mark, const SMark& listed) {
                return listed.position > mark.position || listed.chartAxis > mark.chartAxis;
            });
            firstY = false;
        }
    }

    CChartCalls chart(ChartApi(), GetChart());
    if (!xLines.empty()) {
        const std::string texts = JoinTexts(xLines);
        chart.Array(prop::kXLinePositions, Column(xLines, &SMark::position));
        chart.Array(prop::kXLineColors, Column(xLines, &SMark::color));
        chart.Array(prop::kXLineStyles, Column(xLines, &SMark::style));
        chart.Texts(prop::kXLineTexts, texts, static_cast<int32_t>(texts.size()));
    }
    if (!yLines.empty()) {
        const std::string texts = JoinTexts(yLines);
        chart.Array(prop::kYLinePositions, Column(yLines, &SMark::position));
        chart.Array(prop::kYLineColors, Column(yLines, &SMark::color));
        chart.Array(prop::kYLineStyles, Column(yLines, &SMark::style));
        // Only the Y lines carry a chart axis; the X lines are sent without one.
        chart.Array(prop::kYLineAxes, Column(yLines, &SMark::chartAxis));
        chart.Texts(prop::kYLineTexts, texts, static_cast<int32_t>(texts.size()));
    }
}

void CGraphRenderer::UpdateAxisRects(double highX, double lowX) {
    CSingleLock lock(&m_graph.m_graphLock, true);
    for (CAxis* axis : m_graph.Axes) {
        if (axis->m_bXAxis || axis->m_nChartAxis > CGraphComponent::kMaxChartAxes) continue;
        // The chart's conversion is exact: no pixel correction is needed.
        const auto corner = [&](double x, double y, int32_t& pixelX, int32_t& pixelY) {
            // Convert gets pointers to local copies, and x and y are the lambda's own parameters,
            // so whatever it writes there cannot reach the axis.
            int chartAxis = static_cast<int>(axis->m_nChartAxis);
            int px = 0;
            int py = 0;
            // If the conversion fails, this corner of the rectangle keeps its previous pixels.
            if (!ChartApi().Convert(GetChart(), &chartAxis, &px, &py, &x, &y, axis->m_bRightSide, 0,
                                    kvchart::kToPixels))
                return;
            pixelX = px;
            pixelY = py;
        };
        // The upper end of the scale gives the top edge and the lower end the bottom, as pixel
        // rows count downwards.
        corner(lowX, axis->m_dCurrentScaleTo, axis->m_hitRect.left, axis->m_hitRect.top);
        corner(highX, axis->m_dCurrentScaleFrom, axis->m_hitRect.right, axis->m_hitRect.bottom);
    }
}

void CGraphRenderer::CreateChartWindow() {
    CSingleLock lock(&m_graph.m_graphLock, true);
    // Makes repeated calls harmless: an existing chart is kept and not set up again.
    if (GetChart()) return;
    // The chart needs no window of the page view: it is made whenever it is missing.
    const kvchart::HChart chart = ChartApi().Create(kvchart::kObjectType2D, kChildWindow | kDisabledWindow,
                                                    m_graph.m_rect, nullptr, kChartControlId);
    // On failure no handle is stored, so a later call tries again.
    if (!chart) return;
    // Stored before the set-up steps, because they fetch the chart through GetChart rather than
    // taking it as a parameter.
    m_hChart.store(chart);
    SetupAxes();
    CChartCalls calls(ChartApi(), chart);
    for (size_t i = 0; i < std::size(prop::kCreateOptions); ++i)
        calls.Int(prop::kCreateOptions[i], kCreateOptionValues[i]);
    // Comes after the axes and the creation options, so that its closing kSettingsDone is the end
    // of the whole set-up.
    ApplyGraphSettings();
}
