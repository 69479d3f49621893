#pragma once
// The document's web server: it serves the files of one web folder and images of the
// document's pages over HTTP, on a pool of threads.
//
// A request first has its path mapped onto the folder: the folders that exist are walked
// as far as they go, and whatever is left (when something is) names a page image
// ("Page_0+Page_1-0,0,100,50", see pages/page_image.h). When that image cannot be made the
// request is answered with the file as usual: the folder's default file for a folder, the
// file's content type from the extension, 304 when it is no newer than "If-Modified-Since",
// 404 for anything that does not exist or does not lie inside the folder (a ".." step, or a
// link that leads out of it). There is no listing, no writing and no script.
//
// With a user name, every request must bring it and the password (basic authentication,
// realm "Kelvara"); they are compared in constant time and never written anywhere.
#include <cstdint>
#include <memory>
#include <string>

struct MHD_Daemon;

struct SWebServerSettings {
    std::string folder; // the web folder, absolute
    std::string defaultFile;
    std::string user; // empty: no authentication
    std::string password;
    uint16_t port = 80; // 0 lets the system choose one (GetPort tells which)
    uint32_t maxConnections = 10;
};

class CWebServer {
public:
    // A running server, or null when it could not be started (the port is taken, say).
    static std::unique_ptr<CWebServer> Start(const SWebServerSettings& settings);
    // Stops listening and waits for the requests in flight.
    ~CWebServer();
    CWebServer(const CWebServer&) = delete;
    CWebServer& operator=(const CWebServer&) = delete;

    // The port it listens on.
    uint16_t GetPort() const;

    // The content type of a file name by its extension (any case), from the server's fixed
    // map; "application/octet-stream" for any other.
    static std::string GetContentType(const std::string& fileName);
    // Whether the map could be loaded; loaded once for the process.
    static bool LoadMimeMap();

    // What the pool threads read: the settings, unchanged while the server runs.
    const SWebServerSettings& Settings() const { return m_settings; }

private:
    explicit CWebServer(const SWebServerSettings& settings);

    SWebServerSettings m_settings;
    MHD_Daemon* m_daemon = nullptr;
};
