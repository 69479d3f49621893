#pragma once
// The program's small layer over the ODBC driver manager: owned handles, the driver's
// diagnostic records and connection strings built by data source name. Everything that
// talks to a database (logging sets, the alarm log, the script DB object) goes through
// these so that handles are always freed and errors always read the same way.
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

// One ODBC handle of a given type (environment, connection, statement, descriptor),
// freed when the object goes. A connection handle must be disconnected by its owner
// before it goes (CDatabase does that).
class COdbcHandle {
public:
    COdbcHandle() = default;
    ~COdbcHandle() { Reset(); }
    COdbcHandle(COdbcHandle&& other) noexcept;
    COdbcHandle& operator=(COdbcHandle&& other) noexcept;
    COdbcHandle(const COdbcHandle&) = delete;
    COdbcHandle& operator=(const COdbcHandle&) = delete;

    // Allocates a handle of the type under the parent (SQL_NULL_HANDLE for an
    // environment); the driver manager's return code. Frees the one held first.
    SQLRETURN Allocate(SQLSMALLINT type, SQLHANDLE parent);
    void Reset();

    SQLHANDLE Get() const { return m_handle; }
    SQLSMALLINT Type() const { return m_type; }
    explicit operator bool() const { return m_handle != SQL_NULL_HANDLE; }

private:
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
    SQLSMALLINT m_type = 0;
};

// An environment handle set for ODBC 3 behaviour, as every caller wants it.
SQLRETURN AllocateOdbc3Environment(COdbcHandle& environment);

inline bool OdbcSucceeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// One diagnostic record of a handle.
struct SOdbcDiagnostic {
    std::string state; // the five-character SQLSTATE
    SQLINTEGER native = 0;
    std::string message;
};

// Every diagnostic record the last call on the handle left (none for a null handle).
std::vector<SOdbcDiagnostic> ReadOdbcDiagnostics(SQLSMALLINT type, SQLHANDLE handle);

// The messages of the records, one per line, for the user; "" when there are none.
std::string OdbcMessageText(const std::vector<SOdbcDiagnostic>& records);

// A value for a connection string: as it is when it holds nothing a connection string
// gives a meaning to, else quoted so that it stays one value ("{" + value + "}", each
// "}" inside doubled). Drivers read a quoted data source name less reliably than the
// driver manager does, hence only where it must be.
std::string QuoteOdbcValue(const std::string& value);

// The connection string for a data source by name and a connect text: "DSN=" with the
// name, then whatever the connect text holds after its leading "ODBC;" (further
// "KEY=value;" pairs such as UID and PWD).
std::string MakeOdbcConnectionString(const std::string& dataSource, const std::string& connect);

// Connects an allocated connection handle to a data source by name, never prompting.
// When the connect text adds nothing to "ODBC;", the name goes to the driver manager on
// its own, so no character of it can be read as a further connection key; otherwise it
// goes into the connection string above.
SQLRETURN ConnectOdbc(SQLHDBC connection, const std::string& dataSource, const std::string& connect);
