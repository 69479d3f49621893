#include "sequences/sequence.h"

#include <memory>
#include <utility>

#include "core/alert.h"
#include "core/alert_queue.h"
#include "core/byte_string.h"
#include "core/clock.h"
#include "core/object_registry.h"
#include "core/scrambler.h"
#include "core/string_table.h"
#include "core/thread_services.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "sequences/sequence_list.h"
#include "sequences/sequence_status.h"
#include "sequences/sequence_windows.h"
#include "sequences/steps.h"

KV_IMPLEMENT_SERIAL(CSequence, CBroadcastable, VERSIONABLE_SCHEMA | 1)

namespace {

// "C1041 Internal error.  Document not found."
constexpr int kIdsDocumentNotFound = 8133;
// "%s - Error compiling sequence %s, Line Number %d"
constexpr int kIdsErrorCompiling = 8134;
// "C1042 Internal compiler error"
constexpr int kIdsInternalError = 8135;

// "C1035 Unable to start sequence thread"
constexpr int kIdsNoThread = 8125;
// "%s - Uncaught error in sequence %s"
constexpr int kIdsUncaught = 8126;
// "%s - Unable to run sequence %s"
constexpr int kIdsUnableToRun = 8127;
// "C1036 Unknown error in sequence %s.  Sequence stopped."
constexpr int kIdsUnknownError = 8128;
// "C1037 Major uncaught error.  Please save work under a different name and restart."
constexpr int kIdsMajorError = 8129;
// "C1119 Currently in Safe Mode, unable to start sequence"
constexpr int kIdsSafeMode = 8213;

// Status records go out at least this often while nothing changes.
constexpr double kStatusInterval = 0.25;
// How long Stop and StopRun wait for the run to end.
constexpr uint32_t kStopWaitMs = 1000;
// The archive version written.
constexpr int32_t kSequenceVersion = 5;

void SetCompileError(std::string* error, const std::string& message, const std::string& name, int line) {
    if (!error) return;
    *error = FormatStringResource(kIdsErrorCompiling, {message, name, line + 1});
}

bool IsBlank(const std::string& text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') return false;
    return true;
}

} // namespace

namespace {

// The read-only members the sequence's thread changes while scripts read them: read
// through handlers, so that each read takes the value as one piece.
int ReadRunning(CChannelSpecifier&, CValue& value, std::string&, void* owner, int isAssignment) {
    if (isAssignment) return 0;
    value.SetNumber(static_cast<CSequence*>(owner)->IsRunning());
    return 1;
}

int ReadCurrentLine(CChannelSpecifier&, CValue& value, std::string&, void* owner, int isAssignment) {
    if (isAssignment) return 0;
    value.SetNumber(static_cast<CSequence*>(owner)->GetCurrentLine());
    return 1;
}

int ReadCurrentFunction(CChannelSpecifier&, CValue& value, std::string&, void* owner, int isAssignment) {
    if (isAssignment) return 0;
    value.SetString(static_cast<CSequence*>(owner)->GetCurrentFunction());
    return 1;
}

std::string ReadScrambled(CArchive& ar, std::string_view key) {
    CByteString bytes;
    bytes.Serialize(ar);
    return UnscrambleText(bytes.GetSize() > 0 ? bytes.ToString() : std::string(), key);
}

} // namespace

namespace {
// Editor keys start at 1 and are never reused.
uint64_t NextEditorKey() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}
} // namespace

CSequence::CSequence() : m_nEditorKey(NextEditorKey()) {
    m_Run.running.store(0);
    m_Run.currentLine.store(-1);
    m_Run.debuggable = true;
    static const CExposerMembers members =
        CExposerMembers::Build(*this, [](CExposerMembers& t, CSequence& s) {
            t.AddFunction("Running", kNoMemberHelp, &ReadRunning, &s, 1, 0, 1, 1);
            t.AddFunction("CurrentLine", kNoMemberHelp, &ReadCurrentLine, &s, 1, 0, 1, 1);
            t.AddFunction("strCurrentSequence", kNoMemberHelp, &ReadCurrentFunction, &s, 1, 0, 1, 1);
            t.AddFunction("CurrentSequence", kNoMemberHelp, &ReadCurrentFunction, &s, 1, 0, 1, 0);
        });
    UseClassMembers(members);
}

