// The data grid as a user meets it: typed keys, clicks on check boxes, drop lists,
// headings and colour cells; the summary grid's double click; a picture of a sorted grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/controls/data_grid.h"
#include "shell/controls/summary_grid.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/screenshot_folder.h"

namespace {

// Drives a four-column grid with synthetic mouse and key events, then checks both the grid's table
// and what is on screen. The fixture owns a recording subclass whose OnEditFinish stores one of
// these records per call, so a test can read the column, row, text and modified flag as they stood
// at that moment. Columns and rows count from 0, and index -1 reaches the headings. The colour
// dialog is answered by a driver queued before the double click that opens it. The summary grid at
// the end has its own test without the fixture.
struct SFinish {
    int column, row;
    std::string text;
    bool modified;
};

// A grid of a text, a number, a check-box and a drop-list column that records what
// reaches OnEditFinish.
class CRecordingGrid : public CDataGrid {
public:
    // The cell kinds go into the column defaults, so the three rows share them without any setup
    // per cell. The base setup has to come first, since the lines after it change what it
    // prepared.
    void OnSetup() override {
        CDataGrid::OnSetup();
        SetNumberCols(4);
        Table().ColumnDefault(1)->dataType = kGridNumber;
        Table().ColumnDefault(2)->dataType = kGridYesNo;
        Table().ColumnDefault(2)->cellType = kCheckBoxCellType;
        Table().ColumnDefault(3)->cellType = kDropListCellType;
        Table().ColumnDefault(3)->choices = {"low", "high"};
        const char* headings[] = {"Name:", "Value:", "On?", "Level:"};
        for (int c = 0; c < 4; ++c) {
            Table().SetText(c, -1, headings[c]);
            SetColWidth(c, 80);
        }
        SetNumberRows(3);
        RedrawAll();
    }
    bool OnEditFinish(int column, int row, const std::string& text, bool cancelled) override {
        // Recorded before the base call, so the flag is the one seen on entry and not what the
        // base class may leave behind.
        finished.push_back({column, row, text, Modified()});
        // The base class runs even under a veto; the veto then turns its answer into false, which
        // refuses the edit.
        return CDataGrid::OnEditFinish(column, row, text, cancelled) && !veto;
    }
    std::vector<SFinish> finished;
    bool veto = false;
};

class DataGridTest : public ::testing::Test {
protected:
    DataGridTest() : m_application(TestApplication()) {}
    // The grid must be exposed before a test clicks, since cell positions come from its layout.
    // The four 80-pixel columns take 320 of the 400 pixels.
    void SetUp() override {
        m_grid.resize(400, 200);
        m_grid.OnSetup();
        m_grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    }
    // The model takes row before column, the reverse of the grid's own order. The point is in
    // viewport coordinates, so clicks must go to the viewport and not to the grid.
    QPoint CellCentre(int column, int row) {
        return m_grid.visualRect(m_grid.model()->index(row, column)).center();
    }
    void GotoAndType(int column, int row, const char* keys) {
        m_grid.GotoCell(column, row);
        QTest::keyClicks(&m_grid, keys);
    }
    void Click(int column, int row) { QTest::mouseClick(m_grid.viewport(), Qt::LeftButton, {}, CellCentre(column, row)); }

    // Declared before the grid because members are built in this order, and a widget cannot be
    // created before the application exists.
    QApplication& m_application;
    CRecordingGrid m_grid;
};

TEST_F(DataGridTest, NumberColumnTakesOnlyDigitsPointAndMinus) {
    Click(1, 0);
    // The first key goes to the grid, which opens the editor with it; the keys after that must be
    // sent to the editor itself.
    QTest::keyClicks(&m_grid, "1");
    QLineEdit* editor = m_grid.findChild<QLineEdit*>("CDataGridEdit");
    ASSERT_NE(editor, nullptr);
    // After the "1" already there, "2", ".", "5" and "-" pass while "a" and "x" are dropped,
    // giving "12.5-". The filter looks at single characters, so a minus at the end is accepted.
    QTest::keyClicks(editor, "2a.5-x");
    EXPECT_EQ(editor->text(), "12.5-");
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(editor->text(), "12.5");
    QTest::keyClick(editor, Qt::Key_Return);
    // Polled because editing may still be open when keyClick returns.
    EXPECT_TRUE(WaitUntil([&] { return !m_grid.IsEditing(); }));
    EXPECT_EQ(m_grid.Table().Text(1, 0), "12.5");
    EXPECT_TRUE(m_grid.Modified());

    // The text column takes letters.
    Click(0, 1);
    QTest::keyClicks(&m_grid, "a");
    editor = m_grid.findChild<QLineEdit*>("CDataGridEdit");
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "bc");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(WaitUntil([&] { return !m_grid.IsEditing(); }));
    EXPECT_EQ(m_grid.Table().Text(0, 1), "abc");
}

