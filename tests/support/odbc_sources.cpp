/*
 * Builds throwaway ODBC setups from files, environment variables and child processes. COdbcSources
 * keeps the whole odbc.ini text in memory and rewrites the file on each addition, while
 * CPostgresServer drives initdb and pg_ctl through Run, which forks and gives up root where an
 * account is passed. Start must come before AddSource and CountInLog, since both use the folder it
 * creates. QueryOdbc connects by source name, found through the variables COdbcSources sets, so
 * that object must outlive the queries.
 */
#include "tests/support/odbc_sources.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/odbc_handle.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPostgresUser = "kelvara";
constexpr const char* kPostgresPort = "54329"; // only names the socket file in our folder

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open leaves the stream failed through the write, so this one test catches both.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as empty, so a missing log adds nothing to a failure message
// and counts no matches.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The account the server runs as when the tests run as root.
struct SAccount {
    uid_t uid = 0;
    gid_t gid = 0;
};

bool UnprivilegedAccount(SAccount& account) {
    const passwd* user = getpwnam("nobody");
    if (!user) return false;
    account.uid = user->pw_uid;
    account.gid = user->pw_gid;
    return true;
}

// Runs a program to its end with its output appended to the log; its exit status, or
// -1 when it could not be started.
int Run(const std::vector<std::string>& args, const std::string& logPath, const SAccount* account) {
    // Built before the fork because allocating in the child is not async-signal-safe. The pointers
    // borrow from args, and the closing null ends the list for execv.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Opened by the parent, so a child that has given up root can still write to it. The
    // descriptor closes at exec, while its dup2 copies stay open.
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        // The order matters: groups, then gid, then uid, because after setuid the process may no
        // longer change its groups.
        if (account && (setgroups(0, nullptr) != 0 || setgid(account->gid) != 0 || setuid(account->uid) != 0))
            _exit(126);
        execv(argv[0], argv.data());
        // Reached only when execv fails, so the caller sees 127; _exit skips the exit handlers and
        // stream flushes inherited from the parent.
        _exit(127);
    }
    ::close(log);
    if (child < 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child ended by a signal has no exit status and gives -1, which callers treat like any
    // other nonzero result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The folder of the newest installed server version, or "".
std::string PostgresBinFolder() {
    std::string best;
    int bestVersion = -1;
    std::error_code ec;
    // With the error code, a missing folder gives an empty iteration instead of an exception, and
    // the result stays "".
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string bin = entry.path().string() + "/bin/";
        if (access((bin + "initdb").c_str(), X_OK) != 0 || access((bin + "pg_ctl").c_str(), X_OK) != 0) continue;
        // Compared as numbers: "9.6" gives 9 and "16" gives 16, so 16 wins, though as text "9.6"
        // would sort higher.
        const int version = std::atoi(entry.path().filename().c_str());
        if (version > bestVersion) {
            bestVersion = version;
            best = bin;
        }
    }
    return best;
}

} // namespace

std::string FindOdbcDriver(const std::string& fileName) {
    std::vector<std::string> folders = {"/usr/lib/odbc/", "/usr/local/lib/odbc/", "/usr/lib64/"};
    std::error_code ec;
    // Covers per-architecture folders such as /usr/lib/x86_64-linux-gnu/odbc/. They come after the
    // fixed folders, so a driver found in both places is taken from the fixed one.
    for (const auto& entry : fs::directory_iterator("/usr/lib", ec))
        if (entry.is_directory(ec)) folders.push_back(entry.path().string() + "/odbc/");
    for (const std::string& folder : folders)
        if (access((folder + fileName).c_str(), R_OK) == 0) return folder + fileName;
    return "";
}

COdbcSources::COdbcSources() {
    // Can stay empty because Add writes the driver's full path into each source, not a name
    // registered here.
    WriteFile(Folder() + "odbcinst.ini", "");
    WriteFile(Folder() + "odbc.ini", "");
    setenv("ODBCSYSINI", Folder().c_str(), 1);
    setenv("ODBCINI", (Folder() + "odbc.ini").c_str(), 1);
}

COdbcSources::~COdbcSources() {
    unsetenv("ODBCSYSINI");
    unsetenv("ODBCINI");
}

void COdbcSources::Add(const std::string& name, const std::string& driverPath,
                       const std::map<std::string, std::string>& keys) {
    // A source "A" with driver /d.so and key Port=1 becomes "[A]", "Driver=/d.so", "Port=1" and a
    // blank line, with the keys in the map's sorted order.
    m_ini += "[" + name + "]\nDriver=" + driverPath + "\n";
    for (const auto& [key, value] : keys)
        m_ini += key + "=" + value + "\n";
    m_ini += "\n";
    WriteFile(Folder() + "odbc.ini", m_ini);
}

bool COdbcSources::AddSQLite(const std::string& name, std::string& why) {
    const std::string driver = FindOdbcDriver("libsqlite3odbc.so");
    if (driver.empty()) {
        why = "the SQLite ODBC driver (libsqlite3odbc.so, package libsqliteodbc) is not installed";
        return false;
    }
    // The driver loads the installer library to read odbc.ini and unloads it again;
    // what that library keeps of the file for the life of the process would then look
    // like a leak. Kept loaded, it stays reachable.
    static void* const keep = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    (void)keep;
    // Test data need not survive a power cut: no waiting for the disk.
    Add(name, driver, {{"Database", Folder() + name + ".db"}, {"SyncPragma", "OFF"}});
    return true;
}

