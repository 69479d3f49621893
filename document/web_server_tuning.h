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
// The server answers at most maxConnections requests at once: a request with the right
// credentials holds its place from the moment it is whole until its answer has gone out
// (refusals, "401" among them, take none). A request that comes whole
// with every place taken waits in a queue of at most max(maxConnections, kMinWebWaiting)
// requests; a place that is freed goes to the waiting request whose client address holds
// the fewest places (of those, the one that has waited longest). A request that finds the
// queue full is answered "503" and its connection closed, unless another address has more
// requests waiting than its own: then that address's newest waiting request is answered
// "503" instead and the newcomer takes its place in the queue. An answer whose client takes
// no byte of it for `answer` gives its place up: its connection is cut.
//
// The server holds at most as many connections as it answers and lets wait (the room).
// When a new one comes with the room full, the connection that has waited longest for its
// request's header is cut to make room for it, so stalled clients cannot keep a client
// that asks at once from being served. A client address may hold up to the whole room
// (past it, its connections are closed as they come). Once more than maxConnections
// connections are open, a request without the right credentials is answered "503" and
// its connection closed: the room beyond the setting is kept for the clients that have
// them (with no user name, every client has them). A request path longer than
// kMaxWebRequestPath is answered "414".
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
// The fewest requests that may wait for a place, whatever the setting: a browser opens up
// to six connections to a server at once, and all of one browser's requests wait.
inline constexpr uint32_t kMinWebWaiting = 6;

struct SWebClientBounds {
    std::chrono::milliseconds header{5000};
    std::chrono::milliseconds body{10000};
    uint32_t bodyBytesPerSecond = 1000;
    uint32_t idleSeconds = kWebIdleSeconds; // at least 1
    std::chrono::milliseconds answer{3000};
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
// Waits, at most for the bound, until `count` requests wait for a place; false when they
// did not.
bool WaitForWebWaiting(const CWebServer& server, uint32_t count, std::chrono::milliseconds bound);
