// CLocalLogging: the set, its archive form and its thread.
#include "logging/local_logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/alert.h"
#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/number_format.h"
#include "core/registry_settings.h"
#include "core/string_ops.h"
#include "core/thread_services.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_list.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/database.h"
#include "platform/install_folder.h"
#include "platform/profile.h"

KV_IMPLEMENT_SERIAL(CLocalLogging, CObject, VERSIONABLE_SCHEMA | 1)

struct CLocalLogging::SShared {
    // Guards the settings, the recompile flag, the counters and ended. The running flag is atomic
    // instead, because waits and loop tests read it without the lock.
    mutable std::mutex lock;
    SLocalLoggingSettings settings;
    // Starts true, so the first pass that runs to its end also discards its compiled code once;
    // that costs one more compilation and nothing else.
    bool recompile = true;
    std::atomic<int32_t> running{0};
    // Progress for the test seams, under the lock.
    mutable std::condition_variable progress;
    uint64_t records = 0;
    uint64_t passes = 0;
    // True while no thread is at work. Start clears it and the thread's last act sets it, which
    // also releases the waiting test seams.
    bool ended = true;
    // Used without the lock: the destructor closes it only after the thread is known to have
    // ended.
    CDatabase database; // the thread's; opened on first use and kept open
};

namespace {

constexpr size_t kFileMessageLimit = 98;
constexpr size_t kOpenSourceLimit = 255;
constexpr size_t kDriverMessageLimit = 254;
const char kFileOpenFailed[] = "Unable to open local logging data storage file:";
const char kFileReopenFailed[] = "Unable to reopen local logging data storage file:";
const char kFileWriteFailed[] = "Unable to write local logging data storage file:";

// A file error as the alert shows it: the file and the system's reason.
std::string FileMessage(const std::string& path, int error) {
    // The limit covers the path and the reason together, so a path of 98 characters or more leaves
    // no room for the reason.
    return (path + ": " + std::strerror(error)).substr(0, kFileMessageLimit);
}

// Texts inside an INSERT keep their quotes by doubling them.
std::string Quoted(const std::string& text) {
    // O'Brien becomes 'O''Brien'; a single quote left as it is would end the SQL text early.
    std::string quoted = "'";
    for (char c : text) {
        quoted.push_back(c);
        if (c == '\'') quoted.push_back('\'');
    }
    return quoted + "'";
}

// Writes the whole buffer, since one write call may take only part of it. A call interrupted by a
// signal is repeated. On failure errno holds the reason, and the first bytes may already be in the
// file.
bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

// The thread's working state and its passes. It lives on the thread and shares only the
// set's state.
class CLocalLoggingWorker {
public:
    explicit CLocalLoggingWorker(std::shared_ptr<CLocalLogging::SShared> shared)
        : m_shared(std::move(shared)) {}
    ~CLocalLoggingWorker() {
        CloseFile();
        for (CFormulaList* code : {&m_condition, &m_interval, &m_fileName})
            DeleteFormulaItems(*code);
    }
    // The worker owns a file descriptor and the items of three formula lists; a copy would close
    // and delete them a second time.
    CLocalLoggingWorker(const CLocalLoggingWorker&) = delete;
    CLocalLoggingWorker& operator=(const CLocalLoggingWorker&) = delete;

    void Run();

private:
    // What follows a pass step: the rest of the pass, the top of the loop at once, the
    // top after one second, or the end of the thread.
    enum class EFlow { kOn, kTopNow, kRetryLater, kEnd };

    bool Running() const { return m_shared->running.load(std::memory_order_acquire) != 0; }
    void Wait(double seconds) {
        // The due time advances from the previous due time, not from now, so the length of a pass
        // does not add up as drift: from 100 with an interval of 1 the passes are due at 101, 102,
        // 103.
        m_next += seconds;
        WaitUntilTime(m_next, m_shared->running);
    }
    void CountPass();
    void CountRecord();
    EFlow Pass();
    // Evaluates the expression, compiling it first when it has no code; false on failure.
    bool Evaluate(const std::string& text, CFormulaList& code, CValue& result);
    // Reads a name as a script reads it.
    bool ReadName(const std::string& name, CValue& value);
    EFlow OpenNewFile();
    EFlow ReopenFile();
    EFlow WriteFileRecord();
    EFlow WriteDatabaseRecord();
    void CloseFile() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    EFlow Fail(const char* what, int error) {
        // Ends the thread after the alert: a file that cannot be opened or written is not tried
        // again until a new start.
        PostAlertText(what + FileMessage(m_path, error), 0, 1);
        return EFlow::kEnd;
    }

