// Column reports of scripts: the rows and group subtotals that "Generate" makes into a
// table, what the report reads from its objects (with saturation), its fonts, and "Print"
// where no printer can be had.
#include "pages/column_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/object_registry.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/gdi_types.h"
#include "scripting/class_table.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

// The parentheses pick the constructor for count and character: 50 dashes, the text of each cell
// in a separator row.
const std::string kDashes(50, '-');

class ColumnReportTest : public testing::Test {
protected:
    // The classes must be registered before Make can create a report by class name.
    void SetUp() override {
        RegisterSystemClasses();
        m_report = Make("CColumnReport");
    }
    // The handles go first, while the classes of the objects they refer to are still registered.
    void TearDown() override {
        m_keep.clear();
        RemoveAllClasses();
    }
    // Returns the bare id of a new object. The handle kept in m_keep holds on to the object, so
    // the id stays usable until TearDown.
    uint64_t Make(const char* className) {
        auto handle = std::make_unique<CValue>();
        EXPECT_TRUE(NewObjectHandleOfClass(className, *handle));
        m_keep.push_back(std::move(handle));
        return m_keep.back()->GetFirstHandle();
    }
    static void Set(uint64_t id, const char* name, double number) {
        CValue value;
        value.SetNumber(number);
        ASSERT_TRUE(CObjectRegistry::SetValueByName(id, name, value)) << name;
    }
    static void SetTexts(uint64_t id, const char* name, const std::vector<std::string>& texts) {
        CValue value;
        value.SetFromStringArray(texts, static_cast<uint32_t>(texts.size()), 1, 1);
        ASSERT_TRUE(CObjectRegistry::SetValueByName(id, name, value)) << name;
    }
    // Builds a column object from its cell texts, one per row. With the defaults it has no
    // subtotal and a justify of 0.
    uint64_t Column(const std::vector<std::string>& data, int subtotal = 0, int justify = 0) {
        const uint64_t id = Make("CColumnReportCol");
        SetTexts(id, "Data", data);
        Set(id, "Subtotal", subtotal);
        Set(id, "Justify", justify);
        return id;
    }
    // Gives the report its columns as one value of object handles; their order is the order of the
    // table's columns.
    void SetColumns(const std::vector<uint64_t>& ids) {
        CValue columns;
        for (uint64_t id : ids) {
            CValue handle;
            handle.SetObjectHandle(id);
            columns.AppendAlong(handle, 0);
        }
        ASSERT_TRUE(CObjectRegistry::SetValueByName(m_report, "Cols", columns));
    }
    // Calls the function; the table it answers (texts by row), or the error text.
    bool Call(const char* function, Table& table, std::string& error) {
        // The function's name serves as the specifier, so reading this "member" of the report runs
        // the function and delivers its result as the value.
        CChannelSpecifier spec;
        spec.SetText(function);
        CValue value;
        error.clear();
        if (!CObjectRegistry::GetValue(m_report, spec, value, error)) return false;
        // The table takes its shape from the value before the cells are filled in, so a cell
        // without text stays empty.
        table.assign(value.GetNumRows(), std::vector<std::string>(value.GetNumCols()));
        for (uint32_t r = 0; r < value.GetNumRows(); ++r)
            for (uint32_t c = 0; c < value.GetNumCols(); ++c) value.GetStringAt(table[r][c], r, c, 0);
        return true;
    }
    Table Generate() {
        Table table;
        std::string error;
        EXPECT_TRUE(Call("Generate", table, error)) << error;
        return table;
    }

    // Declared before the handles, so the registry is destroyed after them.
    CObjectRegistry m_registry;
    std::vector<std::unique_ptr<CValue>> m_keep;
    uint64_t m_report = 0;
};

TEST_F(ColumnReportTest, RowsWithoutSubtotalsEndWithARowOfEmptyCells) {
    // Three data rows give four table rows, the last one with an empty cell for each column.
    SetColumns({Column({"a", "b", "c"}), Column({"1", "2", "3"})});
    EXPECT_EQ(Generate(), (Table{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"", ""}}));
}

