#include "document/web_server.h"
#include "document/web_server_tuning.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h> // the client's acknowledged bytes (TCP_INFO)
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <microhttpd.h>

#include "document/password.h"
#include "pages/page_image.h"

namespace {

constexpr const char* kRealm = "Kelvara";
constexpr const char* kServerName = "Kelvara";
constexpr const char* kDefaultType = "application/octet-stream";
// Each pool thread serves many connections; past this the settings' count only costs threads.
constexpr uint32_t kMaxPoolThreads = 64;

// The fixed map, in the form of a profile section: "EXT=type" entries each ended by a zero
// byte, the block ended by an empty entry.
constexpr char kMimeBlock[] =
    "AU=audio/basic\0BIN=application/octet-stream\0BMP=image/bmp\0DOC=application/msword\0"
    "EPS=application/postscript\0EXE=application/octet-stream\0GIF=image/gif\0"
    "HLP=application/winhelp\0HTM=text/html\0HTML=text/html\0JPG=image/jpeg\0"
    "JS=application/x-javascript\0MDB=application/x-msaccess\0MID=audio/midi\0MIDI=audio/midi\0"
    "MOV=video/quicktime\0MP3=audio/x-mpeg\0MPE=video/mpeg\0MPEG=video/mpeg\0MPG=video/mpeg\0"
    "PDF=application/pdf\0POT=application/vnd.ms-powerpoint\0PPS=application/vnd.ms-powerpoint\0"
    "PPT=application/vnd.ms-powerpoint\0PS=application/postscript\0PUB=application/x-mspublisher\0"
    "QT=video/quicktime\0RA=audio/x-pn-realaudio\0RAM=audio/x-pn-realaudio\0RPM=audio/x-pn-realaudio\0"
    "RTF=application/rtf\0SND=audio/basic\0TAR=application/x-tar\0TEX=application/x-tex\0"
    "TIF=image/tiff\0TIFF=image/tiff\0TXT=text/plain\0WAV=audio/x-wave\0WI=image/wavelet\0"
    "WMF=application/x-msmetafile\0WRI=application/x-mswrite\0XLS=application/vnd.ms-excel\0"
    "ZIP=application/zip\0";

std::string UpperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The MIME manager: upper-case extension to content type, under its own lock. Loaded at
// most once for the process.
struct SMimeMap {
    std::mutex lock;
    bool tried = false;                      // guarded by lock
    std::map<std::string, std::string> types; // guarded by lock
};

SMimeMap& MimeMap() {
    static SMimeMap* map = new SMimeMap(); // lives to the end of the process
    return *map;
}

void LoadProfileSection(const char* block, std::map<std::string, std::string>& types) {
    for (const char* entry = block; *entry; entry += std::char_traits<char>::length(entry) + 1) {
        const std::string line(entry);
        const size_t equals = line.find('=');
        if (equals != std::string::npos && equals > 0) types[UpperCase(line.substr(0, equals))] = line.substr(equals + 1);
    }
}

// --- Dates in replies ----------------------------------------------------------------------

std::string HttpDate(time_t when) {
    struct tm parts {};
    gmtime_r(&when, &parts);
    char text[64];
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// -1 when the text is no date of the form HttpDate writes.
time_t ParseHttpDate(const char* text) {
    struct tm parts {};
    const char* end = strptime(text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    if (!end || *end) return -1;
    return timegm(&parts);
}

// --- Replies -------------------------------------------------------------------------------

// Where an answer goes, and whether its connection may stay open for the client's next
// request (HTTP/1.1 keep-alive) or is closed once the answer is sent.
struct SClient {
    MHD_Connection* connection = nullptr;
    bool keepAlive = true;
};

// Queues the answer and lets go of the caller's reference to it.
MHD_Result Queue(const SClient& client, unsigned status, MHD_Response* response) {
    if (!client.keepAlive) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(client.connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result QueueBuffer(const SClient& client, unsigned status, const std::string& body, const char* type) {
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, kServerName);
    if (type) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    return Queue(client, status, response);
}

MHD_Result QueueNotFound(const SClient& client) {
    return QueueBuffer(client, MHD_HTTP_NOT_FOUND, "<html><body>404 Not Found</body></html>", "text/html");
}

// An answer after which the connection is closed, so that it frees its room at once.
MHD_Result QueueRefusal(MHD_Connection* connection, unsigned status, const char* body) {
    MHD_Response* response = MHD_create_response_from_buffer(std::char_traits<char>::length(body),
                                                             const_cast<char*>(body), MHD_RESPMEM_PERSISTENT);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, kServerName);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/html");
    return Queue({connection, false}, status, response);
}

// The buffers page images are written into. Each is handed to the library with its answer
// (nothing is copied) and taken back when the library lets go of the answer, so a warm
// server allocates no image buffer. The process's: answers may outlive their server.
class CImageBuffers {
public:
    using Buffer = std::unique_ptr<std::vector<uint8_t>>;

    Buffer Take() {
        {
            std::lock_guard guard(m_lock);
            if (!m_free.empty()) {
                Buffer buffer = std::move(m_free.back());
                m_free.pop_back();
                return buffer;
            }
        }
        return std::make_unique<std::vector<uint8_t>>();
    }
    void Give(Buffer buffer) {
        std::lock_guard guard(m_lock);
        // Enough for the few viewers a document has; more answers in flight at once
        // allocate, and their buffers go with them.
        if (m_free.size() < kKeptBuffers) m_free.push_back(std::move(buffer));
    }

private:
    static constexpr size_t kKeptBuffers = 4;
    std::mutex m_lock;
    std::vector<Buffer> m_free; // guarded by m_lock
};

CImageBuffers& ImageBuffers() {
    static CImageBuffers* buffers = new CImageBuffers(); // lives to the end of the process
    return *buffers;
}

void ReturnImageBuffer(void* buffer) {
    ImageBuffers().Give(CImageBuffers::Buffer(static_cast<std::vector<uint8_t>*>(buffer)));
}

MHD_Result QueueImage(const SClient& client, CImageBuffers::Buffer jpeg) {
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        jpeg->size(), jpeg->data(), &ReturnImageBuffer, jpeg.get());
    if (!response) {
        ImageBuffers().Give(std::move(jpeg));
        return MHD_NO;
    }
    static_cast<void>(jpeg.release()); // the library's now, until it calls ReturnImageBuffer
    MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, kServerName);
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, POST, HEAD");
    MHD_add_response_header(response, MHD_HTTP_HEADER_EXPIRES, HttpDate(time(nullptr)).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "image/jpeg");
    return Queue(client, MHD_HTTP_OK, response);
}

// --- Mapping a path onto the folder --------------------------------------------------------

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The canonical form of the path when it exists and lies inside the canonical root (or is
// the root itself); empty otherwise.
std::string InsideRoot(const std::string& root, const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return {};
    const std::string real(resolved);
    if (real == root || real.compare(0, root.size() + 1, root + "/") == 0) return real;
    return {};
}

struct SMappedPath {
    bool refused = false; // a ".." step
    std::string local;    // the file (or folder) in the folder the request names
    std::string pathInfo; // what is left beyond the folders that exist
};

SMappedPath MapPath(const std::string& folder, const char* url) {
    SMappedPath mapped;
    std::vector<std::string> steps;
    std::string path(url ? url : "");
    size_t begin = 0;
    while (begin <= path.size()) {
        const size_t end = std::min(path.find('/', begin), path.size());
        const std::string step = path.substr(begin, end - begin);
        if (step == "..") {
            mapped.refused = true;
            return mapped;
        }
        if (!step.empty() && step != ".") steps.push_back(step);
        begin = end + 1;
    }
    std::string local = folder;
    size_t walked = 0;
    while (walked < steps.size() && IsDirectory(local + "/" + steps[walked])) local += "/" + steps[walked++];
    if (walked + 1 >= steps.size()) {
        mapped.local = walked < steps.size() ? local + "/" + steps[walked] : local;
        struct stat info {};
        if (walked < steps.size() && stat(mapped.local.c_str(), &info) == 0) return mapped;
    } else {
        mapped.local = local + "/" + steps[walked];
    }
    for (size_t i = walked; i < steps.size(); ++i) mapped.pathInfo += (i > walked ? "/" : "") + steps[i];
    return mapped;
}

// --- Requests ------------------------------------------------------------------------------

bool IsAuthorised(const SWebServerSettings& settings, MHD_Connection* connection) {
    if (settings.user.empty()) return true;
    char* password = nullptr;
    char* user = MHD_basic_auth_get_username_password(connection, &password);
    const bool given = user && password;
    // Both compared, whatever the first gives, so the time tells nothing of which failed.
    const bool userMatches = IsSamePassword(given ? user : "", settings.user);
    const bool passwordMatches = IsSamePassword(given ? password : "", settings.password);
    if (user) MHD_free(user);
    if (password) MHD_free(password);
    return given && userMatches && passwordMatches;
}

MHD_Result TransmitFile(const CWebServer& server, const SClient& client, const SMappedPath& mapped) {
    std::string root;
    {
        char resolved[PATH_MAX];
        if (!realpath(server.Settings().folder.c_str(), resolved)) return QueueNotFound(client);
        root = resolved;
    }
    std::string file = InsideRoot(root, mapped.local);
    if (file.empty()) return QueueNotFound(client);
    if (IsDirectory(file)) {
        if (server.Settings().defaultFile.empty()) return QueueNotFound(client);
        file = InsideRoot(root, file + "/" + server.Settings().defaultFile);
        if (file.empty()) return QueueNotFound(client);
    }
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return QueueNotFound(client);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return QueueNotFound(client);
    }
    // A file dated in the future counts as changed now.
    const time_t modified = std::min(info.st_mtime, time(nullptr));
    bool unchanged = false;
    if (const char* since = MHD_lookup_connection_value(client.connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_MODIFIED_SINCE)) {
        const time_t known = ParseHttpDate(since);
        unchanged = known >= 0 && modified <= known;
    }
    // A "304" is the file's answer without its body: its length, when given, is the file's.
    MHD_Response* response = MHD_create_response_from_fd64(static_cast<uint64_t>(info.st_size), fd);
    if (!response) {
        close(fd);
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, kServerName);
    if (unchanged) return Queue(client, MHD_HTTP_NOT_MODIFIED, response);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, CWebServer::GetContentType(file).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_LAST_MODIFIED, HttpDate(modified).c_str());
    return Queue(client, MHD_HTTP_OK, response);
}

