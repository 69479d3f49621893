// The alarm log: its line and statement, the file in the installation folder (kept, never
// truncated; a write that fails is said and the file opened again), and real data sources
// through the driver manager (SQLite, and a PostgreSQL server started for the test).
#include <unistd.h>

#include <climits>

#include "core/alert.h"
#include "core/clock.h"
#include "tests/alarms/alarm_fixture.h"
#include "tests/support/odbc_sources.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

TEST(AlarmLogFormat, LineAndStatement) {
    const SAlarmRecord record{1700000000.12345, "Hot", "dry, it's hot", 3, "A"};
    EXPECT_EQ(FormatAlarmLogLine(record), "1700000000.123,Hot,dry, it's hot,3,A\n");
    char date[64];
    std::snprintf(date, sizeof date, "%f", TimeToDate(record.time));
    EXPECT_EQ(FormatAlarmLogInsert(record),
              std::string("INSERT INTO ALARMLOG (TheTime, Name, Description, Priority, Status) VALUES (") + date +
                  ",'Hot','dry, it''s hot',3,'A');");
}

class AlarmLogTest : public AlarmDocFixture {
protected:
    void Log(CAlarmList& list, const char* status = "F") {
        list.LogAlarmEvent(GetClockTime(), "Hot", "it's hot", 4, status);
    }
};

TEST_F(AlarmLogTest, FileTargetsAndTheFolderTheyLieIn) {
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    CAlarmList list;
    Log(list);
    EXPECT_EQ(FileLines(LogPath()).size(), 1u) << "the default target lies in the installation folder";
    char after[PATH_MAX];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after) << "the current directory is never changed";

    // An absolute target; a changed target read from an archive is opened at the next record.
    CTempDir folder;
    CAlarmList settings;
    settings.SetLogTarget(folder.Path() + "own.dat");
    CArchive out;
    settings.Serialize(out);
    CArchive in{out.TakeBytes()};
    list.Serialize(in);
    Log(list, "R");
    Log(list, "A");
    EXPECT_EQ(FileLines(folder.Path() + "own.dat").size(), 2u);
    EXPECT_EQ(FileLines(LogPath()).size(), 1u);

    // An empty target disables the log.
    list.SetLogTarget("");
    Log(list);
    EXPECT_EQ(FileLines(folder.Path() + "own.dat").size(), 2u);
    EXPECT_EQ(Alerts(), std::vector<std::string>{});
}

TEST_F(AlarmLogTest, FailuresAreAlertedAndThePassGoesOn) {
    // A file that cannot be opened: said at every record.
    Alarms().SetLogTarget("no/such/folder/alarms.dat");
    Add(MakeAlarm("First", "Temp>50", "0", 4));
    Add(MakeAlarm("Second", "Temp>50", "0", 4));
    Feed(60);
    EXPECT_EQ(Number("Alarm.FiredCountTotal"), 2) << "both fired although neither was logged";
    std::vector<std::string> alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u) << "one alert per drain for the same text";
    EXPECT_EQ(alerts[0].rfind("C1023 Unable to open alarm logging file: ", 0), 0u) << alerts[0];
    EXPECT_EQ(Alarms().GetReopenLog(), 1);

    // A write that fails (a full device): said, the file closed and opened again next time.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Alarms().SetLogTarget("/dev/full");
    Alarms().AckAllAlarms();
    alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("C1023 Unable to open alarm logging file: ", 0), 0u) << alerts[0];
    EXPECT_NE(alerts[0].find("/dev/full"), std::string::npos) << alerts[0];
    EXPECT_EQ(Alarms().GetReopenLog(), 1);
    EXPECT_EQ(Number("Alarm.First.Acked") + Number("Alarm.Second.Acked"), 2);
}

class AlarmLogOdbcTest : public AlarmLogTest {
protected:
    void UseSource(CAlarmList& list, const std::string& source) {
        list.SetLogToDatabase(1);
        list.SetLogTarget(source);
        list.SetReopenLog(1);
    }
    COdbcSources m_sources;
};

TEST_F(AlarmLogOdbcTest, SQLiteGetsItsTableAtTheFirstRecord) {
    std::string why;
    if (!m_sources.AddSQLite("KvAlarms", why)) GTEST_SKIP() << why;
    CAlarmList list;
    UseSource(list, "KvAlarms");
    Log(list, "F");
    Log(list, "R");
    EXPECT_EQ(Alerts(), std::vector<std::string>{});
    EXPECT_EQ(QueryOdbc("KvAlarms", "SELECT Name, Description, Priority, Status FROM ALARMLOG"),
              (Table{{"Hot", "it's hot", "4", "F"}, {"Hot", "it's hot", "4", "R"}}));
    const Table time = QueryOdbc("KvAlarms", "SELECT TheTime FROM ALARMLOG");
    EXPECT_NEAR(std::stod(time[0][0]), TimeToDate(GetClockTime()), 0.01);
    EXPECT_EQ(QueryOdbc("KvAlarms", "SELECT type FROM pragma_table_info('ALARMLOG')"),
              (Table{{"DATE"}, {"TEXT(100)"}, {"TEXT(255)"}, {"SHORT"}, {"TEXT(1)"}}));
}

