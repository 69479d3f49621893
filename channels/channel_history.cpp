// The channel's history in memory and its persist file: a fixed-size ring of the last
// PersistAmount points on disk that survives restarts.
//
// File layout (little-endian, N = PersistAmount, 8 + 16 x N bytes):
//   0        int32  position P of the newest point (N while the file holds no point)
//   4        int32  count C of valid points, 0..N
//   8        N doubles: the value of slot s at 8 + 8 s
//   8 + 8 N  N doubles: the time of slot s at 8 + 8 (N + s)
// Point i (0 = newest) lives in slot (P + i) mod N; a new point moves P one slot down.
//
// The file is mapped: a point is its value and time stored in the map, then the head, in
// that order, so a reader (or the file after a crash of the program) finds either the
// old head or the new one with its point in place.
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "channels/channel.h"
#include "core/alert.h"
#include "document/connection.h"
#include "document/document_state.h"
#include "platform/archive_exception.h"

namespace {

constexpr const char* kPersistOpenError = "Unable to open/create persist file, check that path exists.";

// The file is little-endian; the map is read and written as the host's doubles and words.
static_assert(std::endian::native == std::endian::little && sizeof(double) == 8);

// Points written between two checks that the file on disk is still the one mapped.
constexpr uint32_t kWritesBetweenChecks = 1024;

[[noreturn]] void ThrowFileError(const std::string& path, int err) {
    throw CFileException(err ? CFileException::ErrnoToCause(err) : CFileException::endOfFile, err ? err : -1,
                         path);
}

uint64_t FileLengthFor(uint32_t n) { return 8 + 16 * uint64_t{n}; }

// A name is used as a file name only when it is one harmless path component.
bool IsSafeFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// --- Faults of the map -----------------------------------------------------------------
//
// A mapped file that someone truncates raises SIGBUS at the next access past its new end.
// Each access to a persist map runs under a guard of its thread: the handler sends a
// fault inside the guarded range back to the access, which then reports failure. Any
// other SIGBUS goes to whatever handled it before.

struct SMapGuard {
    sigjmp_buf jump;
    const uint8_t* begin;
    const uint8_t* end;
};

// Initial-exec: the handler and every access read it without a call.
thread_local SMapGuard* t_mapGuard __attribute__((tls_model("initial-exec"))) = nullptr;
struct sigaction g_previousBusAction {};

void OnBusError(int signal, siginfo_t* info, void* context) {
    SMapGuard* guard = t_mapGuard;
    const auto* address = static_cast<const uint8_t*>(info->si_addr);
    if (guard && address >= guard->begin && address < guard->end) siglongjmp(guard->jump, 1);
    if (g_previousBusAction.sa_flags & SA_SIGINFO) {
        if (g_previousBusAction.sa_sigaction) g_previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previousBusAction.sa_handler != SIG_DFL && g_previousBusAction.sa_handler != SIG_IGN) {
        g_previousBusAction.sa_handler(signal);
        return;
    }
    // The default action: the faulting access runs again and ends the process.
    ::signal(SIGBUS, SIG_DFL);
}

void InstallBusErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        // Not deferred: a fault sent back to its access leaves SIGBUS unblocked.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &g_previousBusAction);
    });
}

} // namespace

// --- The open file ----------------------------------------------------------------------

CChannelPersistFile::CChannelPersistFile(int fd, std::string path, bool writable)
    : m_fd(fd), m_path(std::move(path)), m_writable(writable) {}

CChannelPersistFile::~CChannelPersistFile() {
    Unmap();
    if (m_fd >= 0) close(m_fd); // also gives up the lock
}

