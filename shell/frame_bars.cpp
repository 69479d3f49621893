// The main frame's bars: the toolbar customization, the bars' context menu, the tray icon
// and the window states scripts ask for.
#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QToolBar>

#include "core/command_line.h"
#include "document/global_accessors.h"
#include "shell/control_app.h"
#include "shell/control_id.h"
#include "shell/customize_dlg.h"
#include "shell/main_frame.h"
#include "shell/ui_text.h"

void CMainFrame::Customize() {
    if (IsRuntimeMode()) return;
    CCustomizeDlg dialog(*this);
    dialog.exec();
    // exec returns once the dialog is closed; user toolbars may have come, gone or been renamed by
    // then, and their View entries must follow.
    m_commands->UpdateUserToolbarCommands();
}

QMenu* CMainFrame::createPopupMenu() {
    // The bars' context menu is the View menu, in the development layout only.
    if (IsRuntimeMode()) return nullptr;
    // The View menu refreshes these entries as it opens, but this is another menu, so they are
    // refreshed here.
    m_commands->UpdateUserToolbarCommands();
    // A new menu each time, because the caller of createPopupMenu takes it over; the actions in it
    // are the View menu's own, not copies.
    auto* menu = new QMenu(this);
    menu->addActions(m_viewMenu->actions());
    return menu;
}

void CMainFrame::BuildTrayIcon() {
    // Acquire mode shows it; the window is hidden then.
    QPixmap picture(16, 16);
    // A new pixmap's content is undefined until it is filled.
    picture.fill(QColor(0, 96, 160));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, "K");
    // Painting must end before the pixmap is copied into the icon.
    painter.end();
    m_trayIcon = new QSystemTrayIcon(QIcon(picture), this);
    Named(m_trayIcon, kTrayIcon, "trayIcon");
    m_trayIcon->setToolTip(ResourceText(0, "Kelvara"));
    auto* menu = new QMenu(this);
    menu->setObjectName("TrayMenu");
    QAction* leave = Named(menu->addAction(ResourceText(kMenuId, "Switch out of &Acquire mode")),
                           kLeaveAcquireMode, "leaveAcquireMode");
    // Bold marks the entry that a double click on the icon triggers.
    QFont bold = leave->font();
    bold.setBold(true);
    leave->setFont(bold);
    connect(leave, &QAction::triggered, this, [] { OnSwitchOutOfAcquireMode(); });
    menu->addSeparator();
    connect(menu->addAction(ResourceText(kMenuId, "E&xit")), &QAction::triggered, this, &QWidget::close);
    m_trayIcon->setContextMenu(menu);
    // With the action as context, the connection ends when the action goes, so the captured
    // pointer is not used after that.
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
        // Both full-screen states share this call; only On passes true.
        SetFullScreen(state == EMainWindowState::FullScreenOn);
        break;
    }
}