CSequence::~CSequence() {
    // Its editor window goes first.
    if (m_bEditorOpen.load())
        if (CSequenceWindows* windows = GetSequenceWindows()) windows->CloseEditor(m_nEditorKey);
    // A run holds the sequence, so the thread is idle or gone: it leaves once woken.
    if (std::shared_ptr<SThreadState> state = m_pThreadState) {
        {
            std::lock_guard guard(state->mutex);
            state->alive = false;
        }
        WakeThreadToStop(state->thread);
    }
    if (CSequenceFunction* spare = m_pSpareFrame.exchange(nullptr)) GiveBackFrame(spare);
    DeleteAllObjects(m_MainSteps);
}

void CSequence::SetName(const std::string& name) {
    {
        CSingleLock lock(&m_Lock, true);
        CBroadcastable::SetName(name);
        m_nNameStamp.store(NewBindingGeneration(), std::memory_order_release);
    }
    if (auto* list = dynamic_cast<CSequenceList*>(GetTreeParent())) list->NoteNamesChanged();
}

void CSequence::OnFunctionListChanged() {
    m_nFunctionList.store(NewBindingGeneration(), std::memory_order_release);
    if (auto* list = dynamic_cast<CSequenceList*>(GetTreeParent())) list->NoteNamesChanged();
}

std::string CSequence::GetName() const {
    CSingleLock lock(const_cast<CSectionLock*>(&m_Lock), true);
    return CBroadcastable::GetName();
}

void CSequence::UpdateTreeItem() {
    if (m_bNoStatus) return;
    // Running under the debugger, running, stopped.
    const int32_t image = !IsRunning() ? 19 : GetDebugState() != 0 ? 16 : 8;
    PlaceNode(GetName(), image, GetTreeParent(), false);
}

// --- Its windows ------------------------------------------------------------------------

namespace {

// The name of the connection whose sequence list holds the sequence; false for a sequence
// of no listed connection (a working copy, an event's code).
bool FindConnectionName(const CTreeItem* parent, std::string& name) {
    const auto* list = dynamic_cast<const CSequenceList*>(parent);
    return list && list->GetConnectionName(name);
}

} // namespace

void CSequence::OpenView() {
    CSequenceWindows* windows = GetSequenceWindows();
    if (!windows) return;
    if (m_bEditorOpen.load() && windows->RaiseEditor(m_nEditorKey)) return;
    std::string connection;
    if (FindConnectionName(GetTreeParent(), connection)) windows->ShowSequenceView(connection, GetName());
}

void CSequence::ShowContextMenu(void* window, int x, int y) {
    CSequenceWindows* windows = GetSequenceWindows();
    const auto* list = dynamic_cast<const CSequenceList*>(GetTreeParent());
    std::string connection;
    if (!windows || !list || !list->IsLocalList() || !list->GetConnectionName(connection)) return;
    windows->ShowMenu(window, x, y, connection, GetName(), IsRunning() != 0);
}

void CSequence::OpenEditorWindow() {
    CSequenceWindows* windows = GetSequenceWindows();
    if (!windows) return;
    if (m_bEditorOpen.load()) {
        if (windows->RaiseEditor(m_nEditorKey)) return;
        m_bEditorOpen.store(false);
    }
    std::string connection;
    if (!FindConnectionName(GetTreeParent(), connection)) return;
    m_bEditorOpen.store(true);
    windows->OpenEditor(m_nEditorKey, connection, GetName());
}

