#pragma once
#include <QTextBrowser>
#include <QWidget>

class QLabel;
class QToolButton;

// Help pages are local HTML files of the installation folder. The browser shows only
// local files: links to anything else, and resources that are not local files, are
// refused, and nothing in a page runs.
class CHelpBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit CHelpBrowser(QWidget* parent = nullptr);

    // Shows a local file; false (and nothing changes) when it is not an existing file.
    bool ShowFile(const QString& path);

    QVariant loadResource(int type, const QUrl& name) override;
};

// The process-wide follow-me help flag: whether dialogs show their help window. The frame
// loads it from the machine settings when it is built; the "Follow Me Help" command flips
// it without writing it back. Any thread may read it.
bool IsFollowMeHelp();
void SetFollowMeHelp(bool on);
void LoadFollowMeHelp();

// The follow-me help window: a tool window under a dialog with the page of the dialog's
// topic, which rolls up to its title bar. The rolled-up state is kept in the machine
// settings when the window goes, so the next one opens the same way.
class CHelpRollup : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 160;

    enum EControl : int { kBrowser = 1603 };
    explicit CHelpRollup(QWidget* owner);
    ~CHelpRollup() override;

    // Shows the topic's page, trying in order the follow-me page, the error-code page, a
    // file of the installation folder and the topic as a full path; hides the window when
    // follow-me help is off or no candidate exists. Answers whether a page shows.
    bool ShowTopic(const QString& topic);
    // The candidate files for a topic, in the order they are tried.
    static QStringList Candidates(const QString& topic);

    void SetRolled(bool rolled);
    // Puts the window directly under `dialog` at its width.
    void PlaceUnder(const QWidget* dialog);

private:
    CHelpBrowser* m_browser;
    QToolButton* m_roll;
    QLabel* m_title;
    bool m_rolled = false;
};
