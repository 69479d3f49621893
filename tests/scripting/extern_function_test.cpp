// "extern": declaring functions of an outside library with a C prototype and calling them
// by their script names, with a test library built beside the tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/section_lock.h"
#include "platform/install_folder.h"
#include "sequences/sequence.h"
#include "tests/scripting/document_call_fixture.h"

namespace {

// The tests build "extern" calls as script text, run them through Call and compare the text that
// comes back, which is empty for an accepted declaration and starts with "error: " for a refused
// one. A declared name is then called like any script function, and its answer shows how arguments
// and results were converted. Arrays and strings go through document globals that the helpers set
// and read back. The library counts some of its calls in one counter for the whole process, so the
// expected count depends on which functions ran before it.
const std::string kLibrary = KV_EXTERN_FIXTURE;

class ExternFunctionTest : public CDocumentCallTest {
protected:
    // Pastes its arguments into the script unescaped, so none of them may contain a double quote.
    // The result is whatever the declaration answers, which lets a test check success and failure
    // with the same call.
    std::string Declare(const std::string& prototype, const std::string& name, const std::string& callType = "",
                        const std::string& tip = "", const std::string& library = kLibrary) {
        return Call("extern(\"" + library + "\", \"" + prototype + "\", \"" + name + "\", \"" + callType + "\", \"" +
                    tip + "\")");
    }
    // Declares a global variable and assigns the value to it.
    void SetGlobal(const std::string& name, CValue& value) {
        m_doc.GetConnectionList().GetGlobalVariables().DeclareVariable(name, 0, value.IsString() ? 1 : 0, 0);
        CChannelSpecifier spec;
        spec.SetText(name);
        std::string error;
        // A failed ASSERT in a helper leaves the helper alone; the test goes on and then fails
        // where it uses the variable.
        ASSERT_TRUE(DocumentSetGlobalMember(m_doc, spec, value, error)) << error;
    }
    void Global(const std::string& name, CValue& value) {
        CChannelSpecifier spec;
        spec.SetText(name);
        std::string error;
        EXPECT_TRUE(DocumentGetGlobalMember(m_doc, spec, value, error)) << error;
    }
};

// Each prototype is declared under the one name "f", and none of the table's functions is called
// here, so the argument lists need not match the real functions.
TEST_F(ExternFunctionTest, DeclarationsAndTheirMessages) {
    // The two spaces are intended: with a blank before the parenthesis, the name looked up is
    // "AddLongs " including that blank, and the message shows it.
    const std::string missing = "Unable to find function AddLongs  in DLL " + kLibrary + ".";
    const std::string badSize = "error: Invalid array size specified in declaration.";
    struct SCase {
        std::string prototype;
        std::string expected;
    } cases[] = {
        {"long AddLongs(long, long)", ""},
        {"void Calls()", ""},
        {"void Calls", ""},
        {"void Calls(void)", "error: Void cannot be an argument, only a return value."},
        {"long", "error: Invalid prototype."},
        {"unsigned long AddLongs(long, long)", "error: Invalid argument specified."},
        {"quad AddLongs(long, long)", "error: Invalid argument specified."},
        {"long AddLongs(long, quad)", "error: Invalid argument specified."},
        {"long[2] AddLongs(long, long)", "error: Pointer not allowed as a return type."},
        {"long AddLongs (long, long)", "error: " + missing},
        {"long NoSuchFunction(long)", "error: Unable to find function NoSuchFunction in DLL " + kLibrary + "."},
        {"long AddLongs(long[])", badSize},
        {"long AddLongs(long[4)", badSize},
        {"long AddLongs(long[-2])", badSize},
        {"long AddLongs(long[42)", "error: Missing ] in declaration."},
        {"long AddLongs(unsigned long, unsigned short)", ""},
        {"long AddLongs(long,long,long,long,long,long,long,long,long,long,long,long,long,long,long,long,long,long,long,"
         "long)",
         ""},
        {"long AddLongs(long,long,long,long,long,long,long,long,long,long,long,long,long,long,long,long,long,long,long,"
         "long,long)",
         "error: Too many arguments.  Argument count is limited to 20 arguments."},
    };
    // An unclosed bracket gives two different messages: "long[4)" counts as a bad size, "long[42)"
    // as a missing bracket. The two longest prototypes sit on either side of the limit, 20
    // arguments accepted and 21 refused.
    for (const SCase& c : cases) EXPECT_EQ(Declare(c.prototype, "f"), c.expected) << c.prototype;
    EXPECT_EQ(Declare("long AddLongs(long, long)", "f", "", "", "/no/such/library.so"),
              "error: Unable to load DLL: /no/such/library.so");

    // An empty entry ends the list, and a count of 0 or no number makes a scalar: one
    // argument each time.
    for (const char* prototype : {"long EchoLong(long,,long)", "long EchoLong(long[0])", "long EchoLong(long[x])"}) {
        ASSERT_EQ(Declare(prototype, "Echo"), "") << prototype;
        // A plain 7 would be refused with "Pointer expected" if the argument had become an array,
        // and the empty call below would pass if it had been dropped.
        EXPECT_EQ(Call("Echo(7)"), "7") << prototype;
        EXPECT_EQ(Call("Echo()"), "error: Invalid number of parameters.") << prototype;
    }
}

// The same C function is declared with different types, so the declared type and not the real one
// decides how the bits are read.
TEST_F(ExternFunctionTest, CallsConvertArgumentsAndResults) {
    struct SCase {
        std::string prototype;
        std::string callType;
        std::string call;
        std::string expected;
    } cases[] = {
        {"long AddLongs(long, long)", "stdcall", "f(2, 3)", "5"},
        {"long AddLongs(long, long)", "", "f(2, 3)", "5"},
        {"ubyte Return200()", "", "f()", "200"},
        {"byte Return200()", "", "f()", "-56"},
        {"ulong AllBits()", "", "f()", "4294967295"},
        {"long AllBits()", "", "f()", "-1"},
        // Integers are truncated toward zero and wrap; outside 64 bits they are 0.
        {"long EchoLong(long)", "", "f(3.9)", "3"},
        {"long EchoLong(long)", "", "f(-3.9)", "-3"},
        {"ulong EchoLong(long)", "", "f(4294967295)", "4294967295"},
        {"long EchoLong(dword)", "", "f(4294967295)", "-1"},
        {"long EchoLong(long)", "", "f(1e308)", "0"},
        {"long EchoLong(long)", "", "f(\"12\")", "12"},
        {"double Mix(float, short, double)", "", "f(1.5, 70000, 0.25)", "4465.75"},
        {"void Calls()", "", "f()", "0"},
        {"string Calls()", "", "f()", "0"},
    };
    // Byte 200 read as signed is 200 - 256 = -56. For Mix, 70000 wraps in 16 bits to 70000 - 65536
    // = 4464, and 1.5 + 4464 + 0.25 = 4465.75. Both void and string as return types answer 0.
    for (const SCase& c : cases) {
        ASSERT_EQ(Declare(c.prototype, "f", c.callType), "") << c.prototype;
        EXPECT_EQ(Call(c.call), c.expected) << c.prototype << " " << c.call;
    }
    // Arguments beyond the declared ones are never evaluated.
    ASSERT_EQ(Declare("long AddLongs(long, long)", "f"), "");
    // NoSuchName would end the call with an error if it were evaluated; in a declared position,
    // two lines below, it does.
    EXPECT_EQ(Call("f(2, 3, NoSuchName)"), "5");
    EXPECT_EQ(Call("f(2)"), "error: Invalid number of parameters.");
    EXPECT_EQ(Call("f(2, NoSuchName)"), "error: C1000 Channel or function not found");
}

TEST_F(ExternFunctionTest, ArraysArePassedByPointerAndWrittenBack) {
    // Two rows go in as four doubles; four rows without times come back.
    CValue rows;
    const std::vector<double> numbers{1, 2};
    const std::vector<double> times{1000, 990};
    // Two rows of one value each, with times, so that the test can see the times disappear.
    rows.SetFromDoubleArrays(numbers, 2, 1, 1, &times);
    SetGlobal("Y", rows);
    ASSERT_EQ(Declare("double TakeFour(double[4])", "TakeFour"), "");
    // The array holds 1, 2 and two zeros for the elements the variable lacks: 1 * 1000 + 2 * 100 +
    // 0 + 0 = 1200.
    EXPECT_EQ(Call("TakeFour(@Y)"), "1200");
    CValue back;
    Global("Y", back);
    EXPECT_EQ(back.FormatDisplay(-1, 0), "{0.5, 1.5, 2.5, 3.5}");
    EXPECT_FALSE(back.HasTimes());

    // Ten characters into eight bytes: seven and a zero byte; the text comes back changed.
    CValue text;
    text.SetString("abcdefghij");
    SetGlobal("S", text);
    ASSERT_EQ(Declare("long Capitals(string[8])", "Capitals"), "");
    EXPECT_EQ(Call("Capitals(@S)"), "7");
    Global("S", back);
    // The variable shrinks from ten characters to seven, since the buffer's text replaces the old
    // value as a whole.
    EXPECT_EQ(back.GetString(), "ABCDEFG");
    // A function that writes no zero byte gives back the whole buffer and no more.
    ASSERT_EQ(Declare("void FillEight(string[8])", "FillEight"), "");
    EXPECT_EQ(Call("FillEight(@S)"), "0");
    Global("S", back);
    EXPECT_EQ(back.GetString(), "xxxxxxxx");

    // In a script, the pointer reaches the script's own variable.
    const std::string script = "private y = {1, 2}\n"
                               "extern(\"" + kLibrary + "\", \"double TakeFour(double[4])\", \"Four\", \"\")\n"
                               "if (Four(@y) != 1200)\n  throw(\"not passed\")\nendif\n"
                               "if (y[3] != 3.5)\n  throw(\"not written back\")\nendif";
    std::string error;
    // y starts with two elements, so y[3] can hold 3.5 only after the four doubles were written
    // back. A throw in the script makes the run fail with its text in error.
    EXPECT_TRUE(ExecuteCodeString(script, &error, nullptr)) << error;

    // A plain value where a pointer belongs: the function is not called.
    ASSERT_EQ(Declare("long Calls()", "Calls"), "");
    // Four counted calls came before: TakeFour, Capitals, FillEight and TakeFour from the script.
    // Calls does not count itself. Another counted call ahead of this line changes the number.
    EXPECT_EQ(Call("Calls()"), "4");
    EXPECT_EQ(Call("TakeFour(5)"), "error: Pointer expected");
    EXPECT_EQ(Call("TakeFour(@NoSuchName)"), "error: C1000 Channel or function not found");
    // The count has not moved, so both refused calls ended before reaching the library.
    EXPECT_EQ(Call("Calls()"), "4");
}

TEST_F(ExternFunctionTest, RedeclarationLetterCaseAndSafeMode) {
    ASSERT_EQ(Declare("long AddLongs(long, long)", "extadd"), "");
    ASSERT_EQ(Declare("long EchoLong(long)", "ExtAdd"), "");
    // Two spellings are two declarations, and either spelling calls the first one.
    EXPECT_EQ(Call("EXTADD(2, 3)"), "5");
    // EchoLong, declared under exactly this spelling, would answer 2; the 5 shows that the earlier
    // declaration wins.
    EXPECT_EQ(Call("ExtAdd(2, 3)"), "5");
    // A failing redeclaration leaves no declaration of that name.
    EXPECT_EQ(Declare("long", "extadd"), "error: Invalid prototype.");
    // With "extadd" gone, the search finds "ExtAdd", still bound to EchoLong, which returns its
    // first argument.
    EXPECT_EQ(Call("ExtAdd(2, 3)"), "2");
    ASSERT_EQ(Declare("long AddLongs(long, long)", "ExtAdd"), "");
    EXPECT_EQ(Call("extadd(2, 3)"), "5");
    {
        // The list is read under the connection list's lock, and the block ends that lock before
        // the next script call.
        CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
        EXPECT_EQ(m_doc.GetExternFunctions().Functions().size(), 1u);
    }
    // A declared name comes before the global functions.
    ASSERT_EQ(Declare("long AddLongs(long, long)", "iif"), "");
    // The sum of the first two arguments; the 4 lies beyond the declared two and is ignored.
    EXPECT_EQ(Call("iif(2, 3, 4)"), "5");

    SetSafeMode(true);
    EXPECT_EQ(Declare("long AddLongs(long, long)", "g"), "error: Function / Object not available when in safe mode.");
    SetSafeMode(false);
    // Safe mode is off again, so this error means that the refused declaration left nothing
    // behind.
    EXPECT_EQ(Call("g(2, 3)"), "error: C1000 Channel or function not found");

    // A new document forgets every declaration.
    ASSERT_TRUE(m_doc.OnNewDocument());
    EXPECT_EQ(Call("extadd(2, 3)"), "error: C1000 Channel or function not found");
}

TEST_F(ExternFunctionTest, TipsAndTheTopLevelName) {
    ASSERT_EQ(Declare("long AddLongs(long, long)", "Add", "", "Add(a, b): the sum"), "");
    ASSERT_EQ(Declare("long EchoLong(long)", "Echo"), "");
    CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
    // The list keeps the order of declaration: index 0 is Add and index 1 is Echo, which the table
    // below relies on. Both were declared before the lock was taken, and no script runs while it
    // is held.
    const auto& functions = m_doc.GetExternFunctions().Functions();
    ASSERT_EQ(functions.size(), 2u);

    // A match ignores letter case, answers 1 and moves the specifier on by one segment; otherwise
    // tip and segment stay as they were. Without a tip of its own, a function shows its prototype.
    struct SCase {
        std::string reference;
        size_t function;
        int answer;
        std::string tip;
        int segment;
    } cases[] = {
        {"add", 0, 1, "Add(a, b): the sum", 1},
        {"Echo", 1, 1, "long EchoLong(long)", 1},
        {"Echo", 0, 0, "", 0},
        {"Other.Add", 0, 0, "", 0},
    };
    for (const SCase& c : cases) {
        CChannelSpecifier spec;
        spec.SetText(c.reference);
        std::string tip;
        EXPECT_EQ(functions[c.function]->GetMemberHelp(spec, tip), c.answer) << c.reference;
        EXPECT_EQ(tip, c.tip) << c.reference;
        EXPECT_EQ(spec.GetSegmentIndex(), c.segment) << c.reference;
    }

    std::vector<std::string> names;
    for (const auto& function : functions) function->GetFunctionNames("", names);
    // Names are added to the list, not put in its place, so the unchanged result shows that
    // nothing is offered below another name.
    for (const auto& function : functions) function->GetFunctionNames("System", names);
    EXPECT_EQ(names, (std::vector<std::string>{"Add", "Echo"}));
}

TEST_F(ExternFunctionTest, ABareNameIsLookedForInTheInstallationFolderThenBySystemSearch) {
    // Without skip_existing, copy_file throws when an earlier run has left the file there.
    std::filesystem::copy_file(kLibrary, GetInstallationFolder() + "fixture.so",
                               std::filesystem::copy_options::skip_existing);
    ASSERT_EQ(Declare("long AddLongs(long, long)", "Add", "", "", "fixture.so"), "");
    EXPECT_EQ(Call("Add(20, 22)"), "42");
    // This library was not copied to the installation folder, so the system search has to find it.
    ASSERT_EQ(Declare("double cos(double)", "Cosine", "", "", "libm.so.6"), "");
    EXPECT_EQ(Call("Cosine(0)"), "1");
}

} // namespace