void CSequence::ApplyOpenEditor() {
    if (!m_bEditorOpen.load()) return;
    if (CSequenceWindows* windows = GetSequenceWindows()) windows->ApplyEditor(m_nEditorKey);
}

// --- The archive form ---------------------------------------------------------------------
//
// Version 5: version, name and text (each scrambled under its own key), priority and
// auto-start flag. Older versions: 1 holds an old step list before the name and no text
// (the steps are turned into text); 2 the name and the text; 3 adds the priority; 4 the
// auto-start flag. Without the flag a sequence starts automatically when it is named
// "StartUp", exactly.

void CSequence::Serialize(CArchive& ar) {
    // Only the own lock: lists archive their sequences under their own lock, which comes
    // after the document lock; callers that need the document lock hold it already.
    CSingleLock lock(&m_Lock, true);
    if (ar.IsStoring()) {
        ar << kSequenceVersion;
        ar.WriteString(ScrambleText(GetName(), ScrambleKeys::kSequenceName));
        ar.WriteString(ScrambleText(m_strSource, ScrambleKeys::kSequenceText));
        ar << m_nPriority.load() << m_bAutoStart.load();
        return;
    }
    int32_t version = 0;
    ar >> version;
    std::string name;
    if (version <= 1) {
        SerializeObjectArray(ar, m_MainSteps);
        ConvertStepsToText();
        ar >> name;
    } else if (version >= 5) {
        name = ReadScrambled(ar, ScrambleKeys::kSequenceName);
        m_strSource = ReadScrambled(ar, ScrambleKeys::kSequenceText);
    } else {
        ar >> name >> m_strSource;
    }
    int32_t priority = kDefaultPriority;
    if (version >= 3) ar >> priority;
    m_nPriority.store(priority);
    int32_t autoStart = name == "StartUp" ? 1 : 0;
    if (version >= 4) ar >> autoStart;
    m_bAutoStart.store(autoStart);
    SetName(name);
    m_bCompiled = 0;
    ForgetReadyScript();
}

// --- The sequence's thread ----------------------------------------------------------------

std::shared_ptr<CSequence::SThreadState> CSequence::ThreadState() const {
    CSingleLock lock(const_cast<CSectionLock*>(&m_Lock), true);
    return m_pThreadState;
}

bool CSequence::HasThread() const {
    std::shared_ptr<SThreadState> state = ThreadState();
    if (!state) return false;
    std::lock_guard guard(state->mutex);
    return !state->exited;
}

std::shared_ptr<CWorkerThread> CSequence::GetThread() const {
    std::shared_ptr<SThreadState> state = ThreadState();
    return state ? state->thread.Get() : nullptr;
}

void CSequence::ClearDebugSequence() {
    CControlDoc* doc = nullptr;
    if (GetDocument(doc)) doc->ClearDebugSequence(GetName());
}

void CSequence::Start() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) {
        AlertMessageBox("Internal error, unable to start Sequence", "", 0);
        return;
    }
    // Safe mode is a flag of its own here: the document lock is not needed to read it, and
    // not taking it lets callers that hold a connection or list lock start a sequence.
    if (IsSafeMode()) {
        PostAlertFromResource(kIdsSafeMode);
        return;
    }
    CSingleLock lock(&m_Lock, true);
    std::shared_ptr<SThreadState> state = m_pThreadState;
    if (m_Run.running.load()) {
        if (state) WakeThreadToStop(state->thread);
        return;
    }
    m_nLastDebugState = m_Run.debugState.load() == 0 ? 1 : 0;
    m_bLastRunning = 0;
    m_Run.running.store(1);
    if (state) {
        // A thread that has not left its loop takes the start (an ended thread's loop
        // is revived before it leaves).
        std::lock_guard guard(state->mutex);
        if (!state->exited) {
            state->alive = true;
            state->changed.notify_all();
            WakeThreadToStop(state->thread);
            return;
        }
    }
    // The thread holds the sequence only while a run goes on; without a shared owner
    // nothing could keep it alive for a run, so no thread is made.
    const std::shared_ptr<CSequence> self = weak_from_this().lock();
    if (self) {
        state = std::make_shared<SThreadState>();
        try {
            std::shared_ptr<CWorkerThread> thread = CWorkerThread::Create(
                [weak = std::weak_ptr<CSequence>(self), state] { return ThreadMain(weak, state); },
                m_nPriority.load(), true, kScriptThreadStack);
            state->thread.Set(thread);
            thread->Resume();
            m_pThreadState = state;
            return;
        } catch (...) {
            // The handle held the thread, whose function holds the state: let both go.
            state->thread.Clear();
        }
    }
    PostAlertFromResource(kIdsNoThread);
    m_Run.running.store(0);
}

