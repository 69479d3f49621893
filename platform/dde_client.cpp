/*
 * Turns each request into one framed message on a socket and waits for the Status that answers it.
 * The request methods fill in a message and hand it to Transact, which sends it, then alternates
 * Parse and Receive until a status turns up or the time runs out. Parse queues advise data met on
 * the way, and NextAdvise serves that queue using the same two steps. After a protocol error or a
 * broken socket, Lose closes the descriptor and a new Open is needed.
 */
#include "platform/dde_client.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/dde_socket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative time-out as no limit. Part milliseconds are cut off:
// 0.6 ms left gives 0.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A message about one item.
SDdeMessage ItemMessage(EDdeMessage kind, const std::string& item, uint16_t format) {
    // The message only views the item's text, so the caller's string must outlive its use.
    SDdeMessage message;
    message.kind = kind;
    message.format = format;
    message.item = item;
    return message;
}

} // namespace

CDdeClient::~CDdeClient() {
    Close();
}

bool CDdeClient::Open(const std::string& service, std::string& error) {
    Close();
    m_fd = ConnectDdeService(service, error);
    return m_fd >= 0;
}

void CDdeClient::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_in.clear();
    m_advises.clear();
    m_haveStatus = false;
}

// Unlike Close, keeps the queued changes, so NextAdvise can still hand out what arrived before the
// loss.
void CDdeClient::Lose() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

bool CDdeClient::SendRaw(const std::string& bytes) {
    size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // send may take only part of the bytes, so the loop goes on from `sent`. MSG_NOSIGNAL
        // makes a closed peer an error here instead of a SIGPIPE, which by default ends the
        // process.
        const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Lose();
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return m_fd >= 0;
}

bool CDdeClient::Receive(int ms) {
    if (m_fd < 0) return false;
    pollfd wait{m_fd, POLLIN, 0};
    int ready;
    do ready = poll(&wait, 1, ms);
    while (ready < 0 && errno == EINTR);
    // A time-out answers true with m_in unchanged; callers tell it by their deadline or by the
    // size of m_in.
    if (ready <= 0) return ready == 0;
    char buffer[65536];
    ssize_t n;
    do n = read(m_fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        Lose();
        return false;
    }
    m_in.append(buffer, static_cast<size_t>(n));
    return true;
}

bool CDdeClient::Parse() {
    size_t at = 0;
    bool good = true;
    while (good) {
        SDdeMessage message;
        size_t used = 0;
        const EDdeDecode result = DecodeDdeMessage(std::string_view(m_in).substr(at), message, used);
        if (result == EDdeDecode::Partial) break;
        if (result == EDdeDecode::Bad) {
            good = false;
            break;
        }
        if (message.kind == EDdeMessage::AdviseData) {
            // Copied, because the decoded views point into m_in, which is erased from below.
            m_advises.push_back({message.format, std::string(message.item), std::string(message.data)});
        } else if (message.kind == EDdeMessage::Status && !m_haveStatus) {
            m_haveStatus = true;
            m_statusKind = message.answered;
            m_statusAccepted = message.accepted;
            m_statusData.assign(message.data);
        } else {
            good = false; // a second status, or a kind a server never sends
        }
        at += used;
    }
    // One erase after the loop keeps the offsets valid; a partial frame stays at the front for the
    // next read.
    m_in.erase(0, at);
    if (!good) Lose();
    return good;
}

CDdeClient::EResult CDdeClient::Transact(const SDdeMessage& message, std::string* reply) {
    m_out.clear();
    if (m_fd < 0 || !EncodeDdeMessage(m_out, message) || !SendRaw(m_out)) return EResult::Lost;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    m_haveStatus = false;
    while (Parse() && !m_haveStatus) {
        const int left = RemainingMs(deadline);
        if (left == 0 || !Receive(left)) break;
    }
    // A status names only the kind it answers, not the request. After a time-out a late one could
    // pass for the answer to the next request of that kind, so the connection is given up.
    if (!m_haveStatus || m_statusKind != message.kind) {
        Lose();
        return EResult::Lost;
    }
    m_haveStatus = false;
    if (reply) reply->swap(m_statusData);
    return m_statusAccepted ? EResult::Accepted : EResult::Refused;
}

CDdeClient::EResult CDdeClient::Connect(const std::string& topic) {
    SDdeMessage message;
    message.kind = EDdeMessage::Connect;
    message.topic = topic;
    return Transact(message, nullptr);
}

CDdeClient::EResult CDdeClient::WildConnect(const std::string& service, const std::string& topic,
                                            std::vector<std::pair<std::string, std::string>>& pairs) {
    SDdeMessage message;
    message.kind = EDdeMessage::WildConnect;
    message.service = service;
    message.topic = topic;
    std::string data;
    const EResult result = Transact(message, &data);
    pairs.clear();
    size_t offset = 0;
    std::string_view pairService, pairTopic;
    while (NextDdePair(data, offset, pairService, pairTopic)) pairs.emplace_back(pairService, pairTopic);
    return result;
}

CDdeClient::EResult CDdeClient::Request(const std::string& item, uint16_t format, std::string& data) {
    // Cleared first, as Transact leaves the reply untouched when the result is Lost.
    data.clear();
    return Transact(ItemMessage(EDdeMessage::Request, item, format), &data);
}

CDdeClient::EResult CDdeClient::Poke(const std::string& item, uint16_t format, const std::string& data) {
    SDdeMessage message = ItemMessage(EDdeMessage::Poke, item, format);
    message.data = data;
    return Transact(message, nullptr);
}

CDdeClient::EResult CDdeClient::AdviseStart(const std::string& item, uint16_t format) {
    return Transact(ItemMessage(EDdeMessage::AdviseStart, item, format), nullptr);
}

CDdeClient::EResult CDdeClient::AdviseStop(const std::string& item, uint16_t format) {
    return Transact(ItemMessage(EDdeMessage::AdviseStop, item, format), nullptr);
}

CDdeClient::EResult CDdeClient::Execute(const std::string& command) {
    SDdeMessage message;
    message.kind = EDdeMessage::Execute;
    message.data = command;
    return Transact(message, nullptr);
}

CDdeClient::EResult CDdeClient::Disconnect() {
    SDdeMessage message;
    message.kind = EDdeMessage::Disconnect;
    return Transact(message, nullptr);
}

bool CDdeClient::NextAdvise(SAdvise& advise, int ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (!Parse() || !m_advises.empty()) break;
        const size_t before = m_in.size();
        // If m_in grew but holds no whole change yet, such as half a frame, another round follows
        // with the time that is left.
        if (!Receive(RemainingMs(deadline)) || m_in.size() == before) break; // lost, or nothing came in time
    }
    if (m_advises.empty()) return false;
    advise = std::move(m_advises.front());
    m_advises.pop_front();
    return true;
}