    std::shared_ptr<CLocalLogging::SShared> m_shared;
    CControlDoc* m_doc = nullptr;
    SLocalLoggingSettings m_s;
    CFormulaList m_condition;
    CFormulaList m_interval;
    CFormulaList m_fileName;
    double m_next = 0;
    int m_fd = -1;
    // Kept while the file is closed between writes, so that ReopenFile can find it again.
    std::string m_path;     // the current data file
    std::string m_lastText; // the last evaluated file name
    // Above 0 with no file open, it tells Pass that a split file is unfinished and must be
    // continued.
    uint64_t m_count = 0;   // records in the current data file
    // Set at the start and when the evaluated file name changes; later files of the same base name
    // get no header of their own.
    bool m_headerNeeded = true;
};

void CLocalLoggingWorker::CountPass() {
    std::lock_guard guard(m_shared->lock);
    ++m_shared->passes;
    m_shared->progress.notify_all();
}

void CLocalLoggingWorker::CountRecord() {
    std::lock_guard guard(m_shared->lock);
    ++m_shared->records;
    m_shared->progress.notify_all();
}

// The code list serves as a cache: an empty one means not compiled yet. Run empties it after a
// settings change, which makes the next call compile the new text. A text that compiles to nothing
// counts as a failure.
bool CLocalLoggingWorker::Evaluate(const std::string& text, CFormulaList& code, CValue& result) {
    std::string error;
    if (code.empty() && !CompileExpression(text, code, error)) return false;
    if (code.empty()) return false;
    return EvaluateFormulaInDocument(&code, nullptr, result, &error) != 0;
}

bool CLocalLoggingWorker::ReadName(const std::string& name, CValue& value) {
    CChannelSpecifier spec;
    spec.Reset();
    spec.SetText(name);
    std::string error;
    // The callers reuse one value for several names, so it must not carry over the previous
    // result.
    value.Clear();
    return m_doc->GetConnectionList().CDocExposer::GetOuterMember(spec, value, error) != 0;
}

// Each round copies the settings, runs one pass and acts on its EFlow result. Only a pass that
// returns kOn goes on to evaluate the interval and look at the recompile flag; the other results
// leave that flag set for a later round.
void CLocalLoggingWorker::Run() {
    if (!GetDocument(m_doc)) return;
    m_next = GetClockTime();
    while (Running()) {
        CountPass();
        bool recompile = false;
        {
            std::lock_guard guard(m_shared->lock);
            // The pass works on this copy, so an edit never waits for file or database work and
            // cannot change the settings halfway through a record.
            m_s = m_shared->settings;
        }
        // Idle states: nothing can be logged yet, so the settings are looked at again each second.
        // A document still loading is left alone, and split files need a line limit above 0.
        if (m_s.Condition.empty() || IsDocumentLoading() || m_s.ChannelNames.empty() ||
            m_s.Interval.empty() || (m_s.SplitFiles && m_s.LinesPerFile == 0)) {
            Wait(1);
            continue;
        }
        const EFlow flow = Pass();
        if (flow == EFlow::kEnd) return;
        // Goes round without a wait and without moving the due time, so the record is written in
        // the current interval.
        if (flow == EFlow::kTopNow) continue;
        if (flow == EFlow::kRetryLater) {
            Wait(1);
            continue;
        }
        CValue interval;
        // Evaluated after each pass, so the interval can follow values in the document while the
        // set runs.
        const bool evaluated = Evaluate(m_s.Interval, m_interval, interval);
        Wait(CLocalLogging::EffectiveInterval(evaluated, evaluated ? interval.GetNumber() : 0));
        {
            std::lock_guard guard(m_shared->lock);
            // Read and cleared under one lock, so an edit made meanwhile either is seen here or
            // sets the flag again for the next round.
            recompile = m_shared->recompile;
            m_shared->recompile = false;
        }
        if (recompile)
            for (CFormulaList* code : {&m_condition, &m_interval, &m_fileName})
                DeleteFormulaItems(*code);
    }
}

CLocalLoggingWorker::EFlow CLocalLoggingWorker::Pass() {
    CValue condition;
    // A condition that cannot be compiled or evaluated counts as one that does not hold: the pass
    // writes nothing, and the normal interval follows.
    if (!Evaluate(m_s.Condition, m_condition, condition) || condition.GetNumber() == 0) return EFlow::kOn;
    if (m_s.LoggingMethod == "Database") return WriteDatabaseRecord();

    if (m_s.UseFileNameExpression) {
        CValue text;
        const std::string name =
            Evaluate(m_s.FileNameExpression, m_fileName, text) ? text.GetString() : "Untitled";
        // A new name starts a new file: the count of 0 sends the step below to OpenNewFile instead
        // of ReopenFile, and the header is written again for the new name.
        if (name != m_lastText) {
            CloseFile();
            m_headerNeeded = true;
            m_count = 0;
        }
        m_lastText = name;
    }
    if (m_fd < 0) {
        // The count rises only for split files. With CloseAfterWrite a split file holding 5
        // records is therefore reopened under its own number, while an unsplit file has count 0
        // and goes through OpenNewFile, whose append mode continues the same file.
        const EFlow opened = m_count > 0 ? ReopenFile() : OpenNewFile();
        if (opened != EFlow::kOn) return opened;
    }
    const EFlow wrote = WriteFileRecord();
    if (wrote != EFlow::kOn) return wrote;
    if (m_s.SplitFiles && ++m_count > m_s.LinesPerFile) {
        m_count = 0;
        CloseFile();
    }
    if (m_s.CloseAfterWrite) CloseFile();
    return EFlow::kOn;
}

CLocalLoggingWorker::EFlow CLocalLoggingWorker::OpenNewFile() {
    const std::string counter = "LL" + m_s.FileName;
    // The number is kept per FileName, also when an expression gives the base name; the profile's
    // value serves until one is stored. With 7 stored, the next split file is LogFile8.dat and 8
    // is stored; with KeepFileNumber it stays 7 and that file is appended to.
    int n = GetRegistryNumber(counter, GetProfileInt("Settings", "LocalLoggingFileNumber", 0), "");
    if (!m_s.KeepFileNumber) ++n;
    if (m_s.SplitFiles) SetRegistryNumber(n, counter, "");
    const std::string base = m_s.UseFileNameExpression ? m_lastText : m_s.FileName;
    const std::string name = CLocalLogging::DataFileName(base, n, m_s.SplitFiles != 0);
    // Only an absolute name is taken as it stands.
    m_path = !name.empty() && name[0] == '/' ? name : GetInstallationFolder() + name;
    if (m_headerNeeded) {
        std::string line = "Time,";
        for (const std::string& entry : m_s.ChannelNames)
            line += entry + ",";
        line.back() = '\n';
        // The header has a file of its own, such as LogFile8.dat.txt, so the data file holds
        // nothing but records. It is truncated, because a header from an earlier run may list
        // other channels.
        const int header = ::open((m_path + ".txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (header < 0) return Fail(kFileOpenFailed, errno);
        const bool ok = WriteAll(header, line.data(), line.size());
        // Saved before the close, which may change errno.
        const int error = errno;
        ::close(header);
        if (!ok) return Fail(kFileOpenFailed, error);
        m_headerNeeded = false;
    }
    // Append mode keeps the records already there when the same name is opened again.
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (m_fd < 0) return Fail(kFileOpenFailed, errno);
    m_count = 0;
    return EFlow::kOn;
}

CLocalLoggingWorker::EFlow CLocalLoggingWorker::ReopenFile() {
    // The data file was removed or renamed between two writes. A count of 0 makes the next round
    // open a new file instead of looking for this one again.
    if (::access(m_path.c_str(), F_OK) != 0) {
        m_count = 0;
        return EFlow::kTopNow;
    }
    // Opened without O_CREAT: a file that disappears after the test above is reported as a
    // failure, not replaced by an empty one.
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_fd < 0) return Fail(kFileReopenFailed, errno);
    return EFlow::kOn;
}

CLocalLoggingWorker::EFlow CLocalLoggingWorker::WriteFileRecord() {
    // Taken once, before the values are read, so the whole record carries one time.
    double t = GetClockTime();
    if (m_s.ExcelTime) t = TimeToDate(t);
    CValue value;
    bool ok = false;
    if (m_s.LoggingMethod == "Binary File") {
        // A binary record is the time and one double per name, without separators: 3 names give 4
        // doubles, 32 bytes. A name that cannot be read still takes its place as NaN, because a
        // reader finds values only by position.
        std::vector<double> record{t};
        for (const std::string& entry : m_s.ChannelNames)
            record.push_back(ReadName(entry, value) ? value.GetNumber() : GetNaN());
        ok = WriteAll(m_fd, record.data(), record.size() * sizeof(double));
    } else {
        char time[64];
        std::snprintf(time, sizeof time, "%.3f,", t);
        std::string line = time;
        for (const std::string& entry : m_s.ChannelNames) {
            if (!ReadName(entry, value))
                line += "NaN";
            else if (value.IsString())
                line += value.GetString();
            else
                line += FormatNumber(value.GetNumber());
            line += ",";
        }
        // The comma after the last value becomes the line end; the time's own comma makes sure
        // there is one.
        line.back() = '\n';
        ok = WriteAll(m_fd, line.data(), line.size());
    }
    if (!ok) return Fail(kFileWriteFailed, errno);
    // Counted after the write, so a caller released by WaitForRecords finds the record already
    // handed to the file.
    CountRecord();
    return EFlow::kOn;
}

CLocalLoggingWorker::EFlow CLocalLoggingWorker::WriteDatabaseRecord() {
    CDatabase& database = m_shared->database;
    // The connection stays open between records; after a failed opening the next pass tries again.
    if (!database.IsOpen()) {
        try {
            database.Open(m_s.DataSource, "ODBC;");
        } catch (const CDBException& e) {
            PostAlert("Error opening Data Source: " + e.m_strError.substr(0, kOpenSourceLimit) +
                      ".  Data logging failure.");
        }
    }
    // Sized in full before the loop: the entries keep pointers into this vector, and growing it
    // would leave them dangling.
    std::vector<CValue> values(m_s.ChannelNames.size());
    std::vector<std::pair<std::string, CValue*>> entries;
    for (size_t i = 0; i < m_s.ChannelNames.size(); ++i) {
        const std::string& entry = m_s.ChannelNames[i];
        // The value is read with the index [0] added, while the column takes its name from the
        // plain entry. A null pointer marks a name that could not be read.
        entries.emplace_back(entry, ReadName(entry + "[0]", values[i]) ? &values[i] : nullptr);
    }
    std::string create;
    std::string insert;
    CLocalLogging::DatabaseStatements(m_s.FileName, entries, GetClockTime(), create, insert);
    try {
        // The insert comes first because the table normally exists; the CREATE is tried only after
        // it fails, and then the same insert once more.
        database.ExecuteSQL(insert);
    } catch (const CDBException&) {
        try {
            database.ExecuteSQL(create);
        } catch (const CDBException& e) {
            // A table that already exists means the insert failed for another reason. No alert is
            // posted then; the next try, a second later, reads fresh values, and this record is
            // not kept.
            if (e.m_strError.find("already exists") == std::string::npos)
                PostAlert("Couldn't create table for local logging. Msg: " +
                          e.m_strError.substr(0, kDriverMessageLimit));
            return EFlow::kRetryLater;
        }
        try {
            database.ExecuteSQL(insert);
        } catch (const CDBException& e) {
            PostAlert("Failed to access table for local logging. Msg: " +
                      e.m_strError.substr(0, kDriverMessageLimit));
            return EFlow::kRetryLater;
        }
    }
    CountRecord();
    return EFlow::kOn;
}

} // namespace

// The thread is given only the shared state, which is complete before Start runs, so starting it
// inside the constructor exposes no half-built object.
CLocalLogging::CLocalLogging() : m_shared(std::make_shared<SShared>()) {
    Start();
}

CLocalLogging::~CLocalLogging() {
    Stop();
    // A thread given up on keeps the shared state, and with it the connection.
    if (m_thread.IsEmpty()) m_shared->database.Close();
}

double CLocalLogging::EffectiveInterval(bool evaluated, double seconds) {
    // Written as a negated comparison so that a NaN interval also gives 1. 0.02 gives 1 as well,
    // while 0.05 is taken as it is.
    if (!evaluated || !(seconds >= 0.05)) return 1;
    return seconds;
}

// Builds both statements in one walk over the entries, so columns and values stay in the same
// order. The column types follow the values of this one record: a name that is unreadable when the
// table is made gets a TEXT column.
void CLocalLogging::DatabaseStatements(const std::string& table,
                                       const std::vector<std::pair<std::string, CValue*>>& entries,
                                       double time, std::string& create, std::string& insert) {
    create = "CREATE TABLE " + table + " (TheDate DATE, TheTime DOUBLE,";
    std::string columns;
    std::string values;
    std::vector<float> row;
    for (const auto& [entry, value] : entries) {
        const std::string column = MakeValidName(entry);
        // Adds one column to all three lists, each with a trailing comma that is replaced or
        // removed after the loop.
        const auto add = [&](const std::string& name, const char* type, const std::string& text) {
            create += name + type;
            columns += name + ",";
            values += text + ",";
        };
        if (!value) {
            add(column, " TEXT,", "'NaN'");
        } else if (value->IsString()) {
            add(column, " TEXT,", Quoted(value->GetString()));
        } else if (value->GetNumCols() > 1 && value->GetDepth() == 1 && value->GetRowAsFloats(row, 0)) {
            // A row of 3 values under the column name Flow gives Flow0, Flow1 and Flow2.
            for (size_t i = 0; i < row.size(); ++i)
                add(column + std::to_string(i), " DOUBLE,", FormatNumber(row[i]));
        } else {
            add(column, " DOUBLE,", FormatNumber(value->GetNumber()));
        }
    }
    // Turns the last comma into the closing bracket; the two fixed columns ensure that there is a
    // comma.
    create.back() = ')';
    create += ";";
    if (!columns.empty()) columns.pop_back();
    if (!values.empty()) values.pop_back();
    insert = "INSERT INTO " + table + " (TheDate, TheTime," + columns + ") VALUES (" +
             FormatNumber(TimeToDate(time)) + " ," + FormatNumber(time) + "," + values + ");";
}

std::string CLocalLogging::DataFileName(const std::string& base, int number, bool split) {
    // LogFile with number 8 gives LogFile8.dat when split; otherwise the base name is used
    // unchanged, without number or extension.
    return split ? base + std::to_string(number) + ".dat" : base;
}

void CLocalLogging::Start() {
    // A handle still held, also one kept after a stop that timed out, makes this call do nothing,
    // so a second thread never shares the database connection.
    if (!m_thread.IsEmpty()) return;
    {
        std::lock_guard guard(m_shared->lock);
        // Cleared before the thread exists; otherwise a wait begun right after Start would take
        // the set for ended and return at once.
        m_shared->ended = false;
    }
    // Must be set before the thread resumes, or its loop would see 0 and end immediately.
    m_shared->running.store(1, std::memory_order_release);
    std::shared_ptr<SShared> shared = m_shared;
    auto thread = CWorkerThread::Create(
        [shared]() -> uint32_t {
            std::string failure;
            try {
                // The worker is a temporary, destroyed at the end of this statement or by an
                // exception passing through, so its file is closed before ended is reported below.
                CLocalLoggingWorker(shared).Run();
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "unknown error";
            }
            if (!failure.empty())
                PostAlertText(kFileWriteFailed + failure.substr(0, kFileMessageLimit), 0, 1);
            std::lock_guard guard(shared->lock);
            shared->ended = true;
            shared->progress.notify_all();
            return 0;
        },
        THREAD_PRIORITY_ABOVE_NORMAL, true);
    m_thread.Set(thread);
    thread->Resume();
}

void CLocalLogging::Stop() {
    // Cleared before the thread is woken, so that it finds the stop when its wait ends. The handle
    // is dropped only when the thread has really ended.
    m_shared->running.store(0, std::memory_order_release);
    if (StopThreadWithApc(m_thread, 0)) m_thread.Clear();
}

SLocalLoggingSettings CLocalLogging::GetSettings() const {
    std::lock_guard guard(m_shared->lock);
    return m_shared->settings;
}

void CLocalLogging::EditSettings(const std::function<void(SLocalLoggingSettings&)>& edit) {
    std::lock_guard guard(m_shared->lock);
    edit(m_shared->settings);
    // Set with every edit, whichever field changed, since the edit function does not tell; at
    // worst unchanged expressions are compiled again.
    m_shared->recompile = true;
}

std::string CLocalLogging::GetDisplayText() const {
    std::lock_guard guard(m_shared->lock);
    const SLocalLoggingSettings& s = m_shared->settings;
    return s.FileName + s.DataSource + s.FileNameExpression;
}

bool CLocalLogging::IsThreadRunning() const {
    std::lock_guard guard(m_shared->lock);
    return !m_shared->ended;
}

bool CLocalLogging::WaitForRecords(uint64_t count, uint32_t timeoutMs) const {
    std::unique_lock guard(m_shared->lock);
    return m_shared->progress.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        // The end of the thread also ends the wait, since no more records can come; the count is
        // then tested again to tell success from an early end.
        return m_shared->records >= count || m_shared->ended;
    }) && m_shared->records >= count;
}

