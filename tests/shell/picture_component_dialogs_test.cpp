// The dialogs of the symbol, image and canvas components as a user meets them, and the
// symbol's image-state grid: what each shows of the component, what OK hands back, the
// rules of the grid (reading back, yes/no cells, immediate copies, sorting, rows and states).
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "components/canvas_component.h"
#include "components/colors.h"
#include "components/display_image_component.h"
#include "components/image_component.h"
#include "components/ui/canvas_component_dlg.h"
#include "components/ui/component_sheets_ui.h"
#include "components/ui/display_image_prop.h"
#include "components/ui/image_component_dlg.h"
#include "components/ui/image_table_grid.h"
#include "pages/ui/display_color_page.h"
#include "pages/ui/display_prop_sheet.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "shell/controls/colors_grid.h"
#include "shell/controls/expression_edit.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Hands back a raw pointer from new, which each test puts straight into a grid's or a symbol's
// list of states. The color has red in its low byte, so the default 0x0000FF fills the 8 x 8
// picture with red and 0xFF0000 fills it with blue.
CImageStates* State(float threshold, int16_t order = 0, COLORREF color = 0x0000FF) {
    auto* state = new CImageStates;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    state->SetBitmap(image);
    state->m_fThreshold = threshold;
    state->m_nOrder = order;
    return state;
}

