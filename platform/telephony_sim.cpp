/*
 * Simulates a telephone line in memory: operations are logged as text, speech is synthesized into
 * clips, and events reach the sink when the owner triggers them or an operation reports at once.
 * CSimulatedTelephony holds the state of the line; each CSimulatedCall keeps its own log and audio
 * and refers back to the line weakly. Line and call have separate locks, and the code releases
 * them before it calls the sink. Events need an earlier Start, and Dial gives a call only after a
 * successful OpenLine.
 */
#include "platform/telephony_sim.h"

#include <utility>

namespace {

std::string Join(const std::string& first, const std::string& second) {
    return first + "," + second;
}

} // namespace

// --- A call ----------------------------------------------------------------------------------

CSimulatedCall::CSimulatedCall(std::weak_ptr<CSimulatedTelephony> line, std::string number)
    : m_line(std::move(line)), m_number(std::move(number)) {}

// Once the call has ended nothing is logged and the answer is false; this is how the operations
// built on it fail after Drop or Disconnect.
bool CSimulatedCall::Record(const std::string& line) {
    std::lock_guard guard(m_lock);
    if (m_ended) return false;
    m_log.push_back(line);
    return true;
}

bool CSimulatedCall::Answer() {
    return Record("Answer()");
}

// Only logs the request; the end of the playback is reported when the owner calls
// CompletePlayback.
bool CSimulatedCall::PlayFile(const std::string& file) {
    return Record("PlayFile(" + file + ")");
}

// Bypasses Record, so a hang-up is logged even on an ended call, and a second Drop adds a second
// line. The sink is not told; OnDisconnected comes from Disconnect.
void CSimulatedCall::Drop() {
    std::lock_guard guard(m_lock);
    m_log.push_back("Drop()");
    m_ended = true;
}

// Digits "12" in mode 4 are logged as "GenerateDigits(12,4)". OnDigitsSent follows only when the
// owner calls CompleteDigits.
bool CSimulatedCall::GenerateDigits(const std::string& digits, int32_t mode) {
    return Record("GenerateDigits(" + Join(digits, std::to_string(mode)) + ")");
}

// Logs first, then synthesizes with no lock held, then appends the audio. A failure after the
// first step therefore leaves the text in the log although the answer is false.
bool CSimulatedCall::Speak(const std::string& text) {
    if (!Record("Speak(" + text + ")")) return false;
    // The call does not keep the line alive; this pointer holds it until the method returns.
    const std::shared_ptr<CSimulatedTelephony> line = m_line.lock();
    if (!line) return false;
    SSoundClip clip;
    if (!SynthesizeSpeech(line->CurrentVoice(), text, clip)) {
        line->ReportError(CSimulatedTelephony::kErrorSpeech, "speech synthesis failed");
        return false;
    }
    {
        std::lock_guard guard(m_lock);
        m_audio.sampleRate = clip.sampleRate;
        m_audio.samples.insert(m_audio.samples.end(), clip.samples.begin(), clip.samples.end());
    }
    // Reported before Speak returns and after the lock is released, so the sink can already read
    // the new sound through Audio. shared_from_this needs the call to be owned by a shared_ptr, as
    // Dial and MakeIncomingCall create it.
    line->ReportSpeakComplete(std::static_pointer_cast<CTelephonyCall>(shared_from_this()), kSpeakDone);
    return true;
}

bool CSimulatedCall::StopListening(int32_t flag) {
    return Record("StopListening(" + std::to_string(flag) + ")");
}

void CSimulatedCall::SetCommandList(const std::string& commands) {
    Record("SetCommandList(" + commands + ")");
}

bool CSimulatedCall::StartListening(int32_t flag) {
    return Record("StartListening(" + std::to_string(flag) + ")");
}

std::vector<std::string> CSimulatedCall::Log() const {
    std::lock_guard guard(m_lock);
    return m_log;
}

SSoundClip CSimulatedCall::Audio() const {
    std::lock_guard guard(m_lock);
    return m_audio;
}

// Also true after Disconnect, not just after Drop.
bool CSimulatedCall::IsDropped() const {
    std::lock_guard guard(m_lock);
    return m_ended;
}

// --- The line device: the service --------------------------------------------------------------

CSimulatedTelephony::CSimulatedTelephony(STelephonySimOptions options)
    : m_options(std::move(options)), m_voices(m_options.voices) {}

