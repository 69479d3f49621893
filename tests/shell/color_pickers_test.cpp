// The colour button in multi-colour mode with its "MultiColor Picker:" dialog, and the
// value-to-text grid: what they show and what they hand back to their owner.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <string>

#include "components/colors.h"
#include "pages/strings_entry.h"
#include "shell/controls/color_button.h"
#include "shell/controls/colors_grid.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/multi_color_picker_dlg.h"
#include "shell/controls/strings_grid.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Colours are held with red in the low byte, so 0x0000FF is red here, while a QRgb pixel holds red
// in the high byte and reads 0xFF0000 for the same colour.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;

// Types a cell as a user does: the first key opens the cell's editor, the rest go to it;
// Return ends the edit unless `leaveOpen`.
void TypeCell(CDataGrid& grid, int column, int row, const QString& text, bool leaveOpen = false) {
    grid.GotoCell(column, row);
    // No editor exists until a key reaches the grid, so the text is split: for "50" the grid gets
    // "5", then the editor found by its object name gets "0". The text must have at least one
    // character.
    QTest::keyClicks(&grid, text.left(1));
    auto* editor = grid.findChild<QLineEdit*>("CDataGridEdit");
    // A failed ASSERT leaves just this helper; the calling test runs on with the cell unchanged.
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, text.mid(1));
    if (leaveOpen) return;
    QTest::keyClick(editor, Qt::Key_Return);
    // The end of the edit is awaited, not read at once, so the next cell is not started while this
    // editor is still open.
    ASSERT_TRUE(WaitUntil([&] { return !grid.IsEditing(); }));
}

// Copies the entries into plain pairs, so a comparison covers their values and their order instead
// of their addresses.
std::vector<std::pair<double, uint32_t>> Entries(const CMultiColors& table) {
    std::vector<std::pair<double, uint32_t>> entries;
    for (const CColors* entry : table.m_colors) entries.emplace_back(entry->m_dThreshold, entry->m_nColor);
    return entries;
}

class ColorButtonTest : public ::testing::Test {
protected:
    ColorButtonTest() {
        // The picker tests read back two entries, 0 with colour 0 and 100 with white. Just the
        // second is added here; the first is already in the table, which makes it long enough to
        // be drawn as stripes.
        m_button.m_bMultiColor = 1;
        m_button.resize(91, 20);
        m_button.m_multiColors.m_strExpression = "Tank[0]";
        m_button.m_multiColors.m_colors.push_back(new CColors(kWhite, 100));
    }
    // Each call paints the button afresh before reading the pixel, so it also sets off whatever
    // painting changes in the table. The mask drops the alpha byte.
    QRgb Pixel(int x, int y) { return m_button.grab().toImage().pixel(x, y) & 0xFFFFFF; }

    // Members are built in the order they are declared, and no QWidget may exist before the
    // QApplication, so this one has to stay above the button.
    QApplication& m_application = TestApplication();
    CColorButton m_button;
};

TEST_F(ColorButtonTest, ShowsStripesForATableAndItsOnlyColourOtherwise) {
    // A width of 91 splits at 30 and 60.
    const struct {
        // 91 / 3 gives 30 and 2 * 91 / 3 gives 60 in whole numbers. The samples are the first and
        // last pixel of each stripe, with x 0 and x 90 left to the frame.
        int x;
        QRgb expected;
    } stripes[] = {{1, 0xFF0000}, {29, 0xFF0000}, {30, 0x00FF00}, {59, 0x00FF00}, {60, 0x0000FF}, {89, 0x0000FF}};
    // The stripes are a fixed red, green and blue: the table itself holds black and white at this
    // point.
    const QImage image = m_button.grab().toImage();
    for (const auto& s : stripes) EXPECT_EQ(image.pixel(s.x, 10) & 0xFFFFFF, s.expected) << "x " << s.x;
    EXPECT_EQ(image.pixel(0, 10) & 0xFFFFFF, 0u) << "black frame";
    EXPECT_EQ(image.pixel(90, 10) & 0xFFFFFF, 0u) << "black frame";

    // The table holds raw pointers, so its entries are deleted before new ones go in; clearing the
    // vector alone would leak them.
    DeleteAllObjects(m_button.m_multiColors.m_colors);
    m_button.m_multiColors.m_colors.push_back(new CColors(kRed, 5));
    EXPECT_EQ(Pixel(45, 10), 0xFF0000u) << "one entry: its colour";

    DeleteAllObjects(m_button.m_multiColors.m_colors);
    EXPECT_EQ(Pixel(45, 10), 0u) << "an emptied table draws black";
    // The new entry comes from the painting done by the Pixel call above, so this check has to
    // follow it.
    ASSERT_EQ(m_button.m_multiColors.m_colors.size(), 1u) << "and gets one new entry";
    EXPECT_EQ(m_button.m_multiColors.m_colors[0]->m_dThreshold, 0);
    EXPECT_EQ(m_button.m_multiColors.m_colors[0]->m_nColor, 0u);

    // The table's one entry is black now, so a red pixel can come only from SetColor and not from
    // the table.
    m_button.m_bMultiColor = 0;
    m_button.SetColor(kRed);
    EXPECT_EQ(Pixel(45, 10), 0xFF0000u) << "single-colour mode shows its colour";
}

