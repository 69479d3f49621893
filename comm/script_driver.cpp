/*
 * Runs the scripts of a scripted protocol or device: event scripts, one script per I/O type, and
 * named functions. EnsureLoaded runs OnLoad and Unload runs OnUnload; the other calls do not load
 * the driver themselves. RunRequest runs a type's script and stores what it returns as a data
 * record, RunTrafficEvent hands text to OnReceive or OnSend, and CallFunction compiles a function
 * when needed and runs it. Requests, functions, loading and each traffic direction are locked
 * separately. The kind decides which events can be named, what the sequences are called and how a
 * failed event counts.
 */
#include "comm/script_driver.h"

#include "channels/data_store.h"
#include "channels/raw_data.h"
#include "core/alert.h"
#include "core/clock.h"
#include "core/string_ops.h"
#include "expr/channel_specifier.h"
#include "platform/archive.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"
#include "sequences/sequence_function.h"

namespace {

constexpr uint32_t kScriptsVersion = 2;
// The order must match the event constants: FindEvent returns an index into this table, which then
// selects the script and its lock.
constexpr const char* kEventNames[CScriptDriver::kEventCount] = {"OnLoad", "OnUnload", "OnReceive", "OnSend"};

// The request variables, made once so that setting them allocates no names.
struct SRequestNames {
    const std::string deviceNumber{"DeviceNumber"}, channel{"Channel"}, specifier{"Specifier"},
        setToValue{"SetToValue"}, originalValue{"OriginalValue"}, channelName{"ChannelName"},
        strSetToValue{"strSetToValue"}, strOriginalValue{"strOriginalValue"}, strIn{"strIn"}, strOut{"strOut"};
};
const SRequestNames& Names() {
    static const SRequestNames names;
    return names;
}

std::shared_ptr<CSequence> MakeSequence(const std::string& name) {
    auto sequence = std::make_shared<CSequence>();
    sequence->SetNoStatus(1);
    // With an empty name the sequence keeps the one it was constructed with.
    if (!name.empty()) sequence->SetName(name);
    return sequence;
}

void StoreTexts(CArchive& ar, const std::vector<std::string>& texts) {
    ar.WriteCount(static_cast<uint32_t>(texts.size()));
    for (const std::string& text : texts)
        ar.WriteString(text);
}

std::vector<std::string> LoadTexts(CArchive& ar) {
    std::vector<std::string> texts;
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i)
        texts.push_back(ar.ReadString());
    return texts;
}

} // namespace

CScriptDriver::CScriptDriver(EKind kind, CVariableList& requestVariables)
    : m_kind(kind), m_requestVariables(requestVariables), m_receiveVariables(std::make_unique<CVariableList>()),
      m_sendVariables(std::make_unique<CVariableList>()) {
    const SRequestNames& names = Names();
    // Numbers are declared with 0 as the third argument and texts, below, with 1; RunRequest must
    // set each name with the matching text flag.
    for (const std::string* name : {&names.deviceNumber, &names.channel, &names.setToValue, &names.originalValue})
        m_requestVariables.DeclareVariable(*name, 0, 0, 0);
    for (const std::string* name : {&names.specifier, &names.channelName, &names.strSetToValue,
                                    &names.strOriginalValue})
        m_requestVariables.DeclareVariable(*name, 0, 1, 0);
    m_receiveVariables->DeclareVariable(names.strIn, 0, 1, 0);
    m_sendVariables->DeclareVariable(names.strOut, 0, 1, 0);
    // The event sequences are made once and kept; Serialize later replaces only the texts.
    for (SEventScript& event : m_events)
        event.sequence = MakeSequence({});
}

CScriptDriver::~CScriptDriver() {
    std::lock_guard lock(m_eventLock);
    m_ioTypeSequences.clear();
    m_functionSequences.clear();
}

// --- Contents ----------------------------------------------------------------------------

void CScriptDriver::AddIOTypeScript(const std::string& typeName, const std::string& script) {
    const std::string runName = m_kind == EKind::kProtocol ? typeName : std::string();
    // Script, sequence and run name share one index, so they are appended under a single hold of
    // the lock.
    std::lock_guard lock(m_requestLock);
    m_ioTypeScripts.push_back(script);
    m_ioTypeSequences.push_back(MakeSequence(runName));
    m_ioTypeRunNames.push_back(runName);
}

