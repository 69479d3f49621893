/*
 * Routes view and popup-menu requests from logging, import and export sets and their lists to the
 * installed windows implementation. A request first fetches that implementation, then has
 * ListConnection find the connection's name under the document lock, and gives up quietly if
 * either is absent. The dynamic type of the set or list then picks the view kind or menu family.
 * Names, not object pointers, are handed on, so the receiver does not depend on the set or list
 * staying alive.
 */
#include "logging/logging_windows.h"

#include <atomic>

#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/l_connection.h"
#include "logging/export_list.h"
#include "logging/export_set.h"
#include "logging/import_list.h"
#include "logging/import_set.h"
#include "logging/logging.h"
#include "logging/logging_list.h"
#include "platform/critical_section.h"

namespace {

// Not owned here. The release store pairs with the acquire load, so a thread that sees the pointer
// also sees the object as it was built before being installed.
std::atomic<CLoggingWindows*> g_windows{nullptr};

CLoggingWindows::EKind KindOfList(const CLoggingList* list) {
    if (dynamic_cast<const CExportList*>(list)) return CLoggingWindows::kExport;
    if (dynamic_cast<const CImportList*>(list)) return CLoggingWindows::kImport;
    // The fallback: a list that is neither export nor import, or a null one, counts as logging.
    return CLoggingWindows::kLogging;
}

// The connection that holds the list, its name (read under the document lock) and
// whether it is the Local connection; false without a document, a connection or a name.
bool ListConnection(const CLoggingList* list, std::string& name, bool& local) {
    // A null list and a parent that is not a CConnection both end up as null here, so one test
    // below covers them.
    auto* connection = list ? dynamic_cast<CConnection*>(list->GetTreeParent()) : nullptr;
    CControlDoc* document = nullptr;
    if (!connection || !GetDocument(document) || !document) return false;
    // Held until the return, so the name is copied out and this lock is released before the
    // callers call ShowView or ShowMenu.
    CSingleLock lock(&document->GetConnectionList().GetLock(), true);
    name = connection->GetName();
    local = dynamic_cast<CLConnection*>(connection) != nullptr;
    return !name.empty();
}

// Whether the family's menu shows on a connection that is not the Local one.
bool MenuOnAnyConnection(CLoggingWindows::EKind kind) { return kind == CLoggingWindows::kImport; }

} // namespace

void SetLoggingWindows(CLoggingWindows* windows) { g_windows.store(windows, std::memory_order_release); }

CLoggingWindows* GetLoggingWindows() { return g_windows.load(std::memory_order_acquire); }

void CLogging::OpenView() {
    CLoggingWindows* windows = GetLoggingWindows();
    const auto* list = dynamic_cast<const CLoggingList*>(GetTreeParent());
    std::string connection;
    bool local = false;
    if (!windows || !list || !ListConnection(list, connection, local)) return;
    int kind = CLoggingWindows::kLoggingView;
    // A set that matches neither cast keeps kLoggingView.
    if (dynamic_cast<CExport*>(this)) kind = CLoggingWindows::kExportView;
    else if (dynamic_cast<CImport*>(this)) kind = CLoggingWindows::kImportView;
    windows->ShowView(kind, connection, GetName());
}

void CLogging::ShowContextMenu(void* window, int x, int y) {
    CLoggingWindows* windows = GetLoggingWindows();
    const auto* list = dynamic_cast<const CLoggingList*>(GetTreeParent());
    std::string connection;
    bool local = false;
    if (!windows || !list || !ListConnection(list, connection, local)) return;
    const CLoggingWindows::EKind kind = KindOfList(list);
    // Off the Local connection only the import family goes on: an export set there stops here, an
    // import set gets its menu.
    if (!local && !MenuOnAnyConnection(kind)) return;
    windows->ShowMenu(kind, window, x, y, connection, GetName(), IsRunning() != 0);
}

void CLoggingList::OpenView() {
    CLoggingWindows* windows = GetLoggingWindows();
    std::string connection;
    bool local = false;
    if (!windows || !ListConnection(this, connection, local)) return;
    switch (KindOfList(this)) {
    case CLoggingWindows::kLogging: windows->ShowView(CLoggingWindows::kLoggingSummary, connection, "Logging"); break;
    case CLoggingWindows::kExport: windows->ShowView(CLoggingWindows::kExportSummary, connection, "Export"); break;
    // Import has no summary view kind, so opening an import list shows nothing.
    case CLoggingWindows::kImport: break;
    }
}

void CLoggingList::ShowContextMenu(void* window, int x, int y) {
    CLoggingWindows* windows = GetLoggingWindows();
    std::string connection;
    bool local = false;
    if (!windows || !ListConnection(this, connection, local)) return;
    const CLoggingWindows::EKind kind = KindOfList(this);
    if (!local && !MenuOnAnyConnection(kind)) return;
    // The empty set name marks the menu as the list's own; a list has no running state to pass,
    // hence false.
    windows->ShowMenu(kind, window, x, y, connection, std::string(), false);
}
