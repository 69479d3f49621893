#include "platform/whole_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/archive_exception.h"

namespace {

// Symbolic links followed at most, as the system itself does.
constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameAttempts = 100;

[[noreturn]] void ThrowErrno(int err, const std::string& path, const std::string& detail = {}) {
    throw CFileException(CFileException::ErrnoToCause(err), err, path, detail);
}

[[noreturn]] void ThrowNotRegular(const std::string& path) {
    throw CFileException(CFileException::invalidFile, -1, path, "not a regular file");
}

// Closes the descriptor when it goes out of scope.
class CFd {
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    // Closes now and says whether the close succeeded (a failed close can mean lost data).
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

void WriteAll(int fd, const uint8_t* data, size_t size, const std::string& path) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno, path);
        }
        done += static_cast<size_t>(n);
    }
}

void Sync(int fd, const std::string& path) {
    if (::fsync(fd) != 0) ThrowErrno(errno, path, "cannot sync");
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path a write through `path` lands on: symbolic links are followed to their final
// target, which need not exist yet.
std::string FinalTarget(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) return current;
            ThrowErrno(errno, path);
        }
        if (!S_ISLNK(st.st_mode)) return current;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) ThrowErrno(errno, path);
        target.resize(static_cast<size_t>(n));
        current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
    }
    ThrowErrno(ELOOP, path);
}

// A name in the folder that no other writer (thread or process) picks: the process id,
// a counter of this process and the clock, tried with O_EXCL until one is free.
int CreateTemporary(int folder, const std::string& name, std::string& tempName, mode_t mode) {
    static std::atomic<uint64_t> counter{0};
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        tempName = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
                   std::to_string(now.tv_nsec) + ".saving";
        const int fd =
            ::openat(folder, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

std::vector<uint8_t> ReadRegularFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) ThrowErrno(errno, path);
    if (!S_ISREG(st.st_mode)) ThrowNotRegular(path);
    CFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) ThrowErrno(errno, path);
    if (::fstat(fd.Get(), &st) != 0) ThrowErrno(errno, path);
    if (!S_ISREG(st.st_mode)) ThrowNotRegular(path);
    // Read straight into the result, sized from the file with room to see that it ends
    // there; a file that grows meanwhile is read on to its end.
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size) + 1);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() + std::max<size_t>(bytes.size() / 2, 65536));
        const ssize_t n = ::read(fd.Get(), bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno, path);
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    bytes.resize(used);
    return bytes;
}

void ReplaceFileContents(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string target = FinalTarget(path);
    struct stat existing {};
    bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) ThrowErrno(errno, path);
    if (exists && !S_ISREG(existing.st_mode)) ThrowNotRegular(path);

    const std::string folderPath = FolderOf(target), name = NameOf(target);
    CFd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) ThrowErrno(errno, folderPath);
    std::string tempName;
    // A new file gets what creating it directly would give (0666 less the umask).
    CFd file(CreateTemporary(folder.Get(), name, tempName, exists ? 0600 : 0666));
    if (file.Get() < 0) ThrowErrno(errno, folderPath, "cannot create a temporary file");
    try {
        if (exists) {
            // Best effort: only a privileged writer may give the file to its owner.
            const int owned = ::fchown(file.Get(), existing.st_uid, existing.st_gid);
            (void)owned;
            if (::fchmod(file.Get(), existing.st_mode & 07777) != 0) ThrowErrno(errno, path);
        }
        WriteAll(file.Get(), bytes.data(), bytes.size(), path);
        Sync(file.Get(), path);
        Sync(folder.Get(), folderPath);
        if (::renameat(folder.Get(), tempName.c_str(), folder.Get(), name.c_str()) != 0)
            ThrowErrno(errno, path, "cannot replace the file");
    } catch (...) {
        ::unlinkat(folder.Get(), tempName.c_str(), 0);
        throw;
    }
    // The new contents are in place; make the rename itself durable.
    Sync(folder.Get(), folderPath);
    Sync(file.Get(), path);
    if (!file.Close()) ThrowErrno(errno, path);
}
