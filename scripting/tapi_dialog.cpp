/*
 * Carries out telephone work for scripts through a telephony service. A call operation travels as
 * a member pointer with its text through Queue to the GUI thread, where its Run method acts on the
 * service or on m_call under m_lock. Reports of the service take the same way through HandOver,
 * and most end in RunScriptEvent, which runs the script named after the event. Listing and speech
 * engine operations stay on the calling thread and first pass EnsureStarted. Dialing and answering
 * set m_call, dropping and a disconnect report empty it.
 */
#include "scripting/tapi_dialog.h"

#include <utility>
#include <vector>

#include "core/alert.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "core/string_table.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/value.h"
#include "platform/telephony_sim.h"
#include "platform/thread.h"
#include "scripting/class_table.h"
#include "scripting/user_object.h"

namespace {

// "T1000: TAPI error: unable to open line"
constexpr int kIdsCannotOpenLine = 60966;
// "T1001: TAPI error: unable to find specified TAPI device"
constexpr int kIdsNoSuchDevice = 60967;
// "T1002: TAPI error: not currently in call.  Unable to perform action."
constexpr int kIdsNotInCall = 60968;

const char kUnableToStart[] = "Unable to initialize TAPI, delay and retry...";
// The device whose sound goes through the handset's own sound device.
const char kHandsetDevice[] = "Hi-Phone Device";
const char kHandsetAudio[] = "Hi-Phone Desktop USB";
const char kConfigPage[] = "Config TTS";
// The listening mode of the recognition calls around a new command list.
constexpr int32_t kListenFlag = 1;

// Indexed by EEvent, so the order here must follow the enumeration: kDigit is 3 and picks
// "TapiDTMF". A name out of place would run another event's script.
const char* const kEventNames[] = {
    "TapiAnswer", "TapiConnect",          "TapiDisconnect",       "TapiDTMF",          "TapiCallerID",
    "TapiBusy",   "TapiGenerateComplete", "TapiPlaybackComplete", "TapiSpeakComplete", "TapiSpeechRecognized",
};

std::mutex g_dialogLock; // guards g_dialog
std::shared_ptr<CTapiDialog> g_dialog;

} // namespace

CTapiDialog::CTapiDialog(std::shared_ptr<CTelephonyService> service, uint32_t startWaitMs)
    : m_service(std::move(service)), m_startWaitMs(startWaitMs) {}

CTapiDialog::~CTapiDialog() = default;

// --- Starting -------------------------------------------------------------------------------

void CTapiDialog::StartLocked() {
    if (m_isStarted.load()) return;
    // The service gets a weak pointer: the dialog owns the service, and a shared one kept there
    // would hold both alive for good.
    m_service->Start(weak_from_this());
    m_isStarted.store(true);
    m_startedEvent.Set();
}

// On another thread the start is queued and waited for. A timeout does not take the start out of
// the queue, so a script that tries again later can succeed.
bool CTapiDialog::EnsureStarted() {
    if (m_isStarted.load()) return true;
    // The GUI thread cannot wait here: the queued start would need that same thread to run it, and
    // the wait would end in the timeout.
    if (IsGuiThread()) {
        std::lock_guard guard(m_lock);
        StartLocked();
        return true;
    }
    HandOver([](CTapiDialog& self) {
        std::lock_guard guard(self.m_lock);
        self.StartLocked();
    });
    if (m_startedEvent.Wait(m_startWaitMs)) return true;
    PostAlert(kUnableToStart);
    return false;
}

// The queued call captures a shared pointer, so the dialog stays alive until the handler has run,
// even when SetTapiDialog replaces it meanwhile.
void CTapiDialog::HandOver(std::function<void(CTapiDialog&)> handler) {
    QueueMainThreadCall([self = shared_from_this(), handler = std::move(handler)] { handler(*self); });
}

int CTapiDialog::Queue(Operation operation, std::string text) {
    HandOver([operation, text = std::move(text)](CTapiDialog& self) {
        {
            std::lock_guard guard(self.m_lock);
            self.StartLocked();
        }
        (self.*operation)(text);
    });
    // The 1 means queued, not done: a failure such as an unknown device shows up later as an
    // alert.
    return 1;
}

