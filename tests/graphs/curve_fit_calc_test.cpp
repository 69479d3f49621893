// The curve fit's calculation without its sheet: the data (X as an expression, time stamps
// or point numbers), the fit through a driver, the report line, the four channels with
// their notes, the graphs, and every refusal with its alert.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "expr/curve_fit.h"
#include "expr/fit_runner.h"
#include "graphs/analysis/curve_fit_calc.h"
#include "graphs/analysis/results_bar.h"
#include "graphs/trace.h"
#include "pages/page.h"
#include "platform/event.h"
#include "tests/graphs/graph_fixture.h"

namespace {

namespace prop = kvchart::prop;

constexpr uint32_t kBoundMs = 20000;

// The real fit, started only once the test has cancelled it: it ends at its first model
// evaluation. The gate is never destroyed, as a worker may still be leaving its wait.
CEvent& g_cancelMade = *new CEvent(true, false);
void FitOnceCancelled(CFitContext& context) {
    g_cancelMade.Wait(kInfinite);
    RunCurveFit(context);
}

// Runs the fit to its end on the runner, as the status window would without a window.
ECurveFitEnd RunToEnd(const std::shared_ptr<CFitContext>& context) {
    CFitRunner runner;
    EXPECT_TRUE(runner.Start(context));
    EXPECT_TRUE(runner.Wait(kBoundMs));
    return ECurveFitEnd::Finished;
}

class CurveFitCalcTest : public GraphFixture {
protected:
    // A graph of the page's size whose one trace plots V.Y against the X given.
    std::shared_ptr<CGraphComponent> GraphOfY(const std::string& x) {
        auto graph = std::make_shared<CGraphComponent>();
        graph->SetChartApi(&m_log);
        graph->m_rect = CRect(0, 0, kWidth, kHeight);
        graph->CreateChartWindow();
        auto* data = new CTrace;
        data->YExpression.m_strText = "V.Y";
        data->XExpression.m_strText = x;
        data->YAxis = "Left Axis 1";
        graph->Traces.push_back(data);
        graph->SetupAxes();
        return graph;
    }
    void SetUp() override {
        GraphFixture::SetUp();
        // x = 0 .. 4 and y = 2x + 1, with times.
        AddChannel("X", {4, 3, 2, 1, 0});
        AddChannel("Y", {9, 7, 5, 3, 1});
        m_calc.yExpression = "V.Y";
        m_calc.xExpression = "V.X";
        m_calc.coefficientsName = "YFitCoeff";
        m_calc.graphChoice = kFitNeither;
        ASSERT_TRUE(ResetCoefficients(m_calc.function, m_calc.order, m_calc.coefficients));
    }

    bool Calculate(const CurveFitDriver& driver = RunToEnd) { return m_calc.Calculate({&m_doc, &m_bar}, driver); }
    // The queued entries as "flag:text".
    static std::vector<std::string> Queued() {
        std::vector<std::string> texts;
        for (const SAlertEntry& entry : DrainAlertQueue()) texts.push_back(std::to_string(entry.flag) + ":" + entry.text);
        return texts;
    }
    CChannel* VChannel(const std::string& name) {
        CConnection* connection = nullptr;
        CChannel* channel = nullptr;
        m_doc.GetConnectionList().FindConnection("V", connection);
        return connection && connection->GetChannelList().FindChannel(name, channel) ? channel : nullptr;
    }
    std::vector<CGraphComponent*> ScratchGraphs() {
        std::vector<CGraphComponent*> graphs;
        CPage* page = nullptr;
        int index = -1;
        if (m_doc.FindPage("Scratch", page, index))
            for (const auto& component : page->GetComponents())
                if (auto* graph = dynamic_cast<CGraphComponent*>(component.get())) graphs.push_back(graph);
        return graphs;
    }
    static void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
    }

    CCurveFitCalc m_calc;
    CResultsBar m_bar;
};

TEST_F(CurveFitCalcTest, ALineFitReportsThenWritesItsChannels) {
    m_calc.curveName = "YFit";
    m_calc.residualsName = "YRes";
    m_calc.goodnessName = "YGood";
    m_calc.weightsExpression = "{1, 2}"; // too few to weigh anything, but named in the notes
    m_calc.rangeFrom = "4";
    m_calc.rangeTo = "0";
    ASSERT_TRUE(Calculate());

    // Coefficients b then m; the curve and residuals per point; the goodness one number.
    ExpectNear(History("YFitCoeff"), {1, 2}, 1e-6);
    ExpectNear(History("YFit"), {9, 7, 5, 3, 1}, 1e-6);
    ExpectNear(History("YRes"), {0, 0, 0, 0, 0}, 1e-6);
    ExpectNear(History("YGood"), {0}, 1e-9);
    const std::string notes = " result from Curve Fit calculation of V.Y vs V.X to Line: m*x + b\r\n"
                              "Range: 4 to 0\r\n"
                              "Weighted with {1, 2}\r\n"
                              "Initial Values: {1.000, 1.000}\r\n"
                              "Holds: {0.000, 0.000}\r\n"
                              "Upper Bounds: {NaN, NaN}\r\n"
                              "Lower Bounds: {-NaN, -NaN}\r\n";
    const struct {
        const char* channel;
        std::string notes;
    } expected[] = {{"YFitCoeff", "Coefficient" + notes},
                    {"YFit", "Curve Value" + notes},
                    {"YGood", "Goodness of Fit" + notes},
                    {"YRes", "Residual" + notes}};
    for (const auto& e : expected) {
        ASSERT_NE(VChannel(e.channel), nullptr) << e.channel;
        EXPECT_EQ(VChannel(e.channel)->strNotes, e.notes) << e.channel;
    }
    const std::vector<std::string> queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].rfind("0:Coefficient" + notes + "Coeffs: {1.000000, 2.000000} Goodness of Fit: 0.000000", 0),
              0u)
        << queued[0];
}

