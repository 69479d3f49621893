#pragma once
#include <chrono>
#include <string>

class CChannelSpecifier;
class CValue;

// "HTTP.Get(server, [path])": fetches a page with a GET request to "http://" + server +
// path, on the calling thread, which waits for the server. The server text is the URL's
// host part (a port may follow it after ":"); the path is "/" when none is given and
// gets a leading "/" when it lacks one. Redirects are followed (to http and https only);
// nothing is cached.
//
// Status 200 answers 1 with the body's lines, each followed by "\r\n". Any other status
// answers 0 with "HTTP Error: <status>"; a transfer that fails answers 0 with "HTTP Error: "
// and the transfer library's message. A failing argument answers 0 with its own error.
//
// The connection and the whole transfer, redirects included, take at most the time
// limit (kHttpTimeLimit); a server that never answers fails the call with "HTTP Error: "
// and the library's time-out message.
int HttpGet(CChannelSpecifier& spec, CValue& value, std::string& error);

constexpr std::chrono::milliseconds kHttpTimeLimit{60000};
// Test seam: a test shortens the limit to see it hold without waiting a minute; a
// limit of 0 restores kHttpTimeLimit.
void SetHttpTimeLimitForTesting(std::chrono::milliseconds limit);

// The path as it goes into the URL: characters a URL cannot hold are percent-encoded;
// "?", "&", "=" and "%" pass, so a query and codes already written stay as they are.
std::string EncodeHttpPath(const std::string& path);