// Marks a request whose first call has been answered.
char g_requestSeen;

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kNever = Clock::time_point::max();

// The answers the document's setting lets the server give at once.
uint32_t ServedConnections(const SWebServerSettings& settings) {
    return std::max<uint32_t>(settings.maxConnections, 1);
}

// The requests that may wait for a place among those answers.
uint32_t WaitingRoom(const SWebServerSettings& settings) {
    return std::max(ServedConnections(settings), kMinWebWaiting);
}

// All the connections the server holds at once: as many as it answers and lets wait.
uint64_t Room(const SWebServerSettings& settings) {
    return uint64_t{ServedConnections(settings)} + WaitingRoom(settings);
}

// Where a connection's request stands among the places for answers.
enum class EPlace {
    None,      // no request is whole
    Waiting,   // queued for a place
    Granted,   // holds a place; its answer is being made
    Answering, // holds a place while its answer goes out
    Refused,   // put out of the queue: answered "503" when its handler runs again
};

// What the server keeps for each connection. Guarded by its server's SServing::lock.
struct SConnectionRoom {
    MHD_Connection* connection = nullptr;
    int fd = -1;
    std::string address;      // the client's address bytes
    bool givenBack = false;   // its room was given back before it closed
    bool cut = false;         // shut down by the server; the library closes it soon
    bool awaitsHeader = true; // waiting for its request's header
    Clock::time_point since;  // when it began to wait for the request
    Clock::time_point bodySince;
    uint64_t bodyBytes = 0;
    // By which the request must be whole, or its answer must have moved on.
    Clock::time_point deadline = kNever;
    EPlace place = EPlace::None;
    bool suspended = false; // the library holds it suspended while it waits
    uint64_t acked = 0;     // of its answers' bytes, those the client had taken at the last look
};

