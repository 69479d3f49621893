/*
 * Makes CImport sets for the inherited list machinery and gives it the one step that differs,
 * SetImportList on the target connection.
 */
#include "logging/import_list.h"

#include "document/connection.h"
#include "logging/import_set.h"

KV_IMPLEMENT_SERIAL(CImportList, CLoggingList, VERSIONABLE_SCHEMA | 1)

CImportList::CImportList() = default;
CImportList::~CImportList() = default;

std::unique_ptr<CLogging> CImportList::MakeSet() {
    return std::make_unique<CImport>();
}

void CImportList::Execute() {
    ExecuteListOnLocal(*this, [this](CConnection& local) { return local.SetImportList(*this); });
}

void CImportList::ApplyReceived(CConnection* connection) {
    ApplyReceivedList(connection, [this](CConnection& c) { return c.SetImportList(*this); });
    // Without a connection there is no tree to refresh.
    if (connection) connection->GetImportList().QueueTreeUpdate();
}
