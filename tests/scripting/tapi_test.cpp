// The telephony object through script text: the "TAPI" members, the events of the
// simulated line device run as the document's sequences, the alerts and the speech.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/alert_queue.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "platform/sound_player.h"
#include "platform/telephony_sim.h"
#include "scripting/tapi_dialog.h"
#include "scripting/user_object.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "tests/support/alert_texts.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Drives the telephony object through script text over a simulated line device, and reports line
// events back to it. Results are read from three places: the line's log, the log of each call, and
// the alert queue, where the event sequences print what they received. Trouble on the line shows
// up as an alert while the script call itself still succeeds. Speech for a call waits in the
// main-thread queue, so tests call Drain, which plays the GUI thread, before they look at the
// call's log or the alerts.
const char kNotInCall[] = "T1002: TAPI error: not currently in call.  Unable to perform action.";

class Tapi : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        // Each event records what it sees as an alert.
        AddEvent("TapiAnswer", "? \"Answer\"");
        AddEvent("TapiDTMF", "? \"Key=\" + Key");
        AddEvent("TapiCallerID", "? \"Number=\" + Number");
        AddEvent("TapiSpeechRecognized", "? \"Command=\" + Command");
        AddEvent("TapiBusy", "? \"Busy\"");
        AddEvent("TapiDisconnect", "? \"Disconnect\"");
        // Counts in a script global instead of printing, so finished speech adds no line to what
        // Drain returns. The speech test declares Spoken before it uses the count.
        AddEvent("TapiSpeakComplete", "Spoken = Spoken + 1");
        DrainAlertQueue();
        Use(STelephonySimOptions());
    }
    // Queued calls run first, while the telephony object and the document still exist. The object
    // is then unregistered before the fixture lets go of its own reference, and alerts posted on
    // the way are dropped last.
    void TearDown() override {
        RunMainThreadCalls();
        SetTapiDialog(nullptr);
        m_tapi.reset();
        DrainAlertQueue();
    }

    // A new telephony object over a simulated line device with these options.
    void Use(STelephonySimOptions options, uint32_t startWaitMs = CTapiDialog::kStartWaitMs) {
        // Options that bring no player get the fixture's recording one, so a test can read the
        // played clips from m_player.
        if (!options.player) options.player = m_player;
        m_line = std::make_shared<CSimulatedTelephony>(options);
        m_tapi = std::make_shared<CTapiDialog>(m_line, startWaitMs);
        SetTapiDialog(m_tapi);
    }
    // The sequence's name is what ties it to its event, so it must match exactly what the
    // telephony object looks for. A failed assertion leaves just this helper; the caller carries
    // on.
    void AddEvent(const std::string& name, const std::string& source) {
        CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
        CConnection* local = nullptr;
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", local));
        ASSERT_TRUE(local->GetSequenceList().AddSequence(name));
        local->GetSequenceList().FindSequence(name)->SetSource(source);
    }

    // Hands back the value itself, for tests that compare a whole list instead of its text. The
    // compiled items are deleted after evaluation whether it succeeded or not, so the result code
    // is saved first.
    static bool EvalValue(const std::string& text, CValue& result, std::string& error) {
        CFormulaList list;
        if (!CompileExpression(text, list, error)) return false;
        const int ok = EvaluateFormulaInDocument(&list, nullptr, result, &error);
        DeleteFormulaItems(list);
        return ok != 0;
    }
    // An empty string means success without a value; a failure starts with "error: ", even when it
    // has no message.
    static std::string Eval(const std::string& text) {
        CValue result;
        std::string error;
        return EvalValue(text, result, error) ? result.GetString() : "error: " + error;
    }
    static std::string Run(const std::string& text) {
        std::string error;
        return ExecuteCodeString(text, &error, nullptr) ? "ok" : "error: " + error;
    }
    // The GUI thread's turns until nothing is left: queued operations, then the events
    // they caused; the alerts they posted.
    static Lines Drain() {
        // One pass is not enough, because a call that runs may queue others. The loop ends when a
        // pass finds nothing to run.
        while (RunMainThreadCalls() > 0) {
        }
        return AlertTexts(DrainAlertQueue());
    }
    // Opens the default device and dials: the call in progress.
    std::shared_ptr<CSimulatedCall> DialedCall() {
        EXPECT_EQ(Eval("TAPI.Init()"), "");
        EXPECT_EQ(Eval("TAPI.Dial(\"5550100\")"), "");
        EXPECT_EQ(Drain(), Lines{});
        const auto calls = m_line->DialledCalls();
        // A fatal assertion cannot be used in a function that returns a value, so a missing call
        // comes back as null and the tests assert on it.
        return calls.empty() ? nullptr : calls.back();
    }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
    std::shared_ptr<CRecordingSoundPlayer> m_player = std::make_shared<CRecordingSoundPlayer>();
    std::shared_ptr<CSimulatedTelephony> m_line;
    std::shared_ptr<CTapiDialog> m_tapi;
};

