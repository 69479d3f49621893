#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/object.h"

// The program's DDE-style server: other programs of this user connect to a service and a
// topic and then request items, poke them, or open hot links that push every change.
// A server owns topics, a topic owns items; an item produces its data on request and
// announces its changes. The wire form is platform/dde_protocol.h; the socket and its
// access rules are platform/dde_socket.h.
//
// Everything here lives on the GUI thread: the sockets are served by notifiers of the
// GUI thread's event loop, so every transaction and every virtual operation runs there,
// and callers on other threads go through the DDE queue (core/dde_queue.h). The one
// exception is a large incoming message (a big poke): once its length has arrived, a
// reader thread of the server takes the rest of it off the socket and decodes it, and the
// GUI thread gets the finished message; the connection reads nothing else meanwhile, so
// its messages are still handled in the order sent. Item and
// topic names compare ignoring ASCII case. Topics and items are owned by whoever made
// them and must outlive the server, which keeps only pointers.

class CDDEServer;
class CDDETopic;
class CDdeListener;
class QObject;
class QSocketNotifier;
class QTimer;
struct SDdeMessage;

// What the transport hands the server, one transaction at a time.
enum class EDdeTransaction : uint16_t {
    Connect,        // may a conversation open on the topic?
    ConnectConfirm, // it opened: `conv` is its handle
    WildConnect,    // which (service, topic) pairs match? (empty: any)
    Disconnect,     // conversation `conv` ended
    Request,        // a client asks for an item
    AdviseRequest,  // a hot link needs the item's data after a change
    AdviseStart,    // may a hot link open on the item in this format?
    AdviseStop,     // a hot link closed
    AdviseData,     // data pushed to the server (clients never send it)
    Execute,        // a command
    Poke,           // a client sets an item
};

struct SDdeTransaction {
    EDdeTransaction type = EDdeTransaction::Request;
    uint32_t format = 0; // the low 16 bits are the clipboard format
    uint32_t conv = 0;
    std::string_view service;
    std::string_view topic;
    std::string_view item;
    std::string_view data;
};

// The answer to a transaction: not accepted is the refusal (or "not processed"). A
// request's bytes stay valid until the item changes; a wild connect's pairs are in the
// wire form of its Status.
struct SDdeResult {
    bool accepted = false;
    const void* data = nullptr;
    size_t size = 0;
    std::string pairs;
};

// A reference count; Release deletes the object at zero.
class CDDECountedObject : public CObject {
    KV_DECLARE_DYNCREATE(CDDECountedObject)
public:
    void AddRef() { ++m_nRefs; }
    void Release();

private:
    int32_t m_nRefs = 0;
};

// A name held for a server instance (the service name, a conversation's topic).
class CHSZ : public CObject {
    KV_DECLARE_DYNCREATE(CHSZ)
public:
    CHSZ() = default;
    CHSZ(uint32_t instance, std::string_view text) : m_instance(instance), m_text(text) {}
    const std::string& Text() const { return m_text; }

private:
    uint32_t m_instance = 0;
    std::string m_text;
};

class CDDEItem : public CObject {
    KV_DECLARE_DYNCREATE(CDDEItem)
public:
    virtual bool Request(uint16_t format, const void*& data, size_t& size);
    virtual bool Poke(uint16_t format, const void* data, size_t size);
    virtual bool IsSupportedFormat(uint16_t format);
    // Zero-terminated.
    virtual const uint16_t* GetFormatList();
    virtual bool CanAdvise(uint16_t format);

    void SetName(std::string_view name) { m_strName = name; }
    const std::string& GetName() const { return m_strName; }
    CDDETopic* GetTopic() const { return m_pTopic; }

protected:
    // Set by the system items, which answer for the topic asked (see CDDESystemItem).
    bool m_bSystem = false;

private:
    friend class CDDETopic;
    std::string m_strName;
    CDDETopic* m_pTopic = nullptr;
};

// A text item: any format requested gets the text with its terminating zero.
class CDDEStringItem : public CDDEItem {
    KV_DECLARE_DYNCREATE(CDDEStringItem)
public:
    bool Request(uint16_t format, const void*& data, size_t& size) override;
    // The text becomes the data up to its first zero byte (or its end).
    bool Poke(uint16_t format, const void* data, size_t size) override;
    const uint16_t* GetFormatList() override;
    virtual void OnPoke() {}

