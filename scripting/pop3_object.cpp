/*
 * Gives scripts a POP3 mail client whose commands go through one libcurl session. The constructor
 * registers the script's functions and settings; each function gets the object back through its
 * owner pointer, and those that talk to the server do so through Command. Connect copies the
 * settings that later commands use, and retrieving a message or header replaces the one stored
 * text, which the Get functions then parse without any network traffic. Message sizes are read
 * from the server once and kept until Disconnect, which Connect and the destructor also run.
 */
#include "scripting/pop3_object.h"

#include <cmath>
#include <cstdlib>

#include "core/string_ops.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/curl_session.h"

namespace {

constexpr int kIdsBadParameterCount = 8153; // "C1060 Improper number of parameters"
constexpr int kIdsInvalidParameter = 60930;

// Libcurl may deliver one answer in several pieces, so each is appended. Returning fewer bytes
// than were given would make the library abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Needs at <= text.size(), since the subtraction is unsigned and would wrap otherwise. With that
// kept, text too short for the prefix gives false.
bool StartsWithNoCase(const std::string& text, size_t at, const std::string& prefix) {
    if (text.size() - at < prefix.size()) return false;
    return IsSameName(std::string_view(text).substr(at, prefix.size()), prefix);
}

} // namespace

struct SPop3Members {
    // The cast from void* is valid only because the constructor registers this as exactly a
    // CPOP3Object*.
    static CPOP3Object& Self(void* owner) { return *static_cast<CPOP3Object*>(owner); }

    // The server's number of the message that the first argument names.
    static bool MessageNumber(CChannelSpecifier& spec, long& number, std::string& error) {
        CValue argument;
        if (!spec.EvaluateIndex(0, 0, argument)) {
            SetErrorTextFromResource(kIdsBadParameterCount, error);
            return false;
        }
        // Scripts count messages from 0 and the server from 1: an argument of 2.7 is cut to 2 and
        // becomes message 3. The test is written as a negation so that NaN, which fails every
        // comparison, is refused, and its upper bound leaves room for the + 1 in a 32-bit long.
        const double n = std::trunc(argument.GetNumber());
        if (!(n > -2147483647.0 && n < 2147483647.0)) {
            SetErrorTextFromResource(kIdsInvalidParameter, error);
            return false;
        }
        number = static_cast<long>(n) + 1;
        return true;
    }

    // Ends any earlier session, logs in and answers the number of messages in the mailbox.
    static int Connect(CChannelSpecifier&, CValue& value, std::string& error, void* owner, int) {
        CPOP3Object& self = Self(owner);
        self.Disconnect();
        // The user name and password can end up in lines of the protocol, where a line break would
        // end the command early, so such text is refused before anything is sent.
        if (HasLineBreak(self.m_server) || HasLineBreak(self.m_userName) || HasLineBreak(self.m_password) ||
            self.m_server.empty())
            return SetErrorTextFromResource(kIdsInvalidParameter, error);
        // Commands use these copies, so a script that changes a setting after connecting does not
        // redirect the running session; the change counts from the next Connect. The port keeps
        // its low 16 bits: 65646 becomes 110. The time-out is not copied and is read afresh by
        // each command.
        self.m_connServer = self.m_server;
        self.m_connUser = self.m_userName;
        self.m_connPassword = self.m_password;
        self.m_connPort = self.m_port & 0xFFFF;
        std::string answer;
        // NOOP changes nothing on the server; it is sent to make the library connect and log in,
        // so a wrong host or password shows up here.
        if (!self.Command("NOOP", false, answer, error)) return 0;
        self.m_connected = true;
        if (!self.Command("STAT", false, answer, error)) return 0;
        self.m_statSent = true;
        // STAT answers the message count and the total size. Command has already removed "+OK", so
        // "+OK 2 320" arrives as "2 320" and strtod stops at the blank, giving 2.
        value.SetNumber(std::strtod(answer.c_str(), nullptr));
        return 1;
    }

    static int Disconnect(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
        Self(owner).Disconnect();
        return 1;
    }

    static int Retrieve(CChannelSpecifier& spec, std::string& error, void* owner, bool headerOnly) {
        CPOP3Object& self = Self(owner);
        long number = 0;
        if (!MessageNumber(spec, number, error)) return 0;
        // TOP with 0 body lines fetches the header alone: argument 2 gives "TOP 3 0", or "RETR 3"
        // for the whole message.
        const std::string command = (headerOnly ? "TOP " : "RETR ") + std::to_string(number) + (headerOnly ? " 0" : "");
        std::string text;
        if (!self.Command(command, true, text, error)) return 0;
        // Replaced only after the command succeeded, so a failed retrieval keeps the previous
        // message for the Get functions.
        self.m_message = std::move(text);
        return 1;
    }
    static int RetrieveMessage(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        return Retrieve(spec, error, owner, false);
    }
    static int RetrieveHeader(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        return Retrieve(spec, error, owner, true);
    }