TEST_F(AlarmLogOdbcTest, ATableThatCanBeNeitherFilledNorMadeIsAlertedAndTheRecordDropped) {
    std::string why;
    if (!m_sources.AddSQLite("KvAlarmsView", why)) GTEST_SKIP() << why;
    // A view of that name takes no rows, and no table of its name can be made.
    QueryOdbc("KvAlarmsView", "CREATE VIEW ALARMLOG AS SELECT 1 AS One");
    CAlarmList list;
    UseSource(list, "KvAlarmsView");
    for (int i = 0; i < 2; ++i) {
        SetThreadErrorPrefix("Channel Error Timing = 1.00, Offset = 0.00: ");
        Log(list);
        ClearThreadErrorPrefix();
        const std::vector<std::string> alerts = Alerts();
        ASSERT_EQ(alerts.size(), 1u) << testing::PrintToString(alerts);
        EXPECT_EQ(alerts[0].rfind("C1021 Could not create table for alarm logging.  Msg: ", 0), 0u) << alerts[0];
        EXPECT_EQ(list.GetReopenLog(), 0) << "the source stays open";
    }
}

TEST_F(AlarmLogOdbcTest, PostgreSQLTakesRecordsIntoItsOwnTable) {
    std::string why;
    if (!CPostgresServer::Installed(why)) GTEST_SKIP() << why;
    CPostgresServer server;
    ASSERT_TRUE(server.Start(why)) << why;
    server.AddSource(m_sources, "KvAlarmsPg");
    // The table's own CREATE uses types this server refuses: the table is made here.
    QueryOdbc("KvAlarmsPg", "CREATE TABLE ALARMLOG (TheTime DOUBLE PRECISION, Name VARCHAR(100), "
                            "Description VARCHAR(255), Priority SMALLINT, Status VARCHAR(1))");
    CAlarmList list;
    UseSource(list, "KvAlarmsPg");
    Log(list, "A");
    EXPECT_EQ(Alerts(), std::vector<std::string>{});
    EXPECT_EQ(QueryOdbc("KvAlarmsPg", "SELECT Name, Description, Priority, Status FROM ALARMLOG"),
              (Table{{"Hot", "it's hot", "4", "A"}}));
}

TEST_F(AlarmLogOdbcTest, PostgreSQLGetsTheTableInItsOwnTypesAndTheUserIsToldOnce) {
    std::string why;
    if (!CPostgresServer::Installed(why)) GTEST_SKIP() << why;
    CPostgresServer server;
    ASSERT_TRUE(server.Start(why)) << why;
    server.AddSource(m_sources, "KvAlarmsPgTypes");
    CAlarmList list;
    UseSource(list, "KvAlarmsPgTypes");
    // The log runs on the thread of the pass that reports the record, a timing thread
    // here: its prefix stays off the log's alerts.
    SetThreadErrorPrefix("Channel Error Timing = 1.00, Offset = 0.00: ");
    Log(list, "F");
    Log(list, "R");
    ClearThreadErrorPrefix();
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Table ALARMLOG of KvAlarmsPgTypes created with the data source's own "
                                                 "column types: DATE as float8, TEXT(100) as varchar(100), "
                                                 "TEXT(255) as varchar(255), SHORT as int2, TEXT(1) as varchar(1)"});
    EXPECT_EQ(QueryOdbc("KvAlarmsPgTypes", "SELECT Name, Description, Priority, Status FROM ALARMLOG"),
              (Table{{"Hot", "it's hot", "4", "F"}, {"Hot", "it's hot", "4", "R"}}));
    const Table time = QueryOdbc("KvAlarmsPgTypes", "SELECT TheTime FROM ALARMLOG");
    EXPECT_NEAR(std::stod(time[0][0]), TimeToDate(GetClockTime()), 0.01);
}

TEST_F(AlarmLogOdbcTest, AnUnreachableSourceIsAlertedAtEveryRecord) {
    CAlarmList list;
    UseSource(list, "KvNoSuchSource");
    for (int i = 0; i < 2; ++i) {
        Log(list);
        const std::vector<std::string> alerts = Alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].rfind("C1020 Error opening Data Source for alarm logging: ", 0), 0u) << alerts[0];
        EXPECT_NE(alerts[0].find(". Alarm logging will not occur"), std::string::npos) << alerts[0];
        EXPECT_EQ(list.GetReopenLog(), 1);
    }
}

} // namespace
