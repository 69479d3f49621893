#pragma once
// A socat pty pair for serial-port tests: two linked pseudo-terminals reached through
// symbolic links; what is written to one end is read at the other. The test starts and
// stops it (by its process id).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

class CSocatPair {
public:
    // The ends will be the links `folder`a and `folder`b.
    explicit CSocatPair(const std::string& folder) : m_a(folder + "a"), m_b(folder + "b") {}
    ~CSocatPair() { Stop(); }
    CSocatPair(const CSocatPair&) = delete;
    CSocatPair& operator=(const CSocatPair&) = delete;

    const std::string& EndA() const { return m_a; }
    const std::string& EndB() const { return m_b; }

    // Starts socat and waits (at most 10 s) until both ends exist and it moves data.
    bool Start() {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        const std::string a = "pty,raw,echo=0,link=" + m_a;
        const std::string b = "pty,raw,echo=0,link=" + m_b;
        std::vector<char*> argv{const_cast<char*>("socat"), const_cast<char*>("-d"), const_cast<char*>("-d"),
                                const_cast<char*>(a.c_str()), const_cast<char*>(b.c_str()), nullptr};
        const int spawned = posix_spawnp(&m_pid, "socat", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            m_pid = 0;
            close(out[0]);
            return false;
        }
        // Its notices on standard error tell when the transfer loop runs.
        std::string log;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool running = false;
        while (!running) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd fd{out[0], POLLIN, 0};
            if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) break;
            char buffer[512];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            log.append(buffer, static_cast<size_t>(n));
            running = log.find("starting data transfer loop") != std::string::npos;
        }
        // Kept open until socat has ended, so that its last notices do not kill it before it
        // removes its links.
        m_log = out[0];
        return running;
    }

    // Ends socat (its links go with it) and waits for it.
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = 0;
        close(m_log);
        m_log = -1;
    }

private:
    std::string m_a;
    std::string m_b;
    pid_t m_pid = 0;
    int m_log = -1;
};