    // Stores the text and pushes it to every hot link of the item.
    void SetData(std::string_view text);
    const std::string& GetData() const { return m_strData; }

private:
    std::string m_strData;
};

class CDDEItemList : public CObject, public std::vector<CDDEItem*> {
    KV_DECLARE_DYNCREATE(CDDEItemList)
};
class CDDETopicList : public CObject, public std::vector<CDDETopic*> {
    KV_DECLARE_DYNCREATE(CDDETopicList)
};
class CDDEConv;
class CDDEConvList : public CObject, public std::vector<CDDEConv*> {
    KV_DECLARE_DYNCREATE(CDDEConvList)
};

class CDDETopic : public CObject {
    KV_DECLARE_DYNCREATE(CDDETopic)
public:
    virtual bool Request(uint16_t format, std::string_view item, const void*& data, size_t& size);
    virtual bool Poke(uint16_t format, std::string_view item, const void* data, size_t size);
    virtual bool Exec(const void* data, size_t size);
    virtual CDDEItem* FindItem(std::string_view name);
    virtual bool CanAdvise(uint16_t format, std::string_view item);

    // Appends the item and becomes its owner, unless it is in the list already.
    bool AddItem(CDDEItem* item);
    void SetName(std::string_view name) { m_strName = name; }
    const std::string& GetName() const { return m_strName; }
    const CDDEItemList& GetItems() const { return m_items; }
    CDDEServer* GetServer() const { return m_pServer; }

private:
    friend class CDDEServer;
    std::string m_strName;
    CDDEItemList m_items;
    CDDEServer* m_pServer = nullptr;
};

// The standard "System" topic.
class CDDEServerSystemTopic : public CDDETopic {
    KV_DECLARE_DYNCREATE(CDDEServerSystemTopic)
public:
    bool Request(uint16_t format, std::string_view item, const void*& data, size_t& size) override;
};

// An item whose text describes the server: a tab-separated list built on each request.
// A topic asks it on behalf of itself, so the lists describe the topic the client asked.
class CDDESystemItem : public CDDEItem {
    KV_DECLARE_DYNCREATE(CDDESystemItem)
public:
    CDDESystemItem() { m_bSystem = true; }
    bool Request(uint16_t format, const void*& data, size_t& size) override;
    const uint16_t* GetFormatList() override;
    // The reply for a client of `topic`.
    bool RequestFor(const CDDETopic& topic, const void*& data, size_t& size);

protected:
    virtual void Describe(const CDDETopic& topic, std::string& reply) { (void)topic, (void)reply; }

private:
    std::string m_reply;
};

// "Topics": every topic of the server, in the order added.
class CDDESystemItem_TopicList : public CDDESystemItem {
    KV_DECLARE_DYNCREATE(CDDESystemItem_TopicList)
protected:
    void Describe(const CDDETopic& topic, std::string& reply) override;
};

// "SysItems", "TopicItemList": the items of the topic, in list order.
class CDDESystemItem_ItemList : public CDDESystemItem {
    KV_DECLARE_DYNCREATE(CDDESystemItem_ItemList)
protected:
    void Describe(const CDDETopic& topic, std::string& reply) override;
};

// "Formats": the names of the formats of the topic's items, each once, in order of first
// appearance.
class CDDESystemItem_FormatList : public CDDESystemItem {
    KV_DECLARE_DYNCREATE(CDDESystemItem_FormatList)
protected:
    void Describe(const CDDETopic& topic, std::string& reply) override;
};

// One conversation a client opened, with its hot links.
class CDDEConv : public CDDECountedObject {
    KV_DECLARE_DYNCREATE(CDDEConv)
public:
    struct SLink {
        std::string item;
        uint16_t format = 0;
    };

    CDDEConv() = default;
    CDDEConv(CDDEServer* server, uint32_t handle, std::string_view topic);
    // Closes the client's connection, leaves the server's list and releases.
    void Terminate();

