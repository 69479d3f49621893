// Starting programs and documents for scripts: no command interpreter ever reads the
// parameters, and failures answer the shell's codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/shell_execute.h"
#include "tests/support/temp_dir.h"

namespace {

// What a started program wrote into the pipe, until it closed it; bounded.
std::string ReadAll(int fd) {
    std::string text;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 20000) != 1) return text + "<timed out>";
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

TEST(ShellExecute, ParametersAreSplitWithQuotesAndNothingElse) {
    struct SCase {
        const char* parameters;
        std::vector<std::string> arguments;
    };
    const SCase cases[] = {
        {"", {}},
        {"  a   b\t", {"a", "b"}},
        {"a;b $(x) `id` *", {"a;b", "$(x)", "`id`", "*"}},
        {"\"one two\" x\"y z\"", {"one two", "xy z"}},
        {"\\\"q\\\" a\\\\b \"\"", {"\"q\"", "a\\\\b", ""}},
        {"a\\\\\"b c\"", {"a\\b c"}},
    };
    for (const SCase& c : cases) EXPECT_EQ(SplitCommandArguments(c.parameters), c.arguments) << c.parameters;
}

TEST(ShellExecute, StartsAProgramInItsFolderWithLiteralArguments) {
    CTempDir dir;
    const std::string folder = dir.Path() + "work";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string pipe = dir.Path() + "seen";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opened first, so that the program's own open of the pipe does not wait.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string program = dir.Path() + "writer.sh";
    std::ofstream(program) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" << pipe
                           << "'\n";
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);

    EXPECT_EQ(ShellExecuteFile("open", program, "a;b \"$(touch x) y\" \\\"q\\\"", folder), kShellExecuteStarted);
    EXPECT_EQ(ReadAll(reader), folder + "\na;b\n$(touch x) y\n\"q\"\n");
    close(reader);
    EXPECT_FALSE(std::ifstream(folder + "/x").good()) << "nothing was run by a shell";
}

TEST(ShellExecute, OtherFilesAndOperationsGoToTheDesktopOpener) {
    CTempDir dir;
    const std::string pipe = dir.Path() + "seen";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The opener of this test writes down its folder and arguments.
    const std::string opener = dir.Path() + "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" << pipe
                          << "'\n";
    ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
    const std::string document = dir.Path() + "notes.txt";
    std::ofstream(document) << "x";
    const std::string program = dir.Path() + "run.sh";
    std::ofstream(program) << "#!/bin/sh\n: > '" << dir.Path() << "ran'\n";
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    std::ofstream(dir.Path() + "-dash.txt") << "x";
    // This test is a process of its own: its search path and folder are its to change.
    ASSERT_EQ(setenv("PATH", dir.Path().c_str(), 1), 0);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);

    struct SCase {
        const char* operation;
        std::string file;
        std::string argument;
    };
    const SCase cases[] = {
        {"open", document, document},
        {"print", program, program},
        {"open", "http://example.com/a b", "http://example.com/a b"},
        // A name that reads as an option reaches the opener as a path.
        {"", "-dash.txt", "./-dash.txt"},
    };
    for (const SCase& c : cases) {
        const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        EXPECT_EQ(ShellExecuteFile(c.operation, c.file, "ignored", ""), kShellExecuteStarted) << c.file;
        const std::string seen = ReadAll(reader);
        close(reader);
        // After the opener's folder: the file alone, without the parameters.
        EXPECT_EQ(seen.substr(seen.find('\n') + 1), c.argument + "\n") << c.file;
    }
    EXPECT_FALSE(std::ifstream(dir.Path() + "ran").good()) << "printing does not run the program";

    // Without an opener there is no application for the file.
    ASSERT_EQ(unlink(opener.c_str()), 0);
    EXPECT_EQ(ShellExecuteFile("open", document, "", ""), kShellNoAssociation);
}

TEST(ShellExecute, FailuresAnswerTheShellsCodes) {
    CTempDir dir;
    const std::string locked = dir.Path() + "locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0), 0);
    EXPECT_EQ(ShellExecuteFile("open", dir.Path() + "missing", "", ""), kShellFileNotFound);
    EXPECT_EQ(ShellExecuteFile("open", "missing", "", dir.Path()), kShellFileNotFound);
    EXPECT_EQ(ShellExecuteFile("open", "", "", ""), kShellFileNotFound);
    EXPECT_EQ(ShellExecuteFile("open", dir.Path() + "nofolder/x", "", ""), kShellPathNotFound);
    EXPECT_EQ(ShellExecuteFile("open", "true", "", dir.Path() + "nofolder"), kShellPathNotFound);
    if (geteuid() != 0) {
        EXPECT_EQ(ShellExecuteFile("open", locked + "/x", "", ""), kShellAccessDenied);
    }
}

} // namespace
