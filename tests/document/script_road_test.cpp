// How names in script text reach the connections and their channels: the document's
// global reader and writer, the connection list as the root of the name space, and the
// connections' members.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "core/broadcastable.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/global_constants.h"
#include "expr/value.h"
#include "scripting/variable_list.h"
#include "tests/support/channel_with_value.h"

namespace {

// A command that counts its runs.
class CMarkerCommand : public CBroadcastable {
public:
    // Aims the command at the constructing thread, so the test's own reads and writes are what can
    // run it.
    explicit CMarkerCommand(int* runs) : m_runs(runs) {
        SetTargetThread(CConnectionList::CurrentThreadId(), 1);
    }
    // Both ways of running add to the same counter, so a command run through both would show as
    // two runs.
    void Execute() override { ++*m_runs; }
    void ExecutePending() override { ++*m_runs; }

private:
    // Not owned. The queue takes the command itself, so the counter must outlive the command's
    // stay there.
    int* m_runs;
};

// Sets up a document with three connections: V with a virtual channel, Local as the default, and
// Remote, which stays unlinked. Tests reach names by two routes: Eval compiles a whole expression
// and evaluates it, while Read and Assign hand a single name straight to the document's reader and
// writer.
class ScriptRoadTest : public testing::Test {
protected:
    void SetUp() override {
        CConnectionList& list = Connections();
        CConnection* found = nullptr;
        // The new document's list may already hold V and Local, so they are added just when the
        // lookup fails.
        if (!list.FindConnection("V", found)) list.AddConnection("V", "Not Used", 1, 1, "");
        if (!list.FindConnection("Local", found)) list.AddLocalConnection();
        // Its link thread waits for an address, so it never links.
        list.AddConnection("Remote", "Not loaded", 1, 0, "");
        // Plain names such as Temp are looked up here. Tests may change the default freely,
        // because the document is made anew for each test.
        list.SetDefaultConnection("Local");

        AddChannel("Local", "Temp", 21);
        AddChannel("Local", "Shared", 1);
        AddChannel("Remote", "Far", 9);
        CVChannel virtualChannel;
        virtualChannel.Name = "T";
        ASSERT_TRUE(Connection("V").GetChannelList().AddOrUpdateChannel(virtualChannel, "V"));
        // The starting value goes in through the script writer itself. If that fails, the fatal
        // assertion in SetUp keeps the test body from running.
        ASSERT_EQ(Assign("V.T", 7), 1);
    }

    CConnectionList& Connections() { return m_doc.GetConnectionList(); }
    CConnection& Connection(const std::string& name) {
        CConnection* connection = nullptr;
        // EXPECT, because a fatal assertion can stand only in a function that returns void.
        // Callers pass names that the list holds, since a reference needs an existing connection.
        EXPECT_TRUE(Connections().FindConnection(name, connection));
        return *connection;
    }

    void AddChannel(const std::string& connection, const std::string& name, double number) {
        AddChannelWithValue(Connection(connection), connection, name, number);
    }

    // Returns non-zero on success. A text that does not compile returns 0 with the compiler's
    // message in error. No document is passed, so the evaluator finds it by itself.
    static int Eval(const std::string& text, CValue& result, std::string& error) {
        CFormulaList list;
        if (!CompileExpression(text, list, error)) return 0;
        // The outcome is kept so that the compiled items can be deleted on success and failure
        // alike.
        const int ok = EvaluateFormulaInDocument(&list, nullptr, result, &error);
        DeleteFormulaItems(list);
        return ok;
    }

    int Read(const std::string& name, CValue& result, std::string& error) {
        CChannelSpecifier spec;
        spec.SetText(name);
        return DocumentGetGlobalMember(m_doc, spec, result, error);
    }

    // Returns 1 when the value was written and 0 when it was refused. The message is dropped; a
    // test that needs it calls DocumentSetGlobalMember directly.
    int Assign(const std::string& name, double number) {
        CChannelSpecifier spec;
        spec.SetText(name);
        CValue value;
        value.SetNumber(number);
        std::string error;
        return DocumentSetGlobalMember(m_doc, spec, value, error);
    }

    CControlDoc m_doc;
};

TEST_F(ScriptRoadTest, NamesReachConnectionsAndTheDefaultConnection) {
    struct SCase {
        const char* text;
        double expected;
    } cases[] = {
        {"V.T", 7},          {"V.Channel.T", 7},     {"Local.Temp", 21}, {"Temp", 21},
        {"Channel.Temp", 21}, {"Local.Channel.Temp", 21}, {"Temp + Local.Temp", 42},
    };
    // In the last case both names lead to the same channel, so 21 + 21 gives 42.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        CValue value;
        std::string error;
        ASSERT_TRUE(Eval(c.text, value, error)) << error;
        EXPECT_EQ(value.GetNumber(), c.expected);
    }