TEST_F(CurveFitCalcTest, XAsTimePointNumbersOrValue) {
    // Against time: x is the time stamps (one second apart), so m is 2 per second; the
    // range may be given as time stamps. Against point numbers: 0, 1, 2, ... for the rows
    // as they come (newest first). Y may use the evaluated X as "Value".
    const struct {
        const char* x;
        const char* y;
        std::vector<double> coefficients;
    } cases[] = {
        {"time ", "V.Y", {1 - 2 * (kNow - 4), 2}},
        {"", "V.Y", {9, -2}},
        {"V.X", "Value * 3", {0, 3}},
    };
    for (const auto& c : cases) {
        m_calc.xExpression = c.x;
        m_calc.yExpression = c.y;
        ASSERT_TRUE(Calculate()) << c.x;
        const std::vector<double> found = History("YFitCoeff");
        ASSERT_EQ(found.size(), 2u) << c.x;
        EXPECT_NEAR(found[1], c.coefficients[1], 1e-6) << c.x;
        EXPECT_NEAR(found[0], c.coefficients[0], 1e-6 * std::fabs(c.coefficients[0]) + 1e-6) << c.x;
    }
    DrainAlertQueue();
}

TEST_F(CurveFitCalcTest, OnlyTheNamedChannelsAreWrittenAndOverwritten) {
    CConnection* v = nullptr;
    ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("V", v));
    const size_t before = v->GetChannelList().GetCount();
    ASSERT_TRUE(Calculate());
    m_calc.coefficients[0].initial = 5;
    ASSERT_TRUE(Calculate());
    EXPECT_EQ(v->GetChannelList().GetCount(), before + 1) << "one channel, written over by the second fit";
    EXPECT_NE(VChannel("YFitCoeff")->strNotes.find("Initial Values: {5.000, 1.000}"), std::string::npos);

    // No channel named at all: only the report line.
    m_calc.coefficientsName.clear();
    DrainAlertQueue();
    ASSERT_TRUE(Calculate());
    EXPECT_EQ(v->GetChannelList().GetCount(), before + 1);
    EXPECT_EQ(Queued().size(), 1u);
}

TEST_F(CurveFitCalcTest, RefusalsAlertAndWriteNothing) {
    const std::string failed = "1:Curve Fit calculation failed:";
    const struct {
        const char* x;
        const char* y;
        bool document;
        std::string alert;
    } cases[] = {
        {"V.X", "V.Y", false,
         "1:Curve Fit calculation failed.  Unable to find the document.  Save immediately to a new file name and "
         "restart."},
        {"V.X +", "V.Y", true, "1:Calculation failed.  Unable to compile X expression."},
        {"V.X", "(V.Y", true, "1:Calculation failed.  Unable to compile expression."},
        {"V.X", "\"text\"", true, failed + "C1116 Tried to do a curve fit using a string array"},
        {"V.X", "{1, 3, 5}", true, failed + "C1117 Curve Fit error: X has 5 values, Y has 3"},
    };
    for (const auto& c : cases) {
        m_calc.xExpression = c.x;
        m_calc.yExpression = c.y;
        EXPECT_FALSE(m_calc.Calculate({c.document ? &m_doc : nullptr, &m_bar}, RunToEnd)) << c.y;
        EXPECT_EQ(Queued(), std::vector<std::string>{c.alert}) << c.x << " / " << c.y;
        EXPECT_EQ(VChannel("YFitCoeff"), nullptr);
    }

    // Without "V" the report line goes out first, then the alert; nothing else is made.
    CConnection* v = nullptr;
    ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("V", v));
    v->SetName("W");
    m_calc.xExpression = "{0, 1, 2}";
    m_calc.yExpression = "{1, 3, 5}";
    m_calc.graphChoice = kFitCreateGraph;
    EXPECT_FALSE(Calculate());
    const std::vector<std::string> queued = Queued();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].rfind("0:Coefficient result from Curve Fit calculation of {1, 3, 5} vs {0, 1, 2}", 0), 0u);
    EXPECT_EQ(queued[1], "1:Curve Fit calculation failed.  Unable to find the V (Virtual Channel) list.  Save "
                         "immediately to a new file name and restart.");
    EXPECT_TRUE(ScratchGraphs().empty());
}

