#include "platform/record_set.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <strings.h>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The SQLSTATE of the handle's first diagnostic record; "" when it has none.
std::string FirstState(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    if (handle == SQL_NULL_HANDLE) return {};
    if (!OdbcSucceeded(SQLGetDiagRec(type, handle, 1, state, nullptr, nullptr, 0, nullptr))) return {};
    return reinterpret_cast<const char*>(state);
}

// Pieces of a long value arrive in this size.
constexpr SQLLEN kTextPiece = 4096;

} // namespace

// --- COdbcConnection ------------------------------------------------------------------

SQLRETURN COdbcConnection::AllocateHandles() {
    const SQLRETURN rc = AllocateOdbc3Environment(m_environment);
    if (!OdbcSucceeded(rc)) return rc;
    return m_connection.Allocate(SQL_HANDLE_DBC, m_environment.Get());
}

int COdbcConnection::Connect(const std::string& connectionString) {
    if (!m_connection) return 0;
    if (m_nConnectionTimeout > 0)
        SQLSetConnectAttr(m_connection.Get(), SQL_ATTR_CONNECTION_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_nConnectionTimeout)), 0);
    SQLSetConnectAttr(m_connection.Get(), SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_nLoginTimeout)), 0);
    std::string text = connectionString;
    const SQLRETURN rc = SQLDriverConnect(m_connection.Get(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                          SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!OdbcSucceeded(rc)) {
        KeepFirstRecord(SQL_HANDLE_DBC, m_connection.Get());
        return 0;
    }
    m_bConnected = true;
    return 1;
}

int COdbcConnection::Execute(const std::string& sql) {
    COdbcHandle statement;
    m_strState.clear();
    m_strMessage.clear();
    if (!OdbcSucceeded(statement.Allocate(SQL_HANDLE_STMT, m_connection.Get()))) {
        KeepFirstRecord(SQL_HANDLE_DBC, m_connection.Get());
        return 0;
    }
    std::string text = sql;
    const SQLRETURN rc = SQLExecDirect(statement.Get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    // Read before SQLRowCount, whose own records (a function sequence error after a
    // failed execution) replace the statement's.
    if (!OdbcSucceeded(rc)) KeepFirstRecord(SQL_HANDLE_STMT, statement.Get());
    m_nRowsAffected = -1;
    SQLRowCount(statement.Get(), &m_nRowsAffected);
    return OdbcSucceeded(rc) ? 1 : 0;
}

void COdbcConnection::KeepFirstRecord(SQLSMALLINT type, SQLHANDLE handle) {
    const std::vector<SOdbcDiagnostic> records = ReadOdbcDiagnostics(type, handle);
    m_strState = records.empty() ? std::string() : records.front().state;
    m_strMessage = records.empty() ? std::string() : records.front().message;
}

void COdbcConnection::Disconnect() {
    if (!m_connection) return;
    if (m_bConnected) SQLDisconnect(m_connection.Get());
    m_bConnected = false;
    m_connection.Reset();
    m_environment.Reset();
}

// --- Column values ----------------------------------------------------------------------

EColumnClass ClassOfSqlType(SQLSMALLINT type) {
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return EColumnClass::kText;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
        return EColumnClass::kDateTime;
    default:
        return EColumnClass::kNumber;
    }
}

double WallClockSeconds(const std::tm& time) {
    std::tm copy = time;
    copy.tm_isdst = 0;
    return static_cast<double>(timegm(&copy));
}

// --- COdbcQuery -------------------------------------------------------------------------

void COdbcQuery::KeepState() { m_strState = FirstState(SQL_HANDLE_STMT, m_statement.Get()); }

SQLRETURN COdbcQuery::AllocateStatement() { return m_statement.Allocate(SQL_HANDLE_STMT, m_connection); }

int COdbcQuery::Execute(const std::string& sql) {
    m_bEOF = m_bBOF = false;
    if (!m_statement) return 0;
    std::string text = sql;
    if (!OdbcSucceeded(SQLExecDirect(m_statement.Get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS))) {
        KeepState();
        return 0;
    }
    const SQLRETURN rc = SQLFetch(m_statement.Get());
    if (rc == SQL_NO_DATA)
        m_bEOF = true;
    else if (!OdbcSucceeded(rc))
        KeepState();
    return 1;
}

SQLRETURN COdbcQuery::Fetch(SQLSMALLINT orientation) {
    if (!m_statement) return SQL_ERROR;
    const SQLRETURN rc = SQLFetchScroll(m_statement.Get(), orientation, 0);
    if (!OdbcSucceeded(rc) && rc != SQL_NO_DATA) KeepState();
    return rc;
}

int COdbcQuery::MoveFirst() {
    const SQLRETURN rc = Fetch(SQL_FETCH_FIRST);
    m_bBOF = OdbcSucceeded(rc);
    if (m_bBOF) m_bEOF = false;
    return m_bBOF ? 1 : 0;
}