    // The server only marks the message; under POP3 it is removed when the session ends with QUIT,
    // and the other messages keep their numbers until then. The size list therefore stays as read.
    static int DeleteMessage(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        long number = 0;
        if (!MessageNumber(spec, number, error)) return 0;
        std::string answer;
        return Self(owner).Command("DELE " + std::to_string(number), false, answer, error) ? 1 : 0;
    }

    static int RetrieveMessageSize(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
        CPOP3Object& self = Self(owner);
        long number = 0;
        if (!MessageNumber(spec, number, error)) return 0;
        // The first call reads the sizes of all messages with one LIST, and later calls use the
        // stored list. The flag is set only after the answer was read, so a failed LIST is tried
        // again on the next call.
        if (!self.m_listRead) {
            std::string answer;
            if (!self.m_statSent) {
                if (!self.Command("STAT", false, answer, error)) return 0;
                self.m_statSent = true;
            }
            if (!self.Command("LIST", true, answer, error)) return 0;
            self.m_sizes.clear();
            size_t start = 0;
            while (start < answer.size()) {
                size_t end = answer.find('\n', start);
                if (end == std::string::npos) end = answer.size();
                char* rest = nullptr;
                // A line "2 200" gives id 2, and strtod goes on where strtol stopped, so
                // m_sizes[1] becomes 200. Numbers the server leaves out keep size 0. The upper
                // bound on id keeps a strange answer from growing the vector without limit.
                const long id = std::strtol(answer.c_str() + start, &rest, 10);
                const double size = std::strtod(rest, nullptr);
                if (id >= 1 && id <= 1000000) {
                    if (self.m_sizes.size() < static_cast<size_t>(id)) self.m_sizes.resize(id, 0);
                    self.m_sizes[id - 1] = size;
                }
                start = end + 1;
            }
            self.m_listRead = true;
        }
        if (static_cast<size_t>(number) > self.m_sizes.size())
            return SetErrorTextFromResource(kIdsInvalidParameter, error);
        value.SetNumber(self.m_sizes[number - 1]);
        return 1;
    }

    static int Text(CValue& value, const std::string& text) {
        value.SetString(text);
        return 1;
    }
    static int GetBody(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
        return Text(value, CPOP3Object::Body(Self(owner).m_message));
    }
    static int GetHeaderText(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
        return Text(value, CPOP3Object::HeaderText(Self(owner).m_message));
    }
    static int GetMessageText(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
        return Text(value, Self(owner).m_message);
    }
    static int GetReplyTo(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
        // The first of these fields that is present and not empty wins, so a message without
        // "Reply-To" answers with "From". When none has text, the result is an empty string, not a
        // failure.
        for (const char* name : {"Reply-To", "From", "Sender", "Return-Path"}) {
            std::string field = CPOP3Object::HeaderField(Self(owner).m_message, name);
            if (!field.empty()) return Text(value, field);
        }
        return Text(value, {});
    }
    template <const char* Name> static int Field(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
        return Text(value, CPOP3Object::HeaderField(Self(owner).m_message, Name));
    }
    // Named static arrays, because a string literal cannot be a template argument and Field needs
    // its name as one.
    static constexpr char kCC[] = "CC";
    static constexpr char kDate[] = "Date";
    static constexpr char kFrom[] = "From";
    static constexpr char kSubject[] = "Subject";
    static constexpr char kTo[] = "To";
};

CPOP3Object::CPOP3Object() {
    CkvObject::SetName("POP3");
    const struct {
        const char* name;
        MemberHandler handler;
    } functions[] = {{"Connect", &SPop3Members::Connect},
                     {"Disconnect", &SPop3Members::Disconnect},
                     {"RetrieveMessage", &SPop3Members::RetrieveMessage},
                     {"DeleteMessage", &SPop3Members::DeleteMessage},
                     {"RetrieveHeader", &SPop3Members::RetrieveHeader},
                     {"RetrieveMessageSize", &SPop3Members::RetrieveMessageSize},
                     {"GetBody", &SPop3Members::GetBody},
                     {"GetCC", &SPop3Members::Field<SPop3Members::kCC>},
                     {"GetDate", &SPop3Members::Field<SPop3Members::kDate>},
                     {"GetFrom", &SPop3Members::Field<SPop3Members::kFrom>},
                     {"GetHeaderText", &SPop3Members::GetHeaderText},
                     {"GetMessageText", &SPop3Members::GetMessageText},
                     {"GetReplyTo", &SPop3Members::GetReplyTo},
                     {"GetSubject", &SPop3Members::Field<SPop3Members::kSubject>},
                     {"GetTo", &SPop3Members::Field<SPop3Members::kTo>}};
    // Registers this as the owner that each handler receives; the variables below are likewise
    // registered by the address of their fields, so both stay valid only while the object lives at
    // this address.
    for (const auto& function : functions) AddFunction(function.name, kNoMemberHelp, function.handler, this, 1, 0, 0, 1);
    AddVariable("strServer", kMemberText, &m_server, 1, 1, 1, 1);
    AddVariable("strUserName", kMemberText, &m_userName, 1, 1, 1, 1);
    AddVariable("strPassword", kMemberText, &m_password, 1, 1, 1, 1);
    AddVariable("Port", kMemberUnsigned, &m_port, 1, 1, 1, 1);
    AddVariable("Timeout", kMemberUnsigned, &m_timeout, 1, 1, 1, 1);
}

