#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/name_index.h"
#include "core/section_lock.h"
#include "core/tree_item.h"
#include "expr/value.h"
#include "logging/logging_channel.h"
#include "logging/logging_points.h"
#include "platform/database.h"
#include "platform/event.h"
#include "platform/thread.h"

class CLogging;

// The stored settings of a logging set, with their defaults.
struct SLoggingSettings {
    int32_t AlignMismatchEmpty = 1;
    double AlignThreshold = 0;
    int32_t AutoSplit = 0;
    uint32_t DataFileSize = 3600;
    std::string FileName;
    std::string TableName;
    int32_t ExcelTime = 1;
    int32_t IncludeAllTime = 0;
    int32_t IncludeHeaders = 1;
    std::string Delimiter; // the user locale's choice, set by the set's constructor
    std::string LoggingMethod = "ASCII Delimited";
    int32_t LoggingAllValues = 1;
    int32_t OverwriteExisting = 0;
    double RefreshRate = 1;
    int32_t Snapshot = 0;
    int32_t TimeSigFigs = 12;
    int32_t CreateHeaderFile = 0;
    int32_t LogUnconverted = 0;
    int32_t AutoStart = 0;
    int32_t RestartOnError = 1;
    double TimeOffset = 0;
    std::string SQLCreateString = "CREATE TABLE";
    std::string SQLInsertString = "INSERT INTO";
    std::string SQLDateString = "DATE";
    std::string SQLDoubleString = "DOUBLE";
    std::string SQLTextString = "TEXT";
    int32_t UseDateInFileName = 0;
    int32_t Reserved = 0;
};

// The kinds of cells in the row arrays.
enum ELoggingCell : uint8_t { kCellNumber = 0, kCellText = 1, kCellTime = 2 };

// The rows one write cycle built, for the writers: cells row after row, every row Width
// cells wide, and the column names.
struct SLoggingRows {
    std::vector<double> Values;
    std::vector<uint8_t> Figures; // the low byte of each cell's figures
    std::vector<uint8_t> Kinds;   // ELoggingCell
    // The text of each text cell: only text cells' places are read, and the array
    // reaches no further than the last cell that ever held a text in the cycle.
    std::vector<std::string> Texts;
    std::vector<std::string> Names;
    uint32_t Width = 0;

    size_t RowCount() const { return Width == 0 ? 0 : Values.size() / Width; }
    void Clear();
};

// Thrown inside a write cycle that finds its set stopped: the cycle ends without writing
// and the writer thread empties the buffers and closes the outputs, without an alert.
struct SLoggingCycleAbandoned {};

// A flag of the set kept as a tag of its point queue, read and written as an atomic int32
// of 0 or 1: the queue's owner tests the set's flags with itself in one compare.
class CQueueTag {
public:
    CQueueTag(CLoggingPoints& points, uintptr_t tag) : m_points(points), m_tag(tag) {}
    CQueueTag(const CQueueTag&) = delete;
    CQueueTag& operator=(const CQueueTag&) = delete;
    int32_t load(std::memory_order order = std::memory_order_seq_cst) const {
        return (m_points.Tags(order) & m_tag) != 0 ? 1 : 0;
    }
    void store(int32_t value, std::memory_order order = std::memory_order_seq_cst) {
        m_points.SetTag(m_tag, value != 0, order);
    }
    int32_t exchange(int32_t value, std::memory_order order = std::memory_order_seq_cst) {
        return m_points.SetTag(m_tag, value != 0, order) ? 1 : 0;
    }

private:
    CLoggingPoints& m_points;
    const uintptr_t m_tag;
};

