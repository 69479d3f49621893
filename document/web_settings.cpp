#include "document/web_settings.h"

#include <mutex>
#include <utility>

#include "document/global_accessors.h"
#include "document/control_doc.h"
#include "document/web_server.h"
#include "platform/install_folder.h"

namespace {

std::mutex g_runnerMutex;
WebSettingsDialogRunner g_runner; // guarded by g_runnerMutex

WebSettingsDialogRunner GetRunner() {
    std::lock_guard guard(g_runnerMutex);
    return g_runner;
}

} // namespace

void SetWebSettingsDialogRunner(WebSettingsDialogRunner runner) {
    std::lock_guard guard(g_runnerMutex);
    g_runner = std::move(runner);
}

void CControlDoc::EditWebSettings() {
    const WebSettingsDialogRunner runner = GetRunner();
    if (!runner) return;
    SWebSettings settings;
    settings.active = m_bWebActive != 0;
    settings.path = m_strWebPath;
    settings.defaultFile = m_strWebDefaultFile;
    settings.port = m_nWebPort;
    settings.user = m_strWebUser;
    settings.password = m_strWebPassword;
    settings.maxImageWidth = m_nWebMaxImageWidth;
    settings.maxImageHeight = m_nWebMaxImageHeight;
    settings.maxConnections = m_nWebMaxConnections;
    settings.jpegQuality = m_nJpegQuality;
    settings.fastJpeg = m_bFastJpeg != 0;
    if (!runner(settings)) return;
    SetModifiedFlag(1);
    // The running server's requests read these fields: it stops before they change.
    m_pWebServer.reset();
    m_bWebActive = settings.active ? 1 : 0;
    m_strWebPath = settings.path;
    m_strWebDefaultFile = settings.defaultFile;
    m_nWebPort = settings.port;
    m_strWebUser = settings.user;
    m_strWebPassword = settings.password;
    m_nWebMaxImageWidth = settings.maxImageWidth;
    m_nWebMaxImageHeight = settings.maxImageHeight;
    m_nWebMaxConnections = settings.maxConnections;
    m_nJpegQuality = settings.jpegQuality;
    m_bFastJpeg = settings.fastJpeg ? 1 : 0;
    StartWebServer();
}

void CControlDoc::StartWebServer() {
    m_pWebServer.reset();
    if (!m_bWebActive) return;
    if (m_strWebPath.empty()) m_strWebPath = "Kelvaraweb";
    SWebServerSettings settings;
    // A relative folder lies under the installation folder.
    settings.folder = m_strWebPath.front() == '/' ? m_strWebPath : GetInstallationFolder() + m_strWebPath;
    settings.defaultFile = m_strWebDefaultFile;
    settings.user = m_strWebUser;
    settings.password = m_strWebPassword;
    settings.port = m_nWebPort;
    settings.maxConnections = m_nWebMaxConnections;
    m_pWebServer = CWebServer::Start(settings);
    if (!m_pWebServer && CWebServer::LoadMimeMap()) AlertMessageBox("Failed to start up the web server", "", 0);
}

uint16_t CControlDoc::GetWebServerPort() const {
    return m_pWebServer ? m_pWebServer->GetPort() : 0;
}