// What one client address holds of the places and of the queue.
struct SAddressLoad {
    uint32_t answering = 0;
    uint32_t waiting = 0;
};

// The bytes sent on the connection that its client has taken; false when that cannot be
// known.
bool AckedBytes(int fd, uint64_t& acked) {
    tcp_info info {};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return false;
    acked = info.tcpi_bytes_acked;
    return true;
}

enum class EAdmission { Answer, Wait, Refuse };

// What the pool threads of one server share besides its settings, and the thread that cuts
// connections whose requests do not come whole in time or whose answers stall.
//
// The library's own calls (suspending and resuming a connection) are made outside `lock`:
// the library may hold its own locks while it calls the notifications that take `lock`, so
// `lock` comes after them and none of them is taken under it.
// A connection to be resumed is taken off under it, once, by whoever gives it its place
// (or puts it out), or by its own handler when that happened before the handler had
// suspended it. The library must not be stopped while a connection is suspended, so
// `resuming` counts the connections on their way into the queue's suspension and those
// taken off and not yet resumed.
struct SServing {
    const CWebServer* server = nullptr;
    SWebClientBounds bounds;
    std::atomic<uint32_t> open{0}; // connections open and not given back; changed under lock

    std::mutex lock;
    std::condition_variable wake;
    // A connection was taken, a request began to wait, or a resume was made.
    std::condition_variable changed;
    std::vector<SConnectionRoom*> rooms;           // guarded by lock
    uint32_t answering = 0;                        // places held; guarded by lock
    std::deque<SConnectionRoom*> waiting;          // oldest first; guarded by lock
    std::map<std::string, SAddressLoad> byAddress; // guarded by lock
    uint32_t resuming = 0;                         // see above; guarded by lock
    bool stopping = false;                         // no request waits any more; guarded by lock
    Clock::time_point wakeAt = kNever;             // what the cutter waits for; guarded by lock
    bool stop = false;                             // guarded by lock
    std::thread cutter;

