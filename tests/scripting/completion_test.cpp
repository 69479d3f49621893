// The editors' name lists and call tips for the names the document serves.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/object_registry.h"
#include "core/section_lock.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/component.h"
#include "pages/page.h"
#include "scripting/completion.h"
#include "tests/support/temp_dir.h"

namespace {

using Names = std::vector<std::string>;

// Each test gets a fixture of its own, so the "using" prefixes and declared functions that one
// test leaves in the document do not reach the next. The helpers begin with an empty list because
// the completion functions append to the list they are given.
class CompletionTest : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        // A fatal failure here keeps the test body from running against a document that was not
        // set up.
        ASSERT_TRUE(m_doc.OnNewDocument());
    }

    Names Functions(const std::string& prefix) {
        Names list;
        GetFunctionCompletions(m_doc, prefix, list);
        return list;
    }
    Names Variables(const std::string& prefix) {
        Names list;
        GetVariableCompletions(m_doc, prefix, list);
        return list;
    }
    // The call tip of a reference, or "<none>".
    std::string Help(const std::string& reference) {
        CChannelSpecifier spec;
        spec.SetText(reference);
        std::string text = "<none>";
        // The text counts only when the call reports success; whatever a failing call wrote into
        // it is dropped.
        return GetGlobalHelp(m_doc, spec, text) ? text : "<none>";
    }
    // Declares a function of the test library under the script name, with the tip.
    void Declare(const std::string& name, const std::string& tip) {
        CChannelSpecifier spec;
        // The arguments are library, prototype, script name, an empty text and the tip. Name and
        // tip are pasted in unescaped, so neither may contain a double quote. Declare("MyAdd",
        // "MyAdd(a, b)") ends the text with "MyAdd", "", "MyAdd(a, b)").
        spec.SetText("extern(\"" KV_EXTERN_FIXTURE "\", \"long AddLongs(long, long)\", \"" + name + "\", \"\", \"" +
                     tip + "\")");
        CValue result;
        std::string error;
        // Reading the member runs the extern call, and the declaration is its side effect; the
        // value is not used. ASSERT leaves only this helper, so the calling test goes on after a
        // failure.
        ASSERT_TRUE(DocumentGetGlobalMember(m_doc, spec, result, error)) << error;
    }
    void Use(const std::string& prefix) {
        // The prefix list is changed under the lock of the connection list, held until the
        // function returns.
        CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
        m_doc.GetUsingPrefixes().push_back(prefix);
    }

    // Members are destroyed in reverse order: the document goes first, while the registry and the
    // directory still exist.
    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
};

const Names kGlobalFunctions = {"using", "extern", "StartThread", "StopThread", "GetThreadStatus",
                                "SendMessage", "iif", "Search", "Filter"};
const Names kTopNames = {"Page", "Component", "System", "Device", "strNote", "strAlert", "NULL", "TAPI",
                         "Channel", "Export", "Logging", "Alarm", "PID", "Sequence", "Quendrix"};
// The order counts, because the lists are compared element by element. The tests also write the
// size, 23, as a number.
const Names kSystemFunctions = {"ColorSelectDialog", "MessageBox", "EntryDialog", "NoteDialog",
                                "DeviceConfigDialog", "ResumeUpdate", "DelayUpdate", "HelpWindow",
                                "ShellExecute", "ErrorMessage", "HideSystemMenu", "ShowSystemMenu",
                                "SaveDocument", "GetLanguageList", "GetFlags", "IsDST",
                                "IsRuntime", "DisplayCursor", "Quit", "Reboot",
                                "Shutdown", "Minimize", "Maximize"};
const Names kSystemVariables = {"Sound", "Connection", "OnScreenKeyboard", "SafeMode",
                                "SequencePrint", "Language", "AppVersion", "AppDate"};

// The last count names, or the whole list when it is shorter, so that a short list gives a
// readable mismatch and not an iterator before the beginning. For 20 names and a count of 15 it
// returns those at 5 to 19.
Names Tail(const Names& list, size_t count) {
    return list.size() < count ? list : Names(list.end() - static_cast<std::ptrdiff_t>(count), list.end());
}