    // With "V" as the default connection, its channels are reached by their plain names.
    Connections().SetDefaultConnection("V");
    CValue value;
    std::string error;
    // T still holds the 7 from SetUp, hence 14.
    ASSERT_TRUE(Eval("T * 2", value, error)) << error;
    EXPECT_EQ(value.GetNumber(), 14);
    // Writing follows the default connection too. Reading back by the full name shows that V's own
    // channel changed.
    ASSERT_EQ(Assign("T", 8), 1);
    ASSERT_TRUE(Eval("V.T", value, error)) << error;
    EXPECT_EQ(value.GetNumber(), 8);
}

TEST_F(ScriptRoadTest, UnknownNamesFail) {
    CValue value;
    std::string error;
    EXPECT_FALSE(Read("Local.Nothing", value, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Read("Nothing", value, error));
    EXPECT_FALSE(Eval("Nothing + 1", value, error));

    // Without a default connection a name that no connection has is left to the caller.
    Connections().SetDefaultConnection("Gone");
    // Earlier failures left their text in error; without clearing, the check for an empty message
    // below would see it.
    error.clear();
    // Temp exists in Local, but with no connection called Gone nothing leads a plain name there.
    EXPECT_FALSE(Read("Temp", value, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(Assign("Temp", 1), 0);
    // The refused assignment of 1 must have left the channel at 21.
    CValue still;
    ASSERT_TRUE(Read("Local.Temp", still, error)) << error;
    EXPECT_EQ(still.GetNumber(), 21);
}

TEST_F(ScriptRoadTest, PendingCommandsOfTheThreadRunOnceANameWasResolved) {
    int runs = 0;
    Connections().QueueCommand(std::make_unique<CMarkerCommand>(&runs));
    CValue value;
    std::string error;
    // A name that fails to resolve leaves the queue alone, so the counter stays at 0.
    EXPECT_FALSE(Read("Local.Nothing", value, error));
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(Read("V.T", value, error)) << error;
    EXPECT_EQ(runs, 1);

    Connections().QueueCommand(std::make_unique<CMarkerCommand>(&runs));
    // A successful write runs pending commands just as a read does, taking the counter from 1 to
    // 2.
    ASSERT_EQ(Assign("V.T", 3), 1);
    EXPECT_EQ(runs, 2);
    // Commands leave the queue once run, so a later name does not run them again.
    EXPECT_TRUE(Connections().GetPendingCommands().empty());
}

TEST_F(ScriptRoadTest, GlobalVariablesComeBeforeChannels) {
    CVariableList& globals = Connections().GetGlobalVariables();
    // Same name as the channel that SetUp gave Local with the value 1. The plain name must now
    // give the variable's 99, the qualified one still the channel's 1.
    globals.DeclareVariable("Shared", 0, 0, 0);
    CValue number;
    number.SetNumber(99);
    globals.SetVariableByName("Shared", number, nullptr, 0);

    CValue value;
    std::string error;
    ASSERT_TRUE(Eval("Shared", value, error)) << error;
    EXPECT_EQ(value.GetNumber(), 99);
    ASSERT_TRUE(Eval("Local.Shared", value, error)) << error;
    EXPECT_EQ(value.GetNumber(), 1);
}

TEST_F(ScriptRoadTest, ClearGlobalsAndIncludeReachTheConstants) {
    CVariableList& globals = Connections().GetGlobalVariables();
    globals.DeclareVariable("G", 0, 0, 0);
    DefineGlobalConstant("K", 5);

    CValue value;
    std::string error;
    // Reading the name is what runs the function; no call brackets are needed.
    ASSERT_TRUE(Read("ClearGlobals", value, error)) << error;
    EXPECT_FALSE(globals.HasVariable("G"));
    EXPECT_FALSE(GetGlobalConstants().HasVariable("K"));
    // The clearing removes K but keeps the built-in constants: true + false is 1 + 0.
    ASSERT_TRUE(Eval("true + false", value, error)) << error;
    EXPECT_EQ(value.GetNumber(), 1);

    error.clear();
    // Named without a file to include, it fails with its own message.
    EXPECT_FALSE(Read("include", value, error));
    EXPECT_EQ(error, LoadStringResource(8153));
}

TEST_F(ScriptRoadTest, RootNamesOfTheScript) {
    CValue value;
    std::string error;
    // Var.Y and Var.strName are made on first assignment, as numbers and as texts.
    ASSERT_EQ(Assign("Var.Y", 3), 1);
    ASSERT_TRUE(Read("Y", value, error)) << error;
    EXPECT_EQ(value.GetNumber(), 3);
    // The name decides the type: the value assigned is the number 4, yet the variable reads back
    // as text.
    ASSERT_EQ(Assign("Var.strName", 4), 1);
    ASSERT_TRUE(Read("Var.strName", value, error)) << error;
    EXPECT_TRUE(value.IsString());

    // Registry values: absent ones read 0 and empty; numbers are stored as integers.
    ASSERT_TRUE(Read("Registry.Counter", value, error));
    EXPECT_EQ(value.GetNumber(), 0);
    ASSERT_TRUE(Read("Registry.strPath", value, error));
    EXPECT_EQ(value.GetRows(), 0u);
    // The fraction is cut off towards zero. Rounding would store 3 for 2.9, and rounding down
    // would store -3 for -2.9.
    for (const auto& [written, stored] : {std::pair{2.9, 2.0}, std::pair{-2.9, -2.0}}) {
        ASSERT_EQ(Assign("Registry.Counter", written), 1);
        ASSERT_TRUE(Read("Registry.Counter", value, error));
        EXPECT_EQ(value.GetNumber(), stored);
    }

    // IsEmpty never fails.
    const struct {
        const char* text;
        double expected;
    } empties[] = {{"IsEmpty(NoSuchNameAnywhere)", 1}, {"IsEmpty(1)", 0}, {"IsEmpty()", 1}};
    for (const auto& c : empties) {
        // Cleared for each case, so that a non-empty error can come only from this call. The
        // unknown name must count as empty without leaving its "not found" text.
        error.clear();
        ASSERT_TRUE(Eval(c.text, value, error)) << c.text << ": " << error;
        EXPECT_EQ(value.GetNumber(), c.expected) << c.text;
        EXPECT_TRUE(error.empty()) << c.text;
    }

    // A define declared twice takes the new value; a plain assignment is refused.
    ASSERT_EQ(Assign("declaredefine.K", 5), 1);
    ASSERT_EQ(Assign("declaredefine.K", 6), 1);
    ASSERT_TRUE(Read("K", value, error));
    EXPECT_EQ(value.GetNumber(), 6);
    CChannelSpecifier spec;
    spec.SetText("K");
    CValue seven;
    seven.SetNumber(7);
    error.clear();
    // Called directly rather than through Assign, because the message is checked as well as the 0.
    EXPECT_EQ(DocumentSetGlobalMember(m_doc, spec, seven, error), 0);
    EXPECT_EQ(error, "C1133 Tried to write to a read only variable.");

    // The listings: root names first, then the default connection's.
    std::vector<std::string> names;
    Connections().GetFunctionNames("", names);
    ASSERT_GE(names.size(), 3u);
    // Compares just the first three names, as the default connection's follow and are not fixed
    // here.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"IsEmpty", "include", "ClearGlobals"}));
    names.clear();
    // With a variable's name as the prefix, the listing gives that variable's members instead of
    // the root names.
    Connections().GetVariableNames("Var.Y", names);
    EXPECT_EQ(names, (std::vector<std::string>{"Time"}));
    names.clear();
    Connections().GetVariableNames("", names);
    // "Registry", the global variables in declaration order, then the constants.
    std::vector<std::string> expected{"Registry", "Y", "strName", "K"};
    // Appends to the names already in the vector. K stands before them because declaredefine put
    // it among the global variables, not the constants.
    GetGlobalConstants().GetNameList(expected);
    EXPECT_EQ(names, expected);
    Connections().ClearGlobals();
}

TEST_F(ScriptRoadTest, AssignmentNeedsAConnectedConnection) {
    // Remote is never linked, so the write is refused although the channel exists and holds a
    // value.
    EXPECT_EQ(Assign("Remote.Far", 1), 0);
    CChannel* far = nullptr;
    ASSERT_TRUE(Connection("Remote").GetChannelList().FindChannel("Far", far));
    // One row, still 9: the refused write neither added to the history nor replaced its value.
    EXPECT_EQ(far->History.GetRows(), 1u);
    CValue value;
    value.Copy(far->History);
    EXPECT_EQ(value.GetNumber(), 9);
}

TEST_F(ScriptRoadTest, HelpComesFromTheConnectionsChannel) {
    std::string text;
    CChannelSpecifier spec;
    // The last part names a member of the channel; the parts before it lead there through the
    // connection.
    spec.SetText("V.T.AddValue");
    ASSERT_TRUE(Connections().GetMemberHelp(spec, text));
    EXPECT_EQ(text, LoadStringResource(60916));
    CChannelSpecifier viaDefault;
    // Without a connection name the path goes through the default connection, Local, to its
    // channel Temp.
    viaDefault.SetText("Temp.ClearHistory");
    text.clear();
    ASSERT_TRUE(Connections().GetMemberHelp(viaDefault, text));
    EXPECT_EQ(text, LoadStringResource(60915));
}

} // namespace
