#pragma once
// The script DB object's two wrappers over the ODBC driver manager: one open data source
// (COdbcConnection) and one statement with its result cursor (COdbcQuery). Neither locks:
// their owner serialises the calls on each one. Both keep the SQLSTATE of their last
// failure.
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/odbc_handle.h"

class COdbcConnection {
public:
    COdbcConnection() = default;
    ~COdbcConnection() { Disconnect(); }
    COdbcConnection(const COdbcConnection&) = delete;
    COdbcConnection& operator=(const COdbcConnection&) = delete;

    // An ODBC 3 environment and a connection handle on it; the return code of the last call.
    SQLRETURN AllocateHandles();
    // Sets the timeouts and connects with the whole connection string, never prompting;
    // 1 connected, 0 failed (SQLSTATE kept).
    int Connect(const std::string& connectionString);
    // Runs a statement that returns no records on a statement of its own; the rows it
    // affected are kept (also after a failure). 1 on success, 0 on failure (the SQLSTATE
    // and message of the statement's own first diagnostic record kept); SQL_NO_DATA is a
    // failure.
    int Execute(const std::string& sql);
    // Disconnects and frees both handles; nothing when not connected.
    void Disconnect();

    SQLHDBC GetHandle() const { return m_connection.Get(); }
    SQLLEN GetRowsAffected() const { return m_nRowsAffected; }
    const std::string& GetState() const { return m_strState; }
    // The message of the last failure's first diagnostic record; "" when none.
    const std::string& GetMessage() const { return m_strMessage; }

    int32_t m_nLoginTimeout = 5;      // seconds
    int32_t m_nConnectionTimeout = 1; // seconds; applied only when above 0

private:
    // Keeps the state and message of the handle's first diagnostic record.
    void KeepFirstRecord(SQLSMALLINT type, SQLHANDLE handle);

    COdbcHandle m_environment;
    COdbcHandle m_connection;
    bool m_bConnected = false;
    SQLLEN m_nRowsAffected = 0;
    std::string m_strState;
    std::string m_strMessage;
};

// How a column's value reaches a script.
enum class EColumnClass { kText, kDateTime, kNumber };
// The class of an SQL data type: the character, wide-character and binary types read as
// texts, dates and times as numbers of seconds, everything else as numbers.
EColumnClass ClassOfSqlType(SQLSMALLINT type);

// Wall-clock seconds since 1970 of a broken-down time read as universal time, for every
// year (none of the local time zone enters).
double WallClockSeconds(const std::tm& time);

class COdbcQuery {
public:
    explicit COdbcQuery(SQLHDBC connection) : m_connection(connection) {}
    ~COdbcQuery() { FreeStatement(); }
    COdbcQuery(const COdbcQuery&) = delete;
    COdbcQuery& operator=(const COdbcQuery&) = delete;

    // A statement on the connection, with the driver's default cursor.
    SQLRETURN AllocateStatement();
    // Executes the text and fetches the first row (EOF when there is none); 0 when the
    // execution failed.
    int Execute(const std::string& sql);
    // Scrolling fetches; 1 when the fetch succeeded. The cursor flags follow each.
    int MoveFirst();
    int MoveNext();
    int MovePrevious();
    int MoveLast();
    // The number of result columns; 0 when unknown.
    int GetColumnCount();
    // The column's name (at most 31 characters), SQL data type and size; 0 on failure.
    int DescribeColumn(int index, std::string& name, SQLSMALLINT& type, SQLULEN& size);
    // The index of the first column of that name (letters of any case); -1 when none.
    int FindColumn(const std::string& name);
    // The current row's value of the column as text: "" for NULL. Character and binary
    // columns of a known size are cut to it; the long and wide types are read whole.
    std::string GetText(int index, SQLSMALLINT type, SQLULEN size);
    // As a number: NaN for NULL or a failed read.
    double GetNumber(int index);
    // As wall-clock seconds since 1970: NaN for NULL, a failed read or a year of 0.
    double GetDateTime(int index);
    // The value by the column's class: a text, or a number in `number`. Answers whether
    // the value is a text.
    bool GetValue(int index, std::string& text, double& number);
    void FreeStatement();

    bool IsEOF() const { return m_bEOF; }
    bool IsBOF() const { return m_bBOF; }
    bool HasStatement() const { return static_cast<bool>(m_statement); }
    SQLHDBC GetConnection() const { return m_connection; }
    const std::string& GetState() const { return m_strState; }

private:
    // One fetch in the direction; the driver's answer (SQLSTATE kept on failure).
    SQLRETURN Fetch(SQLSMALLINT orientation);
    void KeepState();

    SQLHDBC m_connection;
    COdbcHandle m_statement;
    bool m_bEOF = false;
    bool m_bBOF = false;
    std::string m_strState;
};
