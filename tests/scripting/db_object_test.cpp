// The script object "DB" against real data sources (SQLite, and a PostgreSQL server where
// it is installed): opening with its trace lines, handles, cursors, fields, statements,
// whole queries into objects, cancelling, and closing under other threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "scripting/db_object.h"
#include "sequences/sequence.h"
#include "tests/support/odbc_sources.h"
#include "tests/support/temp_dir.h"

namespace {

// The "error: " in front is added by Eval; the rest is the error text a script gets.
const std::string kBadConnection = "error: O1000 Invalid ODBC database handle provided";
const std::string kBadRecordSet = "error: O1001 Invalid ODBC record handle provided";
const std::string kOpenFailed = "error: O1002 Unable to open ODBC database";
const std::string kQueryFailed = "error: O1004 Unable to run query";

// These functions only build text, so the test needs neither a document nor a data source and runs
// where no ODBC driver is installed.
TEST(DBObjectStrings, OpenFieldsAreQuotedAndPasswordsHidden) {
    // Empty fields are still written here. MakeDriverOpenString, tested below, leaves them out.
    EXPECT_EQ(CDBObject::MakeOpenString("Plant", "", ""), "DSN=Plant;ODBC;UID=;PWD=;");
    // A space inside a value needs no quoting, but a semicolon does: without the braces it would
    // end PWD and begin a Driver field.
    EXPECT_EQ(CDBObject::MakeOpenString("Plant Data", "op", "x;Driver=/tmp/evil.so"),
              "DSN=Plant Data;ODBC;UID=op;PWD={x;Driver=/tmp/evil.so};");
    // A leading space also calls for braces, and a closing brace inside them is doubled, so "b}c"
    // becomes {b}}c}.
    EXPECT_EQ(CDBObject::MakeOpenString("a", " lead", "b}c"), "DSN=a;ODBC;UID={ lead};PWD={b}}c};");
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"DSN=a;ODBC;UID=u;PWD=secret;", "DSN=a;ODBC;UID=u;PWD=***;"},
        {"DSN=a;UID=;PWD=;", "DSN=a;UID=;PWD=;"},
        {"Driver=x;Password={s;e}}c};Server=h", "Driver=x;Password=***;Server=h"},
        {"DSN=a; pwd =p", "DSN=a; pwd =***"},
        {"DSN=pwd", "DSN=pwd"},
    };
    // The rows cover the limits of the masking: an empty password stays empty, a braced value is
    // replaced whole although it holds ";" and "}}", the key is found in other cases and with
    // spaces around it, and "pwd" as a value is left alone.
    for (const auto& c : cases)
        EXPECT_EQ(CDBObject::HidePasswords(c.given), c.shown) << c.given;

    // The driver gets no empty user or password: they would override the data source's.
    const struct {
        const char* user;
        const char* password;
        const char* sent;
    } drivers[] = {
        {"", "", "DSN=Plant;ODBC;"},
        {"op", "", "DSN=Plant;ODBC;UID=op;"},
        {"", "pw", "DSN=Plant;ODBC;PWD=pw;"},
        {"op", "x;y", "DSN=Plant;ODBC;UID=op;PWD={x;y};"},
    };
    // User and password are printed together because either alone occurs in two rows.
    for (const auto& c : drivers)
        EXPECT_EQ(CDBObject::MakeDriverOpenString("Plant", c.user, c.password), c.sent) << c.user << "/" << c.password;
}

