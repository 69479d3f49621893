// The main frame's bars: the toolbars with the user's own, the layouts saved per user,
// the tray icon and the window states scripts ask for.
#include <QAction>
#include <QDockWidget>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "core/command_line.h"
#include "document/global_accessors.h"
#include "platform/settings_store.h"
#include "shell/control_app.h"
#include "shell/customize_dlg.h"
#include "shell/frame_io.h"
#include "shell/main_frame.h"
#include "shell/ui_text.h"

namespace {

// Where a layout base lives in the per-user profile.
std::string LayoutKey(const char* base) {
    return std::string("\\CurrentUser\\Software\\Kelvara\\Kelvara\\") + base;
}

struct SToolbar {
    int id;
    const char* title;
    int toggle; // its View command
    const char* toggleText;
};

// The frame's own toolbars; only the first shows at first.
constexpr SToolbar kToolbars[] = {
    {CMainFrame::kStandardToolbar, "Standard Toolbar", CMainFrame::kStandardToolbar, "&Toolbar"},
    {112, "Graph ToolBar", 33011, "&Graph Toolbar"},
    {113, "Zoom ToolBar", 33012, "&Zoom Toolbar"},
    {114, "Layout Toolbar", 33013, "&Layout Toolbar"},
    {184, "Analysis Toolbar", 33079, "Anal&ysis Toolbar"},
    {186, "Debug Toolbar", 33278, "&Debug Toolbar"},
};

// The object name of the user toolbar with that index, for the saved layout.
QString UserToolbarName(int index) {
    return QString("UserToolbar%1").arg(index + 1);
}

QToolBar* NewUserToolbar(QMainWindow& frame, int index, const QString& name) {
    auto* toolbar = new QToolBar(name, &frame);
    toolbar->setObjectName(UserToolbarName(index));
    frame.addToolBar(Qt::TopToolBarArea, toolbar);
    return toolbar;
}

// The action that holds the toolbar's customize button, or null.
QAction* CustomizeButtonAction(const QToolBar& toolbar) {
    const QString name = QString::number(CMainFrame::kCustomize);
    for (QAction* action : toolbar.actions())
        if (const auto* holder = qobject_cast<QWidgetAction*>(action))
            if (holder->defaultWidget() && holder->defaultWidget()->objectName() == name) return action;
    return nullptr;
}

QString CommandList(const QToolBar* toolbar) {
    QStringList ids;
    for (const QAction* action : toolbar->actions())
        if (!action->objectName().isEmpty()) ids << action->objectName();
    return ids.join(',');
}

} // namespace

void CMainFrame::BuildToolbars() {
    for (const SToolbar& entry : kToolbars) {
        auto* toolbar = new QToolBar(entry.title, this);
        toolbar->setObjectName(QString::number(entry.id));
        addToolBar(Qt::TopToolBarArea, toolbar);
        m_toolbars[entry.id] = toolbar;
        if (entry.id != kStandardToolbar) toolbar->hide();
    }
    for (int id : {kFileNew, kFileOpen, kFileSave})
        m_toolbars[kStandardToolbar]->addAction(Command(id));
    m_viewMenu->addSeparator();
    for (const SToolbar& entry : kToolbars) {
        QAction* toggle = m_toolbars[entry.id]->toggleViewAction();
        toggle->setText(entry.toggleText);
        toggle->setObjectName(QString::number(entry.toggle));
        m_viewMenu->addAction(toggle);
        m_commands[entry.toggle] = toggle;
    }
    for (int i = 0; i < kUserToolbarCount; ++i) {
        QAction* toggle = m_viewMenu->addAction(ResourceText(kMenuId, "<User Toolbar>"));
        toggle->setObjectName(QString::number(kFirstUserToolbar + i));
        toggle->setCheckable(true);
        connect(toggle, &QAction::triggered, this, [this, i](bool shown) {
            if (m_userToolbars[i]) m_userToolbars[i]->setVisible(shown);
        });
        m_commands[kFirstUserToolbar + i] = toggle;
    }
    // The checks follow the bars however they change.
    connect(m_viewMenu, &QMenu::aboutToShow, this, [this] { UpdateUserToolbarCommands(); });
    UpdateUserToolbarCommands();
    m_viewMenu->addSeparator();
    connect(AddCommand(m_viewMenu, kCustomize, "&Customize..."), &QAction::triggered, this, [this] { Customize(); });
}