// --- The queued operations ------------------------------------------------------------------

int CTapiDialog::Init(const std::string& device) {
    return Queue(&CTapiDialog::RunInit, device);
}
int CTapiDialog::Dial(const std::string& number) {
    return Queue(&CTapiDialog::RunDial, number);
}
int CTapiDialog::Drop() {
    return Queue(&CTapiDialog::RunDrop, {});
}
int CTapiDialog::Speak(const std::string& text) {
    return Queue(&CTapiDialog::RunSpeak, text);
}
int CTapiDialog::GenerateDTMF(const std::string& digits) {
    return Queue(&CTapiDialog::RunGenerateDTMF, digits);
}
int CTapiDialog::PlayFile(const std::string& file) {
    return Queue(&CTapiDialog::RunPlayFile, file);
}
int CTapiDialog::SetVoiceCommands(const std::string& commands) {
    return Queue(&CTapiDialog::RunSetVoiceCommands, commands);
}

void CTapiDialog::RunInit(const std::string& device) {
    std::lock_guard guard(m_lock);
    if (device == kHandsetDevice) {
        m_service->SetAudioInput(kHandsetAudio);
        m_service->SetAudioOutput(kHandsetAudio);
    }
    // Device names compare exactly, letter case included.
    const std::vector<std::string> names = m_service->GetDeviceNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != device) continue;
        m_deviceIndex = static_cast<int32_t>(i);
        m_deviceName = device;
        if (m_service->OpenLine(i))
            m_service->SetLineMode(0);
        else
            PostAlertFromResource(kIdsCannotOpenLine);
        return;
    }
    PostAlertFromResource(kIdsNoSuchDevice);
}

void CTapiDialog::RunDial(const std::string& number) {
    // The line is used only under the lock; what the service reports while it dials is
    // handed over, never run here, so holding it cannot block a report.
    std::lock_guard guard(m_lock);
    // The member is emptied before the old call is dropped, so m_call does not point to a finished
    // call while the service dials the new one.
    if (TelephonyCallPtr previous = std::exchange(m_call, nullptr)) previous->Drop();
    m_call = m_service->Dial(number);
}

// The lock stays held through the whole operation, so the call cannot be replaced while it is in
// use. A missing call is reported by an alert, since the script that queued the operation already
// has its answer.
void CTapiDialog::WithCall(const std::function<void(CTelephonyCall&)>& operation) {
    std::lock_guard guard(m_lock);
    if (!m_call) {
        PostAlertFromResource(kIdsNotInCall);
        return;
    }
    operation(*m_call);
}

// Does its own check instead of using WithCall, which hands out the call but not m_call, and that
// has to be emptied here so that later operations find no call.
void CTapiDialog::RunDrop(const std::string&) {
    std::lock_guard guard(m_lock);
    if (!m_call) {
        PostAlertFromResource(kIdsNotInCall);
        return;
    }
    m_call->Drop();
    m_call.reset();
}

void CTapiDialog::RunSpeak(const std::string& text) {
    WithCall([&](CTelephonyCall& call) { call.Speak(text); });
}

void CTapiDialog::RunGenerateDTMF(const std::string& digits) {
    WithCall([&](CTelephonyCall& call) { call.GenerateDigits(digits, kToneModeDtmf); });
}

void CTapiDialog::RunPlayFile(const std::string& file) {
    WithCall([&](CTelephonyCall& call) { call.PlayFile(file); });
}

// Listening is stopped while the command list changes and started again with the same flag, so
// that it begins anew with the new list.
void CTapiDialog::RunSetVoiceCommands(const std::string& commands) {
    WithCall([&](CTelephonyCall& call) {
        call.StopListening(kListenFlag);
        call.SetCommandList(commands);
        call.StartListening(kListenFlag);
    });
}

// --- The calling thread's operations ---------------------------------------------------------