void CScriptDriver::AddFunction(const std::string& name, const std::string& text, uint8_t isPrivate) {
    // A device's function sequence keeps its own (empty) name.
    auto sequence = MakeSequence(m_kind == EKind::kProtocol ? name : std::string());
    std::lock_guard lock(m_functionLock);
    m_functions.push_back({name, text, isPrivate});
    m_functionSequences.push_back(std::move(sequence));
}

// The caller must hold m_functionLock. The first match wins, so a function added again under the
// same name is never reached by name.
int CScriptDriver::FindFunction(const std::string& name) const {
    for (size_t i = 0; i < m_functions.size(); ++i)
        if (IsSameName(m_functions[i].name, name)) return static_cast<int>(i);
    return -1;
}

bool CScriptDriver::SetFunctionText(const std::string& name, const std::string& text) {
    std::lock_guard lock(m_functionLock);
    const int index = FindFunction(name);
    if (index < 0) return false;
    // The sequence is left alone: the next CallFunction sees that the text differs from the
    // sequence's source and compiles it then.
    m_functions[static_cast<size_t>(index)].text = text;
    return true;
}

bool CScriptDriver::SetIOTypeScript(size_t index, const std::string& script) {
    std::lock_guard lock(m_requestLock);
    if (index >= m_ioTypeScripts.size()) return false;
    // RunRequest holds this lock while a script runs, so an edit from another thread waits for
    // that request and takes effect with the next one.
    m_ioTypeScripts[index] = script;
    return true;
}

bool CScriptDriver::SetFunction(size_t index, const std::string& text, uint8_t isPrivate) {
    std::lock_guard lock(m_functionLock);
    if (index >= m_functions.size()) return false;
    m_functions[index].text = text;
    m_functions[index].isPrivate = isPrivate;
    return true;
}

int CScriptDriver::FindEvent(const std::string& name) const {
    // A device knows only the events before kOnReceive. For other names SetEventText returns false
    // and GetEventText gives an empty text.
    const int count = m_kind == EKind::kProtocol ? kEventCount : kOnReceive;
    for (int i = 0; i < count; ++i)
        if (IsSameName(name, kEventNames[i])) return i;
    return -1;
}

std::recursive_mutex& CScriptDriver::LockOf(int event) const {
    // Receiving and sending have their own locks, so a long OnReceive does not hold up OnSend, and
    // neither holds up loading. OnLoad and OnUnload share one, which keeps them from overlapping.
    switch (event) {
    case kOnReceive: return m_receiveLock;
    case kOnSend: return m_sendLock;
    default: return m_eventLock;
    }
}

bool CScriptDriver::SetEventText(const std::string& event, const std::string& text) {
    const int index = FindEvent(event);
    if (index < 0) return false;
    std::lock_guard lock(LockOf(index));
    m_events[index].text = text;
    return true;
}

std::string CScriptDriver::GetEventText(const std::string& event) const {
    const int index = FindEvent(event);
    if (index < 0) return {};
    std::lock_guard lock(LockOf(index));
    return m_events[index].text;
}

std::vector<std::string> CScriptDriver::GetIOTypeScripts() const {
    std::lock_guard lock(m_requestLock);
    return m_ioTypeScripts;
}

std::vector<SScriptFunction> CScriptDriver::GetFunctions() const {
    std::lock_guard lock(m_functionLock);
    return m_functions;
}

void CScriptDriver::AppendPublicFunctionNames(std::vector<std::string>& list) const {
    std::lock_guard lock(m_functionLock);
    for (const SScriptFunction& function : m_functions)
        if (!function.isPrivate) list.push_back(function.name);
}

std::string CScriptDriver::GetFilePath() const {
    std::lock_guard lock(m_functionLock);
    return m_strFilePath;
}

void CScriptDriver::SetFilePath(const std::string& path) {
    std::lock_guard lock(m_functionLock);
    m_strFilePath = path;
}

int32_t CScriptDriver::IsLoaded() const {
    std::lock_guard lock(m_eventLock);
    return m_bLoaded;
}

// --- Events ------------------------------------------------------------------------------

bool CScriptDriver::RunEvent(int event, CVariableList* variables, CDocExposer* owner) {
    // The caller must hold the event's lock, because text and sequence are used here without
    // taking it. An empty text counts as success, so a driver without OnLoad still becomes loaded.
    SEventScript& script = m_events[event];
    if (script.text.empty()) return true;
    std::string error;
    script.sequence->CallSynchronous(script.text, &error, variables, nullptr, owner, {});
    if (error.empty()) return true;
    PostAlert(error);
    return false;
}

