#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The telephony service: line devices that place and answer calls, play and speak into
// them, send touch tones and listen for spoken commands, and the text-to-speech engine
// modes. The program talks to it only through these classes; the simulated line device
// (platform/telephony_sim.h) stands behind them.
//
// Every member may be called from any thread. What a line or call reports comes back
// through the event sink, on the thread that caused it (a test's, or the caller's own
// when an operation completes at once); the sink hands it on and never calls back into
// the service from inside an event.

// One call on a line. Results of the operations are advisory: callers may ignore them.
class CTelephonyCall {
public:
    virtual ~CTelephonyCall() = default;
    virtual bool Answer() = 0;
    virtual bool PlayFile(const std::string& file) = 0;
    // Hangs up; the call stays an object until its holders release it.
    virtual void Drop() = 0;
    // Sends touch tones in the given tone mode.
    virtual bool GenerateDigits(const std::string& digits, int32_t mode) = 0;
    // Speaks the text into the call with the engine's current voice.
    virtual bool Speak(const std::string& text) = 0;
    // Spoken-command recognition: stop listening, the command list ("|" between the
    // commands), start listening. The flag is the listening mode.
    virtual bool StopListening(int32_t flag) = 0;
    virtual void SetCommandList(const std::string& commands) = 0;
    virtual bool StartListening(int32_t flag) = 0;
};

using TelephonyCallPtr = std::shared_ptr<CTelephonyCall>;

// One text-to-speech engine mode, in the engine's own words.
struct STtsMode {
    std::string productName;
    std::string manufacturerName;
    std::string modeGuid;
    std::string modeName;
    std::string language;
    std::string speaker;
    std::string styles;
    std::string names;
};

// What lines and calls report. The codes are the service's: a call state of 64 is busy,
// a speech completion of 2 is a finished text, a recognition of 38 is a command heard.
class CTelephonyEvents {
public:
    virtual ~CTelephonyEvents() = default;
    virtual void OnCallOffered(const TelephonyCallPtr& call, int32_t rings) = 0;
    virtual void OnDigitReceived(const TelephonyCallPtr& call, int32_t digit, int32_t mode,
                                 int32_t duration) = 0;
    virtual void OnConnected(const TelephonyCallPtr& call, int32_t reason) = 0;
    virtual void OnDebugText(const std::string& text) = 0;
    virtual void OnError(int32_t code, const std::string& text) = 0;
    virtual void OnDisconnected(const TelephonyCallPtr& call, int32_t reason) = 0;
    virtual void OnCallState(const TelephonyCallPtr& call, int32_t state) = 0;
    virtual void OnCallerId(const TelephonyCallPtr& call, const std::string& name,
                            const std::string& number) = 0;
    virtual void OnDigitsSent(const TelephonyCallPtr& call, int32_t result) = 0;
    virtual void OnPlaybackComplete(const TelephonyCallPtr& call) = 0;
    virtual void OnSpeakComplete(const TelephonyCallPtr& call, int32_t code) = 0;
    virtual void OnSpeechRecognized(const TelephonyCallPtr& call, int32_t code, const std::string& text) = 0;
};

// The call state that means the far end is busy, the speech completion that means a text
// was spoken to its end, and the recognition code of a command heard.
constexpr int32_t kCallStateBusy = 64;
constexpr int32_t kSpeakDone = 2;
constexpr int32_t kCommandRecognized = 38;
// The tone mode the program sends touch tones in.
constexpr int32_t kToneModeDtmf = 4;

class CTelephonyService {
public:
    virtual ~CTelephonyService() = default;

    // Starts the service and sends what it reports to the sink (held weakly: a sink that
    // is gone hears nothing). Answers whether it started.
    virtual bool Start(std::weak_ptr<CTelephonyEvents> sink) = 0;

    // The line devices' names, in the service's order.
    virtual std::vector<std::string> GetDeviceNames() = 0;
    // The sound devices a line device listens and speaks through.
    virtual void SetAudioInput(const std::string& device) = 0;
    virtual void SetAudioOutput(const std::string& device) = 0;
    // Opens the line device at the index; false when it cannot be opened.
    virtual bool OpenLine(size_t index) = 0;
    // The open line's handling mode (0: the program answers and drops calls itself).
    virtual void SetLineMode(int32_t mode) = 0;
    // Dials the number on the open line; the new call, or null when none could be placed
    // (the service reports why through the sink).
    virtual TelephonyCallPtr Dial(const std::string& number) = 0;

    // Text to speech: the voice by the mode name, the engine's own configuration page
    // ("Config TTS"), the engine modes, and a text spoken to the sound player.
    virtual void SetTtsEngine(const std::string& mode) = 0;
    virtual int32_t Configure(const std::string& page) = 0;
    virtual std::vector<STtsMode> GetTtsModes() = 0;
    virtual bool TestSpeech(const std::string& text) = 0;

    // The service's debug setting; the program sets 0 when it wants the debug texts.
    virtual void SetDebugLevel(int32_t level) = 0;
};
