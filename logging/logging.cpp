// CLogging: the set object (settings, archive form, start and stop) and the machinery its
// threads share (point queue, receiver, writer).
#include "logging/logging.h"

#include <algorithm>
#include <cmath>

#include "core/alert.h"
#include "core/object_clone.h"
#include "core/string_ops.h"
#include "core/thread_services.h"
#include "document/document_access.h"
#include "logging/logging_list.h"
#include "platform/archive.h"
#include "platform/user_locale.h"

KV_IMPLEMENT_SERIAL(CLogging, CTreeItem, VERSIONABLE_SCHEMA | 1)

void SLoggingRows::Clear() {
    Values.clear();
    Figures.clear();
    Kinds.clear();
    Texts.clear();
    Names.clear();
    Width = 0;
}

// --- The shared core ----------------------------------------------------------------------

CLoggingCore::CLoggingCore() : Points(kPointQueueCapacity) {}

CLoggingCore::~CLoggingCore() { CloseFileLocked(); }

void CLoggingCore::SetOwner(CLogging* owner) {
    std::lock_guard guard(m_ownerMutex);
    m_owner = owner;
}

void CLoggingCore::QueueOwnerTreeUpdate() {
    std::lock_guard guard(m_ownerMutex);
    if (m_owner) m_owner->QueueTreeUpdate();
}

int CLoggingCore::FindChannel(std::string_view name) const {
    return m_channelIndex.Find(name, Channels.size(),
                               [this](size_t i) -> const std::string& { return Channels[i]->Name; });
}

void CLoggingCore::QueueTaggedPoint(const std::string& name, const CValue& value, uintptr_t tags) {
    // The owner's road tests the set's flags with the owner. Its common point is queued
    // without a call, so that this needs no frame.
    if (!Points.OnOwnersRoad(tags)) {
        QueuePointOffRoad(name, value, tags);
        return;
    }
    const size_t waiting = Points.TryPushAsOwner(name, value);
    if (waiting < kWakeAfter) return;
    FinishQueuePoint(waiting, name, value);
}

void CLoggingCore::QueuePointOffRoad(const std::string& name, const CValue& value, uintptr_t tags) {
    if (Points.Tags(std::memory_order_acquire) != tags) return;
    FinishQueuePoint(CLoggingPoints::kNotQueued | CLoggingPoints::kNoName, name, value);
}

void CLoggingCore::FinishQueuePoint(size_t tried, const std::string& name, const CValue& value) {
    // Each write cycle files what is queued before it takes rows, so the receiver is
    // woken only to keep a long queue from filling up: when kWakeAfter points wait.
    if (Points.FinishPush(tried, name, value) == kWakeAfter) Points.Notify();
}

void CLoggingCore::CheckRoute() {
    const uint64_t generation = m_channelIndex.Generation();
    if (generation != m_routeGeneration || m_routeStopOfEntry.size() != Channels.size()) {
        m_route.clear();
        m_routeNext = 0;
        m_routeStopOfEntry.assign(Channels.size(), -1);
        m_routeGeneration = generation;
        std::fill(m_entryOfName.begin(), m_entryOfName.end(), kNotLookedUp);
        std::fill(m_tailOfName.begin(), m_tailOfName.end(), &m_noTail);
    }
    if (m_tailOfName.empty()) m_tailOfName.assign(CLoggingPoints::kMostNames, &m_noTail);
}

int CLoggingCore::LookUpNumbered(uint32_t nameId, std::string_view name) {
    if (nameId >= m_entryOfName.size()) m_entryOfName.resize(size_t{nameId} + 1, kNotLookedUp);
    const int entry = FindChannel(name);
    m_tailOfName[nameId] = entry >= 0 ? &Channels[static_cast<size_t>(entry)]->Tail : &m_noTail;
    return m_entryOfName[nameId] = entry;
}