int CTapiDialog::GetDeviceList(CValue& result, std::string&) {
    if (!EnsureStarted()) return 0;
    const std::vector<std::string> names = m_service->GetDeviceNames();
    result.SetFromStringArray(names, static_cast<uint32_t>(names.size()), 1, 1);
    return 1;
}

// Turns the list of modes into a script object of parallel arrays: row 2 of "ModeName" and row 2
// of "Speaker" belong to the same mode, and "Count" tells how many rows there are.
int CTapiDialog::GetTTSEngineModes(CValue& result, std::string& error) {
    if (!EnsureStarted()) return 0;
    const std::vector<STtsMode> modes = m_service->GetTtsModes();
    CObjectRegistry* registry = CObjectRegistry::Get();
    if (!registry) return SetErrorText("no object registry", error);

    auto* object = new CUserObject;
    const uint64_t id = registry->RegisterObject(object);
    registry->AddRef(id); // held while it is filled
    EnterObjectOfNoClass(id);
    CValue member;
    member.SetNumber(static_cast<double>(modes.size()));
    object->DeclareAndSetMember("Count", member);
    const std::pair<const char*, std::string STtsMode::*> fields[] = {
        {"ProductName", &STtsMode::productName}, {"ManufacturerName", &STtsMode::manufacturerName},
        {"ModeGUID", &STtsMode::modeGuid},       {"ModeName", &STtsMode::modeName},
        {"Language", &STtsMode::language},       {"Speaker", &STtsMode::speaker},
        {"Styles", &STtsMode::styles},           {"Names", &STtsMode::names},
    };
    for (const auto& [name, field] : fields) {
        std::vector<std::string> texts;
        texts.reserve(modes.size());
        for (const STtsMode& mode : modes)
            texts.push_back(mode.*field);
        member.Clear();
        member.SetFromStringArray(texts, static_cast<uint32_t>(texts.size()), 1, 1);
        object->DeclareAndSetMember(name, member);
    }
    // The handle goes into the result before the reference taken above is released; the other way
    // round the object could lose its last holder in between.
    result.SetObjectHandle(id);
    registry->Release(id);
    return 1;
}

int CTapiDialog::SetTTSEngine(const std::string& mode) {
    if (!EnsureStarted()) return 0;
    m_service->SetTtsEngine(mode);
    return 1;
}

int CTapiDialog::TestSpeech(const std::string& text) {
    if (!EnsureStarted()) return 0;
    m_service->TestSpeech(text);
    return 1;
}

void CTapiDialog::EnableDebug() {
    m_debug.store(true);
    m_service->SetDebugLevel(0);
}

int32_t CTapiDialog::Config() {
    return m_service->Configure(kConfigPage);
}

// --- What the service reports -----------------------------------------------------------------

void CTapiDialog::OnCallOffered(const TelephonyCallPtr& call, int32_t rings) {
    HandOver([call, rings](CTapiDialog& self) { self.AnswerOffered(call, rings); });
}

void CTapiDialog::AnswerOffered(const TelephonyCallPtr& call, int32_t rings) {
    m_rings = rings;
    // With a threshold of 2, the report of ring 1 ends here and that of ring 2 answers. The
    // threshold is read when the report is handled, so a change made while it waited in the queue
    // counts.
    if (rings < m_answerThreshold.load()) return;
    {
        std::lock_guard guard(m_lock);
        // A different call in progress gives way to the new one; the same call reported again is
        // kept.
        if (m_call && m_call != call) m_call->Drop();
        m_call = call;
        if (call) call->Answer();
    }
    RunScriptEvent(kAnswer);
}

void CTapiDialog::OnDigitReceived(const TelephonyCallPtr&, int32_t digit, int32_t, int32_t) {
    HandOver([digit](CTapiDialog& self) {
        self.m_lastDigit = digit;
        // The digit arrives as a character code: 53 becomes "5". The text starts as one blank and
        // stays one character long.
        self.m_digitText[0] = static_cast<char>(digit);
        self.RunScriptEvent(kDigit, "Key", self.m_digitText);
    });
}

