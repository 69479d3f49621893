// A fitted curve on a graph: the trace's Y expression is a formula in x, which stands for
// the trace's own X values when nothing else answers to that name.
#include <gtest/gtest.h>

#include "expr/fit_models.h"
#include "tests/graphs/graph_fixture.h"

namespace {

namespace prop = kvchart::prop;

using CurveFitTraceTest = GraphFixture;

TEST_F(CurveFitTraceTest, AFormulaInXDrawsAgainstTheTraceXValues) {
    AddChannel("A", {0, 1, 2});
    LinearXAxis("0", "10");
    const struct {
        std::string y;
        std::vector<double> drawn;
    } cases[] = {
        {BuildFittedExpression("Line: m*x + b", {1, 2.5}), {1, 3.5, 6}},
        {BuildFittedExpression("Polynomial: k0 + k1*x + k2*x^2 +...", {1, 2, 3}), {1, 6, 17}},
        {"x - V.A", {0, 0, 0}}, // x beside the document's names
    };
    for (const auto& c : cases) {
        m_graph.RemoveAllTraces();
        AddTrace(c.y, "V.A");
        DataPass();
        EXPECT_EQ(Last(prop::kXData), (std::vector<double>{0, 1, 2})) << c.y;
        EXPECT_EQ(Last(prop::kYData), c.drawn) << c.y;
    }
}

TEST_F(CurveFitTraceTest, OtherUnknownNamesStillDrawNothing) {
    AddChannel("A", {0, 1, 2});
    LinearXAxis("0", "10");
    AddTrace("2*y + 1", "V.A");
    DataPass();
    EXPECT_EQ(Last(prop::kPointCount), std::vector<double>{0});
}

} // namespace