uint32_t CSequence::ThreadMain(std::weak_ptr<CSequence> weak, std::shared_ptr<SThreadState> state) {
    // Leaving is decided under the state's lock, where Start decides whether a thread
    // still takes its start: a start is never lost between the two.
    const auto leaveUnlessAlive = [&state] {
        std::lock_guard guard(state->mutex);
        if (state->alive) return false;
        state->exited = true;
        state->changed.notify_all();
        return true;
    };
    const auto leave = [&state] {
        std::lock_guard guard(state->mutex);
        state->alive = false;
        state->exited = true;
        state->changed.notify_all();
    };
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) {
        leave();
        return 2;
    }
    try {
        for (;;) {
            std::shared_ptr<CSequence> self;
            // Wait for a start, holding nothing of the sequence meanwhile.
            for (;;) {
                if (leaveUnlessAlive()) return 0;
                self = weak.lock();
                if (!self) {
                    leave();
                    return 0;
                }
                if (self->m_Run.running.load()) break;
                self.reset();
                SleepAlertable(kInfinite);
            }
            try {
                self->RunOnThread(*state);
            } catch (...) {
                PostAlert(FormatStringResource(kIdsUnknownError, {self->GetName()}));
                state->done.Set();
                // Under the sequence's lock, which Start holds while it decides.
                CSingleLock lock(&self->m_Lock, true);
                self->ClearRunState();
                leave();
                return 0;
            }
        }
    } catch (...) {
        PostAlertFromResource(kIdsMajorError);
    }
    leave();
    return 0;
}

void CSequence::RunOnThread(SThreadState& state) {
    state.done.Reset();
    SetCurrentThreadPriority(m_nPriority.load());
    const double start = GetClockTime();
    SendStatus();
    const std::string name = GetName();
    m_Run.currentFunction.Set(name);
    m_Run.currentLine.store(0);
    std::string error;
    CValue result;
    CSequenceFunction* frame = nullptr;
    if (PrepareFrame(nullptr, start, &m_Run, &result, &m_Static, name, frame, &error) && frame &&
        error.empty()) {
        std::string runError;
        frame->Execute(&runError);
        if (!runError.empty()) PostAlert(FormatStringResource(kIdsUncaught, {runError, name}));
    }
    if (!error.empty()) PostAlert(FormatStringResource(kIdsUnableToRun, {error, name}));
    m_Run.currentLine.store(-1);
    m_Run.currentFunction.Set("");
    ClearDebugSequence();
    m_Run.debugState.store(0);
    m_Run.running.store(0);
    SendStatus();
    state.done.Set();
}

void CSequence::ClearRunState() {
    m_Run.running.store(0);
    m_Run.currentLine.store(-1);
    m_Run.currentFunction.Set("");
    m_Run.debugState.store(0);
}