// Everything of a set that its threads touch. The set and its threads share it, so a
// thread that outlives its set (one given up on while stopping) only ever reaches this.
//
// Locks: `Lock` (the set lock) guards the settings, the name and the channel list with
// its entries; the row arrays belong to the thread running the write cycle. Pushing a
// point takes no lock; the point queue's take lock is held for one take or overflow.
// Lock order: the document lock, then the set lock, then the point queue's. The last
// cycle of a stop takes the set lock alone: the thread stopping the set's threads waits
// for it and may hold the document lock meanwhile.
class CLoggingCore {
public:
    // Waking the receiver costs the producer a system call and a thread switch, and
    // the write cycle may then wait for the receiver's filing: the queue is large enough
    // that the points of many channels between two frequent write cycles never wake it.
    // Its ring is 1 MiB of slots per running set, and 256 KiB of pointers to large objects
    // taken only where points other than single numbers pass.
    static constexpr uint32_t kPointQueueCapacity = 32768;
    // How many queued points wake the receiver (a write cycle files them in any case):
    // the receiver has the room of 12,288 more points to come in time.
    static constexpr uint32_t kReceiverRoom = 12288;
    static constexpr uint32_t kWakeAfter = kPointQueueCapacity - kReceiverRoom;

    CLoggingCore();
    ~CLoggingCore();

    // --- The data road (no set lock) ---------------------------------------------------
    void QueuePoint(const std::string& name, const CValue& value, int32_t unconverted) {
        QueueTaggedPoint(name, value, TagsTaking(unconverted));
    }
    // QueuePoint under the point queue's tags that take it (TagsTaking), known where the
    // caller knows the kind of its values.
    void QueueTaggedPoint(const std::string& name, const CValue& value, uintptr_t tags);
    // QueuePoint's rare end: the point the queue's owner road left, the waiters to wake
    // and the receiver to wake when kWakeAfter points wait.
    void FinishQueuePoint(size_t tried, const std::string& name, const CValue& value);
    // QueuePoint off the owner's road: a point of another thread, or of the owner while
    // its road is closed, or one the set may not take.
    void QueuePointOffRoad(const std::string& name, const CValue& value, uintptr_t tags);
    // The point queue's tags under which the set takes a point: it runs, and logs
    // unconverted values when the point is one (and converted ones when not).
    static constexpr uintptr_t kRunningTag = 1;
    static constexpr uintptr_t kUnconvertedTag = 2;
    static constexpr uintptr_t TagsTaking(int32_t unconverted) {
        // A value other than 0 or 1 makes tags no queue has, as no setting logs it.
        return kRunningTag | uintptr_t{static_cast<uint32_t>(unconverted)} << 1;
    }
    // Files every queued point under its entry (the receiver's work); under the set lock.
    // With giveWay, filing stops as soon as a write cycle waits for the set lock (at the
    // latest after the run of numbers it is in, CLoggingPoints::kRun at most): the cycle
    // files the rest itself and need not wait for the whole take.
    void FileQueuedPoints(bool giveWay = false);
    // Appends the entry's scalar tail to its intake buffer as one column: the same rows
    // as appending the points one by one (set lock held).
    void FlushTail(CLoggingChannel& entry);

    // --- Write cycle (document lock, then set lock) -------------------------------------
    bool WriteCycle(std::string& error);
    // The cycle of a stop (set lock only): every row received so far, the last second's
    // included, is written, each once.
    void WriteLastCycle();
    // Whether the cycle under way goes on: the set runs, or it stopped with a last cycle
    // asked for, which this cycle comes before or is. Otherwise the cycle is abandoned.
    bool CycleGoesOn() const {
        return Running.load(std::memory_order_acquire) || LastCyclesWanted.load(std::memory_order_acquire) > 0;
    }
    // Clears Running. With writeReceived, a logging set that ran and has a writer thread
    // asks it for a last cycle and wakes it (without waiting for it); a cycle under way
    // goes on. Without, a cycle under way is abandoned.
    void StopRunning(bool writeReceived);
    int CollectAllValues(double cutOff, uint32_t width);
    // One row of CollectAllValues: false when the set stopped meanwhile.
    bool BuildRow(size_t first, double t0, uint32_t width);
    // CollectAllValues for entries of one number column each and one time column: at most
    // `rounds` rows, written in place. 0 when rows were built (or the set stopped), else 1.
    int CollectNumberRows(size_t rounds);
    int CollectIntervalRow(double cutOff, uint32_t& width);
    void BuildColumnNames(uint32_t width);
    // The writer thread's handling of a cycle that failed or was abandoned: empties the
    // buffers, closes the outputs, stops the set and asks for a tree update.
    void AfterFailedCycle();
    // Empties both buffers of every entry and closes the outputs.
    void CloseOutputs();

