/*
 * Fetches web pages with libcurl for the feedback dialog and shows local help files in the help
 * window. In the feedback dialog, showEvent or a followed link calls Navigate, which starts a
 * worker thread on FetchWebPage; PostFetchedPage queues the result to the GUI thread, where
 * TakePage shows it or gives up. Widgets are touched on the GUI thread only. A fetch ends through
 * EndFetch, which stops the transfer and joins its thread before the shared SFetch is freed.
 */
#include "shell/web_dialogs.h"

#include <curl/curl.h>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <mutex>
#include <thread>

#include "core/registry_settings.h"
#include "platform/install_folder.h"
#include "shell/control_id.h"
#include "shell/help_window.h"
#include "core/resource_text.h"

namespace {

constexpr long kFetchSeconds = 20;
constexpr size_t kMostPageBytes = 4 * 1024 * 1024;

std::mutex g_trustLock; // guards g_trustFile
std::string g_trustFile;

// Returns a copy made under the lock, so a worker can use it while SetTrustFile changes the
// original.
std::string TrustFile() {
    std::lock_guard guard(g_trustLock);
    return g_trustFile;
}

// Receives the body in blocks as libcurl's write callback. Returning anything but the block's size
// makes the transfer fail.
size_t Collect(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    const size_t bytes = size * count;
    // The limit covers the whole body: with 4,194,000 bytes held, a block of 1,000 would pass
    // 4,194,304 and is refused.
    if (body->size() + bytes > kMostPageBytes) return 0; // ends the transfer
    body->append(data, bytes);
    return bytes;
}

// A browser that shows only what the dialog hands it: nothing it would load by itself.
class CPageBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

namespace {

// Called from both the GUI thread and the workers; call_once makes the global set-up run a single
// time and the others wait for it.
void InitialiseCurl() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Runs the one transfer of the set until it ends or the stop is asked for; its result.
CURLcode RunTransfer(CURLM* multi, CURL* curl, const CFetchStop* stop) {
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
    // Stays the result when a stop ends the loop before the transfer has finished.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (;;) {
        // Tested before each step, so a stop asked for before the first step sends no request.
        if (stop && stop->IsStopped()) break;
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // No running transfer means it ended, well or badly; which of the two is told only by the
        // message queue.
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            break;
        }
        // Sleeps until the sockets or curl's own timers need the transfer, or Stop wakes it.
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    // The easy handle must leave the set before it is cleaned up, and the set can then serve
    // another transfer.
    curl_multi_remove_handle(multi, curl);
    return result;
}

} // namespace

// The global set-up must come before curl_multi_init. If that returns null, FetchWebPage gives
// back an empty page.
CFetchStop::CFetchStop() {
    InitialiseCurl();
    m_multi = curl_multi_init();
}