TEST_F(CompletionTest, NamesForEachPrefix) {
    EXPECT_EQ(Functions(""), kGlobalFunctions);
    // The service objects name themselves first.
    EXPECT_EQ(Tail(Variables(""), kTopNames.size()), kTopNames);
    // Tail would also be satisfied by a list of just the 15 names. Another name in front shows
    // that something comes before them.
    EXPECT_NE(Variables("").front(), "Page") << Variables("").front();

    EXPECT_EQ(Functions("System").size(), 23u);
    EXPECT_EQ(Functions("System"), kSystemFunctions);
    EXPECT_EQ(Variables("System"), kSystemVariables);
    // The lower-case "system" shows that a prefix is matched whatever its case.
    EXPECT_EQ(Functions("system.Sound"), (Names{"Play", "Stop"}));
    EXPECT_EQ(Functions("System.Connection"), (Names{"Delete", "Add", "Default", "Reset"}));
    EXPECT_TRUE(Variables("System.Sound").empty());

    // The mail and file-transfer objects answer for their own names.
    EXPECT_EQ(Functions("Email"), (Names{"Send"}));
    // Only one name is looked for here; TheServiceObjectsListTheirMembersInOrder compares the
    // whole list.
    const Names email = Variables("Email");
    EXPECT_NE(std::count(email.begin(), email.end(), "strHost"), 0);
    EXPECT_FALSE(Functions("POP3").empty());
    EXPECT_FALSE(Functions("FTP").empty());

    const Names tapi = Functions("TAPI");
    EXPECT_EQ(tapi.size(), 9u);
    EXPECT_EQ(std::count(tapi.begin(), tapi.end(), "GenerateDTMF"), 0);
    EXPECT_EQ(Variables("TAPI"), (Names{"LastDTMF", "LastCallerID", "LastSpeechRec", "AnswerOnRing"}));
    EXPECT_EQ(Functions("Quendrix").size(), 6u);

    EXPECT_EQ(Functions("Page"),
              (Names{"Capture", "PrintPage", "PrintPageDirect", "PrintPreview", "PrintSetup", "UpdateEdits"}));
    const Names pages = Variables("Page");
    // One entry for strCurrentPage and then one for each page. It is an ASSERT because pages[1] is
    // read below.
    ASSERT_EQ(pages.size(), 1 + m_doc.GetPageCount());
    EXPECT_EQ(pages.front(), "strCurrentPage");
    EXPECT_EQ(pages[1], "Page_0");
    EXPECT_EQ(pages.back(), "Scratch");

    // Prefixes that lead nowhere add nothing.
    for (const char* prefix : {"Nowhere", "Page.Nope", "System.Nope", "Quendrix.Open"}) {
        // "Nowhere" fails at its first part, the others at their second, beneath objects that do
        // list members for their own name.
        EXPECT_TRUE(Functions(prefix).empty()) << prefix;
        EXPECT_TRUE(Variables(prefix).empty()) << prefix;
    }
}

TEST_F(CompletionTest, TheServiceObjectsListTheirMembersInOrder) {
    struct SCase {
        const char* prefix;
        Names functions;
        Names variables;
    };
    const SCase cases[] = {
        // The plain names of the mail texts share their storage with the "str" names
        // and are not listed; the login method, a function that takes assignments,
        // lists among the variables.
        {"Email",
         {"Send"},
         {"strAuthenticate", "strHost", "strUserName", "strPassword", "strEncoding", "strTo", "strCC", "strSubject", "strFile",
          "strReplyAddress", "strReplyName", "strBCC", "strBody", "AutoDial", "Mime", "HTML", "MAPI", "Resolve",
          "Shared", "Port"}},
        {"POP3",
         {"Connect", "Disconnect", "RetrieveMessage", "DeleteMessage", "RetrieveHeader", "RetrieveMessageSize",
          "GetBody", "GetCC", "GetDate", "GetFrom", "GetHeaderText", "GetMessageText", "GetReplyTo", "GetSubject",
          "GetTo"},
         {"strServer", "strUserName", "strPassword", "Port", "Timeout"}},
        {"FTP",
         {"Upload", "Abort", "Download"},
         {"strServer", "strRemoteFile", "strLocalFile", "strUserName", "strPassword", "Port", "Timeout",
          "BytesTransfered", "BytesToTransfer"}},
    };
    // Both lists are compared whole, so a member added to one of these objects needs its entry
    // here at the same position.
    for (const SCase& c : cases) {
        EXPECT_EQ(Functions(c.prefix), c.functions) << c.prefix;
        EXPECT_EQ(Variables(c.prefix), c.variables) << c.prefix;
    }
}

TEST_F(CompletionTest, UsingPrefixesAddTheirNamesAndKeepDuplicates) {
    // The prefix carries its dot and is put before what was typed: "system." and "Sound" are
    // looked up as "system.Sound".
    Use("system.");
    Names expected = kGlobalFunctions;
    expected.insert(expected.end(), kSystemFunctions.begin(), kSystemFunctions.end());
    EXPECT_EQ(Functions(""), expected);
    EXPECT_EQ(Functions("Sound"), (Names{"Play", "Stop"}));

    // Two prefixes that lead to the same names list them twice.
    Use("tapi.");
    Use("TAPI.");
    const Names tapi = Functions("");
    // 9 global functions, 23 of System and 9 for each spelling of TAPI make 50.
    EXPECT_EQ(tapi.size(), kGlobalFunctions.size() + 23 + 9 + 9);
    EXPECT_EQ(std::count(tapi.begin(), tapi.end(), "Dial"), 2);
}

