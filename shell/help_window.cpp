/*
 * Finds a topic's help page on disk and shows it in a small tool window that rolls up. ShowTopic
 * turns the topic into candidate paths and hands them to the browser until one exists. Links and
 * page resources pass the same local-file test as those paths. The follow-me flag is shared by the
 * whole process, while the rolled state outlives a window through the settings.
 */
#include "shell/help_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>

#include "core/registry_settings.h"
#include "platform/install_folder.h"
#include "shell/control_id.h"

namespace {

std::atomic<bool> g_followMeHelp{true};

bool IsLocalFile(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && info.isFile();
}

} // namespace

bool IsFollowMeHelp() {
    return g_followMeHelp.load();
}

void SetFollowMeHelp(bool on) {
    g_followMeHelp.store(on);
}

void LoadFollowMeHelp() {
    g_followMeHelp.store(GetRegistryNumber("FollowMeHelp", 1, "") != 0);
}

CHelpBrowser::CHelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenExternalLinks(false);
    // With this on, QTextBrowser would open a clicked link itself after the signal, past the check
    // in the handler below.
    setOpenLinks(false);
    // A link is followed only when it leads to another local page.
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Relative links count from the page shown: "b.htm" on /help/a.htm becomes /help/b.htm.
        const QUrl target = source().resolved(url);
        if (target.isLocalFile()) ShowFile(target.toLocalFile());
    });
}

bool CHelpBrowser::ShowFile(const QString& path) {
    if (!IsLocalFile(path)) return false;
    setSource(QUrl::fromLocalFile(path));
    return true;
}

QVariant CHelpBrowser::loadResource(int type, const QUrl& name) {
    // setSource loads the page itself through this override too, so the test covers pages as well
    // as their images and style sheets.
    const QUrl resolved = source().resolved(name);
    if (!resolved.isLocalFile() || !IsLocalFile(resolved.toLocalFile())) return {};
    return QTextBrowser::loadResource(type, resolved);
}

CHelpRollup::CHelpRollup(QWidget* owner)
    : QWidget(owner, Qt::Tool), m_browser(new CHelpBrowser(this)), m_roll(new QToolButton(this)),
      m_title(new QLabel(QStringLiteral("Help"), this)) {
    setObjectName("CHelpRollup");
    setWindowTitle(QStringLiteral("Help"));
    Named(m_browser, kBrowser, "browser");
    m_roll->setObjectName("roll");
    m_roll->setArrowType(Qt::UpArrow);
    m_roll->setAutoRaise(true);
    connect(m_roll, &QToolButton::clicked, this, [this] { SetRolled(!m_rolled); });
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(4, 0, 0, 0);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_roll);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 6, 6);
    layout->setSpacing(0);
    layout->addLayout(titleRow);
    layout->addWidget(m_browser, 1);
    setFixedHeight(kHeight);
}

CHelpRollup::~CHelpRollup() {
    SetRegistryNumber(m_rolled ? 1 : 0, "HelpRolled", "");
}

QStringList CHelpRollup::Candidates(const QString& topic) {
    const QString folder = QString::fromStdString(GetInstallationFolder());
    // With folder "C:/K/" and topic "12", the first path is
    // C:/K/HelpR5Follow/z_followmehelp_12.htm.
    return {folder + "HelpR5Follow/z_followmehelp_" + topic + ".htm", folder + "HelpR5/y_ErrorCodes_" + topic + ".htm",
            folder + topic, topic};
}

bool CHelpRollup::ShowTopic(const QString& topic) {
    if (IsFollowMeHelp() && !topic.isEmpty()) {
        for (const QString& candidate : Candidates(topic)) {
            // A hit only fills the browser; showing the window is left to the caller.
            if (m_browser->ShowFile(candidate)) return true;
        }
    }
    hide();
    return false;
}

void CHelpRollup::SetRolled(bool rolled) {
    m_rolled = rolled;
    m_browser->setVisible(!rolled);
    m_roll->setArrowType(rolled ? Qt::DownArrow : Qt::UpArrow);
    // The height is fixed in both states, so each change must set a new one: the button's own
    // height when rolled, otherwise 160.
    const int height = rolled ? m_roll->sizeHint().height() : kHeight;
    setFixedHeight(height);
}

void CHelpRollup::PlaceUnder(const QWidget* dialog) {
    const QRect frame = dialog->frameGeometry();
    // QRect's bottom is its last row, so a frame at top 100 and 200 high ends at 299 and the
    // window starts at 300. Passing the current height keeps a rolled window rolled.
    setGeometry(frame.left(), frame.bottom() + 1, frame.width(), height());
}
