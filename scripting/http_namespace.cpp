#include "scripting/http_namespace.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/curl_session.h"

namespace {

// The longest library message an error text carries.
constexpr size_t kMaxMessage = 254;
// Stops a redirect loop.
constexpr long kMaxRedirects = 30;

// The time limit of a Get in milliseconds; 0 for kHttpTimeLimit.
std::atomic<long> g_timeLimitForTesting{0};

struct SCurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

size_t AppendBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Each line of the body followed by "\r\n": a line ends at "\n" (a "\r" before it is
// dropped), and a last line without one counts too.
std::string BodyLines(const std::string& body) {
    std::string lines;
    lines.reserve(body.size() + 2);
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        const size_t next = end == std::string::npos ? body.size() : end + 1;
        if (end == std::string::npos) end = body.size();
        if (end > start && body[end - 1] == '\r') --end;
        lines.append(body, start, end - start).append("\r\n");
        start = next;
    }
    return lines;
}

} // namespace

void SetHttpTimeLimitForTesting(std::chrono::milliseconds limit) {
    g_timeLimitForTesting.store(static_cast<long>(limit.count()));
}

std::string EncodeHttpPath(const std::string& path) {
    const std::string slash = path.empty() || path[0] != '/' ? "/" : "";
    return slash + PercentEncode(path, "-._~/?&=%:@!$'()*+,;");
}

int HttpGet(CChannelSpecifier& spec, CValue& value, std::string& error) {
    CValue argument;
    if (!spec.EvaluateIndex(0, 0, argument, nullptr, nullptr, &error)) return 0;
    const std::string server = argument.GetString();
    std::string path = "/";
    if (!spec.GetList(1, 0).empty()) {
        if (!spec.EvaluateIndex(1, 0, argument, nullptr, nullptr, &error)) return 0;
        path = argument.GetString();
    }
    const std::string url = "http://" + server + EncodeHttpPath(path);

    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    const std::unique_ptr<CURL, SCurlDeleter> curl(curl_easy_init());
    if (!curl) {
        error = "HTTP Error: " + std::string(curl_easy_strerror(CURLE_FAILED_INIT));
        return 0;
    }
    std::string body;
    char message[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // No server or path text reaches another scheme or a local file. The address always
    // begins "http://", so https is reached only through a redirect; the transfer's list
    // must hold it too, or it would refuse the redirects the second list allows.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    const long limit = g_timeLimitForTesting.load();
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limit > 0 ? limit : static_cast<long>(kHttpTimeLimit.count()));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        std::string text = message[0] ? message : curl_easy_strerror(result);
        if (text.size() > kMaxMessage) text.resize(kMaxMessage);
        error = "HTTP Error: " + text;
        return 0;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        error = "HTTP Error: " + std::to_string(status);
        return 0;
    }
    value.SetString(BodyLines(body));
    return 1;
}