TEST_F(CurveFitCalcTest, AnEarlyEndStillDeliversCoefficients) {
    // Cancelled: the best coefficients the fit reached (here before its first evaluation,
    // so the start values). Abandoned: what the context held before the fit began. Either
    // way the results are delivered like a finished fit's.
    const CurveFitDriver cancelled = [](const std::shared_ptr<CFitContext>& context) {
        // Start sets the running flag and the worker may evaluate at once, so the cancel
        // lands before the first evaluation only when the fit waits for it.
        g_cancelMade.Reset();
        SetFitRoutineForTesting(FitOnceCancelled);
        CFitRunner runner;
        EXPECT_TRUE(runner.Start(context));
        SetFitRoutineForTesting(nullptr);
        runner.Cancel();
        g_cancelMade.Set();
        EXPECT_TRUE(runner.Wait(kBoundMs));
        EXPECT_TRUE(context->cancelled);
        return ECurveFitEnd::Cancelled;
    };
    const CurveFitDriver abandoned = [](const std::shared_ptr<CFitContext>&) { return ECurveFitEnd::Abandoned; };
    m_calc.curveName = "YFit";
    m_calc.coefficients[0].initial = 0.5;
    m_calc.coefficients[1].initial = 3;
    for (const CurveFitDriver& driver : {cancelled, abandoned}) {
        DrainAlertQueue();
        ASSERT_TRUE(Calculate(driver));
        EXPECT_EQ(History("YFitCoeff"), (std::vector<double>{0.5, 3}));
        EXPECT_EQ(History("YFit"), (std::vector<double>{12.5, 9.5, 6.5, 3.5, 0.5}));
        EXPECT_EQ(Queued().size(), 1u) << "the report line";
    }
}

TEST_F(CurveFitCalcTest, TheFittedCurveAsANewGraphOrOnTheSelectionsGraph) {
    // "&Create Graph": one more graph on "Scratch" each time, plotting the fitted curve.
    m_calc.graphChoice = kFitCreateGraph;
    ASSERT_TRUE(Calculate());
    ASSERT_TRUE(Calculate());
    ASSERT_EQ(ScratchGraphs().size(), 2u);
    CGraphComponent& created = *ScratchGraphs().back();
    ASSERT_EQ(created.Traces.size(), 1u);
    EXPECT_EQ(created.Traces[0]->XExpression.m_strText, "V.X");
    EXPECT_EQ(created.Traces[0]->YExpression.m_strText.rfind(" 2*x + 1", 0), 0u) << created.Traces[0]->YExpression.m_strText;

    // "Add to Gra&ph": a red trace on the selection's graph, which draws the fitted curve
    // over the data; without a graph nothing is added.
    auto graph = GraphOfY("V.X");
    m_calc.graphChoice = kFitAddToGraph;
    // Both coefficients held (b = 5, m = 1): the fitted line differs from the data.
    m_calc.coefficients[0] = {"b", 5, 1};
    m_calc.coefficients[1].hold = 1;
    ASSERT_TRUE(Calculate());
    EXPECT_EQ(graph->Traces.size(), 1u) << "no graph was given";
    m_calc.graph = graph;
    ASSERT_TRUE(Calculate());
    ASSERT_EQ(graph->Traces.size(), 2u);
    const CTrace& added = *graph->Traces[1];
    EXPECT_EQ(added.XExpression.m_strText, "V.X");
    EXPECT_EQ(added.YExpression.m_strText, " 1*x + 5");
    m_log.Clear();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    CkvDC dc(&image);
    graph->Draw(dc, false, true, nullptr);
    // Both traces against 4, 3, 2, 1, 0: the data, then the held line x + 5.
    EXPECT_EQ(Last(prop::kYData), (std::vector<double>{9, 7, 5, 3, 1, 9, 8, 7, 6, 5}));
    EXPECT_EQ(ScratchGraphs().size(), 2u);
    DrainAlertQueue();
}

// A fit against "Time" or point numbers adds a trace that draws: it plots against the X
// the fit used, the data's times or point numbers.
TEST_F(CurveFitCalcTest, AFitAgainstTimeOrPointNumbersDrawsOnTheGraph) {
    for (const std::string x : {"", "Time"}) {
        auto graph = GraphOfY(x);
        m_calc.xExpression = x;
        m_calc.graph = graph;
        m_calc.graphChoice = kFitAddToGraph;
        ASSERT_TRUE(Calculate()) << x;
        ASSERT_EQ(graph->Traces.size(), 2u) << x;
        m_log.Clear();
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        CkvDC dc(&image);
        graph->Draw(dc, false, true, nullptr);
        // The fitted curve meets the data at each of its five points (to the drawing's single
        // precision, fitted against times of about 1.7e9 s).
        const std::vector<double> drawn = Last(prop::kYData);
        ASSERT_EQ(drawn.size(), 10u) << x;
        for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(drawn[5 + i], drawn[i], 1e-2) << x << " at " << i;
        DrainAlertQueue();
    }
}

} // namespace