    // The room goes back: the connection no longer counts among the open ones.
    void GiveBackLocked(SConnectionRoom& room) {
        if (room.givenBack) return;
        room.givenBack = true;
        open.fetch_sub(1, std::memory_order_relaxed);
    }
    // The library sees the connection end at once (its pool thread is woken by the
    // shutdown) and closes it; the descriptor stays ours until it does. An answer gives
    // its place up at once: the connection to resume, when the place went to one.
    MHD_Connection* CutLocked(SConnectionRoom& room) {
        if (room.cut) return nullptr;
        room.cut = true;
        room.deadline = kNever;
        shutdown(room.fd, SHUT_RDWR);
        GiveBackLocked(room);
        return ReleasePlaceLocked(room);
    }
    void SetDeadlineLocked(SConnectionRoom& room, Clock::time_point deadline) {
        room.deadline = room.cut ? kNever : deadline;
        if (room.deadline < wakeAt) wake.notify_one();
    }

    // The request is answered now, waits in the queue, or is refused. With the queue full,
    // a request from an address with fewer requests waiting than another puts out that
    // address's newest (it is answered "503"); `displaced` is its connection when it is to
    // be resumed here.
    EAdmission AdmitLocked(SConnectionRoom& room, MHD_Connection*& displaced) {
        if (stopping) return EAdmission::Refuse;
        const SWebServerSettings& settings = server->Settings();
        if (answering < ServedConnections(settings)) {
            TakePlaceLocked(room);
            return EAdmission::Answer;
        }
        if (waiting.size() >= WaitingRoom(settings)) {
            uint32_t most = Load(room.address).waiting;
            SConnectionRoom* out = nullptr;
            for (auto each = waiting.rbegin(); each != waiting.rend(); ++each)
                if (Load((*each)->address).waiting > most) {
                    most = Load((*each)->address).waiting;
                    out = *each;
                }
            if (!out) return EAdmission::Refuse;
            LeaveQueueLocked(*out);
            out->place = EPlace::Refused;
            displaced = TakeResumeLocked(*out);
        }
        waiting.push_back(&room);
        ++byAddress[room.address].waiting;
        room.place = EPlace::Waiting;
        ++resuming; // until its handler has suspended it
        changed.notify_all();
        return EAdmission::Wait;
    }
    // The place a request held goes to the waiting one whose address holds the fewest
    // (of those, the one that has waited longest): the connection to resume, if any.
    MHD_Connection* ReleasePlaceLocked(SConnectionRoom& room) {
        if (room.place != EPlace::Granted && room.place != EPlace::Answering) return nullptr;
        room.place = EPlace::None;
        --answering;
        --byAddress[room.address].answering;
        ForgetIdleAddressLocked(room.address);
        if (waiting.empty() || answering >= ServedConnections(server->Settings())) return nullptr;
        SConnectionRoom* next = waiting.front();
        for (SConnectionRoom* each : waiting)
            if (Load(each->address).answering < Load(next->address).answering) next = each;
        LeaveQueueLocked(*next);
        TakePlaceLocked(*next);
        return TakeResumeLocked(*next);
    }
    // The request leaves the queue.
    void LeaveQueueLocked(SConnectionRoom& room) {
        waiting.erase(std::find(waiting.begin(), waiting.end(), &room));
        --byAddress[room.address].waiting;
        ForgetIdleAddressLocked(room.address);
        room.place = EPlace::None;
    }
    // Every waiting request is put out; what is to be resumed.
    std::vector<MHD_Connection*> StopWaitingLocked() {
        stopping = true;
        std::vector<MHD_Connection*> resume;
        while (!waiting.empty()) {
            SConnectionRoom& room = *waiting.front();
            LeaveQueueLocked(room);
            room.place = EPlace::Refused;
            if (MHD_Connection* connection = TakeResumeLocked(room)) resume.push_back(connection);
        }
        return resume;
    }
    // Resumes connections taken off for it; outside the lock.
    void Resume(const std::vector<MHD_Connection*>& connections) {
        for (MHD_Connection* connection : connections) MHD_resume_connection(connection);
        if (connections.empty()) return;
        std::lock_guard guard(lock);
        resuming -= static_cast<uint32_t>(connections.size());
        changed.notify_all();
    }