int CLoggingCore::ResolveOutOfTurn(std::string_view name) {
    // A route longer than this is no repeating order: it is learned again.
    constexpr size_t kLongestRoute = 4096;
    const int entry = FindChannel(name);
    if (entry >= 0 && static_cast<size_t>(entry) < m_routeStopOfEntry.size()) {
        const int stop = m_routeStopOfEntry[static_cast<size_t>(entry)];
        if (stop >= 0 && m_route[static_cast<size_t>(stop)].name == name) {
            m_routeNext = static_cast<size_t>(stop) + 1;
            return entry;
        }
    }
    if (m_route.size() >= kLongestRoute) {
        m_route.clear();
        m_routeStopOfEntry.assign(Channels.size(), -1);
    }
    if (entry >= 0 && static_cast<size_t>(entry) < m_routeStopOfEntry.size())
        m_routeStopOfEntry[static_cast<size_t>(entry)] = static_cast<int>(m_route.size());
    m_route.push_back({std::string(name), entry});
    m_routeNext = m_route.size();
    return entry;
}

void CLoggingCore::FlushTail(CLoggingChannel& entry) {
    if (entry.Tail.Empty()) return;
    m_tailColumn.SetFromBuffer(entry.Tail.Numbers(), static_cast<uint32_t>(entry.Tail.Size()), 1, 1,
                               entry.Tail.Times());
    entry.Intake.AppendAlong(m_tailColumn, 0);
    entry.Tail.Clear();
}

size_t CLoggingCore::TakePending(CLoggingChannel& entry, double cutOff, bool inPlace) {
    if (entry.Intake.GetRows() > 0 || entry.Tail.Empty()) {
        FlushTail(entry);
        entry.Intake.TakeRowsUpTo(cutOff, entry.Pending);
        return 0;
    }
    // The intake buffer, empty, would become the tail's column: its rows up to the last
    // one at or before the cut-off are taken, the rest stay.
    const double* const times = entry.Tail.Times();
    size_t count = entry.Tail.Size();
    while (count > 0 && times[count - 1] > cutOff)
        --count;
    entry.Pending.Clear();
    if (count == 0 || inPlace) return count;
    entry.Pending.SetFromBuffer(entry.Tail.Numbers(), static_cast<uint32_t>(count), 1, 1, times);
    entry.Tail.DropFront(count);
    return 0;
}

void CLoggingCore::DropTakenInPlace() {
    for (size_t e = 0; e < m_takenInPlace.size() && e < Channels.size(); ++e) {
        if (m_takenInPlace[e] == 0) continue;
        Channels[e]->Tail.DropFront(m_takenInPlace[e]);
        m_takenInPlace[e] = 0;
    }
}

void CLoggingCore::FileQueuedPoints(bool giveWay) {
    CSingleLock lock(&Lock, true);
    // The entries change only under the set lock, so the route stays valid while filing.
    CheckRoute();
    const auto more = [this, giveWay] { return !giveWay || CyclesWaiting.load(std::memory_order_relaxed) == 0; };
    // The common point: a number for an entry whose tail holds numbers already. Anything
    // else (a tail's first number, one that needs room, a name not looked up yet or of no
    // entry) is left to the filing below.
    CNumberTail* const* const tailOfName = m_tailOfName.data();
    const auto fileNumber = [tailOfName](uint32_t nameId, double number, double time) noexcept {
        return tailOfName[nameId]->PushAfterFirst(number, time);
    };
    Points.TakeWhile(fileNumber, [this](CLoggingPoints::SPoint& point) {
        const int index =
            point.nameId != CLoggingPoints::kNoName ? ResolveNumbered(point) : ResolvePoint(point.Name());
        if (index < 0) return;
        CLoggingChannel& entry = *Channels[static_cast<size_t>(index)];
        if (point.scalar) {
            // The entry's latest point is one of its tail's.
            if (entry.Tail.Empty()) {
                entry.TextFlag = 0;
                entry.ColumnCount = 1;
            }
            entry.Tail.Push(point.Number(), point.Time());
            return;
        }
        FlushTail(entry);
        CValue& value = *point.value;
        // A point without times could never be taken by a write cycle (nor could
        // anything buffered with it): it is stamped with the time it arrived.
        if (!value.HasTimes()) value.StampTimes();
        entry.Intake.AppendAlong(value, 0);
        entry.TextFlag = value.IsString() ? 1 : 0;
        entry.ColumnCount = static_cast<int32_t>(value.GetNumCols() * value.GetDepth());
    }, more);
}

void CLoggingCore::OnLoggingData(uintptr_t core) { reinterpret_cast<CLoggingCore*>(core)->FileQueuedPoints(true); }

