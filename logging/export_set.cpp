// CExport: the export set, its run and its script functions.
#include "logging/export_set.h"

#include <algorithm>

#include "core/number_format.h"
#include "core/string_table.h"
#include "core/thread_services.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "logging/logging_functions.h"

KV_IMPLEMENT_SERIAL(CExport, CTreeItem, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int kInternalError = 8109;

// Ends a cycle early once Running is 0. DoExport calls it between its steps and does not catch the
// exception, so unwinding releases whatever locks are held.
void Abandon(const CLoggingCore& core) {
    if (!core.Running.load(std::memory_order_acquire)) throw SLoggingCycleAbandoned{};
}

int AddExpression(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
    using namespace logging_functions;
    CValue name;
    CValue expression;
    if (!Argument(spec, 0, name) || !Argument(spec, 1, expression)) return Missing(error);
    auto entry = std::make_unique<CLoggingChannel>(name.GetString(), FiguresArgument(spec, 2));
    entry->Expression = expression.GetString();
    // The owner arrives as void* and must be cast to exactly the type registered, CLogging*, which
    // is why RegisterExportMembers passes the converted pointer.
    ReplaceEntry(*static_cast<CLogging*>(owner)->GetCore(), std::move(entry));
    return 1;
}

} // namespace

CExport::CExport() {
    EditSettings([](SLoggingSettings& s) {
        s.RefreshRate = 0; // the thread sleeps until a start wakes it
        s.RestartOnError = 0;
        s.AutoSplit = 0;
    });
    GetCore()->ExportRun = &CExport::DoExport;
    RegisterExportMembers();
}

CExport::~CExport() {
    Stop();
}

void CExport::RegisterExportMembers() {
    // Start, StartStop and Stop are removed as well, because they are added again below under this
    // class's own numbers.
    for (const char* name : {"AutoStart", "AddValue", "ClearChannelList", "AddChannel", "RemoveChannel",
                             "Start", "StartStop", "Stop"})
        RemoveMember(name);
    // The owner of every handler is the set as a CLogging.
    CLogging* self = this;
    AddFunction("ClearExpressionList", 60834, &logging_functions::ClearEntries, self, 1, 0, 0, 1);
    AddFunction("AddExpression", 60835, &AddExpression, self, 1, 0, 0, 1);
    AddFunction("RemoveExpression", 60836, &logging_functions::RemoveEntry, self, 1, 0, 0, 1);
    AddFunction("Start", 60837, &logging_functions::Start, self, 1, 0, 0, 1);
    AddFunction("StartStop", 60838, &logging_functions::StartStop, self, 1, 0, 0, 1);
    AddFunction("Stop", 60839, &logging_functions::Stop, self, 1, 0, 0, 1);
}

void CExport::StartThreads() {
    GetCore()->StartExportThread(GetCore(), THREAD_PRIORITY_BELOW_NORMAL);
}

void CExport::Start() {
    CLoggingCore& core = *GetCore();
    {
        CSingleLock lock(&core.Lock, true);
        if (core.Running.load(std::memory_order_acquire)) return;
        // Set before the thread is woken; otherwise the cycle would find Running at 0 and abandon
        // itself. A start during a run has already returned above.
        core.Running.store(1, std::memory_order_release);
        if (!core.HasWriterThread()) StartThreads();
    }
    if (const std::shared_ptr<CWorkerThread> thread = core.GetWriterThread()) {
        // The run is the caller's work: it goes at the caller's priority.
        SetThreadPriority(*thread, GetCurrentThreadPriority());
        // The call does nothing itself; its arrival ends the thread's alertable sleep.
        QueueApc(*thread, &NoOpApc, 0);
    }
    QueueTreeUpdate();
}

bool CExport::DoExport(CLoggingCore& core, std::string& error) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) {
        SetErrorTextFromResource(kInternalError, error);
        return false;
    }
    bool built = false;
    SLoggingSettings settings;
    std::string name;
    {
        // Lock order is the connection list first, then the core. Taking them the other way round
        // elsewhere could deadlock.
        CSingleLock docLock(&doc->GetConnectionList().GetLock(), true);
        CSingleLock exportLock(&core.Lock, true);
        uint32_t width = 0;
        for (auto& entry : core.Channels) {
            std::string ignored;
            if (entry->Evaluate(ignored)) {
                entry->TextFlag = entry->Intake.IsString() ? 1 : 0;
                // A value of 3 columns and depth 2 takes 6 cells of the row.
                entry->ColumnCount =
                    static_cast<int32_t>(entry->Intake.GetNumCols() * entry->Intake.GetDepth());
                entry->Pending.Copy(entry->Intake);
            } else {
                // One empty cell, which never aligns with anything.
                entry->TextFlag = 0;
                // A failed expression keeps its place with one cell, so the export goes on and its
                // error text is dropped.
                entry->ColumnCount = 1;
                entry->Pending.SetNumber(GetNaN());
            }
            width += static_cast<uint32_t>(std::max(entry->ColumnCount, 0));
            Abandon(core);
        }
        // Time columns are added last: one per entry with IncludeAllTime, otherwise one in total.
        // Entries of 6 cells and 1 cell give 7, so the width becomes 9 or 8.
        width += core.Settings.IncludeAllTime ? static_cast<uint32_t>(core.Channels.size()) : 1;
        core.Rows.Clear();
        const int nothing = core.Settings.LoggingAllValues ? core.CollectAllValues(0, width)
                                                           : core.CollectIntervalRow(0, width);
        Abandon(core);
        built = nothing == 0;
        if (built) {
            core.Rows.Width = width;
            core.BuildColumnNames(width);
            // Settings and name are copied under the lock so that the file can be written without
            // holding it.
            settings = core.Settings;
            name = core.Name;
        }
    }
    Abandon(core);
    if (built) {
        std::function<void(const SLoggingRows&)> sink;
        {
            CSingleLock lock(&core.Lock, true);
            // The sink is copied under the lock and called outside it, so it may take the lock
            // itself.
            sink = core.RowSink;
        }
        if (sink) sink(core.Rows);
        core.WriteFileRows(settings, name);
    }
    // One start gives one export: Running is cleared here whether or not a row was built, and the
    // next Start is accepted again.
    core.Running.store(0, std::memory_order_release);
    core.CloseOutputs();
    core.QueueOwnerTreeUpdate();
    return true;
}