bool CLocalLogging::WaitForPasses(uint64_t count, uint32_t timeoutMs) const {
    std::unique_lock guard(m_shared->lock);
    return m_shared->progress.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        return m_shared->passes >= count || m_shared->ended;
    }) && m_shared->passes >= count;
}

void CLocalLogging::Serialize(CArchive& ar) {
    // Held for the whole transfer, so the thread cannot copy settings that are only partly read.
    std::lock_guard guard(m_shared->lock);
    SLocalLoggingSettings& s = m_shared->settings;
    if (ar.IsStoring()) {
        ar << uint32_t{4} << s.FileName << s.LegacyInterval << s.LinesPerFile << s.LoggingMethod
           << s.CloseAfterWrite << s.KeepFileNumber << s.Condition << s.Interval << s.DataSource
           << s.FileNameExpression << s.UseFileNameExpression << s.SplitFiles;
        ar.WriteCount(static_cast<uint32_t>(s.ChannelNames.size()));
        for (const std::string& name : s.ChannelNames)
            ar << name;
        return;
    }
    uint32_t version = 0;
    ar >> version >> s.FileName >> s.LegacyInterval >> s.LinesPerFile >> s.LoggingMethod >>
        s.CloseAfterWrite >> s.KeepFileNumber >> s.Condition >> s.Interval;
    if (version > 1) ar >> s.DataSource;
    if (version > 2) {
        ar >> s.FileNameExpression >> s.UseFileNameExpression >> s.SplitFiles;
    } else {
        // Archives before version 3 hold neither field: they get split, numbered files named by
        // FileName, whatever the object held before.
        s.UseFileNameExpression = 0;
        s.SplitFiles = 1;
    }
    const uint32_t count = ar.ReadCount();
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        ar.Require(1);
        names.push_back(ar.ReadString());
    }
    // The names are replaced together, after the last one has been read.
    s.ChannelNames.swap(names);
    if (version < 4 && s.LoggingMethod == "Database") std::swap(s.FileName, s.DataSource);
    m_shared->recompile = true;
}