void CLoggingCore::CloseOutputs() {
    CSingleLock lock(&Lock, true);
    for (auto& entry : Channels)
        entry->ClearBuffers();
    CloseFile();
}

void CLoggingCore::AfterFailedCycle() {
    CloseOutputs();
    Running.store(0, std::memory_order_release);
    QueueOwnerTreeUpdate();
}

uint32_t CLoggingCore::WriterWaitMs(double refreshRate) {
    if (!(refreshRate > 0)) return kInfinite; // 0, below 0 and not a number
    const double ms = std::floor(refreshRate * 1000);
    return ms >= static_cast<double>(kInfinite - 1) ? kInfinite - 1 : static_cast<uint32_t>(ms);
}

void CLoggingCore::ForgetThread(CThreadHandle& handle, const std::shared_ptr<std::atomic<int32_t>>& run) {
    std::lock_guard guard(m_threadMutex);
    if (m_run == run) handle.Clear();
}

void CLoggingCore::StopRunning(bool writeReceived) {
    // Asked before Running clears, so that a cycle under way sees the stop and the ask
    // together and goes on. An export set's stop abandons its run.
    const std::shared_ptr<CWorkerThread> writer = writeReceived && !ExportRun ? m_writer.Get() : nullptr;
    if (writer) LastCyclesWanted.fetch_add(1, std::memory_order_acq_rel);
    const bool wasRunning = Running.exchange(0, std::memory_order_acq_rel) != 0;
    if (!writer) return;
    if (!wasRunning) {
        LastCyclesWanted.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }
    QueueApc(*writer, &NoOpApc, 0);
}

void CLoggingCore::AnswerStops() {
    const int32_t asked = LastCyclesWanted.load(std::memory_order_acquire);
    if (asked == 0) return;
    if (!Running.load(std::memory_order_acquire)) {
        try {
            WriteLastCycle();
        } catch (...) {
            AfterFailedCycle();
        }
    }
    LastCyclesWanted.fetch_sub(asked, std::memory_order_acq_rel);
}

uint32_t CLoggingCore::WriterMain(const std::shared_ptr<std::atomic<int32_t>>& run) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) {
        // No write cycle can run; a stop's, which needs no document, is answered.
        AnswerStops();
        ForgetThread(m_writer, run);
        return 0;
    }
    try {
        while (run->load(std::memory_order_acquire)) {
            if (LastCyclesWanted.load(std::memory_order_acquire) > 0) {
                AnswerStops();
                continue;
            }
            if (!ExportRun && !Running.load(std::memory_order_acquire)) {
                // A stopped logging set's writer has nothing to write: it waits for the
                // start (or a stop's APC) instead of waking at the set's period, whose
                // first begins with the start.
                Started.WaitAlertable(kInfinite);
                continue;
            }
            double rate = 0;
            {
                CSingleLock lock(&Lock, true);
                rate = Settings.RefreshRate;
            }
            SleepAlertable(WriterWaitMs(rate));
            if (!run->load(std::memory_order_acquire)) break;
            if (!Running.load(std::memory_order_acquire)) continue;
            try {
                std::string error;
                if (!(ExportRun ? ExportRun(*this, error) : WriteCycle(error))) PostAlert(error);
            } catch (...) {
                AfterFailedCycle();
            }
        }
        // The threads stop: what the set received is written before the writer ends.
        AnswerStops();
    } catch (...) {
        PostAlert("Unknown error in logging thread");
    }
    ForgetThread(m_writer, run);
    return 0;
}

uint32_t CLoggingCore::ReceiverMain(const std::shared_ptr<std::atomic<int32_t>>& run) {
    while (run->load(std::memory_order_acquire))
        SleepAlertable(kInfinite);
    ForgetThread(m_receiver, run);
    return 0;
}