TEST_F(ColumnReportTest, GroupsCloseWithASeparatorTheirSubtotalsAndABlankLine) {
    // The first group ends where the first column changes from A to B. Its closing rows are the
    // dashes, the group's name with 1 + 2 as "3.00", and cells of one blank. The last group closes
    // the same way, and the row of empty cells still follows.
    const Table grouped = {{"A", "1"},           {"A", "2"},     {kDashes, kDashes}, {"A", "3.00"}, {" ", " "},
                           {"B", "5"},           {kDashes, kDashes}, {"B", "5.00"},  {" ", " "},    {"", ""}};
    const Table plain = {{"A", "1"}, {"A", "2"}, {"B", "5"}, {"", ""}};
    const struct {
        const char* name;
        // The zero-based index of the column whose change of text ends a group. With two columns,
        // 2 is already outside, and like 7 and -1 it leaves the rows ungrouped.
        double subtotalColumn, onlySubtotals;
        Table expected;
    } cases[] = {
        {"grouped", 0, 0, grouped},
        {"only subtotals", 0, 1, {{"A", "3.00"}, {"B", "5.00"}}},
        {"column count", 2, 0, plain},
        {"beyond", 7, 0, plain},
        {"none", -1, 0, plain},
    };
    SetColumns({Column({"A", "A", "B"}), Column({"1", "2", "5"}, 1)});
    for (const auto& c : cases) {
        // The report object is shared by all cases, so both settings are written each time.
        Set(m_report, "SubtotalColumn", c.subtotalColumn);
        Set(m_report, "OnlySubtotals", c.onlySubtotals);
        EXPECT_EQ(Generate(), c.expected) << c.name;
    }
}

TEST_F(ColumnReportTest, SubtotalsKeepTheirCentsFarBeyondWhatAFloatHolds) {
    // At 131072, which is 2 to the 17th, neighbouring floats lie 1/64 apart, so a float cannot
    // hold these cents. The sum has to come out as 131072.01 + 0.02 = 131072.03.
    SetColumns({Column({"A", "A"}), Column({"131072.01", "0.02"}, 1)});
    Set(m_report, "SubtotalColumn", 0);
    Set(m_report, "OnlySubtotals", 1);
    EXPECT_EQ(Generate(), (Table{{"A", "131072.03"}}));
}

TEST_F(ColumnReportTest, DataThatHoldsNumbersGivesNoCells) {
    // A column object whose "Data" is a number variable.
    const uint64_t numbers = Column({});
    CValue data;
    data.SetFromDoubleArrays({1, 2, 3}, 3, 1, 1, 0);
    // Lookup pins the object, so each successful one is paired with an Unpin once the pointer is
    // no longer needed.
    CkvObject* pinned = m_registry.Lookup(numbers);
    ASSERT_NE(dynamic_cast<CUserObject*>(pinned), nullptr);
    dynamic_cast<CUserObject*>(pinned)->DeclareAndSetMember("Data", data);
    CObjectRegistry::Unpin(*pinned);
    // The number column has three rows but adds none: the row count follows the two texts of the
    // first column, and the cells beside them stay empty.
    SetColumns({Column({"x", "y"}), numbers});
    EXPECT_EQ(Generate(), (Table{{"x", ""}, {"y", ""}, {"", ""}}));
}

TEST_F(ColumnReportTest, ReportsWithoutColumnHandlesFailWithTheirMessage) {
    Table table;
    std::string error;
    // No "Cols" has been set yet. Below, a plain number in "Cols" fails with the same message,
    // since it holds no object handles.
    EXPECT_FALSE(Call("Generate", table, error));
    EXPECT_EQ(error, CColumnReport::kNoColumns);
    CValue plain;
    plain.SetNumber(3);
    ASSERT_TRUE(CObjectRegistry::SetValueByName(m_report, "Cols", plain));
    EXPECT_FALSE(Call("Generate", table, error));
    EXPECT_EQ(error, CColumnReport::kNoColumns);
}

TEST_F(ColumnReportTest, NumbersFromTheObjectsSaturate) {
    const uint64_t column = Column({"x"}, 0, 0);
    // All these values lie far outside what a 32-bit integer holds. They are cut to the nearest
    // limit, and the NaN becomes 0.
    Set(column, "Width", 1e300);
    Set(column, "Justify", 1e20);
    Set(column, "Subtotal", -1e20);
    SetColumns({column});
    Set(m_report, "SubtotalColumn", 1e12);
    Set(m_report, "OnlySubtotals", NAN);
    // The subtotal column saturates to INT32_MAX, which is beyond the only column, so the rows
    // come out ungrouped.
    EXPECT_EQ(Generate(), (Table{{"x"}, {""}}));
    SColumnReportData report;
    std::string error;
    CkvObject* pinned = m_registry.Lookup(m_report);
    auto* object = dynamic_cast<CColumnReport*>(pinned);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->Prepare(report, error));
    CObjectRegistry::Unpin(*pinned);
    ASSERT_EQ(report.columns.size(), 1u);
    EXPECT_EQ(report.columns[0].justify, INT32_MAX);
    EXPECT_EQ(report.columns[0].subtotal, INT32_MIN);
    EXPECT_TRUE(std::isfinite(report.columns[0].width));
    EXPECT_EQ(report.subtotalColumn, INT32_MAX);
    EXPECT_EQ(report.onlySubtotals, 0);
    // A justify value that matches no known alignment falls back to left.
    EXPECT_EQ(ColumnReportAlignment(report.columns[0].justify), DT_LEFT);
}