TEST_F(DataGridTest, CheckBoxAndDropListChoicesReachEditFinish) {
    // One click is a whole edit: it turns the empty text into "1" and reports it, with no editor
    // to close.
    Click(2, 1);
    ASSERT_EQ(m_grid.finished.size(), 1u);
    EXPECT_EQ(m_grid.finished[0].column, 2);
    EXPECT_EQ(m_grid.finished[0].row, 1);
    EXPECT_EQ(m_grid.finished[0].text, "1");
    EXPECT_TRUE(m_grid.finished[0].modified);
    EXPECT_EQ(m_grid.Table().Text(2, 1), "1");
    // The second click goes from "1" to "0", not back to the empty text.
    Click(2, 1);
    EXPECT_EQ(m_grid.Table().Text(2, 1), "0");

    // A veto keeps the cell as it was.
    m_grid.veto = true;
    Click(2, 1);
    EXPECT_EQ(m_grid.Table().Text(2, 1), "0");
    m_grid.veto = false;

    // A drop list is not edited in place: a double click or a key opens no editor; a
    // click opens its list.
    GotoAndType(3, 2, "x");
    EXPECT_EQ(m_grid.findChild<QLineEdit*>("CDataGridEdit"), nullptr);
    EXPECT_EQ(m_grid.Table().Text(3, 2), "");
    // The check-box clicks above left the flag set; clearing it means the true value recorded
    // below comes from the list choice.
    m_grid.SetModified(false);
    Click(3, 2);
    QListWidget* list = nullptr;
    // The list is a popup window, so it is looked up through the application. The assignment
    // inside the condition leaves the pointer filled once the wait succeeds.
    ASSERT_TRUE(WaitUntil([&] { return (list = qobject_cast<QListWidget*>(QApplication::activePopupWidget())); }));
    // Counted after the list has opened, so the one extra record belongs to the choice. Item 1 of
    // {"low", "high"} is "high".
    const size_t before = m_grid.finished.size();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(m_grid.finished.size(), before + 1);
    EXPECT_EQ(m_grid.finished.back().column, 3);
    EXPECT_EQ(m_grid.finished.back().row, 2);
    EXPECT_EQ(m_grid.finished.back().text, "high");
    EXPECT_TRUE(m_grid.finished.back().modified);
    EXPECT_EQ(m_grid.Table().Text(3, 2), "high");
}