    uint32_t GetHandle() const { return m_hConv; }
    const std::string& GetTopicName() const { return m_hszTopic.Text(); }
    std::vector<SLink>& Links() { return m_links; }

private:
    CDDEServer* m_pServer = nullptr;
    uint32_t m_hConv = 0;
    CHSZ m_hszTopic;
    std::vector<SLink> m_links;
};

class CDDEServer : public CObject {
    KV_DECLARE_DYNCREATE(CDDEServer)
public:
    CDDEServer();
    ~CDDEServer() override;
    CDDEServer(const CDDEServer&) = delete;
    CDDEServer& operator=(const CDDEServer&) = delete;

    // Starts serving `service`. Fails when this process already has a server, or when
    // the service's socket cannot be made (another live server of this user holds it).
    // `unused` has no effect.
    bool Create(const std::string& service, uint32_t unused = 0, uint32_t* instance = nullptr);

    virtual bool OnCreate() { return true; }
    virtual int GetLastError() { return m_lastError; }
    // Every transaction the server does not handle itself; false answers "refused".
    virtual bool CustomCallback(const SDdeTransaction& transaction, SDdeResult& result);
    virtual bool Request(uint16_t format, std::string_view topic, std::string_view item, const void*& data,
                         size_t& size);
    virtual bool Poke(uint16_t format, std::string_view topic, std::string_view item, const void* data,
                      size_t size);
    virtual bool AdviseData(uint16_t format, uint32_t conv, std::string_view topic, std::string_view item,
                            const void* data, size_t size);
    virtual bool Exec(std::string_view topic, const void* data, size_t size);
    // A diagnostic report; discarded.
    virtual void Status(const char* /*format*/, ...) __attribute__((format(printf, 2, 3))) {}
    virtual bool AddTopic(CDDETopic* topic);
    virtual bool Advise(uint16_t format, std::string_view topic, std::string_view item);

    // The transaction entry: runs the transaction on the process's server.
    static void Callback(const SDdeTransaction& transaction, SDdeResult& result);
    // Tells every hot link of the item in that topic (each gets the item's data once).
    void PostAdvise(std::string_view topic, std::string_view item);

    uint32_t GetInstance() const { return m_dwDDEInstance; }
    const std::string& GetServiceName() const { return m_strServiceName; }
    const CDDETopicList& GetTopics() const { return m_topics; }
    CDDETopic* FindTopic(std::string_view name) const;
    const CDDEConvList& GetConversations() const { return m_convs; }
    // The socket's path while serving.
    std::string SocketPath() const;

    // The bound on a client's unread output: a client that falls further behind is
    // disconnected.
    static constexpr size_t kMaxClientOutput = size_t(8) << 20;
    // The bound on all clients' unread output together (a large hot-link frame that
    // several clients wait for counts once): past it, the client furthest behind is
    // disconnected.
    static constexpr size_t kMaxTotalOutput = size_t(32) << 20;
    // The most clients connected at once. With each client's unread input bounded by a
    // frame, this bounds what clients can make the server hold. When a client comes with
    // every place taken, the client silent longest is disconnected to make room. A client
    // is silent from its last byte, whether or not it stopped within a message (a large
    // one that the reader thread takes, too). A client with a hot link may go only once it
    // has stalled: it leaves output unread that its socket has taken nothing of for
    // kStallGrace, or no byte of a message it began came for as long (one that reads its
    // updates and says what it has to say stays). Only when none may go is the newcomer
    // closed.
    static constexpr size_t kMaxClients = 64;
    static constexpr std::chrono::milliseconds kStallGrace{2000};
    // Incoming messages at least this long are read and decoded by the reader thread.
    static constexpr size_t kLargeMessage = size_t(64) << 10;
    // A client that has begun a message must have sent it whole within this, or it is
    // disconnected: a stuck client cannot hold its place (and its half message) for ever.
    static constexpr std::chrono::milliseconds kMessageDeadline{10000};
    // While the listener cannot take waiting clients for want of descriptors, it is tried
    // again after this rather than on every wake-up of the event loop.
    static constexpr std::chrono::milliseconds kAcceptRetry{1000};
    // Tests shorten the deadline on a message, and the grace before a client has stalled.
    void SetMessageDeadline(std::chrono::milliseconds deadline) { m_messageDeadline = deadline; }
    void SetStallGrace(std::chrono::milliseconds grace) { m_stallGrace = grace; }

private:
    friend class CDDEConv;
    struct SConnection;
    struct SEntry;
    class CMessageReader;