TEST_F(Tapi, OfferedCallsAreAnsweredOnTheThresholdRing) {
    EXPECT_EQ(Eval("TAPI.Init()"), "");
    EXPECT_EQ(Drain(), Lines{});
    // The exact order is checked: the service starts and both audio directions are set before the
    // line is opened.
    EXPECT_EQ(m_line->Log(),
              (Lines{"Start()", "SetAudioInput(Hi-Phone Desktop USB)", "SetAudioOutput(Hi-Phone Desktop USB)",
                     "OpenLine(0)", "SetLineMode(0)"}));

    // At 999 no ring report answers.
    EXPECT_EQ(Eval("TAPI.AnswerOnRing"), "999");
    auto call = m_line->MakeIncomingCall("5550199");
    for (int ring = 1; ring <= 5; ++ring)
        m_line->Ring(call, ring);
    EXPECT_EQ(Drain(), Lines{});
    EXPECT_EQ(call->Log(), Lines{});

    EXPECT_EQ(Run("TAPI.AnswerOnRing = 2.9"), "ok");
    // The assigned 2.9 is cut to 2, so the first ring report below does nothing and the second
    // answers.
    EXPECT_EQ(Eval("TAPI.AnswerOnRing"), "2");
    call = m_line->MakeIncomingCall("5550199");
    m_line->Ring(call, 1);
    EXPECT_EQ(Drain(), Lines{});
    m_line->Ring(call, 2);
    EXPECT_EQ(Drain(), Lines{"Answer"});
    EXPECT_EQ(call->Log(), Lines{"Answer()"});

    // The answered call is the current one: Speak reaches it, Drop ends it.
    EXPECT_EQ(Eval("TAPI.PlayFile(\"greeting.wav\")"), "");
    EXPECT_EQ(Eval("TAPI.GenerateDTMF(\"12#\")"), "");
    EXPECT_EQ(Eval("TAPI.Drop()"), "");
    EXPECT_EQ(Drain(), Lines{});
    EXPECT_EQ(call->Log(), (Lines{"Answer()", "PlayFile(greeting.wav)", "GenerateDigits(12#,4)", "Drop()"}));
    // The first Drop already released the call, so this one has nothing to act on: the script
    // still gets an empty result and the alert carries the message.
    EXPECT_EQ(Eval("TAPI.Drop()"), "");
    EXPECT_EQ(Drain(), Lines{kNotInCall});
}

TEST_F(Tapi, EventsRunTheirSequencesWithTheirData) {
    const auto call = DialedCall();
    ASSERT_TRUE(call);
    // The cases share one call and run in order. The two debug cases depend on it: "before" is
    // dropped, and "after" arrives because its own step has just switched debugging on. Digit 53
    // is the character code of "5", hence "Key=5". Cases with an empty list are reports that must
    // run no printing sequence.
    const std::pair<std::function<void()>, Lines> cases[] = {
        {[&] { m_line->ReceiveDigit(call, 53); }, {"Key=5"}},
        {[&] { m_line->ReportCallerId(call, "Ada", "5550123"); }, {"Number=5550123"}},
        {[&] { m_line->RecognizeCommand(call, 38, "lights on"); }, {"Command=lights on"}},
        {[&] { m_line->RecognizeCommand(call, 37, "lights off"); }, {}},
        {[&] { m_line->ReportCallState(call, 64); }, {"Busy"}},
        {[&] { m_line->ReportCallState(call, 32); }, {}},
        {[&] { m_line->ReportSpeakComplete(call, 3); }, {}},
        {[&] { m_line->ReportDebugText("before"); }, {}},
        {[&] { m_line->ReportError(9, "line fault"); }, {"TAPI Error: line fault\n"}},
        {[&] {
             m_tapi->EnableDebug();
             m_line->ReportDebugText("after");
         },
         {"TAPI DEBUG: after\n"}},
    };
    for (const auto& [report, expected] : cases) {
        // Each report is drained on its own, so an alert cannot be counted toward the next case.
        report();
        EXPECT_EQ(Drain(), expected) << (expected.empty() ? "" : expected[0]);
    }
    EXPECT_EQ(m_line->Log().back(), "SetDebugLevel(0)");

    // A disconnect releases the call without dropping it.
    m_line->Disconnect(call);
    EXPECT_EQ(Drain(), Lines{"Disconnect"});
    EXPECT_EQ(call->Log(), Lines{});
    // With the call released there is no current call left, so the text is not spoken and the
    // alert says so.
    EXPECT_EQ(Eval("TAPI.Speak(\"anyone?\")"), "");
    EXPECT_EQ(Drain(), Lines{kNotInCall});
}

