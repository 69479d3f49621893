// The database writer: its statements as built, and rows going into real databases
// through the driver manager (SQLite, and a PostgreSQL server started for the test):
// a missing table created and the insert retried, the failures and their alerts, the
// connection kept from one cycle to the next.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/number_format.h"
#include "platform/odbc_column_types.h"
#include "tests/logging/logging_fixture.h"
#include "tests/support/odbc_sources.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

class LoggingOdbcTest : public LoggingWritersTest {
protected:
    void SetUp() override {
        LoggingWritersTest::SetUp();
        m_set.EditSettings([](SLoggingSettings& s) {
            s.LoggingMethod = "ODBC Database";
            s.TableName = "Log";
        });
    }
    // Two rows of a time, two numbers and a text, the second row missing a number.
    void SetTwoRows() {
        SetRows({"TheTime", "A", "B", "T"},
                {{1700000000.125, 12, kCellTime, ""}, {1.5, 6, kCellNumber, ""}, {-2, 2, kCellNumber, ""},
                 {kNaN, 0, kCellText, "it's"},
                 {1700000001.5, 12, kCellTime, ""}, {kNaN, 0, kCellNumber, ""}, {3, 0, kCellNumber, ""},
                 {kNaN, 0, kCellText, "two\nlines"}});
    }
    // The one alert the last write posted, which must begin with the prefix.
    static std::string OneAlert(const std::string& prefix) {
        const std::vector<std::string> alerts = AlertTexts();
        EXPECT_EQ(alerts.size(), 1u);
        const std::string text = alerts.empty() ? "" : alerts[0];
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        return text;
    }
    COdbcSources m_sources;
};

TEST_F(LoggingOdbcTest, StatementsAreBuiltFromTheSettingsAndTheFirstRowsKinds) {
    const std::shared_ptr<CLoggingCore>& core = m_set.GetCore();
    SetRows({"TheTime", "In", "Out"},
            {{1700000000.125, 12, kCellTime, ""}, {1.5, 6, kCellNumber, ""}, {kNaN, 0, kCellNumber, ""}});
    SLoggingSettings s = m_set.GetSettings();
    EXPECT_EQ(core->ODBCCreateStatement(s), "CREATE TABLE Log (TheTime DOUBLE,In DOUBLE,Out DOUBLE);\n");
    EXPECT_EQ(core->ODBCInsertStatement(s, 0),
              "INSERT INTO Log (TheTime,In,Out) VALUES (1700000000.125000000000,1.500000,NULL);");

    // Day numbers go into a date column; texts are quoted with their quotes doubled and
    // line breaks as blanks; numbers that are not finite are NULL.
    SetRows({"TheTime", "T", "X"},
            {{45000.25, 3, kCellTime, ""}, {kNaN, 0, kCellText, "a'b\r\nc"}, {-INFINITY, 2, kCellNumber, ""}});
    s.ExcelTime = 1;
    s.SQLCreateString = "CREATE TABLE IF NOT EXISTS";
    s.SQLTextString = "VARCHAR(80)";
    EXPECT_EQ(core->ODBCCreateStatement(s), "CREATE TABLE IF NOT EXISTS Log (TheTime DATE,T VARCHAR(80),X DOUBLE);\n");
    EXPECT_EQ(core->ODBCInsertStatement(s, 0), "INSERT INTO Log (TheTime,T,X) VALUES (45000.250,'a''b  c',NULL);");
}

