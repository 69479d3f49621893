#pragma once
#include <QWidget>

class CHelpBrowser;

// The docking "Help" pane: the help browser on the installation folder's home page
// ("HelpR5/index.html") when it exists, blank otherwise.
class CHelpPane : public QWidget {
    Q_OBJECT

public:
    enum EControl : int { kBrowser = 1603 };
    explicit CHelpPane(QWidget* parent = nullptr);

private:
    CHelpBrowser* m_browser;
};
