// kelvara's command line as a script sees it: the runtime switch, the document word and
// the flags, and "Quit" ending the run in order, as a stop signal does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "core/object_registry.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds a control document in this process, saves it to a temporary directory, then runs the
// kelvara program on it in a child process and checks the exit status and the error output. The
// saving has to come before the fork, since the child gets nothing but the path. BinaryDir finds
// the program, from the environment or relative to the test's own executable. ReadToEnd drains the
// child's error pipe until it closes, so the parent has the whole text before waitpid collects the
// status.
std::string BinaryDir() {
    if (const char* dir = std::getenv("KV_TEST_BINARY_DIR")) return dir;
    char buffer[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string self(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/')) + "/..";
}

// Everything the descriptor gives until its end; bounded by a minute.
std::string ReadToEnd(int fd) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        // Taken afresh on each pass, so the minute covers the whole read and a child that keeps
        // printing cannot stretch it.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        // A failed poll ends here as well as an expired wait; the text read so far is kept in
        // front of the marker, so it still shows in the failure messages.
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) return text + "<timed out>";
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

TEST(CommandLineProgram, FlagsRuntimeAndQuit) {
    CTempDir dir;
    const std::string path = dir.Path() + "doc.ctl";
    {
        SetChannelPersistPath(dir.Path());
        CObjectRegistry registry;
        CControlDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        CConnection* local = nullptr;
        {
            CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
            ASSERT_TRUE(doc.GetConnectionList().FindConnection("Local", local));
        }
        CSequenceList& list = local->GetSequenceList();
        ASSERT_TRUE(list.AddSequence("Hello"));
        list.FindSequence("Hello")->SetSource(
            "? \"flags \" + System.GetFlags()[0] + \",\" + System.GetFlags()[1] + \" runtime \" + "
            "System.IsRuntime()\nSystem.Quit()");
        // Autostart makes the child run "Hello" with nobody to start it; its last statement then
        // quits the program.
        list.FindSequence("Hello")->SetAutoStart(1);
        ASSERT_TRUE(list.AddSequence("OnShutDown"));
        list.FindSequence("OnShutDown")->SetSource("? \"bye\"");
        ASSERT_TRUE(doc.OnSaveDocument(path));
        doc.OnCloseDocument();
    }
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const std::string program = BinaryDir() + "/kelvara";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The parent looks for the "?" output on descriptor 2, so that one goes into the pipe
        // while standard output is discarded.
        dup2(err[1], 2);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 1);
        // The document path stands between two flags. The expected text "flags x,y runtime 1"
        // shows that flags on both sides of it are kept in order, that "-x" loses its dash, and
        // that "r" counts as the switch and not as a flag.
        execl(program.c_str(), program.c_str(), "-x", "r", path.c_str(), "y", static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit leaves without running the test process's exit
        // handlers in the child, and 127 fails the status check in the parent.
        _exit(127);
    }
    // While the parent holds the write end the pipe never reports its end, and ReadToEnd would sit
    // until its deadline even after the child is gone.
    close(err[1]);
    // The run ends by itself: the sequence quits.
    const std::string errors = ReadToEnd(err[0]);
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << errors;
    EXPECT_NE(errors.find("flags x,y runtime 1"), std::string::npos) << errors;
    EXPECT_NE(errors.find("bye"), std::string::npos) << "the shut-down ran in order: " << errors;
}

} // namespace
