// Local logging sets: the thread's records in ASCII and binary files and in a database
// table, file numbering, header files and splitting, the archive form and the document's
// ownership.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/number_format.h"
#include "core/registry_settings.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "expr/value.h"
#include "logging/local_logging.h"
#include "platform/archive.h"
#include "platform/install_folder.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/odbc_sources.h"

namespace {

constexpr uint32_t kWaitMs = 20000; // only a failing test waits this long

// A file that does not exist reads as an empty string, which the tests use to show that none was
// written. Binary mode keeps the bytes as they are on disk.
std::string ReadFile(const std::string& name) {
    std::ifstream in(GetInstallationFolder() + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only lines closed by '\n' count: "a\nb" gives just "a", so a record cut short is left out.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The part of a record line after its time.
std::string AfterTime(const std::string& line) {
    // Without a comma find() gives npos, and npos + 1 is 0, so the whole line comes back.
    return line.substr(line.find(',') + 1);
}

class LocalLoggingTest : public testing::Test {
protected:
    void SetUp() override {
        m_doc.OnNewDocument();
        // Bare names resolve in "V", whose calculated channels give fixed values.
        m_doc.GetConnectionList().SetDefaultConnection("V");
        AddChannel("Pressure", "12.5");
        // The apostrophe is there for the database test, where it has to be doubled inside an SQL
        // string.
        AddChannel("Valve", "\"it's\"");
        // One channel holding three values; the database test expects a column for each.
        AddChannel("Spec", "{{1, 2, 3}}");
    }
    // The ASSERT_ leaves only this helper, so a missing "V" is reported and the set-up goes on.
    void AddChannel(const std::string& name, const std::string& expression) {
        CConnection* v = nullptr;
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("V", v));
        CVChannel channel;
        channel.Name = name;
        channel.Expression = expression;
        // Logging threads may be reading the connection, so its lock is held while the channel
        // list changes.
        CSingleLock lock(&v->GetLock(), true);
        v->GetChannelList().AddOrUpdateChannel(channel, "V");
    }
    // A set logging the names every 50 ms.
    static std::unique_ptr<CLocalLogging> Logger(const std::function<void(SLocalLoggingSettings&)>& edit) {
        // The set's thread is running as soon as the set is constructed. It writes nothing until
        // it has names, so names, interval and the test's own changes go in with one edit; split
        // up, a first record could go to the default file.
        auto set = std::make_unique<CLocalLogging>();
        set->EditSettings([&](SLocalLoggingSettings& s) {
            s.Interval = "0.05";
            s.ChannelNames = {"Pressure", "Valve"};
            // Called last, so a test can override the interval and names set above.
            edit(s);
        });
        return set;
    }

    // The sets are locals of the test bodies and are destroyed before the document whose channels
    // they read.
    CControlDoc m_doc;
};

TEST_F(LocalLoggingTest, NumberedFilesTakeAHeaderOnlyFirstAndSplitAfterLinesPerFilePlusOne) {
    auto idle = std::make_unique<CLocalLogging>();
    ASSERT_TRUE(idle->WaitForPasses(1, kWaitMs));
    // A wait of 0 ms only looks at the present state. The pass awaited above makes that
    // meaningful: the thread has had its chance to write.
    EXPECT_FALSE(idle->WaitForRecords(1, 0)) << "a new set has no names";
    EXPECT_TRUE(idle->IsThreadRunning());
    idle.reset();

    // The last file number is kept in the registry under "LL" and the file name. With 11 stored,
    // the first file is number 12.
    SetRegistryNumber(11, "LLSplit", "");
    auto set = Logger([](SLocalLoggingSettings& s) {
        s.FileName = "Split";
        s.LinesPerFile = 2;
    });
    // LinesPerFile = 2 puts three records in a file, so the fourth is the first one sure to be in
    // Split13.
    ASSERT_TRUE(set->WaitForRecords(4, kWaitMs));
    // Destroying the set ends its thread and closes its files, so what is read below no longer
    // changes.
    set.reset();
    EXPECT_EQ(ReadFile("Split12.dat.txt"), "Time,Pressure,Valve\n");
    const std::vector<std::string> first = Lines(ReadFile("Split12.dat"));
    ASSERT_EQ(first.size(), 3u);
    for (const std::string& line : first)
        EXPECT_EQ(AfterTime(line), "12.5,it's");
    // In "….123,Pressure" style lines the point stands four places before the comma: three digits
    // and the point itself.
    EXPECT_EQ(first[0].find('.'), first[0].find(',') - 4) << "three decimals: " << first[0];
    EXPECT_FALSE(Lines(ReadFile("Split13.dat")).empty());
    EXPECT_EQ(ReadFile("Split13.dat.txt"), "") << "no header for later files";
    // At least 13, because the thread may have written more records, and so begun more files,
    // before it was stopped.
    EXPECT_GE(GetRegistryNumber("LLSplit", 0, ""), 13);

    // Lines per file 0 with splitting writes nothing.
    auto none = Logger([](SLocalLoggingSettings& s) {
        s.FileName = "None";
        s.LinesPerFile = 0;
    });
    ASSERT_TRUE(none->WaitForPasses(1, kWaitMs));
    EXPECT_FALSE(none->WaitForRecords(1, 0));
}

TEST_F(LocalLoggingTest, UnsplitFilesClosedAfterEveryWriteAndBinaryRecords) {
    auto set = Logger([](SLocalLoggingSettings& s) {
        s.FileName = "plain.log";
        s.SplitFiles = 0;
        s.CloseAfterWrite = 1;
        // Asks for the number to be kept, yet without splitting there is none to keep, as the
        // registry check below shows.
        s.KeepFileNumber = 1;
    });
    ASSERT_TRUE(set->WaitForRecords(3, kWaitMs));
    set.reset();
    EXPECT_GE(Lines(ReadFile("plain.log")).size(), 3u);
    EXPECT_EQ(ReadFile("plain.log.txt"), "Time,Pressure,Valve\n");
    // -1 is the default handed in, returned because no such entry exists.
    EXPECT_EQ(GetRegistryNumber("LLplain.log", -1, ""), -1) << "unsplit files store no number";

    auto binary = Logger([](SLocalLoggingSettings& s) {
        s.FileName = GetInstallationFolder() + "binary.dat"; // an absolute name
        s.SplitFiles = 0;
        s.LoggingMethod = "Binary File";
        // The second name resolves to nothing, to show what a binary record holds in its place.
        s.ChannelNames = {"Pressure", "NoSuchName"};
    });
    ASSERT_TRUE(binary->WaitForRecords(2, kWaitMs));
    binary.reset();
    const std::string bytes = ReadFile("binary.dat");
    ASSERT_GE(bytes.size(), 48u);
    // A record is three doubles of 8 bytes, the time and two values, so 24 bytes; a remainder
    // would mean a record written in part.
    ASSERT_EQ(bytes.size() % 24, 0u);
    double record[3];
    // Copied out because the string's bytes need not be aligned for a double.
    std::memcpy(record, bytes.data(), sizeof record);
    // The time is in seconds since 1970, which passed 1e9 in 2001.
    EXPECT_GT(record[0], 1e9);
    EXPECT_EQ(record[1], 12.5);
    // A value that cannot be had is stored as 1e308, so records keep their fixed size.
    EXPECT_EQ(record[2], 1e308);
}

TEST_F(LocalLoggingTest, AChangedFileNameExpressionStartsANewFileWithItsHeader) {
    SetRegistryNumber(0, "LLNamed", "");
    auto set = Logger([](SLocalLoggingSettings& s) {
        s.FileName = "Named";
        s.UseFileNameExpression = 1;
        // The inner quotes are part of the expression: it is a string literal that evaluates to
        // FA. Without them FA would be looked up as a name.
        s.FileNameExpression = "\"FA\"";
    });
    ASSERT_TRUE(set->WaitForRecords(1, kWaitMs));
    set->EditSettings([](SLocalLoggingSettings& s) { s.FileNameExpression = "\"FB\""; });
    ASSERT_TRUE(set->WaitForRecords(4, kWaitMs));
    // An expression that does not evaluate gives the name "Untitled".
    set->EditSettings([](SLocalLoggingSettings& s) { s.FileNameExpression = "1 +"; });
    ASSERT_TRUE(set->WaitForRecords(8, kWaitMs));
    set.reset();
    EXPECT_FALSE(ReadFile("FA1.dat").empty());
    // The number runs on through the changes of name, 1, 2, 3, though the base name changes each
    // time. A new name gets a header file of its own, unlike the next file of a split.
    EXPECT_EQ(ReadFile("FB2.dat.txt"), "Time,Pressure,Valve\n");
    EXPECT_FALSE(ReadFile("FB2.dat").empty());
    EXPECT_FALSE(ReadFile("Untitled3.dat").empty());
}

TEST(LocalLogging, IntervalsBelowAFiftiethAndFailuresGiveOneSecond) {
    const struct {
        bool evaluated;
        double seconds;
        double want;
    } cases[] = {{true, 0.01, 1},    {true, -5, 1},   {false, 3, 1}, {true, 1e308 * 10, 1e308 * 10},
                 {true, 0.05, 0.05}, {true, 2.5, 2.5}};
    for (const auto& c : cases)
        EXPECT_EQ(CLocalLogging::EffectiveInterval(c.evaluated, c.seconds), c.want) << c.seconds;
    // A NaN gives one second although the expression evaluated.
    EXPECT_EQ(CLocalLogging::EffectiveInterval(true, std::nan("")), 1);
    EXPECT_EQ(CLocalLogging::DataFileName("LogFile", 12, true), "LogFile12.dat");
    // Without splitting the name is used as it stands, with neither number nor ".dat".
    EXPECT_EQ(CLocalLogging::DataFileName("LogFile", 12, false), "LogFile");
}

// The statements are built as plain text, so this needs no database. A column's type follows the
// value at hand: DOUBLE for a number, TEXT for a string.
TEST(LocalLogging, DatabaseStatements) {
    CValue pressure;
    pressure.SetNumber(12.5);
    CValue valve;
    valve.SetString("Open");
    CValue quoted;
    quoted.SetString("it's");
    std::string create;
    std::string insert;
    CLocalLogging::DatabaseStatements("LogFile", {{"Pressure", &pressure}, {"Valve", &valve}}, 1700000000,
                                      create, insert);
    EXPECT_EQ(create, "CREATE TABLE LogFile (TheDate DATE, TheTime DOUBLE,Pressure DOUBLE,Valve TEXT);");
    // The one moment goes in twice: as a date number from TimeToDate and as plain seconds.
    EXPECT_EQ(insert, "INSERT INTO LogFile (TheDate, TheTime,Pressure,Valve) VALUES (" +
                          FormatNumber(TimeToDate(1700000000)) + " ," + FormatNumber(1700000000) +
                          ",12.5,'Open');");
    // A null value stands for a name that gave nothing: its column is TEXT and it is inserted as
    // 'NaN'. The blank in "a b" is not allowed in a column name, so MakeValidName changes it.
    CLocalLogging::DatabaseStatements("T", {{"a b", nullptr}, {"Q", &quoted}}, 0, create, insert);
    EXPECT_EQ(create,
              "CREATE TABLE T (TheDate DATE, TheTime DOUBLE," + MakeValidName("a b") + " TEXT,Q TEXT);");
    EXPECT_NE(insert.find(",'NaN','it''s');"), std::string::npos) << insert;
}

TEST_F(LocalLoggingTest, DatabaseRecordsCreateTheTableAndInsert) {
    COdbcSources sources;
    std::string why;
    // Where the SQLite source cannot be set up the test is skipped, not failed.
    if (!sources.AddSQLite("LocalLog", why)) GTEST_SKIP() << why;
    auto set = Logger([](SLocalLoggingSettings& s) {
        s.LoggingMethod = "Database";
        // For a database set FileName is the table and DataSource the ODBC source.
        s.FileName = "LogFile";
        s.DataSource = "LocalLog";
        s.ChannelNames = {"Pressure", "Valve", "Spec"};
    });
    ASSERT_TRUE(set->WaitForRecords(2, kWaitMs));
    set.reset();
    const auto rows = QueryOdbc("LocalLog", "SELECT Pressure, Valve, Spec0, Spec1, Spec2 FROM LogFile");
    ASSERT_GE(rows.size(), 2u);
    // The query gives no order, but the channels are constant, so any row would match. Spec has
    // become Spec0 to Spec2.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"12.5", "it's", "1.0", "2.0", "3.0"}));
}

TEST(LocalLogging, ArchiveFormAndOlderVersions) {
    CLocalLogging set;
    set.EditSettings([](SLocalLoggingSettings& s) {
        s.ChannelNames = {"A", "B"};
        s.DataSource = "DS";
    });
    CArchive ar;
    set.Serialize(ar);
    const Bytes bytes = ar.TakeBytes();
    // Pins the stored form field by field: version, the settings, then a 16-bit count with the
    // names. Apart from the names and "DS" these are the defaults. A change of order or width here
    // would make saved documents unreadable.
    const Bytes want = CBytes()
                           .U32(4)
                           .Text("LogFile")
                           .U32(0x3F800000) // 1.0f
                           .U32(3600)
                           .Text("ASCII File")
                           .U32(0)
                           .U32(0)
                           .Text("1")
                           .Text("1")
                           .Text("DS")
                           .Text("")
                           .U32(0)
                           .U32(1)
                           .U16(2)
                           .Text("A")
                           .Text("B");
    EXPECT_EQ(bytes, want);

    // Version 3 of a database set: the table and the data source change places.
    CLocalLogging old;
    // Laid out like version 4, but for the Database method the first text is the data source and
    // the later one the table; reading swaps them.
    CArchive in(CBytes()
                    .U32(3)
                    .Text("Source")
                    .U32(0x3F800000)
                    .U32(10)
                    .Text("Database")
                    .U32(1)
                    .U32(0)
                    .Text("c")
                    .Text("2")
                    .Text("Table")
                    .Text("x")
                    .U32(1)
                    .U32(0)
                    .U16(0));
    old.Serialize(in);
    SLocalLoggingSettings s = old.GetSettings();
    EXPECT_EQ(s.FileName, "Table");
    EXPECT_EQ(s.DataSource, "Source");
    EXPECT_EQ(s.UseFileNameExpression, 1);
    // Version 1: no data source and no expression fields.
    CArchive v1(CBytes()
                    .U32(1)
                    .Text("F")
                    .U32(0x3F800000)
                    .U32(5)
                    .Text("Binary File")
                    .U32(0)
                    .U32(1)
                    .Text("c")
                    .Text("i")
                    .U16(1)
                    .Text("N"));
    // Read into the same object on purpose, so that whatever version 1 does not set still shows
    // the values from version 3.
    old.Serialize(v1);
    s = old.GetSettings();
    EXPECT_EQ(s.ChannelNames, std::vector<std::string>{"N"});
    EXPECT_EQ(s.SplitFiles, 1);
    // Version 3 had set this to 1; reading version 1 turns it off.
    EXPECT_EQ(s.UseFileNameExpression, 0);
    // The display text is file name, data source and file name expression run together: "F" from
    // this read, "Source" and "x" left from the one before.
    EXPECT_EQ(old.GetDisplayText(), "FSourcex") << "fields a version lacks stay as they were";
}

TEST_F(LocalLoggingTest, AFileThatCannotBeOpenedEndsTheThreadWithAnAlert) {
    // Empties the queue of alerts from earlier tests, so the count below is this set's alone.
    DrainAlertQueue();
    auto set = Logger([](SLocalLoggingSettings& s) { s.FileName = "/nonexistent-folder/x"; });
    EXPECT_FALSE(set->WaitForRecords(1, kWaitMs));
    EXPECT_FALSE(set->IsThreadRunning());
    const auto alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    // rfind with position 0 can match only at the start, so this compares the beginning and leaves
    // the rest of the message open.
    EXPECT_EQ(alerts[0].text.rfind("Unable to open local logging data storage file:/nonexistent-folder/x", 0),
              0u)
        << alerts[0].text;
}

TEST(LocalLogging, TheDocumentFileKeepsItsSets) {
    const std::string path = GetInstallationFolder() + "local_logging.ctl";
    {
        CControlDoc doc;
        doc.OnNewDocument();
        for (const char* name : {"Tank", "Pump"}) {
            auto set = std::make_unique<CLocalLogging>();
            set->EditSettings([&](SLocalLoggingSettings& s) {
                s.FileName = name;
                s.Condition = "0"; // nothing is written while the test runs
                s.ChannelNames = {"Level", "V.Flow"};
            });
            // The document takes ownership, so the settings are made before the set is handed
            // over.
            doc.AddLocalLogging(std::move(set));
        }
        ASSERT_TRUE(doc.OnSaveDocument(path));
    }
    CControlDoc doc;
    std::string error;
    ASSERT_TRUE(doc.OnOpenDocument(path, &error)) << error;
    // The sets come back in the order in which they were added.
    EXPECT_EQ(doc.GetLocalLoggingNames(), (std::vector<std::string>{"Tank", "Pump"}));
    SLocalLoggingSettings read;
    // The document lends the set only for the length of the call, so the settings are copied out
    // and checked afterwards.
    ASSERT_TRUE(doc.WithLocalLogging("Pump", [&](CLocalLogging& set) { read = set.GetSettings(); }));
    EXPECT_EQ(read.Condition, "0");
    EXPECT_EQ(read.ChannelNames, (std::vector<std::string>{"Level", "V.Flow"}));

    // A new document drops them; reading the file again brings them back.
    doc.OnNewDocument();
    EXPECT_TRUE(doc.GetLocalLoggingNames().empty());
    ASSERT_TRUE(doc.OnOpenDocument(path, &error)) << error;
    // Two and not four: reading the same file again does not add to what an earlier read left.
    EXPECT_EQ(doc.GetLocalLoggingNames().size(), 2u);
}

TEST(LocalLogging, TheDocumentDeletesSetsByDisplayText) {
    CControlDoc doc;
    for (const char* name : {"One", "Two", "one"}) {
        auto set = std::make_unique<CLocalLogging>();
        set->EditSettings([&](SLocalLoggingSettings& s) { s.FileName = name; });
        doc.AddLocalLogging(std::move(set));
    }
    // The text matches without regard to case, and only the first match goes: "One" is deleted and
    // "one" stays. With no data source or expression, the display text is just the file name.
    EXPECT_TRUE(doc.DeleteLocalLogging("ONE"));
    EXPECT_FALSE(doc.DeleteLocalLogging("Three"));
    EXPECT_EQ(doc.GetLocalLoggingNames(), (std::vector<std::string>{"Two", "one"}));
    doc.OnNewDocument();
    EXPECT_TRUE(doc.GetLocalLoggingNames().empty());
}

} // namespace
