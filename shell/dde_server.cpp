/*
 * Runs a DDE server over sockets on the GUI thread. Notifiers call OnReadable, which cuts the
 * bytes into messages for Dispatch; Dispatch makes transactions of them, Transact asks the topics
 * and items, and Answer queues the reply for Flush. PostAdvise sends changed items to linked
 * clients through the same queues. The rest of a large message is read on a second thread and
 * comes back through the event loop. Inside an SEntry, connections are only marked dead; the
 * outermost one removes them at its end.
 */
#include "shell/dde_server.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/dde_protocol.h"
#include "platform/dde_socket.h"

KV_IMPLEMENT_DYNCREATE(CDDECountedObject, CObject)
KV_IMPLEMENT_DYNCREATE(CHSZ, CObject)
KV_IMPLEMENT_DYNCREATE(CDDEItem, CObject)
KV_IMPLEMENT_DYNCREATE(CDDEStringItem, CDDEItem)
KV_IMPLEMENT_DYNCREATE(CDDEItemList, CObject)
KV_IMPLEMENT_DYNCREATE(CDDETopicList, CObject)
KV_IMPLEMENT_DYNCREATE(CDDEConvList, CObject)
KV_IMPLEMENT_DYNCREATE(CDDETopic, CObject)
KV_IMPLEMENT_DYNCREATE(CDDEServerSystemTopic, CDDETopic)
KV_IMPLEMENT_DYNCREATE(CDDESystemItem, CDDEItem)
KV_IMPLEMENT_DYNCREATE(CDDESystemItem_TopicList, CDDESystemItem)
KV_IMPLEMENT_DYNCREATE(CDDESystemItem_ItemList, CDDESystemItem)
KV_IMPLEMENT_DYNCREATE(CDDESystemItem_FormatList, CDDESystemItem)
KV_IMPLEMENT_DYNCREATE(CDDEConv, CDDECountedObject)
KV_IMPLEMENT_DYNCREATE(CDDEServer, CObject)

namespace {

using Clock = std::chrono::steady_clock;

// The process's server, which the transaction entry reaches.
CDDEServer* s_server = nullptr;
// Raised before use, so the first server that starts gets instance 1.
uint32_t s_lastInstance = 0;

// The ending 0 is what stops the loops that walk a format list.
constexpr uint16_t kTextOnly[] = {kDdeTextFormat, 0};

// Ignores case for the letters A to Z only, whatever the locale: "Data" equals "DATA", while bytes
// above 127 must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Gives the int that "%.*s" needs to print a view, which has no ending zero. A length above
// 2147483647 is capped, because the conversion could turn it negative.
int Length(std::string_view text) {
    return static_cast<int>(std::min<size_t>(text.size(), 0x7FFFFFFF));
}

// An empty buffer keeps its room for the next messages up to this size; a large frame's
// room goes back, so that idle clients hold little.
constexpr size_t kKeptBufferRoom = size_t(256) << 10;

// Hot-link data at least this long is encoded once and its frame shared by every client
// it goes to, so that a large value costs its size once, not once per client.
constexpr size_t kSharedFrameSize = size_t(64) << 10;

void ReleaseLargeBuffer(std::string& buffer) {
    if (buffer.empty() && buffer.capacity() > kKeptBufferRoom) buffer.shrink_to_fit();
}

void AppendField(std::string& reply, std::string_view field) {
    if (!reply.empty()) reply += '\t';
    reply += field;
}

} // namespace

// ---- items and topics ---------------------------------------------------------------

void CDDECountedObject::Release() {
    // The caller must own a reference. The object may be gone on return, so nothing may touch it
    // afterwards.
    if (--m_nRefs == 0) delete this;
}

bool CDDEItem::Request(uint16_t, const void*&, size_t&) {
    return false;
}

bool CDDEItem::Poke(uint16_t, const void*, size_t) {
    return false;
}

bool CDDEItem::IsSupportedFormat(uint16_t format) {
    for (const uint16_t* entry = GetFormatList(); entry && *entry; ++entry)
        if (*entry == format) return true;
    return false;
}

const uint16_t* CDDEItem::GetFormatList() {
    static constexpr uint16_t none[] = {0};
    return none;
}

bool CDDEItem::CanAdvise(uint16_t format) {
    return IsSupportedFormat(format);
}

// The size includes the ending zero, so "1.5" is handed out as 4 bytes. The pointer leads into
// m_strData and holds only until the text changes.
bool CDDEStringItem::Request(uint16_t, const void*& data, size_t& size) {
    data = m_strData.c_str();
    size = m_strData.size() + 1;
    return true;
}

bool CDDEStringItem::Poke(uint16_t, const void* data, size_t size) {
    const char* text = static_cast<const char*>(data);
    // The text may come with or without an ending zero: it stops at the first zero, otherwise at
    // size. The 5 bytes '1', '2', 0, 'x', 'x' store "12". With size 0 the search is left out, as
    // data may then be null.
    const void* zero = size ? std::memchr(text, 0, size) : nullptr;
    m_strData.assign(text ? text : "", zero ? static_cast<const char*>(zero) - text : size);
    OnPoke();
    return true;
}

const uint16_t* CDDEStringItem::GetFormatList() {
    return kTextOnly;
}

// The text is stored before the post, because PostAdvise reads it back through Request. An item
// without a topic, or whose topic has no server, just keeps the text. An unchanged text is posted
// as well.
void CDDEStringItem::SetData(std::string_view text) {
    m_strData.assign(text);
    if (CDDETopic* topic = GetTopic())
        if (CDDEServer* server = topic->GetServer()) server->PostAdvise(topic->GetName(), GetName());
}

// The cast to CDDESystemItem is unchecked, so m_bSystem may be set only on items of that class.
// Such an item can sit in several topics while its own topic pointer names just one, which is why
// this topic is passed along.
bool CDDETopic::Request(uint16_t format, std::string_view name, const void*& data, size_t& size) {
    CDDEItem* item = FindItem(name);
    if (!item) return false;
    // The shared system items describe the topic that was asked.
    if (item->m_bSystem) return static_cast<CDDESystemItem*>(item)->RequestFor(*this, data, size);
    return item->Request(format, data, size);
}

bool CDDETopic::Poke(uint16_t format, std::string_view name, const void* data, size_t size) {
    CDDEItem* item = FindItem(name);
    return item && item->Poke(format, data, size);
}

bool CDDETopic::Exec(const void*, size_t) {
    return false;
}

CDDEItem* CDDETopic::FindItem(std::string_view name) {
    for (CDDEItem* item : m_items)
        if (SameName(item->GetName(), name)) return item;
    return nullptr;
}

bool CDDETopic::CanAdvise(uint16_t format, std::string_view name) {
    CDDEItem* item = FindItem(name);
    return item && item->CanAdvise(format);
}

// The topic keeps the pointer without owning the item, and the item remembers the last topic it
// was added to. The same item is not added twice. Two items of equal name are both kept, and
// FindItem returns the earlier one.
bool CDDETopic::AddItem(CDDEItem* item) {
    if (std::find(m_items.begin(), m_items.end(), item) == m_items.end()) {
        m_items.push_back(item);
        item->m_pTopic = this;
    }
    return true;
}

