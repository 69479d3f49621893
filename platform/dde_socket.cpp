#include "platform/dde_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/alert.h"

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// A folder of ours: made when missing (with `create`), else it must be a real folder of
// this user that nobody else may enter.
bool PrivateFolder(const std::string& path, bool create, std::string& error) {
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = SystemError("cannot make", path);
        return false;
    }
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        error = SystemError("cannot reach", path);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        error = "refused " + path + ": not a private folder of this user";
        return false;
    }
    return true;
}

bool SocketAddress(const std::string& path, sockaddr_un& address, std::string& error) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        error = "socket path too long: " + path;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

bool IsValidDdeServiceName(const std::string& service) {
    return !service.empty() && service != "." && service != ".." && service.find('/') == std::string::npos &&
           service.find('\0') == std::string::npos && service.size() <= 64;
}

bool DdeServicePath(const std::string& service, bool create, std::string& path, std::string& error) {
    if (!IsValidDdeServiceName(service)) {
        error = "invalid service name";
        return false;
    }
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        folder = std::string(runtime) + "/kelvara";
    } else {
        folder = "/tmp/kelvara-" + std::to_string(geteuid());
    }
    if (!PrivateFolder(folder, create, error)) return false;
    folder += "/dde";
    if (!PrivateFolder(folder, create, error)) return false;
    path = folder + "/" + service;
    sockaddr_un address;
    return SocketAddress(path, address, error);
}

bool DdePeerRunsAs(int fd, uid_t uid) {
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) return false;
    return credentials.uid == uid;
}

CDdeListener::~CDdeListener() {
    Close();
}

bool CDdeListener::Open(const std::string& service, std::string& error) {
    Close();
    std::string path;
    if (!DdeServicePath(service, true, path, error)) return false;
    sockaddr_un address;
    if (!SocketAddress(path, address, error)) return false;

    const std::string lockPath = path + ".lock";
    m_lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lock < 0) {
        error = SystemError("cannot open", lockPath);
        return false;
    }
    if (flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "another server holds " + path : SystemError("cannot lock", lockPath);
        Close();
        return false;
    }
    // Whatever socket file is there belongs to a server that is gone.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = SystemError("cannot replace", path);
        Close();
        return false;
    }
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        error = SystemError("cannot make a socket for", path);
        Close();
        return false;
    }
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = SystemError("cannot bind", path);
        Close();
        return false;
    }
    m_path = path;
    if (chmod(path.c_str(), 0600) != 0 || listen(m_fd, 16) != 0) {
        error = SystemError("cannot listen on", path);
        Close();
        return false;
    }
    TakeSpare();
    return true;
}

void CDdeListener::Close() {
    // The spare first: it may be a second descriptor of the listening socket.
    if (m_spare >= 0) {
        close(m_spare);
        m_spare = -1;
    }
    m_starved = m_spareLost = false;
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    // The socket file goes while the lock is still held, so it never removes a
    // successor's socket.
    if (!m_path.empty()) {
        unlink(m_path.c_str());
        m_path.clear();
    }
    if (m_lock >= 0) {
        close(m_lock);
        m_lock = -1;
    }
}

int CDdeListener::Accept() {
    m_starved = false;
    if (m_fd >= 0 && m_spare < 0) TakeSpare();
    while (m_fd >= 0) {
        const int fd = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if ((errno == EMFILE || errno == ENFILE) && RefuseWithSpare()) continue;
            return -1;
        }
        if (DdePeerRunsAs(fd, geteuid())) return fd;
        close(fd);
    }
    return -1;
}

bool CDdeListener::RefuseWithSpare() {
    m_starved = true;
    if (m_spare < 0) return false;
    close(m_spare);
    m_spare = -1;
    // Another thread may take the freed slot before the accept does.
    const int refused = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (refused < 0) {
        m_starved = errno != EAGAIN && errno != EWOULDBLOCK;
        TakeSpare();
        return false;
    }
    m_starved = false;
    // The connection closes and its slot becomes the spare in one step, which no other
    // thread can come between.
    if (dup3(m_fd, refused, O_CLOEXEC) == refused) {
        m_spare = refused;
    } else {
        close(refused);
        TakeSpare();
    }
    return true;
}

void CDdeListener::TakeSpare() {
    m_spare = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    const int failure = errno;
    if (m_spare >= 0) {
        m_spareLost = false;
    } else if (!m_spareLost) {
        m_spareLost = true;
        PostAlert("DDE service " + m_path + ": no descriptor could be kept in reserve (" +
                  std::strerror(failure) +
                  "); while the program is out of descriptors, clients wait to connect");
    }
}

int ConnectDdeService(const std::string& service, std::string& error) {
    std::string path;
    if (!DdeServicePath(service, false, path, error)) return -1;
    sockaddr_un address;
    if (!SocketAddress(path, address, error)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = SystemError("cannot make a socket for", path);
        return -1;
    }
    while (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR) continue;
        error = SystemError("cannot connect to", path);
        close(fd);
        return -1;
    }
    return fd;
}
