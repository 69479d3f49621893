// The 3D graph's property sheet as a user meets it: the method list that follows the
// style, OK storing every field back, Cancel after grid edits, and pictures of its pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "components/colors.h"
#include "core/resource_text.h"
#include "graphs/ui/waterfall_sheet.h"
#include "graphs/waterfall_component.h"
#include "shell/controls/colors_grid.h"
#include "tests/components/component_fixture.h"
#include "tests/graphs/chart_support.h"
#include "tests/support/stored_object.h"

namespace {

// The sheet runs modally inside EditProperties, so the fixture works on it from a timer: Edit
// queues the test's action, opens the sheet, and the sheet's event loop runs the action while
// EditProperties waits. The action has to end the sheet with OK or Cancel, or the call would not
// return. GoogleTest builds a new fixture for each test, so m_graph starts from its defaults, and
// the tests read its members once Edit is back.
class WaterfallSheetTest : public ComponentTest {
protected:
    void SetUp() override {
        EnsureWidgetApplication();
        ComponentTest::SetUp();
        InstallWaterfallSheet();
    }
    void TearDown() override {
        SetWaterfallSheetRunner(nullptr);
        ComponentTest::TearDown();
    }
    // Opens the component's sheet and hands it to `act` once it shows; false when no
    // sheet showed.
    bool Edit(const std::function<void(CWaterfallSheet&)>& act) {
        bool seen = false;
        // Queued before the sheet opens, because EditProperties blocks until it closes; seen and
        // act stay in scope for that whole time.
        QTimer::singleShot(0, [&] {
            auto* sheet = qobject_cast<CWaterfallSheet*>(QApplication::activeModalWidget());
            if (!sheet) return;
            seen = true;
            act(*sheet);
        });
        EXPECT_TRUE(m_graph.EditProperties()) << "the sheet answers true whatever the button";
        return seen;
    }
    static void Click(CWaterfallSheet& sheet, const char* name) {
        QTest::mouseClick(sheet.findChild<QPushButton*>(name), Qt::LeftButton);
    }
    static QComboBox* Combo(QWidget& page, const char* name) { return page.findChild<QComboBox*>(name); }
    static QStringList Items(QComboBox* combo) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        return items;
    }

    CWaterfallComponent m_graph;
};

TEST_F(WaterfallSheetTest, AMethodTheStyleDoesNotOfferOpensOnSurfaceAndOkStoresIt) {
    // Style 2 is the bars, whose list has four entries, so method 4 lies beyond it and the sheet
    // falls back to "Surface".
    m_graph.m_nGraphStyle = 2;
    m_graph.m_nPlotMethod = 4;
    // Rebuilding before the sheet opens lets the NeedsRebuild check at the end speak for OK and
    // not for the assignments above.
    m_graph.Rebuild();
    ASSERT_TRUE(Edit([](CWaterfallSheet& sheet) {
        QComboBox* methods = Combo(*sheet.findChild<CWaterfallMainProp*>(), "method");
        EXPECT_EQ(Combo(*sheet.findChild<CWaterfallMainProp*>(), "style")->currentText(), "3D Bars");
        EXPECT_EQ(Items(methods), (QStringList{"Wire Frame", "Surface", "Surface with Shading", "Surface with Pixels"}));
        EXPECT_EQ(methods->currentText(), "Surface");
        Click(sheet, "ok");
    }));
    EXPECT_EQ(m_graph.m_nGraphStyle, 2);
    EXPECT_EQ(m_graph.m_nPlotMethod, 1);
    EXPECT_TRUE(m_graph.NeedsRebuild()) << "OK reports the members changed";
}

TEST_F(WaterfallSheetTest, SwitchingToScatterSelectsLinesAndStoresItsCodes) {
    m_graph.m_nPlotMethod = 3; // "Surface with Pixels" of the surface style
    ASSERT_TRUE(Edit([](CWaterfallSheet& sheet) {
        QComboBox* style = Combo(*sheet.findChild<CWaterfallMainProp*>(), "style");
        QComboBox* methods = Combo(*sheet.findChild<CWaterfallMainProp*>(), "method");
        EXPECT_EQ(methods->currentText(), "Surface with Pixels");
        EXPECT_EQ(methods->count(), 5);
        // The style change refills the method list within this call, as the list is read on the
        // next line. The old choice has no counterpart among the scatter methods, so the selection
        // moves to "Lines".
        style->setCurrentText("Scatter / Waterfall");
        EXPECT_EQ(Items(methods), (QStringList{"Points", "Lines", "Points + Lines", "Waterfall"}));
        EXPECT_EQ(methods->currentText(), "Lines");
        Click(sheet, "ok");
    }));
    // The stored style is a code and not the list position: the third entry is stored as 4, and
    // the bars, the second, as 2. Method 1 means "Lines" here but "Surface" under the bars, so the
    // two members have to be read together.
    EXPECT_EQ(m_graph.m_nGraphStyle, 4);
    EXPECT_EQ(m_graph.m_nPlotMethod, 1);
}