TEST_F(Tapi, DevicesAndLineAlerts) {
    STelephonySimOptions options;
    // The default device name stands in the middle, so the list check also covers the order of the
    // devices.
    options.devices = {"Line A", "Hi-Phone Device", "Line C"};
    Use(options);
    CValue list;
    std::string error;
    ASSERT_TRUE(EvalValue("TAPI.GetDeviceList()", list, error)) << error;
    EXPECT_EQ(list.Texts(), options.devices);

    // Before any call: T1002, and the members still succeed.
    EXPECT_EQ(Eval("TAPI.Speak(\"hello\")"), "");
    EXPECT_EQ(Drain(), Lines{kNotInCall});
    EXPECT_EQ(Eval("TAPI.Drop()"), "");
    EXPECT_EQ(Drain(), Lines{kNotInCall});

    // Device names are matched with their letter case: "line c" is not found, while "Line C" below
    // is found and gets as far as opening.
    EXPECT_EQ(Eval("TAPI.Init(\"line c\")"), "");
    EXPECT_EQ(Drain(), Lines{"T1001: TAPI error: unable to find specified TAPI device"});
    // Must be set before the Init whose open it is to break.
    m_line->FailNextOpen();
    EXPECT_EQ(Eval("TAPI.Init(\"Line C\")"), "");
    EXPECT_EQ(Drain(), Lines{"T1000: TAPI error: unable to open line"});
    // Dialling on a line that never opened places no call; the service says why.
    EXPECT_EQ(Eval("TAPI.Dial(\"1\")"), "");
    EXPECT_EQ(Drain(), Lines{"TAPI Error: line not open\n"});
    EXPECT_TRUE(m_line->DialledCalls().empty());
    EXPECT_EQ(Eval("TAPI.SetTTSEngine(\"No Such Voice\")"), "");
    EXPECT_EQ(Drain(), Lines{"TAPI Error: no speech engine mode No Such Voice\n"});

    // A name that is no member goes on to the rest of the resolution.
    EXPECT_EQ(Eval("TAPI.Nothing()").rfind("error: C1000", 0), 0u);
}