void CSequence::StopAndWait() {
    if (m_Run.running.load() != 1) return;
    std::shared_ptr<SThreadState> state;
    {
        CSingleLock lock(&m_Lock, true);
        m_bLastRunning = 1;
        m_nLastDebugState = 1;
        state = m_pThreadState;
    }
    m_Run.running.store(0);
    // Woken, a run paused in the debugger or waiting for a step's due time sees the cleared
    // flag at once.
    if (state) WakeThreadToStop(state->thread);
    m_Run.debugState.store(0);
    // A run that stops itself cannot see its own end: it ends after this step.
    if (state && !IsOwnThread(*state)) state->done.WaitAlertable(kStopWaitMs);
}

void CSequence::Stop() {
    StopAndWait();
    SendStatus();
    EndThread();
}

void CSequence::StopRun() {
    StopAndWait();
    SendStatus();
}

void CSequence::EndThread() {
    std::shared_ptr<SThreadState> state;
    {
        // Under the sequence's lock, as Start decides: a start either comes first (and is
        // ended here) or finds the thread told to leave and takes it back or makes a new one.
        CSingleLock lock(&m_Lock, true);
        m_Run.running.store(0);
        state = m_pThreadState;
        if (!state) return;
        std::lock_guard guard(state->mutex);
        state->alive = false;
    }
    ClearDebugSequence();
    if (IsOwnThread(*state)) return; // it leaves after this run
    const std::shared_ptr<CWorkerThread> thread = WakeThreadToStop(state->thread);
    if (!thread) return;
    // The wait ends when the thread leaves its loop, or when a start from another thread
    // has taken it back meanwhile. A thread that outlasts the grace is never killed: it
    // goes on alone, holding its sequence while its run lasts.
    CTemporaryLowPriority lowered;
    std::unique_lock lock(state->mutex);
    const auto deadline = StopThreadDeadline();
    if (state->changed.wait_until(lock, deadline, [&] { return state->exited || state->alive; })) return;
    lock.unlock();
    thread->MarkAbandoned();
    PostAlertText(FormatMessage("Sequence %s did not stop in time and was left running", GetName().c_str()),
                  0, 1);
}

bool CSequence::IsOwnThread(const SThreadState& state) {
    const std::shared_ptr<CWorkerThread> thread = state.thread.Get();
    return thread && thread->IsCurrentThread();
}

void CSequence::Resume() {
    m_Run.debugState.store(0);
    ClearDebugSequence();
    Start();
    SendStatus();
}

void CSequence::SetDebugState(int32_t state) {
    if (m_Run.debugState.load() == 0) return;
    m_Run.debugState.store(state);
    if (std::shared_ptr<SThreadState> threadState = ThreadState()) WakeThreadToStop(threadState->thread);
}

bool CSequence::SetMirrorState(int32_t running, int32_t debugState) {
    const bool changed = m_Run.running.exchange(running) != running;
    return (m_Run.debugState.exchange(debugState) != debugState) || changed;
}

int CSequence::PrepareFrame(CChannelSpecifier* arguments, double startTime, SRunControl* control, CValue* result,
                            CVariableList* statics, const std::string& name, CSequenceFunction*& frame,
                            std::string* error) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) {
        if (error) SetErrorTextFromResource(kIdsDocumentNotFound, *error);
        return 0;
    }
    // A compiled sequence and a frame that holds copies of this compilation: only the
    // sequence's own lock is needed. Otherwise the document lock comes first, as for any
    // compilation, and the frame takes new copies.
    CSequenceFunction* taken = nullptr;
    {
        CSingleLock lock(&m_Lock, true);
        taken = TakeReadyFrame(control);
    }
    if (!taken) {
        CSingleLock documentLock(&doc->GetConnectionList().GetLock(), true);
        CSingleLock lock(&m_Lock, true);
        if (!m_bCompiled) {
            std::string message;
            int line = 0;
            if (!CompileText(message, line, 0)) {
                SetCompileError(error, message, GetName(), line);
                return 0;
            }
        }
        taken = TakeFrame(m_nStepsGeneration);
        if (!m_bCompiled || taken->m_nStepsGeneration != m_nStepsGeneration) {
            taken->m_nStepsGeneration = 0;
            if (!CloneObjectArray(m_MainSteps, taken->m_Steps)) {
                GiveBackFrame(taken);
                SetCompileError(error, LoadStringResource(kIdsInternalError), GetName(), -1);
                return 0;
            }
            std::string message;
            const int failed = MatchAllBlocks(taken->m_Steps, message);
            if (failed >= 0) {
                const auto* step = dynamic_cast<const CStepBase*>(taken->m_Steps[static_cast<size_t>(failed)]);
                SetCompileError(error, message, GetName(), step ? step->m_nLine : 0);
                DeleteAllObjects(taken->m_Steps);
                GiveBackFrame(taken);
                return 0;
            }
            taken->m_arDeclared = m_arArguments;
            taken->m_nStepsGeneration = m_nStepsGeneration;
        }
        m_bCompiled = 1;
        StampCallName(taken);
        if (control) taken->PublishCallName(*control);
    }
    if (!StartFrame(taken, arguments, startTime, control, result, statics, name, error)) return 0;
    frame = taken;
    return 1;
}

