#pragma once
#include <curl/curl.h>

#include <string>
#include <string_view>

// One libcurl easy handle as the mail and file-transfer objects use it: no signals, the
// library's message and the server's last answer kept for error texts, TLS taken up
// whenever the server offers it (certificates verified), only the given protocol.
class CCurlSession {
public:
    CCurlSession();
    ~CCurlSession();
    CCurlSession(const CCurlSession&) = delete;
    CCurlSession& operator=(const CCurlSession&) = delete;

    // False when the library could not make a handle.
    bool IsValid() const { return m_curl != nullptr; }
    CURL* Handle() const { return m_curl; }

    // Forgets every option of the last request (the open connection stays in the handle's
    // cache) and sets the common ones again for the protocol ("smtp", "pop3", "ftp").
    void Prepare(const char* protocol);
    // Closes the handle and its connections (a mail or file server gets its QUIT), and
    // makes a new one.
    void Close();

    // Runs the request; clears the last answer and the message first.
    CURLcode Perform();
    // Clears the last answer and the message (a request run through a multi handle).
    void BeginRequest();

    // The server's last answer line (empty when none came).
    const std::string& LastResponse() const { return m_lastResponse; }
    // The server's last refusal ("-ERR", or a code 4xx or 5xx); empty when none came. A
    // refused offer of TLS (AUTH TLS, STARTTLS, STLS) is no refusal: the dialogue goes on
    // in clear, and what fails later has its own answer.
    const std::string& LastRefusal() const { return m_lastRefusal; }
    // Whether the server has said anything since the request began (its greeting first).
    bool HasAnswered() const { return !m_lastResponse.empty(); }
    // The library's message for the result: its detailed text when it gave one.
    std::string Message(CURLcode result) const;
    // The server's last refusal, else its last answer, else the library's message.
    std::string ResponseOrMessage(CURLcode result) const;
    // The system error of the last failed connect (0 when none).
    long OsErrno() const;

private:
    static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* self);

    CURL* m_curl = nullptr;
    char m_message[CURL_ERROR_SIZE] = {};
    std::string m_lastResponse;
    std::string m_lastRefusal;
    std::string m_partial;
    bool m_tlsOffer = false; // the last command sent asked for TLS
};

// Whether the text holds a CR or an LF: such a text could add a header or a command.
bool HasLineBreak(const std::string& text);
// The text without its CR and LF characters.
std::string WithoutLineBreaks(std::string text);
// The host part of a URL: an IPv6 address goes in brackets.
std::string UrlHost(const std::string& server);
// The text with every byte but letters, digits and the given marks percent-encoded.
std::string PercentEncode(const std::string& text, std::string_view plainMarks);
// A path as a URL's path: every byte but letters, digits, "-._~" and "/" percent-encoded.
std::string EncodeUrlPath(const std::string& path);