    void RunCutter() {
        std::unique_lock guard(lock);
        std::vector<MHD_Connection*> resume;
        while (!stop) {
            const Clock::time_point now = Clock::now();
            wakeAt = kNever;
            for (SConnectionRoom* room : rooms) {
                if (room->deadline <= now) {
                    if (room->place == EPlace::Answering && AnswerMovedLocked(*room))
                        room->deadline = now + bounds.answer;
                    else if (MHD_Connection* next = CutLocked(*room))
                        resume.push_back(next);
                }
                wakeAt = std::min(wakeAt, room->deadline);
            }
            if (!resume.empty()) {
                guard.unlock();
                Resume(resume);
                resume.clear();
                guard.lock();
                continue;
            }
            if (wakeAt == kNever)
                wake.wait(guard);
            else
                wake.wait_until(guard, wakeAt);
        }
    }
    void StopCutter() {
        if (!cutter.joinable()) return;
        {
            std::lock_guard guard(lock);
            stop = true;
        }
        wake.notify_one();
        cutter.join();
    }

private:
    SAddressLoad Load(const std::string& address) const {
        const auto found = byAddress.find(address);
        return found == byAddress.end() ? SAddressLoad{} : found->second;
    }
    void ForgetIdleAddressLocked(const std::string& address) {
        const auto found = byAddress.find(address);
        if (found != byAddress.end() && !found->second.answering && !found->second.waiting)
            byAddress.erase(found);
    }
    void TakePlaceLocked(SConnectionRoom& room) {
        room.place = EPlace::Granted;
        ++answering;
        ++byAddress[room.address].answering;
    }
    // The connection, when the library holds it suspended; otherwise null, and the handler
    // that is about to suspend it finds that it moved on and resumes it itself.
    MHD_Connection* TakeResumeLocked(SConnectionRoom& room) {
        if (!room.suspended) return nullptr;
        room.suspended = false;
        ++resuming;
        return room.connection;
    }
    // Whether the client took more of its answer since the last look.
    bool AnswerMovedLocked(SConnectionRoom& room) {
        uint64_t acked = 0;
        if (!AckedBytes(room.fd, acked) || acked <= room.acked) return false;
        room.acked = acked;
        return true;
    }
};

// Each running server's, made by its start and freed after its stop.
std::mutex g_servingLock;
std::map<const CWebServer*, std::unique_ptr<SServing>> g_serving; // guarded by g_servingLock

// What the next start on this thread takes from StartWebServer.
thread_local SWebClientBounds t_bounds;
thread_local bool t_loopbackOnly = false;

// Whether a connection may stay open after its answer for the client's next request. Idle
// connections kept for reuse count among the open ones, and past the setting clients
// without credentials are refused; so a connection is kept only while the open ones (this
// one included) fill at most half the setting. A browser that keeps several idle
// connections per host then cannot shut other viewers out until its connections time out,
// whatever the setting.
bool MayKeepAlive(const SServing& serving) {
    return uint64_t{serving.open.load(std::memory_order_relaxed)} * 2 <= ServedConnections(serving.server->Settings());
}

SConnectionRoom* RoomOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<SConnectionRoom*>(info->socket_context) : nullptr;
}

// One connection to resume, outside the server's lock.
void ResumeOne(SServing& serving, MHD_Connection* connection) {
    if (connection) serving.Resume({connection});
}

// A new connection waits for its header; with the room full, the connection that has
// waited longest for its own header is cut to make room for it.
void OnStarted(SServing& serving, MHD_Connection* connection, void** socketContext) {
    auto room = std::make_unique<SConnectionRoom>();
    room->connection = connection;
    if (const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
        room->fd = info->connect_fd;
    if (const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
        const sockaddr* address = info->client_addr;
        if (address && address->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(address);
            room->address.assign(reinterpret_cast<const char*>(&in->sin_addr), sizeof in->sin_addr);
        } else if (address && address->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
            room->address.assign(reinterpret_cast<const char*>(&in6->sin6_addr), sizeof in6->sin6_addr);
        }
    }
    const Clock::time_point now = Clock::now();
    room->since = now;
    MHD_Connection* next = nullptr;
    {
        std::lock_guard guard(serving.lock);
        if (serving.open.fetch_add(1, std::memory_order_relaxed) + uint64_t{1} >
            Room(serving.server->Settings())) {
            SConnectionRoom* longest = nullptr;
            for (SConnectionRoom* each : serving.rooms)
                if (!each->cut && each->awaitsHeader && (!longest || each->since < longest->since))
                    longest = each;
            if (longest) next = serving.CutLocked(*longest);
        }
        serving.SetDeadlineLocked(*room, now + serving.bounds.header);
        serving.rooms.push_back(room.get());
        *socketContext = room.release();
        serving.changed.notify_all();
    }
    ResumeOne(serving, next);
}

void OnConnection(void* self, MHD_Connection* connection, void** socketContext,
                  MHD_ConnectionNotificationCode code) {
    SServing& serving = *static_cast<SServing*>(self);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        OnStarted(serving, connection, socketContext);
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        // Before the library closes the descriptor: the cutter never reaches a reused one.
        const std::unique_ptr<SConnectionRoom> room(static_cast<SConnectionRoom*>(*socketContext));
        *socketContext = nullptr;
        if (!room) return;
        MHD_Connection* next = nullptr;
        {
            std::lock_guard guard(serving.lock);
            if (room->place == EPlace::Waiting)
                serving.LeaveQueueLocked(*room);
            else
                next = serving.ReleasePlaceLocked(*room);
            serving.GiveBackLocked(*room);
            serving.rooms.erase(std::find(serving.rooms.begin(), serving.rooms.end(), room.get()));
        }
        ResumeOne(serving, next);
    }
}