void CScriptDriver::EnsureLoaded(CDocExposer* owner) {
    // The usual path takes no lock. The acquire pairs with the release store below, so a thread
    // that sees the flag also sees what OnLoad did.
    if (m_bReady.load(std::memory_order_acquire)) return;
    std::lock_guard lock(m_eventLock);
    // A script of OnLoad that comes back here on the same thread finds the flag set.
    if (m_bLoaded) return;
    // Set before the script runs to stop recursion, while m_bReady is set only afterwards: other
    // threads fail the quick test and wait at the lock until OnLoad has finished.
    m_bLoaded = 1;
    // A protocol counts as loaded even when its OnLoad fails; only a device goes back to unloaded.
    if (!RunEvent(kOnLoad, nullptr, owner) && m_kind == EKind::kDevice) {
        m_bLoaded = 0; // tried again (and reported again) at the next use
        return;
    }
    m_bReady.store(true, std::memory_order_release);
}

void CScriptDriver::Unload(CDocExposer* owner) {
    std::lock_guard lock(m_eventLock);
    if (!m_bLoaded) return;
    // Dropped first, so that other threads go to the lock in EnsureLoaded and wait for OnUnload
    // instead of running on. After a successful unload they find m_bLoaded at 0 and run OnLoad
    // again.
    m_bReady.store(false, std::memory_order_release);
    if (m_kind == EKind::kProtocol) {
        // Unloaded whatever OnUnload gives; the flag drops once it has run, so that the
        // script's own member lookups (which reach EnsureLoaded) do not load again.
        RunEvent(kOnUnload, nullptr, owner);
        m_bLoaded = 0;
        return;
    }
    if (RunEvent(kOnUnload, nullptr, owner)) {
        m_bLoaded = 0;
        return;
    }
    // A device whose OnUnload failed still counts as loaded: the next shut-down runs
    // OnUnload again.
    m_bReady.store(true, std::memory_order_release);
}

void CScriptDriver::RunTrafficEvent(EEvent event, const std::string& text, CDocExposer* owner) {
    // Only these two events have a variable list and a value to pass the text in.
    if (event != kOnReceive && event != kOnSend) return;
    const bool receive = event == kOnReceive;
    std::lock_guard lock(LockOf(event));
    // Tested before the variable is set, so traffic costs little when there is no script, and
    // under the lock, because the text can be edited meanwhile.
    if (m_events[event].text.empty()) return;
    // Each direction has its own value and list under its own lock, so both scripts can run at the
    // same time.
    CValue& value = m_trafficValue[receive ? 0 : 1];
    value.SetString(text);
    CVariableList& variables = receive ? *m_receiveVariables : *m_sendVariables;
    variables.SetVariableByName(receive ? Names().strIn : Names().strOut, value, nullptr, 1);
    RunEvent(event, &variables, owner);
}

// --- Requests ----------------------------------------------------------------------------

void CScriptDriver::SetRequestVariable(const std::string& name, const CValue& value, bool text) {
    // As an assignment converts and stamps, done on the reused scratch value, so that a
    // warm request copies into the variable's storage without allocating.
    if (value.GetRows() == 0) {
        // A value without rows has nothing to convert or stamp and is stored as it is.
        m_requestVariables.StoreVariableValue(name, value);
        return;
    }
    CValue& scratch = text ? m_requestTextScratch : m_requestNumberScratch;
    // Working on a copy leaves the input unchanged, which matters because RunRequest passes the
    // same setpoint twice, first as numbers and then as text.
    scratch.Copy(value);
    // A value with handles is stored without conversion and without a new time.
    if (!scratch.HasHandles()) {
        if (text)
            scratch.NumbersToStrings();
        else
            scratch.StringsToNumbers();
        // Only a single value is stamped now; an array keeps the times it came with.
        if (scratch.IsSingleValue()) scratch.StampTimes();
    }
    m_requestVariables.StoreVariableValue(name, scratch);
}

