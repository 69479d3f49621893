#include "platform/odbc_handle.h"

#include <algorithm>
#include <utility>

COdbcHandle::COdbcHandle(COdbcHandle&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_type(other.m_type) {}

COdbcHandle& COdbcHandle::operator=(COdbcHandle&& other) noexcept {
    if (this != &other) {
        Reset();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_type = other.m_type;
    }
    return *this;
}

SQLRETURN COdbcHandle::Allocate(SQLSMALLINT type, SQLHANDLE parent) {
    Reset();
    m_type = type;
    const SQLRETURN rc = SQLAllocHandle(type, parent, &m_handle);
    if (!OdbcSucceeded(rc)) m_handle = SQL_NULL_HANDLE;
    return rc;
}

void COdbcHandle::Reset() {
    if (m_handle != SQL_NULL_HANDLE) SQLFreeHandle(m_type, m_handle);
    m_handle = SQL_NULL_HANDLE;
}

SQLRETURN AllocateOdbc3Environment(COdbcHandle& environment) {
    const SQLRETURN rc = environment.Allocate(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    if (!OdbcSucceeded(rc)) return rc;
    return SQLSetEnvAttr(environment.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
}

std::vector<SOdbcDiagnostic> ReadOdbcDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::vector<SOdbcDiagnostic> records;
    if (handle == SQL_NULL_HANDLE) return records;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::string message(SQL_MAX_MESSAGE_LENGTH, '\0');
        SQLRETURN rc = SQLGetDiagRec(type, handle, record, state, &native,
                                     reinterpret_cast<SQLCHAR*>(message.data()),
                                     static_cast<SQLSMALLINT>(message.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            // A longer message than the buffer: read it again whole.
            message.assign(static_cast<size_t>(length) + 1, '\0');
            rc = SQLGetDiagRec(type, handle, record, state, &native, reinterpret_cast<SQLCHAR*>(message.data()),
                               static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!OdbcSucceeded(rc)) break;
        message.resize(length < 0 ? 0 : std::min(static_cast<size_t>(length), message.size()));
        while (!message.empty() && (message.back() == '\0' || message.back() == '\n')) message.pop_back();
        records.push_back({reinterpret_cast<const char*>(state), native, std::move(message)});
    }
    return records;
}

std::string OdbcMessageText(const std::vector<SOdbcDiagnostic>& records) {
    std::string text;
    for (const SOdbcDiagnostic& record : records) {
        if (!text.empty()) text += '\n';
        text += record.message;
    }
    return text;
}

std::string QuoteOdbcValue(const std::string& value) {
    const bool plain = value.find_first_of(";{}=") == std::string::npos && !value.empty() &&
                       value.front() != ' ' && value.back() != ' ';
    if (plain) return value;
    std::string quoted = "{";
    for (char c : value) {
        quoted += c;
        if (c == '}') quoted += '}';
    }
    quoted += '}';
    return quoted;
}

namespace {
std::string AfterOdbcPrefix(const std::string& connect) {
    return connect.compare(0, 5, "ODBC;") == 0 ? connect.substr(5) : connect;
}
} // namespace

std::string MakeOdbcConnectionString(const std::string& dataSource, const std::string& connect) {
    const std::string rest = AfterOdbcPrefix(connect);
    std::string text = "DSN=" + QuoteOdbcValue(dataSource) + ";";
    if (!rest.empty()) {
        text += rest;
        if (text.back() != ';') text += ';';
    }
    return text;
}

SQLRETURN ConnectOdbc(SQLHDBC connection, const std::string& dataSource, const std::string& connect) {
    if (AfterOdbcPrefix(connect).empty()) {
        std::string name = dataSource;
        return SQLConnect(connection, reinterpret_cast<SQLCHAR*>(name.data()), static_cast<SQLSMALLINT>(name.size()),
                          nullptr, 0, nullptr, 0);
    }
    std::string text = MakeOdbcConnectionString(dataSource, connect);
    SQLSMALLINT outLength = 0;
    return SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                            static_cast<SQLSMALLINT>(text.size()), nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
}