TEST_F(ColorButtonTest, ThePickerEditsACopyThatOkHandsBack) {
    m_button.show();
    QString expression;
    std::vector<std::string> rows;
    // The click on the button does not return until the dialog closes, so the steps to run inside
    // it are set up beforehand. They write to locals of the test, which are checked once the click
    // is over.
    auto picker = WhenModal("multiColorPicker", [&](QWidget* window) {
        auto* dialog = static_cast<CMultiColorPickerDlg*>(window);
        CColorsGrid* grid = dialog->findChild<CColorsGrid*>("colors");
        expression = QString::fromStdString(dialog->findChild<CExpressionEdit*>("expression")->GetText());
        // The rows are noted before any edit, as threshold=colour, to show what the dialog was
        // given.
        for (int row = 0; row < grid->GetNumberRows(); ++row)
            rows.push_back(grid->Table().Text(0, row) + "=" + grid->Table().Text(1, row));
        dialog->findChild<QPushButton*>("add")->click(); // "&Add"
        EXPECT_EQ(grid->GetNumberRows(), 3);
        // The new row comes after the two loaded ones, so its index is 2. The colour column holds
        // the number as decimal text, "255" for kRed.
        grid->Table().SetText(1, 2, std::to_string(kRed));
        TypeCell(*grid, 0, 2, "50");
        dialog->findChild<CExpressionEdit*>("expression")->SetText("Tank[0] * 2");
        ASSERT_TRUE(dialog->grab().save(QString::fromStdString(ScreenshotFolder() + "/multi_color_picker.png")));
        // This closes the dialog, so every look at its controls comes before it.
        dialog->findChild<QPushButton*>("ok")->click();
    });
    QTest::mouseClick(&m_button, Qt::LeftButton);
    // Without this check, a dialog that never opened would show up only as puzzling differences in
    // the values below.
    ASSERT_TRUE(picker->done);
    EXPECT_EQ(expression, "Tank[0]");
    EXPECT_EQ(rows, (std::vector<std::string>{"0=0", "100=" + std::to_string(kWhite)}));
    EXPECT_EQ(m_button.m_multiColors.m_strExpression, "Tank[0] * 2");
    // The grid held 0, 100, 50 from top to bottom; the table gets them back in ascending order.
    EXPECT_EQ(Entries(m_button.m_multiColors),
              (std::vector<std::pair<double, uint32_t>>{{0, 0}, {50, kRed}, {100, kWhite}}));
}

TEST_F(ColorButtonTest, CancelInThePickerLeavesTheTable) {
    m_button.show();
    auto picker = WhenModal("multiColorPicker", [&](QWidget* window) {
        auto* dialog = static_cast<CMultiColorPickerDlg*>(window);
        // The delete button works on the current row, so the row is chosen first: this takes out
        // threshold 0 and leaves 100.
        dialog->findChild<CColorsGrid*>("colors")->GotoRow(0);
        dialog->findChild<QPushButton*>("remove")->click(); // "D&elete"
        EXPECT_EQ(dialog->findChild<CColorsGrid*>("colors")->GetNumberRows(), 1);
        // Both the table and the expression are changed, so that Cancel has something to discard
        // in each.
        dialog->findChild<CExpressionEdit*>("expression")->SetText("Other[0]");
        dialog->findChild<QPushButton*>("cancel")->click();
    });
    QTest::mouseClick(&m_button, Qt::LeftButton);
    ASSERT_TRUE(picker->done);
    EXPECT_EQ(m_button.m_multiColors.m_strExpression, "Tank[0]");
    EXPECT_EQ(Entries(m_button.m_multiColors), (std::vector<std::pair<double, uint32_t>>{{0, 0}, {100, kWhite}}));
}