// No transfer may still be using the set here, which is why EndFetch joins the thread before it
// frees the SFetch.
CFetchStop::~CFetchStop() {
    if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

// Called from another thread than the transfer's. The flag is set before the wake-up: the other
// way round, the loop could wake, find no stop and sleep for up to another second.
void CFetchStop::Stop() {
    m_stopped.store(true);
    if (m_multi) curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

// Blocks until the transfer ends, fails or is stopped. A completed transfer sets the status, but
// the body is passed on only with 200: a 404 gives status 404 and no body.
SWebPage FetchWebPage(const std::string& url, const std::string& trustFile, CFetchStop* stop) {
    InitialiseCurl();
    SWebPage page;
    // Without a stop object the function makes a set of its own and frees it; otherwise the set
    // belongs to the stop object and is left alone.
    CURLM* own = stop ? nullptr : curl_multi_init();
    CURLM* multi = stop ? static_cast<CURLM*>(stop->m_multi) : own;
    CURL* curl = multi ? curl_easy_init() : nullptr;
    if (!curl) {
        if (own) curl_multi_cleanup(own);
        return page;
    }
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals for timeouts, which would disturb a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Checks both the certificate's chain and that it was issued for the host asked for.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Takes the place of libcurl's default list of authorities; with an empty name the default
    // stays.
    if (!trustFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, trustFile.c_str());
    // A redirect comes back as its own status, such as 302, so the fetch cannot leave the host
    // that Navigate checked.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kFetchSeconds);
    // A stopped fetch does not wait for a name look-up in progress: its thread is left to
    // end by itself.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    // Always the server's own copy.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (RunTransfer(multi, curl, stop) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &page.status);
        if (page.status == 200) page.body = std::move(body);
    }
    // libcurl does not copy the header list, so it must outlive the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (own) curl_multi_cleanup(own);
    return page;
}

// --- Feedback ----------------------------------------------------------------------------

CFeedbackDlg::CFeedbackDlg(const QString& host, const QString& pagePath, const QString& fallback, QWidget* parent)
    : QDialog(parent), m_host(host), m_pagePath(pagePath), m_fallback(fallback), m_browser(new CPageBrowser(this)),
      m_self(std::make_shared<QPointer<CFeedbackDlg>>(this)) {
    Named(this, kDialogId, "feedback");
    setSizeGripEnabled(true);
    Named(m_browser, kBrowser, "browser");
    // The browser only reports clicks; Navigate decides whether a link is fetched.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // Relative links are resolved against the dialog's start page: from /tellUs.php,
        // "more.php" becomes /more.php on the same host.
        Navigate(QUrl(QStringLiteral("https://") + m_host + m_pagePath).resolved(link).toString());
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 480);
}

// Calls already queued by PostFetchedPage may outlive the dialog. They share m_self, find it null
// and drop their page.
CFeedbackDlg::~CFeedbackDlg() {
    EndFetch();
    *m_self = nullptr;
}

// QDialog's accept and reject both come through here, so closing the dialog also ends a fetch
// under way.
void CFeedbackDlg::done(int result) {
    EndFetch();
    QDialog::done(result);
}

// The order matters: the stop shortens the wait in join, and the reset must come last because the
// thread uses the stop object inside SFetch until it ends.
void CFeedbackDlg::EndFetch() {
    if (!m_fetch) return;
    m_fetch->stop.Stop();
    if (m_fetch->thread.joinable()) m_fetch->thread.join();
    m_fetch.reset();
}

void CFeedbackDlg::SetTrustFile(const std::string& file) {
    std::lock_guard guard(g_trustLock);
    g_trustFile = file;
}

void CFeedbackDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog hidden and shown again keeps its page instead of fetching the first one again.
    if (m_started) return;
    m_started = true;
    // The status -1 makes TakePage show the fallback and close. The call is queued so that it runs
    // from the event loop, after this showing is complete.
    if (m_host.isEmpty()) {
        // Nowhere to ask: as if the server had not answered with the page.
        QMetaObject::invokeMethod(this, [this] { TakePage({}, -1, {}); }, Qt::QueuedConnection);
        return;
    }
    Navigate(QStringLiteral("https://") + m_host + m_pagePath);
}

void CFeedbackDlg::Navigate(const QString& url) {
    // The Done page is the signal to close; it is never fetched.
    if (url.contains(QLatin1String("Done.php"))) {
        done(0);
        return;
    }
    const QUrl target(url);
    if (target.scheme() != QLatin1String("https") || target.authority() != m_host) return; // another site
    // The fetch runs on a thread of its own and hands the page back to the GUI thread; one
    // fetch at a time, so a link followed while a page is on its way stops that fetch.
    EndFetch();
    m_fetch = std::make_unique<SFetch>();
    // Joining the old thread does not remove a result it has already queued; the new number lets
    // that late page be recognised and dropped.
    const uint64_t number = ++m_fetchNumber;
    // The thread gets copies of all it needs except the stop object, which stays valid because
    // EndFetch joins before freeing it.
    m_fetch->thread = std::thread([self = m_self, number, url, trust = TrustFile(), stop = &m_fetch->stop] {
        const SWebPage page = FetchWebPage(url.toStdString(), trust, stop);
        if (stop->IsStopped()) return;
        PostFetchedPage(self, number, url, page.status,
                        QString::fromUtf8(page.body.data(), static_cast<qsizetype>(page.body.size())));
    });
}

