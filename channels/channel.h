#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "channels/newest_row.h"
#include "core/section_lock.h"
#include "core/tree_item.h"
#include "expr/subset_range.h"
#include "expr/value.h"

class CArchive;
class CChannel;
class CChannelList;
class CChannelSpecifier;
class CConnection;
class CControlDoc;
class CSequence;

// The lock of one channel: its outermost release first publishes the newest row, so every
// writer of History (who holds the lock) keeps the published row true. It lives in a block
// of shared ownership with the published row, so that a reader may keep it beyond the
// locks that keep the channel alive (its list's and the document's): the channel lets go
// of it under the lock when it is destroyed, so whoever holds the lock finds the channel
// whole, or none (CChannel::ReadKeptHistoryRows).
class CChannelLock final : public CSectionLock {
public:
    explicit CChannelLock(CChannel& channel) : m_channel(&channel) {}
    bool Lock(uint32_t = kInfinite) override {
        CSectionLock::Lock();
        ++m_depth; // only the holder touches it
        return true;
    }
    inline bool Unlock() override;
    bool Unlock(long, long* = nullptr) override { return Unlock(); }

private:
    friend class CChannel;
    CChannel* m_channel; // null once the channel is destroyed; changed under the lock
    int m_depth = 0;
};

// The open persist file of a channel, locked against other instances and mapped into
// memory, so that a reading reaches the file with no system call. Every access to the
// map goes through Copy, which survives the file being truncated underneath (the access
// faults, and Copy answers false instead of the process dying). The channel reaches it
// only under its own lock.
class CChannelPersistFile {
public:
    enum EOpen { kOpened, kMissing, kFailed };

    ~CChannelPersistFile();
    CChannelPersistFile(const CChannelPersistFile&) = delete;
    CChannelPersistFile& operator=(const CChannelPersistFile&) = delete;

    // Opens the file at the path (never through a symbolic link), creating it when create
    // is set, takes an exclusive lock (shared for a read-only file) without waiting, and
    // maps it. A file that cannot be written (opened read-only, or with no write bit in
    // its mode) is opened for reading. kMissing: no such file and no create flag.
    static EOpen Open(const std::string& path, bool create, std::unique_ptr<CChannelPersistFile>& file,
                      bool& created);

    const std::string& Path() const { return m_path; }
    bool IsWritable() const { return m_writable; }
    uint64_t Length() const { return m_length; }
    // Sets the file's length (emptied first) and maps it again. Throws CFileException.
    void Reset(uint64_t length);
    // Copies between the map (at the offset) and memory; false when the bytes lie outside
    // the map or the access faulted because the file shrank underneath.
    bool Read(uint64_t offset, void* to, size_t size) const;
    bool Write(uint64_t offset, const void* from, size_t size);
    // Runs fn(map, length) on a writable map under one fault guard: false when the file
    // is read-only or an access of fn faulted. fn must own nothing that needs destroying.
    template <class Fn> bool Update(Fn&& fn) {
        return m_writable && RunGuarded(&CallUpdate<std::remove_reference_t<Fn>>, &fn);
    }
    // Whether the file at the path is still the one mapped, of the mapped length, and
    // (for a writable one) still writable. One stat.
    bool IsStillSound() const;
    // Counts one more point written; true at every `interval`-th since the file opened,
    // when the writer should ask IsStillSound.
    bool CountWrite(uint32_t interval) {
        if (++m_writesSinceCheck < interval) return false;
        m_writesSinceCheck = 0;
        return true;
    }

private:
    using UpdateCall = void (*)(void* fn, uint8_t* map, uint64_t length);
    template <class Fn> static void CallUpdate(void* fn, uint8_t* map, uint64_t length) {
        (*static_cast<Fn*>(fn))(map, length);
    }
    bool RunGuarded(UpdateCall call, void* fn) const;

    CChannelPersistFile(int fd, std::string path, bool writable);
    void Map(uint64_t length);
    void Unmap();

    int m_fd;
    uint32_t m_writesSinceCheck = 0; // points written since the file was last checked on disk
    std::string m_path;
    bool m_writable;
    uint8_t* m_map = nullptr;
    uint64_t m_length = 0;
};

