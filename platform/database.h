#pragma once
// One connection to an ODBC data source, opened by its name, with statements that
// return no records. Failures are thrown as CDBException with the driver's message.
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/odbc_column_types.h"
#include "platform/odbc_handle.h"

// A failed database call: the driver's message text (its records one per line) and the
// SQLSTATE of the first record.
class CDBException : public std::runtime_error {
public:
    CDBException(std::string message, std::string state)
        : std::runtime_error(message), m_strError(std::move(message)), m_strState(std::move(state)) {}
    std::string m_strError;
    std::string m_strState;
};

// The connection is guarded by its own lock, so one object may be used from several
// threads; each call runs whole before the next one starts.
class CDatabase {
public:
    CDatabase() = default;
    ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // Connects to the data source of that name; the connect text starts with "ODBC;" and
    // may add "KEY=value;" pairs (then the name may not hold ";", "{", "}", "=" or outer
    // blanks). The driver manager never prompts: missing details fail the open. Closes a
    // connection held before.
    void Open(const std::string& dataSource, const std::string& connect = "ODBC;");
    bool IsOpen() const;
    // Executes a statement that returns no records; the rows it affected as the driver
    // counts them (-1 when the driver does not know).
    SQLLEN ExecuteSQL(const std::string& sql);
    // The driver's type catalogue; empty when not open or when the driver gives none.
    std::vector<SOdbcTypeInfo> GetTypeInfo();
    void Close();

private:
    void CloseLocked();
    [[noreturn]] static void Throw(SQLSMALLINT type, SQLHANDLE handle, const char* fallback);

    mutable std::mutex m_mutex;
    COdbcHandle m_environment;
    COdbcHandle m_connection;
    bool m_connected = false;
};
