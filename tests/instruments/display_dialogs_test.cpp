// The compass, dual compass, pie chart and spectrum dialogs as a user meets them through
// the components' "Properties" (the sections grid drops incomplete rows, the bar grid
// numbers its rows from 0 and follows the bar count), and a page of these instruments as
// pictures at scales 1 and 2, checked at known pixels.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "instruments/compass_components.h"
#include "instruments/controls/compass_ctrls.h"
#include "instruments/pie_components.h"
#include "instruments/spectrum_component.h"
#include "instruments/ui/display_dialogs_ui.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "tests/instruments/page_picture_fixture.h"
#include "tests/instruments/dialog_helpers.h"

namespace {

class DisplayDialogsTest : public ComponentTest, protected CDialogHelpers {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_owner = std::make_unique<QWidget>();
        InstallDisplayInstrumentDialogs(m_owner.get());
    }
    void TearDown() override {
        InstallDisplayInstrumentDialogs(nullptr);
        ComponentTest::TearDown();
    }
    // Focus moves only inside the active window.
    static void Activate(QWidget* dialog) {
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    // Types the text into the grid's cell as an in-place edit.
    static void TypeCell(CDataGrid* grid, int column, int row, const std::string& text) {
        grid->GotoCell(column, row);
        grid->StartEdit();
        grid->FinishInPlaceEdit(text);
    }

    std::unique_ptr<QWidget> m_owner;
};

TEST_F(DisplayDialogsTest, PieSectionsGridDropsRowsWithoutAnExpressionOrAText) {
    CPieChartComponent pie;
    pie.InitProperties();
    Edit(pie, "pieChartDialog", [&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Pie Chart Component");
        EXPECT_EQ(Find<QLabel>(dialog, "startLabel")->text(), "Start Degrees:");
        Activate(dialog);
        auto* grid = Find<CPieChartSectionsGrid>(dialog, "grid");
        ASSERT_EQ(grid->GetNumberRows(), 3);
        EXPECT_EQ(grid->Table().Text(CPieChartSectionsGrid::kText, 1), "Item 2");
        EXPECT_EQ(grid->Table().Text(CPieChartSectionsGrid::kColor, 1), "65280");
        // A row with an expression only, one with a text only, and a complete one typed
        // through the expression box that stands over the cell.
        for (int i = 0; i < 3; ++i)
            ClickButtonOf(dialog, "add");
        ASSERT_EQ(grid->GetNumberRows(), 6);
        TypeCell(grid, CPieChartSectionsGrid::kExpression, 3, "V.Only");
        TypeCell(grid, CPieChartSectionsGrid::kText, 4, "Only text");
        grid->GotoCell(CPieChartSectionsGrid::kExpression, 5);
        grid->StartEdit();
        auto* box = Find<CExpressionEdit>(dialog, "cellEditor");
        ASSERT_TRUE(box->isVisible());
        box->SetText("V.Flow * 2");
        // Leaving the box stores it in its cell.
        grid->setFocus();
        QApplication::processEvents();
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(grid->Table().Text(CPieChartSectionsGrid::kExpression, 5), "V.Flow * 2");
        TypeCell(grid, CPieChartSectionsGrid::kText, 5, "Flow");
        TypeCell(grid, CPieChartSectionsGrid::kColor, 5, "65280.7");
        // Deleting the current row takes the first one away.
        grid->GotoRow(0);
        ClickButtonOf(dialog, "remove");
        TypeInto(dialog, "caption", "Shares");
        TypeInto(dialog, "startOrWidth", "45");
        Tick(Find<QCheckBox>(dialog, "showPercent"));
        Save(dialog, "pie_chart_dialog.png");
        ClickButtonOf(dialog, "ok");
    });
    const std::vector<SPieSectionRow> sections = pie.Sections();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].label, "Item 2");
    EXPECT_EQ(sections[2].expression, "V.Flow * 2");
    EXPECT_EQ(sections[2].label, "Flow");
    EXPECT_EQ(sections[2].color, 65280u);
    EXPECT_EQ(pie.Caption, "Shares");
    EXPECT_EQ(pie.StartDegrees, 45);
    EXPECT_EQ(pie.ShowPercent, 1);

    // Cancel keeps everything; the percent bar labels its width.
    CPercentBarComponent bar;
    bar.InitProperties();
    Edit(bar, "pieChartDialog", [&](QWidget* dialog) {
        EXPECT_EQ(Find<QLabel>(dialog, "startLabel")->text(), "Bar Width:");
        ClickButtonOf(dialog, "remove");
        TypeInto(dialog, "caption", "Changed");
        ClickButtonOf(dialog, "cancel");
    });
    EXPECT_EQ(bar.Sections().size(), 3u);
    EXPECT_EQ(bar.Caption, "Pie Chart");
}

