// The analysis tools without their dialogs: the shared steps (ranges, cuts, result
// channels, the result graph, the prefill texts) and each tool's calculation, with the
// channels, notes, report lines, graphs and alerts it leaves.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/alert_queue.h"
#include "core/number_format.h"
#include "core/time_text.h"
#include "graphs/analysis/analysis_frame.h"
#include "graphs/analysis/conv_corr_calc.h"
#include "graphs/analysis/fft_calc.h"
#include "graphs/analysis/gen_stats_calc.h"
#include "graphs/analysis/histogram_calc.h"
#include "graphs/analysis/interpolate_calc.h"
#include "graphs/analysis/percentile_calc.h"
#include "graphs/analysis/results_bar.h"
#include "pages/page.h"
#include "platform/profile.h"
#include "tests/graphs/graph_fixture.h"

namespace {

// Runs the calculations directly on the fixture's document and reads back what they leave:
// channels in V, graphs on the "Scratch" page, profile settings and queue entries.
class AnalysisTest : public GraphFixture {
protected:
    // The host only points at the document and the results bar, which stay with the fixture. Tests
    // of a missing document or bar pass their own host instead.
    SAnalysisHost Host() { return {&m_doc, &m_bar}; }

    // The numbers an expression gives, in row order.
    static std::vector<double> Numbers(const std::string& expression) {
        // An expression that does not evaluate is recorded as a failure and the helper carries on,
        // so the comparison in the caller reports as well.
        CValue value;
        EXPECT_TRUE(EvaluateAnalysisExpression(expression, value)) << expression;
        std::vector<double> numbers;
        value.GetNumberArray(numbers);
        return numbers;
    }
    CChannel* Channel(const std::string& name) {
        // Returns null when V or the channel is missing, which the refusal tests use to show that
        // nothing was written.
        CConnection* connection = nullptr;
        CChannel* channel = nullptr;
        if (!m_doc.GetConnectionList().FindConnection("V", connection) ||
            !connection->GetChannelList().FindChannel(name, channel))
            return nullptr;
        return channel;
    }
    std::string Notes(const std::string& name) {
        CChannel* channel = Channel(name);
        // A missing channel gives a recognisable text, so the comparison fails with a clear
        // message instead of dereferencing null.
        return channel ? channel->strNotes : "<no channel " + name + ">";
    }
    size_t ChannelCount() {
        CConnection* connection = nullptr;
        if (!m_doc.GetConnectionList().FindConnection("V", connection)) return 0;
        return connection->GetChannelList().GetCount();
    }
    CPage* Scratch() {
        CPage* page = nullptr;
        int index = -1;
        return m_doc.FindPage("Scratch", page, index) ? page : nullptr;
    }
    // The result graphs on "Scratch", oldest first.
    std::vector<CGraphComponent*> ScratchGraphs() {
        // The cast skips components that are not graphs. The page keeps ownership, so these
        // pointers are good only while the page and its graphs exist.
        std::vector<CGraphComponent*> graphs;
        if (CPage* page = Scratch())
            for (const auto& component : page->GetComponents())
                if (auto* graph = dynamic_cast<CGraphComponent*>(component.get())) graphs.push_back(graph);
        return graphs;
    }
    // The X and Y buffers that a data pass of the graph hands its chart.
    static std::pair<std::vector<double>, std::vector<double>> Plotted(CGraphComponent& graph) {
        static kvchart::CChartCallLog
            log; // outlives the document, whose graphs destroy their charts through it
        // The log is shared between calls, so it is cleared first. Otherwise the values of a graph
        // plotted earlier could be taken for this one's.
        log.Clear();
        // The log has to be in place before the chart window is created, so that the chart is made
        // through it and its calls are recorded.
        graph.SetChartApi(&log);
        graph.CreateChartWindow();
        // The image matches the graph's rectangle and must outlive the device context that paints
        // on it.
        QImage image(graph.m_rect.Width(), graph.m_rect.Height(), QImage::Format_RGB32);
        CkvDC dc(&image);
        graph.Draw(dc, false, true, nullptr);
        return {log.LastValues(kvchart::prop::kXData), log.LastValues(kvchart::prop::kYData)};
    }
    static CAxis* XAxisOf(CGraphComponent& graph) {
        CAxis* axis = nullptr;
        graph.GetXAxis(axis);
        return axis;
    }
    // The queued entries as "flag:text".
    static std::vector<std::string> Queued() {
        // Draining empties the queue, so each check sees only the entries since the last one. The
        // flag is 0 for a result line and 1 for an alert.
        std::vector<std::string> texts;
        for (const SAlertEntry& entry : DrainAlertQueue())
            texts.push_back(std::to_string(entry.flag) + ":" + entry.text);
        return texts;
    }
    static void ExpectNumbers(const std::vector<double>& actual, const std::vector<double>& expected) {
        // The sizes must agree before the loop indexes both vectors. The small tolerance is for
        // calculated values; exact results are compared with EXPECT_EQ instead.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-9) << "at " << i;
    }