// The helpers take script text and fold a failure into the returned text as "error: ...", so a
// test can compare a value or an error with one string. Handles are kept as text too, ready to be
// spliced into the next call.
class DBObjectTest : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        // The driver keeps what it read of a data source for the process: each test has
        // sources of its own names.
        static int tests = 0;
        // The counter is static and outlives the fixture, so the sources are called KvDB1, KvDB2
        // and so on within one process.
        m_suffix = std::to_string(++tests);
        std::string why;
        // GTEST_SKIP returns from SetUp and the test body does not run, so a machine without the
        // driver reports skipped tests and not failures.
        if (!m_sources.AddSQLite("KvDB" + m_suffix, why)) GTEST_SKIP() << why;
        // The alert queue does not belong to the fixture. Emptying it here keeps alerts from
        // setting up out of what Traces returns.
        DrainAlertQueue();
    }
    void TearDown() override { DrainAlertQueue(); }

    // The value of an expression in the document; false with the error.
    static bool EvalValue(const std::string& text, CValue& result, std::string& error) {
        CFormulaList list;
        if (!CompileExpression(text, list, error)) return false;
        const int ok = EvaluateFormulaInDocument(&list, nullptr, result, &error);
        // The compiled items have to be deleted by the caller. This is done before the outcome is
        // looked at, so a failed evaluation frees them as well.
        DeleteFormulaItems(list);
        return ok != 0;
    }
    static std::string Eval(const std::string& text) {
        CValue result;
        std::string error;
        return EvalValue(text, result, error) ? result.GetString() : "error: " + error;
    }
    // Gives the number itself and not its text, which the date checks need for exact seconds and
    // for NaN. EXPECT does not stop the test, so after a failure the number of the unfilled result
    // is returned.
    static double Number(const std::string& text) {
        CValue result;
        std::string error;
        EXPECT_TRUE(EvalValue(text, result, error)) << text << ": " << error;
        return result.GetNumber();
    }
    // For statements, such as assignments and "global" declarations; Eval is for expressions.
    static std::string Run(const std::string& text) {
        std::string error;
        return ExecuteCodeString(text, &error, nullptr) ? "ok" : "error: " + error;
    }
    static std::vector<std::string> Traces() {
        std::vector<std::string> texts;
        // Reading empties the queue, so a second call returns only what was traced since the
        // first.
        for (const SAlertEntry& entry : DrainAlertQueue()) {
            // An alert with another time or flag fails here and so cannot pass for a trace line.
            EXPECT_EQ(entry.time, 32768.0);
            EXPECT_EQ(entry.flag, 0);
            texts.push_back(entry.text);
        }
        return texts;
    }
    // Opens the SQLite source with a table t(a, b, name, at) of four rows; the handle.
    std::string OpenWithTable() {
        // The test goes on after a failed open; the error text would then be pasted into the later
        // calls and make them fail as well.
        const std::string db = Eval("DB.Open(" + Source("KvDB") + ")");
        EXPECT_EQ(db.find("error"), std::string::npos) << db;
        EXPECT_EQ(Eval("DB.Execute(" + db + ", \"create table t (a integer, b double, name varchar(4), at timestamp)\")"),
                  "0");
        // Row 2 has no number and no date, row 3 no name, and 'fours' is one letter longer than
        // its varchar(4). CursorsWalkTheRecordsAndFieldsReadByType relies on each of these.
        EXPECT_EQ(Eval("DB.Execute(" + db +
                       ", \"insert into t values (1, 1.5, 'one', '2020-01-01 00:00:00'), (2, NULL, 'two', NULL),"
                       " (3, 3.5, NULL, '1969-07-20 20:17:40'), (4, 4.5, 'fours', '2100-03-01 12:00:00')\")"),
                  "4");
        return db;
    }

    // Returns the name with its quotation marks, ready to stand as a string in script text: for
    // the third test "KvDB" becomes "KvDB3".
    std::string Source(const std::string& base) const { return "\"" + base + m_suffix + "\""; }

    std::string m_suffix;
    CObjectRegistry m_registry;
    CTempDir m_dir;
    // Declared before the document, so the data sources are still there while the document is
    // destroyed.
    COdbcSources m_sources;
    CControlDoc m_doc;
};

