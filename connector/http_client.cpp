/*
 * Sends one HTTPS exchange per call through libcurl and turns the outcome into a response object.
 * Execute renders the request's header table as text, splits that text into a curl list, performs
 * the transfer and reports transport failures and empty 200 replies as status 503, while failed
 * allocations throw std::bad_alloc. The curl callbacks run inside curl_easy_perform and fill an
 * STransfer on Execute's stack. The debug sink is shared state behind its own lock.
 */
#include "connector/http_client.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "connector/internal.h"

namespace nubravor {

namespace {

constexpr const char* kUserAgent = "Nubrava (Ostrevane/1.6.0)";
constexpr const char* kAcceptEncoding = "gzip;q=1.0, *;q=0.5";
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kTotalTimeoutSeconds = 60;
constexpr size_t kMaxErrorText = 253;

// What the transfer hands back while it runs.
struct STransfer {
    std::string body;
    std::string reason; // of the last status line
};

// Curl delivers a body in pieces, so each call appends. Returning anything but the full byte count
// would make curl end the transfer with a write error.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    static_cast<STransfer*>(user)->body.append(data, size * count);
    return size * count;
}

// Keeps the reason text of each status line ("HTTP/1.1 500 Internal Server Error").
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    const std::string line(data, size * count);
    // Every status line starts the reason afresh, so after an interim or proxy reply the final one
    // wins. For "HTTP/1.1 500 Internal Server Error" the spaces are at 8 and 12 and the reason
    // starts at 13; without a second space it stays empty.
    if (line.rfind("HTTP/", 0) == 0) {
        std::string& reason = static_cast<STransfer*>(user)->reason;
        reason.clear();
        const size_t code = line.find(' ');
        const size_t text = code == std::string::npos ? code : line.find(' ', code + 1);
        if (text != std::string::npos) reason = line.substr(text + 1);
        while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.pop_back();
    }
    return size * count;
}

// A non-zero result makes curl abort the transfer, which Execute then reports as a 503 like any
// other failure.
int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return IsUnloading() ? 1 : 0; }

// The reply's lines joined without their line ends.
std::string JoinLines(const std::string& text) {
    std::string joined;
    joined.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') continue;
        // Only a CR directly before an LF is dropped: "a\r\nb" gives "ab", while a lone CR stays
        // in the text.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        joined += text[i];
    }
    return joined;
}

struct SCurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Allocated once and never destroyed, so a thread that still writes debug output during process
// exit finds a live mutex; the sink below is kept the same way.
std::mutex& DebugSinkLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::function<void(const std::string&)>& DebugSink() {
    static auto* sink = new std::function<void(const std::string&)>;
    return *sink;
}

} // namespace

void SetDebugSink(std::function<void(const std::string&)> sink) {
    std::lock_guard guard(DebugSinkLock());
    DebugSink() = std::move(sink);
}

void DebugOutput(const std::string& text) {
    std::function<void(const std::string&)> sink;
    {
        // The sink is copied under the lock and called outside it, so it may itself call
        // SetDebugSink without deadlock. In return, a replaced sink can still be running when
        // SetDebugSink returns.
        std::lock_guard guard(DebugSinkLock());
        sink = DebugSink();
    }
    if (sink) sink(text);
}

namespace {
std::once_flag g_transfersStarted;
std::atomic<bool> g_transfersRunning{false};
} // namespace

void StartTransfers() {
    // The flag is used up by the first call even if the set-up fails, so neither a failure nor
    // StopTransfers is followed by another set-up.
    std::call_once(g_transfersStarted,
                   [] { g_transfersRunning.store(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK); });
}

void StopTransfers() {
    // The exchange lets just one caller clean up, and none if the set-up never ran or failed.
    if (g_transfersRunning.exchange(false)) curl_global_cleanup();
}

QKVHttpRequestImpl::QKVHttpRequestImpl() {
    AddHeader("User-Agent", kUserAgent);
    AddHeader("Accept", "*/*");
}

