// The curve-fit sheet as a user meets it (offscreen): the first use, the model and order
// choices with their coefficient records, the refused order, the prefill from a graph's
// selection, the enabling of the graph choices, the settings kept between openings, and a
// screenshot of each page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "core/time_text.h"
#include "graphs/analysis/curve_fit_calc.h"
#include "graphs/ui/curve_fit_sheet.h"
#include "pages/page.h"
#include "platform/profile.h"
#include "shell/controls/expression_edit.h"
#include "tests/graphs/graph_fixture.h"

namespace {

// Finds a widget by type and object name anywhere below parent. The failure for a missing widget
// is non-fatal and null is still returned, so the id is reported before the caller uses the
// pointer. Pass the page rather than the sheet: "function" is a combo box on the main page and a
// label on the coefficients page.
template <class T> T* Child(QWidget& parent, const char* id) {
    T* child = parent.findChild<T*>(id);
    EXPECT_NE(child, nullptr) << id;
    return child;
}

// Sends real key events, so the sheet's change handling runs after each character and not once for
// the finished text. Typing "21" therefore passes through "2", which the order test relies on.
void Type(QWidget& page, const char* id, const QString& text) {
    // Typing over the selection: one edit, as a user makes it.
    auto* edit = Child<QLineEdit>(page, id);
    edit->selectAll();
    // An empty string would produce no key events and leave the selected text in place, so
    // clearing a field needs the Delete key.
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    else QTest::keyClicks(edit, text);
}

// Selects by the part before the colon, so "Polynomial" finds "Polynomial: k0 + k1*x + k2*x^2
// +...". The colon keeps a longer name with the same beginning from matching. With no match the
// selection stays as it was, and the caller's next checks show it.
void ChooseFunction(QWidget& page, const QString& name) {
    auto* list = Child<QComboBox>(page, "function");
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i).startsWith(name + ":")) list->setCurrentIndex(i);
}

// Keeps the order of the records, so one comparison checks their number, names and sequence
// together.
std::vector<std::string> Names(const std::vector<CCurveFitCoefficient>& records) {
    std::vector<std::string> names;
    for (const auto& r : records) names.push_back(r.name);
    return names;
}

// Closes each range message as it is shown, keeping its text.
class CMessageCloser : public QObject {
public:
    // A filter on the application sees the events of all its objects, so the message box need not
    // be known beforehand. Create the closer before the sheet whose messages it is to catch.
    CMessageCloser() { qApp->installEventFilter(this); }
    ~CMessageCloser() override { qApp->removeEventFilter(this); }
    std::vector<QString> texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == "rangeMessage")
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                texts.push_back(box->text());
                // The accept is queued because the box is still handling its Show event here; it
                // closes when the event loop next runs. The text is copied first, while the box
                // surely exists.
                QMetaObject::invokeMethod(box, &QDialog::accept, Qt::QueuedConnection);
            }
        // False lets the event travel on, so the box is really shown and the other widgets are
        // undisturbed.
        return false;
    }
};

// A graph that answers the analysis selection with the one it is given.
class CSelectingGraph : public CGraphComponent {
public:
    SAnalysisSelection answer;
    // Fills in these four fields and leaves the rest of selection as the caller set it. Returning
    // true reports that there is a selection, which is what enables the sheet's "markers" button.
    bool GetAnalysisSelection(SAnalysisSelection& selection) override {
        selection.from = answer.from;
        selection.to = answer.to;
        selection.yExpression = answer.yExpression;
        selection.xExpression = answer.xExpression;
        return true;
    }
};

// The sheet keeps its choices in the user's settings for its next opening; each case puts
// back the ones it found, so that the cases after it meet the sheet as they would have.
class CurveFitSheetTest : public GraphFixture {
protected:
    void SetUp() override {
        GraphFixture::SetUp();
        m_found.ReadSettings();
    }
    // Runs after a fatal assertion too, so a failed case also puts the settings back. The write
    // comes before the base teardown, mirroring SetUp, where the read follows the base setup.
    void TearDown() override {
        m_found.WriteSettings();
        GraphFixture::TearDown();
    }