TEST_F(DBObjectTest, OpenTracesHideThePasswordAndBadHandlesFail) {
    EXPECT_EQ(Run("DB.DebugPrint = 1"), "ok");
    const std::string db = Eval("DB.Open(" + Source("KvDB") + ")");
    const std::string name = "KvDB" + m_suffix;
    // Handles are handed out in sequence: the three opens give h, h + 1 and h + 2.
    EXPECT_EQ(Eval("DB.Open(" + Source("KvDB") + ", \"me\", \"secret\")"), std::to_string(std::stoi(db) + 1));
    EXPECT_EQ(Eval("DB.OpenEx(\"DSN=" + name + ";PWD=secret\")"), std::to_string(std::stoi(db) + 2));
    // Open traces the string it builds, with its empty fields; OpenEx traces the caller's string
    // with only the password replaced.
    EXPECT_EQ(Traces(), (std::vector<std::string>{"DB.Open:DSN=" + name + ";ODBC;UID=;PWD=;",
                                                  "DB.Open:DSN=" + name + ";ODBC;UID=me;PWD=***;",
                                                  "DB.OpenEx:DSN=" + name + ";PWD=***"}));
    EXPECT_EQ(Eval("DB.Open(\"NoSuchSource\")"), kOpenFailed);
    // Safe mode is a global switch and has to be cleared again before the next calls. The check
    // between is an EXPECT, which does not leave the test, so the clearing line is reached either
    // way.
    SetSafeMode(true);
    EXPECT_EQ(Eval("DB.Open(" + Source("KvDB") + ")"), "error: Function / Object not available when in safe mode.");
    SetSafeMode(false);
    EXPECT_EQ(Run("DB.DebugPrint = 0"), "ok");

    // A handle names its record by its whole part; closed and unknown handles fail.
    EXPECT_EQ(Eval("DB.Execute(" + db + ".7, \"create table k (x integer)\")"), "0");
    const std::string rs = Eval("DB.Query(" + db + ", \"select x from k\")");
    // Table k has no rows, so the new record set is at its end at once. The ".9" is ignored like
    // the ".7" above.
    EXPECT_EQ(Eval("DB.IsEOF(" + rs + ".9)"), "1");
    // The connection is closed while its record set is still open, which the checks below build
    // on.
    EXPECT_EQ(Eval("DB.Close(" + db + ")"), "");
    for (const std::string& call : {"DB.Close(" + db + ")", "DB.Query(" + db + ", \"select 1\")",
                                    "DB.Execute(" + db + ", \"select 1\")", "DB.QueryToClass(" + db + ", \"select 1\")",
                                    std::string("DB.Close(999)")})
        EXPECT_EQ(Eval(call), kBadConnection) << call;
    // The record set of the closed connection answers nothing but its closing.
    for (const std::string& call : {"DB.IsEOF(" + rs + ")", "DB.Field(" + rs + ", 0)", "DB.MoveNext(" + rs + ")",
                                    std::string("DB.GetFieldCount(999)")})
        EXPECT_EQ(Eval(call), kBadRecordSet) << call;
    // The handle of the record set outlives the connection until it is closed itself. The first
    // CloseQuery succeeds and uses the handle up, so the second fails.
    EXPECT_EQ(Eval("DB.CloseQuery(" + rs + ")"), "");
    EXPECT_EQ(Eval("DB.CloseQuery(" + rs + ")"), kBadRecordSet);
}