int COdbcQuery::MoveNext() {
    const SQLRETURN rc = Fetch(SQL_FETCH_NEXT);
    m_bEOF = rc == SQL_NO_DATA;
    m_bBOF = false;
    return OdbcSucceeded(rc) ? 1 : 0;
}

int COdbcQuery::MovePrevious() {
    const SQLRETURN rc = Fetch(SQL_FETCH_PRIOR);
    m_bBOF = rc == SQL_NO_DATA;
    m_bEOF = false;
    return OdbcSucceeded(rc) ? 1 : 0;
}

int COdbcQuery::MoveLast() {
    const SQLRETURN rc = Fetch(SQL_FETCH_LAST);
    m_bEOF = OdbcSucceeded(rc);
    if (m_bEOF) m_bBOF = false;
    return m_bEOF ? 1 : 0;
}

int COdbcQuery::GetColumnCount() {
    SQLSMALLINT count = 0;
    if (!m_statement || !OdbcSucceeded(SQLNumResultCols(m_statement.Get(), &count))) {
        KeepState();
        return 0;
    }
    return count;
}

int COdbcQuery::DescribeColumn(int index, std::string& name, SQLSMALLINT& type, SQLULEN& size) {
    SQLCHAR buffer[32] = {};
    SQLSMALLINT length = 0;
    SQLSMALLINT decimals = 0;
    SQLSMALLINT nullable = 0;
    type = 0;
    size = 0;
    name.clear();
    if (index < 0 || index >= std::numeric_limits<SQLUSMALLINT>::max() || !m_statement) return 0;
    if (!OdbcSucceeded(SQLDescribeCol(m_statement.Get(), static_cast<SQLUSMALLINT>(index + 1), buffer,
                                      sizeof buffer, &length, &type, &size, &decimals, &nullable))) {
        KeepState();
        return 0;
    }
    buffer[sizeof buffer - 1] = 0;
    name = reinterpret_cast<const char*>(buffer);
    return 1;
}

int COdbcQuery::FindColumn(const std::string& name) {
    const int count = GetColumnCount();
    for (int i = 0; i < count; ++i) {
        std::string column;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        if (DescribeColumn(i, column, type, size) && strcasecmp(column.c_str(), name.c_str()) == 0) return i;
    }
    return -1;
}

std::string COdbcQuery::GetText(int index, SQLSMALLINT type, SQLULEN size) {
    // Declared sizes of the long types reach 2^31: the value is read in pieces as it
    // arrives, and only the short character and binary types are cut to their size.
    const bool cut = size > 0 && (type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_BINARY ||
                                  type == SQL_VARBINARY);
    std::string text;
    char piece[kTextPiece + 1];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(m_statement.Get(), static_cast<SQLUSMALLINT>(index + 1), SQL_C_CHAR, piece,
                                        sizeof piece, &indicator);
        if (!OdbcSucceeded(rc) || indicator == SQL_NULL_DATA) break;
        // A piece that did not fit fills the buffer but its terminator.
        const size_t got = (indicator == SQL_NO_TOTAL || indicator > kTextPiece)
                               ? static_cast<size_t>(kTextPiece)
                               : static_cast<size_t>(indicator < 0 ? 0 : indicator);
        text.append(piece, got);
        if (cut && text.size() >= size) break;
        if (rc == SQL_SUCCESS) break;
    }
    if (cut && text.size() > size) text.resize(size);
    return text;
}

double COdbcQuery::GetNumber(int index) {
    double number = kNaN;
    SQLLEN indicator = 0;
    if (!OdbcSucceeded(SQLGetData(m_statement.Get(), static_cast<SQLUSMALLINT>(index + 1), SQL_C_DOUBLE, &number,
                                  sizeof number, &indicator)))
        return kNaN;
    return indicator == SQL_NULL_DATA ? kNaN : number;
}

double COdbcQuery::GetDateTime(int index) {
    SQL_TIMESTAMP_STRUCT stamp{};
    SQLLEN indicator = 0;
    if (!OdbcSucceeded(SQLGetData(m_statement.Get(), static_cast<SQLUSMALLINT>(index + 1), SQL_C_TYPE_TIMESTAMP,
                                  &stamp, sizeof stamp, &indicator)) ||
        indicator == SQL_NULL_DATA || stamp.year == 0)
        return kNaN;
    std::tm time{};
    time.tm_year = stamp.year - 1900;
    time.tm_mon = stamp.month - 1;
    time.tm_mday = stamp.day;
    time.tm_hour = stamp.hour;
    time.tm_min = stamp.minute;
    time.tm_sec = stamp.second;
    return WallClockSeconds(time);
}

bool COdbcQuery::GetValue(int index, std::string& text, double& number) {
    std::string name;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    DescribeColumn(index, name, type, size);
    switch (ClassOfSqlType(type)) {
    case EColumnClass::kText:
        text = GetText(index, type, size);
        return true;
    case EColumnClass::kDateTime:
        number = GetDateTime(index);
        return false;
    case EColumnClass::kNumber:
        number = GetNumber(index);
        return false;
    }
    return false;
}

void COdbcQuery::FreeStatement() { m_statement.Reset(); }
