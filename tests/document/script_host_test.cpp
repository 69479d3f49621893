// The document as the host of the script language: the order in which it resolves global
// names, the "using" prefixes, safe mode and the global functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "sequences/sequence.h"
#include "sequences/sequence_function.h"
#include "tests/support/channel_with_value.h"
#include "tests/support/script_text.h"
#include "tests/support/temp_dir.h"

namespace {

class ScriptHostTest : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        Connections().AddConnection("Other", "10.0.0.1", 1, 0, "");
        AddChannel("Local", "Temp", 21);
        AddChannel("Local", "iif", 5);
        AddChannel("Local", "System", 6);
        AddChannel("Other", "Far", 9);
        DrainAlertQueue();
    }
    void TearDown() override {
        SetSafeMode(false);
        SetSequencePrint(true);
        DrainAlertQueue();
    }

    CConnectionList& Connections() { return m_doc.GetConnectionList(); }

    void AddChannel(const std::string& connectionName, const std::string& name, double number) {
        CConnection* connection = nullptr;
        {
            CSingleLock lock(&Connections().GetLock(), true);
            ASSERT_TRUE(Connections().FindConnection(connectionName, connection));
        }
        AddChannelWithValue(*connection, connectionName, name, number);
    }

    static std::string Eval(const std::string& text) { return EvalScriptText(text); }
    static std::string Run(const std::string& text) { return RunScriptText(text); }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
};

const std::string kNotFound = "error: C1000 Channel or function not found";
const std::string kInvalidParameter = "error: Invalid Parameter Specified";

TEST_F(ScriptHostTest, GlobalNamesHideChannelsOfTheSameName) {
    EXPECT_EQ(Eval("Temp"), "21");
    // "iif" runs the function, which has no arguments; "System" looks for a member.
    EXPECT_EQ(Eval("iif"), kInvalidParameter);
    EXPECT_EQ(Eval("System"), kNotFound);
    // The connection's name still reaches them.
    EXPECT_EQ(Eval("Local.iif"), "5");
    EXPECT_EQ(Eval("Local.System"), "6");
}

TEST_F(ScriptHostTest, UsingPrefixesTryUnknownNamesAgain) {
    EXPECT_EQ(Eval("Far"), kNotFound);
    EXPECT_EQ(Run("using(\"Abc\")\nusing(\" abc. \")\nusing(\"Other\")"), "ok");
    EXPECT_EQ(m_doc.GetUsingPrefixes(), (std::vector<std::string>{"abc.", "other."}));
    EXPECT_EQ(Eval("Far"), "9");
    EXPECT_EQ(Eval("Far * 2"), "18");
    // A name that no prefix leads to keeps the last try's error.
    EXPECT_EQ(Eval("Nowhere"), kNotFound);

    // A prefix under which the name fails with an error other than "not found" ends the
    // retries with that error, before a later prefix could find it.
    {
        CSingleLock lock(&Connections().GetLock(), true);
        m_doc.GetUsingPrefixes().insert(m_doc.GetUsingPrefixes().begin(), "iif.");
    }
    EXPECT_EQ(Eval("Far"), kInvalidParameter);

    // A new document forgets the prefixes.
    ASSERT_TRUE(m_doc.OnNewDocument());
    EXPECT_TRUE(m_doc.GetUsingPrefixes().empty());
}

TEST_F(ScriptHostTest, GlobalFunctions) {
    struct SCase {
        const char* text;
        std::string expected;
    };
    const SCase cases[] = {
        // Every argument of iif is evaluated, the unchosen one too.
        {"iif(1, 2, 3)", "2"},
        {"iif(0, 2, \"b\")", "b"},
        {"iif(1, 2, Nothing)", kInvalidParameter},
        // search: the first non-zero row from the start row, else -1; texts count as 0.
        {"search({0, 0, 3, 4})", "2"},
        {"search({0, 0, 3, 4}, 3)", "3"},
        {"search({0, 0, 0})", "-1"},
        {"search({1, 1, 1}, 5)", "-1"},
        {"search({1, 1, 1}, -1)", "-1"},
        {"search({\"a\", \"1\"})", "-1"},
        {"search(Nothing)", kNotFound},
        // filter: rows whose condition is set; rows past the condition are dropped.
        {"filter({1, 2, 3}, {0, 1})", "2"},
        {"filter({1, 2, 3}, {1, 0, 1})[1]", "3"},
        {"IsEmpty(filter({1, 2, 3}, {0, 0, 0}))", "1"},
        {"filter({1, 2}, Nothing)", kNotFound},
        // new reads a plain class name.
        {"new(\"CRect\")", kInvalidParameter},
        {"new()", "error: C1060 Improper number of parameters"},
        {"new(NoSuchClass)", "error: Class does not exist, can't instantiate."},
        {"new(crect).right", "0"},
        {"FromJson(\"{\")", "error: Failed to parse JSON String"},
        {"FromJson('{\"x\": 1}')", "error: Failed to create object, class not found"},
        {"FromJson(' {\"_ClassName\": \"CPoint\", \"x\": 4} ').x", "4"},
        {"Execute(\"throw('boom')\")", "error: boom:  Line 1"},
        {"SendMessage()", kInvalidParameter},
        {"GetThreadStatus(\"None\")", "Thread not found"},
        {"StopThread(\"None\")", "error: Thread not found"},
        {"StopThread(\" \")", "error: "},
        {"StartThread(\"Code()\", \" \")", kInvalidParameter},
        {"StartThread()", kInvalidParameter},
    };
    for (const SCase& c : cases) EXPECT_EQ(Eval(c.text), c.expected) << c.text;

    // Execute runs its text in the scope of the code that calls it.
    EXPECT_EQ(Run("private x = 1\nExecute(\"x = x + 1\")\nif (x != 2)\n  throw(\"not in scope\")\nendif"), "ok");
    // SendMessage reaches pages that have no component to answer.
    EXPECT_EQ(Run("SendMessage(\"Go\", 1)"), "ok");

    // null is the pointer value that names "null".
    CChannelSpecifier spec;
    spec.SetText("null");
    CValue value;
    value.SetNumber(3);
    std::string error;
    ASSERT_TRUE(DocumentGetGlobalMember(m_doc, spec, value, error)) << error;
    EXPECT_EQ(value.GetKind(), 1u);
    EXPECT_EQ(value.GetPointerName(), "null");
    EXPECT_EQ(value.GetRows(), 0u);
}

TEST_F(ScriptHostTest, SafeModeRefusesDeviceReadsButNotAssignments) {
    SetSafeMode(true);
    const std::string refused = "error: " + LoadStringResource(61095);
    EXPECT_EQ(Eval("Device.Any.Thing"), refused);
    EXPECT_EQ(Eval("File.Read()"), refused);

    CChannelSpecifier spec;
    spec.SetText("Device.Any.Thing");
    CValue value;
    value.SetNumber(1);
    std::string error;
    DocumentSetGlobalMember(m_doc, spec, value, error);
    EXPECT_NE(error, LoadStringResource(61095));

    EXPECT_EQ(Run("System.SequencePrint = 0"), "ok");
    EXPECT_FALSE(GetSequencePrint());
    EXPECT_EQ(Eval("System.SequencePrint"), "0");
    EXPECT_EQ(Run("System.SequencePrint = 5"), "ok");
    EXPECT_EQ(Eval("System.SequencePrint"), "1");
    // A member that System does not have goes on under its own name.
    EXPECT_EQ(Eval("System.Temp"), "21");
}

} // namespace
