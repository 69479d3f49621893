#include "alarms/alarm_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "core/alert.h"
#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/string_table.h"
#include "platform/archive_exception.h"
#include "platform/database.h"
#include "platform/install_folder.h"
#include "platform/odbc_column_types.h"

namespace {

// "C1020 Error opening Data Source for alarm logging: %s. Alarm logging will not occur"
constexpr int kIdsOpenSource = 8110;
// "C1021 Could not create table for alarm logging.  Msg: %s"
constexpr int kIdsCreateTable = 8111;
// "C1022 Failed to access table for alarm logging. Msg: %s"
constexpr int kIdsAccessTable = 8112;
// "C1023 Unable to open alarm logging file: %s"
constexpr int kIdsOpenFile = 8113;

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// An alert of the log. The log runs on the thread of the pass that reports the record,
// often a timing thread, whose prefix names that thread's readings and not the log: the
// text goes out without it.
void PostLogAlert(const std::string& text) {
    PostAlertText(text, 0, 1);
}

// The alert of a string-table pattern with one message, the message cut to its limit.
void PostWithMessage(int id, const std::string& message, size_t limit) {
    PostLogAlert(FormatStringResource(id, {message.substr(0, limit)}));
}

std::string SqlLiteral(const std::string& text) {
    std::string quoted;
    quoted.reserve(text.size());
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted;
}

// The message of a failed file operation on the path.
std::string FileError(int error, const std::string& path) {
    return CFileException(CFileException::ErrnoToCause(error), error, path).what();
}

} // namespace

std::string FormatAlarmLogCreate(const std::vector<SSqlColumn>& columns) {
    std::string sql = "CREATE TABLE ALARMLOG (";
    for (size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + columns[i].name + " " + columns[i].type;
    return sql + ");";
}

const std::vector<SSqlColumn>& AlarmLogColumns() {
    static const std::vector<SSqlColumn> columns = {{"TheTime", "DATE", false},
                                                    {"Name", "TEXT(100)", true},
                                                    {"Description", "TEXT(255)", true},
                                                    {"Priority", "SHORT", false},
                                                    {"Status", "TEXT(1)", true}};
    return columns;
}

std::string FormatAlarmLogLine(const SAlarmRecord& record) {
    return Printf("%.3f,%s,%s,%d,%s\n", record.time, record.name.c_str(), record.description.c_str(),
                  record.priority, record.status);
}

std::string FormatAlarmLogInsert(const SAlarmRecord& record) {
    const std::string status(record.status, record.status[0] ? 1 : 0);
    return Printf("INSERT INTO ALARMLOG (TheTime, Name, Description, Priority, Status) VALUES (%f,'%s','%s',%d,'%s');",
                  TimeToDate(record.time), SqlLiteral(record.name).c_str(), SqlLiteral(record.description).c_str(),
                  record.priority, status.c_str());
}

CAlarmLog::CAlarmLog() = default;

CAlarmLog::~CAlarmLog() {
    Close();
}

void CAlarmLog::Close() {
    if (m_database) {
        try {
            m_database->Close();
        } catch (...) {
        }
        m_database.reset();
    }
    CloseFile();
}

void CAlarmLog::CloseFile() {
    if (m_file >= 0) ::close(m_file);
    m_file = -1;
}

void CAlarmLog::Write(const SAlarmRecord& record, const std::string& target, int32_t toDatabase, int32_t& reopen) {
    if (target.empty()) return;
    if (toDatabase)
        WriteDatabase(record, target, reopen);
    else
        WriteFile(record, target, reopen);
}

void CAlarmLog::WriteFile(const SAlarmRecord& record, const std::string& target, int32_t& reopen) {
    if (reopen || m_file < 0) {
        CloseFile();
        // A relative name lies in the installation folder; the process's current
        // directory is never changed for it.
        const std::string path = target.front() == '/' ? target : GetInstallationFolder() + target;
        // Appended to and never truncated; other programs may read and write it meanwhile.
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (file < 0) {
            PostWithMessage(kIdsOpenFile, FileError(errno, target), 98);
            reopen = 1;
            return;
        }
        m_file = file;
        reopen = 0;
    }
    const std::string line = FormatAlarmLogLine(record);
    const ssize_t written = ::write(m_file, line.data(), line.size());
    if (written == static_cast<ssize_t>(line.size())) return;
    // A failed or short write: said once, and the file is opened again for the next record.
    PostWithMessage(kIdsOpenFile, FileError(written < 0 ? errno : ENOSPC, target), 98);
    CloseFile();
    reopen = 1;
}

void CAlarmLog::WriteDatabase(const SAlarmRecord& record, const std::string& target, int32_t& reopen) {
    if (reopen || !m_database) {
        if (m_database) {
            try {
                m_database->Close();
            } catch (...) {
            }
        }
        m_database = std::make_unique<CDatabase>();
        try {
            m_database->Open(target, "ODBC;");
        } catch (const CDBException& e) {
            m_database.reset();
            PostWithMessage(kIdsOpenSource, e.m_strError, 255);
            reopen = 1;
            return;
        }
        reopen = 0;
    }
    const std::string insert = FormatAlarmLogInsert(record);
    try {
        m_database->ExecuteSQL(insert);
        return;
    } catch (const CDBException&) {
    }
    try {
        const std::vector<SSqlTypeSwap> swaps =
            CreateTableWithDriverTypes(*m_database, AlarmLogColumns(), FormatAlarmLogCreate);
        if (!swaps.empty()) PostLogAlert(TypeSwapNotice("ALARMLOG", target, swaps));
    } catch (const CDBException& e) {
        PostWithMessage(kIdsCreateTable, e.m_strError, 255);
        return;
    }
    try {
        m_database->ExecuteSQL(insert);
    } catch (const CDBException& e) {
        PostWithMessage(kIdsAccessTable, e.m_strError, 255);
    }
}
