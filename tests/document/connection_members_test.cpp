// What a script reaches after a connection's name: the lists by their names, sequences
// and their functions before channels, calls with arguments, results and errors, and a
// linked connection's history request.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alarms/alarm.h"
#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/string_table.h"
#include "document/command_get_history.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "logging/export_list.h"
#include "logging/logging.h"
#include "logging/logging_list.h"
#include "tests/expr/eval_support.h"
#include "tests/sequences/local_sequences.h"

namespace {

// A linked connection that keeps what it is asked to send. Set up without starting a
// link thread: one started by the base constructor would read this object while the
// derived constructor still builds it, and would try to reach the address.
class CRecordingConnection : public CConnection {
public:
    CRecordingConnection() { SetIdentity("Peer", "10.0.0.2", 1); }
    void SendCommand(std::unique_ptr<CBroadcastable> object, int) override {
        sent.push_back(std::move(object));
    }
    std::vector<std::unique_ptr<CBroadcastable>> sent;
};

class ConnectionMembers : public LocalSequences {
protected:
    void SetUp() override {
        LocalSequences::SetUp();
        AddChannel("Dup", 21);
        AddChannel("Temp", 4);
        Add("Dup", "return 7");
        Add("Lib", "function Lib()\nendfunction\n"
                   "function Twice(x)\n  return x * 2\nendfunction\n"
                   "function Boom(a)\n  private b = a\n  throw(\"bad \" + a)\nendfunction");
        Add("AddUp", "return arg0 + arg1");
        // Compiling defines the script functions.
        List().CompileAll();
    }

