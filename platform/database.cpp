/*
 * Opens an ODBC connection by allocating an environment, then a connection handle from it, and
 * runs each statement on a handle of its own. The public calls take the mutex, which is not
 * recursive, so they share CloseLocked instead of calling one another. A failed ODBC step goes
 * through Throw, which turns the handle's diagnostics into a CDBException.
 */
#include "platform/database.h"

namespace {
// A data source that does not answer must not hold the caller for ever.
constexpr SQLULEN kLoginTimeoutSeconds = 15;
} // namespace

CDatabase::~CDatabase() { Close(); }

// Reads the records while the failed handle still exists: Open's cleanup resets its handles only
// after the exception holds its own text and state. Without records, the fallback is the message
// and the state is empty.
void CDatabase::Throw(SQLSMALLINT type, SQLHANDLE handle, const char* fallback) {
    const std::vector<SOdbcDiagnostic> records = ReadOdbcDiagnostics(type, handle);
    std::string message = OdbcMessageText(records);
    if (message.empty()) message = fallback;
    throw CDBException(std::move(message), records.empty() ? std::string() : records.front().state);
}

void CDatabase::Open(const std::string& dataSource, const std::string& connect) {
    std::lock_guard guard(m_mutex);
    // The old connection goes first, so a failed open leaves the object closed, not on its former
    // source.
    CloseLocked();
    // Drivers read a quoted name in a connection string as it stands, braces and all, and
    // would connect with their defaults to something else: refused instead.
    if (connect.size() > 5 && QuoteOdbcValue(dataSource) != dataSource)
        throw CDBException("the data source name \"" + dataSource + "\" cannot be given with further connection keys",
                           "IM012");
    try {
        if (!OdbcSucceeded(AllocateOdbc3Environment(m_environment)))
            Throw(SQL_HANDLE_ENV, m_environment.Get(), "the ODBC environment could not be allocated");
        if (!OdbcSucceeded(m_connection.Allocate(SQL_HANDLE_DBC, m_environment.Get())))
            Throw(SQL_HANDLE_ENV, m_environment.Get(), "the ODBC connection could not be allocated");
        // Has to be set before connecting; the integer itself travels in the pointer argument.
        SQLSetConnectAttr(m_connection.Get(), SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
        if (!OdbcSucceeded(ConnectOdbc(m_connection.Get(), dataSource, connect)))
            Throw(SQL_HANDLE_DBC, m_connection.Get(), "the data source could not be opened");
    } catch (...) {
        CloseLocked();
        throw;
    }
    // Set only now, so the cleanup above never disconnects a handle that did not connect.
    m_connected = true;
}

bool CDatabase::IsOpen() const {
    std::lock_guard guard(m_mutex);
    return m_connected;
}

SQLLEN CDatabase::ExecuteSQL(const std::string& sql) {
    std::lock_guard guard(m_mutex);
    if (!m_connected) throw CDBException("the database is not open", "08003");
    COdbcHandle statement;
    if (!OdbcSucceeded(statement.Allocate(SQL_HANDLE_STMT, m_connection.Get())))
        Throw(SQL_HANDLE_DBC, m_connection.Get(), "the statement could not be allocated");
    std::string text = sql;
    const SQLRETURN rc = SQLExecDirect(statement.Get(), reinterpret_cast<SQLCHAR*>(text.data()),
                                       static_cast<SQLINTEGER>(text.size()));
    // No data: a statement that touched no row, which is no failure.
    if (!OdbcSucceeded(rc) && rc != SQL_NO_DATA)
        Throw(SQL_HANDLE_STMT, statement.Get(), "the statement failed");
    SQLLEN rows = -1;
    if (!OdbcSucceeded(SQLRowCount(statement.Get(), &rows))) rows = -1;
    return rows;
}

std::vector<SOdbcTypeInfo> CDatabase::GetTypeInfo() {
    std::lock_guard guard(m_mutex);
    if (!m_connected) return {};
    return ReadOdbcTypeInfo(m_connection.Get());
}

void CDatabase::Close() {
    std::lock_guard guard(m_mutex);
    CloseLocked();
}

// Needs m_mutex held, and may run when nothing is open. ODBC wants this order: disconnect, free
// the connection, then its environment.
void CDatabase::CloseLocked() {
    if (m_connected) SQLDisconnect(m_connection.Get());
    m_connected = false;
    m_connection.Reset();
    m_environment.Reset();
}