CSequenceFunction* CSequence::TakeReadyFrame(SRunControl* control) {
    if (!m_bCompiled) return nullptr;
    CSequenceFunction* frame = m_pSpareFrame.exchange(nullptr, std::memory_order_acq_rel);
    if (frame && (frame->m_bOrphan.load() || frame->m_nStepsGeneration != m_nStepsGeneration)) {
        GiveBackFrame(frame);
        frame = nullptr;
    }
    if (!frame) {
        frame = TakeFrame(m_nStepsGeneration);
        if (frame->m_nStepsGeneration != m_nStepsGeneration) {
            GiveBackFrame(frame);
            return nullptr;
        }
    }
    StampCallName(frame);
    if (control) frame->PublishCallName(*control);
    return frame;
}

void CSequence::StampCallName(CSequenceFunction* frame) const {
    const uint64_t stamp = m_nNameStamp.load(std::memory_order_relaxed);
    if (frame->m_nCallNameStamp == stamp && stamp != 0) return;
    frame->m_strCallName = CBroadcastable::GetName();
    frame->m_nCallNameStamp = stamp;
    frame->m_callNamePlace = {};
}

bool CSequence::StartFrame(CSequenceFunction* frame, CChannelSpecifier* arguments, double startTime,
                           SRunControl* control, CValue* result, CVariableList* statics, const std::string& name,
                           std::string* error) {
    frame->m_pScope = nullptr;
    frame->SetSequence(this, weak_from_this().lock());
    if (frame->SetArguments(arguments, startTime, control, result, statics, name, error)) return true;
    GiveBackFrame(frame);
    return false;
}

bool CSequence::KeepSpareFrame(CSequenceFunction* frame) {
    CSequenceFunction* none = nullptr;
    return m_pSpareFrame.compare_exchange_strong(none, frame, std::memory_order_acq_rel);
}

int CSequence::CallSynchronous(const std::string& text, std::string* error, CVariableList* variables, CValue* result,
                               CDocExposer* scope, const std::string& runName) {
    {
        CSingleLock lock(&m_Lock, true);
        if (text != m_strSource) {
            m_strSource = text;
            m_bCompiled = 0;
            ForgetReadyScript();
        }
    }
    if (error) error->clear();
    if (IsBlank(text)) return 0;

    SRunControl control;
    CValue localResult;
    CSequenceFunction* frame = nullptr;
    if (!PrepareFrame(nullptr, GetClockTime(), &control, result ? result : &localResult, &m_Static, runName, frame,
                      error))
        return 0;
    frame->m_pScope = scope;
    if (variables) frame->GetPrivate().RefreshFrom(*variables);
    std::string runError;
    frame->Execute(&runError);
    if (runError.empty()) return 1;
    if (error) *error = runError;
    return 0;
}