void CLoggingCore::StartThreads(const std::shared_ptr<CLoggingCore>& self) {
    std::shared_ptr<CWorkerThread> writer;
    std::shared_ptr<CWorkerThread> receiver;
    std::shared_ptr<CWorkerThread> oldWriter = m_writer.Get();
    std::shared_ptr<CWorkerThread> oldReceiver = m_receiver.Get();
    {
        std::lock_guard guard(m_threadMutex);
        // Threads left from an earlier start (a receiver whose writer ended without a
        // document) see their own flag cleared and leave.
        if (m_run) m_run->store(0, std::memory_order_release);
        auto run = std::make_shared<std::atomic<int32_t>>(1);
        m_run = run;
        writer = CWorkerThread::Create([self, run] { return self->WriterMain(run); },
                                       THREAD_PRIORITY_ABOVE_NORMAL, true);
        receiver = CWorkerThread::Create([self, run] { return self->ReceiverMain(run); },
                                         THREAD_PRIORITY_NORMAL, true);
        m_writer.Set(writer);
        m_receiver.Set(receiver);
    }
    for (const auto& old : {oldWriter, oldReceiver})
        if (old) QueueApc(*old, &NoOpApc, 0);
    writer->Resume();
    receiver->Resume();
    Points.SetSubscriber(&CLoggingCore::OnLoggingData, receiver->Record(), reinterpret_cast<uintptr_t>(this));
    // Points queued while no receiver listened are filed now.
    Points.Notify();
}

void CLoggingCore::StartExportThread(const std::shared_ptr<CLoggingCore>& self, int priority) {
    std::shared_ptr<CWorkerThread> writer;
    {
        std::lock_guard guard(m_threadMutex);
        if (m_run) m_run->store(0, std::memory_order_release);
        auto run = std::make_shared<std::atomic<int32_t>>(1);
        m_run = run;
        writer = CWorkerThread::Create([self, run] { return self->WriterMain(run); }, priority, true);
        m_writer.Set(writer);
    }
    writer->Resume();
}

void CLoggingCore::StopThreads() {
    std::shared_ptr<std::atomic<int32_t>> run;
    {
        std::lock_guard guard(m_threadMutex);
        run = m_run;
    }
    if (!run) return;
    run->store(0, std::memory_order_release);
    if (StopThreadWithApc(m_writer, 0)) ForgetThread(m_writer, run);
    if (StopThreadWithApc(m_receiver, 0)) ForgetThread(m_receiver, run);
}

// --- The set ----------------------------------------------------------------------------

CLogging::CLogging() : m_core(std::make_shared<CLoggingCore>()) {
    m_core->Settings.Delimiter = GetUserDecimalSeparator() == ',' ? ";" : ",";
    m_core->SetOwner(this);
    SetName("Default");
    RegisterMembers();
}

CLogging::~CLogging() {
    m_core->StopRunning(true);
    m_core->SetOwner(nullptr);
    StopThreads();
    CloseOutputs();
}

void CLogging::SetName(const std::string& name) {
    CTreeItem::SetName(name);
    CSingleLock lock(&m_core->Lock, true);
    m_core->Name = name;
    m_core->Points.SetQueueName("points of logging set " + name);
    if (auto* list = dynamic_cast<CLoggingList*>(GetTreeParent())) list->NoteNamesChanged();
}

void CLogging::SyncFlags() {
    m_core->LogUnconvertedFlag.store(m_core->Settings.LogUnconverted ? 1 : 0, std::memory_order_relaxed);
}

SLoggingSettings CLogging::GetSettings() const {
    CSingleLock lock(&m_core->Lock, true);
    return m_core->Settings;
}

void CLogging::EditSettings(const std::function<void(SLoggingSettings&)>& edit) {
    CSingleLock lock(&m_core->Lock, true);
    edit(m_core->Settings);
    SyncFlags();
}

std::vector<std::pair<std::string, int32_t>> CLogging::GetChannels() const {
    CSingleLock lock(&m_core->Lock, true);
    std::vector<std::pair<std::string, int32_t>> channels;
    for (const auto& entry : m_core->Channels)
        channels.emplace_back(entry->Name, entry->Figures);
    return channels;
}

uint32_t CLogging::GetIntakeRows(const std::string& name) const {
    CSingleLock lock(&m_core->Lock, true);
    const int index = m_core->FindChannel(name);
    if (index < 0) return 0;
    CLoggingChannel& entry = *m_core->Channels[static_cast<size_t>(index)];
    m_core->FlushTail(entry);
    return entry.Intake.GetRows();
}

void CLogging::SetRowSinkForTesting(std::function<void(const SLoggingRows&)> sink) {
    CSingleLock lock(&m_core->Lock, true);
    m_core->RowSink = std::move(sink);
}