void CSimulatedTelephony::Record(const std::string& line) {
    std::lock_guard guard(m_lock);
    m_log.push_back(line);
}

// Null before Start and once the sink is gone, so each caller tests the result. The returned
// pointer keeps the sink alive during the event, and m_lock is free again by then.
std::shared_ptr<CTelephonyEvents> CSimulatedTelephony::Sink() const {
    std::lock_guard guard(m_lock);
    return m_started ? m_sink.lock() : nullptr;
}

bool CSimulatedTelephony::Start(std::weak_ptr<CTelephonyEvents> sink) {
    std::lock_guard guard(m_lock);
    m_log.push_back("Start()");
    // A second Start replaces the sink; later events go to the new one alone.
    m_sink = std::move(sink);
    m_started = true;
    return true;
}

// Neither locks nor logs; code that changed m_options after construction would need a lock here
// too.
std::vector<std::string> CSimulatedTelephony::GetDeviceNames() {
    return m_options.devices;
}

void CSimulatedTelephony::SetAudioInput(const std::string& device) {
    Record("SetAudioInput(" + device + ")");
}

void CSimulatedTelephony::SetAudioOutput(const std::string& device) {
    Record("SetAudioOutput(" + device + ")");
}

bool CSimulatedTelephony::OpenLine(size_t index) {
    std::lock_guard guard(m_lock);
    m_log.push_back("OpenLine(" + std::to_string(index) + ")");
    // The exchange stands first, so a forced failure is used up even when the index is out of
    // range as well. With two devices, index 2 fails, and a line opened earlier stays open.
    if (std::exchange(m_failNextOpen, false) || index >= m_options.devices.size()) return false;
    m_openLine = index;
    return true;
}

void CSimulatedTelephony::SetLineMode(int32_t mode) {
    Record("SetLineMode(" + std::to_string(mode) + ")");
}

TelephonyCallPtr CSimulatedTelephony::Dial(const std::string& number) {
    std::shared_ptr<CSimulatedCall> call;
    {
        std::lock_guard guard(m_lock);
        m_log.push_back("Dial(" + number + ")");
        if (m_openLine) {
            call = std::make_shared<CSimulatedCall>(weak_from_this(), number);
            // The list shares ownership, so a dialled call outlives its caller's pointer; the
            // call's weak reference back avoids a cycle.
            m_dialled.push_back(call);
        }
    }
    // Sink takes m_lock itself, so the report waits until the block above has released it.
    if (!call) ReportError(kErrorLineNotOpen, "line not open");
    return call;
}

// Voices from the options are used as given; otherwise the engine's list is fetched at first need
// and kept. The reference leads into m_voices, so it may be used only under the lock.
const std::vector<SSpeechVoice>& CSimulatedTelephony::Voices() {
    // Called with m_lock held; the engine is asked once.
    if (!m_voices) m_voices = ListSpeechVoices();
    return *m_voices;
}

// The name must match exactly, and the first match wins. An unknown mode leaves the current voice
// in place and reports kErrorUnknownMode.
void CSimulatedTelephony::SetTtsEngine(const std::string& mode) {
    bool found = false;
    {
        std::lock_guard guard(m_lock);
        m_log.push_back("SetTtsEngine(" + mode + ")");
        for (const SSpeechVoice& voice : Voices()) {
            if (voice.name != mode) continue;
            m_voice = voice.name;
            found = true;
            break;
        }
    }
    if (!found) ReportError(kErrorUnknownMode, "no speech engine mode " + mode);
}

// Returns a copy, so that synthesis can run without m_lock.
std::string CSimulatedTelephony::CurrentVoice() const {
    std::lock_guard guard(m_lock);
    return m_voice;
}

int32_t CSimulatedTelephony::Configure(const std::string& page) {
    Record("Configure(" + page + ")");
    return 0;
}

std::vector<STtsMode> CSimulatedTelephony::GetTtsModes() {
    std::lock_guard guard(m_lock);
    std::vector<STtsMode> modes;
    for (const SSpeechVoice& voice : Voices()) {
        STtsMode mode;
        mode.productName = "espeak-ng";
        mode.manufacturerName = "espeak-ng";
        mode.modeGuid = voice.identifier;
        // SetTtsEngine compares against this same name, so a listed modeName can be passed back to
        // it.
        mode.modeName = voice.name;
        mode.language = voice.language;
        mode.speaker = voice.name;
        mode.styles = voice.gender;
        mode.names = voice.name;
        modes.push_back(std::move(mode));
    }
    return modes;
}