void CTapiDialog::OnConnected(const TelephonyCallPtr&, int32_t) {
    HandOver([](CTapiDialog& self) { self.RunScriptEvent(kConnect); });
}

void CTapiDialog::OnDebugText(const std::string& text) {
    HandOver([text](CTapiDialog& self) {
        if (self.m_debug.load()) PostAlert("TAPI DEBUG: " + text + "\n");
    });
}

void CTapiDialog::OnError(int32_t, const std::string& text) {
    HandOver([text](CTapiDialog&) { PostAlert("TAPI Error: " + text + "\n"); });
}

void CTapiDialog::OnDisconnected(const TelephonyCallPtr& call, int32_t) {
    HandOver([call](CTapiDialog& self) {
        {
            // Released, not dropped: the far end has gone. A late report of a call that
            // is no longer current leaves the current one alone.
            std::lock_guard guard(self.m_lock);
            // A report that names no call clears whichever call is current.
            if (!call || self.m_call == call) self.m_call.reset();
        }
        self.RunScriptEvent(kDisconnect);
    });
}

void CTapiDialog::OnCallState(const TelephonyCallPtr&, int32_t state) {
    if (state != kCallStateBusy) return;
    HandOver([](CTapiDialog& self) { self.RunScriptEvent(kBusy); });
}

void CTapiDialog::OnCallerId(const TelephonyCallPtr&, const std::string&, const std::string& number) {
    HandOver([number](CTapiDialog& self) { self.RunScriptEvent(kCallerId, "Number", number); });
}

void CTapiDialog::OnDigitsSent(const TelephonyCallPtr&, int32_t) {
    HandOver([](CTapiDialog& self) { self.RunScriptEvent(kGenerateComplete); });
}

void CTapiDialog::OnPlaybackComplete(const TelephonyCallPtr&) {
    HandOver([](CTapiDialog& self) { self.RunScriptEvent(kPlaybackComplete); });
}

void CTapiDialog::OnSpeakComplete(const TelephonyCallPtr&, int32_t code) {
    if (code != kSpeakDone) return;
    HandOver([](CTapiDialog& self) { self.RunScriptEvent(kSpeakComplete); });
}

void CTapiDialog::OnSpeechRecognized(const TelephonyCallPtr&, int32_t code, const std::string& text) {
    if (code != kCommandRecognized) return;
    HandOver([text](CTapiDialog& self) { self.RunScriptEvent(kSpeechRecognized, "Command", text); });
}

// Finds the event's script by its name in the document's connection list and runs it with the
// event's table. Without a document the event is lost; nothing keeps it for later.
void CTapiDialog::RunScriptEvent(EEvent event, const char* variable, const std::string& text) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    // Each event keeps its own table for the rest of the run; it owns its variables, so
    // it outlives any object registry.
    std::unique_ptr<CVariableList>& table = m_eventTables[event];
    if (!table) table = std::make_unique<CVariableList>(CVariableList::kOwnVariables);
    if (variable) {
        // Declared as text and not persistent before each run, then given the new text, so the
        // script reads the value of this event and not the last one's.
        table->DeclareVariable(variable, 0, 1, 0);
        CValue value;
        value.SetString(text);
        table->SetVariableByName(variable, value, nullptr, 0);
    }
    CValue result;
    doc->GetConnectionList().RunEvent(kEventNames[event], table.get(), &result);
}

// --- The program's object -----------------------------------------------------------------------

std::shared_ptr<CTapiDialog> GetTapiDialog() {
    // The lock covers both the test and the making, so two first callers get the same dialog.
    std::lock_guard guard(g_dialogLock);
    if (!g_dialog) g_dialog = std::make_shared<CTapiDialog>(std::make_shared<CSimulatedTelephony>());
    return g_dialog;
}

void SetTapiDialog(std::shared_ptr<CTapiDialog> dialog) {
    std::lock_guard guard(g_dialogLock);
    g_dialog = std::move(dialog);
}
