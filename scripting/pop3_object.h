#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/exposer.h"

class CCurlSession;

// "POP3": reads a mailbox. Connect() logs in and answers the message count; messages are
// numbered from 0 in scripts (the server's number is the script's number + 1); a fetched
// message or header stays in the object for the Get functions. Every member runs on the
// calling thread over the one connection of the object, kept across calls; a failure fails
// the call with the server's answer or the transfer library's message.
//
// "Timeout" (milliseconds; 0 for the library's own limits) bounds connecting and each
// answer of the server.
class CPOP3Object : public CExposer {
public:
    CPOP3Object();
    // Sends QUIT when connected.
    ~CPOP3Object() override;
    CPOP3Object(const CPOP3Object&) = delete;
    CPOP3Object& operator=(const CPOP3Object&) = delete;

    // The first field of that name in a message's header (names compared without case;
    // folded lines joined; blanks around the value trimmed); empty when there is none.
    static std::string HeaderField(const std::string& message, const std::string& name);
    // The header text: the message up to its first empty line, or the whole message.
    static std::string HeaderText(const std::string& message);
    // The body: what follows the first empty line; empty when there is none.
    static std::string Body(const std::string& message);

private:
    friend struct SPop3Members;

    // Runs a command; its single-line answer (after "+OK ") or its multi-line body.
    bool Command(const std::string& command, bool multiLine, std::string& answer, std::string& error);
    void Disconnect();

    std::string m_server;
    std::string m_userName;
    std::string m_password;
    uint32_t m_port = 110;
    uint32_t m_timeout = 60000;

    // The account of the open connection, as Connect found it.
    std::string m_connServer, m_connUser, m_connPassword;
    uint32_t m_connPort = 0;
    // Made by the first command: every document has this object, and the transfer
    // library's set-up (which starts the TLS library) waits until mail is fetched.
    std::unique_ptr<CCurlSession> m_session;
    bool m_connected = false;
    bool m_statSent = false;
    bool m_listRead = false;
    std::vector<double> m_sizes; // by the server's message number - 1
    std::string m_message;
};