void CScriptDriver::RunRequest(size_t index, CDocExposer* owner, int32_t deviceId, uint32_t deviceNumber,
                               int32_t ioType, uint32_t channel, const CValue* setValue, const CValue* original,
                               const std::string& specifier, const std::string& channelName) {
    // These locals carry the script's outcome out of the locked block, so that reporting its error
    // and storing its record happen without the request lock.
    std::string error;
    bool store = false;
    bool isText = false;
    double number = 0;
    std::string text;
    {
        std::lock_guard lock(m_requestLock);
        // A protocol ignores an index beyond the scripts silently, while a device reports it.
        if (index >= m_ioTypeScripts.size()) {
            // A table entry without a script.
            if (m_kind == EKind::kDevice) PostAlert("I/O Type not found");
            return;
        }
        // Each scratch value keeps one kind, so a warm request reuses its storage.
        const SRequestNames& names = Names();
        m_requestNumber.SetNumber(deviceNumber);
        SetRequestVariable(names.deviceNumber, m_requestNumber, false);
        m_requestNumber.SetNumber(channel);
        SetRequestVariable(names.channel, m_requestNumber, false);
        m_requestText.SetString(specifier);
        SetRequestVariable(names.specifier, m_requestText, true);
        m_requestText.SetString(channelName);
        SetRequestVariable(names.channelName, m_requestText, true);
        // A missing setpoint or original value is set as the empty value, not skipped; otherwise
        // the script would see what the previous request left in the variable.
        const CValue& toSet = setValue ? *setValue : m_requestEmpty;
        SetRequestVariable(names.setToValue, toSet, false);
        SetRequestVariable(names.strSetToValue, toSet, true);
        const CValue& before = original ? *original : m_requestEmpty;
        SetRequestVariable(names.originalValue, before, false);
        SetRequestVariable(names.strOriginalValue, before, true);

        CValue& result = m_requestResult;
        // The result is reused between requests. Without clearing it, a script that returns
        // nothing would have the previous request's value stored again.
        result.Clear();
        m_ioTypeSequences[index]->CallSynchronous(m_ioTypeScripts[index], &m_requestError, &m_requestVariables,
                                                  &result, owner, m_ioTypeRunNames[index]);
        if (!m_requestError.empty()) {
            error = m_requestError;
        } else if (result.GetNumRowsCols() != 0) {
            // Reached only without an error, so a failed script stores nothing even if it had set
            // a result.
            store = true;
            isText = result.IsString();
            if (isText)
                text = result.GetString();
            else
                number = result.GetNumber();
        }
    }
    if (!error.empty()) {
        PostAlert(error);
        return;
    }
    if (!store) return; // a script that only writes returns nothing
    auto record = std::make_unique<CRawData>();
    record->SetDeviceId(deviceId);
    // The time is taken after the script has finished, not when the request came in.
    record->SetTime(GetClockTime());
    // If the script for device number 3, channel 7 returned 21.5, the record gets that number
    // under 3, the I/O type and 7; a returned text goes in as a string.
    if (isText)
        record->AddString(deviceNumber, ioType, channel, text);
    else
        record->AddValue(deviceNumber, ioType, channel, number);
    // The record is released to the store, so nothing here frees it afterwards.
    StoreDataStore(record.release(), 0);
}

// --- Functions ---------------------------------------------------------------------------

CScriptDriver::ECall CScriptDriver::CallFunction(CChannelSpecifier& spec, CValue& value, std::string& error,
                                                 CDocExposer* owner, int& answer) {
    // Stays 0 on the early exits and becomes 1 only after a run without error.
    answer = 0;
    std::shared_ptr<CSequence> sequence;
    std::string changedText;
    bool changed = false;
    {
        std::lock_guard lock(m_functionLock);
        if (m_functions.empty()) return ECall::kNoFunction;
        // A name that is no function leaves the specifier where it was, for the caller to
        // resolve elsewhere.
        const int32_t position = spec.GetSegmentIndex();
        std::string name;
        spec.GetNextSegment(name);
        const int index = FindFunction(name);
        if (index < 0) {
            spec.SetSegmentIndex(position);
            return ECall::kNoFunction;
        }
        const SScriptFunction& function = m_functions[static_cast<size_t>(index)];
        // The shared pointer keeps the sequence alive after the lock is released, even if
        // Serialize replaces the list during the call.
        sequence = m_functionSequences[static_cast<size_t>(index)];
        // A text that failed to compile is compiled (and reported) again at every call.
        CSingleLock sequenceLock(&sequence->GetLock(), true);
        // The order of locks is m_functionLock, then the sequence's. The text is copied only when
        // it must be compiled, and compiling waits until m_functionLock is free, so other
        // functions stay callable meanwhile.
        if (function.text != sequence->GetSource() || !sequence->GetCompiled()) {
            changedText = function.text; // only when edited or not compiled
            changed = true;
        }
    }
    if (changed) {
        CSingleLock sequenceLock(&sequence->GetLock(), true);
        // Tested again because another thread may have compiled the same text between the two
        // holds of the sequence's lock.
        if (changedText != sequence->GetSource() || !sequence->GetCompiled()) {
            sequence->SetSource(changedText);
            // Cleared before compiling, so a failure leaves the sequence marked as not compiled
            // and the next call tries again.
            sequence->SetCompiled(0);
            std::string message;
            int line = 0;
            if (!sequence->CompileText(message, line, 0)) {
                error = FormatMessage("Compile error: %s, Line #%d", message.c_str(), line);
                return ECall::kFailed;
            }
            sequence->SetCompiled(1);
        }
    }
    CSequenceFunction* frame = nullptr;
    answer = sequence->CallMember(spec, value, error, frame);
    // Without a frame there is nothing to execute; the caller gets the answer and error that
    // CallMember left.
    if (!frame) return ECall::kNoFrame;
    // Set before Execute, so that the function's body runs with the owner as its scope.
    frame->m_pScope = owner;
    std::string runError;
    frame->Execute(&runError);
    if (runError.empty()) {
        answer = 1;
        return ECall::kDone;
    }
    error = runError;
    return ECall::kFailed;
}