TEST_F(DBObjectTest, CursorsWalkTheRecordsAndFieldsReadByType) {
    const std::string db = OpenWithTable();
    const std::string rs = Eval("DB.Query(" + db + ", \"select a, b, name, at from t order by a\")");
    EXPECT_EQ(Eval("DB.GetFieldCount(" + rs + ")"), "4");
    // A fresh query stands on its first record, yet IsBOF answers 0; after a successful MoveFirst,
    // further down, it answers 1.
    EXPECT_EQ(Eval("DB.IsBOF(" + rs + ")"), "0");
    std::vector<std::string> read;
    while (Eval("DB.IsEOF(" + rs + ")") == "0") {
        // Fields are found by name in any case, or by a position counted from 0, so 1 is column b.
        read.push_back(Eval("DB.Field(" + rs + ", \"A\")") + "|" + Eval("DB.Field(" + rs + ", 1)") + "|" +
                       Eval("DB.Field(" + rs + ", \"Name\")"));
        // Ends the loop should IsEOF never turn to 1: a fifth record stops the test.
        ASSERT_LE(read.size(), 4u);
        Eval("DB.MoveNext(" + rs + ")");
    }
    // A NULL number reads as NaN and a NULL text as an empty one. "fours" comes back as "four",
    // cut to the declared width of the column.
    EXPECT_EQ(read, (std::vector<std::string>{"1|1.5|one", "2|NaN|two", "3|3.5|", "4|4.5|four"}));
    EXPECT_EQ(Eval("DB.MoveNext(" + rs + ")"), "0");
    // Four columns make 0 to 3 the valid positions; -1 and 4 lie just outside.
    for (const std::string& field : {std::string("\"nope\""), std::string("-1"), std::string("4")})
        EXPECT_EQ(Eval("DB.Field(" + rs + ", " + field + ")"), "error: Field not found") << field;

    // Scrolling: the driver's default cursor may refuse; a refusal answers 0 and no error.
    const std::string first = Eval("DB.MoveFirst(" + rs + ")");
    // When scrolling works, MoveLast leaves the cursor on the last record with IsEOF already 1,
    // and the field there still reads 4.
    if (first == "1") {
        EXPECT_EQ(Eval("DB.IsBOF(" + rs + ")"), "1");
        EXPECT_EQ(Eval("DB.MoveLast(" + rs + ")"), "1");
        EXPECT_EQ(Eval("DB.IsEOF(" + rs + ")"), "1");
        EXPECT_EQ(Eval("DB.Field(" + rs + ", 0)"), "4");
    } else {
        EXPECT_EQ(first, "0");
    }

    // Dates are wall-clock seconds whatever the local zone, before 1970 and after 2038 too.
    const char* zone = std::getenv("TZ");
    // Copied because setenv may overwrite or free the storage that getenv's pointer refers to.
    const std::string saved = zone ? zone : "";
    // A zone with an offset and summer time: a conversion that went through local time would be
    // off by 3600 or 7200 seconds.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const std::string dates = Eval("DB.Query(" + db + ", \"select at from t order by a\")");
    std::vector<double> stamps;
    for (int i = 0; i < 4; ++i) {
        stamps.push_back(Number("DB.Field(" + dates + ", 0)"));
        Eval("DB.MoveNext(" + dates + ")");
    }
    // A variable that was unset is removed again and not set to an empty text, because an empty TZ
    // means UTC and not the system's zone.
    if (zone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // 2020-01-01 is 18262 days after 1970-01-01, and 18262 * 86400 = 1577836800.
    EXPECT_EQ(stamps[0], 1577836800);
    EXPECT_TRUE(std::isnan(stamps[1]));
    // 165 days back is -14256000, and 20:17:40 adds 73060 seconds, giving -14182940.
    EXPECT_EQ(stamps[2], -14182940);
    // The year 2100 has no 29 February, so March 1 is day 47541: 47541 * 86400 + 43200 =
    // 4107585600.
    EXPECT_EQ(stamps[3], 4107585600);

    // A select without matches is a valid record set that starts at its end, unlike the failing
    // select on the line after it, which gives an error and no handle.
    const std::string empty = Eval("DB.Query(" + db + ", \"select a from t where a > 10\")");
    EXPECT_EQ(Eval("DB.IsEOF(" + empty + ")"), "1");
    EXPECT_EQ(Eval("DB.Query(" + db + ", \"select nothing from nowhere\")"), kQueryFailed);
}

TEST_F(DBObjectTest, ExecuteCountsRowsAndReportsTheState) {
    const std::string db = OpenWithTable();
    // Of the keys 1 to 4, rows 3 and 4 match, and the answer is the number of rows changed.
    EXPECT_EQ(Eval("DB.Execute(" + db + ", \"update t set b = 0 where a > 2\")"), "2");
    // The failing statement's own state and message.
    EXPECT_EQ(Eval("DB.Execute(" + db + ", \"insert into missing values (1)\")"),
              "error: Unable to execute: HY000 [SQLite]no such table: missing (1)");
}

TEST_F(DBObjectTest, QueryToClassFillsANewOrAGivenObject) {
    const std::string db = OpenWithTable();
    // The result is a global variable because each Run and Eval compiles its text separately; the
    // checks below reach the object by that name.
    EXPECT_EQ(Run("global r = DB.QueryToClass(" + db + ", \"select a, name, at from t order by a\")"), "ok");
    EXPECT_EQ(Eval("r.RecordCount"), "4");
    // The progress stands at the records finished before the last one was read: 3 of 4, so 3 * 100
    // / 4 = 75. It does not reach 100.
    EXPECT_EQ(Eval("DB.PercentComplete"), "75");
    EXPECT_EQ(Eval("r.a[3]"), "4");
    EXPECT_EQ(Eval("r.name[0]"), "one");
    EXPECT_EQ(Eval("r.at[0]"), "1577836800");
    EXPECT_EQ(Eval("r.FieldNames[2]"), "at");
    Run("DB.PercentComplete = 5"); // scripts cannot assign it
    EXPECT_EQ(Eval("DB.PercentComplete"), "75");

    // Into the object: the columns, names and count land there; the handle is that object.
    EXPECT_EQ(Run("global s = DB.QueryToClass(" + db + ", \"select b from t where a < 3\", r)"), "ok");
    // Rows 1 and 2 match a < 3, so the count of 4 from the earlier query is replaced.
    EXPECT_EQ(Eval("r.RecordCount"), "2");
    EXPECT_EQ(Eval("r.b[0]"), "1.5");
    EXPECT_EQ(Eval("r.FieldNames[0]"), "b");
    // s and r lead to the same object, so the new column is visible through both.
    EXPECT_EQ(Eval("s.b[0]"), "1.5");
    // A number that is no object's handle makes the call fail with an empty error text, so only
    // the prefix of Eval remains.
    EXPECT_EQ(Eval("DB.QueryToClass(" + db + ", \"select a from t\", 987654321)"), "error: ");

    // Without a count, the progress is the records read; DISTINCT, which the count drops,
    // reads fewer records than counted, and the columns hold only those.
    EXPECT_EQ(Run("global g = DB.QueryToClass(" + db + ", \"select count(*) as n from t group by a < 3\")"), "ok");
    // Two groups are read. With no total to divide by, the value is the one record finished before
    // the last.
    EXPECT_EQ(Eval("DB.PercentComplete"), "1");
    EXPECT_EQ(Run("global d = DB.QueryToClass(" + db + ", \"select distinct a > 2 as big from t\")"), "ok");
    EXPECT_EQ(Eval("d.RecordCount"), "2");
    // The column is as long as the records really read: 2, not the 4 that were counted.
    EXPECT_EQ(Eval("NumRows(d.big)"), "2");
    // The second of 4 counted records was the last one read: 1 * 100 / 4 = 25.
    EXPECT_EQ(Eval("DB.PercentComplete"), "25");

    // The SQL text holds a real line break here, and the expected answer is the general query
    // error.
    EXPECT_EQ(Eval("DB.QueryToClass(" + db + ", \"select a\nfrom t\")"), kQueryFailed);
    // Ten joined copies of the four-row table give 4^10 = 1048576 records without inserting them.
    // The query on this view, below, is expected to be refused.
    EXPECT_EQ(Eval("DB.Execute(" + db + ", \"create view big as select t.a from t, t t2, t t3, t t4, t t5, t t6, "
                                          "t t7, t t8, t t9, t t10\")"),
              "0");
    EXPECT_EQ(Eval("DB.QueryToClass(" + db + ", \"select a from big\")"), kQueryFailed);
}

TEST_F(DBObjectTest, CloseUnderOtherThreadsUsesNoFreedRecord) {
    const std::string db = OpenWithTable();
    const std::string rs = Eval("DB.Query(" + db + ", \"select a, name from t\")");
    std::vector<std::thread> threads;
    // Thread 0 uses the connection while threads 1 and 2 share one record set, so the close meets
    // both kinds of call.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            // The rounds are limited, so a thread ends even if it never sees the close.
            for (int i = 0; i < 200; ++i) {
                const std::string answer = t == 0 ? Eval("DB.Execute(" + db + ", \"update t set b = 1\")")
                                                  : Eval("DB.Field(" + rs + ", \"name\")");
                // The two handle errors are the regular end for a thread. Other answers are not
                // checked, since they depend on how the calls interleave.
                if (answer == kBadConnection || answer == kBadRecordSet) return;
                if (t != 0) Eval("DB.MoveFirst(" + rs + ")");
            }
        });
    // Nothing holds the close back until the threads are busy: it may come before, between or
    // after their calls, and it must succeed in each case.
    EXPECT_EQ(Eval("DB.Close(" + db + ")"), "");
    // The threads use db and rs by reference, so they have to be joined before the test returns.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(Eval("DB.Field(" + rs + ", 0)"), kBadRecordSet);
}

