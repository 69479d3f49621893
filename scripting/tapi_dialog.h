#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/event.h"
#include "platform/telephony.h"
#include "scripting/variable_list.h"

class CValue;

// The telephony object: places and answers calls, plays and speaks into them, sends touch
// tones, listens for spoken commands and lists the text-to-speech engine modes through the
// telephony service, for the script namespace "TAPI". One lives for the whole run
// (GetTapiDialog); it has no window.
//
// Threads. The object starts the service on the GUI thread, on first need: a calling-thread
// operation on another thread queues the start there and waits for it on an event for a
// bounded time (2.5 s), then fails with an alert. The call operations (Init, Dial, Drop,
// Speak, GenerateDTMF, PlayFile, SetVoiceCommands) are queued to the GUI thread with their
// own copy of their text and answer success at once. What the service reports is handed to
// the GUI thread too, and runs the Local connection's sequence or function of the event's
// name ("TapiAnswer" ...), each event with its own variable table.
//
// Locks. m_lock guards the start, the current call and the opened device; it is never held
// while a script event runs or while the object waits for the start. The answer threshold
// and the debug flag are atomics; the digit and ring records are the GUI thread's alone.
class CTapiDialog : public CTelephonyEvents, public std::enable_shared_from_this<CTapiDialog> {
public:
    // How long a calling thread waits for the GUI thread to start the service.
    static constexpr uint32_t kStartWaitMs = 2500;

    // Made with std::make_shared (queued work and the service's reports hold it).
    explicit CTapiDialog(std::shared_ptr<CTelephonyService> service, uint32_t startWaitMs = kStartWaitMs);
    ~CTapiDialog() override;
    CTapiDialog(const CTapiDialog&) = delete;
    CTapiDialog& operator=(const CTapiDialog&) = delete;

    // --- Queued to the GUI thread; always 1 ----------------------------------------------
    int Init(const std::string& device);
    int Dial(const std::string& number);
    int Drop();
    int Speak(const std::string& text);
    int GenerateDTMF(const std::string& digits);
    int PlayFile(const std::string& file);
    int SetVoiceCommands(const std::string& commands);

    // --- On the calling thread; 0 when the service could not be started ------------------
    // A text array of the device names, in the service's order.
    int GetDeviceList(CValue& result, std::string& error);
    // A handle of a new user object: "Count" and the eight text arrays of the engine modes.
    int GetTTSEngineModes(CValue& result, std::string& error);
    int SetTTSEngine(const std::string& mode);
    int TestSpeech(const std::string& text);
    // From now on the service's debug texts become alerts.
    void EnableDebug();
    // The speech engine's configuration page ("Config TTS"); the service's answer.
    int32_t Config();

    // An offered call is answered when its ring count reaches this (999 at first).
    int32_t GetAnswerOnRing() const { return m_answerThreshold.load(); }
    void SetAnswerOnRing(int32_t rings) { m_answerThreshold.store(rings); }

    CTelephonyService& GetService() { return *m_service; }
    bool IsStarted() const { return m_isStarted.load(); }

    // --- What the service reports (any thread): handed to the GUI thread ------------------
    void OnCallOffered(const TelephonyCallPtr& call, int32_t rings) override;
    void OnDigitReceived(const TelephonyCallPtr& call, int32_t digit, int32_t mode,
                         int32_t duration) override;
    void OnConnected(const TelephonyCallPtr& call, int32_t reason) override;
    void OnDebugText(const std::string& text) override;
    void OnError(int32_t code, const std::string& text) override;
    void OnDisconnected(const TelephonyCallPtr& call, int32_t reason) override;
    void OnCallState(const TelephonyCallPtr& call, int32_t state) override;
    void OnCallerId(const TelephonyCallPtr& call, const std::string& name,
                    const std::string& number) override;
    void OnDigitsSent(const TelephonyCallPtr& call, int32_t result) override;
    void OnPlaybackComplete(const TelephonyCallPtr& call) override;
    void OnSpeakComplete(const TelephonyCallPtr& call, int32_t code) override;
    void OnSpeechRecognized(const TelephonyCallPtr& call, int32_t code, const std::string& text) override;

private:
    enum EEvent {
        kAnswer,
        kConnect,
        kDisconnect,
        kDigit,
        kCallerId,
        kBusy,
        kGenerateComplete,
        kPlaybackComplete,
        kSpeakComplete,
        kSpeechRecognized,
        kEventCount
    };
    using Operation = void (CTapiDialog::*)(const std::string&);

    // Started already, started here on the GUI thread, or started there within the wait.
    bool EnsureStarted();
    // Starts the service once; m_lock held, on the GUI thread.
    void StartLocked();
    // Queues the operation with its own copy of the text; it starts the service first.
    int Queue(Operation operation, std::string text);
    // Runs the handler on the GUI thread at its next drain.
    void HandOver(std::function<void(CTapiDialog&)> handler);
    // The current call's operation under m_lock, or T1002 when there is no call.
    void WithCall(const std::function<void(CTelephonyCall&)>& operation);
    // Runs the event's script with its own table, the variable (when named) set first.
    void RunScriptEvent(EEvent event, const char* variable = nullptr, const std::string& text = {});

    // The GUI thread's bodies of the queued operations.
    void RunInit(const std::string& device);
    void RunDial(const std::string& number);
    void RunDrop(const std::string&);
    void RunSpeak(const std::string& text);
    void RunGenerateDTMF(const std::string& digits);
    void RunPlayFile(const std::string& file);
    void RunSetVoiceCommands(const std::string& commands);
    // The GUI thread's handling of an offered call.
    void AnswerOffered(const TelephonyCallPtr& call, int32_t rings);

    const std::shared_ptr<CTelephonyService> m_service;
    const uint32_t m_startWaitMs;

    std::recursive_mutex m_lock; // guards the start, m_call and the device fields
    TelephonyCallPtr m_call;     // the call in progress
    std::string m_deviceName;    // the device that Init opened
    int32_t m_deviceIndex = -1;
    std::atomic<bool> m_isStarted{false};
    CEvent m_startedEvent{true, false}; // set once the service is started

    std::atomic<int32_t> m_answerThreshold{999};
    std::atomic<bool> m_debug{false};

    // The GUI thread's alone.
    int32_t m_lastDigit = 0;
    std::string m_digitText = " ";
    int32_t m_rings = 0;
    std::array<std::unique_ptr<CVariableList>, kEventCount> m_eventTables;
};

// The program's telephony object, made on first use over the simulated line device.
std::shared_ptr<CTapiDialog> GetTapiDialog();
// Puts another in its place (null: a new default one on the next use); tests use it.
void SetTapiDialog(std::shared_ptr<CTapiDialog> dialog);
