// Reading delimited text files into channels of "V": the preview table and the import.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "logging/text_import.h"
#include "platform/install_folder.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

// Every test gets a new document, and with it a connection "V" without the channels of earlier
// tests.
class TextImportTest : public testing::Test {
protected:
    void SetUp() override { m_doc.OnNewDocument(); }

    // All texts go to one path, so a later call replaces the file of an earlier one. The temporary
    // stream is destroyed at the end of its statement, which writes the text out before the path
    // is returned; binary mode leaves "\r\n" as given.
    std::string File(const std::string& text) {
        const std::string path = GetInstallationFolder() + "import.txt";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    CConnection& V() {
        CConnection* v = nullptr;
        EXPECT_TRUE(m_doc.GetConnectionList().FindConnection("V", v));
        return *v;
    }
    // The channel's history from row 0; empty when there is no channel.
    std::vector<double> Column(const std::string& name) {
        CVChannel channel;
        std::vector<double> values;
        if (!V().CopyChannelByName(name, channel)) return values;
        for (uint32_t row = 0; row < channel.History.GetRows(); ++row) {
            double number = 0;
            channel.History.GetNumberAt(number, row, 0, 0);
            values.push_back(number);
        }
        return values;
    }
    // Also expects an empty error text, so it suits only imports that should succeed; failures
    // call ImportTextFile directly.
    bool Import(const std::string& text, STextImportOptions options, const std::vector<std::string>& names) {
        std::string error;
        const bool ok = ImportTextFile(File(text), options, names, error);
        EXPECT_EQ(error, "");
        return ok;
    }

    CControlDoc m_doc;
};

TEST_F(TextImportTest, PreviewShowsNamesRowDataRowsAndFillsShortLines) {
    // The options are the delimiter, whether a names line comes first, and how many lines to skip
    // before it. Without a names line the top row of the table is blank. An empty field between
    // delimiters shows as " ", a field past the line's end as "NaN", and rows past the end of the
    // file as empty cells.
    const struct {
        const char* text;
        STextImportOptions options;
        Table top; // the first rows of the table
    } cases[] = {
        {"Time,Temp\n1,20.5\n2,21.0\n",
         {",", true, 0},
         {{"Time", "Temp"}, {"1", "20.5"}, {"2", "21.0"}, {"", ""}}},
        {"Time,Temp\n1,20.5\n", {",", false, 0}, {{"", ""}, {"Time", "Temp"}, {"1", "20.5"}}},
        {"skip\nskip\nA\tB\n1\t\t3\r\n", {" tab ", true, 2}, {{"A", "B", ""}, {"1", " ", "3"}, {"", "", ""}}},
        {"a;;b\n1;2\n", {";;", true, 0}, {{"a", " ", "b"}, {"1", "2", "NaN"}}},
    };
    for (const auto& c : cases) {
        Table table;
        std::string error;
        ASSERT_TRUE(PreviewTextFile(File(c.text), c.options, table, error)) << error;
        // The table has 31 rows however short the file is: one for the names and 30 for data. Only
        // the first rows are then compared.
        ASSERT_EQ(table.size(), 31u) << c.text;
        EXPECT_EQ(Table(table.begin(), table.begin() + static_cast<long>(c.top.size())), c.top) << c.text;
    }
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += std::to_string(i) + "\n";
    Table table;
    std::string error;
    ASSERT_TRUE(PreviewTextFile(File(many), {",", true, 0}, table, error));
    EXPECT_EQ(table[30][0], "30") << "31 lines at most";
}

TEST_F(TextImportTest, PreviewCellsAreTheFieldsOfEachLineOnceSplit) {
    // Each row holds the line's fields as ExtractField gives them, up to the widest line,
    // "NaN" past a short line's end: carriage returns, empty fields, a trailing delimiter
    // and a line of thousands of fields.
    std::string wide;
    // Every seventh number is followed by two delimiters, which puts empty fields among the 3000
    // numbers, and the line ends in a delimiter.
    for (int i = 0; i < 3000; ++i) wide += std::to_string(i) + (i % 7 ? "," : ",,");
    const std::vector<std::string> lines = {"a,b,", "\r,x", "a\r,b\r", ",,", "", "x", wide, "1,2"};
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    size_t columns = 1;
    // The expected table grows from one column as wider lines are met, in the order of the lines.
    Table expected(31, std::vector<std::string>(1));
    for (size_t row = 0; row < lines.size(); ++row)
        for (int n = 0;; ++n) {
            std::string field = ExtractField(lines[row], n, ",");
            const size_t k = static_cast<size_t>(n);
            // An empty field ends the line only past the widest line so far. Inside that width it
            // becomes "NaN" below, so the scan goes on to the last known column.
            if (field.empty() && k >= columns) break;
            if (k >= columns) {
                columns = k + 1;
                // Widening adds empty cells to all rows. Rows already scanned therefore keep "" in
                // the new columns, while the later line "1,2" gets "NaN" up to the full width.
                for (auto& cells : expected) cells.resize(columns);
            }
            expected[row][k] = field.empty() ? "NaN" : field;
        }
    Table table;
    std::string error;
    ASSERT_TRUE(PreviewTextFile(File(text), {",", false, 0}, table, error)) << error;
    expected.insert(expected.begin(), std::vector<std::string>(columns)); // the names row stays empty
    // Inserting the blank names row made 32 rows; dropping the last empty one restores 31.
    expected.pop_back();
    EXPECT_EQ(table, expected);
}

TEST_F(TextImportTest, ColumnsBecomeChannelsOfV) {
    ASSERT_TRUE(Import("Time,Temp\n1,20.5\n2,21.0\n", {",", true, 0}, {"Time", "Temp"}));
    EXPECT_EQ(Column("Time"), (std::vector<double>{1, 2}));
    EXPECT_EQ(Column("Temp"), (std::vector<double>{20.5, 21.0}));

    // Letters, blanks and empty cells; extra columns; a trailing delimiter; an empty line.
    const double nan = 1e308;
    // Column A gets "1.5E3", an empty cell and the empty line, all three unreadable. The cells
    // beyond the two names go to "extracolumn" and its numbered followers. Each channel grows on
    // its own: the 5 from the second line is row 0 of "extracolumn2", and the trailing delimiter
    // yields "extracolumn3".
    ASSERT_TRUE(Import("1.5E3\t 12 \tx\n\t3\t4\t5\t\n\n", {"TAB", false, 0}, {"A", "B"}));
    EXPECT_EQ(Column("A"), (std::vector<double>{nan, nan, nan}));
    EXPECT_EQ(Column("B"), (std::vector<double>{12, 3}));
    EXPECT_EQ(Column("extracolumn"), (std::vector<double>{nan, 4}));
    EXPECT_EQ(Column("extracolumn2"), (std::vector<double>{5}));
    EXPECT_EQ(Column("extracolumn3"), (std::vector<double>{nan}));

    // Skipped rows, then the names line; no name, no channel.
    ASSERT_TRUE(Import("x\ny\nP,Q\n7,8\n", {",", true, 2}, {"P", " "}));
    EXPECT_EQ(Column("P"), (std::vector<double>{7}));
    EXPECT_TRUE(Column(" ").empty());
}

TEST_F(TextImportTest, AnExistingChannelKeepsItsSettingsAndGainsTheValues) {
    CVChannel channel;
    channel.Name = "Temp";
    channel.strNotes = "kept";
    {
        // Found before its lock is taken: finding takes the document lock, which comes
        // before a connection's.
        CConnection& v = V();
        // The lock lasts only to the end of this block, so it is released before the import below
        // looks for the connection itself.
        CSingleLock lock(&v.GetLock(), true);
        v.GetChannelList().AddOrUpdateChannel(channel, "V");
    }
    ASSERT_TRUE(Import("Temp\n5\n6\n", {",", true, 0}, {"Temp"}));
    CVChannel stored;
    ASSERT_TRUE(V().CopyChannelByName("Temp", stored));
    // The notes survive because the import adds values to the channel it finds instead of putting
    // a new one in its place.
    EXPECT_EQ(stored.strNotes, "kept");
    EXPECT_EQ(Column("Temp"), (std::vector<double>{5, 6}));
}

TEST_F(TextImportTest, FailuresToOpenNameTheReason) {
    std::string error;
    Table table;
    EXPECT_FALSE(ImportTextFile(GetInstallationFolder() + "missing.txt", {}, {"A"}, error));
    EXPECT_EQ(error, "There was an error trying to open the file:File Not Found");
    EXPECT_FALSE(PreviewTextFile(GetInstallationFolder() + "missing.txt", {}, table, error));
    EXPECT_EQ(error, "There was an error trying to open the file:File Not Found");

    const std::string path = File("1\n");
    const int holder = ::open(path.c_str(), O_RDONLY);
    // A flock lock belongs to the open file description, so it also blocks a second open within
    // the same process. An exclusive lock is allowed on a descriptor opened for reading.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_FALSE(ImportTextFile(path, {}, {"Held"}, error));
    EXPECT_EQ(error, "There was an error trying to open the file:Sharing Violation");
    ::close(holder);
    // A file that could not be opened leaves no empty channel behind.
    EXPECT_TRUE(Column("Held").empty());
}

} // namespace