    // What Callback runs on the process's server.
    void Transact(const SDdeTransaction& transaction, SDdeResult& result);
    bool ProcessTransaction(const SDdeTransaction& transaction, SDdeResult& result);
    void WildConnect(const SDdeTransaction& transaction, SDdeResult& result);
    void RemoveConversation(CDDEConv* conv);

    // The transport.
    void OnAcceptable();
    void OnReadable(uint32_t handle);
    void OnWritable(uint32_t handle);
    // Handles the whole messages at the start of the connection's input.
    void DispatchInput(SConnection& connection);
    // Gives the rest of a large message that has begun in the connection's input to the
    // reader thread; false when there is none (or it cannot be given).
    bool HandOffLargeMessage(SConnection& connection);
    // The reader's answer: the whole message, or null when the client left or sent a bad
    // frame.
    void OnMessageRead(uint32_t handle, const SDdeMessage* message);
    bool Dispatch(SConnection& connection, const SDdeMessage& message);
    void Answer(SConnection& connection, uint8_t kind, bool accepted, std::string_view data);
    void Queue(SConnection& connection);
    void Flush(SConnection& connection);
    void Drop(SConnection& connection);
    // Brings the total of unread output up to date with the connection's.
    void CountOutput(SConnection& connection);
    // Whether a frame made by ShareFrame holds the message (its format, item and data).
    static bool SameFrame(const std::string& frame, const SDdeMessage& message);
    // The message's frame, counted in the unread output while any client holds it; null
    // when it is too long for a frame.
    std::shared_ptr<const std::string> ShareFrame(const SDdeMessage& message);
    void QueueShared(SConnection& connection, const std::shared_ptr<const std::string>& frame);
    void CloseConnection(uint32_t handle);
    void Reap();
    // Makes room for one more client when every place is taken; false when none can be made.
    bool MakeRoom();
    // When the client's last byte came (to the reader thread, too).
    static std::chrono::steady_clock::time_point LastHeard(const SConnection& connection);
    // Whether the client leaves output unread that its socket has taken nothing of for the
    // grace, or no byte of a message it began came for as long.
    bool HasStalled(const SConnection& connection, std::chrono::steady_clock::time_point now) const;
    // Disconnects the clients whose messages are overdue and sets the timer for the next.
    void OnDeadline();
    void ArmDeadline(std::chrono::steady_clock::time_point deadline);
    CDDEConv* FindConversation(uint32_t handle) const;

    uint32_t m_dwDDEInstance = 0;
    std::string m_strServiceName;
    CHSZ m_hszServiceName;
    CDDETopicList m_topics;
    CDDEConvList m_convs;
    CDDEServerSystemTopic m_systemTopic;
    CDDESystemItem_TopicList m_itemTopics;
    CDDESystemItem_ItemList m_itemSysItems;
    CDDESystemItem_ItemList m_itemTopicItemList;
    CDDESystemItem_FormatList m_itemFormats;
    bool m_bInitialised = false;
    int m_lastError = 0;

    std::unique_ptr<CDdeListener> m_listener;
    // Of the GUI thread: the reader's answers are posted to it.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<CMessageReader> m_reader; // started with the first large message
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;
    std::unique_ptr<QTimer> m_acceptRetry;
    std::unique_ptr<QTimer> m_deadlineTimer; // for the earliest message deadline, or later
    std::chrono::milliseconds m_messageDeadline = kMessageDeadline;
    std::chrono::milliseconds m_stallGrace = kStallGrace;
    std::unordered_map<uint32_t, std::unique_ptr<SConnection>> m_connections;
    // Closed connections whose notifiers may still be on the stack; freed at the next
    // outermost entry.
    std::vector<std::unique_ptr<SConnection>> m_closed;
    uint32_t m_nextHandle = 1;
    int m_depth = 0;
    bool m_dropped = false; // a connection died since the last reap
    size_t m_unreadOutput = 0; // of the live connections, in their own buffers
    size_t m_sharedOutput = 0; // in the large frames that connections share
};
