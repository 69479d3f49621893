// The programs running sequences: kelvara starts a document's marked sequence and runs
// "OnShutDown" when stopped or when a script quits; its command line reaches the scripts;
// the loop check is read from the settings at start-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/object_registry.h"
#include "core/registry_settings.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "tests/support/temp_dir.h"

namespace {

// The build's top folder: the test program lies in its "tests" folder.
std::string BinaryDir() {
    if (const char* dir = std::getenv("KV_TEST_BINARY_DIR")) return dir;
    char buffer[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string self(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/')) + "/..";
}

// Reads from the descriptor until the text has arrived, or the end of the data, or the
// bound; answers everything read. The bound is generous: a sanitizer-built program starting
// on a loaded machine can take many seconds, and a wait that succeeds ends at once.
std::string ReadUntil(int fd, const std::string& wanted, std::chrono::seconds bound = std::chrono::seconds(60)) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (wanted.empty() || text.find(wanted) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

struct SSequenceText {
    std::string name;
    std::string source;
    int autoStart;
};

// Saves a new document whose Local connection holds the sequences.
void SaveDocumentWithSequences(const std::string& folder, const std::string& path,
                               const std::vector<SSequenceText>& sequences) {
    SetChannelPersistPath(folder);
    CObjectRegistry registry;
    CControlDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    CConnection* local = nullptr;
    {
        CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
        ASSERT_TRUE(doc.GetConnectionList().FindConnection("Local", local));
    }
    CSequenceList& list = local->GetSequenceList();
    for (const SSequenceText& sequence : sequences) {
        ASSERT_TRUE(list.AddSequence(sequence.name));
        list.FindSequence(sequence.name)->SetSource(sequence.source);
        list.FindSequence(sequence.name)->SetAutoStart(sequence.autoStart);
    }
    ASSERT_TRUE(doc.OnSaveDocument(path));
    doc.OnCloseDocument();
}

TEST(SequencePrograms, KelvaraRunsTheMarkedSequenceAndOnShutDownWhenStopped) {
    CTempDir dir;
    const std::string path = dir.Path() + "run.ctl";
    SaveDocumentWithSequences(dir.Path(), path,
                              {{"Hello", "? \"hello from the start\"", 1}, {"OnShutDown", "? \"bye from the end\"", 0}});
    int out[2];
    int err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const std::string program = BinaryDir() + "/kelvara";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        execl(program.c_str(), program.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    EXPECT_NE(ReadUntil(out[0], "running").find("running"), std::string::npos);
    std::string errors = ReadUntil(err[0], "hello from the start");
    EXPECT_NE(errors.find("hello from the start"), std::string::npos) << errors;
    kill(child, SIGTERM);
    errors += ReadUntil(err[0], "");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(out[0]);
    close(err[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(errors.find("bye from the end"), std::string::npos) << errors;
}

TEST(SequencePrograms, ScriptsSeeTheCommandLineAndQuitEndsTheRunInOrder) {
    CTempDir dir;
    const std::string path = dir.Path() + "doc.ctl";
    SaveDocumentWithSequences(dir.Path(), path,
                              {{"Hello",
                                "? \"flags \" + System.GetFlags()[0] + \",\" + System.GetFlags()[1] + \" runtime \" + "
                                "System.IsRuntime()\nSystem.Quit()",
                                1},
                               {"OnShutDown", "? \"bye\"", 0}});
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const std::string program = BinaryDir() + "/kelvara";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(err[1], 2);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 1);
        execl(program.c_str(), program.c_str(), "-x", "r", path.c_str(), "y", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    // No signal: the run ends when the sequence quits.
    const std::string errors = ReadUntil(err[0], "", std::chrono::seconds(60));
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << errors;
    EXPECT_NE(errors.find("flags x,y runtime 1"), std::string::npos) << errors;
    EXPECT_NE(errors.find("bye"), std::string::npos) << "the shut-down ran in order: " << errors;
}

TEST(SequencePrograms, TheLoopCheckIsReadAtStartUp) {
    CTempDir dir;
    const std::string script = dir.Path() + "loop.seq";
    std::ofstream(script) << "while (1)\nendwhile\n";
    SetRegistryNumber(1, "SequenceLoopCheck", "Preferences");
    SetRegistryNumber(1000, "SequenceLoopCheckTotal", "Preferences");
    const std::string output = dir.Path() + "out.txt";
    // Without the check the loop would never end: the time-out ends the test then.
    const std::string command =
        "timeout 60 '" + BinaryDir() + "/kveval' --exec '" + script + "' > '" + output + "' 2>&1";
    const int status = std::system(command.c_str());
    SetRegistryNumber(0, "SequenceLoopCheck", "Preferences");
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 124) << text;
    EXPECT_NE(text.find("C1127 Infinite loop detected. 1000 steps executed"), std::string::npos) << text;
}

} // namespace