CPOP3Object::~CPOP3Object() { Disconnect(); }

// Can be called at any time, also without a session. The session object is kept for reuse, while
// the flags and sizes are dropped because message numbers hold only within one POP3 session.
void CPOP3Object::Disconnect() {
    // Closing the handle ends its connection with QUIT.
    if (m_session) m_session->Close();
    m_connected = false;
    m_statSent = false;
    m_listRead = false;
    m_sizes.clear();
}

// Runs one command and puts its result in answer: the data lines when multiLine is set, else the
// status line's text. The caller must pick multiLine to suit the command, since it decides whether
// the library reads data after the status line. On failure answer is empty and error holds the
// session's text.
bool CPOP3Object::Command(const std::string& command, bool multiLine, std::string& answer, std::string& error) {
    answer.clear();
    if (!m_session) m_session = std::make_unique<CCurlSession>();
    if (!m_session->IsValid()) return SetErrorText(curl_easy_strerror(CURLE_FAILED_INIT), error) != 0;
    m_session->Prepare("pop3");
    CURL* curl = m_session->Handle();
    const std::string url = "pop3://" + UrlHost(m_connServer) + ":" + std::to_string(m_connPort) + "/";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, m_connUser.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, m_connPassword.c_str());
    // The library logs in with a SASL mechanism when the server offers one, else with USER
    // and PASS.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, command.c_str());
    // The response limit is set in whole seconds and is rounded up: 1500 ms becomes 2 s, and 1 ms
    // becomes 1 s instead of 0. A time-out of 0 sets neither limit here.
    if (m_timeout > 0) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timeout));
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((m_timeout + 999) / 1000));
    }
    if (multiLine) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    } else {
        // Tells the library that no data follows the status line; without it, it would wait for
        // lines that a command such as DELE never sends.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    }
    const CURLcode result = m_session->Perform();
    if (result != CURLE_OK) {
        // A transfer can break off midway, so the part already received is dropped.
        answer.clear();
        error = m_session->ResponseOrMessage(result);
        return false;
    }
    if (!multiLine) {
        const std::string& line = m_session->LastResponse();
        answer = StartsWithNoCase(line, 0, "+OK") ? TrimWhiteSpace(line.substr(3)) : line;
    }
    return true;
}

// The header ends at the first empty line. For "A: 1\r\n\r\nHi" the break is found at 4: this
// returns the 6 characters "A: 1\r\n", keeping the last field's line end, and Body starts at 8
// with "Hi". Without an empty line the whole text counts as header and the body is empty.
std::string CPOP3Object::HeaderText(const std::string& message) {
    const size_t end = message.find("\r\n\r\n");
    return end == std::string::npos ? message : message.substr(0, end + 2);
}

std::string CPOP3Object::Body(const std::string& message) {
    const size_t end = message.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : message.substr(end + 4);
}

// Returns the first field of that name, compared without case, or an empty string when there is
// none. Only the header is searched, so a body line that looks like a field is not found.
std::string CPOP3Object::HeaderField(const std::string& message, const std::string& name) {
    const std::string header = HeaderText(message);
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find("\r\n", start);
        if (end == std::string::npos) end = header.size();
        // The colon must follow the name directly, so "To" does not match a line "Today: x".
        if (StartsWithNoCase(header, start, name) && start + name.size() < header.size() &&
            header[start + name.size()] == ':') {
            std::string value = header.substr(start + name.size() + 1, end - start - name.size() - 1);
            // Folded lines go on with a blank or a tab.
            while (end + 2 < header.size() && (header[end + 2] == ' ' || header[end + 2] == '\t')) {
                const size_t next = std::min(header.find("\r\n", end + 2), header.size());
                value += header.substr(end + 2, next - end - 2);
                end = next;
            }
            return TrimWhiteSpace(value);
        }
        start = end + 2;
    }
    return {};
}