TEST_F(ColumnReportTest, EachReportHasFontsAndMarginsOfItsOwn) {
    const uint64_t other = Make("CColumnReport");
    CValue mine, theirs;
    ASSERT_TRUE(CObjectRegistry::GetValueByName(m_report, "BodyFont", mine));
    ASSERT_TRUE(CObjectRegistry::GetValueByName(other, "BodyFont", theirs));
    ASSERT_NE(mine.GetFirstHandle(), 0u);
    // Different handles show that the reports do not share one font object, so changing one
    // report's font leaves the other's alone.
    EXPECT_NE(mine.GetFirstHandle(), theirs.GetFirstHandle());
    CValue height;
    ASSERT_TRUE(CObjectRegistry::GetValueByName(mine.GetFirstHandle(), "Height", height));
    EXPECT_EQ(height.GetNumber(), 12);
    // Every side, "left" and "right" too, whose names are also those of text functions.
    SColumnReportData report;
    std::string error;
    CkvObject* pinned = m_registry.Lookup(other);
    SetColumns({Column({"x"})});
    ASSERT_NE(dynamic_cast<CColumnReport*>(pinned), nullptr);
    // SetColumns works on the fixture's own report, so its columns are read back and given to the
    // second one, which needs some before Prepare can succeed.
    CValue columns;
    ASSERT_TRUE(CObjectRegistry::GetValueByName(m_report, "Cols", columns));
    ASSERT_TRUE(CObjectRegistry::SetValueByName(other, "Cols", columns));
    EXPECT_TRUE(dynamic_cast<CColumnReport*>(pinned)->Prepare(report, error));
    CObjectRegistry::Unpin(*pinned);
    for (int side = 0; side < 4; ++side) {
        EXPECT_TRUE(report.margins.has[side]) << side;
        EXPECT_EQ(report.margins.inches[side], 0.5) << side;
    }
    EXPECT_EQ(report.bodyFont.height, 12);
}

TEST(ColumnReportFonts, MissingNamesAndHeightsComeFromTheFontBefore) {
    SColumnReportData report;
    SColumnReportFont body, header, footer;
    // With nothing set, all three fonts end at Arial and 100 tenths of a point, that is 10 points.
    ResolveColumnReportFonts(report, body, header, footer);
    EXPECT_EQ(body.name, "Arial");
    EXPECT_EQ(body.tenthsOfPoint, 100);
    EXPECT_EQ(footer.name, "Arial");
    EXPECT_EQ(footer.tenthsOfPoint, 100);
    // The braces hold whether a name is set, whether a height is set, then the name and the height
    // in points. The header takes "Courier" from the body and its own 20 points as 200 tenths; the
    // footer takes its own name and the header's 200.
    report.bodyFont = {true, false, "Courier", 0};
    report.headerFont = {false, true, "", 20};
    report.footerFont = {true, false, "Times", 0};
    ResolveColumnReportFonts(report, body, header, footer);
    EXPECT_EQ(body.name, "Courier");
    EXPECT_EQ(body.tenthsOfPoint, 100);
    EXPECT_EQ(header.name, "Courier");
    EXPECT_EQ(header.tenthsOfPoint, 200);
    EXPECT_EQ(footer.name, "Times");
    EXPECT_EQ(footer.tenthsOfPoint, 200);
    // 1e30 points times ten exceeds a 32-bit integer, so the height stops at INT32_MAX.
    report.bodyFont = {false, true, "", 1e30};
    ResolveColumnReportFonts(report, body, header, footer);
    EXPECT_EQ(body.tenthsOfPoint, INT32_MAX);
}

TEST_F(ColumnReportTest, PrintFailsWithAMessageOfOursWhenNoPrinterCanBeHad) {
    SetColumns({Column({"x"})});
    // Columns are set and the printer is taken away, so the missing printer is the only reason
    // left for "Print" to fail.
    SetColumnReportPrinter(nullptr);
    Table table;
    std::string error;
    EXPECT_FALSE(Call("Print", table, error));
    EXPECT_EQ(error, CColumnReport::kNoPrinter);
}

} // namespace