    // --- File writers (the writer thread's; the open file also under its own lock) -----
    // Writes the cycle's rows with the writer the method names and applies the closing
    // rules; a failure posts the data-file alert and, unless RestartOnError, ends the
    // cycle by throwing.
    void WriteFileRows(const SLoggingSettings& s, const std::string& setName);
    void WriteASCII(const SLoggingSettings& s, bool append);
    void WriteBinaryDouble(const SLoggingSettings& s, bool append);
    // 32-bit floats, or 32-bit integers.
    void WriteBinary32(const SLoggingSettings& s, bool append, bool integers);
    void WriteHeaderFile(const SLoggingSettings& s, const std::string& dataPath, const std::string& columnLine,
                         int count);
    // One insert per row into the table TableName of the data source FileName; a missing
    // table is created from the first row's cell kinds and the insert tried again. The
    // connection stays open from one cycle to the next.
    void WriteODBC(const SLoggingSettings& s);
    // The statements as WriteODBC executes them: the creating one (ending ");\n") and
    // the insert of one row of Rows (ending ");").
    std::string ODBCCreateStatement(const SLoggingSettings& s) const;
    // The table's columns: the names of Rows with the settings' type for each first-row cell.
    std::vector<SSqlColumn> ODBCColumns(const SLoggingSettings& s) const;
    std::string ODBCInsertStatement(const SLoggingSettings& s, size_t row) const;
    // Closes the data file and the database connection.
    void CloseFile();

    // --- Threads ------------------------------------------------------------------------
    void StartThreads(const std::shared_ptr<CLoggingCore>& self);
    // An export set's one thread: the writer alone, running ExportRun in place of the
    // write cycle, made at the given priority.
    void StartExportThread(const std::shared_ptr<CLoggingCore>& self, int priority);
    void StopThreads();
    bool HasWriterThread() const { return !m_writer.IsEmpty(); }
    std::shared_ptr<CWorkerThread> GetWriterThread() const { return m_writer.Get(); }
    std::shared_ptr<CWorkerThread> GetReceiverThread() const { return m_receiver.Get(); }
    // How long the writer sleeps between cycles for a refresh rate in seconds: without
    // end for 0, a negative rate or one that is not a number.
    static uint32_t WriterWaitMs(double refreshRate);

    // Asks the owning set (while it exists) for a tree update.
    void QueueOwnerTreeUpdate();
    void SetOwner(CLogging* owner);

    // The first entry of that name (letters without case), through an index of the
    // entries' names; set lock held.
    int FindChannel(std::string_view name) const;
    // The entries were added, removed, replaced or reordered (set lock held): the index
    // rebuilds at its next lookup.
    void NoteChannelsChanged() { m_channelIndex.Invalidate(); }

    // What the writer thread runs in place of WriteCycle (an export set's run); null for
    // a logging set. Set before the thread starts.
    bool (*ExportRun)(CLoggingCore& core, std::string& error) = nullptr;

    CSectionLock Lock;
    SLoggingSettings Settings;
    std::string Name;
    std::vector<std::unique_ptr<CLoggingChannel>> Channels;
    CLoggingPoints Points;
    CQueueTag Running{Points, kRunningTag};
    // Set by a logging set's start, for its writer, which waits for it while the set is
    // stopped.
    CEvent Started{false, false};
    // Stops that asked the writer for a last cycle it has not finished yet.
    std::atomic<int32_t> LastCyclesWanted{0};
    // LogUnconverted as the data road reads it, kept in step with the setting.
    CQueueTag LogUnconvertedFlag{Points, kUnconvertedTag};
    // Write cycles waiting for the set lock, which the receiver's filing gives way to.
    std::atomic<int32_t> CyclesWaiting{0};
    SLoggingRows Rows;
    // Test seam: sees the rows of each cycle that built some, where a writer would write
    // them; it may throw like a failing writer.
    std::function<void(const SLoggingRows&)> RowSink;

private:
    static void OnLoggingData(uintptr_t core);
    uint32_t WriterMain(const std::shared_ptr<std::atomic<int32_t>>& run);
    uint32_t ReceiverMain(const std::shared_ptr<std::atomic<int32_t>>& run);
    // Clears the handle unless a later start has put other threads there.
    void ForgetThread(CThreadHandle& handle, const std::shared_ptr<std::atomic<int32_t>>& run);
    void WriteRows(const SLoggingSettings& settings);
    // Takes the entries' rows up to the cut-off and builds the cycle's rows (set lock
    // taken here): true when rows were built, with the settings to write them by. Throws
    // SLoggingCycleAbandoned when the cycle does not go on.
    bool BuildCycleRows(bool everything, SLoggingSettings& settings);
    // The writer thread's last cycle, when a stop asked for one: run while the set is
    // stopped (a set started again meanwhile writes those rows in its own cycles).
    void AnswerStops();
    // A time as written: the offset added, then a day number when ExcelTime is set.
    double TimeCell(double time) const;
    void SetCell(size_t index, double value, int32_t figures, uint8_t kind, const std::string* text);
    bool ReadCell(const CValue& source, uint32_t row, int32_t column, bool text, double& number,
                  std::string& textOut) const;

