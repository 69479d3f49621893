#pragma once
#include <cstdint>
#include <functional>
#include <string>

// The document's web settings as the "Web Settings" dialog edits them.
struct SWebSettings {
    bool active = false;
    std::string path;
    std::string defaultFile;
    uint16_t port = 80;
    std::string user;
    std::string password;
    uint32_t maxImageWidth = 800;
    uint32_t maxImageHeight = 600;
    uint32_t maxConnections = 10;
    uint32_t jpegQuality = 75;
    bool fastJpeg = false;
};

// The dialog, as the windows provide it (GUI thread): it edits the settings and answers
// true for OK. The windows register it when they are built; without one
// CControlDoc::EditWebSettings does nothing.
using WebSettingsDialogRunner = std::function<bool(SWebSettings& settings)>;
void SetWebSettingsDialogRunner(WebSettingsDialogRunner runner);