// A request was answered (or given up): its place goes to the next one waiting, and a
// connection kept open waits for its next request.
void OnCompleted(void* self, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
    SServing& serving = *static_cast<SServing*>(self);
    SConnectionRoom* room = RoomOf(connection);
    if (!room) return;
    const Clock::time_point now = Clock::now();
    MHD_Connection* next = nullptr;
    {
        std::lock_guard guard(serving.lock);
        next = serving.ReleasePlaceLocked(*room);
        room->awaitsHeader = true;
        room->since = now;
        serving.SetDeadlineLocked(*room, now + serving.bounds.header);
    }
    ResumeOne(serving, next);
}

// The request's header is whole: a body, when it has one, has its own bound.
void HeaderCame(SServing& serving, MHD_Connection* connection) {
    SConnectionRoom* room = RoomOf(connection);
    if (!room) return;
    const Clock::time_point now = Clock::now();
    std::lock_guard guard(serving.lock);
    room->awaitsHeader = false;
    room->bodySince = now;
    room->bodyBytes = 0;
    serving.SetDeadlineLocked(*room, now + serving.bounds.body);
}

void BodyCame(SServing& serving, MHD_Connection* connection, size_t bytes) {
    SConnectionRoom* room = RoomOf(connection);
    if (!room) return;
    std::lock_guard guard(serving.lock);
    room->bodyBytes += bytes;
    const uint64_t rate = std::max<uint32_t>(serving.bounds.bodyBytesPerSecond, 1);
    const auto earned =
        std::chrono::milliseconds(std::min<uint64_t>(room->bodyBytes * 1000 / rate, 1ull << 40));
    serving.SetDeadlineLocked(*room, room->bodySince + serving.bounds.body + earned);
}

// The request is whole: no deadline runs while it waits for its place or its answer is made.
void RequestCame(SServing& serving, MHD_Connection* connection) {
    SConnectionRoom* room = RoomOf(connection);
    if (!room) return;
    std::lock_guard guard(serving.lock);
    room->deadline = kNever;
}

// Takes a place for the request's answer, or queues the request with its connection
// suspended until a place is granted to it or it is put out (the library then calls the
// handler again, which finds which), or refuses it.
EAdmission Admit(SServing& serving, MHD_Connection* connection) {
    SConnectionRoom* room = RoomOf(connection);
    if (!room) return EAdmission::Refuse;
    MHD_Connection* displaced = nullptr;
    EAdmission admission = EAdmission::Refuse;
    {
        std::lock_guard guard(serving.lock);
        if (room->place == EPlace::Granted) return EAdmission::Answer;
        if (room->place == EPlace::Refused) {
            room->place = EPlace::None;
            return EAdmission::Refuse;
        }
        admission = serving.AdmitLocked(*room, displaced);
    }
    ResumeOne(serving, displaced);
    if (admission != EAdmission::Wait) return admission;
    MHD_suspend_connection(connection);
    bool movedOn = false;
    {
        std::lock_guard guard(serving.lock);
        movedOn = room->place != EPlace::Waiting;
        room->suspended = !movedOn;
        // Counted on for the resume that follows, or no longer.
        if (!movedOn) --serving.resuming;
        serving.changed.notify_all();
    }
    if (movedOn) ResumeOne(serving, connection);
    return EAdmission::Wait;
}

// The answer is queued: from now on it keeps its place only while the client takes it.
void AnswerQueued(SServing& serving, MHD_Connection* connection) {
    SConnectionRoom* room = RoomOf(connection);
    if (!room) return;
    std::lock_guard guard(serving.lock);
    if (room->place != EPlace::Granted) return;
    room->place = EPlace::Answering;
    room->acked = 0;
    AckedBytes(room->fd, room->acked);
    serving.SetDeadlineLocked(*room, Clock::now() + serving.bounds.answer);
}

