#pragma once
// The connect window: a modal dialog around an embedded web engine that shows the cloud
// service's claim pages, applies the navigation rules of connector/connect_rules.h to
// every navigation, and keeps the connector id that the finishing address hands back.
//
// The window is the connector's only use of Qt. It is built into a library of its own,
// libnubravorweb.so, which libnubravorui.so loads beside itself the first time a claim
// needs it (and the connector loads that one the same way), so that programs and tests
// that never claim load neither the engine nor the GL drivers it renders with.
#include <QDialog>
#include <QString>

#include <string>

class QWebEngineProfile;
class QWebEngineView;

namespace nubravor {

class CBrowserDialog : public QDialog {
    Q_OBJECT

public:
    enum EControl : int { kBrowser = 5002 };
    // url and finishPage are https addresses (finishPage may be empty).

    CBrowserDialog(const std::string& url, const std::string& finishPage, QWidget* parent = nullptr);
    ~CBrowserDialog() override;

    // The id the finishing address gave; empty until then.
    const std::string& ConnectorId() const { return m_connectorId; }
    QWebEngineView* Browser() const { return m_browser; }

    // The rules for one navigation: true lets it go on.
    bool OnBeforeNavigate(const QString& address);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string m_url;
    std::string m_finishPage;
    std::string m_claimAuthority;
    std::string m_connectorId;
    bool m_bStarted = false;
    QWebEngineProfile* m_profile;
    QWebEngineView* m_browser;
};

} // namespace nubravor

extern "C" {
// Runs the connect window modally on the calling thread and answers the connector id it
// obtained as a malloc'd text the caller frees, or null when there is none: the user
// closed the window first, or the window cannot run here (no widget application, a thread
// other than the application's, or an address that is not https). The entry of
// libnubravorui.so, which loads the window's web engine from libnubravorweb.so beside it
// on first use.
__attribute__((visibility("default"))) char* QKVUI_runConnectWindow(const char* url, const char* finishPage);
// The window itself, in libnubravorweb.so; the same contract.
__attribute__((visibility("default"))) char* QKVUI_runBrowserDialog(const char* url, const char* finishPage);
}
