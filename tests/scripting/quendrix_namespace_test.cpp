// "Quendrix": the cloud-data library's members, with stand-ins of the library built
// beside the tests and copied into the installation folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/install_folder.h"
#include "tests/scripting/document_call_fixture.h"

namespace {

const std::string kNotLoaded = "error: Quendrix.dll could not be loaded.";

class QuendrixNamespaceTest : public CDocumentCallTest {
protected:
    void TearDown() override {
        unsetenv("QUENDRIX_OPEN_CODE");
        CDocumentCallTest::TearDown();
    }
    // Each test is a process of its own, so the library is installed once per process.
    static void Install(const char* built) {
        std::filesystem::copy_file(built, GetInstallationFolder() + "Quendrix.so");
    }

};

TEST_F(QuendrixNamespaceTest, MembersCallTheLibrary) {
    Install(KV_QUENDRIX_WHOLE);
    struct SCase {
        std::string call;
        std::string expected;
    } cases[] = {
        {"Open()", "42"},
        {"Get(42, \"ann\", \"secret\", \"T1\")", "T1@ann#42"},
        {"Get(42.9, \"ann\", \"wrong\", \"T1\")", "error: QX0003-0007: Quendrix Get error code: 7"},
        {"Post(42, \"ann\", \"secret\", \"T1\", 1)", ""},
        {"Post(42, \"ann\", \"secret\", \"T1\", \"bad\")", "error: QX0002-0009: Quendrix Post error code: 9"},
        {"Close(42)", ""},
        {"Close(5)", "error: QX0004-0003: Quendrix Get error code: 3"},
        {"GetDLLVersion()", "2.5"},
        {"ErrorToString(12)", "code 12"},
        // Every argument is required (a missing one has no text of its own), and a member
        // the namespace does not have fails with no text.
        {"Get(42, \"ann\", \"secret\")", "error: "},
        {"Get(42, \"ann\", \"secret\", NoSuchName)", "error: C1000 Channel or function not found"},
        {"Nothing()", "error: "},
    };
    for (const SCase& c : cases) EXPECT_EQ(Call("Quendrix." + c.call), c.expected) << c.call;

    setenv("QUENDRIX_OPEN_CODE", "5", 1);
    EXPECT_EQ(Call("Quendrix.Open()"), "error: QX0001-0005: Quendrix Open error code: 5");
}

TEST_F(QuendrixNamespaceTest, WithoutTheLibraryEveryMemberFailsUntilItIsInstalled) {
    for (const char* call : {"Open()", "GetDLLVersion()", "Nothing()"})
        EXPECT_EQ(Call(std::string("Quendrix.") + call), kNotLoaded) << call;
    Install(KV_QUENDRIX_WHOLE);
    EXPECT_EQ(Call("Quendrix.Open()"), "42");
}

TEST_F(QuendrixNamespaceTest, AMemberWhoseExportIsMissingCallsNothing) {
    Install(KV_QUENDRIX_WITHOUT_POST);
    EXPECT_EQ(Call("Quendrix.Post(42, \"ann\", \"secret\", \"T1\", NoSuchName)"), kNotLoaded);
    EXPECT_EQ(Call("Quendrix.Open()"), "42");
}

} // namespace
