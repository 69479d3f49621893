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

#include "graphs/ui/analysis_tool_dialogs.h"
#include "pages/page.h"
#include "platform/profile.h"
#include "shell/controls/expression_edit.h"
#include "tests/graphs/graph_fixture.h"

namespace {

template <class T> T* Child(QWidget& dialog, const char* id) {
    T* child = dialog.findChild<T*>(id);
    EXPECT_NE(child, nullptr) << id;
    return child;
}

void Click(QWidget& dialog, const char* id) {
    if (auto* button = Child<QAbstractButton>(dialog, id)) QTest::mouseClick(button, Qt::LeftButton);
}

void Type(QWidget& dialog, const char* id, const QString& text) {
    if (auto* edit = Child<QLineEdit>(dialog, id)) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
}

std::string Text(QWidget& dialog, const char* id) {
    if (auto* edit = dialog.findChild<QLineEdit*>(id)) return edit->text().toStdString();
    if (auto* box = dialog.findChild<CExpressionEdit*>(id)) return box->GetText();
    ADD_FAILURE() << "no text control " << id;
    return {};
}

class AnalysisDialogsTest : public GraphFixture {
protected:
    std::vector<std::string> Queued() {
        std::vector<std::string> texts;
        for (const SAlertEntry& entry : DrainAlertQueue())
            texts.push_back(entry.text);
        return texts;
    }
};

TEST_F(AnalysisDialogsTest, WithoutAGraphTheDialogOpensEmptyWithMarkersDisabled) {
    std::vector<std::unique_ptr<CAnalysisDialog>> dialogs;
    dialogs.push_back(std::make_unique<CGenStatsDlg>());
    dialogs.push_back(std::make_unique<CPercentileDlg>());
    dialogs.push_back(std::make_unique<CHistogramDlg>());
    dialogs.push_back(std::make_unique<CFFTDlg>());
    dialogs.push_back(std::make_unique<CInterpolateDlg>());
    dialogs.push_back(std::make_unique<CConvCorrDlg>(true));
    for (auto& dialog : dialogs) {
        dialog->show();
        EXPECT_FALSE(Child<QPushButton>(*dialog, "1166")->isEnabled()) << dialog->windowTitle().toStdString();
        EXPECT_EQ(Text(*dialog, "1056"), "");
        EXPECT_EQ(Text(*dialog, "1164"), "");
        const std::string name = dialog->objectName().toStdString();
        SaveScreenshot(dialog->grab().toImage(), "analysis_dialog_" + name);
        dialog->reject();
    }
}

TEST_F(AnalysisDialogsTest, AllEmptiesTheRange) {
    CGenStatsDlg dialog;
    dialog.show();
    Type(dialog, "1164", "50");
    Type(dialog, "1165", "10");
    Click(dialog, "1077");
    EXPECT_EQ(Text(dialog, "1164"), "");
    EXPECT_EQ(Text(dialog, "1165"), "");
}

TEST_F(AnalysisDialogsTest, HistogramBinsFollowTheRadiosAndAreKeptForTheNextOpening) {
    WriteProfileInt(kAnalysisSettings, "HistogramManualBins", 0);
    WriteProfileString(kAnalysisSettings, "HistogramBinSize", "1");
    {
        CHistogramDlg dialog;
        dialog.show();
        EXPECT_TRUE(Child<QRadioButton>(dialog, "1171")->isChecked());
        EXPECT_TRUE(Child<QWidget>(dialog, "1057")->isEnabled());
        EXPECT_FALSE(Child<QLineEdit>(dialog, "1169")->isEnabled());
        dialog.findChild<CExpressionEdit*>("1056")->SetText("{1, 2, 3}");
        Click(dialog, "1170");
        EXPECT_TRUE(Child<QRadioButton>(dialog, "1170")->isChecked());
        EXPECT_FALSE(Child<QWidget>(dialog, "1057")->isEnabled());
        EXPECT_TRUE(Child<QLineEdit>(dialog, "1169")->isEnabled());
        EXPECT_EQ(Text(dialog, "1056"), "{1, 2, 3}") << "the radio keeps the typed texts";
        Type(dialog, "1169", "2.5");
        Type(dialog, "1010", "H");
        Click(dialog, "1");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Queued(), std::vector<std::string>{});
    CHistogramDlg again;
    again.show();
    EXPECT_TRUE(Child<QRadioButton>(again, "1170")->isChecked());
    EXPECT_EQ(Text(again, "1169"), "2.5");
}

TEST_F(AnalysisDialogsTest, FFTListsOpenWithoutAChoiceAndOkWithoutATypeIsRefused) {
    CFFTDlg dialog;
    dialog.show();
    ASSERT_EQ(dialog.TypeList()->count(), 4);
    ASSERT_EQ(dialog.WindowList()->count(), 8);
    EXPECT_EQ(dialog.WindowList()->item(0)->text(), "Blackman") << "sorted";
    EXPECT_TRUE(dialog.TypeList()->selectedItems().isEmpty());
    EXPECT_TRUE(dialog.WindowList()->selectedItems().isEmpty());
    dialog.findChild<CExpressionEdit*>("1056")->SetText("{1, 2}");
    Type(dialog, "1010", "F");
    Click(dialog, "1");
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "the dialog closes in every outcome";
    EXPECT_EQ(Queued(), std::vector<std::string>{"FFT calculation failed.  No FFT type chosen."});
}

TEST_F(AnalysisDialogsTest, ConvolveAndCorrelateShareTheDialog) {
    WriteProfileInt(kAnalysisSettings, "ConvCorrCreateGraph", 1);
    CConvCorrDlg convolve(false), correlate(true);
    EXPECT_EQ(convolve.windowTitle(), "Convolve:");
    EXPECT_EQ(correlate.windowTitle(), "Correlate:");
    correlate.show();
    correlate.findChild<CExpressionEdit*>("1056")->SetText("{3}");
    correlate.findChild<CExpressionEdit*>("1178")->SetText("{4}");
    Click(correlate, "1180");
    Type(correlate, "1010", "C");
    Click(correlate, "1");
    EXPECT_EQ(GetProfileInt(kAnalysisSettings, "ConvCorrNormal", -1), 0);
    const auto alerts = Queued();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), "Result of Correlation is 1 dimensional.  No graph created");
}

} // namespace