// One named input or output of the system: an address on a device, the timing that
// reads it, a history of time-stamped values (newest row first), an optional persist
// file, a conversion, an event script, and the hand-offs that publish each new value.
// A channel list owns its channels; the virtual channel class derives from this one.
//
// Every field below the channel lock is guarded by it (a re-entrant lock); callers that
// reach a channel through its list hold the list lock first (document, connection,
// channel list, channel).
class CChannel : public CTreeItem {
    KV_DECLARE_SERIAL(CChannel)

public:
    // Places or refreshes its node in the workspace tree.
    void UpdateTreeItem() override;
    // The channel's view, once the list has placed it (it has an owner connection).
    void OpenView() override;
    // The popup of a channel of the Local connection; nothing for other channels.
    void ShowContextMenu(void* window, int x, int y) override;
    // The version the archive form is written in.
    static constexpr int32_t kArchiveVersion = 10;

    CChannel();
    ~CChannel() override;

    // Settings in the archive form (version 10 written, 1 to 10 read), under the lock.
    void Serialize(CArchive& ar) override;

    // --- Script members (channel_members.cpp) ---------------------------------------
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override;
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // The whole history as GetMember would read it for the bare name, handed to the reader
    // in place under the lock (only while HasData is set): what GetMember returns, or -1
    // when that read needs the copied road (a member, a persisted channel, text, objects,
    // more than one column or depth, a subset without a value to copy it into, or one that
    // fails), the specifier then left as it was. The rows a subset names are copied, as
    // GetMember copies them, into `subset` (the caller's, so that a warm one allocates
    // nothing), which the reader is shown. Given `fixedBounds` (the specifier's constant
    // subset bounds, read beforehand), the subset takes them in place of evaluating the
    // specifier's, and rows of a column that the reader can take where they lie
    // (CValueReader::ReadRows) are not copied.
    int ReadHistoryInPlace(CChannelSpecifier& spec, CValueReader& reader, CValue* subset = nullptr,
                           const CFixedSubsetRange* fixedBounds = nullptr);
    // The same read of the bare name's history, or of the rows of its constant subset bounds
    // (fixedBounds; null: none), for a caller that holds no specifier; -1 also when bounds
    // come without a value to copy into.
    int ReadHistoryRows(CValueReader& reader, const CFixedSubsetRange* fixedBounds, CValue* subset);
    // The argument of "AddValue", evaluated; 0 with the message in error when it is
    // missing ("C1060 Improper number of parameters") or fails to evaluate.
    static int EvaluateAddValueArgument(CChannelSpecifier& spec, CValue& value, std::string& error);
    // "ClearHistory" with its optional argument (how many newest rows to keep); an
    // argument that fails to evaluate fails with its message and clears nothing.
    int RunClearHistory(CChannelSpecifier& spec, CValue& result, std::string& error);
    // Handlers of the assignable members "strDevice" and "strIOType" (owner: the channel).
    static int SetDeviceByName(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                               int isAssignment);
    static int SetIOTypeByName(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                               int isAssignment);

    // --- Operations a virtual channel may replace --------------------------------------
    // Serialize followed by the history's archive form; loading sets HasData from it.
    virtual void SerializeWithHistory(CArchive& ar);
    // Rows of History that carry times.
    virtual uint32_t GetHistoryCount();
    // Settings only (history, persist file, counters and flags stay), through a memory
    // archive: this channel loads what the source stores.
    virtual void CopyFrom(CChannel& source);
    // The same with the roles swapped: the target loads what this channel stores.
    virtual void CopyTo(CChannel& target);
    // Data for this channel that arrived through the connection (channel_entry.cpp). It
    // runs the AddToHistory steps itself (Deliver), so a class that replaces
    // AddToHistory replaces NewData too.
    virtual void NewData(CValue& value, CConnection* connection);
    // AddToHistory, then the value to the connection's logging sets, for the list's entry
    // points (NewData hands its value to logging itself): each stored value is logged once.
    void AddToHistoryAndLog(CValue& value, int32_t isLocal, CConnection* connection);
    // History and persist steps (StoreInHistory) under the lock, then the hand-offs
    // (DDE, Modbus, cloud, event script) once it is released (channel_entry.cpp).
    virtual void AddToHistory(CValue& value, int32_t isLocal, CConnection* connection);
    // History becomes a copy of the value; HasData = 1. The persist file is not touched.
    virtual void SetHistory(const CValue& value);

