#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/object.h"
#include "platform/thread.h"

// The settings of a local logging set, with their defaults.
class CValue;

struct SLocalLoggingSettings {
    std::vector<std::string> ChannelNames; // read through the document's name resolution
    std::string FileName = "LogFile";      // data file base name, or the table ("Database")
    std::string DataSource;                // "Database" only
    float LegacyInterval = 1.0f;           // archived for older documents, never used
    uint32_t LinesPerFile = 3600;
    std::string LoggingMethod = "ASCII File"; // "ASCII File", "Binary File" or "Database"
    int32_t CloseAfterWrite = 0;
    int32_t KeepFileNumber = 0;
    std::string Condition = "1";
    std::string Interval = "1"; // seconds between passes
    std::string FileNameExpression;
    int32_t UseFileNameExpression = 0;
    int32_t SplitFiles = 1;
    int32_t ExcelTime = 0; // not archived
};

// A small logger the document owns: from its construction to its destruction a thread
// of its own evaluates the condition every interval and, while it holds, appends one
// record of the named values, stamped with the program clock, to a numbered ASCII or
// binary file in the installation folder or to an ODBC table.
//
// The settings are guarded by the set's lock. The thread takes a copy of them at the top
// of every pass; a change of the condition, interval or file-name expression reaches it
// through the recompile flag, set with every change, after the pass in progress. The
// thread shares the set's state (never the set), so one that outlives a stop reaches no
// freed memory.
class CLocalLogging : public CObject {
    KV_DECLARE_SERIAL(CLocalLogging)

public:
    // Sets the defaults and starts the thread.
    CLocalLogging();
    // Stops the thread (waiting for it at most five seconds).
    ~CLocalLogging() override;
    CLocalLogging(const CLocalLogging&) = delete;
    CLocalLogging& operator=(const CLocalLogging&) = delete;

    // Version 4; reads versions 1 to 3 (below 4 a "Database" set has its file name and
    // data source the other way round).
    void Serialize(CArchive& ar) override;

    void Start();
    void Stop();

    SLocalLoggingSettings GetSettings() const;
    // Changes the settings under the set's lock and asks the thread to compile anew.
    void EditSettings(const std::function<void(SLocalLoggingSettings&)>& edit);
    // FileName, DataSource and FileNameExpression without separators: how the list
    // dialog and the document name a set.
    std::string GetDisplayText() const;
    // Whether the thread is still there (it ends on failures).
    bool IsThreadRunning() const;

    // The interval in seconds that the thread waits for an interval result: 1 for a
    // failed evaluation and for anything below 0.05.
    static double EffectiveInterval(bool evaluated, double seconds);
    // The statements of one database record: the CREATE that makes the table and the
    // INSERT of the entries' values (a null value is one that could not be read), at the
    // program time given. Texts are quoted with their quotes doubled; a row of several
    // columns gives one column each, the entry's name followed by the column number.
    static void DatabaseStatements(const std::string& table,
                                   const std::vector<std::pair<std::string, CValue*>>& entries, double time,
                                   std::string& create, std::string& insert);
    // The data file name for a base name and file number.
    static std::string DataFileName(const std::string& base, int number, bool split);

    // Test seam: waits until the thread has written that many records (in all) or has
    // ended; false after the time-out.
    bool WaitForRecords(uint64_t count, uint32_t timeoutMs) const;
    // Test seam: waits until the thread has begun that many passes (idle ones included).
    bool WaitForPasses(uint64_t count, uint32_t timeoutMs) const;

    struct SShared;

private:
    std::shared_ptr<SShared> m_shared;
    CThreadHandle m_thread;
};
