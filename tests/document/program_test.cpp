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
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

constexpr int kBoundMs = 60000; // far above any normal run; only a hang reaches it

// The build's top folder, where the programs lie.
std::string BinaryDir() {
    if (const char* dir = std::getenv("KV_TEST_BINARY_DIR")) return dir;
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

// One run of a program with its own settings folder; standard output and error are
// read through pipes.
class CProgram {
public:
    CProgram(const std::string& program, const std::vector<std::string>& args, const std::string& configFolder) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("KELVARA_CONFIG=", 0) != 0) env.emplace_back(*e);
        env.push_back("KELVARA_CONFIG=" + configFolder);
        std::vector<char*> envp, argv;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = program;
        argv.push_back(path.data());
        std::vector<std::string> copies = args;
        for (auto& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
        if (m_pid > 0) m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0)); // readable once it ends
    }

    ~CProgram() {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_out, m_err, m_pidfd})
            if (fd >= 0) close(fd);
    }

    bool Started() const { return m_pid > 0 && m_pidfd >= 0; }

    // Reads standard output until it holds `text` or ends; false when it never came.
    bool WaitForOutput(const std::string& text) {
        while (m_stdout.find(text) == std::string::npos)
            if (!ReadSome(m_out, m_stdout)) return false;
        return true;
    }

    void Signal(int signal) { kill(m_pid, signal); }

    // Waits for the end (bounded), collecting the output; the exit status, or -1 for a
    // run that did not end, or 128 + the signal that ended it.
    int Wait() {
        pollfd end{m_pidfd, POLLIN, 0};
        if (poll(&end, 1, kBoundMs) != 1) return -1;
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_ended = true;
        while (ReadSome(m_out, m_stdout)) {
        }
        while (ReadSome(m_err, m_stderr)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string& Out() const { return m_stdout; }
    const std::string& Err() const { return m_stderr; }

private:
    // One bounded read; false at the end of the stream or when nothing came in time.
    static bool ReadSome(int fd, std::string& into) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, kBoundMs) != 1) return false;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        into.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_pidfd = -1, m_out = -1, m_err = -1;
    bool m_ended = false;
    std::string m_stdout, m_stderr;
};

class ProgramTest : public ::testing::Test {
protected:
    CTempDir m_dir;
    std::string m_config = m_dir.Path() + "config/";
    std::string Kelvara() const { return BinaryDir() + "/kelvara"; }
    std::string Kveval() const { return BinaryDir() + "/kveval"; }

    void DamageUserSettings() {
        std::filesystem::create_directories(m_config);
        std::ofstream(m_config + "user.conf") << "x";
    }

    // Points the programs at an installation folder of the test's own, holding `files`.
    std::string OwnInstallationFolder(const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string folder = m_dir.Path() + "install/";
        std::filesystem::create_directories(folder);
        for (const auto& [from, name] : files)
            std::filesystem::copy_file(from, folder + name);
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
    DamageUserSettings();
    CProgram kelvara(Kelvara(), {}, m_config);
    ASSERT_TRUE(kelvara.Started());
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
    EXPECT_EQ(kveval.Out(), "");
    EXPECT_NE(kveval.Err().find(message), std::string::npos) << kveval.Err();
}

TEST_F(ProgramTest, ADocumentPathThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string fifo = m_dir.Path() + "plant.ctl";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& program : {Kelvara(), Kveval()}) {
        SCOPED_TRACE(program);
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
    ASSERT_TRUE(kelvara.WaitForOutput("stuck in GetTime\n"));
    kelvara.Signal(SIGTERM);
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
        EXPECT_EQ(line.rfind("error: ", 0), 0u) << line;
        EXPECT_GT(line.size(), std::string("error: ").size()) << "a bare error";
    }
    EXPECT_EQ(count, 2);
}

} // namespace