    CNameIndex m_channelIndex; // the entries' names (set lock held)
    // Points come in the order their channels are read, the same from one reading to the
    // next: the names in that order, each with its entry (or -1), let filing find a
    // point's entry by comparing its name with the one expected next. A name out of turn
    // is looked up through the index and puts the route back in step (set lock held; the
    // route is forgotten when the entries change).
    struct SRouteStop {
        std::string name;
        int entry;
    };
    // Forgets the route when the entries changed (before filing).
    void CheckRoute();
    // The point's entry (or -1), the route kept in step (CheckRoute done).
    int ResolvePoint(std::string_view name) {
        // After the last stop the route starts again at its first.
        if (m_routeNext >= m_route.size()) m_routeNext = 0;
        if (m_routeNext < m_route.size() && short_bytes::Same(m_route[m_routeNext].name, name))
            return m_route[m_routeNext++].entry;
        return ResolveOutOfTurn(name);
    }
    int ResolveOutOfTurn(std::string_view name);
    // The entry (or -1) of a point the queue gives with its name's number: each number's
    // entry is looked up once and kept until the entries change.
    int ResolveNumbered(const CLoggingPoints::SPoint& point) {
        const uint32_t nameId = point.nameId;
        if (nameId < m_entryOfName.size() && m_entryOfName[nameId] != kNotLookedUp) return m_entryOfName[nameId];
        // Given the name's number and text, not the point, so that the point need not
        // live in memory while it is filed.
        return LookUpNumbered(nameId, point.Name());
    }
    int LookUpNumbered(uint32_t nameId, std::string_view name);
    static constexpr int kNotLookedUp = -2;
    std::vector<int> m_entryOfName; // by the name's number: its entry, -1 or kNotLookedUp
    // By the name's number, for every number the queue can give: the tail of its entry
    // once looked up, else m_noTail (no entry, or not looked up yet), so that the take's
    // quick road files a number with one load, no bounds check and no test of its own.
    // Made by the first filing, kept in step with m_entryOfName.
    std::vector<CNumberTail*> m_tailOfName;
    CNumberTail m_noTail; // stays empty, so the quick road leaves its points to the filing
    std::vector<SRouteStop> m_route;
    std::vector<int> m_routeStopOfEntry; // each entry's place in the route, or -1
    size_t m_routeNext = 0;
    uint64_t m_routeGeneration = 0;
    // The write cycle's take of the entry's rows up to the cut-off into Pending: straight
    // from the tail while the intake buffer holds no rows, else through the intake buffer.
    // With inPlace, rows taken from the tail stay there, for the rows to read in place:
    // their count is returned, and the cycle drops them from the tail when it has built
    // its rows (0 when the rows are in Pending).
    size_t TakePending(CLoggingChannel& entry, double cutOff, bool inPlace);
    // Per entry: the rows this cycle reads in place from its tail (0 between cycles).
    std::vector<size_t> m_takenInPlace;
    void DropTakenInPlace();
    CValue m_tailColumn; // FlushTail's column, kept for its buffers

