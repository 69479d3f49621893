// CExport: the export set, its run and its script functions.
#include "logging/export_set.h"

#include <algorithm>
#include <cmath>

#include "core/number_format.h"
#include "core/string_table.h"
#include "core/thread_services.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"

KV_IMPLEMENT_SERIAL(CExport, CTreeItem, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int kInternalError = 8109;
constexpr int kInvalidParameter = 60930;

CExport& Set(void* owner) {
    return *static_cast<CExport*>(owner);
}

bool Argument(CChannelSpecifier& spec, int i, CValue& value) {
    return spec.EvaluateIndex(i, 0, value);
}

int Missing(std::string& error) {
    return SetErrorTextFromResource(kInvalidParameter, error);
}

void Abandon(const CLoggingCore& core) {
    if (!core.Running.load(std::memory_order_acquire)) throw SLoggingCycleAbandoned{};
}

int ClearExpressionList(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
    CExport& set = Set(owner);
    set.Stop();
    set.CloseOutputs();
    CLoggingCore& core = *set.GetCore();
    CSingleLock lock(&core.Lock, true);
    core.Channels.clear();
    return 1;
}

int AddExpression(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
    CValue name;
    CValue expression;
    if (!Argument(spec, 0, name) || !Argument(spec, 1, expression)) return Missing(error);
    int32_t figures = 6;
    CValue argument;
    if (Argument(spec, 2, argument)) {
        const double number = argument.GetNumber();
        figures = std::isfinite(number) && std::fabs(number) < 2e9 ? static_cast<int32_t>(number) : 6;
    }
    auto entry = std::make_unique<CLoggingChannel>(name.GetString(), figures);
    entry->Expression = expression.GetString();
    CLoggingCore& core = *Set(owner).GetCore();
    CSingleLock lock(&core.Lock, true);
    const int existing = core.FindChannel(entry->Name);
    if (existing >= 0) core.Channels.erase(core.Channels.begin() + existing);
    core.Channels.push_back(std::move(entry));
    return 1;
}

int RemoveExpression(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
    CValue name;
    if (!Argument(spec, 0, name)) return Missing(error);
    CLoggingCore& core = *Set(owner).GetCore();
    CSingleLock lock(&core.Lock, true);
    const int existing = core.FindChannel(name.GetString());
    if (existing >= 0) core.Channels.erase(core.Channels.begin() + existing);
    return 1;
}

int Start(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
    Set(owner).Start();
    return 1;
}

int StartStop(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
    CExport& set = Set(owner);
    if (set.IsRunning())
        set.Stop();
    else
        set.Start();
    return 1;
}

int Stop(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
    Set(owner).Stop();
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
    for (const char* name : {"AutoStart", "AddValue", "ClearChannelList", "AddChannel", "RemoveChannel",
                             "Start", "StartStop", "Stop"})
        RemoveMember(name);
    AddFunction("ClearExpressionList", 60834, &::ClearExpressionList, this, 1, 0, 0, 1);
    AddFunction("AddExpression", 60835, &::AddExpression, this, 1, 0, 0, 1);
    AddFunction("RemoveExpression", 60836, &::RemoveExpression, this, 1, 0, 0, 1);
    AddFunction("Start", 60837, &::Start, this, 1, 0, 0, 1);
    AddFunction("StartStop", 60838, &::StartStop, this, 1, 0, 0, 1);
    AddFunction("Stop", 60839, &::Stop, this, 1, 0, 0, 1);
}

void CExport::StartThreads() {
    GetCore()->StartExportThread(GetCore(), THREAD_PRIORITY_BELOW_NORMAL);
}

void CExport::Start() {
    CLoggingCore& core = *GetCore();
    {
        CSingleLock lock(&core.Lock, true);
        if (core.Running.load(std::memory_order_acquire)) return;
        core.Running.store(1, std::memory_order_release);
        if (!core.HasWriterThread()) StartThreads();
    }
    if (const std::shared_ptr<CWorkerThread> thread = core.GetWriterThread()) {
        // The run is the caller's work: it goes at the caller's priority.
        SetThreadPriority(*thread, GetCurrentThreadPriority());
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
        CSingleLock docLock(&doc->GetConnectionList().GetLock(), true);
        CSingleLock exportLock(&core.Lock, true);
        uint32_t width = 0;
        for (auto& entry : core.Channels) {
            std::string ignored;
            if (entry->Evaluate(ignored)) {
                entry->TextFlag = entry->Intake.IsString() ? 1 : 0;
                entry->ColumnCount =
                    static_cast<int32_t>(entry->Intake.GetNumCols() * entry->Intake.GetDepth());
                entry->Pending.Copy(entry->Intake);
            } else {
                // One empty cell, which never aligns with anything.
                entry->TextFlag = 0;
                entry->ColumnCount = 1;
                entry->Pending.SetNumber(GetNaN());
            }
            width += static_cast<uint32_t>(std::max(entry->ColumnCount, 0));
            Abandon(core);
        }
        width += core.Settings.IncludeAllTime ? static_cast<uint32_t>(core.Channels.size()) : 1;
        core.Rows.Clear();
        const int nothing = core.Settings.LoggingAllValues ? core.CollectAllValues(0, width)
                                                           : core.CollectIntervalRow(0, width);
        Abandon(core);
        built = nothing == 0;
        if (built) {
            core.Rows.Width = width;
            core.BuildColumnNames(width);
            settings = core.Settings;
            name = core.Name;
        }
    }
    Abandon(core);
    if (built) {
        std::function<void(const SLoggingRows&)> sink;
        {
            CSingleLock lock(&core.Lock, true);
            sink = core.RowSink;
        }
        if (sink) sink(core.Rows);
        core.WriteFileRows(settings, name);
    }
    core.Running.store(0, std::memory_order_release);
    core.CloseOutputs();
    core.QueueOwnerTreeUpdate();
    return true;
}
