#pragma once
#include <QObject>

class QWidget;

// The status prompts of a window's context menus, shown as its menu bar's are. A popup menu
// is a window of its own, so the prompt of the entry highlighted in a context menu goes to
// the menu (or to the entry's owner) and stops there instead of reaching the window's status
// bar. While it lives this passes such prompts on to the window: those of a menu opened over
// one of the window's widgets, and of a menu without an owner while the window is the
// active one. GUI thread only; it watches the application's events.
class CPopupPrompts : public QObject {
public:
    explicit CPopupPrompts(QWidget& window);
    ~CPopupPrompts() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
};