    // The threads of the latest start and the run flag they share.
    mutable std::mutex m_threadMutex;
    std::shared_ptr<std::atomic<int32_t>> m_run;
    CThreadHandle m_writer;
    CThreadHandle m_receiver;

    std::mutex m_ownerMutex;
    CLogging* m_owner = nullptr;

    // The data file: opened by the first cycle that writes, kept across cycles.
    struct SOpenFile {
        int fd = -1;
        uint64_t rows = 0;      // rows written since it was opened
        std::string nameAtOpen; // FileName when it was opened
        std::string path;
    };
    std::string SplitName(const SLoggingSettings& s, bool text) const;
    // Opens the data file unless one is open whose name still reaches it: true when it
    // opened it now, isNew when that file did not exist or was truncated.
    bool OpenFile(const SLoggingSettings& s, bool append, bool& isNew);
    void OpenPath(const std::string& path, const std::string& nameAtOpen, bool append, bool& isNew);
    bool NameReachesOpenFile() const;
    void CloseFileLocked();
    void WriteCycleBytes(const void* data, size_t size);
    std::mutex m_fileMutex;
    SOpenFile m_file;
    CDatabase m_database; // the "ODBC Database" connection, kept across cycles
    std::string m_writerName; // the set's name as the cycle saw it
    std::string m_textOut;
    std::vector<double> m_doubleOut;
    std::vector<float> m_floatOut;
    std::vector<uint32_t> m_wordOut;

    CValue m_mean; // the writer's scratch for fixed-interval means
    // An entry's pending rows as CollectAllValues reads them, in place.
    struct SCursor {
        const double* times = nullptr;   // a time per row
        uint32_t timedRows = 0;          // rows whose time can be read (none with handles)
        uint32_t row = 0;                // the next pending row
        const double* numbers = nullptr; // the cells, when they are numbers
        uint64_t numberCount = 0;        // cells readable as numbers (none for texts or handles)
        uint64_t rowSize = 0;            // cells per row
        // The lean rows only: rows whose time and number can be read, and the latest row
        // written this cycle (-1 for none), told to the entry when the cycle's rows end.
        uint32_t readableRows = 0;
        int64_t lastRow = -1;
        bool Timed() const { return row < timedRows; }
        double Time() const { return times[row]; }
        // Of several points of one entry inside the window only the oldest is written:
        // the rest are passed over (a time that is no number too).
        void PassWindow(double window) { row = RowAfterWindow(times, timedRows, row, window); }
        static uint32_t RowAfterWindow(const double* times, uint32_t timedRows, uint32_t row, double window) {
            while (row < timedRows && !(times[row] > window))
                ++row;
            return row;
        }
    };
    std::vector<SCursor> m_cursors; // the writer's, one per entry
    // The oldest time any cursor still has to write: false when none has one.
    bool OldestPending(double& t0) const;
    // What the lean rows wrote last for the entry becomes its last value (LastTime ...).
    void NoteLastRow(size_t entry);
    // The lean rows (CollectNumberRows) ------------------------------------------------
    bool SameTimes() const;
    size_t CollectMergedRows(size_t used, size_t rounds);
    size_t CollectSameTimeRows(size_t used, size_t rounds);
    static bool EachRowItsOwn(const double* times, uint32_t row, uint32_t timedRows, uint32_t readableRows,
                              double threshold);
    void GrowNumberRows(size_t used, size_t rows);
    void StartNumberRows(size_t first, size_t count);
    // Empties the cells (Values, Figures, Kinds) a cycle builds rows other than lean into.
    void ClearCells();
    size_t m_startedCells = 0; // the lean cells started this cycle, whole rows from the first
    void MismatchCell(size_t entry, size_t cell);
    // The figures and kinds of a lean row whose entries all write a number.
    std::vector<uint8_t> m_rowFigures;
    std::vector<uint8_t> m_rowKinds;
    static constexpr uint32_t kNoRow = UINT32_MAX;
    struct SRowPlan {
        double time;
        uint32_t row; // the row every entry takes, or kNoRow
    };
    std::vector<SRowPlan> m_rowPlan;      // CollectSameTimeRows' rows
    std::vector<const double*> m_columns; // each entry's numbers
    std::string m_text;
};