class DBObjectPostgresTest : public DBObjectTest {
protected:
    void SetUp() override {
        DBObjectTest::SetUp();
        // GTEST_SKIP in the base's SetUp returns only from that function, so the skip has to be
        // asked for here before a server is started.
        if (IsSkipped()) return;
        std::string why;
        if (!CPostgresServer::Installed(why)) GTEST_SKIP() << why;
        ASSERT_TRUE(m_server.Start(why)) << why;
        m_server.AddSource(m_sources, "KvPg" + m_suffix);
    }
    // A member of the derived class is destroyed before those of the base, so the server object
    // goes while the document and its connections still exist.
    CPostgresServer m_server;
};

TEST_F(DBObjectPostgresTest, TextsReadAsTextsAndCountsDropTheOrder) {
    const std::string db = Eval("DB.Open(" + Source("KvPg") + ", \"kelvara\")");
    EXPECT_EQ(Eval("DB.Execute(" + db + ", \"create table t (a integer, b text, c varchar(3))\")"), "0");
    EXPECT_EQ(Eval("DB.Execute(" + db + ", \"insert into t values (1, 'x', 'y'), (2, 'long text', NULL), "
                                        "(3, NULL, 'z'), (4, 'w', 'v')\")"),
              "4");
    // No row matches a > 10, and the test expects a failure and not a count of 0. The 26
    // characters are the fixed beginning of the message; the rest is left open.
    const std::string none = Eval("DB.Execute(" + db + ", \"update t set a = 0 where a > 10\")");
    EXPECT_EQ(none.substr(0, 26), "error: Unable to execute: ") << none;

    const std::string rs = Eval("DB.Query(" + db + ", \"select b, c from t order by a\")");
    EXPECT_EQ(Eval("DB.Field(" + rs + ", 0)"), "x");
    EXPECT_EQ(Eval("DB.Field(" + rs + ", \"C\")"), "y");
    Eval("DB.MoveNext(" + rs + ")");
    // A column of type text has no declared width, so the value comes back uncut.
    EXPECT_EQ(Eval("DB.Field(" + rs + ", 0)"), "long text");

    // An ORDER BY in the count would fail here: the count is taken without it.
    EXPECT_EQ(Run("global r = DB.QueryToClass(" + db + ", \"select a, b from t order by a\")"), "ok");
    // 75 shows that the count succeeded. Without one, four records would leave the progress at 3.
    EXPECT_EQ(Eval("DB.PercentComplete"), "75");
    EXPECT_EQ(Eval("r.b[1]"), "long text");
}

