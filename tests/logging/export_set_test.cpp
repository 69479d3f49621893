// Export sets and their list: the expression functions, what one run builds and writes,
// runs on the export thread, the list's archive forms and starts by name.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "core/number_format.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "logging/export_list.h"
#include "logging/export_set.h"
#include "platform/archive.h"
#include "platform/install_folder.h"
#include "tests/logging/logging_fixture.h"

namespace {

// Pairs each expression's name with its number of significant figures, in list order.
std::vector<std::pair<std::string, int32_t>> Entries(CExport& set) {
    return set.GetChannels();
}

TEST(ExportSet, ExpressionFunctionsAndTheMembersItDropped) {
    CExport set;
    ASSERT_TRUE(Call(set, "AddExpression(\"DATA\", \"1\")"));
    ASSERT_TRUE(Call(set, "AddExpression(\"Other\", \"2\", 3.9)"));
    // Names match without regard to case: "Data" replaces "DATA" and goes to the end of the list,
    // behind "Other". The figures given as 3.9 above are cut to 3, not rounded to 4.
    ASSERT_TRUE(Call(set, "AddExpression(\"Data\", \"MyData * 3\", 3)"));
    EXPECT_EQ(Entries(set), (std::vector<std::pair<std::string, int32_t>>{{"Other", 3}, {"Data", 3}}));
    EXPECT_EQ(set.GetCore()->Channels.back()->Expression, "MyData * 3");
    ASSERT_TRUE(Call(set, "AddExpression(\"Six\", \"4\")"));
    // Six figures is what an expression gets when the third argument is left out.
    EXPECT_EQ(Entries(set).back().second, 6);

    std::string error;
    EXPECT_FALSE(Call(set, "AddExpression(\"Only\")", nullptr, &error));
    EXPECT_EQ(error, "Invalid Parameter Specified");
    EXPECT_FALSE(Call(set, "RemoveExpression()"));
    // Removing a name that is not in the list succeeds and changes nothing; only the missing
    // argument above is an error.
    EXPECT_TRUE(Call(set, "RemoveExpression(\"Absent\")"));
    EXPECT_EQ(Entries(set).size(), 3u);
    EXPECT_TRUE(Call(set, "RemoveExpression(\"six\")"));
    EXPECT_EQ(Entries(set).size(), 2u);
    EXPECT_TRUE(Call(set, "ClearExpressionList()"));
    EXPECT_TRUE(Entries(set).empty());

    for (const char* dropped : {"AutoStart", "AddChannel(\"A\")", "AddValue(\"A\", 1)", "ClearChannelList()"})
        EXPECT_FALSE(Call(set, dropped)) << dropped;
    EXPECT_TRUE(Call(set, "OverwriteExisting"));
    CChannelSpecifier spec;
    spec.SetText("AddExpression");
    std::string help;
    ASSERT_TRUE(set.GetMemberHelp(spec, help));
    // Compared character for character, so any change to the help's wording has to be made here as
    // well.
    EXPECT_EQ(
        help,
        "AddExpression(Name, Expression, [sigfigs])\n  Ads the given expression to the list of expressions "
        "to export.\nExport.MyExport.AddExpression(\"Data\",\"MyData * 3\", 3)");

    const SLoggingSettings s = set.GetSettings();
    EXPECT_EQ(s.RefreshRate, 0);
    EXPECT_EQ(s.RestartOnError, 0);
    EXPECT_EQ(s.AutoSplit, 0);
    // An export set shares the settings struct with CLogging but is not of its runtime class, so
    // code that tests for CLogging passes it by.
    EXPECT_FALSE(set.IsKindOf(KV_RUNTIME_CLASS(CLogging)));
}

class ExportRunTest : public testing::Test {
protected:
    void SetUp() override {
        m_set.EditSettings([](SLoggingSettings& s) {
            s.ExcelTime = 0;
            s.LoggingMethod = "rows only";
        });
        // The sink runs on whichever thread does the export, so it takes the lock before it
        // touches m_rows and wakes WaitForRuns afterwards.
        m_set.SetRowSinkForTesting([this](const SLoggingRows& rows) {
            std::lock_guard guard(m_lock);
            m_rows.push_back(rows);
            m_ran.notify_all();
        });
    }
    // m_rows, m_ran and m_lock are declared after m_set and so are destroyed before it. The export
    // thread has to end here, or the sink could use them when they are gone.
    void TearDown() override { m_set.StopThreads(); }