bool CPostgresServer::Installed(std::string& why) {
    if (PostgresBinFolder().empty()) {
        why = "the PostgreSQL server programs (initdb, pg_ctl; package postgresql) are not installed";
        return false;
    }
    if (FindOdbcDriver("psqlodbcw.so").empty()) {
        why = "the PostgreSQL ODBC driver (psqlodbcw.so, package odbc-postgresql) is not installed";
        return false;
    }
    return true;
}

bool CPostgresServer::Start(std::string& why) {
    if (!Installed(why)) return false;
    m_bin = PostgresBinFolder();
    // Under /tmp whatever TMPDIR says: the unprivileged server must reach the folder, and
    // the socket's path must stay short.
    std::string pattern = "/tmp/kvpg-XXXXXX";
    // mkdtemp replaces the X's inside the string itself, so pattern afterwards holds the real
    // path.
    if (!mkdtemp(pattern.data())) {
        why = "cannot create the server folder";
        return false;
    }
    // From here on the destructor removes the folder, even when a later step fails.
    m_folder = pattern + "/";
    SAccount account;
    const bool root = geteuid() == 0;
    if (root) {
        // mkdtemp makes the folder accessible to its owner alone, so without the chown the
        // server's account could not enter it.
        if (!UnprivilegedAccount(account) || chown(m_folder.c_str(), account.uid, account.gid) != 0) {
            why = "cannot hand the server folder to the user nobody";
            return false;
        }
    }
    // initdb and pg_ctl refuse to run as root; null keeps the current account.
    const SAccount* as = root ? &account : nullptr;
    const std::string log = m_folder + "server.log";
    if (Run({m_bin + "initdb", "-D", m_folder + "data", "-U", kPostgresUser, "--auth=trust", "--no-sync",
             "--encoding=UTF8", "--locale=C"},
            m_folder + "initdb.log", as) != 0) {
        why = "initdb failed:\n" + ReadFile(m_folder + "initdb.log");
        return false;
    }
    // No TCP at all: the socket lies in our folder, so parallel tests cannot collide.
    const std::string options = "-k " + m_folder + " -c listen_addresses= -p " + kPostgresPort + " -F -c log_connections=on";
    const int rc = Run({m_bin + "pg_ctl", "-D", m_folder + "data", "-w", "-t", "60", "-l", log, "-o", options, "start"},
                       m_folder + "pg_ctl.log", as);
    m_running = true; // stop it in any case: pg_ctl may have started it before failing
    if (rc != 0) {
        why = "the server did not start:\n" + ReadFile(m_folder + "pg_ctl.log") + ReadFile(log);
        return false;
    }
    return true;
}

CPostgresServer::~CPostgresServer() {
    if (m_running) {
        SAccount account;
        const bool root = geteuid() == 0 && UnprivilegedAccount(account);
        // Immediate mode skips the orderly shutdown, as the data is deleted next. The stop
        // precedes remove_all so that the server is not still writing there.
        Run({m_bin + "pg_ctl", "-D", m_folder + "data", "-w", "-m", "immediate", "stop"}, m_folder + "pg_ctl.log",
            root ? &account : nullptr);
    }
    if (!m_folder.empty()) {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
}

int CPostgresServer::CountInLog(const std::string& text) const {
    const std::string log = ReadFile(m_folder + "server.log");
    int count = 0;
    // Counts occurrences without overlap: "aa" in "aaaa" gives 2, and two matches on one line
    // count twice.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

void CPostgresServer::AddSource(COdbcSources& sources, const std::string& name) const {
    // A server name that starts with a slash is taken as a socket folder, and the port completes
    // the socket's file name.
    sources.Add(name, FindOdbcDriver("psqlodbcw.so"),
                {{"Servername", m_folder}, {"Port", kPostgresPort}, {"Database", "postgres"},
                 {"Username", kPostgresUser}});
}

std::vector<std::vector<std::string>> QueryOdbc(const std::string& dataSource, const std::string& sql) {
    COdbcHandle environment;
    COdbcHandle connection;
    COdbcHandle statement;
    const auto fail = [](const COdbcHandle& handle, const std::string& what) {
        throw std::runtime_error(what + ": " + OdbcMessageText(ReadOdbcDiagnostics(handle.Type(), handle.Get())));
    };
    AllocateOdbc3Environment(environment);
    connection.Allocate(SQL_HANDLE_DBC, environment.Get());
    if (!OdbcSucceeded(ConnectOdbc(connection.Get(), dataSource, "ODBC;")))
        fail(connection, "connect");
    std::vector<std::vector<std::string>> rows;
    // Kept instead of thrown at once, so that the statement is released and the connection closed
    // first.
    std::string error;
    statement.Allocate(SQL_HANDLE_STMT, connection.Get());
    std::string query = sql;
    if (!OdbcSucceeded(SQLExecDirect(statement.Get(), reinterpret_cast<SQLCHAR*>(query.data()), SQL_NTS))) {
        error = "query: " + OdbcMessageText(ReadOdbcDiagnostics(SQL_HANDLE_STMT, statement.Get()));
    } else {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(statement.Get(), &columns);
        while (OdbcSucceeded(SQLFetch(statement.Get()))) {
            std::vector<std::string>& row = rows.emplace_back();
            // ODBC numbers result columns from 1.
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
                char cell[4096];
                SQLLEN indicator = 0;
                SQLGetData(statement.Get(), c, SQL_C_CHAR, cell, sizeof cell, &indicator);
                row.push_back(indicator == SQL_NULL_DATA ? "NULL" : std::string(cell));
            }
        }
    }
    // The statement goes before the disconnect, and the disconnect before the connection handle is
    // freed, which ODBC refuses while it is still connected.
    statement.Reset();
    SQLDisconnect(connection.Get());
    if (!error.empty()) throw std::runtime_error(error);
    return rows;
}

