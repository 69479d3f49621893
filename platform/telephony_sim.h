#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound_player.h"
#include "platform/telephony.h"
#include "platform/telephony_speech.h"

// The simulated line device: the telephony service the program uses, deterministic and
// driven by its owner (tests, or nothing at all in a plain run). It has the named devices,
// opens them, dials, and keeps a log of every service call and, per call, of every call
// operation. Speaking synthesises the text with the speech engine into the call's
// recorded audio and then reports completion with the code 2; a test speech plays through
// the sound player. Everything else that a line or call reports (offers and rings, digits,
// caller ids, states, disconnects, recognised commands, completions, debug texts and
// errors) happens when the owner says so, on the owner's thread.
//
// Made with std::make_shared (calls reach their line through it). Any thread; the line's
// lock and each call's lock guard their own records and are never held while an event is
// reported.

struct STelephonySimOptions {
    std::vector<std::string> devices{"Hi-Phone Device"};
    // The engine modes' voices; the speech engine's own when not given.
    std::optional<std::vector<SSpeechVoice>> voices;
    // The player of test speech; the program-wide one when null.
    std::shared_ptr<CSoundPlayer> player;
};

class CSimulatedTelephony;

class CSimulatedCall : public CTelephonyCall, public std::enable_shared_from_this<CSimulatedCall> {
public:
    CSimulatedCall(std::weak_ptr<CSimulatedTelephony> line, std::string number);

    bool Answer() override;
    bool PlayFile(const std::string& file) override;
    void Drop() override;
    bool GenerateDigits(const std::string& digits, int32_t mode) override;
    bool Speak(const std::string& text) override;
    bool StopListening(int32_t flag) override;
    void SetCommandList(const std::string& commands) override;
    bool StartListening(int32_t flag) override;

    // The number dialled, or the caller's number of an offered call.
    const std::string& Number() const { return m_number; }
    // Each operation as "Name(arguments)", in order.
    std::vector<std::string> Log() const;
    // Everything spoken into the call, one clip after the other.
    SSoundClip Audio() const;
    bool IsDropped() const;

private:
    // Appends to the log; false (nothing logged) once the call is dropped or disconnected.
    bool Record(const std::string& line);
    friend class CSimulatedTelephony;

    const std::weak_ptr<CSimulatedTelephony> m_line;
    const std::string m_number;
    mutable std::mutex m_lock; // guards the fields below
    std::vector<std::string> m_log;
    SSoundClip m_audio;
    bool m_ended = false; // dropped, or disconnected by the far end
};

class CSimulatedTelephony : public CTelephonyService,
                            public std::enable_shared_from_this<CSimulatedTelephony> {
public:
    // The error codes it reports.
    static constexpr int32_t kErrorLineNotOpen = 1;
    static constexpr int32_t kErrorSpeech = 2;
    static constexpr int32_t kErrorUnknownMode = 3;

    explicit CSimulatedTelephony(STelephonySimOptions options = {});

    // --- The service ---------------------------------------------------------------------
    bool Start(std::weak_ptr<CTelephonyEvents> sink) override;
    std::vector<std::string> GetDeviceNames() override;
    void SetAudioInput(const std::string& device) override;
    void SetAudioOutput(const std::string& device) override;
    bool OpenLine(size_t index) override;
    void SetLineMode(int32_t mode) override;
    TelephonyCallPtr Dial(const std::string& number) override;
    void SetTtsEngine(const std::string& mode) override;
    int32_t Configure(const std::string& page) override;
    std::vector<STtsMode> GetTtsModes() override;
    bool TestSpeech(const std::string& text) override;
    void SetDebugLevel(int32_t level) override;

    // --- What the owner drives ---------------------------------------------------------
    // A call from that number, reported by the rings that follow.
    std::shared_ptr<CSimulatedCall> MakeIncomingCall(const std::string& number);
    void Ring(const TelephonyCallPtr& call, int32_t rings);
    void ReceiveDigit(const TelephonyCallPtr& call, int32_t digit);
    void ReportConnected(const TelephonyCallPtr& call);
    void ReportCallerId(const TelephonyCallPtr& call, const std::string& name, const std::string& number);
    void ReportCallState(const TelephonyCallPtr& call, int32_t state);
    // The far end hangs up.
    void Disconnect(const TelephonyCallPtr& call);
    void RecognizeCommand(const TelephonyCallPtr& call, int32_t code, const std::string& text);
    void CompleteDigits(const TelephonyCallPtr& call);
    void CompletePlayback(const TelephonyCallPtr& call);
    void ReportSpeakComplete(const TelephonyCallPtr& call, int32_t code);
    void ReportDebugText(const std::string& text);
    void ReportError(int32_t code, const std::string& text);
    // The next OpenLine fails.
    void FailNextOpen();

    // Each service call as "Name(arguments)", in order.
    std::vector<std::string> Log() const;
    // Every call dialled, in order.
    std::vector<std::shared_ptr<CSimulatedCall>> DialledCalls() const;

private:
    friend class CSimulatedCall;
    void Record(const std::string& line);
    // The sink while the service is started and the sink lives; null otherwise.
    std::shared_ptr<CTelephonyEvents> Sink() const;
    // The voice of the current engine mode; empty for the engine's default.
    std::string CurrentVoice() const;
    const std::vector<SSpeechVoice>& Voices();

    const STelephonySimOptions m_options;
    mutable std::mutex m_lock; // guards the fields below
    std::weak_ptr<CTelephonyEvents> m_sink;
    bool m_started = false;
    std::optional<size_t> m_openLine;
    bool m_failNextOpen = false;
    std::string m_voice;
    std::optional<std::vector<SSpeechVoice>> m_voices; // read from the engine on first use
    std::vector<std::string> m_log;
    std::vector<std::shared_ptr<CSimulatedCall>> m_dialled;
};