// The lists show the language pack's texts; the style and method chosen by them are stored
// by the English the program knows them by.
TEST_F(WaterfallSheetTest, TheListsShowThePacksTextsAndStoreTheEnglishChoice) {
    SetResourceTexts({{0, "3D Bars", "3D-Balken"}, {0, "Wire Frame", "Drahtgitter"}});
    // A failed ASSERT_TRUE returns from the test at once; the destructor still removes the texts,
    // which would otherwise show up in later tests' lists.
    struct Reset {
        ~Reset() { SetResourceTexts({}); }
    } reset;
    ASSERT_TRUE(Edit([](CWaterfallSheet& sheet) {
        auto* main = sheet.findChild<CWaterfallMainProp*>();
        QComboBox* style = Combo(*main, "style");
        QComboBox* methods = Combo(*main, "method");
        EXPECT_EQ(Items(style), (QStringList{"3D Surface", "3D-Balken", "Scatter / Waterfall"}));
        style->setCurrentIndex(style->findText("3D-Balken"));
        EXPECT_EQ(Items(methods), (QStringList{"Drahtgitter", "Surface", "Surface with Shading", "Surface with Pixels"}))
            << "the bars' method list, found by the style's English";
        EXPECT_EQ(methods->currentText(), "Surface");
        methods->setCurrentIndex(methods->findText("Drahtgitter"));
        // Called ahead of OK so that the page's strings can be read while the sheet is open; OK
        // then stores the same choice as numbers.
        main->SaveControls();
        EXPECT_EQ(main->m_strStyle, "3D Bars");
        EXPECT_EQ(main->m_strMethod, "Wire Frame");
        Click(sheet, "ok");
    }));
    EXPECT_EQ(m_graph.m_nGraphStyle, 2);
    EXPECT_EQ(m_graph.m_nPlotMethod, 0);
}

TEST_F(WaterfallSheetTest, OkWithoutChangesKeepsEveryFieldAndTheDetailsAreStored) {
    // Method 3 of the scatter style is "Waterfall", which its list offers, so the sheet keeps it
    // instead of falling back to another method.
    m_graph.m_nGraphStyle = 4;
    m_graph.m_nPlotMethod = 3;
    // The texts and the colours below differ from one another, so two of them swapped on the way
    // through the sheet would change the stored bytes.
    m_graph.m_expression.m_strText = "D";
    m_graph.m_yScaleFrom.m_strText = "1";
    m_graph.m_yScaleTo.m_strText = "2";
    m_graph.m_viewingHeight.m_strText = "3";
    m_graph.m_rotation.m_strText = "4";
    m_graph.m_xExpression.m_strText = "X";
    m_graph.m_xScaleFrom.m_strText = "5";
    m_graph.m_xScaleTo.m_strText = "6";
    m_graph.m_zExpression.m_strText = "Z";
    m_graph.m_zScaleFrom.m_strText = "7";
    m_graph.m_zScaleTo.m_strText = "8";
    m_graph.m_bShadeBetweenColors = 1;
    m_graph.m_nShowContour = 3;
    m_graph.m_bShowContourLegends = 0;
    m_graph.m_bAddSkirts = 0;
    m_graph.m_bPolygonBorders = 0;
    m_graph.m_strXAxisLabel = "x label";
    m_graph.m_strYAxisLabel = "y label";
    m_graph.m_strZAxisLabel = "z label";
    m_graph.m_nOverallFontSize = 2;
    m_graph.m_graphForeground = 0x010101;
    m_graph.m_graphBackground = 0x020202;
    m_graph.m_textColor = 0x030303;
    m_graph.m_yAxisBackground = 0x040404;
    m_graph.m_xzAxisBackground = 0x050505;
    m_graph.m_deskBackground = 0x060606;
    m_graph.m_strSpeedKey = "F7";
    m_graph.m_fZDistance = 1.5f;
    const auto before = StoreRecord(m_graph);
    ASSERT_TRUE(Edit([](CWaterfallSheet& sheet) { Click(sheet, "ok"); }));
    EXPECT_EQ(StoreRecord(m_graph), before);
    EXPECT_EQ(m_graph.m_strSpeedKey, "F7");
    EXPECT_EQ(m_graph.m_fZDistance, 1.5f);

    // Edits on the details page reach the component.
    ASSERT_TRUE(Edit([](CWaterfallSheet& sheet) {
        CWaterfallDetailProp& details = *sheet.findChild<CWaterfallDetailProp*>();
        // Here the list position is the stored number, unlike the style: entry 1 becomes contour 1
        // and entry 0 font size 0.
        Combo(details, "contour")->setCurrentIndex(1);
        Combo(details, "fontSize")->setCurrentIndex(0);
        details.findChild<QLineEdit*>("yLabel")->setText("Level");
        details.findChild<QLineEdit*>("zDistance")->setText("2.25");
        Click(sheet, "ok");
    }));
    EXPECT_EQ(m_graph.m_nShowContour, 1);
    EXPECT_EQ(m_graph.m_nOverallFontSize, 0);
    EXPECT_EQ(m_graph.m_strYAxisLabel, "Level");
    EXPECT_EQ(m_graph.m_fZDistance, 2.25f);
}

