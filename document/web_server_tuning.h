#pragma once
// What one web client may hold, and starting the server with the values of it that the
// document does not set.
//
// A request must come whole within bounds of its own, whatever pace its bytes keep: its
// header within `header` of the moment the connection began to wait for it (its accept,
// or the end of the answer before on a connection kept open), and a body within `body`
// after the header plus a second for every `bodyBytesPerSecond` bytes of it that came.
// A connection past its bound is cut. Beyond that, a connection that sends or takes
// nothing for `idleSeconds` (while an answer goes out, say) is closed.
//
// The server holds at most twice maxConnections connections. When a new one comes with
// that room full, the connection that has waited longest for its request's header is cut
// to make room for it, so stalled clients cannot keep a client that asks at once from
// being served. A client address may hold up to the whole room; its requests beyond
// maxConnections connections are answered "503" and their connections closed (past the
// room they are closed as they come). Once more than maxConnections are open, a request
// without the right credentials (any request, when there is no user name) is answered
// "503" and its connection closed: the other half of the room is kept for the clients
// that have them. A request path longer than kMaxWebRequestPath is answered "414".
//
// An answer leaves its connection open for the client's next request (HTTP/1.1 keep-alive)
// while the open connections, this one included, are at most half of maxConnections;
// otherwise, and after every "414", "503" and "405", the connection is closed.
//
// Tests start servers with short bounds, listening on 127.0.0.1 alone.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/web_server.h"

// The connection time-out of the document's web server.
inline constexpr uint32_t kWebIdleSeconds = 10;
// The longest request path served.
inline constexpr size_t kMaxWebRequestPath = 2048;

struct SWebClientBounds {
    std::chrono::milliseconds header{5000};
    std::chrono::milliseconds body{10000};
    uint32_t bodyBytesPerSecond = 1000;
    uint32_t idleSeconds = kWebIdleSeconds; // at least 1
};

// As CWebServer::Start, with the bounds and, with `loopbackOnly`, listening on 127.0.0.1
// alone.
std::unique_ptr<CWebServer> StartWebServer(const SWebServerSettings& settings, const SWebClientBounds& bounds,
                                           bool loopbackOnly);

// Waits, at most for the bound, until the server holds `count` connections that have not
// given their room back; false when it did not. A connection the client has made may still
// wait in the system's queue for the server to take it, so a test that needs the server to
// have seen its earlier connections waits for them here.
bool WaitForWebConnections(const CWebServer& server, uint32_t count, std::chrono::milliseconds bound);
