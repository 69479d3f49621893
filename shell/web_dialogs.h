#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

class CHelpBrowser;
class QTextBrowser;

// A page fetched over HTTPS (certificates verified, no redirects followed, bounded in
// time and size). Any thread; it blocks for the fetch.
struct SWebPage {
    long status = 0;   // the server's answer; 0 when no answer came (refused, time-out, TLS, stopped)
    std::string body;  // the page when the answer was 200
};

// Stops a fetch under way from another thread: the fetch's wait wakes at once and it ends
// with no answer, whatever stage it is in (a connection or handshake that stalls
// included). One fetch at a time per stopper; the stopper outlives the fetch.
class CFetchStop {
public:
    CFetchStop();
    ~CFetchStop();
    CFetchStop(const CFetchStop&) = delete;
    CFetchStop& operator=(const CFetchStop&) = delete;

    void Stop();
    bool IsStopped() const { return m_stopped.load(); }

private:
    friend SWebPage FetchWebPage(const std::string&, const std::string&, CFetchStop*);
    void* m_multi; // the transfer set the fetch runs in, which Stop wakes
    std::atomic<bool> m_stopped{false};
};

SWebPage FetchWebPage(const std::string& url, const std::string& trustFile, CFetchStop* stop = nullptr);

// The feedback dialog: a page of our web site in a browser that fills the dialog. The
// page is fetched off the GUI thread; an answer other than 200 shows the fallback text
// (when there is one) after "Sorry, we were unable to connect to the Internet.  " and
// closes the dialog, while a failed connection leaves the dialog open and empty. Links to
// the same host are fetched in turn and shown, links elsewhere are not followed, and a
// link holding "Done.php" closes the dialog. Pages are shown without running scripts.
class CFeedbackDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kSorry = "Sorry, we were unable to connect to the Internet.  ";

    // `host` may carry a port ("host:port"); an empty host counts as no answer of 200.
    static constexpr int kDialogId = 28210;
    enum EControl : int { kBrowser = 1603 };
    CFeedbackDlg(const QString& host, const QString& pagePath, const QString& fallback, QWidget* parent = nullptr);
    ~CFeedbackDlg() override;

    // The certificates to trust instead of the system's (tests); empty for the system's.
    static void SetTrustFile(const std::string& file);

    // The commands' dialogs, with the host and addresses of the machine settings
    // "FeedbackHost", "CommentsAddress" and "QuestionsAddress" (each empty by default).
    static int TellUs(QWidget* parent);
    static int AskUs(QWidget* parent);

    // Closing the dialog stops its fetch.
    void done(int result) override;

signals:
    // A fetch has ended: the answer, 0 when none came.
    void Fetched(long status);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The fetch under way: its own thread, which the dialog stops and joins.
    struct SFetch {
        CFetchStop stop;
        std::thread thread;
    };

    void Navigate(const QString& url);
    // Stops the fetch under way, if any, and waits for its thread, which then ends at once.
    void EndFetch();
    void TakePage(const QString& url, long status, const QString& body);
    // The fetch's thread: hands the page to the dialog on the GUI thread, if the dialog is
    // still there and the fetch still its latest.
    static void PostFetchedPage(std::shared_ptr<QPointer<CFeedbackDlg>> self, uint64_t number, const QString& url,
                                long status, const QString& body);

    QString m_host;
    QString m_pagePath;
    QString m_fallback;
    QTextBrowser* m_browser;
    bool m_started = false;
    bool m_first = true; // the first fetch decides whether the dialog stays
    // Shared with the pages handed back: a page that arrives after the dialog has gone
    // finds this cleared and is dropped.
    std::shared_ptr<QPointer<CFeedbackDlg>> m_self;
    std::unique_ptr<SFetch> m_fetch;
    uint64_t m_fetchNumber = 0; // a page handed back by an earlier fetch is dropped
};

// The help window a script opens: a local page (a file of the installation folder, else
// the name itself as a path) in a browser that fills the window, placed at the rectangle
// when right - left > 0, otherwise where the window would open anyway.
class CHelpWindowDlg : public QDialog {
    Q_OBJECT

public:
    // The corners as the script gave them (-1 when missing).
    static constexpr int kDialogId = 28190;
    enum EControl : int { kBrowser = 1603 };
    CHelpWindowDlg(const QString& page, int left, int top, int right, int bottom, QWidget* parent = nullptr);

private:
    CHelpBrowser* m_browser;
};
