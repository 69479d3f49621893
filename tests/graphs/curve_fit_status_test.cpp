// The curve-fit status window as a user meets it: it starts the fit itself, shows the
// chi-square while the fit runs, "&Cancel" ends the fit at its next model evaluation,
// Escape and the close box leave the fit alone, and a fit that does not stop after Cancel
// is abandoned with an alert. Waits are bounded condition waits.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "expr/curve_fit.h"
#include "expr/fit_runner.h"
#include "graphs/ui/curve_fit_status_dlg.h"
#include "platform/event.h"
#include "tests/graphs/chart_support.h"
#include "tests/support/alert_texts.h"

namespace {

constexpr int kBoundMs = 20000;

// A fit that publishes a chi-square of 0.5 and stays in its "model evaluation" until the
// test lets it go; it does not look at Cancel. The gate is never destroyed: an abandoned
// fit may still be leaving its wait as the process ends.
CEvent& g_release = *new CEvent(true, false);
std::atomic<int> g_heldRuns{0};
void HeldFit(CFitContext& context) {
    ++g_heldRuns;
    context.figureOfMerit.store(0.5);
    g_release.Wait(kInfinite);
}

std::shared_ptr<CFitContext> Prepared(const std::string& model, const std::vector<double>& x,
                                      const std::vector<double>& y, const std::vector<double>& start,
                                      const std::string& method = "Levenberg-Marquardt") {
    SCurveFitInput in;
    in.model = model;
    in.x = x;
    in.y = y;
    in.start = start;
    in.figureOfMerit = "Linear Least Squares";
    in.method = method;
    auto context = std::make_shared<CFitContext>();
    EXPECT_TRUE(PrepareCurveFit(in, *context, nullptr));
    return context;
}

QString StatusText(const QDialog& dialog) {
    return dialog.findChild<QLabel*>("status")->text();
}

class CurveFitStatusTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureWidgetApplication();
        DrainAlertQueue();
        g_release.Reset();
    }
    void TearDown() override {
        SetFitRoutineForTesting(nullptr);
        g_release.Set();
        DrainAlertQueue();
    }
};

TEST_F(CurveFitStatusTest, AFitThatEndsClosesTheWindowAccepted) {
    auto context = Prepared("Line", {0, 1, 2}, {1, 3, 5}, {0, 0});
    CCurveFitStatusDlg dialog(context);
    EXPECT_EQ(dialog.windowTitle(), "Curve Fit Status:");
    EXPECT_TRUE(StatusText(dialog).isEmpty());
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.End(), ECurveFitEnd::Finished);
    SCurveFitOutput out;
    ASSERT_TRUE(CollectCurveFit(*context, out, nullptr));
    EXPECT_NEAR(out.coefficients[0], 1, 1e-6);
    EXPECT_NEAR(out.coefficients[1], 2, 1e-6);
}

TEST_F(CurveFitStatusTest, StatusWhileRunningAndEscapeOrCloseLeaveTheFitAlone) {
    SetFitRoutineForTesting(HeldFit);
    const int runsBefore = g_heldRuns.load();
    auto context = Prepared("Line", {0, 1, 2}, {1, 3, 5}, {0, 0});
    CCurveFitStatusDlg dialog(context);
    dialog.open();
    QTRY_COMPARE_WITH_TIMEOUT(StatusText(dialog), QString("Current ChiSqaure #0.500000"), kBoundMs);
    const QImage shot = dialog.grab().toImage();
    SaveScreenshot(shot, "curve_fit_status");
    // The status line is drawn in dark text on the window's light ground.
    const QRect line = dialog.findChild<QLabel*>("status")->geometry();
    int dark = 0;
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 50);
    EXPECT_GT(qGray(shot.pixel(2, 2)), 200);

    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(context->Running()) << "neither Escape nor the close box cancels";
    // A second start while the fit runs does nothing.
    dialog.findChild<QPushButton*>("start")->click();
    EXPECT_EQ(g_heldRuns.load(), runsBefore + 1);

    g_release.Set();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kBoundMs);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.End(), ECurveFitEnd::Finished);
}

TEST_F(CurveFitStatusTest, CancelEndsALongFitWithTheCoefficientsReached) {
    // A fit far too long to end on its own within the test's bounds.
    std::vector<double> x, y;
    for (int i = 0; i < 200000; ++i) {
        x.push_back(-1 + i * 1e-5);
        y.push_back(std::sin(5 * x.back()));
    }
    auto context = Prepared("Polynomial", x, y, std::vector<double>(25, 0.1), "Downhill Simplex");
    context->method |= kFitBreakout;
    CCurveFitStatusDlg dialog(context);
    dialog.open();
    // Cancel once the fit has made progress: a finite chi-square above 0.
    const auto shown = [&] { return StatusText(dialog).mid(19).toDouble(); };
    QTRY_VERIFY_WITH_TIMEOUT(shown() > 0 && std::isfinite(shown()), kBoundMs);
    QTest::mouseClick(dialog.findChild<QPushButton*>("cancel"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kBoundMs);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.End(), ECurveFitEnd::Cancelled);
    EXPECT_TRUE(context->cancelled);
    SCurveFitOutput out;
    ASSERT_TRUE(CollectCurveFit(*context, out, nullptr, ECancelledFit::Deliver));
    EXPECT_EQ(out.coefficients.size(), 25u);
    EXPECT_LE(out.goodness, shown() + 1e-6) << "no worse than the chi-square shown before Cancel";
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

TEST_F(CurveFitStatusTest, AFitThatIgnoresCancelIsAbandonedAfterASecond) {
    SetFitRoutineForTesting(HeldFit);
    auto context = Prepared("Line", {0, 1, 2}, {1, 3, 5}, {0, 0});
    std::weak_ptr<CFitContext> watch = context;
    {
        CCurveFitStatusDlg dialog(context);
        dialog.open();
        QTRY_VERIFY_WITH_TIMEOUT(!StatusText(dialog).isEmpty(), kBoundMs);
        const int runs = g_heldRuns.load();
        QTest::mouseClick(dialog.findChild<QPushButton*>("cancel"), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible()) << "the window waits for the fit first";
        // A start after Cancel, while the fit still runs, neither starts another fit
        // nor lets go of this one.
        dialog.findChild<QPushButton*>("start")->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(g_heldRuns.load(), runs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), kBoundMs);
        EXPECT_EQ(dialog.End(), ECurveFitEnd::Abandoned);
        EXPECT_NE(DrainedAlertsJoined().find("Curve fit did not stop within a second of Cancel"), std::string::npos);
    }
    context.reset();
    EXPECT_FALSE(watch.expired()) << "the abandoned fit keeps its share of the context";
    g_release.Set();
}

} // namespace