TEST_F(WaterfallSheetTest, AZDistanceThatIsNoNumberKeepsTheSheetOpen) {
    bool refused = false;
    ASSERT_TRUE(Edit([&](CWaterfallSheet& sheet) {
        sheet.findChild<CWaterfallDetailProp*>()->findChild<QLineEdit*>("zDistance")->setText("far");
        // The refusal opens a second modal window inside the click on OK, so its answer has to be
        // queued before that click. A modal window other than the sheet is what counts as the
        // refusal.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            refused = box && box != &sheet;
            if (box) QTest::keyClick(box, Qt::Key_Enter);
        });
        Click(sheet, "ok");
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.Tabs()->currentWidget(), sheet.findChild<CWaterfallDetailProp*>());
        // The refused OK left the sheet open, so it has to be cancelled for Edit to return.
        Click(sheet, "cancel");
    }));
    EXPECT_TRUE(refused);
    // -0.25 is the value a new graph starts with: the bad text was neither stored nor turned into
    // zero.
    EXPECT_EQ(m_graph.m_fZDistance, -0.25f);
}

TEST_F(WaterfallSheetTest, GridEditsReachTheTableOnOkAndCancelKeepsIt) {
    // Cancel after deleting and adding rows.
    ASSERT_TRUE(Edit([](CWaterfallSheet& sheet) {
        sheet.Tabs()->setCurrentWidget(sheet.findChild<CWaterfallDetailProp*>());
        auto* grid = sheet.findChild<CWaterfallDetailProp*>()->findChild<CColorsGrid*>("grid");
        const int rows = grid->model() ? grid->model()->rowCount() : -1;
        // The first remove acts on this current row; the second relies on the grid still having a
        // current row afterwards. Two rows removed and one added leave one fewer.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        Click(sheet, "remove");
        Click(sheet, "remove");
        Click(sheet, "add");
        EXPECT_EQ(grid->model()->rowCount(), rows - 1);
        Click(sheet, "cancel");
    }));
    ASSERT_EQ(m_graph.m_colors.size(), 7u);
    EXPECT_EQ(m_graph.m_colors[6]->m_nColor, 0x003FE5u);
    EXPECT_FALSE(m_graph.NeedsRebuild()) << "Cancel reports nothing";

    // The same deletion with OK.
    ASSERT_TRUE(Edit([](CWaterfallSheet& sheet) {
        sheet.Tabs()->setCurrentWidget(sheet.findChild<CWaterfallDetailProp*>());
        auto* grid = sheet.findChild<CWaterfallDetailProp*>()->findChild<CColorsGrid*>("grid");
        grid->setCurrentIndex(grid->model()->index(0, 0));
        Click(sheet, "remove");
        Click(sheet, "ok");
    }));
    // Seven colours less the one removed; six also shows that the cancelled deletions did not
    // carry over into this sheet.
    EXPECT_EQ(m_graph.m_colors.size(), 6u);
}

TEST_F(WaterfallSheetTest, BothPagesAsTheUserSeesThem) {
    m_graph.m_expression.m_strText = "Surface.Grid";
    m_graph.m_rotation.m_strText = "45";
    ASSERT_TRUE(Edit([](CWaterfallSheet& sheet) {
        sheet.resize(640, 460);
        SaveScreenshot(sheet.grab().toImage(), "waterfall_sheet_main");
        sheet.Tabs()->setCurrentWidget(sheet.findChild<CWaterfallDetailProp*>());
        SaveScreenshot(sheet.grab().toImage(), "waterfall_sheet_details");
        // A widget on a tab page that is not in front reports itself invisible as well, so this
        // check means something only after the details page has been made current.
        EXPECT_FALSE(
            sheet.findChild<CWaterfallDetailProp*>()->findChild<QLineEdit*>("zDistance")->isVisible())
            << "the Z distance is hidden";
        Click(sheet, "cancel");
    }));
}

} // namespace