// Unlike Speak on a call, this goes to a sound player and sends no event; a failure shows only in
// the result. Play returns at the end of the clip, so the caller waits that long, without m_lock
// held.
bool CSimulatedTelephony::TestSpeech(const std::string& text) {
    Record("TestSpeech(" + text + ")");
    SSoundClip clip;
    if (!SynthesizeSpeech(CurrentVoice(), text, clip)) return false;
    const std::shared_ptr<CSoundPlayer> player = m_options.player ? m_options.player : GetSoundPlayer();
    return player->Play(clip);
}

void CSimulatedTelephony::SetDebugLevel(int32_t level) {
    Record("SetDebugLevel(" + std::to_string(level) + ")");
}

// --- The line device: what the owner drives ------------------------------------------------------

std::shared_ptr<CSimulatedCall> CSimulatedTelephony::MakeIncomingCall(const std::string& number) {
    // The call is neither kept nor announced here: the caller must hold it and pass it to Ring.
    return std::make_shared<CSimulatedCall>(weak_from_this(), number);
}

// Like the other event methods below, this writes nothing to the log and sends nothing without a
// started line and a living sink.
void CSimulatedTelephony::Ring(const TelephonyCallPtr& call, int32_t rings) {
    if (auto sink = Sink()) sink->OnCallOffered(call, rings);
}

void CSimulatedTelephony::ReceiveDigit(const TelephonyCallPtr& call, int32_t digit) {
    if (auto sink = Sink()) sink->OnDigitReceived(call, digit, kToneModeDtmf, 0);
}

void CSimulatedTelephony::ReportConnected(const TelephonyCallPtr& call) {
    if (auto sink = Sink()) sink->OnConnected(call, 0);
}

void CSimulatedTelephony::ReportCallerId(const TelephonyCallPtr& call, const std::string& name,
                                         const std::string& number) {
    if (auto sink = Sink()) sink->OnCallerId(call, name, number);
}

void CSimulatedTelephony::ReportCallState(const TelephonyCallPtr& call, int32_t state) {
    if (auto sink = Sink()) sink->OnCallState(call, state);
}

void CSimulatedTelephony::Disconnect(const TelephonyCallPtr& call) {
    // A null pointer or another kind of call fails the cast and is just passed to the sink. A
    // simulated call is marked ended before the event, even when no sink listens, so the sink
    // already finds its operations refused.
    if (auto* simulated = dynamic_cast<CSimulatedCall*>(call.get())) {
        std::lock_guard guard(simulated->m_lock);
        simulated->m_ended = true;
    }
    if (auto sink = Sink()) sink->OnDisconnected(call, 0);
}

void CSimulatedTelephony::RecognizeCommand(const TelephonyCallPtr& call, int32_t code,
                                           const std::string& text) {
    // The code is passed through unchanged, so the owner can also report results other than
    // kCommandRecognized.
    if (auto sink = Sink()) sink->OnSpeechRecognized(call, code, text);
}

void CSimulatedTelephony::CompleteDigits(const TelephonyCallPtr& call) {
    if (auto sink = Sink()) sink->OnDigitsSent(call, 0);
}

void CSimulatedTelephony::CompletePlayback(const TelephonyCallPtr& call) {
    if (auto sink = Sink()) sink->OnPlaybackComplete(call);
}

void CSimulatedTelephony::ReportSpeakComplete(const TelephonyCallPtr& call, int32_t code) {
    if (auto sink = Sink()) sink->OnSpeakComplete(call, code);
}

void CSimulatedTelephony::ReportDebugText(const std::string& text) {
    if (auto sink = Sink()) sink->OnDebugText(text);
}

void CSimulatedTelephony::ReportError(int32_t code, const std::string& text) {
    if (auto sink = Sink()) sink->OnError(code, text);
}

void CSimulatedTelephony::FailNextOpen() {
    std::lock_guard guard(m_lock);
    // Holds for one attempt: the next OpenLine clears it.
    m_failNextOpen = true;
}

std::vector<std::string> CSimulatedTelephony::Log() const {
    std::lock_guard guard(m_lock);
    return m_log;
}

std::vector<std::shared_ptr<CSimulatedCall>> CSimulatedTelephony::DialledCalls() const {
    std::lock_guard guard(m_lock);
    // The list is a copy but the calls are the live ones, in dialling order and with ended ones
    // included.
    return m_dialled;
}
