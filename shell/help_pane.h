#pragma once
#include <QWidget>

class CHelpBrowser;

// The docking "Help" pane: the help browser on the installation folder's home page
// ("HelpR5/index.html") when it exists, blank otherwise.
class CHelpPane : public QWidget {
    Q_OBJECT

public:
    explicit CHelpPane(QWidget* parent = nullptr);

    // Help follows the view switches through the topic; the pane keeps its page.
    void ShowTopic(const QString&) {}
    CHelpBrowser* Browser() const { return m_browser; }

private:
    CHelpBrowser* m_browser;
};