TEST(OdbcColumnTypes, TypesTheCatalogueDoesNotTakeGetItsNameForTheValuesSQLType) {
    // A server's catalogue in part: a counter first among the small integers.
    const std::vector<SOdbcTypeInfo> catalogue = {
        {"smallserial", SQL_SMALLINT, false, true}, {"int2", SQL_SMALLINT, false, false},
        {"int4", SQL_INTEGER, false, false},        {"float8", SQL_DOUBLE, false, false},
        {"date", SQL_TYPE_DATE, false, false},      {"text", SQL_LONGVARCHAR, false, false},
        {"varchar", SQL_VARCHAR, true, false},
    };
    const struct {
        const char* type;
        bool text;
        const char* used;
    } cases[] = {
        {"DOUBLE", false, "float8"},         {"FLOAT8", false, "FLOAT8"},         // unknown; known
        {"DATE", false, "float8"},           {"int4", true, "text"},              // listed for other values
        {"TEXT", true, "TEXT"},              {"TEXT(100)", true, "varchar(100)"}, // text takes no length
        {"VarChar(8)", true, "VarChar(8)"},  {"SHORT", false, "int2"},            // the counter passed over
        {"LONG", false, "float8"},
    };
    std::vector<SSqlColumn> columns;
    for (const auto& c : cases) columns.push_back({"C", c.type, c.text});
    columns.push_back({"Again", "DOUBLE", false});
    const std::vector<SSqlTypeSwap> swaps = FitColumnTypes(columns, catalogue);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(columns[i].type, cases[i].used) << cases[i].type;
    EXPECT_EQ(columns.back().type, "float8");
    EXPECT_EQ(DescribeTypeSwaps(swaps), "DOUBLE as float8, DATE as float8, int4 as text, TEXT(100) as varchar(100), "
                                        "SHORT as int2, LONG as float8");

    // Nothing in the catalogue holds numbers: the type stays as given.
    std::vector<SSqlColumn> unfit = {{"N", "DOUBLE", false}};
    EXPECT_TRUE(FitColumnTypes(unfit, {{"text", SQL_LONGVARCHAR, false, false}}).empty());
    EXPECT_EQ(unfit[0].type, "DOUBLE");
}

TEST_F(LoggingOdbcTest, SQLiteTableIsCreatedOnTheFirstFailedInsertAndTakesEveryRow) {
    std::string why;
    // Blanks and a ";" in the name: the connection string quotes it.
    if (!m_sources.AddSQLite("Kv Log;1", why)) GTEST_SKIP() << why;
    ASSERT_TRUE(m_sources.AddSQLite("KvDates", why));
    SetTwoRows();
    Write([](SLoggingSettings& s) { s.FileName = "Kv Log;1"; });
    Write([](SLoggingSettings&) {});
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
    const Table expected = {{"1700000000.125", "1.5", "-2.0", "it's"}, {"1700000001.5", "NULL", "3.0", "two lines"}};
    Table both = expected;
    both.insert(both.end(), expected.begin(), expected.end());
    EXPECT_EQ(QueryOdbc("Kv Log;1", "SELECT TheTime, A, B, T FROM Log"), both);
    EXPECT_EQ(QueryOdbc("Kv Log;1", "SELECT type FROM pragma_table_info('Log')"),
              (Table{{"DOUBLE"}, {"DOUBLE"}, {"DOUBLE"}, {"TEXT"}}));

    // With ExcelTime the time column is a DATE column holding day numbers.
    SetRows({"TheTime", "A"}, {{45000.5, 4, kCellTime, ""}, {1, 1, kCellNumber, ""}});
    WriteNew([](SLoggingSettings& s) {
        s.FileName = "KvDates";
        s.ExcelTime = 1;
    });
    EXPECT_EQ(QueryOdbc("KvDates", "SELECT type FROM pragma_table_info('Log')"), (Table{{"DATE"}, {"DOUBLE"}}));
    EXPECT_EQ(QueryOdbc("KvDates", "SELECT TheTime FROM Log"), Table{{"45000.5"}});
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
}

TEST_F(LoggingOdbcTest, FailuresPostTheirAlertsCloseTheConnectionAndDropTheRestOfTheCycle) {
    std::string why;
    if (!m_sources.AddSQLite("KvFail", why)) GTEST_SKIP() << why;
    SetTwoRows();

    // An unknown data source: the cycle's rows are lost, the set keeps running.
    Write([](SLoggingSettings& s) { s.FileName = "NoSuchSource"; });
    std::string alert = OneAlert("C1010 Error opening Data Source: ");
    EXPECT_NE(alert.find("Data source name not found"), std::string::npos) << alert;
    EXPECT_TRUE(alert.ends_with(".  Data logging failure.")) << alert;
    EXPECT_TRUE(m_set.IsRunning());

    // A creating statement the database refuses.
    Write([](SLoggingSettings& s) {
        s.FileName = "KvFail";
        s.SQLCreateString = "CREATE TABLEAU";
    });
    OneAlert("C1011 Could not create table for logging. Msg: ");

    // The table is made, but the insert still fails: the missing value breaks NOT NULL.
    // The first row went in; the second row fails and nothing after it is tried.
    Write([](SLoggingSettings& s) {
        s.SQLCreateString = "CREATE TABLE";
        s.SQLDoubleString = "DOUBLE NOT NULL";
    });
    alert = OneAlert("C1012 Failed to access table for logging. Msg: ");
    EXPECT_NE(alert.find("NOT NULL"), std::string::npos) << alert;
    // Again: now the creation fails because the table exists; the insert's message is shown.
    Write([](SLoggingSettings&) {});
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{alert});
    EXPECT_EQ(QueryOdbc("KvFail", "SELECT A FROM Log"), (Table{{"1.5"}, {"1.5"}}));

    // A stopped set issues no insert.
    m_set.Stop();
    Write([](SLoggingSettings& s) { s.SQLDoubleString = "DOUBLE"; });
    EXPECT_EQ(QueryOdbc("KvFail", "SELECT count(*) FROM Log"), Table{{"2"}});
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
}

