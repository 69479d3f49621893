// The analysis tools' dialogs as a user meets them (offscreen): the prefill from a focused
// graph's markers, the range buttons, each tool's enabling rules, the choices kept between
// openings, OK running the tool, and a screenshot of each dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/time_text.h"
#include "graphs/ui/analysis_tool_dialogs.h"
#include "pages/page.h"
#include "platform/profile.h"
#include "shell/control_id.h"
#include "shell/controls/expression_edit.h"
#include "tests/graphs/graph_fixture.h"

namespace {

// A missing child is recorded as a test failure but still returned as null, so a caller that
// dereferences the result directly crashes after the message. Click and Type check for null first.
template <class T> T* Child(QWidget& dialog, const char* id) {
    T* child = dialog.findChild<T*>(id);
    EXPECT_NE(child, nullptr) << id;
    return child;
}

// Looking up the common base class lets one helper press push buttons and radio buttons alike.
void Click(QWidget& dialog, const char* id) {
    if (auto* button = Child<QAbstractButton>(dialog, id)) QTest::mouseClick(button, Qt::LeftButton);
}

// The text arrives as key presses, so the edit handles it as it would handle a user's typing.
// Clearing first keeps a prefilled text from being extended.
void Type(QWidget& dialog, const char* id, const QString& text) {
    if (auto* edit = Child<QLineEdit>(dialog, id)) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
}

// The id may name either of two kinds of text control, so a miss on the first lookup is no
// failure. Only when both lookups miss is one recorded, and an empty string comes back.
std::string Text(QWidget& dialog, const char* id) {
    if (auto* edit = dialog.findChild<QLineEdit*>(id)) return edit->text().toStdString();
    if (auto* box = dialog.findChild<CExpressionEdit*>(id)) return box->GetText();
    ADD_FAILURE() << "no text control " << id;
    return {};
}

class AnalysisDialogsTest : public GraphFixture {
protected:
    // The fixture's graph alone on a shown page, focused, with one trace of Y against X and
    // markers A and B at the two X values (days on a date-and-time X axis).
    void FocusGraph(const std::string& y, const std::string& x, double markerA, double markerB) {
        CPage* page = m_doc.AddPage("Graphs", "G", 1000, 0xFFFFFF, 0);
        ASSERT_NE(page, nullptr);
        // The graph is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing. With the default deleter the page would delete an object that it does not own.
        page->AddComponent(std::shared_ptr<CComponent>(&m_graph, [](CComponent*) {}));
        m_doc.SetCurrentPages("Graphs,");
        AddTrace(y, x);
        // Without an X expression the trace runs against point numbers, which need a linear axis
        // rather than one of dates.
        if (x.empty()) XAxis().PlottingStyle = kPlotLinear;
        // The values go to A and B just as they are passed, so a test can place A to the right of
        // B and check that the dialog puts the bounds in order.
        for (auto [marker, at] :
             {std::pair{&m_graph.m_markerA, markerA}, std::pair{&m_graph.m_markerB, markerB}}) {
            marker->m_dX = at;
            marker->m_dY = 1;
            marker->m_nTraceIndex = 0;
            marker->m_nAxisIndex = 0;
            marker->m_bValid = 1;
        }
        // The dialogs take their prefill from the focused graph, so a test calls this helper
        // before it opens one.
        m_graph.SetFocus();
    }
    // The page still points at the fixture's graph, so it is deselected and deleted before the
    // base class tears down the rest. This also runs after tests that never added the page.
    void TearDown() override {
        m_doc.SetCurrentPages("");
        m_doc.DeletePage("Graphs");
        GraphFixture::TearDown();
    }
    // The rows of a virtual channel's history.
    uint32_t Rows(const std::string& name) {
        // A missing connection or channel gives 0, the same answer as an empty history, so a tool
        // that wrote nothing fails a row count instead of crashing.
        CConnection* connection = nullptr;
        CChannel* channel = nullptr;
        if (!m_doc.GetConnectionList().FindConnection("V", connection) ||
            !connection->GetChannelList().FindChannel(name, channel))
            return 0;
        return channel->History.GetRows();
    }
    // Reading empties the queue, so a call returns only what was queued since the previous one.
    // Result lines and alerts are mixed here because the flag is dropped.
    std::vector<std::string> Queued() {
        std::vector<std::string> texts;
        for (const SAlertEntry& entry : DrainAlertQueue())
            texts.push_back(entry.text);
        return texts;
    }
};

TEST_F(AnalysisDialogsTest, WithoutAGraphTheDialogOpensEmptyWithMarkersDisabled) {
    // The dialogs are handled through their common base class, so the same checks run on each
    // tool. No graph has been focused, which leaves the markers button nothing to offer.
    std::vector<std::unique_ptr<CAnalysisDialog>> dialogs;
    dialogs.push_back(std::make_unique<CGenStatsDlg>());
    dialogs.push_back(std::make_unique<CPercentileDlg>());
    dialogs.push_back(std::make_unique<CHistogramDlg>());
    dialogs.push_back(std::make_unique<CFFTDlg>());
    dialogs.push_back(std::make_unique<CInterpolateDlg>());
    dialogs.push_back(std::make_unique<CConvCorrDlg>(true));
    for (auto& dialog : dialogs) {
        dialog->show();
        EXPECT_FALSE(Child<QPushButton>(*dialog, "markers")->isEnabled())
            << dialog->windowTitle().toStdString();
        // Every tool's first expression box has the same number.
        EXPECT_EQ(FindControl<CExpressionEdit>(dialog.get(), CGenStatsDlg::kExpression)->GetText(), "");
        EXPECT_EQ(Text(*dialog, "from"), "");
        const std::string name = dialog->objectName().toStdString();
        SaveScreenshot(dialog->grab().toImage(), "analysis_dialog_" + name);
        dialog->reject();
    }
}

// Marker A lies later than marker B, yet "from" must show the earlier time, kNow - 30. The X
// values are converted to days for the axis, and the dialog has to turn them back into time
// stamps.
TEST_F(AnalysisDialogsTest, MarkersOnATimeAxisFillTheRangeWithTimeStampsAndCutByTime) {
    std::vector<double> numbers(60);
    for (size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = static_cast<double>(i);
    AddChannel("T", numbers); // one row a second back from kNow
    FocusGraph("V.T", "Time", TimeToDate(kNow - 10), TimeToDate(kNow - 30));
    // The stored choices must be in the profile before the dialog opens, because it selects its
    // list rows from them.
    WriteProfileString(kAnalysisSettings, "FFTWindow", "Cosine");
    WriteProfileString(kAnalysisSettings, "FFTType", "Real");
    {
        CFFTDlg dialog;
        dialog.show();
        EXPECT_EQ(Text(dialog, "expression"), "V.T");
        EXPECT_EQ(Text(dialog, "output"), "VT_FFT");
        EXPECT_EQ(Text(dialog, "from"), FormatTimeStamp(kNow - 30, true));
        EXPECT_EQ(Text(dialog, "to"), FormatTimeStamp(kNow - 10, true));
        EXPECT_TRUE(Child<QPushButton>(dialog, "markers")->isEnabled());
        // This stops the test before the next lines dereference a current item that is not there.
        ASSERT_NE(dialog.findChild<QListWidget*>("windows")->currentItem(), nullptr);
        EXPECT_EQ(dialog.findChild<QListWidget*>("windows")->currentItem()->text(), "Cosine");
        EXPECT_EQ(dialog.findChild<QListWidget*>("types")->currentItem()->text(), "Real");
        SaveScreenshot(dialog.grab().toImage(), "analysis_dialog_fftDialog_prefilled");
    }
    CPercentileDlg percentile;
    percentile.show();
    EXPECT_EQ(Text(percentile, "values"), "VT_PercValue");
    EXPECT_EQ(Text(percentile, "percentile"), "VT_Percentile");
    // "All" empties the range and "markers" fills it again, so the OK below runs on the marker
    // range.
    Click(percentile, "all");
    EXPECT_EQ(Text(percentile, "from"), "");
    Click(percentile, "markers");
    EXPECT_EQ(Text(percentile, "from"), FormatTimeStamp(kNow - 30, true));
    Click(percentile, "ok");
    EXPECT_EQ(Queued(), std::vector<std::string>{});
    // Both ends belong to the range: rows stamped 10 to 30 seconds before kNow make 30 - 10 + 1 =
    // 21.
    EXPECT_EQ(Rows("VT_PercValue"), 21u) << "the rows stamped kNow - 30 to kNow - 10";
}

TEST_F(AnalysisDialogsTest, MarkersOnPointNumbersFillTheRangeWithWholeNumbers) {
    AddChannel("P", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, false);
    // Marker A at 5.2 is rounded to 5 and marker B at 2 becomes the lower bound. Points 2, 3, 4
    // and 5 are kept, which gives the four rows checked at the end.
    FocusGraph("V.P", "", 5.2, 2);
    CPercentileDlg dialog;
    dialog.show();
    EXPECT_EQ(Text(dialog, "from"), "2");
    EXPECT_EQ(Text(dialog, "to"), "5");
    Click(dialog, "ok");
    EXPECT_EQ(Rows("VP_Percentile"), 4u);
}

// "Time" as the X expression is not offered as the second input of a convolution, while the
// interpolation dialog does take it as its X. Output names are the expression without its dot plus
// a suffix, so "V.T" gives "VT_Correlate".
TEST_F(AnalysisDialogsTest, ATraceAgainstTimeFillsOnlyTheFirstConvolutionExpression) {
    AddChannel("T", {1, 2, 3});
    FocusGraph("V.T", "Time", TimeToDate(kNow - 2), TimeToDate(kNow));
    CConvCorrDlg dialog(true);
    dialog.show();
    EXPECT_EQ(Text(dialog, "first"), "V.T");
    EXPECT_EQ(Text(dialog, "second"), "");
    EXPECT_EQ(Text(dialog, "output"), "VT_Correlate");
    CInterpolateDlg interpolate;
    interpolate.show();
    EXPECT_EQ(Text(interpolate, "x"), "Time");
    EXPECT_EQ(Text(interpolate, "yName"), "VT_YInterpolate");
    EXPECT_EQ(Text(interpolate, "xName"), "Time_XInterpolate");
}

TEST_F(AnalysisDialogsTest, AllEmptiesTheRange) {
    CGenStatsDlg dialog;
    dialog.show();
    // The values are typed in descending order, which does not matter here: the button clears both
    // boxes even with no graph focused.
    Type(dialog, "from", "50");
    Type(dialog, "to", "10");
    Click(dialog, "all");
    EXPECT_EQ(Text(dialog, "from"), "");
    EXPECT_EQ(Text(dialog, "to"), "");
}

TEST_F(AnalysisDialogsTest, HistogramBinsFollowTheRadiosAndAreKeptForTheNextOpening) {
    // Known settings are stored first, so the opening state does not depend on what an earlier run
    // saved.
    WriteProfileInt(kAnalysisSettings, "HistogramManualBins", 0);
    WriteProfileString(kAnalysisSettings, "HistogramBinSize", "1");
    {
        CHistogramDlg dialog;
        dialog.show();
        EXPECT_TRUE(Child<QRadioButton>(dialog, "byExpression")->isChecked());
        EXPECT_TRUE(Child<QWidget>(dialog, "bins")->isEnabled());
        EXPECT_FALSE(Child<QLineEdit>(dialog, "size")->isEnabled());
        dialog.findChild<CExpressionEdit*>("expression")->SetText("{1, 2, 3}");
        // Choosing manual bins swaps which inputs are enabled: the bins expression goes off and
        // the size box comes on.
        Click(dialog, "manual");
        EXPECT_TRUE(Child<QRadioButton>(dialog, "manual")->isChecked());
        EXPECT_FALSE(Child<QWidget>(dialog, "bins")->isEnabled());
        EXPECT_TRUE(Child<QLineEdit>(dialog, "size")->isEnabled());
        EXPECT_EQ(Text(dialog, "expression"), "{1, 2, 3}") << "the radio keeps the typed texts";
        Type(dialog, "size", "2.5");
        Type(dialog, "histogramName", "H");
        Click(dialog, "ok");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Queued(), std::vector<std::string>{});
    // A second dialog object can know the choices only through the profile, which shows that OK
    // stored the radio and the size text.
    CHistogramDlg again;
    again.show();
    EXPECT_TRUE(Child<QRadioButton>(again, "manual")->isChecked());
    EXPECT_EQ(Text(again, "size"), "2.5");
}

TEST_F(AnalysisDialogsTest, FFTListsOpenWithoutAChoiceAndOkWithoutATypeIsRefused) {
    CFFTDlg dialog;
    dialog.show();
    // The counts are fatal checks, so item(0) below is known to exist.
    ASSERT_EQ(dialog.findChild<QListWidget*>("types")->count(), 4);
    ASSERT_EQ(dialog.findChild<QListWidget*>("windows")->count(), 8);
    EXPECT_EQ(dialog.findChild<QListWidget*>("windows")->item(0)->text(), "Blackman") << "sorted";
    EXPECT_TRUE(dialog.findChild<QListWidget*>("types")->selectedItems().isEmpty());
    EXPECT_TRUE(dialog.findChild<QListWidget*>("windows")->selectedItems().isEmpty());
    dialog.findChild<CExpressionEdit*>("expression")->SetText("{1, 2}");
    Type(dialog, "output", "F");
    // No window is chosen either, but the missing type is the one thing reported. The refusal
    // shows up in the alert queue and not in the dialog's result.
    Click(dialog, "ok");
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "the dialog closes in every outcome";
    EXPECT_EQ(Queued(), std::vector<std::string>{"FFT calculation failed.  No FFT type chosen."});
}

TEST_F(AnalysisDialogsTest, ConvolveAndCorrelateShareTheDialog) {
    // A graph has to be asked for, otherwise the alert about the missing graph at the end would
    // not be posted.
    WriteProfileInt(kAnalysisSettings, "ConvCorrCreateGraph", 1);
    // The constructor flag picks the operation: false convolves and true correlates.
    CConvCorrDlg convolve(false), correlate(true);
    EXPECT_EQ(convolve.windowTitle(), "Convolve:");
    EXPECT_EQ(correlate.windowTitle(), "Correlate:");
    correlate.show();
    correlate.findChild<CExpressionEdit*>("first")->SetText("{3}");
    correlate.findChild<CExpressionEdit*>("second")->SetText("{4}");
    Click(correlate, "fft");
    Type(correlate, "output", "C");
    Click(correlate, "ok");
    // Choosing the FFT radio stores 0. The default of -1 tells that apart from a setting that was
    // never written.
    EXPECT_EQ(GetProfileInt(kAnalysisSettings, "ConvCorrNormal", -1), 0);
    const auto alerts = Queued();
    ASSERT_FALSE(alerts.empty());
    // Only the last entry is compared, because the result line for the single number 3 * 4 = 12 is
    // queued ahead of this alert.
    EXPECT_EQ(alerts.back(), "Result of Correlation is 1 dimensional.  No graph created");
}

} // namespace
