/*
 * Fills the pane with one help browser and opens the home page in it once, at construction.
 */
#include "shell/help_pane.h"

#include <QVBoxLayout>

#include "platform/install_folder.h"
#include "shell/control_id.h"
#include "shell/help_window.h"

CHelpPane::CHelpPane(QWidget* parent) : QWidget(parent), m_browser(new CHelpBrowser(this)) {
    Named(m_browser, kBrowser, "browser");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    // The folder is joined as it stands, so it must already end with a separator.
    m_browser->ShowFile(QString::fromStdString(GetInstallationFolder()) + "HelpR5/index.html");
}
