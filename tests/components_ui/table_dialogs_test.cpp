// The "Table Component" dialog with its columns grid and the "TreeList Properties" dialog,
// driven through their controls as a user meets them, and opened by the components.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "components/table_component.h"
#include "components/tree_list_component.h"
#include "components/ui/table_component_dlg.h"
#include "core/object_registry.h"
#include "core/resource_text.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "tests/pages/draw_support.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Opens the table and tree list dialogs, works their controls with simulated clicks and typing,
// and checks what reaches the data behind them. A table dialog gets a reference to a sheet and
// writes the grid's contents back on OK, so tests look at the sheet after that click. The last
// test goes through the components instead: EditProperties blocks while its dialog is open, so a
// timer started beforehand does the user's part. Child finds a control by its object name and
// reports a missing one.
template <class T> T* Child(QWidget& parent, const char* id) {
    T* child = parent.findChild<T*>(id);
    EXPECT_NE(child, nullptr) << id;
    return child;
}

class TableDialogsTest : public testing::Test {
protected:
    // Qt widgets need an application object, so it is made sure of before a test builds a dialog.
    TableDialogsTest() { TestApplication(); }
    // The dialog hooks outlive a test, so they are cleared each time; otherwise a later test could
    // still open the dialogs installed by an earlier one.
    void TearDown() override {
        SetTableDialog(nullptr);
        SetTreeListDialog(nullptr);
    }
    // The arguments are expression, title, width, precision, alignment, text colour and background
    // colour. The two rows differ in each of them, so a mixed-up column or row shows.
    STableSheet TwoColumns() {
        STableSheet sheet;
        sheet.columns.Append("Speed", "Speed", 80, 1, STableColumns::kCenter, 255, 0xFFFFFF);
        sheet.columns.Append("Level", "Level", 90, 3, STableColumns::kRight, 0, 65280);
        return sheet;
    }
    CObjectRegistry m_registry;
};

TEST_F(TableDialogsTest, TheColumnsGridShowsTheColumnsAndReadsThemBack) {
    STableSheet sheet = TwoColumns();
    CTableComponentDlg dialog(sheet);
    CTableColumnsGrid& grid = *dialog.findChild<CTableColumnsGrid*>("columns");
    const std::vector<std::string> headings = {"Expression", "Title",   "Width",  "Prec",
                                               "Align",      "F Color", "B Color"};
    // Row -1 addresses the headings; the data rows start at 0.
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(grid.Table().Text(column, -1), headings[column]);
    ASSERT_EQ(grid.GetNumberRows(), 2);
    EXPECT_EQ(grid.Table().Text(CTableColumnsGrid::kAlign, 0), "Center");
    EXPECT_EQ(grid.Table().Text(CTableColumnsGrid::kAlign, 1), "Right");
    EXPECT_EQ(grid.Table().Text(CTableColumnsGrid::kBackColor, 1), "65280");

    // "Add" appends a row of defaults.
    QTest::mouseClick(Child<QPushButton>(dialog, "add"), Qt::LeftButton);
    ASSERT_EQ(grid.GetNumberRows(), 3);
    EXPECT_EQ(grid.Table().Text(CTableColumnsGrid::kWidth, 2), "100");
    EXPECT_EQ(grid.Table().Text(CTableColumnsGrid::kPrecision, 2), "2");
    EXPECT_EQ(grid.Table().Text(CTableColumnsGrid::kAlign, 2), "Left");
    EXPECT_EQ(grid.Table().Text(CTableColumnsGrid::kTextColor, 2), "0");
    EXPECT_EQ(grid.Table().Text(CTableColumnsGrid::kBackColor, 2), "16777215");
    // The new row gets a title but no expression, which makes it the row that OK has to drop.
    grid.Table().SetText(CTableColumnsGrid::kTitle, 2, "no expression");

    // A row whose expression is empty disappears on OK; widths keep 16 bits.
    grid.Table().SetText(CTableColumnsGrid::kWidth, 0, "65537");
    // "Middle" is not one of the alignment words, so this column, centred before, reads back as
    // left.
    grid.Table().SetText(CTableColumnsGrid::kAlign, 0, "Middle");
    Child<QCheckBox>(dialog, "showGrid")->setChecked(false);
    QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(sheet.columns.Count(), 2u);
    EXPECT_TRUE(sheet.columns.SameLengths());
    // 65537 - 65536 = 1: what is left of the typed width in 16 bits.
    EXPECT_EQ(sheet.columns.widths[0], 1);
    EXPECT_EQ(sheet.columns.alignments[0], STableColumns::kLeft);
    EXPECT_EQ(sheet.columns.alignments[1], STableColumns::kRight);
    EXPECT_EQ(sheet.columns.backColors[1], 65280u);
    EXPECT_EQ(sheet.columns.precisions[1], 3);
    EXPECT_EQ(sheet.showGrid, 0);
}

