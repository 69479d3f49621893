#pragma once
// Runs one of the build's programs (kelvara, kveval) as a process with a settings folder
// of its own, reading its standard output and error through pipes.
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

inline constexpr int kBoundMs = 60000; // far above any normal run; only a hang reaches it

// The build's top folder, where the programs lie.
inline std::string BinaryDir() {
    if (const char* dir = std::getenv("KV_TEST_BINARY_DIR")) return dir;
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

// One run of a program with its own settings folder; standard output and error are
// read through pipes. `environment` ("NAME=value" each) replaces those variables.
class CProgram {
public:
    CProgram(const std::string& program, const std::vector<std::string>& args, const std::string& configFolder,
             const std::vector<std::string>& environment = {}) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> env;
        std::vector<std::string> replaced = environment;
        replaced.push_back("KELVARA_CONFIG=" + configFolder);
        const auto isReplaced = [&](const std::string& entry) {
            for (const std::string& own : replaced)
                if (entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0) return true;
            return false;
        };
        for (char** e = environ; *e; ++e)
            if (!isReplaced(*e)) env.emplace_back(*e);
        env.insert(env.end(), replaced.begin(), replaced.end());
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

