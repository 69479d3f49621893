/*
 * Redirects the status-tip events that context menus receive to the window they belong to, through
 * an event filter on the application object that is installed for as long as this object lives.
 */
#include "shell/popup_prompts.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>

CPopupPrompts::CPopupPrompts(QWidget& window) : m_window(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

CPopupPrompts::~CPopupPrompts() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool CPopupPrompts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::StatusTip) return false;
    const auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu) return false;
    // A submenu's owner is its top menu's.
    QWidget* owner = menu->parentWidget();
    while (qobject_cast<QMenu*>(owner)) owner = owner->parentWidget();
    const bool ours = owner ? owner->window() == &m_window : QApplication::activeWindow() == &m_window;
    if (!ours) return false;
    // Sending runs this filter again with the window as receiver; the QMenu cast fails there, so
    // the event goes through instead of looping.
    QCoreApplication::sendEvent(&m_window, event);
    return true;
}