// --- Archive -----------------------------------------------------------------------------

void CScriptDriver::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kScriptsVersion;
        // Of the events only OnLoad and OnUnload are archived; loading leaves the texts of
        // OnReceive and OnSend as they were.
        ar.WriteString(GetEventText(kEventNames[kOnLoad]));
        ar.WriteString(GetEventText(kEventNames[kOnUnload]));
        StoreTexts(ar, GetIOTypeScripts());
        // One copy serves the three lists below, so their counts agree even if a function is added
        // while storing.
        const std::vector<SScriptFunction> functions = GetFunctions();
        ar.WriteCount(static_cast<uint32_t>(functions.size()));
        for (const SScriptFunction& function : functions)
            ar.WriteString(function.name);
        ar.WriteCount(static_cast<uint32_t>(functions.size()));
        for (const SScriptFunction& function : functions)
            ar.WriteString(function.text);
        ar.WriteCount(static_cast<uint32_t>(functions.size()));
        for (const SScriptFunction& function : functions)
            ar << function.isPrivate;
        return;
    }
    uint32_t version = 0;
    ar >> version;
    // Everything is read into locals before any lock is taken, so an exception from the archive
    // leaves the present scripts and functions in place.
    std::string onLoad = ar.ReadString();
    std::string onUnload = ar.ReadString();
    std::vector<std::string> scripts = LoadTexts(ar);
    std::vector<SScriptFunction> functions;
    // A version 1 block ends after the I/O type scripts and gives a driver without functions.
    if (version >= 2) {
        const std::vector<std::string> names = LoadTexts(ar);
        const std::vector<std::string> texts = LoadTexts(ar);
        const uint32_t flagCount = ar.ReadCount();
        // One byte per flag is asked of the archive before a vector of the stored count is
        // allocated.
        ar.Require(flagCount);
        std::vector<uint8_t> flags(flagCount);
        for (uint8_t& flag : flags)
            ar >> flag;
        // The names decide the count; a shorter text or flag list leaves empty texts and
        // public functions.
        functions.resize(names.size());
        // With three names, two texts and one flag, the third function gets an empty text, and the
        // second and third are public.
        for (size_t i = 0; i < names.size(); ++i)
            functions[i] = {names[i], i < texts.size() ? texts[i] : std::string(),
                            static_cast<uint8_t>(i < flags.size() ? flags[i] : 0)};
    }
    {
        std::lock_guard lock(m_eventLock);
        m_events[kOnLoad].text = std::move(onLoad);
        m_events[kOnUnload].text = std::move(onUnload);
        // The new OnLoad runs at the next EnsureLoaded; the OnUnload of the replaced contents is
        // not run here.
        m_bLoaded = 0;
        m_bReady.store(false, std::memory_order_release);
    }
    {
        // Each script and function needs its own sequence before it can run.
        std::lock_guard lock(m_requestLock);
        m_ioTypeScripts = std::move(scripts);
        m_ioTypeSequences.clear();
        for (size_t i = 0; i < m_ioTypeScripts.size(); ++i)
            m_ioTypeSequences.push_back(MakeSequence({}));
        // The archive holds no type names, so loaded scripts run under an empty name for both
        // kinds.
        m_ioTypeRunNames.assign(m_ioTypeScripts.size(), std::string());
    }
    std::lock_guard lock(m_functionLock);
    m_functionSequences.clear();
    for (const SScriptFunction& function : functions)
        m_functionSequences.push_back(MakeSequence(m_kind == EKind::kProtocol ? function.name : std::string()));
    // Moved last, because the loop above still reads the names from the local list.
    m_functions = std::move(functions);
}
