// The workspace nodes of the connection list and its connections: their popup menus, the
// connection view they open and the driver-version list. The windows are reached through
// the installed CDocumentWindows and CDeviceWindows; no model lock is held while one of
// them shows.
#include <cstdio>

#include "channels/v_connection.h"
#include "core/string_ops.h"
#include "devices/device.h"
#include "devices/device_list.h"
#include "devices/device_windows.h"
#include "devices/legacy_device.h"
#include "devices/user_device.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_windows.h"
#include "document/global_accessors.h"
#include "document/l_connection.h"

namespace {

std::string InvalidConnectionNameMessage(const std::string& name) {
    return std::string("The connection name: ") + " '" + name + "' " +
           " is invalid.  The name must start with a letter, and only contain letters, numbers, or the "
           "underscore '_'.  Spaces are not allowed.";
}

constexpr const char* kReservedName =
    "Sorry, you cannot name a new connection 'Local' or 'V'.  These names are used by Kelvara";

// "&Add Connection..." of both menus: the dialog, then the name checks; the list's own menu
// also refuses the two reserved names with a message (the connection's menu leaves that
// to AddConnection, which refuses them silently as taken). False when the command ended
// at an invalid name.
bool AddConnectionFromDialog(CDocumentWindows& windows, CConnectionList& list, bool refuseReserved) {
    SNewConnection entered;
    if (!windows.RunNewConnection(entered)) return true;
    const std::string name = TrimWhiteSpace(entered.name);
    if (!IsValidName(name)) {
        AlertMessageBox(InvalidConnectionNameMessage(name), "", 0);
        return false;
    }
    if (refuseReserved && (IsSameName(name, "Local") || IsSameName(name, "V"))) {
        AlertMessageBox(kReservedName, "", 0);
        return false;
    }
    if (!name.empty()) list.AddConnection(name, entered.address, entered.full, 0, entered.password);
    return true;
}

// The version a device's driver reports; 0 when it reports none.
double DriverVersionOf(const CDevice& device) {
    if (const auto* plugin = dynamic_cast<const CLegacyDevice*>(&device)) return plugin->GetVersion();
    if (const auto* user = dynamic_cast<const CUserDevice*>(&device)) return user->GetVersion();
    return 0;
}

} // namespace

void CConnectionList::ShowContextMenu(void* window, int x, int y) {
    CDocumentWindows* windows = GetDocumentWindows();
    if (!windows) return;
    // On the list's node Delete and Reset have no connection to act on.
    if (windows->TrackConnectionMenu(window, x, y, false, false) != CDocumentWindows::kAddConnection) return;
    if (AddConnectionFromDialog(*windows, *this, true)) QueueTreeUpdate();
}

void CConnection::OpenView() {
    CControlDoc* document = nullptr;
    CDocumentWindows* windows = GetDocumentWindows();
    if (!GetDocument(document) || !windows) return;
    windows->ShowConnectionView(GetName());
}

void CConnection::ShowContextMenu(void* window, int x, int y) {
    CDocumentWindows* windows = GetDocumentWindows();
    if (!windows) return;
    // From here on the connection is named, never touched: it may go while the menu or a
    // dialog is open.
    const std::string name = GetName();
    const bool isVirtual = dynamic_cast<CVConnection*>(this) != nullptr;
    const int command = windows->TrackConnectionMenu(window, x, y, !isVirtual, true);
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return;
    CConnectionList& list = document->GetConnectionList();
    switch (command) {
    case CDocumentWindows::kAddConnection:
        AddConnectionFromDialog(*windows, list, false);
        list.QueueTreeUpdate();
        break;
    case CDocumentWindows::kDeleteConnection: {
        char text[512];
        std::snprintf(text, sizeof text, "Are you sure you want to DELETE the %s connection?", name.c_str());
        if (windows->AskYesNo(text, "Please Confirm:") && list.DeleteConnection(name)) list.QueueTreeUpdate();
        break;
    }
    case CDocumentWindows::kResetConnection:
        list.ResetConnection(name);
        break;
    default:
        break;
    }
}

void CLConnection::ShowContextMenu(void*, int, int) {}

void CConnection::ShowDriverVersions() {
    CDeviceWindows* windows = GetDeviceWindows();
    if (!windows) return;
    const std::vector<std::string> lines = GetDriverVersionLines();
    windows->ShowDriverVersions(lines);
}

std::vector<std::string> CConnection::GetDriverVersionLines() {
    std::vector<std::string> lines;
    {
        CSingleLock lock(&GetLock(), true);
        CDeviceList& devices = Devices();
        for (size_t i = 0; i < devices.GetCount(); ++i) {
            const auto device = devices.GetSharedAt(i);
            if (!device) continue;
            const double version = DriverVersionOf(*device);
            char line[512];
            if (version > 0)
                std::snprintf(line, sizeof line, "%s \t%.2f", device->GetName().c_str(), version);
            else
                std::snprintf(line, sizeof line, "%s \t???", device->GetName().c_str());
            lines.emplace_back(line);
        }
    }
    return lines;
}
