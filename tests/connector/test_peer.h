#pragma once
// A TLS peer on loopback for the connector (tests/connector/peer.py): a CA and a server
// certificate for 127.0.0.1 made with openssl in a temporary folder, the peer's port, the
// requests it received byte for byte and the replies it is to give. Connecting points the
// connector at it through the library's internal overrides.
#include <json/reader.h>
#include <json/writer.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "connector/internal.h"
#include "tests/support/spawn_pipes.h"
#include "tests/support/temp_dir.h"

// One request as it arrived.
struct SPeerRequest {
    std::string head; // request line and header lines, each ending in "\r\n"
    std::string body;
};

class CTestPeer {
public:
    // timeScale shortens the auto-flush task's waits for the tests that use it.
    // defaultDelay: seconds the peer waits before each reply not queued by Reply.
    explicit CTestPeer(double timeScale = 0.01, double defaultDelay = 0) {
        const std::string d = m_dir.Path();
        const std::string script =
            "cd '" + d + "' && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key "
            "-out ca.pem -days 2 -subj /CN=KvTestCA >/dev/null 2>&1 && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout peer.key -out peer.csr "
            "-subj /CN=127.0.0.1 >/dev/null 2>&1 && "
            "printf 'subjectAltName=IP:127.0.0.1\\n' > ext.txt && "
            "openssl x509 -req -in peer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out peer.pem -days 2 "
            "-extfile ext.txt >/dev/null 2>&1";
        if (std::system(script.c_str()) != 0) throw std::runtime_error("openssl failed");
        const std::string cert = d + "peer.pem";
        const std::string key = d + "peer.key";
        const std::string delay = std::to_string(defaultDelay);
        const char* argv[] = {KV_PYTHON3, KV_CONNECTOR_PEER, cert.c_str(), key.c_str(), delay.c_str(), nullptr};
        m_pid = SpawnWithPipes(argv, m_in, m_out);
        m_reader = std::thread([this] { ReadOutput(); });
        std::string line;
        if (!ReadLine(line, std::chrono::seconds(20)) || line.rfind("PORT ", 0) != 0)
            throw std::runtime_error("the peer did not listen");
        m_port = std::stoi(line.substr(5));
        nubravor::SOverrides overrides;
        overrides.port = m_port;
        overrides.caFile = d + "ca.pem";
        overrides.timeScale = timeScale;
        nubravor::SetOverrides(overrides);
    }
    ~CTestPeer() {
        nubravor::SetOverrides(nubravor::SOverrides{});
        close(m_in); // the peer ends at the end of its input
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reader.join();
        close(m_out);
    }

    int Port() const { return m_port; }
    std::string CaFile() const { return m_dir.Path() + "ca.pem"; }

    // Queues the next reply; returns once the peer holds it, so that a request sent after
    // this call gets it.
    void Reply(const std::string& body, int status = 200, const std::string& reason = "OK", bool gzip = false,
               double delay = 0, bool noBody = false) {
        Json::Value reply = ReplyValue(body, status, reason);
        reply["gzip"] = gzip;
        reply["delay"] = delay;
        reply["nobody"] = noBody;
        Send(reply);
    }
    // Queues the next reply, sent only once Release is called: what a test does while a
    // request waits for its answer happens in that time, however slow the machine.
    void ReplyHeld(const std::string& body, int status, const std::string& reason) {
        Json::Value reply = ReplyValue(body, status, reason);
        reply["hold"] = true;
        Send(reply);
    }
    void Release() {
        Json::Value release;
        release["release"] = true;
        Send(release);
    }

    // The next request the peer received; false when none came in time.
    bool NextRequest(SPeerRequest& request, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::string line;
        if (!ReadLine(line, timeout)) return false;
        Json::Value value;
        std::string errors;
        Json::CharReaderBuilder builder;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (!reader->parse(line.data(), line.data() + line.size(), &value, &errors)) return false;
        const std::string hex = value["raw"].asString();
        std::string raw;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        const size_t end = raw.find("\r\n\r\n");
        request.head = raw.substr(0, end + 2);
        request.body = raw.substr(end + 4);
        return true;
    }

private:
    static Json::Value ReplyValue(const std::string& body, int status, const std::string& reason) {
        Json::Value reply;
        reply["status"] = status;
        reply["reason"] = reason;
        reply["body"] = body;
        return reply;
    }
    // Writes a line to the peer and returns once the peer has taken it.
    void Send(const Json::Value& value) {
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        const std::string line = Json::writeString(writer, value) + "\n";
        if (write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("the peer takes no replies");
        std::unique_lock guard(m_lock);
        const uint64_t sent = ++m_repliesSent;
        if (!m_arrived.wait_for(guard, std::chrono::seconds(20), [&] { return m_repliesQueued >= sent || m_ended; }) ||
            m_repliesQueued < sent)
            throw std::runtime_error("the peer did not take the reply");
    }

    // Drains the peer's output into lines, so the peer never blocks on a full pipe.
    void ReadOutput() {
        std::string pending;
        char buffer[65536];
        for (;;) {
            const ssize_t got = read(m_out, buffer, sizeof buffer);
            std::lock_guard guard(m_lock);
            if (got <= 0) {
                m_ended = true;
                m_arrived.notify_all();
                return;
            }
            pending.append(buffer, static_cast<size_t>(got));
            for (size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
                if (pending.compare(0, newline, "QUEUED") == 0 && newline == 6)
                    ++m_repliesQueued;
                else
                    m_lines.push_back(pending.substr(0, newline));
                pending.erase(0, newline + 1);
            }
            m_arrived.notify_all();
        }
    }
    bool ReadLine(std::string& line, std::chrono::milliseconds timeout) {
        std::unique_lock guard(m_lock);
        if (!m_arrived.wait_for(guard, timeout, [this] { return !m_lines.empty() || m_ended; }) || m_lines.empty())
            return false;
        line = std::move(m_lines.front());
        m_lines.pop_front();
        return true;
    }

    CTempDir m_dir;
    pid_t m_pid = 0;
    int m_in = -1;
    int m_out = -1;
    int m_port = 0;
    std::mutex m_lock; // guards the five below
    std::condition_variable m_arrived;
    std::deque<std::string> m_lines;
    bool m_ended = false;
    uint64_t m_repliesSent = 0;
    uint64_t m_repliesQueued = 0;
    std::thread m_reader;
};