// The alignment words are the language pack's, looked up as the dialog opens, and read back
// as the alignments they name.
TEST_F(TableDialogsTest, TheColumnsGridShowsThePacksAlignmentWordsAndReadsThemBack) {
    // Set before the dialog is made, because the words are looked up at that moment.
    SetResourceTexts({{0, "Right", "Rechts"}, {0, "Center", "Mitte"}});
    // A destructor does the reset because a failed ASSERT leaves the test at once and would skip a
    // plain call at the end.
    struct Reset {
        ~Reset() { SetResourceTexts({}); }
    } reset;
    STableSheet sheet = TwoColumns();
    CTableComponentDlg dialog(sheet);
    CTableColumnsGrid& grid = *dialog.findChild<CTableColumnsGrid*>("columns");
    ASSERT_EQ(grid.GetNumberRows(), 2);
    EXPECT_EQ(grid.Table().Text(CTableColumnsGrid::kAlign, 0), "Mitte");
    EXPECT_EQ(grid.Table().Text(CTableColumnsGrid::kAlign, 1), "Rechts");
    grid.Table().SetText(CTableColumnsGrid::kAlign, 0, "Rechts");
    QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    ASSERT_EQ(sheet.columns.Count(), 2u);
    EXPECT_EQ(sheet.columns.alignments[0], STableColumns::kRight);
    EXPECT_EQ(sheet.columns.alignments[1], STableColumns::kRight);
}

TEST_F(TableDialogsTest, TheExpressionColumnIsEditedInTheExpressionBox) {
    STableSheet sheet = TwoColumns();
    CTableComponentDlg dialog(sheet);
    // The cell's position and the box's visibility are needed below, so the dialog has to be on
    // screen.
    dialog.show();
    CTableColumnsGrid& grid = *dialog.findChild<CTableColumnsGrid*>("columns");
    grid.GotoCell(CTableColumnsGrid::kExpression, 1);
    // The Qt model takes row before column, the reverse of GotoCell and Table().Text.
    const QRect cell = grid.visualRect(grid.model()->index(1, CTableColumnsGrid::kExpression));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    CExpressionEdit* box = Child<CExpressionEdit>(dialog, "cellEditor");
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->GetText(), "Level");
    box->SetText("Level * 2");
    // Moving on with a row button commits the open box first.
    QTest::mouseClick(Child<QPushButton>(dialog, "moveUp"), Qt::LeftButton); // Move Up
    EXPECT_FALSE(box->isVisible());
    // The text goes into row 1 first and then moves up with it, so "Level * 2" now stands above
    // "Speed".
    EXPECT_EQ(grid.Table().Text(CTableColumnsGrid::kExpression, 0), "Level * 2");
    QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    ASSERT_EQ(sheet.columns.Count(), 2u);
    EXPECT_EQ(sheet.columns.expressions[0], "Level * 2");
    EXPECT_EQ(sheet.columns.expressions[1], "Speed");
    const QString folder = QString::fromStdString(ScreenshotFolder());
    dialog.grab().save(folder + "/table_component_dialog.png");
}

// Runs the component's EditProperties while a timer acts on the dialog it opens.
template <class Act> void WhileModal(Act act) {
    // A timer of 0 ms cannot fire until an event loop runs, here that of the modal dialog. So
    // WhileModal comes before EditProperties, and the act has to end by closing the dialog, or
    // EditProperties would not return.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(*modal);
    });
}

TEST_F(TableDialogsTest, TheComponentsOpenTheirDialogsAndTakeOKButNotCancel) {
    InstallTableDialogs(nullptr);
    CTableComponent table;
    WhileModal([](QWidget& dialog) {
        Child<QSpinBox>(dialog, "rowHeight")->setValue(24);
        QTest::mouseClick(Child<QPushButton>(dialog, "add"), Qt::LeftButton);
        // Column 0 is the expression. Without one the added row would be dropped on OK and the
        // table would have no columns.
        dialog.findChild<CTableColumnsGrid*>("columns")->Table().SetText(0, 0, "Pressure");
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    });
    EXPECT_TRUE(table.EditProperties());
    EXPECT_EQ(table.RowHeight, 24u);
    ASSERT_EQ(table.GetColumns().Count(), 1u);
    EXPECT_EQ(table.GetColumns().expressions[0], "Pressure");

    WhileModal([](QWidget& dialog) {
        Child<QSpinBox>(dialog, "rowHeight")->setValue(40);
        QTest::mouseClick(Child<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    });
    // The result is true after Cancel as well, so it does not tell whether changes were taken; the
    // row height still being 24 does.
    EXPECT_TRUE(table.EditProperties());
    EXPECT_EQ(table.RowHeight, 24u);

    CTreeListComponent list;
    list.SetName("MyTree");
    WhileModal([](QWidget& dialog) {
        EXPECT_EQ(Child<QLineEdit>(dialog, "name")->text(), "MyTree");
        Child<QLineEdit>(dialog, "name")->setText("Plants");
        Child<CExpressionEdit>(dialog, "script")->SetText("? Item");
        QTest::mouseClick(Child<QPushButton>(dialog, "ok"), Qt::LeftButton);
    });
    EXPECT_TRUE(list.EditProperties());
    EXPECT_EQ(list.GetName(), "Plants");
    // A rename has to reach the component's second copy of the name too.
    EXPECT_EQ(list.m_strNameCopy, "Plants");
    EXPECT_EQ(list.GetClickScript(), "? Item");
}

} // namespace