void CMainFrame::AddCustomizeButtons() {
    for (const SToolbar& entry : kToolbars) {
        QToolBar& toolbar = *m_toolbars[entry.id];
        if (CustomizeButtonAction(toolbar)) continue;
        auto* button = new QToolButton(&toolbar);
        button->setObjectName(QString::number(kCustomize));
        button->setText(ResourceText(0, "Customize..."));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(button, &QToolButton::clicked, this, [this] { Customize(); });
        // Named by its text only: it is no command of the bar's saved list.
        toolbar.addWidget(button)->setText(ResourceText(0, "Customize..."));
    }
}

void CMainFrame::AddToolbarCommand(QToolBar& toolbar, QAction* command) {
    // Before the customize button, which stays the last.
    toolbar.insertAction(CustomizeButtonAction(toolbar), command);
}

void CMainFrame::UpdateUserToolbarCommands() {
    for (int i = 0; i < kUserToolbarCount; ++i) {
        QAction* toggle = m_commands[kFirstUserToolbar + i];
        QToolBar* toolbar = m_userToolbars[i];
        toggle->setEnabled(toolbar != nullptr);
        toggle->setText(toolbar ? toolbar->windowTitle() : QString(ResourceText(0, "<User Toolbar>")));
        toggle->setChecked(toolbar && !toolbar->isHidden());
        // Only the first empty entry shows, as the place a new toolbar takes.
        toggle->setVisible(toolbar || i == 0 || m_userToolbars[i - 1]);
    }
}

QToolBar* CMainFrame::Toolbar(int id) const {
    const auto found = m_toolbars.find(id);
    return found == m_toolbars.end() ? nullptr : found->second;
}

QList<QToolBar*> CMainFrame::AllToolbars() const {
    QList<QToolBar*> toolbars;
    for (const SToolbar& entry : kToolbars)
        toolbars << Toolbar(entry.id);
    for (QToolBar* toolbar : m_userToolbars)
        if (toolbar) toolbars << toolbar;
    return toolbars;
}

QToolBar* CMainFrame::UserToolbar(int index) const {
    return index >= 0 && index < kUserToolbarCount ? m_userToolbars[index] : nullptr;
}

QToolBar* CMainFrame::AddUserToolbar(const QString& name) {
    for (int i = 0; i < kUserToolbarCount; ++i) {
        if (m_userToolbars[i]) continue;
        QToolBar* toolbar = NewUserToolbar(*this, i, name);
        m_userToolbars[i] = toolbar;
        toolbar->show();
        UpdateUserToolbarCommands();
        return toolbar;
    }
    return nullptr;
}

void CMainFrame::RemoveUserToolbar(QToolBar* toolbar) {
    for (QToolBar*& slot : m_userToolbars) {
        if (slot != toolbar || !toolbar) continue;
        removeToolBar(toolbar);
        toolbar->deleteLater();
        slot = nullptr;
    }
    UpdateUserToolbarCommands();
}

QList<QAction*> CMainFrame::CustomizableCommands() const {
    QList<QAction*> commands;
    // Every menu of the menu bar, sub-menus included.
    QList<QMenu*> menus;
    for (QAction* entry : menuBar()->actions())
        if (entry->menu()) menus << entry->menu();
    for (qsizetype i = 0; i < menus.size(); ++i)
        for (QAction* action : menus[i]->actions()) {
            if (action->menu()) {
                menus.insert(i + 1, action->menu());
                continue;
            }
            const int id = action->objectName().toInt();
            const bool recent = id >= kFileMru1 && id < kFileMru1 + kRecentFileCount;
            const bool userToolbar = id >= kFirstUserToolbar && id < kFirstUserToolbar + kUserToolbarCount;
            const bool window = id >= kFirstWindowEntry && id < kNextWindow;
            if (id > 0 && !recent && !userToolbar && !window && id != kCustomize) commands << action;
        }
    return commands;
}

void CMainFrame::Customize() {
    if (IsRuntimeMode()) return;
    CCustomizeDlg dialog(*this);
    dialog.exec();
    UpdateUserToolbarCommands();
}

QMenu* CMainFrame::createPopupMenu() {
    // The bars' context menu is the View menu, in the development layout only.
    if (IsRuntimeMode()) return nullptr;
    UpdateUserToolbarCommands();
    auto* menu = new QMenu(this);
    menu->addActions(m_viewMenu->actions());
    return menu;
}

void CMainFrame::HideAllBars() {
    menuBar()->hide();
    statusBar()->hide();
    for (const auto& [id, pane] : m_panes)
        pane->hide();
    for (QToolBar* toolbar : findChildren<QToolBar*>())
        toolbar->hide();
}