    CCurveFitCalc m_found;
};

TEST_F(CurveFitSheetTest, FirstUseOffersTheLineWithItsTwoCoefficients) {
    CCurveFitPropSheet sheet;
    sheet.show();
    QWidget& main = *sheet.findChild<QWidget*>("mainPage");
    EXPECT_EQ(sheet.windowTitle(), "Curve Fitting:");
    // The line is chosen although it is not the first entry: the sorted list begins with the
    // decaying exponential, so index 0 would be the wrong default.
    EXPECT_EQ(Child<QComboBox>(main, "function")->currentText(), "Line: m*x + b");
    EXPECT_TRUE(Child<QComboBox>(main, "function")->itemText(0).startsWith("Decaying Exponential"))
        << "sorted";
    EXPECT_FALSE(Child<QLineEdit>(main, "order")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(main, "markers")->isEnabled()) << "no selection, no markers";
    EXPECT_EQ(Child<QComboBox>(main, "method")->currentText(), "Both");
    EXPECT_EQ(Child<QComboBox>(main, "merit")->currentText(), "Linear Least Squares");
    // No coefficients channel: no graph can be asked for.
    EXPECT_TRUE(Child<QRadioButton>(main, "neither")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(main, "createGraph")->isEnabled());
    SaveScreenshot(sheet.grab().toImage(), "curve_fit_sheet_main");

    sheet.Tabs()->setCurrentIndex(1);
    CCurveFitCoeffGrid& grid = *sheet.findChild<CCurveFitCoeffGrid*>();
    EXPECT_EQ(Child<QLabel>(*sheet.findChild<QWidget*>("coefficientsPage"), "function")->text(),
              "Line: m*x + b");
    ASSERT_EQ(grid.GetNumberRows(), 2);
    // Table cells are addressed as column, then row, with row -1 as the heading. The constant b
    // comes first although the formula names m first, so row 1 belongs to m. The two empty texts
    // are the unset bounds.
    const std::vector<std::string> row0{"b", "1", "0", "", ""};
    for (int column = 0; column < 5; ++column) EXPECT_EQ(grid.Table().Text(column, 0), row0[column]);
    EXPECT_EQ(grid.Table().Text(0, -1), "Coefficient:");
    EXPECT_EQ(grid.Table().Text(4, -1), "Upper Bound:");
    EXPECT_FALSE(grid.OnEditStart(0, 0)) << "names are not edited";
    SaveScreenshot(sheet.grab().toImage(), "curve_fit_sheet_coefficients");

    // Typed values go back into the records when the page is left; a bound counts only
    // with the other.
    grid.Table().SetText(1, 1, "");
    grid.Table().SetText(3, 1, "-5");
    grid.Table().SetText(3, 0, "-5");
    grid.Table().SetText(4, 0, "5");
    sheet.Tabs()->setCurrentIndex(0);
    const auto& records = sheet.Calc().coefficients;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].lower, -5);
    EXPECT_EQ(records[0].upper, 5);
    // kNaN is compared with plain equality, so it must be an ordinary marker value: a
    // floating-point NaN would never equal itself. An emptied initial value becomes kNaN, and a
    // missing lower bound its negative.
    EXPECT_EQ(records[1].initial, kNaN);
    EXPECT_EQ(records[1].lower, -kNaN);
    sheet.reject();
}