// A connection whose answer closes it gives its room back as the answer is queued, before
// the client can read a byte of it: a client told to close that connects again at once
// must find the room free, not still held until this connection's close is noticed.
void GiveRoomBack(SServing& serving, MHD_Connection* connection) {
    SConnectionRoom* room = RoomOf(connection);
    if (!room) return;
    std::lock_guard guard(serving.lock);
    serving.GiveBackLocked(*room);
}

MHD_Result QueueUnavailable(SServing& serving, MHD_Connection* connection) {
    GiveRoomBack(serving, connection);
    return QueueRefusal(connection, MHD_HTTP_SERVICE_UNAVAILABLE,
                        "<html><body>503 Service Unavailable</body></html>");
}

MHD_Result QueueUnauthorised(const SClient& client) {
    MHD_Response* response = MHD_create_response_from_buffer(
        sizeof "<html><body>401 Unauthorized</body></html>" - 1,
        const_cast<char*>("<html><body>401 Unauthorized</body></html>"), MHD_RESPMEM_PERSISTENT);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, kServerName);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/html");
    if (!client.keepAlive) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_basic_auth_fail_response(client.connection, kRealm, response);
    MHD_destroy_response(response);
    return queued;
}

// The page image the path names, else the file.
MHD_Result QueueAnswer(const CWebServer& server, const SClient& client, const char* url) {
    const SMappedPath mapped = MapPath(server.Settings().folder, url);
    if (mapped.refused) return QueueNotFound(client);
    if (!mapped.pathInfo.empty()) {
        CImageBuffers::Buffer jpeg = ImageBuffers().Take();
        if (RenderPageImage(mapped.pathInfo, *jpeg)) return QueueImage(client, std::move(jpeg));
        ImageBuffers().Give(std::move(jpeg));
    }
    return TransmitFile(server, client, mapped);
}

MHD_Result OnRequest(void* self, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char*, size_t* uploadSize, void** requestState) {
    SServing& serving = *static_cast<SServing*>(self);
    const CWebServer& server = *serving.server;
    const std::string verb(method);
    // Any other method is refused at once, before an upload it brings is read; the early
    // answer closes the connection.
    if (verb != MHD_HTTP_METHOD_POST && verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD) {
        RequestCame(serving, connection);
        MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        if (!response) return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, POST, HEAD");
        GiveRoomBack(serving, connection);
        const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
        MHD_destroy_response(response);
        return queued;
    }
    // An answer queued at the request's first call, as soon as its header is in, makes the
    // library close the connection after it (it would not read what follows); so the first
    // call only marks the request, and an upload is read and dropped (nothing is written).
    if (!*requestState) {
        *requestState = &g_requestSeen;
        HeaderCame(serving, connection);
        return MHD_YES;
    }
    if (*uploadSize) {
        BodyCame(serving, connection, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    RequestCame(serving, connection);
    if (std::char_traits<char>::length(url) > kMaxWebRequestPath) {
        GiveRoomBack(serving, connection);
        return QueueRefusal(connection, MHD_HTTP_URI_TOO_LONG, "<html><body>414 URI Too Long</body></html>");
    }
    const bool authorised = IsAuthorised(server.Settings(), connection);
    if (!authorised) {
        // Past the setting, only clients with credentials are served: the room beyond it
        // is theirs.
        if (serving.open.load(std::memory_order_relaxed) > ServedConnections(server.Settings()))
            return QueueUnavailable(serving, connection);
        const SClient client{connection, MayKeepAlive(serving)};
        if (!client.keepAlive) GiveRoomBack(serving, connection);
        return QueueUnauthorised(client);
    }
    switch (Admit(serving, connection)) {
    case EAdmission::Wait: return MHD_YES;
    case EAdmission::Refuse: return QueueUnavailable(serving, connection);
    case EAdmission::Answer: break;
    }
    const SClient client{connection, MayKeepAlive(serving)};
    if (!client.keepAlive) GiveRoomBack(serving, connection);
    const MHD_Result queued = QueueAnswer(server, client, url);
    AnswerQueued(serving, connection);
    return queued;
}

} // namespace

bool CWebServer::LoadMimeMap() {
    SMimeMap& map = MimeMap();
    std::lock_guard guard(map.lock);
    if (!map.tried) {
        map.tried = true;
        LoadProfileSection(kMimeBlock, map.types);
        if (map.types.empty()) std::fputs("Failed to read any MIME map settings from ini file\n", stdout);
    }
    return !map.types.empty();
}

std::string CWebServer::GetContentType(const std::string& fileName) {
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return kDefaultType;
    SMimeMap& map = MimeMap();
    std::lock_guard guard(map.lock);
    const auto it = map.types.find(UpperCase(fileName.substr(dot + 1)));
    return it == map.types.end() ? kDefaultType : it->second;
}

CWebServer::CWebServer(const SWebServerSettings& settings) : m_settings(settings) {}

std::unique_ptr<CWebServer> CWebServer::Start(const SWebServerSettings& settings) {
    const SWebClientBounds bounds = std::exchange(t_bounds, SWebClientBounds{});
    const bool loopbackOnly = std::exchange(t_loopbackOnly, false);
    if (!LoadMimeMap()) return nullptr;
    std::unique_ptr<CWebServer> server(new CWebServer(settings));
    SServing* serving = nullptr;
    {
        std::lock_guard guard(g_servingLock);
        auto made = std::make_unique<SServing>();
        made->server = server.get();
        made->bounds = bounds;
        serving = made.get();
        g_serving[server.get()] = std::move(made);
    }
    const uint32_t served = ServedConnections(settings);
    const unsigned threads = std::min(served, kMaxPoolThreads);
    // The library's own limits are the last resort, past what the server answers itself:
    // one address may fill the room, and besides the room the library holds the answers
    // whose connections gave their room back as they were queued and the connections cut
    // until their pool threads close them.
    const auto limit = [](uint64_t count) {
        return static_cast<unsigned>(std::min<uint64_t>(count, 0x7FFFFFFF));
    };
    sockaddr_in loopback {};
    loopback.sin_family = AF_INET;
    loopback.sin_port = htons(settings.port);
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The options given only for a loopback server come last, so that an end marker in
    // their place ends the list for the others.
    server->m_daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, settings.port, nullptr, nullptr,
        &OnRequest, serving, MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(std::max<uint32_t>(bounds.idleSeconds, 1)), MHD_OPTION_CONNECTION_LIMIT,
        limit(Room(settings) + uint64_t{served} * 2), MHD_OPTION_PER_IP_CONNECTION_LIMIT, limit(Room(settings)),
        MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, serving, MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted,
        serving, loopbackOnly ? MHD_OPTION_SOCK_ADDR : MHD_OPTION_END, &loopback, MHD_OPTION_END);
    if (!server->m_daemon) return nullptr;
    serving->cutter = std::thread([serving] { serving->RunCutter(); });
    return server;
}