// A logging set: settings, a channel list and, from its first start, a writer thread and
// a receiver thread. Points reach it through the point queue while it runs (QueuePoint).
// Every RefreshRate seconds the writer files the queued points under their entries and
// turns those older than one second into rows for the chosen writer; between cycles the
// receiver files them whenever many are waiting.
//
// Scripts reach its settings and functions by name; every access through the member
// roads holds the set lock.
class CLogging : public CTreeItem {
    KV_DECLARE_SERIAL(CLogging)

public:
    CLogging();
    ~CLogging() override;

    // Version 8; reads versions 1 to 7 by their gates. Running is not stored.
    void Serialize(CArchive& ar) override;
    // Places or refreshes its node under its list's, with the image of its state.
    void UpdateTreeItem() override;
    // The set's view (logging 11, import 12, export 13) for its connection's name.
    void OpenView() override;
    // The popup menu of its family: logging and export sets on the Local connection only,
    // import sets on any connection.
    void ShowContextMenu(void* window, int x, int y) override;
    // Every change of the name (loading and copying included) tells the list that holds
    // the set, whose name index follows.
    void SetName(const std::string& name) override;

    // Member roads under the set lock.
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int SetMemberText(const std::string& name, const std::string& text) override;
    int SetMemberNumber(const std::string& name, double number) override;
    int GetMemberText(const std::string& name, std::string& text) override;
    int GetMemberNumber(const std::string& name, double& number) override;

    virtual void Start();
    // Clears Running. With writeReceived (every stop but the emptying of the channel list)
    // the writer thread then writes every row the set received before the stop, the last
    // second's included, without the caller waiting for it; the threads stopping, or the
    // set going, wait for that write.
    void Stop(bool writeReceived = true);
    virtual void StartThreads();
    virtual void StopThreads();
    void CopyFrom(CLogging& other);
    int FindChannel(const std::string& name);
    void CloseOutputs();

    // The data road: a copy of the value goes on the point queue while the set runs and
    // logs converted (QueuePoint) or unconverted (QueueUnconvertedPoint) values.
    void QueuePoint(const std::string& name, const CValue& value) { m_core->QueuePoint(name, value, 0); }
    void QueueUnconvertedPoint(const std::string& name, const CValue& value) {
        m_core->QueuePoint(name, value, 1);
    }

    virtual bool WriteCycle(std::string& error) { return m_core->WriteCycle(error); }
    virtual int CollectAllValues(double cutOff, uint32_t width) { return m_core->CollectAllValues(cutOff, width); }
    virtual int CollectIntervalRow(double cutOff, uint32_t& width) {
        return m_core->CollectIntervalRow(cutOff, width);
    }
    virtual void BuildColumnNames(uint32_t width) { m_core->BuildColumnNames(width); }

    int32_t IsRunning() const { return m_core->Running.load(std::memory_order_acquire); }
    // The workspace image of the set's node for its state: running, then stopped.
    virtual int32_t GetStateImage() const { return IsRunning() ? 20 : 21; }
    SLoggingSettings GetSettings() const;
    // Changes the settings under the set lock.
    void EditSettings(const std::function<void(SLoggingSettings&)>& edit);
    // The entries' names and figures, in list order.
    std::vector<std::pair<std::string, int32_t>> GetChannels() const;
    // Rows waiting in the intake buffer of the named entry (0 when there is none).
    uint32_t GetIntakeRows(const std::string& name) const;
    // The rows of the last write cycle (the writer thread's; read them only while it sleeps).
    const SLoggingRows& GetRows() const { return m_core->Rows; }
    const std::shared_ptr<CLoggingCore>& GetCore() const { return m_core; }
    // What the receiver thread does, on the calling thread.
    void FileQueuedPoints() { m_core->FileQueuedPoints(); }
    void SetRowSinkForTesting(std::function<void(const SLoggingRows&)> sink);

private:
    void RegisterMembers();
    // Keeps the data road's copy of LogUnconverted in step (set lock held).
    void SyncFlags();
    const SExposerMember* FindOwnMember(CChannelSpecifier& spec);

    std::shared_ptr<CLoggingCore> m_core;
};
