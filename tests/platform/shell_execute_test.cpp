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
