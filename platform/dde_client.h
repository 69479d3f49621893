#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/dde_protocol.h"

// A client of a local DDE-style service (the tests' and kvdde's side of
// platform/dde_protocol.h). Blocking: each call sends one message and waits, up to the
// time-out, for its Status; advise data that arrives meanwhile is kept for NextAdvise.
// One thread at a time.
class CDdeClient {
public:
    enum class EResult {
        Accepted,
        Refused,
        Lost, // the connection ended, broke or did not answer in time; every later call is Lost
    };

    // One pushed change of a hot-linked item.
    struct SAdvise {
        uint16_t format = 0;
        std::string item;
        std::string data;
    };

    CDdeClient() = default;
    ~CDdeClient();
    CDdeClient(const CDdeClient&) = delete;
    CDdeClient& operator=(const CDdeClient&) = delete;

    // Connects to the service's socket.
    bool Open(const std::string& service, std::string& error);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    void SetTimeout(int ms) { m_timeoutMs = ms; }

    EResult Connect(const std::string& topic);
    // Empty service or topic: any. Fills `pairs` with the (service, topic) pairs offered.
    EResult WildConnect(const std::string& service, const std::string& topic,
                        std::vector<std::pair<std::string, std::string>>& pairs);
    // The item's bytes as the server sent them (a text item's include its terminating zero).
    EResult Request(const std::string& item, uint16_t format, std::string& data);
    EResult Poke(const std::string& item, uint16_t format, const std::string& data);
    EResult AdviseStart(const std::string& item, uint16_t format);
    EResult AdviseStop(const std::string& item, uint16_t format);
    EResult Execute(const std::string& command);
    EResult Disconnect();

    // The oldest pushed change not yet taken, waiting up to `ms` for one (0: only what has
    // arrived). False when none came or the connection is lost.
    bool NextAdvise(SAdvise& advise, int ms);

    // Writes raw bytes as they are (for tests of malformed input).
    bool SendRaw(const std::string& bytes);

private:
    EResult Transact(const SDdeMessage& message, std::string* reply);
    // Reads what is there, waiting up to `ms` for something; false when the connection is lost.
    bool Receive(int ms);
    // Takes complete frames out of the input: advise data to the queue, a status to m_status.
    bool Parse();
    void Lose();

    int m_fd = -1;
    int m_timeoutMs = 10000;
    std::string m_in;
    std::string m_out;
    std::deque<SAdvise> m_advises;
    bool m_haveStatus = false;
    bool m_statusAccepted = false;
    EDdeMessage m_statusKind = EDdeMessage::Disconnect;
    std::string m_statusData;
};
