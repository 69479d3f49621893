// The colour threshold grid: loading a list into rows and saving typed rows back as an
// ascending list.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <string>

#include "components/colors.h"
#include "pages/strings_entry.h"
#include "shell/controls/colors_grid.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Red sits in the low byte of these values and blue in the high one, the reverse of a QRgb, so
// kBlue is expected as pixel 0x0000FF.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;

class ColorsGridTest : public ::testing::Test {
protected:
    ColorsGridTest() {
        m_grid = new CColorsGrid(&m_dialog);
        m_dialog.resize(260, 160);
        m_grid->setGeometry(0, 0, 240, 150);
        // The headings and column widths are read straight after this set-up, before any entry is
        // loaded.
        m_grid->OnSetup();
        m_dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_dialog));
    }
    QPoint CellCentre(int column, int row) {
        // The model takes the row first, while this helper and the grid take the column first. The
        // point is in viewport coordinates.
        return m_grid->visualRect(m_grid->model()->index(row, column)).center();
    }

    QApplication& m_application = TestApplication();
    QWidget m_dialog;
    CColorsGrid* m_grid; // owned by the dialog
};

TEST_F(ColorsGridTest, LoadsOneRowPerEntryUnderItsHeadings) {
    EXPECT_EQ(m_grid->Table().Text(0, -1), "Threshold:");
    EXPECT_EQ(m_grid->Table().Text(1, -1), "Color:");
    EXPECT_EQ(m_grid->GetColWidth(0), 75);
    EXPECT_EQ(m_grid->GetColWidth(1), 125);

    m_grid->m_colors.push_back(new CColors(kRed, 2.5));
    // The list can hold entries of more than one class. One that is no colour still uses up a row,
    // so the entry after it stays in row 2.
    m_grid->m_colors.push_back(new CStrings("not a colour", 7));
    m_grid->m_colors.push_back(new CColors(kBlue, -10));
    // Loading keeps the order of the list: 2.5 stays above -10. Sorting belongs to SaveColors.
    m_grid->LoadColors();
    ASSERT_EQ(m_grid->GetNumberRows(), 3);
    EXPECT_EQ(m_grid->Table().Text(0, 0), "2.5");
    EXPECT_EQ(m_grid->Table().Text(1, 0), std::to_string(kRed));
    EXPECT_EQ(m_grid->Table().Text(0, 1), "") << "an entry of another class leaves its row empty";
    EXPECT_EQ(m_grid->Table().Text(0, 2), "-10");

    // The viewport is grabbed here because CellCentre counts from its corner; a picture of the
    // whole grid includes the headings and would shift the points.
    const QImage picture = m_grid->viewport()->grab().toImage();
    ASSERT_TRUE(m_grid->grab().save(QString::fromStdString(ScreenshotFolder() + "/colors_grid.png")));
    EXPECT_EQ(picture.pixelColor(CellCentre(1, 0)).rgb() & 0xFFFFFF, 0xFF0000u) << "red cell";
    EXPECT_EQ(picture.pixelColor(CellCentre(1, 2)).rgb() & 0xFFFFFF, 0x0000FFu) << "blue cell";
}

TEST_F(ColorsGridTest, SavesTypedRowsInThresholdOrderDroppingEmptyThresholds) {
    m_grid->SetNumberRows(3);
    m_grid->Table().SetText(1, 0, std::to_string(kRed));
    // Blue is the row that never gets a threshold, so it is the colour that must be missing after
    // saving.
    m_grid->Table().SetText(1, 1, std::to_string(kBlue));
    m_grid->Table().SetText(1, 2, std::to_string(kGreen));
    m_grid->RedrawAll();
    m_grid->m_colors.push_back(new CColors(0x123456, 99)); // replaced on saving

    // The first key opens the cell's editor, the rest go to it.
    auto type = [&](int row, const char* first, const char* rest) -> QLineEdit* {
        m_grid->GotoCell(0, row);
        QTest::keyClicks(m_grid, first);
        auto* editor = m_grid->findChild<QLineEdit*>("CDataGridEdit");
        // A missing editor is handed back as null, because ASSERT_NE cannot be used in a function
        // that returns a value; the callers assert on the result.
        if (editor) QTest::keyClicks(editor, rest);
        return editor;
    };
    QLineEdit* editor = type(0, "5", "0");
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    // The first edit must be over before the next begins, or the search by name could find the old
    // editor again.
    ASSERT_TRUE(WaitUntil([&] { return !m_grid->IsEditing(); }));
    // The last threshold is still being typed when the owner saves.
    ASSERT_NE(type(2, "1", "0"), nullptr);
    ASSERT_TRUE(m_grid->IsEditing());
    // Saving closes the open editor and keeps its "10"; without that, row 2 would count as empty
    // and green would be dropped.
    m_grid->SaveColors();

    EXPECT_FALSE(m_grid->IsEditing());
    ASSERT_EQ(m_grid->m_colors.size(), 2u);
    // The elements are of a base class, so the colour is reached through a cast, and both results
    // are checked before use.
    const auto* first = dynamic_cast<const CColors*>(m_grid->m_colors[0]);
    const auto* second = dynamic_cast<const CColors*>(m_grid->m_colors[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->m_dThreshold, 10);
    EXPECT_EQ(first->m_nColor, kGreen);
    EXPECT_EQ(second->m_dThreshold, 50);
    EXPECT_EQ(second->m_nColor, kRed);
    // After saving, the rows read empty, 10, 50. The empty row stays in the grid though the list
    // skips it, so list entry 0 is found in row 1.
    EXPECT_EQ(m_grid->Table().Text(0, 1), "10") << "rows sorted too, the empty threshold first";
    EXPECT_EQ(m_grid->Table().Text(1, 1), std::to_string(kGreen));
    EXPECT_EQ(m_grid->Table().Text(0, 2), "50");
}

} // namespace