    // One run on this thread; the rows it handed to the writer, if any.
    bool RunOnce() {
        // DoExport is called directly, without Start(), so the running mark is set by hand. The
        // run clears it itself, which the check after it confirms.
        m_set.GetCore()->Running.store(1);
        std::string error;
        EXPECT_TRUE(CExport::DoExport(*m_set.GetCore(), error)) << error;
        EXPECT_FALSE(m_set.IsRunning());
        // True if any run since the last clear gave rows, so a test that expects none clears
        // m_rows first. No lock is needed: the sink was called on this thread.
        return !m_rows.empty();
    }
    // `count` is the total in m_rows, not the runs since the call. The condition is tested before
    // waiting, so a run that finished earlier is not missed.
    bool WaitForRuns(size_t count) {
        std::unique_lock guard(m_lock);
        return m_ran.wait_for(guard, std::chrono::seconds(20), [&] { return m_rows.size() >= count; });
    }

    CControlDoc m_doc;
    CExport m_set;
    std::mutex m_lock;
    std::condition_variable m_ran;
    std::vector<SLoggingRows> m_rows;
};

TEST_F(ExportRunTest, UntimedValuesGiveOneFixedIntervalRowAndNoAlignedRow) {
    ASSERT_TRUE(Call(m_set, "AddExpression(\"Two\", \"1 + 1\", 3)"));
    ASSERT_TRUE(Call(m_set, "AddExpression(\"Bad\", \"1 +\")"));
    EXPECT_FALSE(RunOnce()) << "aligned rows need times";

    // With LoggingAllValues on, rows are lined up by the values' times, and constants have none.
    // Turned off, the same expressions give one row.
    m_set.EditSettings([](SLoggingSettings& s) { s.LoggingAllValues = 0; });
    ASSERT_TRUE(RunOnce());
    const SLoggingRows& rows = m_rows[0];
    EXPECT_EQ(rows.Names, (std::vector<std::string>{"TheTime", "Two", "Bad"}));
    ASSERT_EQ(rows.RowCount(), 1u);
    EXPECT_EQ(rows.Kinds[0], kCellTime);
    EXPECT_EQ(rows.Values[1], 2);
    EXPECT_EQ(rows.Figures[1], 3);
    // Equality can hold here only because GetNaN() is an ordinary number used as a marker; a real
    // NaN is not equal even to itself.
    EXPECT_EQ(rows.Values[2], GetNaN()) << "a failing expression is one empty cell";

    // Without expressions nothing is built, and the set still stops.
    m_rows.clear();
    ASSERT_TRUE(Call(m_set, "ClearExpressionList()"));
    EXPECT_FALSE(RunOnce());
}

TEST_F(ExportRunTest, StartsRunOnTheExportThreadAndAppendUnlessOverwriting) {
    const std::string name = "export_runs.csv";
    const std::string path = GetInstallationFolder() + name;
    m_set.EditSettings([&](SLoggingSettings& s) {
        s.LoggingMethod = "ASCII Delimited";
        s.LoggingAllValues = 0;
        s.FileName = name;
        s.Delimiter = ",";
    });
    ASSERT_TRUE(Call(m_set, "AddExpression(\"Two\", \"2\")"));
    // Reads the file afresh at each call. The cut at '\r' takes off a carriage return; a line
    // without one is kept whole, since find() then gives npos.
    const auto lines = [&] {
        std::ifstream in(path);
        std::vector<std::string> read;
        for (std::string line; std::getline(in, line);)
            read.push_back(line.substr(0, line.find('\r')));
        return read;
    };
    // A run ends by stopping the set; ending the thread waits for the run in progress.
    const auto run = [&](size_t count) {
        // An ASSERT_ in a lambda leaves only the lambda, so the test goes on after a failed start.
        ASSERT_TRUE(Call(m_set, "Start()"));
        ASSERT_TRUE(WaitForRuns(count));
        m_set.StopThreads();
        EXPECT_FALSE(m_set.IsRunning());
    };
    run(1);
    run(2);
    ASSERT_EQ(lines().size(), 3u) << "a header, then one row a run";
    EXPECT_EQ(lines()[0], "TheTime,Two");
    m_set.EditSettings([](SLoggingSettings& s) { s.OverwriteExisting = 1; });
    run(3);
    // The third run replaces the file: one header and its own row, where appending would have
    // given four lines.
    EXPECT_EQ(lines().size(), 2u);
}

TEST(ExportList, ArchiveFormsAndStartsOnlyOnTheLocalConnection) {
    CControlDoc doc;
    CExportList list;
    ASSERT_TRUE(list.AddSet("Out"));
    // Set names are unique without regard to case.
    EXPECT_FALSE(list.AddSet("out"));
    ASSERT_TRUE(Call(list, "Out.AddExpression(\"Data\", \"3\")"));

    const Bytes stored = Store(list);
    // Numbers are stored low byte first: version 2, then 1 for the single set.
    EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + 8),
              (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0}));
    // The closing word of version 2, always zero here.
    EXPECT_EQ(std::vector<uint8_t>(stored.end() - 4, stored.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
    CExportList copy;
    // A set already in the list has to be gone after loading, not joined by the loaded one.
    copy.AddSet("Gone");
    Load(copy, stored);
    ASSERT_EQ(copy.GetSetCount(), 1u);
    // The list hands out base pointers; the cast shows that loading created export sets.
    EXPECT_NE(dynamic_cast<CExport*>(copy.FindSet("Out")), nullptr);
    EXPECT_EQ(copy.FindSet("Out")->GetChannels().size(), 1u);

    // Version 1 has no reserved word.
    Bytes version1 = stored;
    version1[0] = 1;
    version1.resize(version1.size() - 4);
    Load(copy, version1);
    EXPECT_EQ(copy.GetSetCount(), 1u);
    // A failed read empties the list and passes the error on.
    Bytes cut(stored.begin(), stored.end() - 6);
    CArchive ar(cut);
    EXPECT_ANY_THROW(copy.Serialize(ar));
    EXPECT_EQ(copy.GetSetCount(), 0u);
    // A failed store passes the error on and keeps the sets.
    struct SFailingStream : CArchiveStream {
        size_t Read(void*, size_t) override { return 0; }
        void Write(const void*, size_t) override { throw std::runtime_error("disk full"); }
    } failing;
    // Flush belongs in the block because an archive may hold its bytes back until then, and the
    // stream fails only when it is written to.
    EXPECT_ANY_THROW({
        CArchive out(failing, CArchive::store);
        list.Serialize(out);
        out.Flush();
    });
    ASSERT_EQ(list.GetSetCount(), 1u);
    EXPECT_EQ(list.FindSet("Out")->GetChannels().size(), 1u);

    CConnection peer;
    peer.SetName("Peer");
    list.StartSet("Out", &peer);
    EXPECT_FALSE(list.FindSet("Out")->IsRunning());
    CConnection local;
    local.SetName("Local");
    list.FindSet("Out")->EditSettings([](SLoggingSettings& s) { s.LoggingMethod = "none"; });
    // The trailing blank in the name does not keep the set from being found.
    list.StartSet("Out ", &local);
    // The run may or may not be over by now. Halving drops the last bit, so 24 and 25 both give 12
    // and the check does not depend on timing.
    EXPECT_EQ(list.FindSet("Out")->GetStateImage() / 2, 12) << "24 running, 25 stopped";
    list.StopAll();
    EXPECT_FALSE(list.FindSet("Out")->IsRunning());
}

} // namespace