// Runs on the worker thread. The call is queued to qApp rather than to the dialog, since the
// dialog may be gone by then; the pointer inside self is read on the GUI thread, where the
// destructor clears it.
void CFeedbackDlg::PostFetchedPage(std::shared_ptr<QPointer<CFeedbackDlg>> self, uint64_t number, const QString& url,
                                   long status, const QString& body) {
    QMetaObject::invokeMethod(
        qApp, [self = std::move(self), number, url, status, body] {
            CFeedbackDlg* dialog = *self;
            if (dialog && dialog->m_fetchNumber == number) dialog->TakePage(url, status, body);
        },
        Qt::QueuedConnection);
}

// Shows a page with status 200. Any other answer to the first fetch shows the fallback and closes
// the dialog, while status 0, or a failure on a later page, leaves the dialog open with what it
// shows.
void CFeedbackDlg::TakePage(const QString& url, long status, const QString& body) {
    const bool first = m_first;
    m_first = false;
    if (status == 200) {
        m_browser->setHtml(body);
        m_browser->setProperty("url", url);
    } else if (first && status != 0) {
        // The server answered, but not with the page.
        if (!m_fallback.isEmpty()) {
            QMessageBox box(QMessageBox::Warning, "Kelvara", QString::fromLatin1(kSorry) + m_fallback, QMessageBox::Ok,
                            this);
            box.setObjectName("FeedbackUnreachable");
            box.exec();
        }
        emit Fetched(status);
        done(0);
        return;
    }
    emit Fetched(status < 0 ? 0 : status);
}

namespace {

// An empty host setting still opens the dialog, and showEvent then goes straight to the fallback.
// With an empty address as well, it closes without a message.
int RunFeedback(QWidget* parent, const char* pagePath, const char* fallbackStart, const char* addressSetting) {
    const std::string host = GetRegistryString("FeedbackHost", "", "");
    const std::string address = GetRegistryString(addressSetting, "", "");
    // Without an address there is nothing to tell the user.
    const QString fallback = address.empty() ? QString() : QString::fromLatin1(fallbackStart) + QString::fromStdString(address);
    CFeedbackDlg dialog(QString::fromStdString(host), QString::fromLatin1(pagePath), fallback, parent);
    return dialog.exec();
}

} // namespace

int CFeedbackDlg::TellUs(QWidget* parent) {
    return RunFeedback(parent, "/tellUs.php", "Please email your comments to ", "CommentsAddress");
}

int CFeedbackDlg::AskUs(QWidget* parent) {
    return RunFeedback(parent, "/askUs.php", "Please email your questions to ", "QuestionsAddress");
}

// --- Help window ---------------------------------------------------------------------------

CHelpWindowDlg::CHelpWindowDlg(const QString& page, int left, int top, int right, int bottom, QWidget* parent)
    : QDialog(parent), m_browser(new CHelpBrowser(this)) {
    Named(this, kDialogId, "helpWindow");
    setWindowTitle(ResourceText(28190, "Help"));
    setSizeGripEnabled(true);
    Named(m_browser, kBrowser, "browser");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(600, 450);
    // The page is looked for under the installation folder first and then as a path of its own.
    // The folder and page are joined as they stand, with no separator added; if neither names a
    // file, the browser stays empty.
    const QString installed = QString::fromStdString(GetInstallationFolder()) + page;
    if (!page.isEmpty() && QFileInfo(installed).isFile())
        m_browser->ShowFile(installed);
    else if (!page.isEmpty() && QFileInfo(page).isFile())
        m_browser->ShowFile(QFileInfo(page).absoluteFilePath());
    // The edges give the size: left 100 and right 500 make it 400 wide. When right is not beyond
    // left, the 600 by 450 above stays.
    if (right - left > 0) setGeometry(left, top, right - left, bottom - top);
}