    // --- History and persist file (channel_history.cpp) --------------------------------
    // The history step and the persist step of AddToHistory, under the lock. The limit is
    // HistoryLength, or the connection's own history length when that is set (not 0) and
    // not above it. Persists only local, plain numeric columns with times.
    void StoreInHistory(const CValue& value, int32_t isLocal, CConnection* connection);
    // Keeps the newest n rows of History; lowers the persist file's count to n when the
    // channel is local, persists and has its file open.
    void ClearHistory(uint32_t n);
    // (Re)opens the persist file; create = 0 only opens one that exists. 1 when open.
    int OpenPersistFile(int create);
    // Empties the persist file: length 8 + 16 x PersistAmount, head (N, 0). Throws
    // CFileException on a file error.
    void ResetPersistFile();
    // Points a to b (0 = newest, either order) from the persist file into out, newest
    // first. 0 when no file can be opened or it holds no point; 1 otherwise (also when
    // the range lies beyond the points held, out untouched). Throws CFileException on a
    // file error.
    int ReadPersistByIndex(int64_t a, int64_t b, CValue& out);
    // The persisted points whose times lie between t1 and t2 (either order). 0 when no
    // file can be opened; 1 otherwise. Throws CFileException on a file error.
    int ReadPersistByTime(double t1, double t2, CValue& out);
    // The persist file's count of points after the length check (opening it with
    // creation when needed); -1 when no file can be opened. Throws CFileException.
    int64_t GetPersistCount();
    // The persist file's path for the channel's current name, or empty when the name or
    // the persist folder cannot make a safe path.
    std::string GetPersistPath() const;

    // --- Averaging and latching (channel_entry.cpp) ------------------------------------
    // Block means of Average readings: 1 and the mean in result when ready, else 0.
    int AddToAverage(double reading, double& result);
    // The same for arrays of readings (replaced in place by their means when ready).
    int AddToAverageArray(uint32_t count, float* readings);
    void StartLatch(const std::string& text, uint32_t word1, uint32_t word2);
    // The settings the last StartLatch recorded (text, words 134 and 0 before any).
    std::string GetLatch(uint32_t& word1, uint32_t& word2);
    // The sequence that runs strEvent, made on first use. The caller holds no channel lock.
    CSequence& EventSequence();

    CSectionLock& GetLock() { return m_shared->lock; }
    // The newest row of History as readers without the lock see it (published whenever
    // the lock is released); it outlives the channel.
    std::shared_ptr<const CNewestRow> NewestRow() const { return {m_shared, &m_shared->newest}; }
    // The channel's lock as a reader keeps it; it outlives the channel.
    std::shared_ptr<CChannelLock> KeptLock() const { return {m_shared, &m_shared->lock}; }
    // ReadHistoryRows of the channel whose lock was kept, under that lock alone: -2 once
    // the channel is gone. The caller knows that the channel answers the name it read
    // (the name indexes it rests on are unchanged); the lock keeps it alive.
    static int ReadKeptHistoryRows(CChannelLock& kept, CValueReader& reader,
                                   const CFixedSubsetRange* fixedBounds, CValue* subset);
    // Row `row` of History (0 the newest) when the channel's lookup of it gives one plain
    // number; false for anything else, and for a persisted channel, which reads its file.
    // The lock is held.
    bool ReadPlainRow(uint32_t row, double& number, double& time, bool& hasTime) const;

    // Reads the graph record that archives of versions 3 and 4 carry, into a graph that
    // is then discarded.
    static void DropEmbeddedGraph(CArchive& ar);

    // Sets Name and tells the list that holds the channel, whose name index must follow.
    // Code that renames a listed channel goes through here (or through Serialize).
    void Rename(std::string name);

    // --- Fields ----------------------------------------------------------------------
    // Ordered so that the object has no holes (each run of 4-byte fields fills 8-byte
    // slots between the 8-byte ones); the archive order is Serialize's, not this one.
    CValue History; // newest row first, one time per row
    int32_t HasData = 0;
    int32_t NubravaCounter = 0;

private:
    friend class CChannelLock;
    void PublishNewestRow();
    // The body of ReadHistoryRows with the lock held: whole rows of a column are shown
    // where they lie.
    int ReadHeldRows(CValueReader& reader, const CFixedSubsetRange* fixedBounds, CValue* subset);
    // The body of ReadHistoryInPlace with the lock held: the rows the range names are
    // copied into the subset (null: the whole history is shown).
    int ReadHeldHistory(CValueReader& reader, CSubsetRange* range, CValue* subset);

