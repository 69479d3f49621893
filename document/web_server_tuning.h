#pragma once
// What one web client may hold, and starting the server with the values of it that the
// document does not set.
//
// A connection that sends or takes nothing for the time-out (kWebIdleSeconds for the
// document's server) is closed. The server holds at most twice maxConnections
// connections, and at most maxConnections from one client address (more from that
// address are closed as they come). Once more than maxConnections are open, a request
// without the right credentials (any request, when there is no user name) is answered
// "503" and its connection closed: the other half of the room is kept for the clients
// that have them. A request path longer than kMaxWebRequestPath is answered "414".
//
// An answer leaves its connection open for the client's next request (HTTP/1.1 keep-alive)
// while the open connections, this one included, are at most half of maxConnections;
// otherwise, and after every "414", "503" and "405", the connection is closed.
//
// Tests start servers with a short time-out, listening on 127.0.0.1 alone.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/web_server.h"

// The connection time-out of the document's web server.
inline constexpr uint32_t kWebIdleSeconds = 10;
// The longest request path served.
inline constexpr size_t kMaxWebRequestPath = 2048;

// As CWebServer::Start, with the connection time-out and, with `loopbackOnly`, listening
// on 127.0.0.1 alone.
std::unique_ptr<CWebServer> StartWebServer(const SWebServerSettings& settings, uint32_t idleSeconds,
                                           bool loopbackOnly);