TEST_F(LoggingOdbcTest, PostgreSQLTakesTheRowsOverOneConnectionKeptAcrossCycles) {
    std::string why;
    if (!CPostgresServer::Installed(why)) GTEST_SKIP() << why;
    CPostgresServer server;
    ASSERT_TRUE(server.Start(why)) << why;
    server.AddSource(m_sources, "KvPostgres");
    SetTwoRows();
    Write([](SLoggingSettings& s) {
        s.FileName = "KvPostgres";
        s.SQLDoubleString = "DOUBLE PRECISION";
    });
    Write([](SLoggingSettings&) {});
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
    EXPECT_EQ(QueryOdbc("KvPostgres", "SELECT thetime, a, b, t FROM log"),
              (Table{{"1700000000.125", "1.5", "-2", "it's"},
                     {"1700000001.5", "NULL", "3", "two lines"},
                     {"1700000000.125", "1.5", "-2", "it's"},
                     {"1700000001.5", "NULL", "3", "two lines"}}));
    // The server logs each connection: one for the writer's two cycles and one for the
    // query; after the outputs are closed the next cycle connects again.
    EXPECT_EQ(server.CountInLog("connection authorized"), 2);
    m_set.CloseOutputs();
    Write([](SLoggingSettings&) {});
    EXPECT_EQ(server.CountInLog("connection authorized"), 3);
}

TEST_F(LoggingOdbcTest, PostgreSQLGetsItsOwnNamesForTheTypesItRefusesAndTheUserIsToldOnce) {
    std::string why;
    if (!CPostgresServer::Installed(why)) GTEST_SKIP() << why;
    CPostgresServer server;
    ASSERT_TRUE(server.Start(why)) << why;
    server.AddSource(m_sources, "KvPgTypes");
    SetTwoRows();
    // The default types: this server knows no "DOUBLE"; "TEXT" it takes.
    Write([](SLoggingSettings& s) { s.FileName = "KvPgTypes"; });
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Table Log of KvPgTypes created with the data source's own "
                                                     "column types: DOUBLE as float8"});
    Write([](SLoggingSettings&) {});
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
    EXPECT_EQ(QueryOdbc("KvPgTypes", "SELECT thetime, a, b, t FROM log"),
              (Table{{"1700000000.125", "1.5", "-2", "it's"},
                     {"1700000001.5", "NULL", "3", "two lines"},
                     {"1700000000.125", "1.5", "-2", "it's"},
                     {"1700000001.5", "NULL", "3", "two lines"}}));
    EXPECT_EQ(QueryOdbc("KvPgTypes", "SELECT data_type FROM information_schema.columns WHERE table_name = 'log' "
                                      "ORDER BY ordinal_position"),
              (Table{{"double precision"}, {"double precision"}, {"double precision"}, {"text"}}));

    // Day numbers of a date column and a sized text: numbers and a sized text of the server's.
    SetRows({"TheTime", "T"}, {{45000.5, 4, kCellTime, ""}, {kNaN, 0, kCellText, "x"}});
    WriteNew([](SLoggingSettings& s) {
        s.FileName = "KvPgTypes";
        s.TableName = "Days";
        s.ExcelTime = 1;
        s.SQLTextString = "TEXT(20)";
    });
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Table Days of KvPgTypes created with the data source's own "
                                                     "column types: DATE as float8, TEXT(20) as varchar(20)"});
    EXPECT_EQ(QueryOdbc("KvPgTypes", "SELECT thetime, t FROM days"), (Table{{"45000.5", "x"}}));
}

} // namespace