class StringsGridTest : public ::testing::Test {
protected:
    StringsGridTest() {
        // The dialog is the parent and deletes the grid with itself, so the fixture must not
        // delete it.
        m_grid = new CStringsGrid(&m_dialog);
        m_dialog.resize(260, 160);
        m_grid->setGeometry(0, 0, 240, 150);
        m_grid->OnSetup();
        m_dialog.show();
        // Typing and grabbing need a window that is really on screen. EXPECT is used because the
        // ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_dialog));
    }
    // Plain pairs again, read from the grid's own list and not from its rows, so a test sees what
    // SaveRows stored.
    std::vector<std::pair<double, std::string>> Saved() {
        std::vector<std::pair<double, std::string>> entries;
        for (const CStrings* entry : m_grid->m_strings) entries.emplace_back(entry->m_dThreshold, entry->m_strText);
        return entries;
    }

    QApplication& m_application = TestApplication();
    QWidget m_dialog;
    CStringsGrid* m_grid; // owned by the dialog
};

TEST_F(StringsGridTest, LoadsOneRowPerEntryUnderItsHeadings) {
    // Row -1 addresses the headings; data rows count from 0.
    EXPECT_EQ(m_grid->Table().Text(0, -1), "Threshold");
    EXPECT_EQ(m_grid->Table().Text(1, -1), "Text");
    EXPECT_EQ(m_grid->GetColWidth(0), 75);
    EXPECT_EQ(m_grid->GetColWidth(1), 150);
    // A negative fraction and a whole number show how thresholds turn into text: -0.5 keeps its
    // one decimal and 1 gets none.
    m_grid->m_strings.push_back(new CStrings("Off", -0.5));
    m_grid->m_strings.push_back(new CStrings("ON", 1));
    m_grid->LoadRows();
    ASSERT_EQ(m_grid->GetNumberRows(), 2);
    EXPECT_EQ(m_grid->Table().Text(0, 0), "-0.5");
    EXPECT_EQ(m_grid->Table().Text(1, 0), "Off");
    EXPECT_EQ(m_grid->Table().Text(0, 1), "1");
    EXPECT_EQ(m_grid->Table().Text(1, 1), "ON");
    ASSERT_TRUE(m_grid->grab().save(QString::fromStdString(ScreenshotFolder() + "/strings_grid.png")));
}

TEST_F(StringsGridTest, SavesRowsInThresholdOrderDroppingEmptyThresholds) {
    m_grid->SetNumberRows(4);
    const char* texts[] = {"five", "one", "dropped", "three"};
    // The texts are put straight into the table and the thresholds stay empty. Row 2 never gets
    // one, which is why "dropped" is missing from the saved list.
    for (int row = 0; row < 4; ++row) m_grid->Table().SetText(1, row, texts[row]);
    m_grid->RedrawAll();
    m_grid->m_strings.push_back(new CStrings("old", 0)); // replaced on saving
    TypeCell(*m_grid, 0, 0, "5");
    TypeCell(*m_grid, 0, 1, "1");
    // The last threshold is still being typed when the owner saves.
    TypeCell(*m_grid, 0, 3, "3", true);
    ASSERT_TRUE(m_grid->IsEditing());
    // Saving has to end the open edit and take its text first; otherwise row 3 would still have an
    // empty threshold and "three" would be lost.
    m_grid->SaveRows();
    EXPECT_FALSE(m_grid->IsEditing());
    // Typed from top to bottom as 5, 1, nothing, 3; saved as 1, 3, 5, each text moving with its
    // threshold. The "old" entry is gone because saving replaces the list instead of adding to it.
    EXPECT_EQ(Saved(), (std::vector<std::pair<double, std::string>>{{1, "one"}, {3, "three"}, {5, "five"}}));
}

} // namespace