TEST_F(DataGridTest, HeadingClicksSortAndScreenshotShowsTheCurrentRow) {
    const char* names[] = {"b", "", "A"};
    for (int row = 0; row < 3; ++row) m_grid.Table().SetText(0, row, names[row]);
    m_grid.RedrawAll();
    QHeaderView* header = m_grid.horizontalHeader();
    // Ten pixels in from the left edge keeps clear of the handle that resizes the section.
    const QPoint heading0(header->sectionViewportPosition(0) + 10, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, heading0);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, heading0);
    // The column was already the sort column: the click turns it to descending.
    EXPECT_FALSE(m_grid.Table().SortAscending());
    // From "b", "", "A" the descending order is "b", "A", "": the empty text comes last.
    EXPECT_EQ(m_grid.Table().Text(0, 0), "b");
    EXPECT_EQ(m_grid.Table().Text(0, 1), "A");
    EXPECT_EQ(m_grid.Table().Text(0, 2), "");
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // A click on a side heading makes that row current: marked and tinted.
    const QPoint side(m_grid.verticalHeader()->width() / 2, 
                     m_grid.verticalHeader()->sectionViewportPosition(1) + m_grid.verticalHeader()->sectionSize(1) / 2);
    QTest::mouseClick(m_grid.verticalHeader()->viewport(), Qt::LeftButton, {}, side);
    EXPECT_EQ(m_grid.GetCurrentRow(), 1);
    // Column -1 is the side heading, where ">" marks the current row.
    EXPECT_EQ(m_grid.Table().Text(-1, 1), ">");
    const QImage picture = m_grid.grab().toImage();
    ASSERT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder() + "/data_grid_sorted.png")));
    // The picture covers the headings too, so viewport points are mapped to the grid first. Moving
    // 20 pixels right of the centre stays inside the 80-pixel cell, at 60 from its left edge.
    const QPoint inRow1 = m_grid.viewport()->mapTo(&m_grid, CellCentre(1, 1)) + QPoint(20, 0);
    const QPoint inRow0 = m_grid.viewport()->mapTo(&m_grid, CellCentre(1, 0)) + QPoint(20, 0);
    // The picture is measured in device pixels: at a ratio of 2, the point (100, 50) is read at
    // (200, 100).
    const qreal ratio = picture.devicePixelRatio();
    // The mask drops the alpha byte. The current row is pale yellow and the other row stays white.
    EXPECT_EQ(picture.pixelColor(inRow1 * ratio).rgb() & 0xFFFFFF, 0xFFFFC8u);
    EXPECT_EQ(picture.pixelColor(inRow0 * ratio).rgb() & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(DataGridTest, FrozenFirstColumnStaysWhileScrolledAndClicksActOnIt) {
    for (int row = 0; row < 3; ++row) m_grid.Table().SetText(0, row, "name" + std::to_string(row));
    // The columns now need 80 + 3 * 300 = 980 pixels in a grid 400 wide, so it has to scroll.
    for (int c = 1; c < 4; ++c) m_grid.SetColWidth(c, 300); // wider than the view
    m_grid.RedrawAll();
    m_grid.SetFirstColumnFrozen(true);
    auto* frozen = m_grid.findChild<QTableView*>("CDataGridFrozen");
    ASSERT_NE(frozen, nullptr);
    // With the first column in view the grid's own column is there: no copy.
    EXPECT_FALSE(frozen->isVisible());
    QApplication::processEvents(); // the grid lays out its new widths
    m_grid.horizontalScrollBar()->setValue(m_grid.horizontalScrollBar()->maximum());
    ASSERT_GT(m_grid.horizontalScrollBar()->value(), 0);
    // A negative position means the first column has moved out past the left edge, which is when
    // the copy must appear.
    ASSERT_LT(m_grid.columnViewportPosition(0), 0);
    ASSERT_TRUE(frozen->isVisible());
    EXPECT_EQ(frozen->width(), 80);
    const QImage picture = m_grid.grab().toImage();
    ASSERT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder() + "/data_grid_frozen.png")));
    // The copy's row 1 is tinted like the grid's current row once a click makes it current,
    // and the click does not scroll the grid back.
    const int scrolled = m_grid.horizontalScrollBar()->value();
    const QPoint row2 = frozen->visualRect(frozen->model()->index(2, 0)).center();
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, row2);
    EXPECT_EQ(m_grid.GetCurrentRow(), 2);
    EXPECT_EQ(m_grid.GetCurrentCol(), 0);
    EXPECT_EQ(m_grid.horizontalScrollBar()->value(), scrolled);
    EXPECT_TRUE(frozen->isVisible());
    // A double click edits the first column itself, brought back into view.
    QTest::mouseDClick(frozen->viewport(), Qt::LeftButton, {}, row2);
    EXPECT_EQ(m_grid.horizontalScrollBar()->value(), 0);
    EXPECT_FALSE(frozen->isVisible());
    ASSERT_TRUE(m_grid.IsEditing());
    // Ends the edit with this text without typing it; the records below show that it still goes
    // through OnEditFinish.
    m_grid.FinishInPlaceEdit("renamed");
    EXPECT_EQ(m_grid.Table().Text(0, 2), "renamed");
    EXPECT_EQ(m_grid.finished.back().column, 0);
    EXPECT_EQ(m_grid.finished.back().row, 2);
}

