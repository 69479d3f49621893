/*
 * Runs mail and file-transfer requests on one libcurl easy handle and remembers what the server
 * said, so that a failure can be explained in the server's own words. Prepare sets the options,
 * then Perform clears the texts of the previous request and starts the transfer. While it runs,
 * libcurl passes the dialogue to Debug, which cuts it into lines and keeps the last line and the
 * last refusal. ResponseOrMessage chooses among those and libcurl's own text afterwards. The free
 * functions at the end fit text into headers, commands and URLs.
 */
#include "scripting/curl_session.h"

#include <strings.h>

#include <mutex>

namespace {

// When two threads make their first session together, the second waits in call_once until the
// global set-up is finished, so no handle is made before it.
void InitialiseLibrary() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Whether a command line asks the server for TLS on the open connection.
bool IsTlsOffer(std::string_view command) {
    // Only the offer's own length is compared, without regard to case, so "auth tls" followed by
    // its line end still matches.
    for (const std::string_view offer : {"AUTH TLS", "AUTH SSL", "STARTTLS", "STLS"})
        if (command.size() >= offer.size() && strncasecmp(command.data(), offer.data(), offer.size()) == 0)
            return true;
    return false;
}

} // namespace

CCurlSession::CCurlSession() {
    InitialiseLibrary();
    m_curl = curl_easy_init();
}

CCurlSession::~CCurlSession() {
    if (m_curl) curl_easy_cleanup(m_curl);
}

void CCurlSession::Close() {
    if (m_curl) curl_easy_cleanup(m_curl);
    m_curl = curl_easy_init();
}

// Must run before a request on a new handle too: the reset and a fresh handle both lack the error
// buffer and the debug function, and without them no answer of the server is recorded.
void CCurlSession::Prepare(const char* protocol) {
    if (!m_curl) return;
    curl_easy_reset(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, protocol);
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_message);
    // TLS when the server offers it; a server that offers none is still served in clear.
    curl_easy_setopt(m_curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    // The debug road is the only one that shows every answer line of the server.
    curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, &CCurlSession::Debug);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
}

void CCurlSession::BeginRequest() {
    m_message[0] = 0;
    m_lastResponse.clear();
    m_lastRefusal.clear();
    m_partial.clear();
    m_tlsOffer = false;
}

CURLcode CCurlSession::Perform() {
    BeginRequest();
    if (!m_curl) return CURLE_FAILED_INIT;
    return curl_easy_perform(m_curl);
}

std::string CCurlSession::Message(CURLcode result) const {
    return m_message[0] ? std::string(m_message) : std::string(curl_easy_strerror(result));
}

std::string CCurlSession::ResponseOrMessage(CURLcode result) const {
    // A TLS failure follows the server's consent to TLS, which says nothing of it.
    const bool tls = result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CONNECT_ERROR ||
                     result == CURLE_SSL_CERTPROBLEM || result == CURLE_SSL_CACERT_BADFILE ||
                     result == CURLE_USE_SSL_FAILED;
    if (tls) return Message(result);
    if (!m_lastRefusal.empty()) return m_lastRefusal;
    return m_lastResponse.empty() ? Message(result) : m_lastResponse;
}

long CCurlSession::OsErrno() const {
    long code = 0;
    if (m_curl) curl_easy_getinfo(m_curl, CURLINFO_OS_ERRNO, &code);
    return code;
}

int CCurlSession::Debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto& session = *static_cast<CCurlSession*>(self);
    // Each command sent sets the flag anew. After "AUTH SSL" a 500 is passed over; the next
    // command, say USER, clears the flag, and a 530 to that one is kept as the refusal.
    if (type == CURLINFO_HEADER_OUT) {
        session.m_tlsOffer = IsTlsOffer(std::string_view(data, size));
        return 0;
    }
    if (type != CURLINFO_HEADER_IN) return 0;
    // A line may arrive in pieces, such as "550 No su" and then "ch file". The unfinished rest
    // waits in m_partial until its line feed comes.
    session.m_partial.append(data, size);
    size_t end;
    while ((end = session.m_partial.find('\n')) != std::string::npos) {
        std::string line = session.m_partial.substr(0, end);
        session.m_partial.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // The library says QUIT after a refusal: the refusal is what tells why.
        if (!session.m_tlsOffer && (line.rfind("-ERR", 0) == 0 || line[0] == '4' || line[0] == '5'))
            session.m_lastRefusal = line;
        session.m_lastResponse = std::move(line);
    }
    return 0;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

std::string WithoutLineBreaks(std::string text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

std::string UrlHost(const std::string& server) {
    if (server.find(':') != std::string::npos && server[0] != '[') return "[" + server + "]";
    return server;
}

std::string PercentEncode(const std::string& text, std::string_view plainMarks) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        // The unsigned copy keeps the shifts below in range: byte 0xE9 gives "%E9", where a
        // negative char would index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || (c != 0 && plainMarks.find(c) != std::string_view::npos);
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

std::string EncodeUrlPath(const std::string& path) { return PercentEncode(path, "-._~/"); }