TEST_F(CurveFitSheetTest, PolynomialOrderRebuildsTheRecordsAndIsRefusedOutsideItsRange) {
    CMessageCloser messages;
    CCurveFitPropSheet sheet;
    sheet.show();
    QWidget& main = *sheet.findChild<QWidget*>("mainPage");
    ChooseFunction(main, "Polynomial");
    EXPECT_TRUE(Child<QLineEdit>(main, "order")->isEnabled());
    // A polynomial of order n has n + 1 records, as k0 is the constant: order 2 gives three, order
    // 4 gives five, and the refused 21 below still gives 22.
    EXPECT_EQ(Names(sheet.Calc().coefficients), (std::vector<std::string>{"k0", "k1", "k2"}));
    Type(main, "order", "4");
    EXPECT_EQ(Names(sheet.Calc().coefficients), (std::vector<std::string>{"k0", "k1", "k2", "k3", "k4"}));
    EXPECT_TRUE(messages.texts.empty());

    // "21": the "2" is taken, the "21" refused at once; OK and the other page stay shut.
    Type(main, "order", "21");
    EXPECT_EQ(messages.texts, std::vector<QString>{"Please enter an integer between 2 and 20."});
    EXPECT_EQ(sheet.Calc().coefficients.size(), 22u) << "rebuilt with the order read";
    sheet.Tabs()->setCurrentIndex(1);
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    QTest::mouseClick(Child<QPushButton>(sheet, "ok"), Qt::LeftButton);
    EXPECT_TRUE(sheet.isVisible());
    // One message each for typing "21", for trying to change the page and for pressing OK. The
    // refused order is checked again at each attempt to leave, not just when it is typed.
    EXPECT_EQ(messages.texts.size(), 3u);

    // A single valid digit replaces the refused text, and the same OK button now closes the sheet,
    // with order 6 and seven records.
    Type(main, "order", "6");
    QTest::mouseClick(Child<QPushButton>(sheet, "ok"), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(sheet.Calc().order, 6u);
    EXPECT_EQ(sheet.Calc().coefficients.size(), 7u);
}

TEST_F(CurveFitSheetTest, PrefillFromTheSelectionOnTimeAndOnPointNumbers) {
    // The X expression decides how the range is written: "Time" gives time stamps, an empty one
    // plain point numbers such as "2" and "7". The expected stamps come from FormatTimeStamp, so
    // the case checks that the sheet uses that form, not the form itself.
    const struct {
        const char* what;
        double from, to;
        const char* x;
        std::string rangeFrom, rangeTo;
    } cases[] = {
        {"markers on a time axis", kNow - 30.5, kNow - 10, "Time", FormatTimeStamp(kNow - 30.5, true),
         FormatTimeStamp(kNow - 10, true)},
        {"markers on point numbers", 2, 7, "", "2", "7"},
    };
    auto graph = std::make_shared<CSelectingGraph>();
    CPage* page = m_doc.AddPage("One", "O", 1000, 0xFFFFFF, 0);
    ASSERT_NE(page, nullptr);
    page->AddComponent(graph);
    // The sheet is given no graph when it is built, so the graph must already be on a current page
    // for its selection to be found.
    m_doc.SetCurrentPages("One,");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        graph->answer.from = c.from;
        graph->answer.to = c.to;
        graph->answer.yExpression = "V.Pressure[1]";
        graph->answer.xExpression = c.x;
        CCurveFitPropSheet sheet;
        sheet.show();
        QWidget& main = *sheet.findChild<QWidget*>("mainPage");
        EXPECT_TRUE(Child<QPushButton>(main, "markers")->isEnabled());
        EXPECT_EQ(Child<QLineEdit>(main, "from")->text().toStdString(), c.rangeFrom);
        EXPECT_EQ(Child<QLineEdit>(main, "to")->text().toStdString(), c.rangeTo);
        EXPECT_EQ(Child<CExpressionEdit>(main, "y")->GetText(), "V.Pressure[1]");
        EXPECT_EQ(Child<CExpressionEdit>(main, "x")->GetText(), c.x);
        // The suggested names are the Y expression without its dot and brackets, plus a suffix:
        // "V.Pressure[1]" becomes "VPressure1", then "VPressure1_FitCoeff" and "VPressure1_Fit".
        // No name is suggested for the residuals.
        EXPECT_EQ(Child<QLineEdit>(main, "coefficients")->text(), "VPressure1_FitCoeff");
        EXPECT_EQ(Child<QLineEdit>(main, "curve")->text(), "VPressure1_Fit");
        EXPECT_EQ(Child<QLineEdit>(main, "residuals")->text(), "");
        EXPECT_TRUE(Child<QRadioButton>(main, "createGraph")->isEnabled());
        EXPECT_EQ(sheet.Calc().graph.lock(), graph);
        // "&All" empties the range, "&Markers" brings it back.
        QTest::mouseClick(Child<QPushButton>(main, "all"), Qt::LeftButton);
        EXPECT_EQ(Child<QLineEdit>(main, "from")->text(), "");
        QTest::mouseClick(Child<QPushButton>(main, "markers"), Qt::LeftButton);
        EXPECT_EQ(Child<QLineEdit>(main, "from")->text().toStdString(), c.rangeFrom);
        // Clearing the coefficients name takes the graph choices away.
        Type(main, "coefficients", "");
        EXPECT_FALSE(Child<QRadioButton>(main, "addToGraph")->isEnabled());
        EXPECT_TRUE(Child<QRadioButton>(main, "neither")->isChecked());
        sheet.reject();
    }
}