class PictureDialogsTest : public ShellTest {
protected:
    // The base goes first because the grid is built on m_frame.
    void SetUp() override {
        ShellTest::SetUp();
        m_grid = std::make_unique<CImageTableGrid>(m_frame.get());
        m_grid->OnSetup();
    }
    // The grid goes before the frame: a Qt parent deletes its children, so a frame destroyed first
    // would leave m_grid holding a widget that is already gone.
    void TearDown() override {
        m_grid.reset();
        ShellTest::TearDown();
    }
    // ASSERT_TRUE returns from this helper only. A picture that can't be written marks the test as
    // failed, but the calling test runs on.
    static void Save(QWidget& window, const char* name) {
        ASSERT_TRUE(window.grab().toImage().save(QString::fromStdString(ScreenshotFolder() + "/" + name)));
    }
    // Searches the whole tree below the parent, not just its direct children. A miss is recorded
    // as a failure and still returns null, so a caller that must stop there needs its own check,
    // as the lookup of "imagePage" has.
    template <class T> static T* Find(QWidget* parent, const char* name) {
        T* found = parent->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The row of the grid that shows the state.
    int RowOf(const CImageStates* state) {
        // Rows are sorted while m_states keeps its own order, so a state's index in the list can't
        // stand for its row. Each row is asked for its state instead, and -1 means that no row
        // shows it.
        for (int row = 0; row < m_grid->GetNumberRows(); ++row)
            if (m_grid->StateOfRow(row) == state) return row;
        return -1;
    }

    std::unique_ptr<CImageTableGrid> m_grid;
};

// --- The image-state grid ----------------------------------------------------------------------

TEST_F(PictureDialogsTest, YesNoCellsCountTAndNonZeroIntegersAsYes) {
    // An empty cell and words such as "no" count as no, just like "0"; a minus sign doesn't
    // matter, so "-3" is yes.
    const std::pair<const char*, bool> cases[] = {{"T", true},  {"true", true}, {"1", true},  {"-3", true},
                                                  {"0", false}, {"", false},    {"no", false}, {"F", false}};
    for (const auto& [text, yes] : cases) EXPECT_EQ(CImageTableGrid::IsYes(text), yes) << text;
}

TEST_F(PictureDialogsTest, ReadingBackSortsByThresholdThenOrder) {
    // Given as threshold and order: the first state has to move down past the other two, and those
    // tie on threshold 1, which leaves their order to decide.
    m_grid->m_states = {State(2, 0), State(1, 5), State(1, 2)};
    m_grid->FillFromStates();
    ASSERT_EQ(m_grid->GetNumberRows(), 3);
    EXPECT_EQ(m_grid->Table().Text(0, 0), "1") << "the rows sort by threshold";
    // The user types a new threshold and order into the row of the first state.
    CImageStates* first = m_grid->m_states[0];
    // Filling sorts the rows but not m_states, so m_states[0] is still the state with threshold 2
    // and order 0, and its row has to be looked up. Writing cells through Table() doesn't sort
    // again, which keeps this row number good for the four writes below.
    const int row = RowOf(first);
    m_grid->Table().SetText(CImageTableGrid::kThreshold, row, "1");
    m_grid->Table().SetText(CImageTableGrid::kOrder, row, "3");
    // The fraction is cut off and not rounded: 15.7 has to come back as 15, not 16.
    m_grid->Table().SetText(CImageTableGrid::kRotate, row, "15.7");
    m_grid->Table().SetText(CImageTableGrid::kHFlip, row, "t");
    m_grid->ReadBackStates();
    std::vector<int> orders;
    for (const CImageStates* state : m_grid->m_states) orders.push_back(state->m_nOrder);
    // With the typed threshold all three states stand at 1, so the order alone decides: the edited
    // state's 3 lands between the 2 and the 5. This also shows that reading back sorts m_states
    // itself, not just the rows.
    EXPECT_EQ(orders, (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(first->m_nRotationStep, 15);
    EXPECT_EQ(first->m_bFlipHorizontal, 1);
}

TEST_F(PictureDialogsTest, ACheckBoxReachesItsStateAtOnceAndOnlyTheThresholdHeadingSorts) {
    m_grid->m_states = {State(1), State(2)};
    m_grid->FillFromStates();
    CImageStates* second = m_grid->m_states[1];
    m_grid->ToggleCheckBox(CImageTableGrid::kVFlip, RowOf(second));
    EXPECT_EQ(second->m_bFlipVertical, 1) << "without reading back";
    // The second toggle proves that the state follows the box both ways and isn't merely set.
    m_grid->ToggleCheckBox(CImageTableGrid::kVFlip, RowOf(second));
    EXPECT_EQ(second->m_bFlipVertical, 0);

    m_grid->Table().SetText(CImageTableGrid::kOrder, 0, "9");
    // Mouse events of a header go to its viewport, so the click is sent there, 5 pixels inside the
    // left edge of the order column. Row 0 now holds order 9 and row 1 holds 0, so an ascending
    // sort by this column would swap the two rows.
    QTest::mouseClick(m_grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(m_grid->horizontalHeader()->sectionViewportPosition(CImageTableGrid::kOrder) + 5, 5));
    EXPECT_EQ(m_grid->Table().SortColumn(), CImageTableGrid::kThreshold);
    EXPECT_EQ(m_grid->Table().Text(CImageTableGrid::kOrder, 0), "9") << "rows stay where they were";
}

TEST_F(PictureDialogsTest, AddingAndDeletingRowsAddsAndDeletesStates) {
    m_grid->m_states = {State(1)};
    m_grid->FillFromStates();
    m_grid->AddRow(true);
    ASSERT_EQ(m_grid->m_states.size(), 2u);
    EXPECT_EQ(m_grid->StateOfRow(1), m_grid->m_states[1]);
    // Table() takes the column first, then the row. Each of these six columns of the new row has
    // to start as "0"; column 1 isn't compared.
    for (int c : {0, 2, 3, 4, 5, 6}) EXPECT_EQ(m_grid->Table().Text(c, 1), "0") << c;
    // Adding may leave another row current, and DeleteCurrentRow works on the current one, so the
    // first row is chosen explicitly.
    m_grid->GotoRow(0);
    // Taken before the deletion, because the surviving state moves from index 1 to index 0 and can
    // be recognized afterwards only by its pointer.
    CImageStates* kept = m_grid->m_states[1];
    m_grid->DeleteCurrentRow();
    ASSERT_EQ(m_grid->m_states.size(), 1u);
    EXPECT_EQ(m_grid->m_states[0], kept);
    EXPECT_EQ(m_grid->GetNumberRows(), 1);
    EXPECT_EQ(m_grid->StateOfRow(0), kept);
}

TEST_F(PictureDialogsTest, APictureCellPastesTheClipboardInsteadOfEditing) {
    m_grid->m_states = {State(1)};
    m_grid->FillFromStates();
    // 30 x 20 differs from the 8 x 8 picture that State() makes, so a width of 30 below can only
    // come from the clipboard.
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(picture);
    // StartEdit works on the current cell, so the picture cell has to be made current first.
    m_grid->GotoCell(CImageTableGrid::kSymbol, 0);
    m_grid->StartEdit();
    EXPECT_FALSE(m_grid->IsEditing());
    ASSERT_NE(m_grid->m_states[0]->Bitmap(), nullptr);
    EXPECT_EQ(m_grid->m_states[0]->Bitmap()->width(), 30);
}

// --- The symbol's sheet --------------------------------------------------------------------------

TEST_F(PictureDialogsTest, TheSymbolSheetHasItsSixPagesAndOkHandsTheStatesBack) {
    CDisplayImageComponent symbol;
    symbol.strExpression = "Valve[0]";
    symbol.m_strSpeedKey = "V";
    symbol.m_imageStates = {State(0, 0, 0x0000FF), State(1, 0, 0xFF0000)};
    symbol.strRotation = "Angle";
    symbol.RotationMax = 90;
    symbol.strSplitExpression = "Level";
    symbol.YSizeMax = 40;
    QStringList tabs;
    QString title, leftLabel;
    // Starts as true so that the final check for false fails if the callback never gets as far as
    // reading the check box.
    bool outlineBoxShown = true;
    // Has to be armed before EditProperties, which doesn't return until the sheet is closed. The
    // callback runs while the sheet is open, and what it notes in the captured locals is checked
    // after the sheet has gone.
    auto driver = WhenModal("CDisplayPropSheet", [&](QWidget* window) {
        auto& sheet = *static_cast<CDisplayPropSheet*>(window);
        title = sheet.windowTitle();
        for (int i = 0; i < sheet.Tabs()->count(); ++i) tabs << sheet.Tabs()->tabText(i);
        auto* page = Find<CDisplayImageProp>(&sheet, "imagePage");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Find<CExpressionEdit>(page, "expression")->GetText(), "Valve[0]");
        EXPECT_EQ(Find<QLineEdit>(page, "speedKey")->text(), "V");
        EXPECT_FALSE(Find<QPushButton>(page, "quickIndicator")->isVisible())
            << "the quick buttons stay hidden";
        ASSERT_EQ(page->findChild<CImageTableGrid*>("grid")->GetNumberRows(), 2);
        // The new row reaches the symbol only through OK, where it shows up as a third state.
        page->findChild<CImageTableGrid*>("grid")->AddRow(true);
        Save(sheet, "symbol_sheet.png");
        // A widget on a tab that isn't selected is never visible. Without this switch the check
        // box would count as hidden whatever the color page does.
        sheet.Tabs()->setCurrentIndex(1);
        leftLabel = sheet.m_colorPage->m_strLeftLabel;
        outlineBoxShown = sheet.m_colorPage->findChild<QCheckBox*>() && sheet.m_colorPage->findChild<QCheckBox*>()->isVisible();
        QTest::mouseClick(sheet.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    CComponentSheetsUi sheets(m_frame.get());
    // EditProperties finds its dialogs through this global registration. It points to a local
    // object, so it is cleared again before the test ends.
    SetComponentSheets(&sheets);
    EXPECT_TRUE(symbol.EditProperties());
    SetComponentSheets(nullptr);
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(title, "Symbol Component");
    EXPECT_EQ(tabs, QStringList({"Main", "Color", "Size", "Location", "Split Colors", "Action"}));
    EXPECT_EQ(leftLabel, "Outline Color:");
    EXPECT_FALSE(outlineBoxShown);
    ASSERT_EQ(symbol.m_imageStates.size(), 3u) << "the added row's state";
    // The thresholds 0, 1 and the new row's 0 come back as 0, 0, 1. Without sorting, index 1 would
    // still hold 1.
    EXPECT_EQ(symbol.m_imageStates[1]->m_fThreshold, 0) << "the new state sorts by its threshold 0";
    // None of these values was edited, and the callback opened only the first two tabs. OK must
    // hand back the values of unopened pages unchanged and not blank them.
    EXPECT_EQ(symbol.strExpression, "Valve[0]");
    EXPECT_EQ(symbol.strRotation, "Angle");
    EXPECT_EQ(symbol.RotationMax, 90);
    EXPECT_EQ(symbol.strSplitExpression, "Level");
    EXPECT_EQ(symbol.YSizeMax, 40);
}

// --- The image component's dialog --------------------------------------------------------------

TEST_F(PictureDialogsTest, TheImageDialogsDataBoxesDisableEachOtherAndOkHandsEverythingBack) {
    CImageComponent image;
    image.strExpression = "Frame";
    image.strXScale = "2";
    image.RGBColor = 1;
    bool bwEnabledWithRgb = true, rgbEnabledWithBw = true;
    auto driver = WhenModal("CImageComponentDlg", [&](QWidget* window) {
        auto* rgb = Find<QCheckBox>(window, "rgb");
        auto* bw = Find<QCheckBox>(window, "bw");
        EXPECT_TRUE(rgb->isChecked());
        bwEnabledWithRgb = bw->isEnabled();
        // A check box reacts only on its box and label, and a wide one has empty space at its
        // center, where mouseClick aims by default. Hence the point near the left edge.
        QTest::mouseClick(rgb, Qt::LeftButton, {}, QPoint(6, rgb->height() / 2));
        // The order matters: a disabled widget ignores clicks, so "bw" can be checked only after
        // "rgb" has been unchecked.
        EXPECT_TRUE(bw->isEnabled());
        QTest::mouseClick(bw, Qt::LeftButton, {}, QPoint(6, bw->height() / 2));
        rgbEnabledWithBw = rgb->isEnabled();
        EXPECT_EQ(Find<CExpressionEdit>(window, "expression")->GetText(), "Frame");
        EXPECT_EQ(Find<CExpressionEdit>(window, "xScale")->GetText(), "2");
        EXPECT_EQ(Find<CColorsGrid>(window, "grid")->GetNumberRows(), 7);
        Find<CColorsGrid>(window, "grid")->AddRow(true);
        // The grid starts with seven rows, so the added one has index 7; the component should end
        // up with eight colors.
        Find<CColorsGrid>(window, "grid")->Table().SetText(0, 7, "80");
        Save(*window, "image_component_dialog.png");
        ClickButtonOf(window, "ok");
    });
    CComponentSheetsUi sheets(m_frame.get());
    SetComponentSheets(&sheets);
    EXPECT_TRUE(image.EditProperties());
    SetComponentSheets(nullptr);
    EXPECT_TRUE(driver->done);
    EXPECT_FALSE(bwEnabledWithRgb);
    EXPECT_FALSE(rgbEnabledWithBw);
    EXPECT_EQ(image.RGBColor, 0);
    EXPECT_EQ(image.BW, 1);
    EXPECT_EQ(image.strExpression, "Frame");
    EXPECT_EQ(image.m_colors.size(), 8u);
}

// --- The canvas's dialog ------------------------------------------------------------------------

TEST_F(PictureDialogsTest, TheCanvasDialogEditsThePaintCode) {
    CCanvasComponent canvas;
    canvas.m_strPaintCode = "Draw.SetBrush(255)";
    QString shown, title;
    auto driver = WhenModal("CCanvasComponentDlg", [&](QWidget* window) {
        title = window->windowTitle();
        auto* editor = Find<CSequenceEditCtrl>(window, "editor");
        // Read before the text is replaced, so that it shows what the dialog loaded from the
        // component.
        shown = QString::fromStdString(editor->GetText());
        editor->setText("Draw.SetBrush(65280)");
        Save(*window, "canvas_dialog.png");
        ClickButtonOf(window, "ok");
    });
    CComponentSheetsUi sheets(m_frame.get());
    SetComponentSheets(&sheets);
    EXPECT_TRUE(canvas.EditProperties());
    SetComponentSheets(nullptr);
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(title, "Canvas Component Properties");
    EXPECT_EQ(shown, "Draw.SetBrush(255)");
    EXPECT_EQ(canvas.m_strPaintCode, "Draw.SetBrush(65280)");
}

} // namespace