TEST_F(DBObjectPostgresTest, ExecuteReportsTheFailingStatementsOwnState) {
    const std::string db = Eval("DB.Open(" + Source("KvPg") + ", \"kelvara\")");
    EXPECT_EQ(Eval("DB.Execute(" + db + ", \"create table t (a integer)\")"), "0");
    const struct {
        const char* sql;
        const char* state;
        const char* said;
    } cases[] = {
        {"insert into missing values (1)", "42P01", "relation \"missing\" does not exist"},
        {"create table t (a integer)", "42P07", "relation \"t\" already exists"},
        {"select 1 / 0", "22012", "division by zero"},
    };
    for (const auto& c : cases) {
        const std::string failed = Eval("DB.Execute(" + db + ", \"" + c.sql + "\")");
        // The state must follow the fixed text directly and be followed by a space, so a state of
        // another statement or a longer code does not match.
        EXPECT_EQ(failed.rfind("error: Unable to execute: " + std::string(c.state) + " ", 0), 0u) << failed;
        EXPECT_NE(failed.find(c.said), std::string::npos) << failed;
        // Server messages can run over several lines, for example to show the position in the
        // statement; the script's error has to stay on one.
        EXPECT_EQ(failed.find('\n'), std::string::npos) << failed;
    }
}

TEST_F(DBObjectPostgresTest, OpenWithoutAUserLogsInAsTheSourcesOwn) {
    EXPECT_EQ(Run("DB.DebugPrint = 1"), "ok");
    const std::string db = Eval("DB.Open(" + Source("KvPg") + ")");
    EXPECT_EQ(db.find("error"), std::string::npos) << db;
    // The trace shows UID and PWD as empty, although the string for the driver omits them and so
    // leaves the source's own login in force.
    EXPECT_EQ(Traces(), std::vector<std::string>{"DB.Open:DSN=KvPg" + m_suffix + ";ODBC;UID=;PWD=;"});
    EXPECT_EQ(Run("DB.DebugPrint = 0"), "ok");
    // A table that can be created proves a working login, beyond a handle being returned.
    EXPECT_EQ(Eval("DB.Execute(" + db + ", \"create table mine (a integer)\")"), "0");
}