    // The published newest row and the lock, which readers may keep past the channel.
    struct SShared {
        explicit SShared(CChannel& channel) : lock(channel) {}
        CNewestRow newest;
        CChannelLock lock;
    };
    // Its lock guards every field below, History and the file.
    std::shared_ptr<SShared> m_shared = std::make_shared<SShared>(*this);

public:
    std::unique_ptr<CChannelPersistFile> PersistFile;
    CConnection* OwnerConnection = nullptr;
    std::string Name;
    int32_t IsLocal = 1;
    int32_t DeviceId = 0;
    uint32_t DeviceNumber = 0;
    int32_t IOType = 0;
    uint32_t Channel = 0;
    int32_t Broadcast = 1;
    std::string strConversion = "None";
    int32_t Nubrava = 0;
    int32_t NubravaHistory = -1;
    int32_t NubravaInterval = 1;
    uint32_t HistoryLength = 3600;
    double Timing = 1.0;
    double Offset = 0.0;
    std::string strSpecifier;
    std::string strEvent;
    std::string strQuickNote2;
    std::string strNotes;
    uint32_t Average = 0;
    uint32_t BroadcastInterval = 1;
    int32_t BroadcastCounter = 0;
    uint32_t HistoryInterval = 1;
    int32_t IntervalCounter = 0;
    int32_t Reserved1 = 1; // archived only
    std::string strGroup = "Main";
    uint32_t ModbusRegister = 0;
    uint32_t PersistAmount = 0;
    int32_t Reserved2 = 0; // archived only
    int32_t StaleMark = 0; // used only while a channel list loads in place

private:
    friend class CChannelList;
    // Beside the 4-byte fields above, so that the object has no holes to fill.
    std::once_flag m_eventOnce;        // makes m_eventRunner
    bool m_historyOutOfMemory = false; // the history's last growth failed (alert posted)
    bool m_persistAlerted = false;     // the last attempt to open the file failed (alert posted)
    CChannelList* m_list = nullptr;    // the list that owns the channel and indexes its name
    // The sequence that compiles and runs strEvent (hidden, so it is never shown in the
    // workspace tree) with the lock that lets one event of the channel run at a time, taken
    // with the lock free. Few channels have an event: both are made at the first one.
    struct SEventRunner;
    std::unique_ptr<SEventRunner> m_eventRunner;
    // What few channels use, each made at its first use, under the lock: the latch
    // settings with the value StartLatch keeps (its newest row only), and the sums of
    // block averaging (Average above 1).
    struct SLatch {
        std::string text;
        uint32_t word1 = 134;
        uint32_t word2 = 0;
        CValue value;
    };
    struct SAveraging {
        uint32_t count = 0;
        double sum = 0.0;
        std::vector<double> sums; // of array readings
    };
    std::unique_ptr<SLatch> m_latch;
    std::unique_ptr<SAveraging> m_averaging;
    // The averaging block, made when missing; null (with the alert posted) when it cannot be.
    SAveraging* Averaging();
    SEventRunner& EventRunner();
    // Runs the event text in the channel's event sequence, one event at a time; false on
    // failure with the message (if any) in error.
    bool RunEvent(const std::string& event, std::string& error);

    // The steps of AddToHistory with the document (or null) found; nameOut, when given,
    // receives Name read under the same lock.
    void Deliver(CValue& value, int32_t isLocal, CConnection* connection, CControlDoc* doc, std::string* nameOut);
    // StoreInHistory with the lock held and the connection's history length read.
    void StoreLocked(const CValue& value, int32_t isLocal, uint32_t connectionLength);
    // The persist step of StoreInHistory (file open, lock held). Throws CFileException.
    void WritePersistPoints(const CValue& value);
    // Length check (reset when wrong or when the head is out of range) and head read.
    // Throws CFileException (and drops the file) when the map faults.
    void CheckPersistHead(int32_t& position, int32_t& count);
    // The file changed underneath (truncated, replaced, made read-only): posts the open
    // alert and closes it; the next use opens whatever is at the path then.
    void DropPersistFile();
    // Opens the file when none is open and checks that an open one is still the file at
    // the path. False when there is none to use.
    bool UsePersistFile(int create);
};

bool CChannelLock::Unlock() {
    // A hold taken past Lock (TryLock) leaves the count low: publish then too.
    if (--m_depth <= 0) {
        m_depth = 0;
        if (m_channel) m_channel->PublishNewestRow();
    }
    return CSectionLock::Unlock();
}