TEST_F(DataGridTest, AnAddedRowStartsAtItsFirstEditableColumn) {
    // Each case lists read-only columns, hidden columns and the column expected. In the last one
    // column 0 is hidden and column 1 read-only, so the row starts at column 2.
    const struct {
        std::vector<int> readOnly, hidden;
        int column;
    } cases[] = {{{}, {}, 0}, {{0}, {}, 1}, {{1}, {0}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // Setup runs again for each case, putting back the three rows and the 80-pixel widths that
        // the case before changed.
        m_grid.OnSetup();
        for (int column : c.readOnly) m_grid.Table().ColumnDefault(column)->readOnly = true;
        for (int column : c.hidden) m_grid.SetColWidth(column, 0);
        // Starts at column 3, which no case expects, so a pass needs AddRow to move the current
        // column.
        m_grid.GotoCell(3, 1);
        m_grid.AddRow(false);
        EXPECT_EQ(m_grid.GetCurrentRow(), 1);
        EXPECT_EQ(m_grid.GetCurrentCol(), c.column);
        // The view's own current index has to agree with the column and row the grid reports.
        EXPECT_EQ(m_grid.currentIndex(), m_grid.model()->index(1, c.column));
    }
}

TEST_F(DataGridTest, ColourCellDrawsItsColourAndTheDialogRewritesIt) {
    CColorCellType colour;
    // The returned number is what a cell's cellType takes to be drawn and edited by this object.
    const int type = m_grid.AddCellType(&colour);
    m_grid.Table().Cell(0, 0)->cellType = type;
    // The cell keeps its colour as the decimal text of the number, and the dialog's choice is
    // written back in the same form.
    m_grid.Table().SetText(0, 0, std::to_string(GridRgb(255, 0, 0)));
    m_grid.RedrawAll();
    // Takes a new picture on each call, so the last check sees the cell as repainted after the
    // dialog.
    auto picture = [&] { return m_grid.viewport()->grab().toImage(); };
    const QPoint centre = CellCentre(0, 0);
    EXPECT_EQ(picture().pixelColor(centre).rgb() & 0xFFFFFF, 0xFF0000u);

    // Queued before the double click, because that call does not return until the dialog has
    // closed.
    auto driver = WhenModal("CColorCellType", [](QWidget* modal) {
        auto* dialog = static_cast<QColorDialog*>(modal);
        EXPECT_EQ(dialog->currentColor(), QColor(255, 0, 0));
        dialog->setCurrentColor(QColor(0, 0, 255));
        dialog->accept();
    });
    QTest::mouseDClick(m_grid.viewport(), Qt::LeftButton, {}, centre);
    // Without this check a dialog that failed to open would go unnoticed here, since the
    // expectations inside the driver would not run.
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(m_grid.Table().Text(0, 0), std::to_string(GridRgb(0, 0, 255)));
    EXPECT_EQ(m_grid.findChild<QLineEdit*>("CDataGridEdit"), nullptr); // handled: no text edit
    EXPECT_EQ(picture().pixelColor(centre).rgb() & 0xFFFFFF, 0x0000FFu);
}

TEST(SummaryGrid, DoubleClickOnARowOpensItWithTheConnection) {
    // There is no fixture here, so the application has to be created before the grid, which is a
    // widget.
    TestApplication();
    CSummaryGrid grid;
    grid.resize(700, 200);
    grid.OnSetup();
    EXPECT_EQ(grid.Table().Text(0, -1), "Sequence Name:");
    EXPECT_EQ(grid.Table().Text(1, -1), "Status:");
    EXPECT_EQ(grid.GetColWidth(0), 150);
    EXPECT_EQ(grid.GetColWidth(1), 500);
    grid.SetNumberRows(2);
    grid.Table().SetText(0, 0, "Start");
    grid.Table().SetText(0, 1, "Stop");
    grid.RedrawAll();
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    std::vector<std::pair<std::string, std::string>> opened;
    grid.m_connectionName = "Plant";
    grid.m_openHandler = [&](const std::string& connection, const std::string& name) {
        opened.emplace_back(connection, name);
    };
    // The click lands in the status column of row 1, yet the handler gets "Stop" from column 0:
    // the whole row opens its sequence.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(1, 1)).center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(std::string("Plant"), std::string("Stop")));
    EXPECT_EQ(grid.findChild<QLineEdit*>("CDataGridEdit"), nullptr);
}

} // namespace
