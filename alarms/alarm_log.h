#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/odbc_column_types.h"

class CDatabase;

// One record of an alarm list's log: a fire ("F"), reset ("R") or acknowledgement ("A").
struct SAlarmRecord {
    double time = 0; // program time
    std::string name;
    std::string description;
    int32_t priority = 0;
    const char* status = "F";
};

// The line of the log file: "%.3f,%s,%s,%d,%s\n", the fields neither quoted nor escaped.
std::string FormatAlarmLogLine(const SAlarmRecord& record);
// The statement that inserts the record into ALARMLOG: the time as an OLE date with six
// decimals, the texts as SQL string literals (a single quote doubled), the status's first
// character.
std::string FormatAlarmLogInsert(const SAlarmRecord& record);
// The columns of ALARMLOG with the types it is created with where it is missing, and the
// statement that creates it with those columns (with the types as given, "CREATE TABLE
// ALARMLOG (TheTime DATE, Name TEXT(100), Description TEXT(255), Priority SHORT, Status
// TEXT(1));").
const std::vector<SSqlColumn>& AlarmLogColumns();
std::string FormatAlarmLogCreate(const std::vector<SSqlColumn>& columns);

// The log target of an alarm list: a text file that records are appended to, or the table
// ALARMLOG of an ODBC data source. The target is opened at the first record after a
// reopen was asked for and stays open until the next reopen or the log's end. Failures
// are posted as alerts and lose the record concerned; nothing is thrown to the caller.
// The caller (the list, under its lock) makes the calls one at a time.
class CAlarmLog {
public:
    CAlarmLog();
    ~CAlarmLog();
    CAlarmLog(const CAlarmLog&) = delete;
    CAlarmLog& operator=(const CAlarmLog&) = delete;

    // Writes the record to the target (nothing for an empty target). When reopen is set,
    // the target is opened again first; reopen is cleared when that succeeded. A file
    // that fails a write is closed and reopen is set, so the next record opens it again.
    // A relative file name lies in the installation folder.
    void Write(const SAlarmRecord& record, const std::string& target, int32_t toDatabase, int32_t& reopen);
    // Closes the data source and the file.
    void Close();

private:
    void WriteFile(const SAlarmRecord& record, const std::string& target, int32_t& reopen);
    void WriteDatabase(const SAlarmRecord& record, const std::string& target, int32_t& reopen);
    void CloseFile();

    int m_file = -1;
    std::unique_ptr<CDatabase> m_database;
};