// The map decides the order: a JSON post gives Accept, Accept-Encoding, Connection, Host,
// User-Agent, content-type. Since the table is emptied, a request sent again gets the five
// defaults back but not its own headers.
std::string BuildHeaderText(QKVHttpRequestImpl& request, const std::string& connectHost, bool post) {
    request.AddHeader("User-Agent", kUserAgent);
    request.AddHeader("Accept", "*/*");
    request.AddHeader("Accept-Encoding", kAcceptEncoding);
    request.AddHeader("Host", connectHost);
    request.AddHeader("Connection", "Close");
    std::string text;
    for (const auto& [name, value] : request.m_headers) text += name + ": " + value + "\r\n";
    request.m_headers.clear();
    if (!post) text += "Content-Length: 0\r\n\r\n";
    return text;
}

QKVRef<QKVHttpResponseImpl> QKVHTTPClientImpl::Execute(QKVHttpRequestImpl& request, bool post) {
    QKVRef<QKVHttpResponseImpl> response = MakeBody<QKVHttpResponseImpl>();
    const SOverrides overrides = GetOverrides();
    const std::string body = request.m_body;
    const std::string headerText = BuildHeaderText(request, m_connectHost, post);

    // The header lines as the transfer's own list, in the same order; an empty "Expect:"
    // keeps the transfer from adding one.
    std::unique_ptr<curl_slist, SCurlFree> headers;
    for (size_t start = 0; start < headerText.size();) {
        // Each line of the text ends in CR LF, so the search succeeds; the blank line that ends a
        // GET's headers is skipped below.
        const size_t end = headerText.find("\r\n", start);
        const std::string line = headerText.substr(start, end - start);
        start = end + 2;
        if (line.empty()) continue;
        // On success curl returns the head of the extended list, usually the pointer already held,
        // so the old one must be released before the reset or the list would be freed while in
        // use. On failure the old list is untouched and still owned.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) throw std::bad_alloc();
        (void)headers.release();
        headers.reset(grown);
    }
    curl_slist* grown = curl_slist_append(headers.get(), "Expect:");
    if (!grown) throw std::bad_alloc();
    (void)headers.release();
    headers.reset(grown);

    StartTransfers();
    std::unique_ptr<CURL, SCurlFree> curl(curl_easy_init());
    if (!curl) throw std::bad_alloc();
    CURL* c = curl.get();
    const bool literalV6 = m_connectHost.find(':') != std::string::npos;
    const std::string url =
        "https://" + (literalV6 ? "[" + m_connectHost + "]" : m_connectHost) + request.m_path;
    STransfer transfer;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PORT, static_cast<long>(overrides.port));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // Decoded replies; the header itself is the request's own line above.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, kAcceptEncoding);
    if (post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // Curl keeps only this pointer, so the local copy must live until the transfer ends.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    if (!overrides.caFile.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, overrides.caFile.c_str());
        curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    }
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    // Keeps curl from using signals for timeouts, which is unsuitable when transfers run on
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    // Curl calls the progress function only when this is switched off; without it an unload could
    // not interrupt a transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);

    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        // Curl may fail without filling the buffer, which then still holds its initial empty text.
        std::string message = errorText[0] ? errorText : curl_easy_strerror(result);
        if (message.size() > kMaxErrorText) message.resize(kMaxErrorText);
        response->m_statusCode = 503;
        response->m_statusText = message;
        return response;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    response->m_statusCode = static_cast<int>(status);
    // Redirects are not followed, so a 302 also ends here, with its reason text and no body.
    if (status != 200) {
        response->m_statusText = transfer.reason;
        return response;
    }
    response->m_statusText = transfer.reason;
    std::string joined = JoinLines(transfer.body);
    // A body of nothing but line ends counts as empty too.
    if (joined.empty()) {
        response->m_statusCode = 503;
        response->m_statusText = "Service Temporarily Unavailable";
        return response;
    }
    DebugOutput(joined);
    response->m_body = std::move(joined);
    return response;
}

} // namespace nubravor
