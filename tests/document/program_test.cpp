// The programs as a user meets them: kelvara and kveval started as processes with
// settings and installation folders of their own, their output, exit status and signals.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/object_registry.h"
#include "document/control_doc.h"
#include "platform/settings_store.h"
#include "tests/support/program_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the built programs as child processes and checks what they print, how they exit and how
// they take a signal. The fixture is made anew for each test, so the temporary folder and the
// settings folder inside it belong to one test. A test first writes into these folders, through
// the helpers or directly, and then constructs a CProgram with m_config. That order matters,
// because the programs meet the prepared state during start-up.
class ProgramTest : public ::testing::Test {
protected:
    CTempDir m_dir;
    // Initialised from m_dir, so it has to stay declared after it. The trailing slash lets file
    // names be appended directly.
    std::string m_config = m_dir.Path() + "config/";
    std::string Kelvara() const { return BinaryDir() + "/kelvara"; }
    std::string Kveval() const { return BinaryDir() + "/kveval"; }

    void DamageUserSettings() {
        // An ofstream does not create missing folders; without this line no damaged file would
        // appear.
        std::filesystem::create_directories(m_config);
        std::ofstream(m_config + "user.conf") << "x";
    }

    // Points the programs at an installation folder of the test's own, holding `files`.
    std::string OwnInstallationFolder(const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string folder = m_dir.Path() + "install/";
        std::filesystem::create_directories(folder);
        // copy_file throws if the target already exists, so names within one test must differ. An
        // empty list leaves an empty folder.
        for (const auto& [from, name] : files)
            std::filesystem::copy_file(from, folder + name);
        // The folder reaches the programs through this machine setting, not through an argument,
        // so it must be written before they start.
        CSettingsStore(m_config + "machine.conf")
            .Write(kMachineProductKey, "Installation Path", SSettingValue::Text(folder));
        return folder;
    }
};

TEST_F(ProgramTest, ADamagedUserSettingsFileIsReportedAndStartUpGoesOn) {
    DamageUserSettings();
    {
        CProgram kveval(Kveval(), {"1+1"}, m_config);
        ASSERT_TRUE(kveval.Started());
        EXPECT_EQ(kveval.Wait(), 0);
        EXPECT_EQ(kveval.Out(), "2\n");
        EXPECT_NE(kveval.Err().find("user.conf\" cannot be read"), std::string::npos) << kveval.Err();
    }
    // Damaged again so that the second program meets the same bad file, whatever the first run
    // left behind.
    DamageUserSettings();
    CProgram kelvara(Kelvara(), {}, m_config);
    ASSERT_TRUE(kelvara.Started());
    // The signal must come after start-up; exit status 0 then stands for an orderly stop.
    ASSERT_TRUE(kelvara.WaitForOutput("running"));
    kelvara.Signal(SIGTERM);
    EXPECT_EQ(kelvara.Wait(), 0);
    // The alert drain wrote it, with its time in front.
    const std::string& err = kelvara.Err();
    const size_t at = err.find("The settings file");
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_GT(at, 0u) << "the time comes first";
    EXPECT_NE(err.find("user.conf\" cannot be read"), std::string::npos) << err;
}

TEST_F(ProgramTest, StartUpWithoutDeviceFilesIsFatal) {
    // The folder exists but holds no *.dds file.
    OwnInstallationFolder({});
    const std::string message = "Failed to load device descriptions in files *.dds";
    CProgram kelvara(Kelvara(), {}, m_config);
    ASSERT_TRUE(kelvara.Started());
    EXPECT_EQ(kelvara.Wait(), 1);
    EXPECT_EQ(kelvara.Out().find("running"), std::string::npos) << kelvara.Out();
    EXPECT_NE(kelvara.Err().find("kelvara: " + message), std::string::npos) << kelvara.Err();

    CProgram kveval(Kveval(), {"1+1"}, m_config);
    ASSERT_TRUE(kveval.Started());
    EXPECT_EQ(kveval.Wait(), 1);
    // A failed start evaluates nothing, so the result 2 must not appear.
    EXPECT_EQ(kveval.Out(), "");
    EXPECT_NE(kveval.Err().find(message), std::string::npos) << kveval.Err();
}

TEST_F(ProgramTest, ADocumentPathThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string fifo = m_dir.Path() + "plant.ctl";
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. Mode
    // 0600 lets the owner read it, so the refusal is about the file's type, not its permissions.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& program : {Kelvara(), Kveval()}) {
        SCOPED_TRACE(program);
        // kveval takes the document after -d and an expression besides; kelvara takes the bare
        // path.
        CProgram run(program, program == Kveval() ? std::vector<std::string>{"-d", fifo, "1"}
                                                  : std::vector<std::string>{fifo},
                     m_config);
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Wait(), 1);
        EXPECT_NE(run.Err().find("not a regular file"), std::string::npos) << run.Err();
    }
}

TEST_F(ProgramTest, AStopSignalEndsAStartUpThatNeverFinishes) {
    // The clock's outside time source never answers, so start-up never ends; the stop
    // signal still ends the process, after a few seconds of grace.
    OwnInstallationFolder({{KV_FIXTURE_DIR "devices/startup.dds", "startup.dds"},
                           {KV_STUCK_USERTIME, "UserTime.so"}});
    CProgram kelvara(Kelvara(), {}, m_config);
    ASSERT_TRUE(kelvara.Started());
    // Waiting for this line makes sure the signal arrives while start-up is inside the time
    // source.
    ASSERT_TRUE(kelvara.WaitForOutput("stuck in GetTime\n"));
    kelvara.Signal(SIGTERM);
    // With SIGTERM as 15 this is 143, unlike the 0 of an orderly stop.
    EXPECT_EQ(kelvara.Wait(), 128 + SIGTERM);
    EXPECT_EQ(kelvara.Out(), "stuck in GetTime\n");
    EXPECT_NE(kelvara.Err().find("before shutting down in order"), std::string::npos) << kelvara.Err();
}

TEST_F(ProgramTest, KvevalNeverPrintsABareError) {
    // An unknown name fails without a message of its own; the line still says what failed.
    CProgram kveval(Kveval(), {"x", "1+"}, m_config);
    ASSERT_TRUE(kveval.Started());
    EXPECT_EQ(kveval.Wait(), 1);
    std::string line;
    std::istringstream lines(kveval.Out());
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // rfind from position 0 matches just the start of the line.
        EXPECT_EQ(line.rfind("error: ", 0), 0u) << line;
        EXPECT_GT(line.size(), std::string("error: ").size()) << "a bare error";
    }
    // Without the count, empty output would pass the loop unchecked.
    EXPECT_EQ(count, 2);
}

} // namespace