    void AddChannel(const std::string& name, double number) {
        CChannel channel;
        channel.Name = name;
        CChannelList& list = m_local->GetChannelList();
        ASSERT_TRUE(list.AddOrUpdateChannel(channel, "Local"));
        CChannel* added = nullptr;
        ASSERT_TRUE(list.FindChannel(name, added));
        CValue value;
        value.SetNumber(number, 1000);
        added->SetHistory(value);
    }
};

TEST_F(ConnectionMembers, NamesReachSequencesFunctionsAndChannels) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        // A sequence and a channel of one name: the sequence, unless "Channel" is written.
        {"Local.Dup", "-1"},
        {"Dup", "-1"},
        {"Local.Channel.Dup", "21"},
        {"Local.Dup()", "7"},
        // Other names still reach channels.
        {"Local.Temp", "4"},
        // Arguments and return values.
        {"Local.AddUp(2, 3)", "5"},
        {"AddUp(4, 5) * 2", "18"},
        {"Local.Twice(4)", "8"},
        {"Twice(Temp)", "8"},
        {"Local.Sequence.Twice(5)", "10"},
        {"Local.Lib.Twice(6)", "12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvalText(c.text), c.expected) << c.text;
}

TEST_F(ConnectionMembers, LoggingAndExportSetsAreReachedThroughTheirLists) {
    CLoggingList& logging = m_local->GetLoggingList();
    ASSERT_TRUE(logging.AddSet("Log"));
    logging.FindSet("Log")->EditSettings([](SLoggingSettings& s) { s.RefreshRate = 5; });
    CExportList& exports = m_local->GetExportList();
    ASSERT_TRUE(exports.AddSet("Out"));
    exports.FindSet("Out")->EditSettings([](SLoggingSettings& s) { s.OverwriteExisting = 1; });

    EXPECT_EQ(EvalText("Local.Logging.log.RefreshRate"), "5");
    EXPECT_EQ(EvalText("Local.Export.Out.OverwriteExisting"), "1");
    EXPECT_EQ(EvalText("Local.Logging.Out.RefreshRate").rfind("error:", 0), 0u) << "each list holds its own sets";
    std::string error;
    ASSERT_EQ(ExecuteCodeString("Local.Logging.Log.Start()", &error, nullptr), 1) << error;
    EXPECT_TRUE(logging.FindSet("Log")->IsRunning());
    logging.StopAll();
}

// A list's script member finds its entries by their present names, whatever case is
// written, after adds and renames (the lists look names up through their name indexes).
TEST_F(ConnectionMembers, ListMembersFindEntriesByTheirPresentNames) {
    CAlarm alarm;
    alarm.SetName("Hot");
    ASSERT_TRUE(m_local->GetAlarmList().AddOrUpdateAlarm(alarm));
    ASSERT_TRUE(m_local->GetPIDList().AddByName("Loop"));
    ASSERT_TRUE(m_local->GetLoggingList().AddSet("Log"));
    ASSERT_TRUE(m_local->GetExportList().AddSet("Out"));
    const struct {
        const char* list;
        const char* before;
        const char* after;
        const char* member; // one the entry answers
        std::function<bool()> rename;
    } cases[] = {
        {"Alarm", "Hot", "Hotter", ".Enabled",
         [&] { return m_local->GetAlarmList().RenameAlarm("Hot", "Hotter") != 0; }},
        {"PID", "Loop", "Inner", ".LoopInterval",
         [&] { return m_local->GetPIDList().RenameByName("Loop", "Inner") != 0; }},
        {"Logging", "Log", "Slow", ".RefreshRate",
         [&] { return m_local->GetLoggingList().RenameSet("Log", "Slow"); }},
        {"Export", "Out", "Daily", ".RefreshRate",
         [&] { return m_local->GetExportList().RenameSet("Out", "Daily"); }},
        {"Sequence", "Lib", "Tools", "", [&] { return List().RenameSequence("Lib", "Tools") != 0; }},
    };
    const auto reaches = [&](const std::string& list, const std::string& name, const std::string& member) {
        const std::string text = "Local." + list + "." + name + member;
        return EvalText(text.c_str()).rfind("error:", 0) != 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        std::string upper = c.before;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        EXPECT_TRUE(reaches(c.list, upper, c.member));
        ASSERT_TRUE(c.rename());
        EXPECT_FALSE(reaches(c.list, c.before, c.member));
        EXPECT_TRUE(reaches(c.list, c.after, c.member));
    }
}

TEST_F(ConnectionMembers, ACalledFunctionsErrorReachesTheCaller) {
    std::string error;
    EXPECT_EQ(ExecuteCodeString("private r = 1\nr = Local.Boom(3)", &error, nullptr), 0);
    // The function's line counts from the top of its sequence's text; the caller (code
    // without a name) adds its own line.
    EXPECT_EQ(error, "bad 3: Boom Line 8:  Line 2");

    const std::string fromExpression = EvalText("Boom(4) + 1");
    EXPECT_EQ(fromExpression.rfind("error: bad 4:", 0), 0u) << fromExpression;
    EXPECT_NE(fromExpression.find("Line 8"), std::string::npos) << fromExpression;
    // A name that is neither a sequence, a function nor a channel: the channel list's message.
    EXPECT_EQ(EvalText("Local.Nowhere").rfind("error: C1000", 0), 0u);
}

TEST_F(ConnectionMembers, ASequenceReadsZeroWhileItRuns) {
    const auto runner = Add("Runner", "while (1)\n  wait(0.01)\nendwhile");
    runner->Start();
    EXPECT_EQ(EvalText("Local.Runner"), "0");
    runner->Stop();
    EXPECT_EQ(EvalText("Runner"), "-1");
}

TEST_F(ConnectionMembers, HistoryRequestsGoToTheLinkedPeer) {
    CRecordingConnection peer;
    // The reference is handed on after the connection's name, as the script root does.
    const auto run = [](CConnection& connection, const std::string& text, std::string& error) {
        CChannelSpecifier spec;
        spec.SetText(text);
        spec.SetSegmentIndex(1);
        CValue value;
        CSequenceFunction* frame = nullptr;
        return connection.RunFunction(spec, value, &error, frame);
    };
    std::string error;
    ASSERT_EQ(run(peer, "Peer.GetHistory(\"Far\", 100, 200.5)", error), 1) << error;
    ASSERT_EQ(peer.sent.size(), 1u);
    auto* request = dynamic_cast<CCommandGetHistory*>(peer.sent[0].get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->m_strChannel, "Far");
    EXPECT_EQ(request->m_dStart, 100);
    EXPECT_EQ(request->m_dEnd, 200.5);

    // An argument that does not evaluate: nothing is sent, the evaluator's message stays.
    error.clear();
    EXPECT_EQ(run(peer, "Peer.GetHistory(NoSuchName, 1, 2)", error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(peer.sent.size(), 1u);

    // On the Local connection the name is not special: here nothing has it.
    error.clear();
    EXPECT_EQ(run(*m_local, "Local.GetHistory(\"Temp\", 1, 2)", error), 0);
}

TEST_F(ConnectionMembers, HelpAndNameLists) {
    // A sequence's member named directly after the connection: found through the sequence
    // list (a member without help keeps the text); other names go to the channels.
    CChannelSpecifier spec;
    spec.SetText("Local.Lib.Running");
    std::string text = "unchanged";
    EXPECT_TRUE(m_doc.GetConnectionList().GetMemberHelp(spec, text));
    EXPECT_EQ(text, "unchanged");
    // So is a script function of a sequence, which has no help text.
    CChannelSpecifier function;
    function.SetText("Local.Twice");
    EXPECT_TRUE(m_doc.GetConnectionList().GetMemberHelp(function, text));
    EXPECT_EQ(text, "unchanged");
    CChannelSpecifier channel;
    channel.SetText("Local.Temp.ClearHistory");
    ASSERT_TRUE(m_doc.GetConnectionList().GetMemberHelp(channel, text));
    EXPECT_EQ(text, LoadStringResource(60915));

    // The sequences' names come before the channels'.
    std::vector<std::string> names;
    m_local->GetVariableNames("", names);
    const auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name); };
    ASSERT_NE(at("Sequence"), names.end());
    ASSERT_NE(at("Channel"), names.end());
    EXPECT_LT(at("Sequence"), at("Channel"));
}

} // namespace