bool CDDEServerSystemTopic::Request(uint16_t format, std::string_view item, const void*& data, size_t& size) {
    if (CDDEServer* server = GetServer()) server->Status("System topic request: %.*s", Length(item), item.data());
    return CDDETopic::Request(format, item, data, size);
}

bool CDDESystemItem::Request(uint16_t, const void*& data, size_t& size) {
    return GetTopic() && RequestFor(*GetTopic(), data, size);
}

const uint16_t* CDDESystemItem::GetFormatList() {
    return kTextOnly;
}

// The reply is built in the item itself, which several topics share. The pointer is therefore good
// only until the next request to the same item, and the caller must copy the text before that.
bool CDDESystemItem::RequestFor(const CDDETopic& topic, const void*& data, size_t& size) {
    m_reply.clear();
    Describe(topic, m_reply);
    data = m_reply.c_str();
    size = m_reply.size() + 1;
    return true;
}

// Lists the names in the order in which the topics were added. If Create ran before Data and Time
// were added, the reply is System, Data and Time with a tab between them.
void CDDESystemItem_TopicList::Describe(const CDDETopic& topic, std::string& reply) {
    if (const CDDEServer* server = topic.GetServer())
        for (const CDDETopic* each : server->GetTopics()) AppendField(reply, each->GetName());
}

void CDDESystemItem_ItemList::Describe(const CDDETopic& topic, std::string& reply) {
    for (const CDDEItem* item : topic.GetItems()) AppendField(reply, item->GetName());
}

void CDDESystemItem_FormatList::Describe(const CDDETopic& topic, std::string& reply) {
    // The index is the format number less one: format 1 is TEXT and 12 is WAVE. A 0 does not reach
    // the index, because it ends the format list.
    static constexpr const char* kNames[] = {"TEXT", "BITMAP", "METAFILEPICT", "SYLK", "DIF", "TIFF",
                                             "OEMTEXT", "DIB", "PALETTE", "PENDATA", "RIFF", "WAVE"};
    std::vector<uint16_t> seen;
    for (CDDEItem* item : topic.GetItems()) {
        for (const uint16_t* format = item->GetFormatList(); format && *format; ++format) {
            // A format shared by several items is named once, at its first use.
            if (std::find(seen.begin(), seen.end(), *format) != seen.end()) continue;
            seen.push_back(*format);
            // Other formats have no registered names here: their name is empty.
            AppendField(reply, *format <= 12 ? kNames[*format - 1] : "");
        }
    }
}

// ---- conversations ------------------------------------------------------------------

CDDEConv::CDDEConv(CDDEServer* server, uint32_t handle, std::string_view topic)
    : m_pServer(server), m_hConv(handle), m_hszTopic(server ? server->GetInstance() : 0, topic) {}

// Ends the conversation from the server's side. The handle is cleared first, so a further call
// returns at once. CloseConnection marks the connection as having no conversation, so Reap sends
// no Disconnect for it. Release stands last because it may delete this object.
void CDDEConv::Terminate() {
    if (!m_hConv) return;
    const uint32_t handle = m_hConv;
    m_hConv = 0;
    m_pServer->CloseConnection(handle);
    m_pServer->RemoveConversation(this);
    Release();
}

// ---- the reader thread ---------------------------------------------------------------

// Reads the rest of large messages off their sockets, each through a descriptor of its
// own (a duplicate of the connection's), and decodes them; waits in poll on those and on
// an event descriptor that wakes it for new work, forgotten work and its end, until the
// earliest deadline of a message, past which that message is given up.
class CDDEServer::CMessageReader {
public:
    // Called on the reader thread with each message read whole (null when the client
    // left, sent a bad frame or missed the message's deadline).
    using Done = std::function<void(uint32_t handle, std::shared_ptr<const std::string> frame,
                                    const SDdeMessage* message)>;

    explicit CMessageReader(Done done) : m_done(std::move(done)) {}
    // Stops the thread before the members it uses go away: the flag is set under the lock, Wake
    // brings Run out of poll, and join waits for its end. Run closes the descriptors of the jobs
    // it had taken over; those still in m_incoming are closed here.
    ~CMessageReader() {
        if (m_thread.joinable()) {
            {
                std::lock_guard guard(m_lock);
                m_stop = true;
            }
            Wake();
            m_thread.join();
        }
        for (SJob& job : m_incoming) close(job.fd);
        if (m_wake >= 0) close(m_wake);
    }
    CMessageReader(const CMessageReader&) = delete;
    CMessageReader& operator=(const CMessageReader&) = delete;

    // When a job last read a byte of its message, for the GUI thread to see.
    using Heard = std::shared_ptr<std::atomic<Clock::rep>>;

    // Takes the descriptor and the frame's first bytes (moved out of `begun`); false, with
    // the descriptor closed and `begun` left as it was, when the thread cannot run.
    bool Add(uint32_t handle, int fd, std::string& begun, size_t frameSize, Clock::time_point deadline,
             Heard heard) {
        // The event descriptor and the thread are made with the first job. If the descriptor
        // cannot be made, m_wake stays negative and the next job tries again.
        if (m_wake < 0) {
            m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (m_wake < 0) {
                close(fd);
                return false;
            }
            m_thread = std::thread([this] { Run(); });
        }
        auto frame = std::make_shared<std::string>(std::move(begun));
        {
            std::lock_guard guard(m_lock);
            m_incoming.push_back({handle, fd, std::move(frame), frameSize, 0, deadline, std::move(heard)});
        }
        Wake();
        return true;
    }

    // The connection is gone: its message is no longer wanted.
    void Forget(uint32_t handle) {
        // No job was ever added, so there is no thread to tell.
        if (m_wake < 0) return;
        {
            std::lock_guard guard(m_lock);
            m_forgotten.push_back(handle);
        }
        Wake();
    }

private:
    // A job owns its descriptor, which has to be closed by hand on each way out: finished,
    // forgotten or stopped. While frame is shorter than size, Run has not yet prepared the job;
    // from then on, got tells how much of the frame is filled.
    struct SJob {
        uint32_t handle = 0;
        int fd = -1;
        std::shared_ptr<std::string> frame; // its bytes so far, then room for the whole
        size_t size = 0;                    // of the whole frame
        size_t got = 0;
        Clock::time_point deadline;
        Heard heard;
    };