void CMainFrame::SaveLayout(const char* base) {
    const std::string key = LayoutKey(base);
    const QByteArray state = saveState();
    std::vector<std::pair<std::string, SSettingValue>> values;
    values.emplace_back("State", SSettingValue::Binary(std::vector<uint8_t>(state.begin(), state.end())));
    for (int i = 0; i < kUserToolbarCount; ++i)
        values.emplace_back(UserToolbarName(i).toStdString(),
                            SSettingValue::Text(m_userToolbars[i] ? m_userToolbars[i]->windowTitle().toStdString() : ""));
    for (QToolBar* toolbar : AllToolbars())
        values.emplace_back("Buttons" + toolbar->objectName().toStdString(),
                            SSettingValue::Text(CommandList(toolbar).toStdString()));
    // Full screen is no place to come back to: the placement before it stays.
    if (!m_fullScreen) {
        const QByteArray placement = saveGeometry();
        values.emplace_back("Placement", SSettingValue::Binary(std::vector<uint8_t>(placement.begin(), placement.end())));
    }
    m_io->Post([key, values = std::move(values)] {
        for (const auto& [name, value] : values)
            CSettingsStore::User().Write(key, name, value);
    });
}

bool CMainFrame::LoadLayout(const char* base) {
    const std::string key = LayoutKey(base);
    CSettingsStore& store = CSettingsStore::User();
    const auto state = store.Read(key, "State");
    if (!state || state->type != ESettingType::Binary || state->data.empty()) return false;
    for (int i = 0; i < kUserToolbarCount; ++i) {
        const auto name = store.Read(key, UserToolbarName(i).toStdString());
        if (m_userToolbars[i]) RemoveUserToolbar(m_userToolbars[i]);
        if (!name || name->data.empty()) continue;
        m_userToolbars[i] = NewUserToolbar(*this, i, QString::fromStdString(name->data));
    }
    for (QToolBar* toolbar : AllToolbars()) {
        const auto buttons = store.Read(key, "Buttons" + toolbar->objectName().toStdString());
        if (!buttons) continue;
        toolbar->clear();
        for (const QString& id : QString::fromStdString(buttons->data).split(',', Qt::SkipEmptyParts))
            if (QAction* command = Command(id.toInt())) toolbar->addAction(command);
    }
    AddCustomizeButtons();
    restoreState(QByteArray(state->data.data(), static_cast<qsizetype>(state->data.size())));
    UpdateUserToolbarCommands();
    return true;
}

void CMainFrame::RestoreWindowPlacement() {
    const auto placement = CSettingsStore::User().Read(LayoutKey(kDevelopmentLayout), "Placement");
    if (placement && placement->type == ESettingType::Binary && !placement->data.empty() &&
        restoreGeometry(QByteArray(placement->data.data(), static_cast<qsizetype>(placement->data.size()))))
        return;
    // The first start: room for the page, the workspace and the Command / Alert pane, on
    // any screen.
    QSize size(1280, 800);
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        size = size.boundedTo(available.size());
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
        return;
    }
    resize(size);
}

void CMainFrame::BuildTrayIcon() {
    // Acquire mode shows it; the window is hidden then.
    QPixmap picture(16, 16);
    picture.fill(QColor(0, 96, 160));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, "K");
    painter.end();
    m_trayIcon = new QSystemTrayIcon(QIcon(picture), this);
    m_trayIcon->setObjectName("101");
    m_trayIcon->setToolTip(ResourceText(0, "Kelvara"));
    auto* menu = new QMenu(this);
    menu->setObjectName("TrayMenu");
    QAction* leave = menu->addAction(ResourceText(kMenuId, "Switch out of &Acquire mode"));
    leave->setObjectName(QString::number(kLeaveAcquireMode));
    QFont bold = leave->font();
    bold.setBold(true);
    leave->setFont(bold);
    connect(leave, &QAction::triggered, this, [] { OnSwitchOutOfAcquireMode(); });
    menu->addSeparator();
    connect(menu->addAction(ResourceText(kMenuId, "E&xit")), &QAction::triggered, this, &QWidget::close);
    m_trayIcon->setContextMenu(menu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, leave, [leave](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) leave->trigger();
    });
}

void CMainFrame::ApplyWindowState(EMainWindowState state) {
    switch (state) {
    case EMainWindowState::Minimized:
        showMinimized();
        break;
    case EMainWindowState::Maximized:
        showMaximized();
        break;
    case EMainWindowState::FullScreenOn:
    case EMainWindowState::FullScreenOff:
        SetFullScreen(state == EMainWindowState::FullScreenOn);
        break;
    }
}
