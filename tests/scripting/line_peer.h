/*
 * Provides the far end of a connection for tests of network objects, either a scripted server or
 * one that stays silent. CLinePeer starts a Python process with pipes on its input and output, and
 * its constructor returns only after the port line has arrived, so a test can connect at once.
 * From then on ReadLine and WriteLine carry the conversation through a shared buffer and the two
 * pipes. CSilentListener needs no process: the kernel completes the connection and nothing
 * answers.
 */
#pragma once
// A test's peer server in Python: it prints "PORT n" once listening, then lines that tell
// what it saw; the test writes lines to it. It ends when its input ends.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/free_port.h"
#include "tests/support/spawn_pipes.h"

class CLinePeer {
public:
    explicit CLinePeer(const char* script, std::vector<std::string> arguments = {}) {
        std::vector<const char*> argv{KV_PYTHON3, script};
        // The array borrows the strings' memory; the by-value parameter keeps it alive until the
        // process has been started.
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        m_pid = SpawnWithPipes(argv.data(), m_in, m_out);
        const std::string line = ReadLine();
        if (line.rfind("PORT ", 0) != 0) {
            // A constructor that throws gets no destructor call, so the pipes and the process must
            // be released here.
            Stop();
            throw std::runtime_error("the server did not listen");
        }
        m_port = std::stoi(line.substr(5));
    }
    ~CLinePeer() { Stop(); }
    CLinePeer(const CLinePeer&) = delete;
    CLinePeer& operator=(const CLinePeer&) = delete;

    int Port() const { return m_port; }

    // The next line the server printed; empty when none came within the bound.
    std::string ReadLine(int boundMs = 20000) {
        // One read may bring half a line or several, so bytes after the newline stay in m_buffer
        // for the next call. The bound applies to each wait, not to the whole line. End of output
        // also gives an empty string, and so does an empty line.
        for (;;) {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            pollfd ready{m_out, POLLIN, 0};
            char chunk[4096];
            ssize_t n = 0;
            if (poll(&ready, 1, boundMs) != 1 || (n = read(m_out, chunk, sizeof chunk)) <= 0) return {};
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    void WriteLine(const std::string& line) {
        const std::string text = line + "\n";
        if (write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("the server's input is closed");
    }

private:
    // Closing the input comes before waitpid, because the server runs until its input ends; the
    // other order would wait forever. The reset members make a second call harmless.
    void Stop() {
        if (m_in >= 0) close(m_in);
        if (m_out >= 0) close(m_out);
        m_in = m_out = -1;
        int status = 0;
        if (m_pid > 0) waitpid(m_pid, &status, 0);
        m_pid = 0;
    }

    pid_t m_pid = 0;
    int m_in = -1;
    int m_out = -1;
    int m_port = 0;
    std::string m_buffer;
};

// A loopback port that takes connections and never says a word.
class CSilentListener {
public:
    CSilentListener() : m_socket(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port is still zero here, so the system picks a free one and getsockname reads it
        // back.
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_socket, 1);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~CSilentListener() { close(m_socket); }
    CSilentListener(const CSilentListener&) = delete;
    CSilentListener& operator=(const CSilentListener&) = delete;
    int Port() const { return m_port; }

private:
    int m_socket;
    int m_port = 0;
};