TEST_F(CompletionTest, CallTips) {
    struct SCase {
        const char* reference;
        std::string text;
    };
    // Most tips are fetched by their number from the string table, so these rows check which text
    // is chosen and not how it is worded.
    const SCase cases[] = {
        {"iif", LoadStringResource(61044)},
        {"Search", LoadStringResource(61043)},
        {"System.IsDST",
         "IsDST(): returns 1 if the system is currently in DST, otherwise returns 0.  Note that Kelvara does not "
         "correct for DST"},
        {"System.ShellExecute", LoadStringResource(60802)},
        {"System.Connection.Add", LoadStringResource(60812)},
        {"System.Sound.Stop", LoadStringResource(60816)},
        {"Quendrix.Post", LoadStringResource(61040)},
        {"Page.PrintPage", LoadStringResource(60798)},
        // Nothing knows these.
        {"Nothing", "<none>"},
        {"Page.Nope", "<none>"},
        {"Page.UpdateEdits", "<none>"},
        {"Quendrix.Nope", "<none>"},
        {"System.Nope", "<none>"},
    };
    // Page.UpdateEdits is in the function list of Page and still has no tip: being listed does not
    // imply help.
    for (const SCase& c : cases) EXPECT_EQ(Help(c.reference), c.text) << c.reference;
    // The rows above would also match if the table gave an empty text for each number. This pins
    // the beginning of one real text.
    EXPECT_EQ(LoadStringResource(61044).rfind("iif(expression, true result, false result)\n", 0), 0u);

    // A "using" prefix is tried when the name as written gives nothing.
    Use("system.");
    EXPECT_EQ(Help("Quit"), LoadStringResource(60807));
}

// A component that tells which one answered and what it was asked.
class CTaggedComponent : public CComponent {
public:
    explicit CTaggedComponent(std::string tag) : m_tag(std::move(tag)) {}
    // It appends to the shared list, as the answers of several components are collected in one.
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override {
        list.push_back(m_tag + " f " + prefix);
    }
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override {
        list.push_back(m_tag + " v " + prefix);
    }
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override {
        std::string member;
        // Takes the next unread part of the reference, which shows that the caller has already
        // consumed "Component" and the component's name.
        spec.GetNextSegment(member);
        text = m_tag + " help " + member;
        return 1;
    }

private:
    std::string m_tag;
};

TEST_F(CompletionTest, ComponentNamesComeFromTheComponentsOfEveryPage) {
    ASSERT_GE(m_doc.GetPageCount(), 2u);
    // The name is set before the page receives the component, and the page shares its ownership
    // through the pointer.
    const auto add = [](CPage* page, const char* name, const char* tag) {
        auto component = std::make_shared<CTaggedComponent>(tag);
        component->SetName(name);
        page->AddComponent(component);
    };
    // Later pages first: the list order decides, not the order of adding.
    add(m_doc.GetPage(1), "Tank", "second");
    add(m_doc.GetPage(0), "Pump", "pump");
    add(m_doc.GetPage(0), "Tank", "first");

    // The rest of the prefix goes to each component whatever its name, so "Pump" answers for
    // "Tank" too. Page 0 comes first, in the order of adding, then page 1.
    EXPECT_EQ(Functions("Component.Tank"), (Names{"pump f Tank", "first f Tank", "second f Tank"}));
    EXPECT_EQ(Variables("Component"), (Names{"pump v ", "first v ", "second v "}));
    // Help, unlike the lists, goes by name. Two components are called Tank, and the one on the
    // earlier page answers.
    EXPECT_EQ(Help("Component.Tank.Fill"), "first help Fill");
    EXPECT_EQ(Help("Component.pump.Run"), "pump help Run");
    EXPECT_EQ(Help("Component.Nope.Fill"), "<none>");
}

TEST_F(CompletionTest, DeclaredFunctionsComeFirstAndHideGlobalNames) {
    Declare("MyAdd", "MyAdd(a, b)");
    Declare("iif", "my own iif");
    // "iif" is expected twice, once as declared and once as built in. The declaration takes over
    // the call tip but does not remove the global name from the list.
    Names expected = {"MyAdd", "iif"};
    expected.insert(expected.end(), kGlobalFunctions.begin(), kGlobalFunctions.end());
    EXPECT_EQ(Functions(""), expected);
    EXPECT_EQ(Functions("System"), kSystemFunctions) << "declared names are top-level only";
    EXPECT_EQ(Help("MyAdd"), "MyAdd(a, b)");
    EXPECT_EQ(Help("iif"), "my own iif");
    EXPECT_EQ(Help("Search"), LoadStringResource(61043));
}

} // namespace
