#pragma once
// Real data sources for database tests: a private ODBC configuration in a temporary
// folder (the driver manager reads it through ODBCSYSINI and ODBCINI), SQLite databases
// in that folder, and a PostgreSQL server started for the test on a Unix socket in a
// temporary folder of its own, stopped and removed at the end.
//
// Write every data source before the first connection: the driver manager may keep
// what it read of odbc.ini.
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// The full path of an installed ODBC driver library ("libsqlite3odbc.so",
// "psqlodbcw.so"), or "" when it is not installed.
std::string FindOdbcDriver(const std::string& fileName);

class COdbcSources {
public:
    COdbcSources(); // points ODBCSYSINI and ODBCINI at the folder
    ~COdbcSources();
    COdbcSources(const COdbcSources&) = delete;
    COdbcSources& operator=(const COdbcSources&) = delete;

    // Adds a data source on a new SQLite database in the folder; false, with the reason,
    // when the SQLite driver is not installed.
    bool AddSQLite(const std::string& name, std::string& why);
    // Adds a data source of a driver with its keys.
    void Add(const std::string& name, const std::string& driverPath, const std::map<std::string, std::string>& keys);
    const std::string& Folder() const { return m_folder.Path(); }

private:
    CTempDir m_folder;
    std::string m_ini; // the odbc.ini text written so far
};

// A throwaway PostgreSQL server listening only on a Unix socket in its own folder, with
// trust login for the user "kelvara". When the tests run as root, the server runs as the
// unprivileged user "nobody".
class CPostgresServer {
public:
    CPostgresServer() = default;
    ~CPostgresServer(); // stops the server and removes its folder
    CPostgresServer(const CPostgresServer&) = delete;
    CPostgresServer& operator=(const CPostgresServer&) = delete;

    // Whether the server programs (initdb, pg_ctl) and the ODBC driver are installed;
    // when not, why.
    static bool Installed(std::string& why);
    // Creates the database cluster and starts the server, waiting until it accepts
    // connections; false with the reason (and the server's log) when that fails.
    bool Start(std::string& why);
    // How many lines of the server's log hold the text (it logs every connection).
    int CountInLog(const std::string& text) const;
    // Adds a data source for the server's "postgres" database.
    void AddSource(COdbcSources& sources, const std::string& name) const;

private:
    std::string m_folder; // holds the socket, the cluster and the log
    std::string m_bin;    // the folder of the server programs
    bool m_running = false;
};

// The rows a query returns, each cell as text; "NULL" for a null cell. Throws
// std::runtime_error with the driver's message when the query fails.
std::vector<std::vector<std::string>> QueryOdbc(const std::string& dataSource, const std::string& sql);