    CResultsBar m_bar;
};

// --- Shared steps ------------------------------------------------------------------------

TEST_F(AnalysisTest, RangeBoundsAreTimesWhenTheyHoldATimeLetterAndComeInOrder) {
    // The letters y, m, d and h make this text a time, while a bound without such letters is read
    // as a plain number.
    const std::string stamp = "26y12m12d  05h53m29.250";
    // The low and high columns hold the bounds in ascending order whichever way they were typed:
    // "50" and "10" give 10 to 50. If one of the two texts is empty, no range is given.
    struct SCase {
        std::string from, to;
        bool given;
        double low, high;
    } cases[] = {
        {"50", "10", true, 10, 50},
        {"2", "5", true, 2, 5},
        {"", "5", false, 0, 0},
        {"3", "", false, 0, 0},
        {stamp, "1", true, 1, TextToTime(stamp)},
        {"1e3", "2E3", true, 1000, 2000}, // an exponent is no time letter
    };
    for (const SCase& c : cases) {
        const SAnalysisRange range = ReadAnalysisRange(c.from, c.to);
        EXPECT_EQ(range.given, c.given) << c.from << " to " << c.to;
        // Without a range the two bounds carry no meaning, so the zeros in those rows are not
        // compared.
        if (!c.given) continue;
        EXPECT_DOUBLE_EQ(range.from, c.low) << c.from;
        EXPECT_DOUBLE_EQ(range.to, c.high) << c.to;
    }
    // This backs the stamp row above: the time is far above 1, so the stamp typed as "from" must
    // come out as the upper bound.
    EXPECT_GT(TextToTime(stamp), 1e9);
    // The text for the notes keeps the order as typed, although the range itself is sorted. One
    // missing bound is enough to make it the full range.
    EXPECT_EQ(RangeLine("50", "10"), "Range: 50 to 10\r\n");
    EXPECT_EQ(RangeLine("", "10"), "Full Range\r\n");
}

TEST_F(AnalysisTest, ARangeCutsRowsOrTheColumnsOfOneRow) {
    // The column holds 0 to 99 and the row 100 to 109, so a number in the result tells which input
    // and which position it came from.
    std::vector<double> column(100), row(10);
    for (size_t i = 0; i < column.size(); ++i)
        column[i] = static_cast<double>(i);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = 100.0 + static_cast<double>(i);
    // An empty expected list stands for the long first case, which is checked by its size and its
    // two ends instead. The byRows flag calls CutRows directly; the other cases let CutByShape
    // choose from the value's dimensions.
    struct SCase {
        const char* what;
        uint32_t rows, columns, depth;
        const char *from, *to;
        bool byRows;
        std::vector<double> expected;
    } cases[] = {
        {"a column, typed backwards", 100, 1, 1, "50", "10", false, {}},
        {"a column", 100, 1, 1, "2", "5", false, {2, 3, 4, 5}},
        {"one row of columns", 1, 10, 1, "2", "5", false, {102, 103, 104, 105}},
        {"one row of columns, rows forced", 1, 10, 1, "0", "0", true, {100}},
        {"a row with depth", 1, 5, 2, "0", "1", false, {100}},
    };
    for (const SCase& c : cases) {
        CValue value;
        if (c.columns == 1)
            value.SetFromDoubleArrays(column, c.rows, 1, 1);
        else
            value.SetFromDoubleArrays(row, c.rows, c.columns, c.depth);
        // In the last case five columns at depth two use up the same ten numbers. The depth keeps
        // it from being treated as one row of columns, so the range 0 to 1 selects rows and only
        // 100 is left.
        const SAnalysisRange range = ReadAnalysisRange(c.from, c.to);
        if (c.byRows)
            CutRows(value, range);
        else
            CutByShape(value, range);
        std::vector<double> numbers;
        value.GetNumberArray(numbers);
        if (c.expected.empty()) {
            // Points 10 to 50 with both ends kept are 41 numbers. The check is fatal because
            // front() and back() need a vector that is not empty.
            ASSERT_EQ(numbers.size(), 41u) << c.what;
            EXPECT_EQ(numbers.front(), 10) << c.what;
            EXPECT_EQ(numbers.back(), 50) << c.what;
        } else {
            EXPECT_EQ(numbers, c.expected) << c.what;
        }
    }
}

TEST_F(AnalysisTest, ATimeRangeCutsTheRowsWhoseTimesLieInIt) {
    AddChannel("T", {5, 4, 3, 2, 1, 0}); // times kNow, kNow - 1, ...
    CValue value;
    ASSERT_TRUE(EvaluateAnalysisExpression("V.T", value));
    const std::string from = FormatTimeStamp(kNow - 3, true), to = FormatTimeStamp(kNow - 1, true);
    // The later stamp is passed first, so the bounds have to be swapped here as well.
    const SAnalysisRange range = ReadAnalysisRange(to, from);
    // The bound has been through text, which holds only a limited number of decimals, so it is
    // compared with a tolerance.
    EXPECT_NEAR(range.from, kNow - 3, 1e-3);
    CutByShape(value, range);
    std::vector<double> numbers;
    value.GetNumberArray(numbers);
    // The rows stamped kNow - 1, kNow - 2 and kNow - 3 hold 4, 3 and 2. Cutting by point numbers
    // could not find them, as the bounds are far beyond the six rows.
    EXPECT_EQ(numbers, (std::vector<double>{4, 3, 2}));
}

TEST_F(AnalysisTest, ExpressionsEvaluateInTheDocumentWithAnInputValue) {
    AddChannel("A", {1, 2, 3});
    CValue input, result;
    // The input is reached in the expression under the name Value: 1 + 2 + 3 from the channel plus
    // 4 makes 10.
    input.SetNumber(4);
    EXPECT_TRUE(EvaluateAnalysisExpression("Sum(V.A) + Value", result, &input));
    EXPECT_EQ(result.GetNumber(), 10);
    std::string error;
    // A broken expression returns false and fills the error text. The input value is optional and
    // is passed as null here.
    EXPECT_FALSE(EvaluateAnalysisExpression("1 +* (", result, nullptr, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(AnalysisTest, ResultChannelsOverwriteTheirNamesakeInV) {
    // The old channel has four rows and the new result two, so reading back exactly {1, 2} shows
    // that the history was replaced and not appended to.
    AddChannel("Out", {7, 7, 7, 7});
    const size_t before = ChannelCount();
    CValue value;
    value.SetFromDoubleArrays({1, 2}, 2, 1, 1);
    ASSERT_TRUE(WriteResultChannels(m_doc, {{"Out", "first\r\nsecond", &value}, {"New", "n", &value}}));
    // Two results are written but only "New" adds a channel, because "Out" takes over the one that
    // exists.
    EXPECT_EQ(ChannelCount(), before + 1);
    EXPECT_EQ(Numbers("V.Out"), (std::vector<double>{1, 2}));
    EXPECT_EQ(Notes("Out"), "first\r\nsecond");
    // The cast proves that the new channel is a virtual one, which is the type that carries the
    // two flags.
    auto* channel = dynamic_cast<CVChannel*>(Channel("New"));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->ContentFlag, 1);
    EXPECT_EQ(channel->DataFlag, 1);
}

TEST_F(AnalysisTest, WithoutTheVirtualConnectionNothingIsWritten) {
    CConnectionList& connections = m_doc.GetConnectionList();
    CConnection* v = nullptr;
    ASSERT_TRUE(connections.FindConnection("V", v));
    // Renaming the connection makes the lookup of "V" fail. The pointer was fetched beforehand and
    // still reaches the same connection, so its channel list can be checked for stray results.
    v->SetName("W");
    CValue value;
    value.SetNumber(1);
    EXPECT_FALSE(WriteResultChannels(m_doc, {{"Out", "", &value}}));
    EXPECT_EQ(v->GetChannelList().GetCount(), 0u);
}

TEST_F(AnalysisTest, ResultGraphsGoOnAScratchPageMadeAgainWhenDeleted) {
    ASSERT_NE(Scratch(), nullptr) << "a new document has the page";
    ASSERT_TRUE(m_doc.DeletePage("Scratch"));
    // The Y expression comes first and X second. Neither channel exists in this document, and the
    // graph is added all the same.
    CGraphComponent* first = AddResultGraph(m_doc, {"V.A", "V.B"});
    ASSERT_NE(first, nullptr);
    CPage* page = Scratch();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_nInterval, 5000u);
    // The page that was made again is the only one in the document, so its name is the whole list.
    EXPECT_EQ(m_doc.GetPageNameList(), "Scratch");
    EXPECT_EQ(first->m_rect, CRect(0, 0, 500, 500));
    ASSERT_EQ(first->Traces.size(), 1u);
    EXPECT_EQ(first->Traces[0]->YExpression.m_strText, "V.A");
    EXPECT_EQ(first->Traces[0]->XExpression.m_strText, "V.B");
    EXPECT_EQ(XAxisOf(*first)->PlottingStyle, kPlotLinear);
    EXPECT_EQ(XAxisOf(*first)->UseTimeWidth, 0);
    EXPECT_TRUE(first->XAxisFrozen && first->YAxisFrozen) << "both axes were auto-scaled";

    // With plainXAxis off the X axis keeps the style that a newly made graph has, instead of being
    // turned into a linear one.
    SResultGraph timed{"V.A", "Time"};
    timed.plainXAxis = false;
    CGraphComponent* second = AddResultGraph(m_doc, timed);
    // The second graph joins the first on the same page, so the page is made only when it is
    // missing.
    EXPECT_EQ(ScratchGraphs(), (std::vector<CGraphComponent*>{first, second}));
    EXPECT_EQ(XAxisOf(*second)->PlottingStyle, CGraphComponent().Axes.back()->PlottingStyle);
}

TEST_F(AnalysisTest, TheSelectionOffersMarkerTexts) {
    const double t1 = 1.7e9 + 0.25, t2 = 1.7e9 + 60.75;
    // The X expression decides what the markers offer: "Time" gives time stamps, an empty one
    // gives whole point numbers, and another expression gives nothing. Equal bounds also offer
    // nothing.
    struct SCase {
        const char* what;
        SAnalysisSelection selection;
        SMarkerTexts expected;
    } cases[] = {
        {"no range", {0, 0, "V.A", "Time"}, {false, "", ""}},
        {"times", {t1, t2, "V.A", "Time"}, {true, FormatTimeStamp(t1, true), FormatTimeStamp(t2, true)}},
        {"point numbers", {3.4, 17.6, "V.A", ""}, {true, "3", "18"}},
        {"point numbers win", {t1, t2, "V.A", ""}, {true, "1700000000", "1700000061"}},
        {"one point number", {5, 5, "V.A", ""}, {false, "", ""}},
        {"X expression", {3, 17, "V.A", "V.B"}, {false, "", ""}},
    };
    for (const SCase& c : cases) {
        // Point numbers are rounded to the nearest whole: 3.4 gives "3" and 17.6 gives "18". With
        // an empty X expression even values as large as times are treated this way, so
        // 1700000060.75 becomes "1700000061".
        const SMarkerTexts texts = MarkerTextsOf(c.selection);
        EXPECT_EQ(texts.enabled, c.expected.enabled) << c.what;
        EXPECT_EQ(texts.from, c.expected.from) << c.what;
        EXPECT_EQ(texts.to, c.expected.to) << c.what;
    }
    // The stamp keeps the quarter second, so a marker's position is not cut to whole seconds.
    EXPECT_NE(FormatTimeStamp(t1, true).find(".250"), std::string::npos);
    // The dot, the spaces and the asterisk are dropped from the expression before the suffix is
    // added.
    EXPECT_EQ(OutputChannelName("V.Wave * 2", "_FFT"), "VWave2_FFT");
}

TEST_F(AnalysisTest, ResultLinesAreQueuedWithFlagZeroAndAlertsWithFlagOne) {
    // Both tools of reporting are called twice with the same text. The repeated result line stays
    // in the queue twice, while the repeated alert appears once.
    m_bar.AddResult("line", 0);
    m_bar.AddResult("line", 0);
    PostAnalysisAlert("bad");
    PostAnalysisAlert("bad");
    EXPECT_EQ(Queued(), (std::vector<std::string>{"0:line", "0:line", "1:bad"}));
}

// Each result channel's rows carry the one time it was stored at; the graph plots the rows
// the tool computed together, not the first Y against every X.
TEST_F(AnalysisTest, ResultGraphsPlotThePairsTheToolComputed) {
    // The chart takes this value as a missing point. It is expected where a Y value has no X to go
    // with it.
    const double gap = kvchart::kGap;
    CPercentileCalc percentile;
    percentile.expression = "{3, 1, 2, 4}";
    percentile.valuesName = "PV";
    percentile.percentileName = "PP";
    ASSERT_TRUE(percentile.Calculate(Host()));

    // The edges are 0, 2.5, 5, 7.5 and 10. The values 1, 2 and 2 fall between 0 and 2.5 and 7
    // falls between 5 and 7.5, so the counts start 3, 0, 1.
    CHistogramCalc histogram;
    histogram.expression = "{1, 2, 2, 7}";
    histogram.manualBins = true;
    histogram.binStart = 0;
    histogram.binEnd = 10;
    histogram.binSize = 2.5;
    histogram.histogramName = "H";
    histogram.binsName = "HB";
    ASSERT_TRUE(histogram.Calculate(Host()));

    CInterpolateCalc interpolation;
    interpolation.yExpression = "{0, 10, 20, 30}";
    // The positions are deliberately out of order: the results must follow them as typed and not
    // be sorted.
    interpolation.toExpression = "{2.5, 0.5, 1}";
    interpolation.yName = "IY";
    interpolation.xName = "IX";
    ASSERT_TRUE(interpolation.Calculate(Host()));
    // Without an X values channel the interpolated values pair with the positions typed.
    interpolation.xName = "";
    // This run writes "IY" again with the same values, so the third graph, which also plots that
    // channel, still shows the right pairs. It adds a fourth graph whose X is the typed
    // expression.
    ASSERT_TRUE(interpolation.Calculate(Host()));
    EXPECT_EQ(Queued(), std::vector<std::string>{});

    const auto graphs = ScratchGraphs();
    ASSERT_EQ(graphs.size(), 4u);
    using Pairs = std::pair<std::vector<double>, std::vector<double>>;
    // X comes first in each pair. For Y the value at place k of n gets (k - 0.5) / n, so the first
    // of four is at 0.5 / 4 = 0.125.
    EXPECT_EQ(Plotted(*graphs[0]), (Pairs{{1, 2, 3, 4}, {0.125, 0.375, 0.625, 0.875}}));
    // One count more than edges: the last count has no X.
    EXPECT_EQ(Plotted(*graphs[1]), (Pairs{{0, 2.5, 5, 7.5, 10, gap}, {3, 0, 1, 0, 0, 0}}));
    for (size_t g = 2; g < 4; ++g) {
        const auto [x, y] = Plotted(*graphs[g]);
        EXPECT_EQ(x, (std::vector<double>{2.5, 0.5, 1})) << "graph " << g;
        ExpectNumbers(y, {25, 5, 10});
    }
}

// --- Percentile --------------------------------------------------------------------------

TEST_F(AnalysisTest, PercentileSortsTheDataAndGivesTheirPositions) {
    // The data are given unsorted so that the sorting shows. The two result channels name each
    // other in their notes.
    CPercentileCalc calc;
    calc.expression = "{3, 1, 2, 4}";
    calc.valuesName = "P_PercValue";
    calc.percentileName = "P_Percentile";
    calc.createGraph = true;
    ASSERT_TRUE(calc.Calculate(Host()));
    EXPECT_EQ(Queued(), std::vector<std::string>{});
    EXPECT_EQ(Numbers("V.P_PercValue"), (std::vector<double>{1, 2, 3, 4}));
    ExpectNumbers(Numbers("V.P_Percentile"), {0.125, 0.375, 0.625, 0.875});
    EXPECT_EQ(Notes("P_PercValue"), "Result from Percentile calculation of {3, 1, 2, 4}.\r\nFull "
                                    "Range\r\nAssociated percentile channel: P_Percentile");
    EXPECT_EQ(Notes("P_Percentile"), "Percentile result from Percentile calculation of {3, 1, 2, 4}.\r\nFull "
                                     "Range\r\nAssociated value channel: P_PercValue");
    const auto graphs = ScratchGraphs();
    // A fatal check here keeps the index below within the list.
    ASSERT_EQ(graphs.size(), 1u);
    EXPECT_EQ(graphs[0]->Traces[0]->YExpression.m_strText, "V.P_Percentile");
    EXPECT_EQ(graphs[0]->Traces[0]->XExpression.m_strText, "V.P_PercValue");
    // Auto-scaled: X exactly to the values.
    EXPECT_DOUBLE_EQ(XAxisOf(*graphs[0])->m_dCurrentScaleFrom, 1);
    EXPECT_DOUBLE_EQ(XAxisOf(*graphs[0])->m_dCurrentScaleTo, 4);
    // The choice is stored by the calculation itself, so it is kept even when no dialog is
    // involved.
    EXPECT_EQ(GetProfileInt(kAnalysisSettings, "PercentileCreateGraph", -1), 1);
}

TEST_F(AnalysisTest, PercentileRefusesMissingNamesAndTextData) {
    // The first pass leaves out the name for the values and the second the one for the
    // percentiles. Either gap refuses the whole run, so the channel that does have a name is not
    // written either.
    for (int missing = 0; missing < 2; ++missing) {
        CPercentileCalc calc;
        calc.expression = "{1, 2}";
        calc.valuesName = missing == 0 ? "" : "A";
        calc.percentileName = missing == 1 ? "" : "B";
        EXPECT_FALSE(calc.Calculate(Host()));
        EXPECT_EQ(Queued(),
                  std::vector<std::string>{"1:Calculation failed.  No destination channel name specified."});
        EXPECT_EQ(Channel("A"), nullptr);
        EXPECT_EQ(Channel("B"), nullptr);
    }
    CPercentileCalc calc;
    // Text data compile and evaluate but cannot be ranked, so the alert carries the error message
    // of the percentile function itself.
    calc.expression = "{\"a\", \"b\"}";
    calc.valuesName = "A";
    calc.percentileName = "B";
    EXPECT_FALSE(calc.Calculate(Host()));
    EXPECT_EQ(Queued(),
              std::vector<std::string>{
                  "1:Percentile calculation failed: C1113 Tried to do a Percentile() on a string value"});
    calc.expression = "1 +* (";
    EXPECT_FALSE(calc.Calculate(Host()));
    EXPECT_EQ(Queued(), std::vector<std::string>{"1:Calculation failed.  Unable to compile expression."});
    // The expression is still the broken one, yet the alert is about the document: a missing
    // document is noticed before the expression is compiled.
    EXPECT_FALSE(calc.Calculate({}));
    EXPECT_EQ(Queued(),
              std::vector<std::string>{"1:Percentile calculation failed.  Unable to find the document.  Save "
                                       "immediately to a new file name and restart."});
}

// --- General statistics ------------------------------------------------------------------

TEST_F(AnalysisTest, StatisticsReportThreePartsEndedByCarriageReturns) {
    // The report is a single queue entry whose three parts are separated by carriage returns
    // alone, without line feeds.
    CGenStatsCalc calc;
    calc.expression = "{1, 2, 3, 4}";
    ASSERT_TRUE(calc.Calculate(Host()));
    // As the library defines them.
    const std::string sd = FormatNumber(Numbers("StdDev({1, 2, 3, 4})").at(0)),
                      variance = FormatNumber(Numbers("Variance({1, 2, 3, 4})").at(0));
    EXPECT_EQ(Queued(), std::vector<std::string>{
                            "0:Stats for: {1, 2, 3, 4} for the entire trace\r# of points: 4  Mean: "
                            "2.5  SD: " +
                            sd + "\rMin: 1  Max: 4  Variance: " + variance + "\r"});

    // Three rows of two columns count as six points, so the statistics cover the whole value and
    // not just its first column.
    calc.expression = "{{1, 2}, {3, 4}, {5, 6}}";
    ASSERT_TRUE(calc.Calculate(Host()));
    const auto lines = Queued();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\r# of points: 6  "), std::string::npos) << lines[0];
}

TEST_F(AnalysisTest, StatisticsOfARangeShowTheTextsAsTyped) {
    std::vector<double> numbers(100);
    // Each row holds its own point number, so the expected figures follow directly from the range.
    for (size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = static_cast<double>(i);
    AddChannel("S", numbers, false);
    CGenStatsCalc calc;
    calc.expression = "V.S";
    calc.rangeFrom = "50";
    calc.rangeTo = "10";
    ASSERT_TRUE(calc.Calculate(Host()));
    const auto lines = Queued();
    ASSERT_EQ(lines.size(), 1u);
    // The text is compared only up to the standard deviation. The numbers 10 to 50 are 41 points
    // with a mean of (10 + 50) / 2 = 30, while the heading repeats "50 to 10" as typed.
    EXPECT_EQ(lines[0].substr(0, lines[0].find("  SD")),
              "0:Stats for: V.S from: 50 to 10\r# of points: 41  Mean: 30");
    EXPECT_NE(lines[0].find("\rMin: 10  Max: 50  "), std::string::npos) << lines[0];
}

TEST_F(AnalysisTest, StatisticsNeedTheMainFrame) {
    CGenStatsCalc calc;
    calc.expression = "1";
    // The statistics go to the results bar, so a host without one is refused even though the
    // document is present and the expression is valid.
    EXPECT_FALSE(calc.Calculate({&m_doc, nullptr}));
    EXPECT_EQ(Queued(),
              std::vector<std::string>{"1:General Stats calculation failed.  Unable to find the main window "
                                       "frame.  Save immediately to a new file name and restart."});
}

// --- Histogram ---------------------------------------------------------------------------

TEST_F(AnalysisTest, ManualBinsCountTheirEdgesTruncated) {
    // The number of steps is cut to a whole number and one edge is added for the start. For 0 to
    // 10 by 3 that is 3 steps and 4 edges, and the end itself is not an edge. Equal start and end
    // give one edge.
    struct SCase {
        double start, end, size;
        bool ok;
        std::vector<double> edges;
    } cases[] = {
        {0, 10, 1, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {0, 10, 2.5, true, {0, 2.5, 5, 7.5, 10}},
        {0, 10, 3, true, {0, 3, 6, 9}},
        {2, 2, 1, true, {2}},
        {0, 10, 0, false, {}},
        {0, 10, -1, false, {}},
        {10, 0, 1, false, {}},
    };
    for (const SCase& c : cases) {
        CHistogramCalc calc;
        calc.binStart = c.start;
        calc.binEnd = c.end;
        calc.binSize = c.size;
        CValue edges;
        EXPECT_EQ(calc.ManualEdges(edges), c.ok) << c.start << ".." << c.end << " by " << c.size;
        // In a refused case the edges are not looked at; only the return value counts.
        if (!c.ok) continue;
        std::vector<double> numbers;
        edges.GetNumberArray(numbers);
        EXPECT_EQ(numbers, c.edges) << c.size;
        // The edges are plain numbers that carry no time stamps.
        EXPECT_FALSE(edges.HasTimes());
    }
}

TEST_F(AnalysisTest, HistogramWritesCountsAndEdgesNamingEachOther) {
    CHistogramCalc calc;
    calc.expression = "{1, 2, 2, 7}";
    calc.manualBins = true;
    calc.binStart = 0;
    calc.binEnd = 10;
    calc.binSize = 2.5;
    calc.histogramName = "H";
    calc.binsName = "HB";
    ASSERT_TRUE(calc.Calculate(Host()));
    EXPECT_EQ(Queued(), std::vector<std::string>{});
    // The expected counts come from the value class's own Histogram on the same data and edges, so
    // the test checks that the tool passes both on unchanged.
    CValue edges, expected;
    calc.ManualEdges(edges);
    CValue data;
    ASSERT_TRUE(EvaluateAnalysisExpression("{1, 2, 2, 7}", data));
    ASSERT_TRUE(expected.Histogram(data, edges));
    std::vector<double> counts;
    expected.GetNumberArray(counts);
    EXPECT_EQ(Numbers("V.H"), counts);
    EXPECT_EQ(Numbers("V.HB"), (std::vector<double>{0, 2.5, 5, 7.5, 10}));
    // Both notes contain this same line, and each ends with the other channel's name, here with
    // the "V." in front.
    const std::string bins = "Bin Settings: Start: 0, End: 10, Bin Size: 2.5\r\n";
    EXPECT_EQ(Notes("H"), "Result from Histogram calculation of {1, 2, 2, 7}.\r\nFull Range\r\n" + bins +
                              "Associated bin channel: V.HB");
    EXPECT_EQ(Notes("HB"), "Bin result from Histogram calculation of {1, 2, 2, 7}\r\nFull Range\r\n" + bins +
                               "Associated histogram channel: V.H");
    const auto graphs = ScratchGraphs();
    ASSERT_EQ(graphs.size(), 1u);
    EXPECT_EQ(graphs[0]->Traces[0]->XExpression.m_strText, "V.HB");
    CAxis* left = nullptr;
    ASSERT_TRUE(graphs[0]->FindAxisByTitle("Left Axis 1", left));
    // The counts are drawn as steps, a setting that belongs to the left axis and not to the trace.
    EXPECT_EQ(left->PlottingMethod, CHistogramCalc::kStepMethod);
    // The bin size is stored as text and the choice of manual bins as a number, which are the
    // forms the dialog's settings use.
    EXPECT_EQ(GetProfileString(kAnalysisSettings, "HistogramBinSize", ""), "2.5");
    EXPECT_EQ(GetProfileInt(kAnalysisSettings, "HistogramManualBins", -1), 1);
}

TEST_F(AnalysisTest, HistogramWithoutBinsChannelPlotsAgainstPointNumber) {
    CHistogramCalc calc;
    calc.expression = "{1, 2, 3}";
    // Manual bins are not switched on, so the edges come from this expression. With no name given
    // for them they are not written to a channel, and the note says so.
    calc.binsExpression = "{0, 2}";
    calc.histogramName = "H";
    ASSERT_TRUE(calc.Calculate(Host()));
    EXPECT_EQ(Notes("H"),
              "Result from Histogram calculation of {1, 2, 3}.\r\nFull Range\r\nBin settings: {0, "
              "2}\r\nNo associated bins channel.");
    const auto graphs = ScratchGraphs();
    ASSERT_EQ(graphs.size(), 1u);
    // An empty X expression means that the trace runs against the point number.
    EXPECT_EQ(graphs[0]->Traces[0]->XExpression.m_strText, "");
}

TEST_F(AnalysisTest, HistogramRefusals) {
    // Each row has exactly one thing wrong with it, so the alert shows which check refused the
    // run. The manual flag decides whether the size or the bins expression is used.
    struct SCase {
        const char* expression;
        bool manual;
        double size;
        const char* bins;
        const char* alert;
    } cases[] = {
        {"{{1, 2}, {3, 4}}", false, 1, "{0, 2}", "Histogram calculation failed: Improper Dimensions."},
        {"{1, 2}", true, 0, "",
         "Histogram calculation failed.  The bin size must be above 0 and the end may not lie "
         "below the start."},
        {"{1, 2}", false, 1, "1 +* (", "Calculation failed.  Unable to compile bins expression."},
        {"1 +* (", false, 1, "{0, 2}", "Calculation failed.  Unable to compile expression."},
    };
    for (const SCase& c : cases) {
        CHistogramCalc calc;
        calc.expression = c.expression;
        calc.manualBins = c.manual;
        calc.binSize = c.size;
        calc.binsExpression = c.bins;
        calc.histogramName = "H";
        EXPECT_FALSE(calc.Calculate(Host())) << c.alert;
        EXPECT_EQ(Queued(), std::vector<std::string>{std::string("1:") + c.alert});
        // A refusal must come before the results are written, so the named channel does not exist
        // afterwards.
        EXPECT_EQ(Channel("H"), nullptr);
    }
    EXPECT_TRUE(ScratchGraphs().empty());
}

// --- FFT ---------------------------------------------------------------------------------

TEST_F(AnalysisTest, FFTWithoutWindowTransformsTheRawData) {
    AddChannel("W", {1, 0, -1, 0, 1, 0, -1, 0});
    CFFTCalc calc;
    calc.expression = "V.W";
    calc.window = "None";
    calc.type = "Power";
    calc.outputName = "W_FFT";
    ASSERT_TRUE(calc.Calculate(Host()));
    EXPECT_EQ(Queued(), std::vector<std::string>{});
    // With the window "None" the output equals the plain transform of the channel, computed here
    // through the expression language.
    EXPECT_EQ(Numbers("V.W_FFT"), Numbers("FFTPower(V.W)"));
    EXPECT_EQ(Notes("W_FFT"), "Result from Power FFT calculation of V.W.\r\nFull Range\r\nWindowing: None");
    ASSERT_EQ(ScratchGraphs().size(), 1u);
    EXPECT_EQ(ScratchGraphs()[0]->Traces[0]->XExpression.m_strText, "");

    // The same calculation runs again under the same output name, so the channel is overwritten.
    // The window is applied to the data before the transform.
    calc.window = "Triangle";
    calc.type = "Modulus";
    calc.createGraph = false;
    ASSERT_TRUE(calc.Calculate(Host()));
    EXPECT_EQ(Numbers("V.W_FFT"), Numbers("FFTModulus(TriangleWindow(V.W))"));
    // The count is still 1, left from the first run, because the second one asked for no graph.
    EXPECT_EQ(ScratchGraphs().size(), 1u);
    EXPECT_EQ(GetProfileString(kAnalysisSettings, "FFTWindow", ""), "Triangle");
    EXPECT_EQ(GetProfileString(kAnalysisSettings, "FFTType", ""), "Modulus");
}

TEST_F(AnalysisTest, FFTCutsRowsOfColumnZeroWhateverTheShape) {
    CFFTCalc calc;
    // The second column is filled with 9, so the result would differ if that column took part.
    // Rows 2 to 5 of the first column are 2, 3, 4 and 5.
    calc.expression = "{{0, 9}, {1, 9}, {2, 9}, {3, 9}, {4, 9}, {5, 9}, {6, 9}}";
    calc.rangeFrom = "2";
    calc.rangeTo = "5";
    calc.window = "None";
    calc.type = "Real";
    calc.outputName = "F";
    ASSERT_TRUE(calc.Calculate(Host()));
    EXPECT_EQ(Numbers("V.F"), Numbers("FFTReal({2, 3, 4, 5})"));
    EXPECT_EQ(Notes("F"), "Result from Real FFT calculation of " + calc.expression +
                              ".\r\nRange: 2 to 5\r\nWindowing: None");
}

TEST_F(AnalysisTest, FFTRefusesAnUnchosenTypeAndNoData) {
    // A channel without rows is a valid expression that yields no numbers, which is a different
    // refusal from one that does not compile.
    AddChannel("Empty", {});
    const struct {
        const char* expression;
        const char* type;
        const char* alert;
    } cases[] = {
        {"{1, 2}", "", "1:FFT calculation failed.  No FFT type chosen."},
        {"V.Empty", "Power", "1:FFT calculation failed.  No data to transform."},
    };
    for (const auto& c : cases) {
        CFFTCalc calc;
        calc.expression = c.expression;
        calc.type = c.type;
        calc.outputName = "F";
        EXPECT_FALSE(calc.Calculate(Host())) << c.alert;
        EXPECT_EQ(Queued(), std::vector<std::string>{c.alert});
        EXPECT_EQ(Channel("F"), nullptr);
    }
}

// --- Interpolation -----------------------------------------------------------------------

TEST_F(AnalysisTest, InterpolationAgainstPointNumbersWritesOnlyTheYChannel) {
    // With no X expression the Y values belong to points 0, 1, 2 and 3. They rise by 10 a point,
    // so position 2.5 gives 25.
    CInterpolateCalc calc;
    calc.yExpression = "{0, 10, 20, 30}";
    calc.toExpression = "{2.5}";
    calc.yName = "IY";
    ASSERT_TRUE(calc.Calculate(Host()));
    EXPECT_EQ(Queued(), std::vector<std::string>{});
    ExpectNumbers(Numbers("V.IY"), {25});
    // The empty X expression leaves nothing between "vs" and the full stop. No X channel is named,
    // so the note ends after the line about the fit.
    EXPECT_EQ(Notes("IY"),
              "Y result from Interpolation calculation of {0, 10, 20, 30} vs .\r\nFull Range\r\nInterpolated "
              "to {2.5}\r\nUsing Polynomial Fit\r\n");
    const auto graphs = ScratchGraphs();
    ASSERT_EQ(graphs.size(), 1u);
    // Without an X channel the graph takes the typed positions themselves as its X expression.
    EXPECT_EQ(graphs[0]->Traces[0]->XExpression.m_strText, "{2.5}");
}

TEST_F(AnalysisTest, InterpolationAgainstTimesWithBothNames) {
    AddChannel("T", {100, 99, 98, 97}); // one a second back from kNow
    CInterpolateCalc calc;
    calc.yExpression = "V.T";
    // Lower case and a trailing space are still recognised as the time, while the notes repeat the
    // text exactly as typed.
    calc.xExpression = "time ";
    // The first position is kNow, where the channel holds 100. The second is a second and a half
    // earlier, halfway between 99 and 98, which gives 98.5.
    calc.toExpression = "{1700000000, 1699999998.5}";
    calc.polynomial = false;
    calc.yName = "TY";
    calc.xName = "TX";
    ASSERT_TRUE(calc.Calculate(Host()));
    EXPECT_EQ(Queued(), std::vector<std::string>{});
    ExpectNumbers(Numbers("V.TY"), {100, 98.5});
    EXPECT_EQ(Numbers("V.TX"), (std::vector<double>{1700000000, 1699999998.5}));
    const std::string tail =
        "Full Range\r\nInterpolated to {1700000000, 1699999998.5}\r\nUsing Rational Fit\r\n";
    EXPECT_EQ(Notes("TY"), "Y result from Interpolation calculation of V.T vs time .\r\n" + tail +
                               "Associated X Channel:TX");
    EXPECT_EQ(Notes("TX"), "X result from Interpolation calculation of V.T vs time .\r\n" + tail +
                               "Associated Y result channel:TY");
    ASSERT_EQ(ScratchGraphs().size(), 1u);
    EXPECT_EQ(ScratchGraphs()[0]->Traces[0]->XExpression.m_strText, "V.TX");
}

TEST_F(AnalysisTest, InterpolationRefusals) {
    // Each row breaks one input: the name, the Y, the X or the target expression. The missing X
    // channel name is no fault, because that channel is optional.
    struct SCase {
        const char *y, *x, *to, *yName, *alert;
    } cases[] = {
        {"{1, 2}", "", "{1}", "", "Calculation failed.  No destination channel name specified."},
        {"1 +* (", "", "{1}", "Y", "Calculation failed.  Unable to compile expression."},
        {"{1, 2}", "1 +* (", "{1}", "Y", "Calculation failed.  Unable to compile X expression."},
        {"{1, 2}", "", "1 +* (", "Y", "Calculation failed.  Unable to compile X To expression."},
    };
    for (const SCase& c : cases) {
        CInterpolateCalc calc;
        calc.yExpression = c.y;
        calc.xExpression = c.x;
        calc.toExpression = c.to;
        calc.yName = c.yName;
        EXPECT_FALSE(calc.Calculate(Host()));
        EXPECT_EQ(Queued(), std::vector<std::string>{std::string("1:") + c.alert});
    }
    EXPECT_TRUE(ScratchGraphs().empty());
}

// --- Convolution and correlation ---------------------------------------------------------

TEST_F(AnalysisTest, ASingleNumberResultIsReportedAndGetsNoGraph) {
    // Correlating one number with one number gives a single number, 3 * 4 = 12. The channel is
    // still written and the run counts as a success, although the graph is left out.
    CConvCorrCalc calc;
    calc.correlate = true;
    calc.firstExpression = "{3}";
    calc.secondExpression = "{4}";
    calc.outputName = "C";
    calc.createGraph = true;
    ASSERT_TRUE(calc.Calculate(Host()));
    EXPECT_EQ(Numbers("V.C"), (std::vector<double>{12}));
    EXPECT_EQ(Notes("C"),
              "Result from Correlation calculation of {3} vs {4}.\r\nFull Range\r\nNormal type calculation");
    // The result line is the channel's note with " = 12" added to its first line. It is queued
    // before the alert about the graph.
    EXPECT_EQ(Queued(),
              (std::vector<std::string>{"0:Result from Correlation calculation of {3} vs {4}. = 12\r\nFull "
                                        "Range\r\nNormal type calculation",
                                        "1:Result of Correlation is 1 dimensional.  No graph created"}));
    EXPECT_TRUE(ScratchGraphs().empty());
}

TEST_F(AnalysisTest, ConvolutionCutsEachValueByItsOwnRange) {
    CConvCorrCalc calc;
    calc.normal = false;
    calc.firstExpression = "{1, 2, 3}";
    calc.secondExpression = "{0, 0, 1, 1}";
    // Only the second input has a range: points 2 to 3 of {0, 0, 1, 1} leave {1, 1}, while the
    // first input is used whole.
    calc.secondFrom = "2";
    calc.secondTo = "3";
    calc.outputName = "K";
    ASSERT_TRUE(calc.Calculate(Host()));
    EXPECT_EQ(Queued(), std::vector<std::string>{});
    // The tool works by FFT here, so its result is compared with the Convolve function within a
    // tolerance.
    ExpectNumbers(Numbers("V.K"), Numbers("Convolve({1, 2, 3}, {1, 1})"));
    EXPECT_EQ(Notes("K"),
              "Result from Convolution calculation of {1, 2, 3} vs {0, 0, 1, 1}.\r\nFull Range\r\nFFT type "
              "calculation");
    const auto graphs = ScratchGraphs();
    ASSERT_EQ(graphs.size(), 1u);
    EXPECT_EQ(graphs[0]->Traces[0]->XExpression.m_strText, "");
    EXPECT_EQ(XAxisOf(*graphs[0])->PlottingStyle, kPlotLinear);
}

TEST_F(AnalysisTest, ConvolutionRefusesAnEmptyNameBeforeAnythingElse) {
    // The value 7 is neither of the choices 0 and 1, so finding it again afterwards proves that
    // the refused run did not store its settings.
    WriteProfileInt(kAnalysisSettings, "ConvCorrNormal", 7);
    CConvCorrCalc calc;
    // The expression is broken as well, but the alert names only the missing channel name, so that
    // check comes first. Once a name is set, the compile error is reported.
    calc.firstExpression = "1 +* (";
    EXPECT_FALSE(calc.Calculate(Host()));
    EXPECT_EQ(Queued(), std::vector<std::string>{
                            "1:Convolution calculation failed.  No destination channel name specified."});
    EXPECT_EQ(GetProfileInt(kAnalysisSettings, "ConvCorrNormal", -1), 7) << "settings untouched";
    calc.outputName = "K";
    EXPECT_FALSE(calc.Calculate(Host()));
    EXPECT_EQ(Queued(), std::vector<std::string>{
                            "1:Convolution calculation failed.  Unable to compile 1st expression."});
}

TEST_F(AnalysisTest, WithoutVTheToolsAlertAndTheConvolutionAfterNoLine) {
    CConnection* v = nullptr;
    ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("V", v));
    // With the connection renamed, both tools calculate but have nowhere to write their results.
    v->SetName("W");
    CConvCorrCalc conv;
    // A single number would normally be reported in a result line. None is in the queue below, so
    // that line is added only after the channel has been written.
    conv.firstExpression = "{3}";
    conv.secondExpression = "{4}";
    conv.outputName = "C";
    EXPECT_FALSE(conv.Calculate(Host()));
    CPercentileCalc percentile;
    percentile.expression = "{1}";
    percentile.valuesName = "A";
    percentile.percentileName = "B";
    EXPECT_FALSE(percentile.Calculate(Host()));
    // The queue holds exactly one alert from each tool, in the order they ran, and each has its
    // own wording.
    EXPECT_EQ(Queued(),
              (std::vector<std::string>{
                  "1:Convolution calculation failed.  Unable to find V (Virtual Channel) list.  Save "
                  "immediately to a new file name and restart",
                  "1:Percentile calculation failed.  Unable to find the V (Virtual Channel) list.  Save "
                  "immediately to a new file name and restart."}));
    EXPECT_TRUE(ScratchGraphs().empty());
}

} // namespace