    // Adds 1 to the event counter, which makes the descriptor readable and ends the poll. If the
    // counter is full the write fails, which does no harm: the descriptor is readable then anyway.
    void Wake() {
        const uint64_t one = 1;
        while (write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // Reads what the socket has; true when the job is over (whole, or the client left).
    static bool ReadSome(SJob& job) {
        // Stops when the frame is full, the socket is empty, the client has left or the read
        // fails; Run tells a whole frame from a broken one by got. No read asks for more than the
        // frame lacks, so the bytes of the next message stay in the socket for OnReadable.
        while (job.got < job.frame->size()) {
            const ssize_t n = read(job.fd, job.frame->data() + job.got, job.frame->size() - job.got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
            if (n <= 0) return true;
            job.got += static_cast<size_t>(n);
        }
        return true;
    }

    void Run() {
        std::vector<SJob> active;
        std::vector<pollfd> waits;
        for (;;) {
            {
                std::lock_guard guard(m_lock);
                if (m_stop) break;
                for (SJob& job : m_incoming) active.push_back(std::move(job));
                m_incoming.clear();
                // Comes after the new jobs are taken over, so a job added and forgotten between
                // two passes is still found and closed. A handle that is not found belongs to a
                // job that has already ended.
                for (uint32_t handle : m_forgotten) {
                    const auto found = std::find_if(active.begin(), active.end(),
                                                    [handle](const SJob& job) { return job.handle == handle; });
                    if (found == active.end()) continue;
                    close(found->fd);
                    active.erase(found);
                }
                m_forgotten.clear();
            }
            // The room for the rest of each new frame is made here, not on the GUI thread.
            for (SJob& job : active)
                if (job.frame->size() != job.size) {
                    // Taken before the resize, which changes size(). With 40000 bytes already read
                    // of a frame of 9000000, reading goes on at offset 40000.
                    job.got = job.frame->size();
                    job.frame->resize(job.size);
                }
            // Place 0 is the wake descriptor, so the entry for active[i] is waits[i + 1]. The loop
            // over the jobs below relies on this.
            waits.assign(1, pollfd{m_wake, POLLIN, 0});
            Clock::time_point earliest = Clock::time_point::max();
            for (const SJob& job : active) {
                waits.push_back({job.fd, POLLIN, 0});
                earliest = std::min(earliest, job.deadline);
            }
            // Without jobs, -1 lets poll wait for a wake alone. With 2.3 ms left the wait is 3 ms,
            // and past the deadline the clamp gives 0, so poll looks once and returns.
            int timeout = -1;
            if (earliest != Clock::time_point::max()) {
                // Rounded up, so that the wait never ends just before the deadline.
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(earliest - Clock::now()).count();
                timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
            }
            if (poll(waits.data(), waits.size(), timeout) < 0) continue; // EINTR
            if (waits[0].revents) {
                uint64_t count = 0;
                // One read empties the counter however many wakes it gathered: after three it
                // yields 3. The work itself is in the two lists, which the next pass takes over,
                // so merging wakes loses nothing.
                while (read(m_wake, &count, sizeof count) < 0 && errno == EINTR) {
                }
            }
            const Clock::time_point now = Clock::now();
            // From the back, so that finished jobs can be erased as they go.
            for (size_t i = active.size(); i-- > 0;) {
                const size_t had = active[i].got;
                // Reading comes before the deadline test, so a message whose last bytes have just
                // arrived counts as whole even if its deadline has passed.
                const bool over = waits[i + 1].revents && ReadSome(active[i]);
                if (active[i].got != had)
                    active[i].heard->store(now.time_since_epoch().count(), std::memory_order_relaxed);
                if (!over && active[i].deadline > now) continue;
                SJob job = std::move(active[i]);
                active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
                close(job.fd);
                SDdeMessage message;
                size_t used = 0;
                // A client that left halfway also ends the job, but with got short of the frame's
                // size, so it is reported as null.
                const bool whole = over && job.got == job.frame->size() &&
                                   DecodeDdeMessage(*job.frame, message, used) == EDdeDecode::Message;
                // The views in message point into the string of the frame. Moving the shared
                // pointer leaves that string where it is, so they stay valid for the call.
                m_done(job.handle, std::move(job.frame), whole ? &message : nullptr);
            }
        }
        for (SJob& job : active) close(job.fd);
    }

    Done m_done;
    int m_wake = -1;
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<SJob> m_incoming;      // guarded by m_lock
    std::vector<uint32_t> m_forgotten; // guarded by m_lock
    bool m_stop = false;               // guarded by m_lock
};

// ---- the server ---------------------------------------------------------------------

// One accepted socket; it holds at most one conversation (its handle is the socket's).
struct CDDEServer::SConnection {
    uint32_t handle = 0;
    int fd = -1;
    bool open = false; // a conversation is open
    bool dead = false; // to be closed at the end of the outermost entry
    bool handedOff = false; // the reader thread reads its large message
    Clock::time_point heard;        // the client's last byte (or its connection)
    Clock::time_point messageSince; // the first byte of the message begun in `in`
    Clock::time_point taken;        // the last time its socket took bytes sent to it
    // While the reader thread reads its message: when it last read a byte of it.
    CMessageReader::Heard readerHeard;
    // A large frame shared with other clients, sent once the bytes of `out` before `at`
    // are.
    struct SShared {
        // An offset into out, so it has to be lowered whenever bytes are cut off the front of out.
        size_t at = 0;
        std::shared_ptr<const std::string> frame;
        size_t sent = 0;
    };

    // How far the client is behind: what is queued for it and not yet sent.
    size_t Unread() const { return out.size() - sent + sharedUnread; }

    std::string in;
    std::string out;
    // The bytes of out already sent. They stay in the buffer until Flush cuts them off.
    size_t sent = 0;
    std::deque<SShared> shared;
    size_t sharedUnread = 0;
    size_t counted = 0; // its part of the server's unread output of its own (not shared)
    std::unique_ptr<QSocketNotifier> reader;
    std::unique_ptr<QSocketNotifier> writer;
};

// Marks a call into the transport: the outermost one frees the connections closed
// before it and closes the ones that died during it.
struct CDDEServer::SEntry {
    explicit SEntry(CDDEServer& server) : m_server(server) {
        if (m_server.m_depth++ == 0) m_server.m_closed.clear();
    }
    ~SEntry() {
        // Runs while the depth is still 1, so entries made during the clean-up count as inner ones
        // and neither free m_closed nor start a second Reap.
        if (m_server.m_depth == 1) m_server.Reap();
        --m_server.m_depth;
    }
    SEntry(const SEntry&) = delete;
    SEntry& operator=(const SEntry&) = delete;

private:
    CDDEServer& m_server;
};

CDDEServer::CDDEServer() = default;

CDDEServer::~CDDEServer() {
    // The reader first: it posts to this server while it runs.
    m_reader.reset();
    if (m_bInitialised) {
        // Makes the calls below count as inner ones: the CloseConnection in Terminate then only
        // marks its connection, and the Reap below closes them all in one go.
        ++m_depth;
        while (!m_convs.empty()) m_convs.back()->Terminate();
        for (auto& [handle, connection] : m_connections) Drop(*connection);
        Reap();
        m_closed.clear();
        m_deadlineTimer.reset();
        m_acceptRetry.reset();
        // The notifier watches the listener's descriptor, so it goes before the listener closes
        // it.
        m_acceptNotifier.reset();
        m_listener->Close();
        m_bInitialised = false;
        --m_depth;
    }
    // Unlike a server that is never destroyed, this one lets a later server take its place.
    if (s_server == this) s_server = nullptr;
}

bool CDDEServer::Create(const std::string& service, uint32_t, uint32_t* instance) {
    if (s_server) return false;
    s_server = this;
    auto listener = std::make_unique<CDdeListener>();
    std::string error;
    if (!listener->Open(service, error)) {
        // Read first, since the calls that follow may change errno. If it is 0, the address is
        // reported as in use.
        m_lastError = errno ? errno : EADDRINUSE;
        Status("Create %s failed: %s", service.c_str(), error.c_str());
        return false;
    }
    m_dwDDEInstance = ++s_lastInstance;
    if (instance) *instance = m_dwDDEInstance;
    m_strServiceName = service;
    m_hszServiceName = CHSZ(m_dwDDEInstance, service);

    m_systemTopic.SetName("System");
    AddTopic(&m_systemTopic);
    m_itemTopics.SetName("Topics");
    m_itemSysItems.SetName("SysItems");
    m_itemTopicItemList.SetName("TopicItemList");
    m_itemFormats.SetName("Formats");
    // TopicItemList and Formats are already in the topic, as AddTopic puts them into each one;
    // AddItem passes over the repeat.
    for (CDDEItem* item : {static_cast<CDDEItem*>(&m_itemTopics), static_cast<CDDEItem*>(&m_itemSysItems),
                           static_cast<CDDEItem*>(&m_itemTopicItemList), static_cast<CDDEItem*>(&m_itemFormats)})
        m_systemTopic.AddItem(item);

    m_listener = std::move(listener);
    // The receiver of the calls that the reader thread posts. They run on the thread that made it,
    // and those still waiting are discarded when it is destroyed.
    m_context = std::make_unique<QObject>();
    m_acceptNotifier = std::make_unique<QSocketNotifier>(m_listener->Descriptor(), QSocketNotifier::Read);
    QObject::connect(m_acceptNotifier.get(), &QSocketNotifier::activated, m_acceptNotifier.get(),
                     [this] { OnAcceptable(); });
    m_acceptRetry = std::make_unique<QTimer>();
    m_acceptRetry->setSingleShot(true);
    QObject::connect(m_acceptRetry.get(), &QTimer::timeout, m_acceptRetry.get(), [this] {
        // Watches the listener again and tries at once. If clients still cannot be taken,
        // OnAcceptable switches the notifier off and starts this timer anew.
        if (m_acceptNotifier) m_acceptNotifier->setEnabled(true);
        OnAcceptable();
    });
    m_deadlineTimer = std::make_unique<QTimer>();
    m_deadlineTimer->setSingleShot(true);
    m_deadlineTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_deadlineTimer.get(), &QTimer::timeout, m_deadlineTimer.get(),
                     [this] { OnDeadline(); });
    m_bInitialised = true;
    return OnCreate();
}

std::string CDDEServer::SocketPath() const {
    return m_listener ? m_listener->Path() : std::string();
}

bool CDDEServer::CustomCallback(const SDdeTransaction&, SDdeResult&) {
    return false;
}

CDDETopic* CDDEServer::FindTopic(std::string_view name) const {
    for (CDDETopic* topic : m_topics)
        if (SameName(topic->GetName(), name)) return topic;
    return nullptr;
}

bool CDDEServer::Request(uint16_t format, std::string_view topic, std::string_view item, const void*& data,
                         size_t& size) {
    CDDETopic* found = FindTopic(topic);
    return found && found->Request(format, item, data, size);
}

bool CDDEServer::Poke(uint16_t format, std::string_view topic, std::string_view item, const void* data, size_t size) {
    CDDETopic* found = FindTopic(topic);
    return found && found->Poke(format, item, data, size);
}

bool CDDEServer::AdviseData(uint16_t, uint32_t, std::string_view, std::string_view, const void*, size_t) {
    return false; // conversations take no data from clients
}

bool CDDEServer::Exec(std::string_view topic, const void* data, size_t size) {
    CDDETopic* found = FindTopic(topic);
    return found && found->Exec(data, size);
}

// The topic is not owned and has to outlive its use here. Each topic gets the same two items,
// through which a client can ask it for its item names and formats.
bool CDDEServer::AddTopic(CDDETopic* topic) {
    if (std::find(m_topics.begin(), m_topics.end(), topic) != m_topics.end()) return true;
    m_topics.push_back(topic);
    topic->m_pServer = this;
    topic->AddItem(&m_itemTopicItemList);
    topic->AddItem(&m_itemFormats);
    return true;
}

bool CDDEServer::Advise(uint16_t format, std::string_view topic, std::string_view item) {
    CDDETopic* found = FindTopic(topic);
    return found && found->CanAdvise(format, item);
}

void CDDEServer::Callback(const SDdeTransaction& transaction, SDdeResult& result) {
    if (s_server) s_server->Transact(transaction, result);
}

void CDDEServer::Transact(const SDdeTransaction& transaction, SDdeResult& result) {
    Status("Callback %4.4XH", static_cast<unsigned>(transaction.type));
    switch (transaction.type) {
    case EDdeTransaction::Connect:
    case EDdeTransaction::Request:
    case EDdeTransaction::AdviseRequest:
    case EDdeTransaction::AdviseStart:
    case EDdeTransaction::AdviseData:
    case EDdeTransaction::Execute:
    case EDdeTransaction::Poke:
        if (!ProcessTransaction(transaction, result)) {
            // The failed attempt may have filled part of the result, so the custom handler starts
            // from an empty one.
            result = SDdeResult{};
            result.accepted = CustomCallback(transaction, result);
        }
        return;
    case EDdeTransaction::WildConnect: WildConnect(transaction, result); return;
    case EDdeTransaction::ConnectConfirm: {
        Status("Connect to %.*s", Length(transaction.topic), transaction.topic.data());
        auto* conv = new CDDEConv(this, transaction.conv, transaction.topic);
        // This reference belongs to m_convs; Disconnect or Terminate gives it back when the
        // conversation leaves the list.
        conv->AddRef();
        m_convs.push_back(conv);
        return;
    }
    case EDdeTransaction::Disconnect:
        Status("Disconnect");
        if (CDDEConv* conv = FindConversation(transaction.conv)) {
            // Off the list before the release, which may delete it and would leave a dangling
            // pointer there.
            RemoveConversation(conv);
            conv->Release();
        }
        return;
    default: result.accepted = CustomCallback(transaction, result); return;
    }
}

// An empty service or topic matches any name, so a client that leaves both empty gets one pair for
// each topic. A foreign service name ends the call with the result unaccepted and no pairs.
void CDDEServer::WildConnect(const SDdeTransaction& transaction, SDdeResult& result) {
    if (!transaction.service.empty() && !SameName(transaction.service, m_strServiceName)) return;
    Status("Wild connect to %.*s", Length(transaction.topic), transaction.topic.data());
    for (const CDDETopic* topic : m_topics)
        if (transaction.topic.empty() || SameName(topic->GetName(), transaction.topic))
            AppendDdePair(result.pairs, m_strServiceName, topic->GetName());
    result.accepted = !result.pairs.empty();
    if (!result.accepted) Status("Wild connect to %.*s refused", Length(transaction.topic), transaction.topic.data());
}

bool CDDEServer::ProcessTransaction(const SDdeTransaction& transaction, SDdeResult& result) {
    const std::string_view topic = transaction.topic;
    const int topicLength = Length(topic);
    if (transaction.type == EDdeTransaction::Execute) {
        Status("Exec");
        if (!Exec(topic, transaction.data.data(), transaction.data.size())) Status("Exec failed");
        return false;
    }
    if (transaction.type == EDdeTransaction::Connect) {
        result.accepted = FindTopic(topic) != nullptr;
        return result.accepted;
    }
    const std::string_view item = transaction.item;
    const int itemLength = Length(item);
    const auto format = static_cast<uint16_t>(transaction.format & 0xFFFF);
    switch (transaction.type) {
    case EDdeTransaction::AdviseStart:
        if (Advise(format, topic, item)) return result.accepted = true;
        Status("Can't advise on %.*s|%.*s", topicLength, topic.data(), itemLength, item.data());
        return false;
    case EDdeTransaction::Request:
    case EDdeTransaction::AdviseRequest:
        Status("Request %.*s|%.*s", topicLength, topic.data(), itemLength, item.data());
        if (Request(format, topic, item, result.data, result.size)) return result.accepted = true;
        Status("Request %.*s|%.*s failed", topicLength, topic.data(), itemLength, item.data());
        return false;
    case EDdeTransaction::AdviseData:
        if (AdviseData(format, transaction.conv, topic, item, transaction.data.data(), transaction.data.size()))
            return result.accepted = true;
        Status("AdviseData %.*s|%.*s failed", topicLength, topic.data(), itemLength, item.data());
        return false;
    case EDdeTransaction::Poke:
        if (!Poke(format, topic, item, transaction.data.data(), transaction.data.size())) {
            Status("Poke %.*s|%.*s failed", topicLength, topic.data(), itemLength, item.data());
            return false;
        }
        // Every client here is another program: the other hot links see the new value.
        PostAdvise(topic, item);
        return result.accepted = true;
    default: return false;
    }
}

CDDEConv* CDDEServer::FindConversation(uint32_t handle) const {
    for (CDDEConv* conv : m_convs)
        if (conv->GetHandle() == handle) return conv;
    return nullptr;
}

void CDDEServer::RemoveConversation(CDDEConv* conv) {
    m_convs.erase(std::remove(m_convs.begin(), m_convs.end(), conv), m_convs.end());
}

void CDDEServer::PostAdvise(std::string_view topic, std::string_view item) {
    if (m_convs.empty()) return;
    // A queue that is too full drops its connection inside this loop. The entry puts off its
    // removal, and that of its conversation, until the loop over m_convs has ended and no
    // reference to it is in use.
    SEntry entry(*this);
    SDdeMessage message;
    message.kind = EDdeMessage::AdviseData;
    std::shared_ptr<const std::string> shared; // the last large frame made here
    for (CDDEConv* conv : m_convs) {
        if (!SameName(conv->GetTopicName(), topic)) continue;
        const auto found = m_connections.find(conv->GetHandle());
        // The conversation of a dropped connection stays listed until Reap, so it can still turn
        // up here.
        if (found == m_connections.end() || found->second->dead) continue;
        SConnection& connection = *found->second;
        for (const CDDEConv::SLink& link : conv->Links()) {
            if (!SameName(link.item, item)) continue;
            SDdeTransaction request;
            request.type = EDdeTransaction::AdviseRequest;
            request.format = link.format;
            request.conv = conv->GetHandle();
            request.topic = conv->GetTopicName();
            request.item = link.item;
            SDdeResult result;
            // The data is asked for anew for each link, in that link's format. The result may
            // point into the item's own buffer, so it is encoded before the next request.
            Transact(request, result);
            if (!result.accepted) continue;
            message.format = link.format;
            message.item = link.item;
            message.data = std::string_view(static_cast<const char*>(result.data), result.size);
            if (message.data.size() < kSharedFrameSize) {
                if (EncodeDdeMessage(connection.out, message)) Queue(connection);
            } else {
                // The frame made for an earlier link serves again if format, item name and data
                // are the same. A value of 1 MB with ten such links is encoded once, and each
                // queue holds only a pointer to it. A link that spells the item in another case
                // needs a frame of its own, since the name is part of the bytes.
                if (!shared || !SameFrame(*shared, message)) shared = ShareFrame(message);
                if (shared) QueueShared(connection, shared);
            }
            // Queueing may have dropped this connection, and then its other links need nothing
            // more.
            if (connection.dead) break;
        }
    }
}

// ---- the transport ------------------------------------------------------------------

void CDDEServer::OnAcceptable() {
    SEntry entry(*this);
    for (int fd; m_listener && (fd = m_listener->Accept()) >= 0;) {
        if (!MakeRoom()) {
            close(fd);
            continue;
        }
        auto connection = std::make_unique<SConnection>();
        // The notifiers below capture this number rather than a pointer, so an activation for a
        // connection that is gone finds nothing in the map and does nothing.
        const uint32_t handle = m_nextHandle++;
        connection->handle = handle;
        connection->fd = fd;
        // Both times start now, so a new client does not look silent or stalled before it had a
        // chance to act.
        connection->heard = connection->taken = Clock::now();
        connection->reader = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connection->writer = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        // A socket with room is writable all the time and would keep the event loop busy, so this
        // notifier is on only while output waits.
        connection->writer->setEnabled(false);
        QObject::connect(connection->reader.get(), &QSocketNotifier::activated, connection->reader.get(),
                         [this, handle] { OnReadable(handle); });
        QObject::connect(connection->writer.get(), &QSocketNotifier::activated, connection->writer.get(),
                         [this, handle] { OnWritable(handle); });
        m_connections.emplace(handle, std::move(connection));
    }
    // Clients wait that cannot be taken now: the listener stays readable, so it is not
    // watched again until the retry.
    if (m_listener && m_listener->Starved() && m_acceptNotifier && m_acceptRetry) {
        m_acceptNotifier->setEnabled(false);
        m_acceptRetry->start(kAcceptRetry);
    }
}

// Below the limit there is nothing to do. At the limit the client heard from longest ago is
// dropped, but one with hot links is spared unless it has stalled. For equal times the lower
// handle, the earlier connection, goes. If all are spared the result is false and the newcomer is
// turned away.
bool CDDEServer::MakeRoom() {
    size_t live = 0;
    // Dead connections stay in the map until Reap. They are left out of the count, so a client
    // dropped for one newcomer has already made room when the next is looked at.
    for (auto& [handle, each] : m_connections) live += !each->dead;
    if (live < kMaxClients) return true;
    const Clock::time_point now = Clock::now();
    SConnection* silent = nullptr;
    Clock::time_point silentSince;
    for (auto& [handle, each] : m_connections) {
        if (each->dead) continue;
        CDDEConv* conv = each->open ? FindConversation(each->handle) : nullptr;
        if (conv && !conv->Links().empty() && !HasStalled(*each, now)) continue;
        const Clock::time_point heard = LastHeard(*each);
        if (!silent || heard < silentSince || (heard == silentSince && each->handle < silent->handle)) {
            silent = each.get();
            silentSince = heard;
        }
    }
    if (!silent) return false;
    Drop(*silent);
    return true;
}

// During a hand-over the reader thread sees the bytes first, so the later of its time and the
// connection's own counts. The atomic value stands alone, so relaxed order is enough.
Clock::time_point CDDEServer::LastHeard(const SConnection& connection) {
    if (!connection.handedOff || !connection.readerHeard) return connection.heard;
    const Clock::duration read(connection.readerHeard->load(std::memory_order_relaxed));
    return std::max(connection.heard, Clock::time_point(read));
}

// A client stalls in one of two ways: it began a message and then sent nothing for m_stallGrace,
// or it took nothing for that long although something waits for it. An empty queue here does not
// prove that it reads, since the last bytes may still lie in the socket, so the system is asked
// for those too.
bool CDDEServer::HasStalled(const SConnection& connection, Clock::time_point now) const {
    const bool withinMessage = connection.handedOff || !connection.in.empty();
    if (withinMessage && now - LastHeard(connection) >= m_stallGrace) return true;
    if (now - connection.taken < m_stallGrace) return false;
    if (connection.Unread() > 0) return true;
    int queued = 0; // what the socket holds that the client has not read
    return ioctl(connection.fd, SIOCOUTQ, &queued) == 0 && queued > 0;
}

void CDDEServer::ArmDeadline(Clock::time_point deadline) {
    if (!m_deadlineTimer) return;
    // Rounded up: a timer that fires a fraction of a millisecond early would find nothing due and
    // have to be set again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const auto wait = std::max(left, std::chrono::milliseconds(0));
    // A timer set for later is brought forward; one set earlier serves, and re-arms itself.
    if (!m_deadlineTimer->isActive() || std::chrono::milliseconds(m_deadlineTimer->remainingTime()) > wait)
        m_deadlineTimer->start(wait);
}

// One timer serves all connections: each run drops those whose message is overdue and sets the
// timer for the earliest of the rest.
void CDDEServer::OnDeadline() {
    SEntry entry(*this);
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (auto& [handle, each] : m_connections) {
        // The deadline of a handed-over message is watched by the reader thread, and with an empty
        // buffer no message has begun.
        if (each->dead || each->handedOff || each->in.empty()) continue;
        const Clock::time_point deadline = each->messageSince + m_messageDeadline;
        if (deadline <= now)
            Drop(*each);
        else
            next = std::min(next, deadline);
    }
    if (next != Clock::time_point::max()) ArmDeadline(next);
}

void CDDEServer::OnReadable(uint32_t handle) {
    SEntry entry(*this);
    const auto found = m_connections.find(handle);
    if (found == m_connections.end() || found->second->dead) return;
    SConnection& connection = *found->second;
    // Sixteen rounds of 65536 bytes make at most 1 MiB per wake-up. What is left keeps the socket
    // readable, so the notifier calls again.
    char buffer[65536];
    const Clock::time_point now = Clock::now();
    // A bounded share per wake-up, so one busy client does not hold up the others.
    for (int round = 0; round < 16 && !connection.dead; ++round) {
        const ssize_t n = read(connection.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            Drop(connection); // the client left, or its socket broke
            break;
        }
        connection.heard = now;
        // A message begins with these bytes unless one had begun before them.
        if (connection.in.empty()) connection.messageSince = now;
        connection.in.append(buffer, static_cast<size_t>(n));
        const size_t held = connection.in.size();
        DispatchInput(connection);
        // A shorter buffer means that the message begun earlier was completed and removed, so what
        // remains arrived with this read. With 10 bytes held, 50 read and 40 used, the last 20 are
        // all new, and their deadline counts from now.
        if (connection.in.size() < held) connection.messageSince = now;
        // From here on the reader thread reads this socket. Another round would take bytes that
        // belong to its message.
        if (!connection.dead && HandOffLargeMessage(connection)) break;
    }
    if (connection.in.empty()) ReleaseLargeBuffer(connection.in);
    // A message left unfinished must be finished in time.
    if (!connection.dead && !connection.handedOff && !connection.in.empty())
        ArmDeadline(connection.messageSince + m_messageDeadline);
    // The replies to all messages of this wake-up go out together.
    if (!connection.dead) Flush(connection);
}

void CDDEServer::DispatchInput(SConnection& connection) {
    size_t at = 0;
    while (!connection.dead) {
        SDdeMessage message;
        size_t used = 0;
        // The views in message point into connection.in, so nothing may be removed from it while
        // messages are handled. The loop moves an offset on instead, and the one erase at the end
        // removes all the handled messages at once.
        const EDdeDecode decoded = DecodeDdeMessage(std::string_view(connection.in).substr(at), message, used);
        if (decoded == EDdeDecode::Partial) break;
        if (decoded == EDdeDecode::Bad || !Dispatch(connection, message)) {
            Drop(connection);
            break;
        }
        at += used;
    }
    connection.in.erase(0, at);
}

bool CDDEServer::HandOffLargeMessage(SConnection& connection) {
    // What is left is the start of one message, whole messages having been handled.
    if (connection.in.size() < kDdeFrameHeader) return false;
    uint32_t length = 0;
    // The first four bytes hold the length with the lowest byte first: 0, 0, 16, 0 gives 16
    // shifted by 16 bits, which is 1048576.
    for (size_t i = 0; i < 4; ++i) length |= uint32_t(static_cast<uint8_t>(connection.in[i])) << (8 * i);
    if (length < kLargeMessage) return false;
    // With a duplicate each side closes its own descriptor. Reap can close the connection's while
    // the reader thread is still reading, and that thread's number cannot pass to another socket
    // in the meantime.
    const int fd = fcntl(connection.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false; // read here as any other
    if (!m_reader) {
        m_reader = std::make_unique<CMessageReader>(
            [this, context = m_context.get()](uint32_t handle, std::shared_ptr<const std::string> frame,
                                              const SDdeMessage* message) {
                // The views of the message point into the frame, which the call keeps.
                const bool whole = message != nullptr;
                // Copied, because the message itself lives on the reader thread's stack and is
                // gone before the queued call runs. The flag carries the null case, which a copy
                // cannot express.
                const SDdeMessage read = whole ? *message : SDdeMessage{};
                QMetaObject::invokeMethod(
                    context, [this, handle, frame = std::move(frame), whole, read] {
                        (void)frame; // the message's bytes, held until it is handled
                        OnMessageRead(handle, whole ? &read : nullptr);
                    },
                    Qt::QueuedConnection);
            });
    }
    auto heard = std::make_shared<std::atomic<Clock::rep>>(connection.heard.time_since_epoch().count());
    // When Add refuses, connection.in still holds its bytes, so OnReadable goes on with the
    // message as with a small one.
    if (!m_reader->Add(connection.handle, fd, connection.in, kDdeFrameHeader + length,
                       connection.messageSince + m_messageDeadline, heard))
        return false;
    connection.readerHeard = std::move(heard);
    // The old buffer was moved from and has no promised content. Other methods test it with
    // empty(), so it gets a fresh string.
    connection.in = std::string();
    connection.handedOff = true;
    // Both threads would otherwise read from the same stream and split the message between them.
    // OnMessageRead switches the notifier on again.
    connection.reader->setEnabled(false);
    return true;
}

void CDDEServer::OnMessageRead(uint32_t handle, const SDdeMessage* message) {
    SEntry entry(*this);
    const auto found = m_connections.find(handle);
    // The call was queued, so the connection may have been dropped or removed since the message
    // was read.
    if (found == m_connections.end() || found->second->dead || !found->second->handedOff) return;
    SConnection& connection = *found->second;
    connection.handedOff = false;
    connection.readerHeard.reset();
    connection.heard = Clock::now();
    if (!message || !Dispatch(connection, *message)) {
        Drop(connection);
        return;
    }
    if (connection.dead) return;
    // What the client sent after it waits in the socket: the notifier sees it.
    connection.reader->setEnabled(true);
    Flush(connection);
}

void CDDEServer::OnWritable(uint32_t handle) {
    SEntry entry(*this);
    const auto found = m_connections.find(handle);
    if (found != m_connections.end() && !found->second->dead) Flush(*found->second);
}

// Returns false only for a kind that a client must not send, on which the callers drop the
// connection. A refused request is no such case: it is answered with a refusal and the result is
// true.
bool CDDEServer::Dispatch(SConnection& connection, const SDdeMessage& message) {
    SDdeTransaction transaction;
    SDdeResult result;
    const auto kind = static_cast<uint8_t>(message.kind);
    switch (message.kind) {
    case EDdeMessage::Connect:
        // One conversation per connection.
        if (!connection.open) {
            // Connecting takes two transactions: the first asks whether the topic exists, the
            // second creates the conversation under the connection's handle. A second Connect
            // skips both, so it is answered as refused and the first conversation goes on.
            transaction.type = EDdeTransaction::Connect;
            transaction.topic = message.topic;
            Transact(transaction, result);
            if (result.accepted) {
                transaction.type = EDdeTransaction::ConnectConfirm;
                transaction.conv = connection.handle;
                SDdeResult confirmed;
                Transact(transaction, confirmed);
                connection.open = true;
            }
        }
        Answer(connection, kind, result.accepted, {});
        return true;
    case EDdeMessage::WildConnect:
        transaction.type = EDdeTransaction::WildConnect;
        transaction.service = message.service;
        transaction.topic = message.topic;
        Transact(transaction, result);
        Answer(connection, kind, result.accepted, result.pairs);
        return true;
    case EDdeMessage::Disconnect:
        if (connection.open) {
            transaction.type = EDdeTransaction::Disconnect;
            transaction.conv = connection.handle;
            Transact(transaction, result);
        }
        // The answer uses open as it was before this message, so a Disconnect without a
        // conversation is refused. The flag is cleared only afterwards.
        Answer(connection, kind, connection.open, {});
        connection.open = false;
        return true;
    case EDdeMessage::Request:
    case EDdeMessage::Poke:
    case EDdeMessage::AdviseStart:
    case EDdeMessage::AdviseStop:
    case EDdeMessage::Execute: break;
    default: return false; // a client never sends what a server sends
    }

    CDDEConv* conv = connection.open ? FindConversation(connection.handle) : nullptr;
    if (!conv) {
        Answer(connection, kind, false, {});
        return true;
    }
    transaction.conv = connection.handle;
    transaction.format = message.format;
    // The topic comes from the conversation, not from the message, so a client reaches only the
    // topic it connected to.
    transaction.topic = conv->GetTopicName();
    transaction.item = message.item;
    transaction.data = message.data;
    std::vector<CDDEConv::SLink>& links = conv->Links();
    // A link is known by its format and its item name, with case ignored. AdviseStart uses the
    // search to avoid a second entry, AdviseStop to find the one to remove.
    const auto link = std::find_if(links.begin(), links.end(), [&](const CDDEConv::SLink& each) {
        return each.format == message.format && SameName(each.item, message.item);
    });
    switch (message.kind) {
    case EDdeMessage::Request:
        transaction.type = EDdeTransaction::Request;
        Transact(transaction, result);
        if (result.accepted) {
            // Answer encodes the data into the output at once, before another transaction can
            // change the item's buffer that result points to.
            Answer(connection, kind, true, std::string_view(static_cast<const char*>(result.data), result.size));
            return true;
        }
        break;
    case EDdeMessage::Poke: transaction.type = EDdeTransaction::Poke; Transact(transaction, result); break;
    case EDdeMessage::Execute: transaction.type = EDdeTransaction::Execute; Transact(transaction, result); break;
    case EDdeMessage::AdviseStart:
        transaction.type = EDdeTransaction::AdviseStart;
        Transact(transaction, result);
        // A repeated start is accepted without a second entry, which would send each change twice.
        if (result.accepted && link == links.end()) links.push_back({std::string(message.item), message.format});
        break;
    default: // AdviseStop
        result.accepted = link != links.end();
        if (result.accepted) {
            // The link goes whatever the handler makes of AdviseStop, so its result is ignored.
            links.erase(link);
            transaction.type = EDdeTransaction::AdviseStop;
            SDdeResult ignored;
            Transact(transaction, ignored);
        }
        break;
    }
    Answer(connection, kind, result.accepted, {});
    return true;
}

// Each message that Dispatch handles gets one status that names the kind it answers, even when it
// is refused.
void CDDEServer::Answer(SConnection& connection, uint8_t kind, bool accepted, std::string_view data) {
    SDdeMessage status;
    status.kind = EDdeMessage::Status;
    status.answered = static_cast<EDdeMessage>(kind);
    status.accepted = accepted;
    status.data = data;
    if (!EncodeDdeMessage(connection.out, status)) {
        // A reply too long for one message is refused.
        status.accepted = false;
        status.data = {};
        EncodeDdeMessage(connection.out, status);
    }
    Queue(connection);
}

// Keeps two limits on unsent output. A client above kMaxClientOutput is dropped. Then, while the
// total exceeds kMaxTotalOutput, the client furthest behind goes, which need not be this one. A
// shared frame counts in full for each client that waits for it, but once in the total.
void CDDEServer::Queue(SConnection& connection) {
    if (connection.Unread() > kMaxClientOutput) {
        Drop(connection); // it stopped reading
        return;
    }
    CountOutput(connection);
    while (m_unreadOutput + m_sharedOutput > kMaxTotalOutput) {
        SConnection* furthest = &connection;
        for (auto& [handle, each] : m_connections)
            if (!each->dead && each->Unread() > furthest->Unread()) furthest = each.get();
        // The search starts from this connection. If an earlier pass dropped it and no live client
        // is further behind, the loop ends here.
        if (furthest->dead) break;
        Drop(*furthest);
    }
    // Nothing is sent here: the notifier calls Flush from the event loop, unless the caller
    // flushes first.
    if (!connection.dead && !connection.writer->isEnabled()) connection.writer->setEnabled(true);
}

bool CDDEServer::SameFrame(const std::string& frame, const SDdeMessage& message) {
    // The data is the frame's last field: the rest is compared through the item and format.
    const std::string_view data = message.data;
    if (frame.size() < data.size() || std::memcmp(frame.data() + frame.size() - data.size(), data.data(), data.size()))
        return false;
    SDdeMessage held;
    size_t used = 0;
    // The sizes must match too, or a frame with longer data that merely ends in the same bytes
    // would pass.
    return DecodeDdeMessage(frame, held, used) == EDdeDecode::Message && held.format == message.format &&
           held.item == message.item && held.data.size() == data.size();
}

std::shared_ptr<const std::string> CDDEServer::ShareFrame(const SDdeMessage& message) {
    auto frame = std::make_unique<std::string>();
    if (!EncodeDdeMessage(*frame, message)) return nullptr;
    // Added once per frame and taken off when its last holder lets go, so 1 MB queued for ten
    // clients adds 1 MB. The deleter uses this server, so no frame may outlive it; the destructor
    // drops each connection, which clears its frames.
    m_sharedOutput += frame->size();
    // Counted while any client still holds it.
    return std::shared_ptr<const std::string>(frame.release(), [this](const std::string* gone) {
        m_sharedOutput -= gone->size();
        delete gone;
    });
}

void CDDEServer::QueueShared(SConnection& connection, const std::shared_ptr<const std::string>& frame) {
    // The present end of out fixes the frame's place in the stream: what was queued before goes
    // first, and what is queued later follows it.
    connection.shared.push_back({connection.out.size(), frame, 0});
    connection.sharedUnread += frame->size();
    Queue(connection);
}

// Replaces this connection's old share of the total by its present one, so repeated calls do no
// harm. If 300 bytes were counted and 500 wait now, the total rises by 200. It has to run after
// out or sent changes, or the total drifts.
void CDDEServer::CountOutput(SConnection& connection) {
    const size_t unread = connection.dead ? 0 : connection.out.size() - connection.sent;
    m_unreadOutput = m_unreadOutput - connection.counted + unread;
    connection.counted = unread;
}

void CDDEServer::Flush(SConnection& connection) {
    // Sends what it can of the bytes; false when the socket is full or broke.
    const auto sendSome = [&](const char* bytes, size_t size, size_t& done) {
        for (;;) {
            // Without MSG_NOSIGNAL, sending to a client that has left would raise SIGPIPE, which
            // ends the process by default. MSG_DONTWAIT keeps a full socket from blocking the GUI
            // thread.
            const ssize_t n = send(connection.fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK) Drop(connection);
                return false;
            }
            if (n > 0) connection.taken = Clock::now();
            done += static_cast<size_t>(n);
            return true;
        }
    };
    for (bool more = true; more && !connection.dead;) {
        // The connection's own bytes go out only up to the place of the next shared frame. With
        // 150 bytes in out and a frame at 100, the order is bytes 0 to 99, the frame, then bytes
        // 100 to 149.
        const size_t boundary = connection.shared.empty() ? connection.out.size() : connection.shared.front().at;
        if (connection.sent < boundary) {
            more = sendSome(connection.out.data() + connection.sent, boundary - connection.sent, connection.sent);
        } else if (!connection.shared.empty()) {
            SConnection::SShared& next = connection.shared.front();
            const size_t before = next.sent;
            more = sendSome(next.frame->data() + next.sent, next.frame->size() - next.sent, next.sent);
            connection.sharedUnread -= next.sent - before;
            if (next.sent == next.frame->size()) connection.shared.pop_front();
        } else {
            more = false;
        }
    }
    if (connection.dead) return;
    if (connection.sent == connection.out.size() && connection.shared.empty()) {
        connection.out.clear();
        ReleaseLargeBuffer(connection.out);
        connection.sent = 0;
        CountOutput(connection);
        connection.writer->setEnabled(false);
        return;
    }
    // The sent part is cut off only when it is large and at least half of the buffer, so each cut
    // moves no more bytes than it removes. With 100000 of 150000 bytes sent, 50000 move.
    if (connection.sent >= 65536 && connection.sent * 2 >= connection.out.size()) {
        connection.out.erase(0, connection.sent);
        // The offsets count from the start of out, so they move with it. None can fall below 0,
        // since sending stops at the first frame's place until that frame is out.
        for (SConnection::SShared& each : connection.shared) each.at -= connection.sent;
        connection.sent = 0;
    }
    CountOutput(connection);
    connection.writer->setEnabled(true);
}

// Only marks the connection and silences its notifiers, because callers may still hold references
// to it or be walking the map. Closing and removing are left to Reap.
void CDDEServer::Drop(SConnection& connection) {
    connection.dead = true;
    m_dropped = true;
    // With dead set above, this counts the connection's own output as 0 and so takes it out of the
    // total.
    CountOutput(connection);
    // Its share of the large frames goes now, not when it is freed.
    connection.shared.clear();
    connection.sharedUnread = 0;
    connection.reader->setEnabled(false);
    connection.writer->setEnabled(false);
}

void CDDEServer::CloseConnection(uint32_t handle) {
    const auto found = m_connections.find(handle);
    if (found == m_connections.end()) return;
    found->second->open = false; // the conversation is ended by the caller
    Drop(*found->second);
    // Outside a transport call no SEntry would clean up later, so it is done at once.
    if (m_depth == 0) Reap();
}

void CDDEServer::Reap() {
    // Most entries (each published value among them) drop nothing: no connection to visit.
    if (!m_dropped) return;
    // Cleared before the walk, so a connection dropped during it is noted for the next Reap.
    m_dropped = false;
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        SConnection& connection = *it->second;
        if (!connection.dead) {
            ++it;
            continue;
        }
        // The client left, or was dropped, without ending its conversation. It is ended here as if
        // a Disconnect had come; otherwise m_convs would keep it under a handle that no longer
        // exists.
        if (connection.open) {
            SDdeTransaction ended;
            ended.type = EDdeTransaction::Disconnect;
            ended.conv = connection.handle;
            SDdeResult ignored;
            Transact(ended, ignored);
            connection.open = false;
        }
        // The reader thread holds a duplicate of the socket, which would stay open until the
        // message ended or its deadline passed.
        if (connection.handedOff && m_reader) m_reader->Forget(connection.handle);
        connection.handedOff = false;
        close(connection.fd);
        connection.fd = -1;
        // Kept rather than freed, because this call may have come from one of the connection's own
        // notifiers, which must not be deleted while it is emitting. The next outermost entry
        // frees it.
        m_closed.push_back(std::move(it->second));
        it = m_connections.erase(it);
    }
}