CChannelPersistFile::EOpen CChannelPersistFile::Open(const std::string& path, bool create,
                                                     std::unique_ptr<CChannelPersistFile>& file, bool& created) {
    file.reset();
    created = false;
    constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC;
    bool writable = true;
    int fd = open(path.c_str(), O_RDWR | kFlags);
    if (fd < 0 && errno == ENOENT) {
        if (!create) return kMissing;
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0644);
        created = fd >= 0;
        // Made by someone else meanwhile: use theirs.
        if (fd < 0 && errno == EEXIST) fd = open(path.c_str(), O_RDWR | kFlags);
    }
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = open(path.c_str(), O_RDONLY | kFlags);
        writable = false;
    }
    if (fd < 0) return kFailed;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kFailed;
    }
    // A file its owner made read-only is treated as such even where the open could write it.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) writable = false;
    // A second instance of the document finds the file taken and goes on without it.
    if (flock(fd, (writable ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (created) unlink(path.c_str());
        close(fd);
        return kFailed;
    }
    std::unique_ptr<CChannelPersistFile> opened(new CChannelPersistFile(fd, path, writable));
    try {
        opened->Map(static_cast<uint64_t>(st.st_size));
    } catch (const CFileException&) {
        return kFailed;
    }
    file = std::move(opened);
    return kOpened;
}

void CChannelPersistFile::Map(uint64_t length) {
    Unmap();
    if (length == 0) return;
    if (length > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) ThrowFileError(m_path, EFBIG);
    void* map = mmap(nullptr, static_cast<size_t>(length), m_writable ? PROT_READ | PROT_WRITE : PROT_READ,
                     MAP_SHARED, m_fd, 0);
    if (map == MAP_FAILED) ThrowFileError(m_path, errno);
    InstallBusErrorHandler();
    m_map = static_cast<uint8_t*>(map);
    m_length = length;
}

void CChannelPersistFile::Unmap() {
    if (m_map) munmap(m_map, static_cast<size_t>(m_length));
    m_map = nullptr;
    m_length = 0;
}

void CChannelPersistFile::Reset(uint64_t length) {
    if (!m_writable) ThrowFileError(m_path, EACCES);
    Unmap();
    // Shrinking to nothing first leaves no stale points behind in the new length.
    if (ftruncate(m_fd, 0) != 0 || ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        ThrowFileError(m_path, errno);
    Map(length);
}

bool CChannelPersistFile::RunGuarded(UpdateCall call, void* fn) const {
    SMapGuard guard;
    guard.begin = m_map;
    guard.end = m_map + m_length;
    if (sigsetjmp(guard.jump, 0) != 0) {
        t_mapGuard = nullptr;
        return false;
    }
    t_mapGuard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    call(fn, m_map, m_length);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_mapGuard = nullptr;
    return true;
}

bool CChannelPersistFile::Read(uint64_t offset, void* to, size_t size) const {
    if (offset > m_length || size > m_length - offset) return false;
    const uint8_t* from = m_map + offset;
    auto copy = [&](uint8_t*, uint64_t) { std::memcpy(to, from, size); };
    return RunGuarded(&CallUpdate<decltype(copy)>, &copy);
}

bool CChannelPersistFile::Write(uint64_t offset, const void* from, size_t size) {
    if (!m_writable || offset > m_length || size > m_length - offset) return false;
    return Update([&](uint8_t* map, uint64_t) { std::memcpy(map + offset, from, size); });
}

bool CChannelPersistFile::IsStillSound() const {
    struct stat onDisk {};
    struct stat mine {};
    if (lstat(m_path.c_str(), &onDisk) != 0 || fstat(m_fd, &mine) != 0) return false;
    if (onDisk.st_dev != mine.st_dev || onDisk.st_ino != mine.st_ino) return false;
    if (static_cast<uint64_t>(mine.st_size) != m_length) return false;
    return !m_writable || (mine.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// --- The channel's use of it ------------------------------------------------------------

namespace {

// Reads n consecutive doubles of the map starting at the offset into out[0..n).
void ReadDoubles(const CChannelPersistFile& file, double* out, uint64_t n, uint64_t offset) {
    if (n > 0 && !file.Read(offset, out, static_cast<size_t>(n * 8))) ThrowFileError(file.Path(), EIO);
}

} // namespace

std::string CChannel::GetPersistPath() const {
    std::string folder = GetChannelPersistPath();
    // A relative folder would land wherever the program happens to run: treated as missing.
    if (folder.empty() || folder.front() != '/') return {};
    if (!IsSafeFileName(Name)) return {};
    if (folder.back() != '/') folder += '/';
    return folder + Name + ".dat";
}

int CChannel::OpenPersistFile(int create) {
    CSingleLock guard(&m_shared->lock, true);
    PersistFile.reset();
    // One alert per failing streak: a channel whose file cannot be had tries again at
    // every reading without flooding the alerts.
    const auto fail = [this] {
        if (!m_persistAlerted) PostAlert(kPersistOpenError);
        m_persistAlerted = true;
        return 0;
    };
    const std::string path = GetPersistPath();
    if (path.empty()) return fail();
    bool created = false;
    switch (CChannelPersistFile::Open(path, create != 0, PersistFile, created)) {
    case CChannelPersistFile::kMissing:
        return 0;
    case CChannelPersistFile::kFailed:
        return fail();
    case CChannelPersistFile::kOpened:
        break;
    }
    if (created) {
        try {
            ResetPersistFile();
        } catch (const CFileException&) {
            PersistFile.reset();
            unlink(path.c_str());
            return fail();
        }
    }
    m_persistAlerted = false;
    if (!PersistFile->IsWritable())
        PostAlert("Persist file " + path + " cannot be written: its points are read, new points are not kept in it.");
    return 1;
}

void CChannel::DropPersistFile() {
    PersistFile.reset();
    PostAlert(kPersistOpenError);
}

bool CChannel::UsePersistFile(int create) {
    if (PersistFile && !PersistFile->IsStillSound()) DropPersistFile();
    return PersistFile || OpenPersistFile(create);
}

void CChannel::ResetPersistFile() {
    CSingleLock guard(&m_shared->lock, true);
    if (!PersistFile) return;
    const uint32_t n = PersistAmount;
    if (n > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        throw CFileException(CFileException::badSeek, -1, PersistFile->Path(), "persist amount too large");
    PersistFile->Reset(FileLengthFor(n));
    const int32_t head[2] = {static_cast<int32_t>(n), 0};
    if (!PersistFile->Write(0, head, sizeof head)) ThrowFileError(PersistFile->Path(), EIO);
}

void CChannel::CheckPersistHead(int32_t& position, int32_t& count) {
    const uint32_t n = PersistAmount;
    if (PersistFile->Length() != FileLengthFor(n)) ResetPersistFile();
    int32_t head[2];
    if (!PersistFile->Read(0, head, sizeof head)) {
        const std::string path = PersistFile->Path();
        DropPersistFile();
        ThrowFileError(path, EIO);
    }
    position = head[0];
    count = head[1];
    // A damaged head would send reads and writes outside the file: such a file is
    // emptied like one of the wrong length.
    if (position < 0 || static_cast<int64_t>(position) > int64_t{n} || count < 0 ||
        static_cast<int64_t>(count) > int64_t{n}) {
        ResetPersistFile();
        position = static_cast<int32_t>(n);
        count = 0;
    }
}

void CChannel::StoreInHistory(const CValue& value, int32_t isLocal, CConnection* connection) {
    // The connection's setting is read before the channel lock (lock order).
    const uint32_t connectionLength = connection ? connection->GetHistoryLength() : 0;
    CSingleLock guard(&m_shared->lock, true);
    StoreLocked(value, isLocal, connectionLength);
}

void CChannel::StoreLocked(const CValue& value, int32_t isLocal, uint32_t connectionLength) {
    uint32_t limit = HistoryLength;
    if (connectionLength != 0 && connectionLength <= HistoryLength) limit = connectionLength;
    const int stored =
        History.AddToHistory(value, limit, HistoryInterval, reinterpret_cast<uint32_t*>(&IntervalCounter));
    // One alert when the history stops growing short of its length, another only after
    // it has grown again.
    const bool outOfMemory = stored == CValue::kHistoryOutOfMemory;
    if (outOfMemory && !m_historyOutOfMemory)
        PostAlert("Out of memory: the history of channel " + Name + " cannot grow beyond " +
                  std::to_string(History.Times().size()) + " rows.");
    m_historyOutOfMemory = outOfMemory;

    const bool plainColumn = value.GetNumCols() == 1 && value.GetDepth() == 1 && !value.IsString() &&
                             !value.HasHandles() && value.HasTimes() && value.GetRows() > 0;
    if (PersistAmount == 0 || !isLocal || !plainColumn) return;
    if (!PersistFile && !OpenPersistFile(1)) return;
    try {
        WritePersistPoints(value);
    } catch (const CFileException&) {
        // The point is lost from the file only; the history and the hand-offs go on.
    }
}

void CChannel::WritePersistPoints(const CValue& valueIn) {
    // A value that is itself a history ring is read in plain order (from a copy made
    // only then).
    const CValue* source = &valueIn;
    std::unique_ptr<CValue> unrolled;
    if (valueIn.GetCurrentIndex() != 0) {
        unrolled = std::make_unique<CValue>();
        unrolled->Copy(valueIn);
        unrolled->Unroll();
        source = unrolled.get();
    }
    const CValue& value = *source;

    // Now and then: is the file on disk still the one mapped? (Someone may have replaced
    // it or made it read-only; a truncation shows at once, as a fault of the map.)
    if (PersistFile->CountWrite(kWritesBetweenChecks)) {
        if (!PersistFile->IsStillSound()) {
            DropPersistFile();
            if (!OpenPersistFile(1)) return;
        }
    }
    if (!PersistFile->IsWritable()) return;

    const int64_t n = PersistAmount;
    int32_t headPosition = 0;
    int32_t headCount = 0;
    CheckPersistHead(headPosition, headCount);
    int64_t position = headPosition;
    int64_t count = headCount;

    const std::vector<double>& numbers = value.Numbers();
    const std::vector<double>& times = value.Times();
    const uint32_t rows = std::min<uint32_t>(value.GetRows(), static_cast<uint32_t>(numbers.size()));
    // Oldest first: a value given newest first (one time per row, falling) is walked
    // from its end, so that its newest row ends in slot P.
    const bool newestFirst = rows > 1 && times.size() == rows && !(times[1] > times[0]);
    // The values and times go first and the head last, in one aligned store, all under
    // one fault guard.
    const int32_t interval = IntervalCounter;
    const bool stored = PersistFile->Update([&](uint8_t* map, uint64_t) {
        for (uint32_t i = 0; i < rows; ++i) {
            const uint32_t r = newestFirst ? rows - 1 - i : i;
            if (interval == 0) {
                position = position == 0 ? n - 1 : position - 1;
                ++count;
            }
            if (position == n) continue; // no point yet and no slot opened
            const double time = r < times.size() ? times[r] : 0.0;
            std::memcpy(map + 8 + 8 * static_cast<uint64_t>(position), &numbers[r], 8);
            std::memcpy(map + 8 + 8 * static_cast<uint64_t>(n + position), &time, 8);
        }
        count = std::min(count, n);
        const int32_t head[2] = {static_cast<int32_t>(position), static_cast<int32_t>(count)};
        std::atomic_thread_fence(std::memory_order_release);
        std::memcpy(map, head, sizeof head);
    });
    if (!stored) DropPersistFile();
}

void CChannel::SetHistory(const CValue& value) {
    CSingleLock guard(&m_shared->lock, true);
    History.Copy(value);
    HasData = 1;
}

void CChannel::ClearHistory(uint32_t keep) {
    CSingleLock guard(&m_shared->lock, true);
    History.TruncateRows(keep);
    if (PersistAmount == 0 || !PersistFile || !IsLocal || !PersistFile->IsWritable()) return;
    try {
        int32_t position = 0;
        int32_t count = 0;
        CheckPersistHead(position, count);
        const int32_t head[2] = {position, static_cast<int32_t>(keep)};
        if (static_cast<int64_t>(keep) < count && !PersistFile->Write(0, head, sizeof head)) DropPersistFile();
    } catch (const CFileException&) {
        // The file keeps its points; the next use checks it again.
    }
}

int64_t CChannel::GetPersistCount() {
    CSingleLock guard(&m_shared->lock, true);
    if (!UsePersistFile(1)) return -1;
    int32_t position = 0;
    int32_t count = 0;
    CheckPersistHead(position, count);
    return count;
}

int CChannel::ReadPersistByIndex(int64_t a, int64_t b, CValue& out) {
    CSingleLock guard(&m_shared->lock, true);
    if (!UsePersistFile(0)) return 0;
    const int64_t n = PersistAmount;
    int32_t position = 0;
    int32_t count = 0;
    CheckPersistHead(position, count);
    if (count == 0 || n == 0) return 0;

    int64_t lo = std::min(a, b);
    const int64_t hi = std::max(a, b);
    // Indices before the newest point do not exist: the range starts at the newest.
    if (hi < 0 || lo >= count) return 1;
    lo = std::max<int64_t>(lo, 0);
    const int64_t end = std::min<int64_t>(hi + 1, count);
    const int64_t rows = end - lo;

    std::vector<double> numbers(static_cast<size_t>(rows));
    std::vector<double> times(static_cast<size_t>(rows));
    const int64_t s = (position + lo) % n;
    const int64_t e = (position + end) % n;
    if (s < e) {
        ReadDoubles(*PersistFile, numbers.data(), rows, 8 + 8 * static_cast<uint64_t>(s));
        ReadDoubles(*PersistFile, times.data(), rows, 8 + 8 * static_cast<uint64_t>(n + s));
    } else {
        // The range wraps from the last slot to slot 0.
        const int64_t first = n - s;
        const int64_t rest = rows - first;
        ReadDoubles(*PersistFile, numbers.data(), first, 8 + 8 * static_cast<uint64_t>(s));
        ReadDoubles(*PersistFile, times.data(), first, 8 + 8 * static_cast<uint64_t>(n + s));
        ReadDoubles(*PersistFile, numbers.data() + first, rest, 8);
        ReadDoubles(*PersistFile, times.data() + first, rest, 8 + 8 * static_cast<uint64_t>(n));
    }
    out.SetFromDoubleArrays(numbers, static_cast<uint32_t>(rows), 1, 1, &times);
    return 1;
}

int CChannel::ReadPersistByTime(double t1, double t2, CValue& out) {
    CSingleLock guard(&m_shared->lock, true);
    const double lo = std::min(t1, t2);
    const double hi = std::max(t1, t2);
    if (!UsePersistFile(1)) return 0;
    const int64_t n = PersistAmount;
    int32_t position = 0;
    int32_t count = 0;
    CheckPersistHead(position, count);
    if (count == 0 || n == 0) return 1;

    // Times fall as k grows. The index is kept inside the points held.
    auto timeAt = [&](int64_t k) {
        k = std::clamp<int64_t>(k, 0, count - 1);
        double t = 0;
        ReadDoubles(*PersistFile, &t, 1, 8 + 8 * static_cast<uint64_t>(n + (position + k) % n));
        return t;
    };
    // Bisection towards the target; the positions are single-precision floats, as the
    // refinement steps below expect them.
    auto bisect = [&](double target) {
        float f = static_cast<float>(count / 2);
        float g = static_cast<float>(count);
        for (int guardSteps = 0; static_cast<int64_t>(f) != static_cast<int64_t>(g) && guardSteps < 200;
             ++guardSteps) {
            const double t = timeAt(static_cast<int64_t>(f));
            if (t == target) break;
            const auto d = static_cast<float>(std::llabs(static_cast<int64_t>(f - g)));
            g = f;
            f = t < target ? f - d / 2 : f + d / 2;
        }
        return static_cast<int64_t>(f);
    };

    // The oldest index still at or after lo.
    bool haveOldest = false;
    int64_t oldest = 0;
    {
        int64_t k = std::max<int64_t>(bisect(lo) - 2, 0);
        double t = timeAt(k);
        if (t >= lo) {
            for (int examined = 0; examined < 10; ++examined) {
                if (t == lo) {
                    oldest = k;
                    haveOldest = true;
                    break;
                }
                if (t < lo) {
                    oldest = k - 1;
                    haveOldest = true;
                    break;
                }
                if (++k == count) {
                    oldest = count - 1;
                    haveOldest = true;
                    break;
                }
                t = timeAt(k);
            }
        }
    }
    // The newest index still at or before hi.
    bool haveNewest = false;
    int64_t newest = 0;
    {
        int64_t k = std::min<int64_t>(bisect(hi) + 2, count - 1);
        double t = timeAt(k);
        if (t <= hi) {
            for (int examined = 0; examined < 10; ++examined) {
                if (t == hi) {
                    newest = k;
                    haveNewest = true;
                    break;
                }
                if (t > hi) {
                    newest = k + 1;
                    haveNewest = true;
                    break;
                }
                if (--k < 0) {
                    newest = 0;
                    haveNewest = true;
                    break;
                }
                t = timeAt(k);
            }
        }
    }
    if (haveOldest && haveNewest) ReadPersistByIndex(oldest, newest, out);
    return 1;
}

// --- Plain rows for expression reads ---------------------------------------------------

bool CChannel::ReadPlainRow(uint32_t row, double& number, double& time, bool& hasTime) const {
    if (!HasData || (PersistAmount > 0 && IsLocal == 1)) return false;
    const uint64_t rows = History.GetRows();
    const std::vector<double>& numbers = History.Numbers();
    const std::vector<double>& times = History.Times();
    if (History.IsString() || History.HasHandles() || History.GetKind() != 0 || History.GetNumCols() != 1 ||
        History.GetDepth() != 1 || numbers.size() < rows || row >= rows)
        return false;
    uint64_t slot = row;
    if (!times.empty() && times.size() >= rows) {
        // The ring's start lies inside it, so one subtraction wraps the row.
        const uint64_t size = times.size();
        slot += History.GetCurrentIndex();
        if (slot >= size) slot -= size;
        if (slot >= size) slot %= size;
    }
    number = slot < numbers.size() ? numbers[slot] : 0.0;
    hasTime = !times.empty();
    time = hasTime && slot < times.size() ? times[slot] : 0.0;
    return true;
}

void CChannel::PublishNewestRow() {
    double number = 0;
    double time = 0;
    bool hasTime = false;
    if (!ReadPlainRow(0, number, time, hasTime))
        m_shared->newest.Publish(CNewestRow::kNone, 0, 0);
    else
        m_shared->newest.Publish(hasTime ? CNewestRow::kTimedNumber : CNewestRow::kNumber, number,
                                 hasTime ? time : 0.0);
}
