// The database layer against the SQLite driver: connection strings, opening by data
// source name, statements and the driver's messages.
#include <gtest/gtest.h>

#include <string>

#include "platform/database.h"
#include "tests/support/odbc_sources.h"

namespace {

TEST(Database, ConnectionStringsQuoteANameOnlyWhereItMust) {
    const struct {
        const char* name;
        const char* connect;
        const char* expected;
    } cases[] = {
        {"Plant", "ODBC;", "DSN=Plant;"},
        {"Plant Data", "ODBC;UID=op;PWD=x", "DSN=Plant Data;UID=op;PWD=x;"},
        {"a;Driver=/tmp/x.so", "ODBC;", "DSN={a;Driver=/tmp/x.so};"},
        {"b}c", "", "DSN={b}}c};"},
        {" lead", "ODBC;", "DSN={ lead};"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeOdbcConnectionString(c.name, c.connect), c.expected) << c.name;
}

class DatabaseTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!m_sources.AddSQLite("Kv DB;1", why)) GTEST_SKIP() << why;
        m_sources.AddSQLite("KvPlain", why);
    }
    COdbcSources m_sources;
};

TEST_F(DatabaseTest, OpensBySourceNameExecutesAndThrowsTheDriversMessages) {
    CDatabase db;
    try {
        db.Open("NoSuchSource");
        ADD_FAILURE() << "opened an unknown data source";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.m_strState, "IM002");
        EXPECT_NE(e.m_strError.find("Data source name not found"), std::string::npos) << e.m_strError;
    }
    EXPECT_FALSE(db.IsOpen());

    db.Open("Kv DB;1"); // the name goes to the driver manager whole
    ASSERT_TRUE(db.IsOpen());
    db.ExecuteSQL("CREATE TABLE t (x DOUBLE)");
    EXPECT_EQ(db.ExecuteSQL("INSERT INTO t VALUES (1), (2)"), 2);
    try {
        db.ExecuteSQL("INSERT INTO missing VALUES (1)");
        ADD_FAILURE() << "inserted into a missing table";
    } catch (const CDBException& e) {
        EXPECT_NE(e.m_strError.find("no such table: missing"), std::string::npos) << e.m_strError;
        EXPECT_FALSE(e.m_strState.empty());
    }
    db.Close();
    EXPECT_FALSE(db.IsOpen());
    EXPECT_THROW(db.ExecuteSQL("DELETE FROM t"), CDBException);

    // Further keys in the connect text go through a connection string, where a name
    // that would need quoting is refused rather than misread by the driver.
    EXPECT_THROW(db.Open("Kv DB;1", "ODBC;Timeout=2000"), CDBException);
    db.Open("KvPlain", "ODBC;Timeout=2000");
    db.ExecuteSQL("CREATE TABLE t (x DOUBLE)");
    EXPECT_EQ(db.ExecuteSQL("DELETE FROM t"), 0);
}

} // namespace
