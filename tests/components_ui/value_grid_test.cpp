// The value grid as the channel values page uses it: columns and cells for the value's
// shape, and the in-place editing rules typed through the grid's own editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "components/ui/value_grid.h"
#include "core/number_format.h"
#include "core/time_text.h"
#include "tests/shell/shell_fixture.h"

namespace {

// The application exists before the grid member is made (a test alone in its process).
struct SApplicationFirst {
    SApplicationFirst() { TestApplication(); }
};

class ValueGridTest : public testing::Test, private SApplicationFirst {
protected:
    ValueGridTest() {
        m_grid.resize(400, 300);
        m_grid.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    }
    std::vector<std::string> Headings() {
        std::vector<std::string> out;
        for (int column = 0; column < m_grid.GetNumberCols(); ++column)
            out.push_back(m_grid.Table().Text(column, -1));
        return out;
    }
    std::string Cell(int column, int row) { return m_grid.Table().Text(column, row); }
    // Double-clicks the cell and types the text into the editor that opens (keys the
    // editing rules refuse never arrive), then Enter; false when no editor opened. `shown`
    // receives what the editor held at the Enter.
    bool Type(int column, int row, const QString& text, QString* shown = nullptr) {
        m_grid.GotoCell(column, row);
        const QRect cell = m_grid.visualRect(m_grid.model()->index(row, column));
        QTest::mouseDClick(m_grid.viewport(), Qt::LeftButton, {}, cell.center());
        QLineEdit* editor = m_grid.viewport()->findChild<QLineEdit*>();
        if (!editor || !m_grid.IsEditing()) return false;
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        if (shown) *shown = editor->text();
        QTest::keyClick(editor, Qt::Key_Return);
        return WaitUntil([&] { return !m_grid.IsEditing(); });
    }

    CValueGrid m_grid;
};

TEST_F(ValueGridTest, FiveNumbersWithoutTimesGiveRowsZeroToFour) {
    m_grid.m_value.SetFromBuffer(std::vector<double>{10, 11.5, 12, 13, 14}.data(), 5, 1, 1);
    m_grid.FillFromValue();
    EXPECT_EQ(Headings(), (std::vector<std::string>{"Row:", "Value:"}));
    ASSERT_EQ(m_grid.GetNumberRows(), 5);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(Cell(0, row), FormatNumber(row));
    EXPECT_EQ(Cell(1, 1), FormatNumber(11.5));
    EXPECT_EQ(m_grid.m_bReadOnly, 0);
}

TEST_F(ValueGridTest, AHistoryWithTimesShowsEachTimeWithItsMilliseconds) {
    const std::vector<double> numbers = {1, 2, 3};
    const std::vector<double> times = {1.7e9 + 0.125, 1.7e9 + 1.25, 1.7e9 + 2.5};
    m_grid.m_value.SetFromBuffer(numbers.data(), 3, 1, 1, times.data());
    m_grid.FillFromValue();
    EXPECT_EQ(Headings(), (std::vector<std::string>{"Row:", "Time:", "Value:"}));
    ASSERT_EQ(m_grid.GetNumberRows(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(1, row), FormatTimeStamp(times[static_cast<size_t>(row)], true));
        EXPECT_NE(Cell(1, row).find('.'), std::string::npos) << Cell(1, row);
        EXPECT_EQ(Cell(2, row), FormatNumber(numbers[static_cast<size_t>(row)]));
    }
}

TEST_F(ValueGridTest, TwoColumnsWithTimesGiveAValueColumnEach) {
    const std::vector<double> numbers = {0, 1, 2, 3, 4, 5};
    const std::vector<double> times = {100, 101, 102};
    m_grid.m_value.SetFromBuffer(numbers.data(), 3, 2, 1, times.data());
    m_grid.FillFromValue();
    EXPECT_EQ(Headings(), (std::vector<std::string>{"Row:", "Time:", "Value 0:", "Value 1:"}));
    EXPECT_EQ(Cell(3, 1), FormatNumber(3));
    EXPECT_EQ(Cell(2, 2), FormatNumber(4));

    // An edit of row 1, column 3 goes to the number at index 3.
    ASSERT_TRUE(Type(3, 1, "42"));
    EXPECT_EQ(m_grid.m_numbers[3], 42.0);
    EXPECT_EQ(m_grid.m_bModified, 1);
}

TEST_F(ValueGridTest, NumberCellsRefuseLettersButTakeNaN) {
    m_grid.m_value.SetFromBuffer(std::vector<double>{1, 2}.data(), 2, 1, 1);
    m_grid.FillFromValue();
    QString shown;
    ASSERT_TRUE(Type(1, 0, "x-1.5", &shown));
    EXPECT_EQ(shown, "-1.5");
    EXPECT_EQ(m_grid.m_numbers[0], -1.5);
    ASSERT_TRUE(Type(1, 1, "NaN", &shown));
    EXPECT_EQ(shown, "NaN");
    EXPECT_EQ(m_grid.m_numbers[1], 1e308);
    EXPECT_EQ(Cell(1, 1), "NaN");
    // The row numbers are never edited.
    EXPECT_FALSE(Type(0, 1, "5"));
}

TEST_F(ValueGridTest, AValueOfTextsIsReadOnly) {
    m_grid.m_value.SetFromStringArray({"alpha", "beta"}, 2, 1, 1);
    m_grid.FillFromValue();
    EXPECT_EQ(m_grid.m_bReadOnly, 1);
    EXPECT_EQ(Cell(1, 0), "alpha");
    EXPECT_EQ(Cell(1, 1), "beta");
    EXPECT_FALSE(Type(1, 0, "gamma"));
    EXPECT_EQ(Cell(1, 0), "alpha");
    EXPECT_EQ(m_grid.m_bModified, 0);
}

} // namespace