namespace {

// A reference with a dotted member after the sequence's name.
bool NamesAMember(const CChannelSpecifier& reference) {
    const int32_t index = reference.GetSegmentIndex();
    return index >= 0 && static_cast<size_t>(index) < reference.GetSegmentCount();
}

} // namespace

int CSequence::CompileAndReport(CChannelSpecifier& reference, CValue& value, std::string& error,
                                const std::string& script, int firstLine, uint64_t scriptGeneration) {
    // A call of the script (no member after its name) takes its frame under the lock that
    // checks the text, when the text is compiled and a frame is at hand.
    const bool call = !NamesAMember(reference) && reference.GetCallFlag();
    auto* caller = call ? static_cast<SRunControl*>(reference.GetCallPointer(0)) : nullptr;
    CControlDoc* doc = nullptr;
    CSequenceFunction* frame = nullptr;
    std::string name;
    {
        CSingleLock lock(&m_Lock, true);
        if (script != m_strSource) {
            m_strSource = script;
            m_bCompiled = 0;
            ForgetReadyScript();
            std::string message;
            int line = 0;
            if (!CompileText(message, line, firstLine)) {
                error = FormatMessage("Compile error: %s, Line #%d", message.c_str(), line);
                return 0;
            }
            m_bCompiled = 1;
        }
        if (scriptGeneration != 0 && m_bCompiled) {
            m_nReadySteps.store(m_nStepsGeneration, std::memory_order_release);
            m_nReadyScript.store(scriptGeneration, std::memory_order_release);
        }
        if (call && GetDocument(doc)) {
            frame = TakeReadyFrame(caller);
            if (frame && !caller) name = CBroadcastable::GetName();
        }
    }
    if (frame) {
        if (!StartFrame(frame, &reference, GetClockTime(), caller, &value, &m_Static,
                        caller ? reference.GetFurtherText() : name, &error))
            return 0;
    } else if (!CallMember(reference, value, error, frame) || !frame) {
        return 0;
    }
    return RunCall(reference, frame, error);
}

int CSequence::CallCompiled(CChannelSpecifier& reference, CValue& value, std::string& error,
                            const std::string& script, int firstLine, uint64_t scriptGeneration,
                            SRunControl* caller, const std::string& callerName, SNumberCall* numberCall) {
    // The other roads fill the value as a call for a value does, from empty.
    const auto compileAndReport = [&] {
        if (numberCall) {
            numberCall->returned = SNumberCall::kValue;
            value.Clear();
            value.SetPointerScope(nullptr);
            value.SetAddCount(0);
        }
        return CompileAndReport(reference, value, error, script, firstLine, scriptGeneration);
    };
    CControlDoc* doc = nullptr;
    if (scriptGeneration == 0 || m_nReadyScript.load(std::memory_order_acquire) != scriptGeneration ||
        NamesAMember(reference) || !reference.GetCallFlag() || !GetDocument(doc))
        return compileAndReport();
    // The frame the call site kept, else the spare frame, when it holds copies of the
    // compilation of that text and the sequence's present name: a compilation that begins
    // meanwhile finds the call begun before it.
    CSequenceFunction** const kept = numberCall ? numberCall->keptFrame : nullptr;
    CSequenceFunction* frame = kept ? std::exchange(*kept, nullptr) : nullptr;
    if (!frame) frame = m_pSpareFrame.exchange(nullptr, std::memory_order_acq_rel);
    if (!frame || frame->m_bOrphan.load() ||
        frame->m_nStepsGeneration != m_nReadySteps.load(std::memory_order_acquire) ||
        frame->m_nCallNameStamp != m_nNameStamp.load(std::memory_order_acquire)) {
        if (frame) GiveBackFrame(frame);
        return compileAndReport();
    }
    if (numberCall) return frame->RunForNumber(*this, reference, *caller, value, callerName, error, *numberCall, kept);
    frame->PublishCallName(*caller);
    if (!StartFrame(frame, &reference, GetClockTime(), caller, &value, &m_Static, callerName, &error)) return 0;
    return RunCall(reference, frame, error);
}