TEST_F(DisplayDialogsTest, SpectrumBarGridFollowsTheModeAndTheBarCount) {
    CSpectrumComponent spectrum;
    spectrum.Mode = CSpectrumComponent::kListMode;
    spectrum.BarCount = 4;
    spectrum.BarExpressions = {"V.A", "V.B", "V.C", "V.D", "V.E"};
    Edit(spectrum, "spectrumDialog", [&](QWidget* dialog) {
        Activate(dialog);
        auto* grid = Find<CSpectrumBarGrid>(dialog, "grid");
        ASSERT_EQ(grid->GetNumberRows(), 4);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(grid->Table().Text(-1, row), std::to_string(row));
        EXPECT_EQ(grid->Table().Text(0, 3), "V.D");
        EXPECT_TRUE(Find<QRadioButton>(dialog, "modeList")->isChecked());
        EXPECT_FALSE(Find<CExpressionEdit>(dialog, "array")->isEnabled());
        EXPECT_TRUE(grid->isEnabled());
        Save(dialog, "spectrum_dialog.png");
        // Lowering the count and leaving the box drops the last expressions.
        TypeInto(dialog, "barCount", "2");
        QTest::keyClick(Find<QLineEdit>(dialog, "barCount"), Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(grid->GetNumberRows(), 2);
        TypeCell(grid, 0, 1, "V.Second");
        // The array mode disables the grid and enables the array box.
        Tick(Find<QRadioButton>(dialog, "modeArray"));
        EXPECT_TRUE(Find<CExpressionEdit>(dialog, "array")->isEnabled());
        EXPECT_FALSE(grid->isEnabled());
        Tick(Find<QRadioButton>(dialog, "modeList"));
        ClickButtonOf(dialog, "ok");
    });
    EXPECT_EQ(spectrum.BarExpressions, (std::vector<std::string>{"V.A", "V.Second"}));
    EXPECT_EQ(spectrum.BarCount, 2);
    EXPECT_EQ(spectrum.Mode, CSpectrumComponent::kListMode);

    // A negative count gives no rows.
    spectrum.BarCount = -3;
    Edit(spectrum, "spectrumDialog", [&](QWidget* dialog) {
        EXPECT_EQ(Find<CSpectrumBarGrid>(dialog, "grid")->GetNumberRows(), 0);
        ClickButtonOf(dialog, "ok");
    });
    EXPECT_TRUE(spectrum.BarExpressions.empty());
}

TEST_F(DisplayDialogsTest, CompassDialogsCopyBackOnOkAndTheNextDrawUsesThem) {
    CCompassComponent compass;
    compass.InitProperties();
    compass.PointerType = 7; // no radio of its own
    Edit(compass, "compassDialog", [&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Compass Component Settings");
        for (const char* id : {"pointerTriangle", "pointerCircle", "pointerLine"})
            EXPECT_FALSE(Find<QRadioButton>(dialog, id)->isChecked());
        EXPECT_EQ(Find<QLineEdit>(dialog, "pointerSize")->text(), "12");
        Find<CExpressionEdit>(dialog, "expression")->SetText("V.Heading");
        TypeInto(dialog, "pointerSize", "20");
        Tick(Find<QRadioButton>(dialog, "pointerCircle"));
        Tick(Find<QCheckBox>(dialog, "showDirection"));
        Save(dialog, "compass_dialog.png");
        ClickButtonOf(dialog, "ok");
    });
    EXPECT_EQ(compass.strExpression, "V.Heading");
    EXPECT_EQ(compass.PointerSize, 20u);
    EXPECT_EQ(compass.PointerType, 1u);
    EXPECT_EQ(compass.ShowDirection, 0);

    CDualCompassComponent dual;
    dual.InitProperties();
    dual.m_rect = {0, 0, 175, 175};
    dual.Pointer1Expression = "10";
    QImage image = Ground();
    DrawOnce(dual, image);
    Edit(dual, "dualCompassDialog", [&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Dual Compass Component Settings");
        EXPECT_EQ(Find<CExpressionEdit>(dialog, "pointer1Expression")->GetText(), "10");
        Find<CExpressionEdit>(dialog, "pointer1Expression")->SetText("20 + 5");
        TypeInto(dialog, "pointer1Width", "abc");
        auto message = WhenModal("NumberMessage", [](QWidget* box) { box->close(); });
        ClickButtonOf(dialog, "ok");
        EXPECT_TRUE(message->done);
        EXPECT_TRUE(dialog->isVisible());
        TypeInto(dialog, "pointer1Width", "2.5");
        Tick(Find<QRadioButton>(dialog, "borderLowered"));
        Save(dialog, "dual_compass_dialog.png");
        ClickButtonOf(dialog, "ok");
    });
    EXPECT_EQ(dual.Pointer1Width, 2.5);
    EXPECT_EQ(dual.BorderType, 2u);
    DrawOnce(dual, image);
    const double shown = dual.WithControl([](CIoCompCtrl* c) { return c->GetDouble(CDualCompassCtrl::kPointer1, -1); });
    EXPECT_EQ(shown, 25.0);
}

// --- The page picture ---------------------------------------------------------------------------

class DisplayPictureTest : public PagePictureTest {
protected:
    void SetUp() override {
        PagePictureTest::SetUp();
        m_width = 760;
        m_height = 420;
    }
};

TEST_F(DisplayPictureTest, PageOfCompassesChartsAndSpectrumAtScalesOneAndTwo) {
    auto compass = Add<CCompassComponent>(10, 10, 185, 185);
    compass->strExpression = "45";
    compass->Transparent = 0;
    auto dual = Add<CDualCompassComponent>(195, 10, 370, 185);
    dual->Transparent = 0;
    dual->Pointer1Expression = "120";
    dual->Pointer2Expression = "300";
    dual->DisplayExpression = "12.3";
    dual->BorderType = 1;
    dual->Pointer1Color = 0x00FFFF;
    auto pie = Add<CPieChartComponent>(380, 10, 750, 185);
    pie->Transparent = 0;
    pie->ShowPercent = 1;
    pie->SetSections({{"50", "Item 1", 0x0000FF}, {"25", "Item 2", 0x00FF00}, {"25", "Item 3", 0xFF0000}});
    auto bar = Add<CPercentBarComponent>(10, 200, 185, 410);
    bar->Transparent = 0;
    bar->StartDegrees = 50;
    bar->ShowValue = 1;
    auto spectrum = Add<CSpectrumComponent>(195, 200, 370, 410);
    spectrum->ArrayExpression = "SeqAdd(10,5,15)";
    for (double zoom : {1.0, 2.0}) {
        DrawPage(zoom); // the controls are made by the first draw
        const QImage image = DrawPage(zoom);
        const std::string name = ScreenshotFolder() + "/display_instruments_page_x" +
                                 std::to_string(static_cast<int>(zoom)) + ".png";
        ASSERT_TRUE(image.save(QString::fromStdString(name)));
        const auto at = [&](double x, double y, COLORREF colour) {
            const int px = static_cast<int>(x * zoom), py = static_cast<int>(y * zoom);
            EXPECT_TRUE(Near(image, px, py, colour)) << name << " at " << x << "," << y << " is " << std::hex
                                                      << PixelAt(image, px, py);
        };
        at(97, 30, KvRgb(0, 0, 0x96));     // the compass's dark blue scale, north of the centre
        at(12, 12, 0xB4B4B4);              // the compass's own background in a corner
        at(338, 42, 0xC8C800);             // the dual compass's scale ring, north-east
        at(266, 97, 0xFFFFFF);             // its centre display
        at(410, 120, KvRgb(255, 0, 0));    // the pie's half at the left is the first, red slice
        at(15 + 25, 390, KvRgb(255, 0, 0)); // the percent bar's first part at the bottom is red
        at(197 + 5, 408, KvRgb(255, 0, 0)); // the spectrum's first bar
        at(372, 220, kGrey);               // the page shows through between them
    }
}

} // namespace