TEST_F(DBObjectPostgresTest, CancelFromAnotherThreadEndsTheQueryWithoutAResult) {
    // Advisory locks belong to a session, so the query, the holder of lock 1 and the watcher each
    // need a connection of their own.
    const std::string db = Eval("DB.Open(" + Source("KvPg") + ", \"kelvara\")");
    const std::string holder = Eval("DB.Open(" + Source("KvPg") + ", \"kelvara\")");
    const std::string watcher = Eval("DB.Open(" + Source("KvPg") + ", \"kelvara\")");
    EXPECT_EQ(Eval("DB.Execute(" + db + ", \"create table t (a integer)\")"), "0");
    EXPECT_EQ(Eval("DB.Execute(" + db + ", \"insert into t values (1), (2)\")"), "2");
    // The query's session holds lock 2 and the holder lock 1. The query lets go of 2 once it
    // runs (so the cancel below comes after it started) and then waits for 1.
    // A query that never runs fails the test instead of holding it.
    Eval("DB.Execute(" + watcher + ", \"set lock_timeout = '20s'\")");
    Eval("DB.Execute(" + db + ", \"select pg_advisory_lock(2)\")");
    Eval("DB.Execute(" + holder + ", \"select pg_advisory_lock(1)\")");
    // Tells a query that never answered from the expected answer, which is an empty text.
    std::string answer = "not run";
    std::thread query([&] {
        // GROUP BY makes this a query read without a count, as in
        // QueryToClassFillsANewOrAGivenObject. "is null" turns the empty result type of
        // pg_advisory_lock into a readable truth value.
        answer = Eval("DB.QueryToClass(" + db +
                      ", \"select a, pg_advisory_unlock(2) as u, pg_advisory_lock(1) is null as l from t group by a\")");
    });
    // Waits until the query runs.
    EXPECT_EQ(Eval("DB.Execute(" + watcher + ", \"select pg_advisory_lock(2)\")").find("error"), std::string::npos);
    // CancelQuery takes no handle, and it answers with an empty text.
    EXPECT_EQ(Eval("DB.CancelQuery()"), "");
    // Frees the query if the cancel did not end it, so that the join cannot hang. The answer would
    // then be an object's handle, and the check below would fail.
    Eval("DB.Execute(" + holder + ", \"select pg_advisory_unlock(1)\")");
    query.join();
    EXPECT_EQ(answer, "");
}

} // namespace
