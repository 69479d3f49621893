// The 2D graph's property sheet as a user meets it: opened through the graph's properties
// command, its pages driven with keys and clicks, and what OK leaves in the graph.
#include "graphs/ui/graph_prop_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "core/clock.h"
#include "graphs/ui/annot_grids.h"
#include "shell/controls/expression_edit.h"
#include "tests/graphs/graph_fixture.h"

namespace {

// Drives the real modal sheet from inside its own event loop. A test sets up m_graph, passes Edit
// a function that works the sheet, and checks the graph once Edit has returned. The helpers find
// widgets by object name and send them mouse and key events, so the sheet's own handlers run as
// they would for a user.
class GraphPropSheetTest : public GraphFixture {
protected:
    void SetUp() override {
        GraphFixture::SetUp();
        // Comes after the base set-up and before a test can call Edit, which counts on the graph's
        // properties command bringing up this sheet.
        InstallGraphPropSheet();
    }
    // Opens the sheet at the page and hands it to `act` once it shows; false when no
    // sheet showed.
    bool Edit(const std::function<void(CGraphPropSheet&)>& act, int page = 0, const std::string& axis = "") {
        bool seen = false;
        // The timer has to be queued first, because ShowPropertySheet doesn't return until the
        // sheet is closed. It fires in the sheet's event loop, where the sheet is the active modal
        // widget. The captured references stay valid meanwhile, as Edit is still waiting.
        QTimer::singleShot(0, [&] {
            auto* sheet = qobject_cast<CGraphPropSheet*>(QApplication::activeModalWidget());
            if (!sheet) return;
            seen = true;
            sheet->activateWindow();
            // Key events and focus checks depend on an active window, so the function isn't run
            // before the sheet has become one.
            EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
            act(*sheet);
            // Closes the sheet when the function pressed neither OK nor Cancel, or left early
            // through a failed ASSERT. Without this the modal loop would go on and the test would
            // hang.
            if (sheet->isVisible()) sheet->reject();
        });
        // Expected to be true after Cancel as well as after OK, so it says nothing about which of
        // them closed the sheet.
        EXPECT_TRUE(m_graph.ShowPropertySheet(page, axis));
        return seen;
    }
    static void Ok(CGraphPropSheet& sheet) {
        QTest::mouseClick(Find<QPushButton>(sheet, "ok"), Qt::LeftButton);
    }
    // Searches all descendants for the type and object name. A missing widget is recorded as a
    // failure and comes back as null; ASSERT can't be used here, as it needs a function that
    // returns void.
    template <class T> static T* Find(QWidget& in, const char* name) {
        T* found = in.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QStringList Items(QComboBox* combo) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        return items;
    }
    static QStringList Items(QListWidget* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        return items;
    }
    // Selects a row by a click, as a user would. Item views take mouse events on their viewport,
    // and the row is scrolled into view first so that the centre of its rectangle can be hit. An
    // unknown text fails the test but leaves only this helper, not its caller.
    static void Choose(QListWidget* list, const QString& text) {
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->scrollToItem(found.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
    }
    // Types the text over the box's and leaves it with Tab (Return would press OK).
    static void Type(QLineEdit* box, const QString& text) {
        box->setFocus();
        // Selecting the old text makes the typed keys replace it instead of adding to it.
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
    }
    static void Show(CGraphPropSheet& sheet, QWidget* page) { sheet.Tabs()->setCurrentWidget(page); }
};

// Opens page 1, Axes, with the axis "Right Axis 2", which is entry 7 of the axes: the right axes
// follow the six left ones.
TEST_F(GraphPropSheetTest, TheSixPagesInOrderAndTheFirstPageAsked) {
    ASSERT_TRUE(Edit(
        [](CGraphPropSheet& sheet) {
            EXPECT_EQ(sheet.windowTitle(), "2D Graph Component");
            EXPECT_EQ(sheet.HelpTopic(), "GraphComponent");
            QStringList titles;
            for (int i = 0; i < sheet.Tabs()->count(); ++i) titles << sheet.Tabs()->tabText(i);
            EXPECT_EQ(titles, (QStringList{"Traces", "Axes", "General", "Colors + Fonts", "Axis + Bound Annotations",
                                           "Line Annotations"}));
            EXPECT_EQ(sheet.Tabs()->currentWidget(), sheet.findChild<CGraphAxesProp*>("axesPage"));
            EXPECT_EQ(Find<QLineEdit>(*sheet.findChild<CGraphAxesProp*>("axesPage"), "title")->text().toStdString(),
                      sheet.Data().axes[7]->m_strTitle)
                << "the axis asked for";
            // The hidden step buttons wrap.
            QPushButton* previous = Find<QPushButton>(*sheet.TracesPage(), "previous");
            EXPECT_FALSE(previous->isVisible());
            // From page 1 two steps back go to 0 and then round to 5, the line annotations. One
            // step forward from there wraps to 0, the traces.
            sheet.StepPage(-1);
            sheet.StepPage(-1);
            EXPECT_EQ(sheet.Tabs()->currentWidget(), sheet.LineAnnotPage());
            sheet.StepPage(1);
            EXPECT_EQ(sheet.Tabs()->currentWidget(), sheet.TracesPage());
        },
        1, "Right Axis 2"));
}

// The sheet shows a placeholder trace when the graph has none. OK without any edit turns it into a
// real trace and marks the graph as modified.
TEST_F(GraphPropSheetTest, AGraphWithoutTracesGainsANewTraceOnOk) {
    ASSERT_TRUE(m_graph.Traces.empty());
    ASSERT_TRUE(Edit([](CGraphPropSheet& sheet) {
        EXPECT_EQ(Items(Find<QListWidget>(*sheet.TracesPage(), "list")), QStringList{"New Trace"});
        Ok(sheet);
    }));
    ASSERT_EQ(m_graph.Traces.size(), 1u);
    EXPECT_EQ(m_graph.Traces[0]->YExpression.m_strText, "New Trace");
    EXPECT_EQ(m_graph.m_bModified, 1);
}

// Adds a trace and changes the title, then cancels. Both edits live in the sheet until OK, so the
// graph keeps its one trace and empty title and isn't marked as modified.
TEST_F(GraphPropSheetTest, CancelLeavesTheGraphAsItWas) {
    AddTrace("V.A");
    ASSERT_TRUE(Edit([](CGraphPropSheet& sheet) {
        QTest::mouseClick(Find<QPushButton>(*sheet.TracesPage(), "add"), Qt::LeftButton);
        Show(sheet, sheet.findChild<CGraphGeneralProp*>("generalPage"));
        Type(Find<QLineEdit>(*sheet.findChild<CGraphGeneralProp*>("generalPage"), "mainTitle"), "Changed");
        QTest::mouseClick(Find<QPushButton>(sheet, "cancel"), Qt::LeftButton);
    }));
    EXPECT_EQ(m_graph.Traces.size(), 1u);
    EXPECT_EQ(m_graph.MainTitle, "");
    EXPECT_EQ(m_graph.m_bModified, 0);
}

// Traces name their axis by its title, so a new title has to be carried into each trace that used
// the old one. V.A and V.C sit on Left Axis 1 and follow it to "Flow"; V.B on Right Axis 1 must
// stay as it is.
TEST_F(GraphPropSheetTest, RetitlingAnAxisCarriesItsTracesAndEveryList) {
    AddTrace("V.A");
    AddTrace("V.B", "Time", "Right Axis 1");
    AddTrace("V.C");
    ASSERT_TRUE(Edit([](CGraphPropSheet& sheet) {
        Show(sheet, sheet.LineAnnotPage());
        CLineAnnotGrid* lines = sheet.LineAnnotPage()->Grid();
        // Adds an annotation row before the title changes, to see what happens to a row that
        // already names the axis.
        QTest::mouseClick(Find<QPushButton>(*sheet.LineAnnotPage(), "add"), Qt::LeftButton);
        Show(sheet, sheet.findChild<CGraphAxesProp*>("axesPage"));
        EXPECT_EQ(Find<QLineEdit>(*sheet.findChild<CGraphAxesProp*>("axesPage"), "title")->text(), "Left Axis 1");
        Type(Find<QLineEdit>(*sheet.findChild<CGraphAxesProp*>("axesPage"), "title"), "Flow");
        EXPECT_EQ(
            Items(Find<QListWidget>(*sheet.findChild<CGraphAxesProp*>("axesPage"), "list")).count("Flow"), 1);
        // Cells are addressed by column and then row: column 2 holds the axis, row 0 is the row
        // just added. Its choices take the new title, while the text already chosen is not
        // rewritten.
        EXPECT_EQ(lines->Table().Cell(2, 0)->choices.front(), "Flow") << "every row's choices at once";
        EXPECT_EQ(lines->Table().Text(2, 0), "Left Axis 1") << "the row keeps its text";
        Show(sheet, sheet.TracesPage());
        QComboBox* axes = Find<QComboBox>(*sheet.TracesPage(), "axis");
        EXPECT_EQ(Items(axes).front(), "Flow");
        EXPECT_EQ(axes->count(), 12) << "every axis but the X axis";
        EXPECT_EQ(axes->currentText(), "Flow");
        Ok(sheet);
    }));
    // Goes by the expression rather than by position, so the check doesn't depend on the order in
    // which OK leaves the traces.
    for (const CTrace* trace : m_graph.Traces)
        EXPECT_EQ(trace->YAxis, trace->YExpression.m_strText == "V.B" ? "Right Axis 1" : "Flow");
    EXPECT_EQ(m_graph.Axes[0]->m_strTitle, "Flow");
    // Only the title is the user's to change; the name stays the same.
    EXPECT_EQ(m_graph.Axes[0]->GetName(), "LeftAxis1");
}

// The list of plotting methods depends on the side of the axis. A right axis lacks Bar, Area,
// Stick and Step, and Bubble appears only while it is the axis's current method.
TEST_F(GraphPropSheetTest, MethodsOfferedByAxisSide) {
    m_graph.Axes[6]->PlottingMethod = 12; // "Bubble" on Right Axis 1
    m_graph.Axes[1]->PlottingMethod = 1;  // "Bar" on Left Axis 2
    ASSERT_TRUE(Edit(
        [](CGraphPropSheet& sheet) {
            CGraphAxesProp& page = *sheet.findChild<CGraphAxesProp*>("axesPage");
            QComboBox* methods = Find<QComboBox>(page, "method");
            const QStringList right = Items(methods);
            for (const char* missing : {"Bar", "Area", "Stick", "Step"})
                EXPECT_FALSE(right.contains(missing)) << missing;
            EXPECT_EQ(methods->currentText(), "Bubble");
            EXPECT_TRUE(Find<QCheckBox>(page, "right")->isChecked());
            // Choosing another method rebuilds the list without Bubble, so the choice can't be
            // taken back here.
            methods->setCurrentText("Spline");
            EXPECT_FALSE(Items(methods).contains("Bubble")) << "once left, Bubble is not offered again";
            Choose(Find<QListWidget>(page, "list"), "Left Axis 2");
            // The names are in alphabetical order, so a position in the list is not the method's
            // number: Spline is at index 9 here but is stored as 16.
            EXPECT_EQ(Items(methods),
                      (QStringList{"Area", "Bar", "Line", "Point", "Point + Line", "Point + Spline",
                                   "Points + Fit Curve", "Points + Fit Line", "Ribbon", "Spline", "Step", "Stick"}));
            EXPECT_EQ(methods->currentText(), "Bar");
            EXPECT_TRUE(Find<QCheckBox>(page, "negativeFromX")->isEnabled()) << "a bar axis's area check";
            Ok(sheet);
        },
        1, "Right Axis 1"));
    // The change made on Right Axis 1 survived the move to another axis before OK, and merely
    // showing Left Axis 2 left its method alone.
    EXPECT_EQ(m_graph.Axes[6]->PlottingMethod, 16u);
    EXPECT_EQ(m_graph.Axes[1]->PlottingMethod, 1u);
}

// The proportion is a fraction in the graph and a percentage in the box: 0.25 shows as 25, and 40
// is stored as 0.4.
TEST_F(GraphPropSheetTest, ProportionShowsAsPercentAndTheXAxisEnabling) {
    m_graph.Axes[0]->Proportion = 0.25f;
    ASSERT_TRUE(Edit(
        [](CGraphPropSheet& sheet) {
            CGraphAxesProp& page = *sheet.findChild<CGraphAxesProp*>("axesPage");
            QLineEdit* proportion = Find<QLineEdit>(page, "proportion");
            EXPECT_EQ(proportion->text(), "25");
            Type(proportion, "40");
            // The X axis: no row, share or method; its time width follows its check.
            Choose(Find<QListWidget>(page, "list"), "Bottom Axis");
            EXPECT_FALSE(Find<QLineEdit>(page, "row")->isEnabled());
            EXPECT_FALSE(proportion->isEnabled());
            EXPECT_FALSE(Find<QComboBox>(page, "method")->isEnabled());
            // An index of -1 means that nothing is selected, so the box doesn't show a method left
            // over from the axis before.
            EXPECT_EQ(Find<QComboBox>(page, "method")->currentIndex(), -1);
            EXPECT_TRUE(Find<QCheckBox>(page, "useTimeWidth")->isChecked());
            EXPECT_TRUE(Find<CExpressionEdit>(page, "timeWidth")->isEnabled());
            EXPECT_FALSE(Find<CExpressionEdit>(page, "scaleFrom")->isEnabled());
            // Space toggles the focused kind of control a check box is. The time width and the
            // scale limits exclude each other, so clearing the check disables the one and enables
            // the other.
            QTest::keyClick(Find<QCheckBox>(page, "useTimeWidth"), Qt::Key_Space);
            EXPECT_FALSE(Find<CExpressionEdit>(page, "timeWidth")->isEnabled());
            EXPECT_TRUE(Find<CExpressionEdit>(page, "scaleFrom")->isEnabled());
            Ok(sheet);
        },
        1));
    // The X axis was selected when OK was pressed, so the typed share must have been stored when
    // the selection left Left Axis 1.
    EXPECT_FLOAT_EQ(m_graph.Axes[0]->Proportion, 0.4f);
}

TEST_F(GraphPropSheetTest, CopyScaleFromZoomWritesTheLastAppliedRange) {
    m_graph.Axes[0]->m_dCurrentScaleFrom = 2.5;
    m_graph.Axes[0]->m_dCurrentScaleTo = 8;
    CAxis& x = *m_graph.Axes[12];
    // Without the time width the X axis uses its scale expressions, which are what the button
    // fills in.
    x.UseTimeWidth = 0;
    // The applied range is kept as a date. The button has to turn it back into program time, in
    // which kNow and the 60 seconds before it are counted.
    x.m_dCurrentScaleFrom = TimeToDate(kNow - 60);
    x.m_dCurrentScaleTo = TimeToDate(kNow);
    ASSERT_TRUE(Edit(
        [](CGraphPropSheet& sheet) {
            CGraphAxesProp& page = *sheet.findChild<CGraphAxesProp*>("axesPage");
            QTest::mouseClick(Find<QPushButton>(page, "copyZoom"), Qt::LeftButton);
            EXPECT_EQ(Find<CExpressionEdit>(page, "scaleFrom")->GetText(), "2.5");
            EXPECT_EQ(Find<CExpressionEdit>(page, "scaleTo")->GetText(), "8");
            // The X axis in date and time: program time, not days.
            QListWidget* list = Find<QListWidget>(page, "list");
            list->setFocus();
            // The list has its own order: the X axis is entry 12 of the graph's axes but row 0
            // here. The ASSERT that follows makes sure of it before the button is pressed.
            list->setCurrentRow(0);
            ASSERT_EQ(Find<QLineEdit>(page, "title")->text(), "Bottom Axis");
            QTest::mouseClick(Find<QPushButton>(page, "copyZoom"), Qt::LeftButton);
            Ok(sheet);
        },
        1));
    EXPECT_EQ(m_graph.Axes[0]->ScaleFrom.m_strText, "2.5");
    const CAxis& applied = *m_graph.Axes[12]; // OK put in new axis objects
    // The time went through a date and a text on its way here, so it is compared with a tolerance
    // instead of exactly.
    EXPECT_NEAR(std::stod(applied.ScaleFrom.m_strText), kNow - 60, 0.01);
    EXPECT_NEAR(std::stod(applied.ScaleTo.m_strText), kNow, 0.01);
}

// Deletes the last row each time. The selection moves up to the row that is now last, and the
// boxes must load that trace: after C3 goes, row 1 with B2 is current.
TEST_F(GraphPropSheetTest, DeletingTracesSelectsTheNewLastRowAndTheOnlyOneLeavesANewTrace) {
    AddTrace("A1");
    AddTrace("B2");
    AddTrace("C3");
    ASSERT_TRUE(Edit([](CGraphPropSheet& sheet) {
        CGraphTracesProp& page = *sheet.TracesPage();
        QListWidget* list = Find<QListWidget>(page, "list");
        QPushButton* remove = Find<QPushButton>(page, "remove");
        Choose(list, "C3");
        EXPECT_EQ(Find<CExpressionEdit>(page, "yExpression")->GetText(), "C3");
        QTest::mouseClick(remove, Qt::LeftButton);
        EXPECT_EQ(Items(list), (QStringList{"A1", "B2"}));
        EXPECT_EQ(list->currentRow(), 1);
        EXPECT_EQ(Find<CExpressionEdit>(page, "yExpression")->GetText(), "B2");
        QTest::mouseClick(remove, Qt::LeftButton);
        EXPECT_EQ(Items(list), QStringList{"A1"});
        // Deleting the only trace: the load that follows starts a fresh one.
        QTest::mouseClick(remove, Qt::LeftButton);
        EXPECT_EQ(Items(list), QStringList{"New Trace"});
        EXPECT_EQ(list->currentRow(), 0);
        Ok(sheet);
    }));
    // The three original traces are gone and the fresh one has taken their place, so the graph
    // never ends up without a trace here.
    ASSERT_EQ(m_graph.Traces.size(), 1u);
    EXPECT_EQ(m_graph.Traces[0]->YExpression.m_strText, "New Trace");
}

// A new trace starts with the X expression of the first trace, V.X, and with the focus in the Y
// box, ready for typing.
TEST_F(GraphPropSheetTest, AddTakesTheFirstTracesXAndTypingRefreshesTheList) {
    AddTrace("V.A", "V.X");
    ASSERT_TRUE(Edit([](CGraphPropSheet& sheet) {
        CGraphTracesProp& page = *sheet.TracesPage();
        QTest::mouseClick(Find<QPushButton>(page, "add"), Qt::LeftButton);
        EXPECT_EQ(Find<CExpressionEdit>(page, "xExpression")->GetText(), "V.X");
        auto* y = Find<CExpressionEdit>(page, "yExpression");
        EXPECT_TRUE(y->hasFocus());
        // No Tab follows, so the list has to pick up the text while it is being typed. The new
        // trace comes first as the list is sorted, "42" before "V.A".
        QTest::keyClicks(y, "42");
        EXPECT_EQ(Items(Find<QListWidget>(page, "list")), (QStringList{"42", "V.A"}));
        Find<QComboBox>(page, "lineType")->setCurrentText("Dash Dot");
        Find<QComboBox>(page, "pointType")->setCurrentText("Solid Diamond");
        Ok(sheet);
    }));
    ASSERT_EQ(m_graph.Traces.size(), 2u);
    // Finds the added trace by its expression, since the sheet doesn't promise that it comes after
    // the old one.
    const CTrace* added = m_graph.Traces[0]->YExpression.m_strText == "42" ? m_graph.Traces[0] : m_graph.Traces[1];
    EXPECT_EQ(added->YExpression.m_strText, "42");
    EXPECT_EQ(added->LineType, 3u);
    EXPECT_EQ(added->PointType, 7u);
}

TEST_F(GraphPropSheetTest, GeneralNumbersAndListsOutsideTheirRange) {
    // No entry matches 9, so the list shows no selection, index -1. OK stores that index as an
    // unsigned number, which is the 0xFFFFFFFF expected below; the 9 is not kept.
    m_graph.LegendLocation = 9; // outside its list
    m_graph.GridStyle = 3;
    ASSERT_TRUE(Edit(
        [](CGraphPropSheet& sheet) {
            CGraphGeneralProp& page = *sheet.findChild<CGraphGeneralProp*>("generalPage");
            EXPECT_EQ(Find<QComboBox>(page, "legend")->currentIndex(), -1);
            EXPECT_EQ(Find<QComboBox>(page, "gridStyle")->currentText(), "Dashed Line");
            EXPECT_FALSE(Find<QComboBox>(page, "bubbleSize")->isVisible()) << "the bubble size is hidden";
            // The threshold is a whole number in the graph, and the fraction is cut off rather
            // than rounded: 12.7 becomes 12.
            Type(Find<QLineEdit>(page, "logTickThreshold"), "12.7");
            Type(Find<QLineEdit>(page, "speedKey"), "F9");
            Ok(sheet);
        },
        2));
    EXPECT_EQ(m_graph.LogTickThreshold, 12u);
    EXPECT_EQ(m_graph.LegendLocation, 0xFFFFFFFFu);
    EXPECT_EQ(m_graph.GridStyle, 3u);
    EXPECT_EQ(m_graph.m_strSpeedKey, "F9");
}

// The text is refused when the user tries to leave the page, not while typing. A message box comes
// up and the sheet stays on the General page.
TEST_F(GraphPropSheetTest, ANumberThatDoesNotReadKeepsThePage) {
    bool refused = false;
    ASSERT_TRUE(Edit(
        [&](CGraphPropSheet& sheet) {
            Type(Find<QLineEdit>(*sheet.findChild<CGraphGeneralProp*>("generalPage"), "barWidth"), "wide");
            // Queued before the page change because the message box blocks in its own event loop.
            // The timer fires there, notes that a modal widget other than the sheet is up, and
            // dismisses it with Enter so that Show can return.
            QTimer::singleShot(0, [&] {
                QWidget* box = QApplication::activeModalWidget();
                refused = box && box != &sheet;
                if (box) QTest::keyClick(box, Qt::Key_Enter);
            });
            Show(sheet, sheet.findChild<CGraphColorProp*>("colorsPage"));
            EXPECT_EQ(sheet.Tabs()->currentWidget(), sheet.findChild<CGraphGeneralProp*>("generalPage"));
        },
        2));
    EXPECT_TRUE(refused);
}

// Changes one property of each kind and leaves the subtitle's face alone: setting its bold check
// must not replace "Liberation Serif" with some other face.
TEST_F(GraphPropSheetTest, ColorsAndFontsReachTheGraph) {
    m_graph.m_subTitleFont.face = "Liberation Serif";
    ASSERT_TRUE(Edit(
        [](CGraphPropSheet& sheet) {
            CGraphColorProp& page = *sheet.findChild<CGraphColorProp*>("colorsPage");
            EXPECT_EQ(Find<QFontComboBox>(page, "subTitleFont")->currentText(), "Liberation Serif");
            Find<QFontComboBox>(page, "labelFont")->setCurrentFont(QFont("Liberation Mono"));
            QTest::mouseClick(Find<QCheckBox>(page, "subTitleBold"), Qt::LeftButton);
            Type(Find<QLineEdit>(page, "globalScale"), "1.5");
            Type(Find<QLineEdit>(page, "annotSize"), "64");
            Ok(sheet);
        },
        3));
    EXPECT_EQ(m_graph.m_labelFont.face, "Liberation Mono");
    EXPECT_EQ(m_graph.m_subTitleFont.face, "Liberation Serif");
    EXPECT_EQ(m_graph.m_subTitleFont.bold, 1);
    EXPECT_FLOAT_EQ(m_graph.FontSizeGlobal, 1.5f);
    EXPECT_EQ(m_graph.AxesAnnotSize, 64u);
}

// The two annotation grids keep rows by different rules. An axis annotation needs a text besides
// its expression, so "V.Alarm" is dropped and "V.Trip" stays; a line annotation with only an
// expression is kept.
TEST_F(GraphPropSheetTest, AnnotationRowsThatQualifyAndTheLineDefaults) {
    auto* kept = new CLineAnnotation;
    kept->m_expression.m_strText = "5";
    kept->m_strAxisTitle = "Left Axis 1";
    kept->m_nLineStyle = CLineAnnotation::kGridLine;
    m_graph.m_lineAnnotations.push_back(kept);
    ASSERT_TRUE(Edit(
        [](CGraphPropSheet& sheet) {
            CAxisAnnotGrid* axisGrid = sheet.findChild<CAxisAnnotGrid*>();
            QTest::mouseClick(
                Find<QPushButton>(*sheet.findChild<CGraphAxisAnnotProp*>("axisAnnotationsPage"), "add"),
                Qt::LeftButton);
            QTest::mouseClick(
                Find<QPushButton>(*sheet.findChild<CGraphAxisAnnotProp*>("axisAnnotationsPage"), "add"),
                Qt::LeftButton);
            // SetText takes the column, then the row: column 0 is the expression and column 1 the
            // text.
            axisGrid->Table().SetText(0, 0, "V.Alarm"); // no text: dropped
            axisGrid->Table().SetText(0, 1, "V.Trip");
            axisGrid->Table().SetText(1, 1, "Trip");
            Type(Find<QLineEdit>(*sheet.findChild<CGraphAxisAnnotProp*>("axisAnnotationsPage"), "upperText"),
                 "Limit");

            Show(sheet, sheet.LineAnnotPage());
            CLineAnnotGrid* lineGrid = sheet.LineAnnotPage()->Grid();
            QStringList headings;
            for (int column = 0; column < lineGrid->GetNumberCols(); ++column)
                headings << QString::fromStdString(lineGrid->Table().Text(column, -1));
            EXPECT_EQ(headings, (QStringList{"Expression:", "Text:", "Axis:", "Type:", "Color:"}));
            EXPECT_EQ(lineGrid->Table().Text(3, 0), "Grid Line");
            QTest::mouseClick(Find<QPushButton>(*sheet.LineAnnotPage(), "add"), Qt::LeftButton);
            ASSERT_EQ(lineGrid->GetNumberRows(), 2);
            // A new row is filled with defaults: the axis "Left Axis 1", a dashed line, which is
            // stored as style 1, and the colour 255, which is red as a COLORREF.
            EXPECT_EQ(lineGrid->Table().Text(2, 1), "Left Axis 1");
            EXPECT_EQ(lineGrid->Table().Text(3, 1), "Dashed Line");
            EXPECT_EQ(lineGrid->Table().Text(4, 1), "255");
            lineGrid->Table().SetText(0, 1, "7.5"); // no text: kept
            Ok(sheet);
        },
        4));
    ASSERT_EQ(m_graph.m_axisAnnotations.size(), 1u);
    EXPECT_EQ(m_graph.m_axisAnnotations[0]->m_expression.m_strText, "V.Trip");
    EXPECT_EQ(m_graph.UpperBoundText, "Limit");
    ASSERT_EQ(m_graph.m_lineAnnotations.size(), 2u);
    // The existing annotation goes through the grid as the text "Grid Line" and must come back as
    // the same style.
    EXPECT_EQ(m_graph.m_lineAnnotations[0]->m_nLineStyle, CLineAnnotation::kGridLine);
    EXPECT_EQ(m_graph.m_lineAnnotations[1]->m_nLineStyle, 1);
    EXPECT_EQ(m_graph.m_lineAnnotations[1]->m_nColor, 255u);
    EXPECT_EQ(m_graph.m_lineAnnotations[1]->m_strAxisTitle, "Left Axis 1");
}

// Editing an expression cell opens a box that belongs to the page, filled with the cell's text, in
// place of the grid's own editor. It is hidden until then.
TEST_F(GraphPropSheetTest, ExpressionCellsAreEditedInThePagesBox) {
    auto* mark = new CAxisAnnotation;
    mark->m_expression.m_strText = "V.Old";
    mark->m_strText = "Mark";
    m_graph.m_axisAnnotations.push_back(mark);
    ASSERT_TRUE(Edit(
        [](CGraphPropSheet& sheet) {
            CAxisAnnotGrid* grid = sheet.findChild<CAxisAnnotGrid*>();
            auto* box = Find<CExpressionEdit>(*sheet.findChild<CGraphAxisAnnotProp*>("axisAnnotationsPage"),
                                              "cellEditor");
            EXPECT_FALSE(box->isVisible());
            grid->GotoCell(0, 0);
            grid->StartEdit();
            ASSERT_TRUE(box->isVisible());
            EXPECT_EQ(box->GetText(), "V.Old");
            EXPECT_FALSE(grid->IsEditing()) << "the grid's own editor stays closed";
            box->SetText("V.New");
            Ok(sheet); // the open box is stored first
        },
        4));
    ASSERT_EQ(m_graph.m_axisAnnotations.size(), 1u);
    EXPECT_EQ(m_graph.m_axisAnnotations[0]->m_expression.m_strText, "V.New");
}

// Creates the grid on its own, with no page around it. It then has no columns, no defaults and no
// box to edit in, so a request to edit an expression cell is turned down.
TEST_F(GraphPropSheetTest, AGridWithoutItsPageSetsUpFontsOnly) {
    CLineAnnotGrid grid;
    grid.OnSetup();
    EXPECT_EQ(grid.GetNumberCols(), 0);
    // The columns are added by hand so that there is a cell in column 3, where a grid on its page
    // would put "Dashed Line".
    grid.SetNumberCols(5);
    grid.AddRow(true);
    EXPECT_EQ(grid.Table().Text(3, 0), "") << "no new-row defaults";
    EXPECT_FALSE(grid.OnEditStart(0, 0));
}

// Fills the graph with one item of each kind and saves a picture of every page. Nothing is
// compared here; the sheet is closed by Edit, as the function presses no button.
TEST_F(GraphPropSheetTest, EachPageAsTheUserSeesIt) {
    AddTrace("V.Flow");
    m_graph.MainTitle = "Plant";
    auto* line = new CLineAnnotation;
    line->m_expression.m_strText = "5";
    line->m_strText = "Limit";
    line->m_strAxisTitle = "Left Axis 1";
    m_graph.m_lineAnnotations.push_back(line);
    auto* mark = new CAxisAnnotation;
    mark->m_expression.m_strText = "V.Alarm";
    mark->m_strText = "Alarm";
    mark->m_nColor = 0x0000FF;
    m_graph.m_axisAnnotations.push_back(mark);
    ASSERT_TRUE(Edit([](CGraphPropSheet& sheet) {
        sheet.resize(820, 560);
        // The names follow the order of the tabs, as the loop uses one index for both.
        const char* names[6] = {"graph_sheet_traces", "graph_sheet_axes", "graph_sheet_general",
                                "graph_sheet_colors", "graph_sheet_axis_annotations", "graph_sheet_line_annotations"};
        for (int i = 0; i < 6; ++i) {
            sheet.Tabs()->setCurrentIndex(i);
            // Lets the newly shown page lay itself out and paint before it is grabbed.
            QCoreApplication::processEvents();
            SaveScreenshot(sheet.grab().toImage(), names[i]);
        }
    }));
}

} // namespace
