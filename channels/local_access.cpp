#include "channels/local_access.h"

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"

namespace {
CSyncObject* DocumentLock(CControlDoc*& doc) {
    return GetDocument(doc) ? &doc->GetConnectionList().GetLock() : nullptr;
}

// The connection "Local" as this thread last found it, kept while its list's generation
// stays the same (generations are unique program-wide, so an equal one is the same list,
// unchanged): every store step of every reading starts here, and the name is looked up
// only after a connection was added, removed or renamed.
struct SFoundLocal {
    uint64_t generation = 0;
    CConnection* local = nullptr;
};
} // namespace

CLocalAccess::CLocalAccess() : m_lock(DocumentLock(m_doc), false) {
    if (!m_doc) return;
    m_lock.Lock();
    thread_local SFoundLocal found;
    CConnectionList& list = m_doc->GetConnectionList();
    const uint64_t generation = list.GetGeneration();
    if (generation != found.generation || !found.local) {
        CConnection* local = nullptr;
        found = {generation, list.FindConnection("Local", local) ? local : nullptr};
    }
    m_local = found.local;
}

CLocalAccess::~CLocalAccess() = default;

int CLocalAccess::CountForBroadcast(const CChannel& channel) const {
    const int64_t count = m_local->AddBroadcastCount(channel.Name, 1);
    const int64_t interval = channel.BroadcastInterval;
    if (count < interval || interval == 0) return 0;
    m_local->ResetBroadcastCount(channel.Name);
    return 1;
}

bool CLocalAccess::CopyChannel(const std::string& name, int32_t deviceId, uint32_t deviceNumber,
                               int32_t ioType, uint32_t channel, CChannel& scratch) const {
    if (!m_local) return false;
    if (!name.empty()) return m_local->CopyChannelByName(name, scratch) != 0;
    CSingleLock lock(&m_local->GetLock(), true);
    return m_local->GetChannelList().CopyChannelByAddress(deviceId, deviceNumber, ioType, channel, scratch) !=
           0;
}

int CLocalAccess::ShouldSendChannel(const std::string& name, int32_t deviceId, uint32_t deviceNumber,
                                    int32_t ioType, uint32_t channel) {
    CLocalAccess access;
    if (!access.Valid()) return 1;
    CChannel scratch;
    if (!access.CopyChannel(name, deviceId, deviceNumber, ioType, channel, scratch)) return 1;
    return scratch.Broadcast;
}

void StoreReceivedValue(CConnection* connection, const std::string& name, int32_t deviceId, uint32_t deviceNumber,
                        int32_t ioType, uint32_t channel, CValue& value) {
    CControlDoc* doc = nullptr;
    if (!connection || !GetDocument(doc)) return;
    CSingleLock documentLock(&doc->GetConnectionList().GetLock(), true);
    if (!name.empty())
        connection->AddDataByName(name, value);
    else
        connection->AddDataByAddress(deviceId, deviceNumber, ioType, channel, value);
}