CWebServer::~CWebServer() {
    SServing* serving = nullptr;
    {
        std::lock_guard guard(g_servingLock);
        const auto found = g_serving.find(this);
        if (found != g_serving.end()) serving = found->second.get();
    }
    if (m_daemon && serving) {
        // The library must not be stopped while it holds a connection suspended: the
        // requests waiting are put out, and every resume under way is waited for.
        std::vector<MHD_Connection*> resume;
        {
            std::lock_guard guard(serving->lock);
            resume = serving->StopWaitingLocked();
        }
        serving->Resume(resume);
        std::unique_lock guard(serving->lock);
        serving->changed.wait(guard, [serving] { return serving->resuming == 0; });
    }
    // Every connection is closed (and forgotten by the cutter) before the cutter stops.
    if (m_daemon) MHD_stop_daemon(m_daemon);
    std::lock_guard guard(g_servingLock);
    const auto found = g_serving.find(this);
    if (found == g_serving.end()) return;
    found->second->StopCutter();
    g_serving.erase(found);
}

std::unique_ptr<CWebServer> StartWebServer(const SWebServerSettings& settings, const SWebClientBounds& bounds,
                                           bool loopbackOnly) {
    t_bounds = bounds;
    t_loopbackOnly = loopbackOnly;
    return CWebServer::Start(settings);
}

namespace {

// Waits, at most for the bound, until the condition on the server's state holds.
template <typename Condition>
bool WaitForServing(const CWebServer& server, std::chrono::milliseconds bound, Condition condition) {
    SServing* serving = nullptr;
    {
        std::lock_guard guard(g_servingLock);
        const auto found = g_serving.find(&server);
        if (found == g_serving.end()) return false;
        serving = found->second.get();
    }
    // The server's own object outlives this wait: the caller holds the server.
    std::unique_lock guard(serving->lock);
    return serving->changed.wait_for(guard, bound, [&] { return condition(*serving); });
}

} // namespace

bool WaitForWebConnections(const CWebServer& server, uint32_t count, std::chrono::milliseconds bound) {
    return WaitForServing(server, bound, [count](const SServing& serving) {
        return serving.open.load(std::memory_order_relaxed) >= count;
    });
}

bool WaitForWebWaiting(const CWebServer& server, uint32_t count, std::chrono::milliseconds bound) {
    return WaitForServing(server, bound,
                          [count](const SServing& serving) { return serving.waiting.size() >= count; });
}

uint16_t CWebServer::GetPort() const {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : m_settings.port;
}