TEST_F(CurveFitSheetTest, ChoicesAreKeptForTheNextOpeningEvenAfterCancel) {
    // Stores a graph choice different from the one clicked later, so the checks can tell a stored
    // choice from a clicked one.
    WriteProfileInt(kAnalysisSettings, "CurveFitGraphType", kFitCreateGraph);
    {
        CCurveFitPropSheet sheet;
        sheet.show();
        QWidget& main = *sheet.findChild<QWidget*>("mainPage");
        ChooseFunction(main, "Polynomial");
        Type(main, "order", "5");
        Child<QComboBox>(main, "method")->setCurrentText("Downhill Simplex");
        Child<QComboBox>(main, "merit")->setCurrentText("Min. Absolute Dev.");
        QTest::mouseClick(Child<QCheckBox>(main, "breakout"), Qt::LeftButton);
        // The coefficients name has to come before the click below, because the graph choices are
        // disabled while it is empty.
        Type(main, "coefficients", "C");
        QTest::mouseClick(Child<QRadioButton>(main, "addToGraph"), Qt::LeftButton);
        EXPECT_TRUE(Child<QRadioButton>(main, "addToGraph")->isChecked());
        EXPECT_FALSE(Child<QRadioButton>(main, "createGraph")->isChecked());
        // Back on the Main page the stored graph choice shows again.
        sheet.Tabs()->setCurrentIndex(1);
        sheet.Tabs()->setCurrentIndex(0);
        EXPECT_TRUE(Child<QRadioButton>(main, "createGraph")->isChecked());
        QTest::mouseClick(Child<QRadioButton>(main, "addToGraph"), Qt::LeftButton);
        sheet.Tabs()->setCurrentIndex(1); // the page leaves with the other choices taken
        sheet.reject();
    }
    // The setting holds the whole list text, not just the name before the colon, and the text
    // stays the same whatever the order.
    EXPECT_EQ(GetProfileString(kAnalysisSettings, "CurveFitFormula", ""), "Polynomial: k0 + k1*x + k2*x^2 +...");
    // The first sheet was destroyed at the end of the block, so the choices shown here have come
    // through the settings.
    CCurveFitPropSheet again;
    again.show();
    QWidget& main = *again.findChild<QWidget*>("mainPage");
    EXPECT_EQ(Child<QComboBox>(main, "function")->currentText(), "Polynomial: k0 + k1*x + k2*x^2 +...");
    EXPECT_EQ(Child<QLineEdit>(main, "order")->text(), "5");
    EXPECT_EQ(Child<QComboBox>(main, "method")->currentText(), "Downhill Simplex");
    EXPECT_EQ(Child<QComboBox>(main, "merit")->currentText(), "Min. Absolute Dev.");
    EXPECT_TRUE(Child<QCheckBox>(main, "breakout")->isChecked());
    // The coefficients name is not carried over, so the new sheet falls back to no graph. The
    // stored choice is left untouched by that, as the next line checks.
    EXPECT_EQ(again.Calc().graphChoice, kFitGraphNone) << "no coefficients name in a new sheet";
    EXPECT_EQ(GetProfileInt(kAnalysisSettings, "CurveFitGraphType", 0), kFitAddToGraph);
    // The records are rebuilt from the kept function and order while opening: order 5 gives six.
    EXPECT_EQ(again.Calc().coefficients.size(), 6u);
    again.reject();
}

} // namespace