int CSequence::RunCall(CChannelSpecifier& reference, CSequenceFunction* frame, std::string& error) {
    auto* scope = reference.GetOwnerObject();
    if (!scope) scope = AsScope(reference.GetContextObject());
    frame->m_pScope = scope ? scope : this;
    return frame->ExecuteCall(error) ? 1 : 0;
}

int CSequence::CallMember(CChannelSpecifier& reference, CValue& value, std::string& error,
                          CSequenceFunction*& frame) {
    if (NamesAMember(reference)) {
        // A dotted member after the sequence's name: one of its script functions, else a
        // member of the sequence.
        std::string member;
        reference.GetNextSegment(member);
        uint64_t id = 0;
        if (!member.empty() && FindScriptFunctionId(member, id))
            return CObjectRegistry::GetValue(id, reference, value, error);
        const int32_t index = reference.GetSegmentIndex();
        reference.SetSegmentIndex(index > 0 ? index - 1 : 0);
        return CExposer::GetMember(reference, value, error);
    }
    if (reference.GetCallFlag()) {
        std::string prepareError;
        auto* caller = static_cast<SRunControl*>(reference.GetCallPointer(0));
        int prepared = 0;
        if (caller) {
            prepared = PrepareFrame(&reference, GetClockTime(), caller, &value, &m_Static, reference.GetFurtherText(),
                                    frame, &prepareError);
        } else {
            prepared = PrepareFrame(&reference, GetClockTime(), nullptr, &value, &m_Static, GetName(), frame,
                                    &prepareError);
        }
        if (!prepareError.empty()) error = prepareError;
        return prepared && prepareError.empty() ? 1 : 0;
    }
    value.SetNumber(m_Run.running.load() ? 0 : -1);
    return 1;
}

int CSequence::PrepareEventFrame(CVariableList* variables, CSequenceFunction*& frame, CValue* result) {
    std::string ignored;
    CSequenceFunction* prepared = nullptr;
    if (!PrepareFrame(nullptr, GetClockTime(), nullptr, result, &m_Static, GetName(), prepared, &ignored))
        return 0;
    if (variables) prepared->GetPrivate().RefreshFrom(*variables);
    frame = prepared;
    return 1;
}

void CSequence::SendStatus(bool always) {
    CControlDoc* doc = nullptr;
    if (m_bNoStatus || !GetDocument(doc)) return;
    const int32_t running = m_Run.running.load();
    const int32_t state = m_Run.debugState.load();
    const double now = GetClockTime();
    std::unique_ptr<CSequenceStatus> status;
    {
        CSingleLock lock(&m_Lock, true);
        if (!always && running == m_bLastRunning && state == m_nLastDebugState &&
            now - m_dLastStatusTime <= kStatusInterval)
            return;
        m_bLastRunning = running;
        m_nLastDebugState = state;
        m_dLastStatusTime = now;
        status = std::make_unique<CSequenceStatus>();
        status->m_strSequenceName = GetName();
        status->m_bSequenceRunning = running;
        status->m_nSequenceDebugState = state;
    }
    QueueTreeUpdate();
    doc->GetBroadcaster().Send(std::move(status), 0);
}

int StartSequenceOnConnection(CConnection& connection, const std::string& name) {
    CSingleLock lock(&connection.GetLock(), true);
    return connection.GetSequenceList().StartSequence(name, &connection);
}

int StopSequenceOnConnection(CConnection& connection, const std::string& name) {
    CSingleLock lock(&connection.GetLock(), true);
    return connection.GetSequenceList().StopSequence(name, &connection);
}

int ExecuteCodeString(const std::string& text, std::string* error, CDocExposer* scope) {
    CSequence temporary;
    temporary.SetNoStatus(1);
    return temporary.CallSynchronous(text, error, nullptr, nullptr, scope, "");
}