TEST_F(Tapi, SpeechIntoTheCallAndThroughThePlayer) {
    // Declared before anything is spoken, because the completion sequence reads Spoken before
    // adding to it.
    EXPECT_EQ(Run("global Spoken = 0"), "ok");
    const auto call = DialedCall();
    ASSERT_TRUE(call);
    // Two texts queued before the GUI thread runs: each keeps its own text.
    EXPECT_EQ(Eval("TAPI.Speak(\"first words\")"), "");
    EXPECT_EQ(Eval("TAPI.Speak(\"second words\")"), "");
    // Still empty, since both texts are only queued until Drain runs them.
    EXPECT_EQ(call->Log(), Lines{});
    EXPECT_EQ(Drain(), Lines{});
    EXPECT_EQ(call->Log(), (Lines{"Speak(first words)", "Speak(second words)"}));
    // Shows that sound really reached the call, beyond the entry in its log.
    EXPECT_GT(call->Audio().samples.size(), 1000u);
    EXPECT_GT(call->Audio().sampleRate, 0);
    // One completion for each text: 0 + 1 + 1 = 2.
    EXPECT_EQ(Eval("Spoken"), "2");

    EXPECT_EQ(Eval("TAPI.SetVoiceCommands({\"a\", \"b\", \"c\"})"), "");
    // A single number is not a list of commands and is refused without a message.
    EXPECT_EQ(Eval("TAPI.SetVoiceCommands(1)"), "error: ");
    EXPECT_EQ(Drain(), Lines{});
    const Lines log = call->Log();
    // Two Speak entries plus the three of the accepted command list make five, so the refused one
    // added nothing. The check is fatal because the next line skips the first two entries.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(Lines(log.begin() + 2, log.end()),
              (Lines{"StopListening(1)", "SetCommandList(a|b|c)", "StartListening(1)"}));

    // The engine modes are the speech engine's voices; test speech goes to the player.
    CValue modes;
    std::string error;
    ASSERT_TRUE(EvalValue("TAPI.GetTTSEngineModes()", modes, error)) << error;
    const std::vector<SSpeechVoice> voices = ListSpeechVoices();
    // The later lines use voices[0], so an empty list must end the test here.
    ASSERT_FALSE(voices.empty());
    EXPECT_EQ(Run("global m = TAPI.GetTTSEngineModes()"), "ok");
    EXPECT_EQ(Eval("m.Count"), std::to_string(voices.size()));
    // The columns must all have one row per voice, so that one index picks out the same voice in
    // each.
    for (const char* member : {"ProductName", "ManufacturerName", "ModeGUID", "ModeName", "Language",
                               "Speaker", "Styles", "Names"})
        EXPECT_EQ(Eval(std::string("NumRows(m.") + member + ")"), std::to_string(voices.size())) << member;
    EXPECT_EQ(Eval("m.ModeName[0]"), voices[0].name);

    EXPECT_EQ(Eval("TAPI.SetTTSEngine(\"" + voices[0].name + "\")"), "");
    EXPECT_EQ(Eval("TAPI.TestSpeech(\"testing\")"), "");
    EXPECT_EQ(Eval("TAPI.Config()"), "");
    const auto clips = m_player->Clips();
    // Only the test speech reaches the player; the two spoken texts went into the call.
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_FALSE(clips[0].samples.empty());
    const Lines lineLog = m_line->Log();
    // Guards the step of three back from the end of the log below.
    ASSERT_GE(lineLog.size(), 3u);
    EXPECT_EQ(
        Lines(lineLog.end() - 3, lineLog.end()),
        (Lines{"SetTtsEngine(" + voices[0].name + ")", "TestSpeech(testing)", "Configure(Config TTS)"}));
    EXPECT_EQ(Drain(), Lines{});
}

TEST_F(Tapi, NoEnginesGiveAnEmptyModeObject) {
    STelephonySimOptions options;
    // An explicitly empty list stands for a machine without voices; leaving the option unset gives
    // those of the speech engine.
    options.voices = std::vector<SSpeechVoice>();
    Use(options);
    EXPECT_EQ(Run("global m = TAPI.GetTTSEngineModes()"), "ok");
    EXPECT_EQ(Eval("m.Count"), "0");
    // The members exist with zero rows, so a script can loop over them without first checking
    // Count.
    EXPECT_EQ(Eval("NumRows(m.Names)"), "0");
    EXPECT_EQ(Eval("NumRows(m.ProductName)"), "0");
}

TEST_F(Tapi, ACallingThreadIsReleasedWhenTheGuiThreadStarts) {
    // Written by the other thread and read only after the join, so it needs no lock. The -1 would
    // show that the thread never stored a result.
    int answer = -1;
    std::thread caller([&] { answer = Eval("TAPI.GetDeviceList()") == "Hi-Phone Device" ? 1 : 0; });
    // The GUI thread starts the object for its own use; the waiting thread goes on.
    CValue list;
    std::string error;
    EXPECT_TRUE(m_tapi->GetDeviceList(list, error));
    caller.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(Drain(), Lines{});
    // Both threads asked for the device list, yet the service was started once.
    EXPECT_EQ(m_line->Log(), Lines{"Start()"});
}

TEST_F(Tapi, ACallingThreadWaitsBoundedForTheGuiThread) {
    // The wait is cut to 100 ms, so the test sees it run out without the default delay.
    Use(STelephonySimOptions(), 100);
    int answer = -1;
    // Nothing drains the queue while the other thread waits.
    std::thread caller([&] { answer = Eval("TAPI.GetDeviceList()") == "Hi-Phone Device" ? 1 : 0; });
    // Joining before any Drain is what makes the wait expire: the start it needs stays in the
    // queue.
    caller.join();
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(m_tapi->IsStarted());
    EXPECT_EQ(Drain(), Lines{"Unable to initialize TAPI, delay and retry..."});
    // The queued start ran with that drain; from now on no thread waits.
    EXPECT_TRUE(m_tapi->IsStarted());
    std::thread again([&] { answer = Eval("TAPI.GetDeviceList()") == "Hi-Phone Device" ? 1 : 0; });
    // This thread gets its answer although nothing is drained meanwhile, because the object is
    // already started.
    again.join();
    EXPECT_EQ(answer, 1);
}

} // namespace
