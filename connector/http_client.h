#pragma once
// One HTTPS exchange per call: a request, its response and the client that sends it.
#include <map>
#include <string>

#include "connector/qkv_body.h"

namespace nubravor {

class QKVHttpRequestImpl : public QKVBody {
public:
    QKVHttpRequestImpl();

    // Keeps the first value of a name that is already present.
    void AddHeader(const std::string& name, const std::string& value) { m_headers.emplace(name, value); }

    std::string m_path;
    std::string m_body;
    // Ordered by name byte by byte (upper-case letters before lower-case ones).
    std::map<std::string, std::string> m_headers;
};

class QKVHttpResponseImpl : public QKVBody {
public:
    int m_statusCode = 0;
    std::string m_statusText;
    std::string m_body; // only for status 200
};

// Posts to connectHost on port 443 with the certificate verified, a fresh connection
// each time and "Connection: Close". Failures to connect, send or read become status
// 503 with the transfer's error message; a 200 reply without a body becomes 503
// "Service Temporarily Unavailable". Each exchange is bounded: 30 s to connect, 60 s in
// all.
class QKVHTTPClientImpl : public QKVBody {
public:
    // The table of the request is emptied into the header lines.
    virtual QKVRef<QKVHttpResponseImpl> Execute(QKVHttpRequestImpl& request, bool post);

    std::string m_connectHost;
    std::string m_host; // stored, not used for the connection
    int m_port = 80;    // stored, not used for the connection
};

// The header lines the client sends for a request, in order (without Content-Length,
// which the transfer adds); the request's table is emptied.
std::string BuildHeaderText(QKVHttpRequestImpl& request, const std::string& connectHost, bool post);

// Sets up the transfer library the first time an exchange needs it (any thread): its
// set-up starts the TLS library, which a program that never connects need not pay for.
void StartTransfers();
// Shuts the transfer library down if it was set up (at unload, its threads finished).
void StopTransfers();

// Writes a text to the library's debug output (nothing unless a sink is set).
void DebugOutput(const std::string& text);

} // namespace nubravor
