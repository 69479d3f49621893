/*
 * Shows the claim page in a modal web view and returns the connector id found in its navigations.
 * QKVUI_runBrowserDialog checks the thread and the addresses, then runs the dialog, whose first
 * show loads the claim address. The page passes its navigations to OnBeforeNavigate, which stores
 * an id when the rules find one and lets the page go on, cancels it, shows the finish page or
 * closes the dialog. The stored id, not the way the window was closed, decides the result.
 */
#include "connector/ui/connect_window.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdlib>
#include <cstring>

#include "connector/connect_rules.h"
#include "shell/control_id.h"


namespace nubravor {

namespace {

// Hands every navigation of the page to the dialog first.
class CConnectPage : public QWebEnginePage {
public:
    // The view is the page's parent, so deleting the view in the dialog's destructor deletes the
    // page too.
    CConnectPage(QWebEngineProfile* profile, QWebEngineView* view, CBrowserDialog& dialog)
        : QWebEnginePage(profile, view), m_dialog(dialog) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        return m_dialog.OnBeforeNavigate(url.toString(QUrl::FullyEncoded));
    }

private:
    CBrowserDialog& m_dialog;
};

// The dialog's size in its units (521 x 410) in pixels of the dialog font's base units.
constexpr int kWidth = 521 * 6 / 4;
// Integer division rounds down: the width is 3126 / 4 = 781 and the height 5330 / 8 = 666.
constexpr int kHeight = 410 * 13 / 8;

} // namespace

// A profile made without a storage name is off the record, so cookies and cache do not stay on
// disk after the dialog.
CBrowserDialog::CBrowserDialog(const std::string& url, const std::string& finishPage, QWidget* parent)
    : QDialog(parent), m_url(url), m_finishPage(finishPage), m_claimAuthority(HttpsAuthority(url)),
      m_profile(new QWebEngineProfile(this)), m_browser(new QWebEngineView(this)) {
    setObjectName("CBrowserDialog");
    setWindowTitle(QString());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(kWidth, kHeight);
    Named(m_browser, kBrowser, "browser");
    m_browser->setPage(new CConnectPage(m_profile, m_browser, *this));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
}

CBrowserDialog::~CBrowserDialog() {
    // The view and its page go before the profile the page uses.
    delete m_browser;
}

void CBrowserDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once; only the first show may clear the id and load the
    // claim page.
    if (m_bStarted) return;
    m_bStarted = true;
    m_connectorId.clear();
    m_browser->load(QUrl(QString::fromStdString(m_url)));
}

bool CBrowserDialog::OnBeforeNavigate(const QString& address) {
    const SNavigation decision = DecideNavigation(address.toStdString(), m_finishPage, m_claimAuthority);
    if (decision.idTaken) m_connectorId = decision.connectorId;
    switch (decision.action) {
    case SNavigation::kAllow: return true;
    case SNavigation::kCancel: return false;
    case SNavigation::kShowFinishPage:
        // Not from inside the engine's own call.
        QTimer::singleShot(0, this, [this] {
            m_browser->stop();
            m_browser->load(QUrl(QString::fromStdString(m_finishPage)));
        });
        return false;
    // Giving the dialog as context drops the pending call if the dialog is destroyed first.
    case SNavigation::kClose: QTimer::singleShot(0, this, &QDialog::accept); return false;
    }
    return false;
}

} // namespace nubravor

char* QKVUI_runBrowserDialog(const char* url, const char* finishPage) {
    try {
        auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
        // The cast also yields null for an application without widgets, which cannot show a
        // dialog.
        if (!application || QThread::currentThread() != application->thread()) return nullptr;
        std::string claim;
        std::string finish;
        if (!url || !nubravor::SecureAddress(url, claim)) return nullptr;
        // A null or empty finish page is accepted and leaves finish empty; any other that
        // SecureAddress refuses ends the call.
        if (finishPage && *finishPage && !nubravor::SecureAddress(finishPage, finish)) return nullptr;
        nubravor::CBrowserDialog dialog(claim, finish);
        dialog.exec();
        const std::string& id = dialog.ConnectorId();
        if (id.empty()) return nullptr;
        // One byte more than the id's length takes the closing zero: an id of 8 characters needs 9
        // bytes.
        char* copy = static_cast<char*>(std::malloc(id.size() + 1));
        if (copy) std::memcpy(copy, id.c_str(), id.size() + 1);
        return copy;
    } catch (...) {
        return nullptr;
    }
}