int CLogging::FindChannel(const std::string& name) {
    CSingleLock lock(&m_core->Lock, true);
    return m_core->FindChannel(name);
}

void CLogging::CloseOutputs() { m_core->CloseOutputs(); }

void CLogging::UpdateTreeItem() {
    CSingleLock lock(&m_core->Lock, true);
    PlaceNode(GetName(), GetStateImage(), GetTreeParent(), false);
}

void CLogging::Start() {
    {
        CSingleLock lock(&m_core->Lock, true);
        if (m_core->Running.load(std::memory_order_acquire)) return;
        m_core->Settings.OverwriteExisting = 0;
        // The receiver listens, and the point queue has its ring, before the first point
        // can be queued.
        if (!m_core->HasWriterThread()) StartThreads();
        m_core->Points.Reserve();
        m_core->Running.store(1, std::memory_order_release);
    }
    m_core->Started.Set();
    QueueTreeUpdate();
}

void CLogging::Stop(bool writeReceived) {
    m_core->StopRunning(writeReceived);
    QueueTreeUpdate();
}

void CLogging::StartThreads() { m_core->StartThreads(m_core); }

void CLogging::StopThreads() { m_core->StopThreads(); }

void CLogging::CopyFrom(CLogging& other) {
    if (&other == this) return;
    CSingleLock lock(&m_core->Lock, true);
    CopyObjectData(&other, this);
}

void CLogging::Serialize(CArchive& ar) {
    CSingleLock lock(&m_core->Lock, true);
    SLoggingSettings& s = m_core->Settings;
    if (ar.IsStoring()) {
        ar << uint32_t{8} << s.AlignMismatchEmpty << s.AlignThreshold << s.AutoSplit << s.DataFileSize
           << s.TableName << s.ExcelTime << s.FileName << s.IncludeAllTime << s.IncludeHeaders << s.LoggingMethod
           << m_core->Name << s.OverwriteExisting << s.RefreshRate << s.Reserved << s.Delimiter
           << s.LoggingAllValues << s.Snapshot << s.TimeSigFigs << s.TimeSigFigs << s.AutoStart
           << s.LogUnconverted << s.UseDateInFileName << s.RestartOnError << s.SQLCreateString
           << s.SQLDateString << s.SQLDoubleString << s.SQLInsertString << s.SQLTextString << s.CreateHeaderFile
           << s.TimeOffset;
        ar.WriteCount(static_cast<uint32_t>(m_core->Channels.size()));
        for (const auto& entry : m_core->Channels)
            ar.WriteObject(entry.get());
        return;
    }
    uint32_t version = 0;
    std::string name;
    ar >> version >> s.AlignMismatchEmpty >> s.AlignThreshold >> s.AutoSplit >> s.DataFileSize >> s.TableName >>
        s.ExcelTime >> s.FileName >> s.IncludeAllTime >> s.IncludeHeaders >> s.LoggingMethod >> name >>
        s.OverwriteExisting >> s.RefreshRate >> s.Reserved >> s.Delimiter >> s.LoggingAllValues >> s.Snapshot >>
        s.TimeSigFigs;
    SetName(name);
    if (version > 1) {
        int32_t copy = 0;
        ar >> copy;
    }
    if (version > 2) ar >> s.AutoStart;
    if (version > 3) ar >> s.LogUnconverted;
    if (version > 4) ar >> s.UseDateInFileName;
    if (version > 5) ar >> s.RestartOnError;
    if (version > 6)
        ar >> s.SQLCreateString >> s.SQLDateString >> s.SQLDoubleString >> s.SQLInsertString >> s.SQLTextString;
    if (!s.LoggingAllValues) s.IncludeAllTime = 0;
    if (version > 7) ar >> s.CreateHeaderFile >> s.TimeOffset;
    SyncFlags();

    std::vector<std::unique_ptr<CLoggingChannel>> channels;
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<CObject> object = ar.ReadNewObject(KV_RUNTIME_CLASS(CLoggingChannel));
        if (auto* entry = dynamic_cast<CLoggingChannel*>(object.get())) {
            object.release();
            channels.emplace_back(entry);
        }
    }
    m_core->Channels.swap(channels);
    m_core->NoteChannelsChanged();
}
