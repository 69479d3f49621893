// The workspace-tree slots of channels, channel lists, their group folders, virtual
// channels, the virtual-channel connection and conversion lists: each finds the names it
// acts on and hands them to the installed CChannelWindows, never holding a model lock
// while a popup shows.
#include "channels/channel_windows.h"

#include <atomic>
#include <typeinfo>

#include "channels/channel.h"
#include "channels/channel_group.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "channels/v_channel.h"
#include "channels/v_connection.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/l_connection.h"
#include "platform/critical_section.h"

namespace {

std::atomic<CChannelWindows*> g_windows{nullptr};

// The connection's name read under the document lock; empty without a document or a
// connection.
std::string ConnectionName(CConnection* connection) {
    CControlDoc* document = nullptr;
    if (!connection || !GetDocument(document) || !document) return {};
    CSingleLock lock(&document->GetConnectionList().GetLock(), true);
    return connection->GetName();
}

std::string ChannelName(CChannel& channel) {
    CSingleLock lock(&channel.GetLock(), true);
    return channel.Name;
}

// The connection whose list holds the virtual channel, when that list is a connection's.
CConnection* ListConnection(const CTreeItem& item) {
    auto* list = dynamic_cast<CChannelList*>(item.GetTreeParent());
    return list ? list->GetConnection() : nullptr;
}

} // namespace

void SetChannelWindows(CChannelWindows* windows) { g_windows.store(windows, std::memory_order_release); }

CChannelWindows* GetChannelWindows() { return g_windows.load(std::memory_order_acquire); }

void CChannel::OpenView() {
    CChannelWindows* windows = GetChannelWindows();
    CConnection* owner = OwnerConnection;
    if (!windows || !owner) return;
    // The list that opens a channel's view may hold its lock: the connection's name is
    // read as the connection's own view reads it, without the document lock.
    windows->ShowView(CChannelWindows::kChannelView, owner->GetName(), ChannelName(*this));
}

void CChannel::ShowContextMenu(void* window, int x, int y) {
    CChannelWindows* windows = GetChannelWindows();
    CConnection* owner = OwnerConnection;
    // Only channels of this instance: not those of linked instances, nor virtual ones.
    if (!windows || !owner || typeid(*owner) != typeid(CLConnection)) return;
    const std::string connection = ConnectionName(owner);
    if (connection.empty()) return;
    windows->ShowMenu(CChannelWindows::EMenu::LocalChannel, window, x, y, connection, ChannelName(*this));
}

void CChannelList::OpenView() {
    CChannelWindows* windows = GetChannelWindows();
    const std::string connection = windows ? ConnectionName(GetConnection()) : std::string();
    if (connection.empty() || connection == "V") return;
    windows->ShowView(CChannelWindows::kChannelTable, connection, "All");
}

void CChannelList::ShowContextMenu(void* window, int x, int y) {
    CChannelWindows* windows = GetChannelWindows();
    const std::string connection = windows ? ConnectionName(GetConnection()) : std::string();
    if (connection != "V") return;
    windows->ShowMenu(CChannelWindows::EMenu::VirtualList, window, x, y, connection, {});
}

void CChannelGroup::OpenView() {
    CChannelWindows* windows = GetChannelWindows();
    CChannelList* list = GetList();
    const std::string connection = windows && list ? ConnectionName(list->GetConnection()) : std::string();
    if (connection.empty() || connection == "V") return;
    windows->ShowView(CChannelWindows::kChannelTable, connection, GetGroupName());
}

void CVChannel::OpenView() {
    CChannelWindows* windows = GetChannelWindows();
    const std::string connection = windows ? ConnectionName(ListConnection(*this)) : std::string();
    if (connection.empty()) return;
    windows->ShowView(CChannelWindows::kVirtualChannelView, connection, ChannelName(*this));
}

void CVChannel::ShowContextMenu(void* window, int x, int y) {
    CChannelWindows* windows = GetChannelWindows();
    CConnection* owner = ListConnection(*this);
    if (!windows || !dynamic_cast<CVConnection*>(owner)) return;
    const std::string connection = ConnectionName(owner);
    if (connection.empty()) return;
    windows->ShowMenu(CChannelWindows::EMenu::VirtualChannel, window, x, y, connection, ChannelName(*this));
}

void CVConnection::ShowContextMenu(void* window, int x, int y) {
    // Only the connection named exactly "V" holds the virtual channels' menu.
    if (GetName() != "V") {
        CConnection::ShowContextMenu(window, x, y);
        return;
    }
    if (CChannelWindows* windows = GetChannelWindows())
        windows->ShowMenu(CChannelWindows::EMenu::VirtualConnection, window, x, y, GetName(), {});
}

void CConversionList::OpenView() {
    CChannelWindows* windows = GetChannelWindows();
    const std::string connection =
        windows ? ConnectionName(dynamic_cast<CConnection*>(GetTreeParent())) : std::string();
    if (connection.empty()) return;
    windows->ShowView(CChannelWindows::kConversionTable, connection, {});
}
