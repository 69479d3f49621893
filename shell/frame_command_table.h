#pragma once
#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

// The main frame's commands by id: the actions of its menus, the toolbars that carry them
// (the frame's own and up to ten of the user's), and the rules that enable them. An
// action has a readable object name and keeps its command id, which saved toolbar layouts
// and the language pack know it by, as its control number.
//
// GUI thread only. The window owns every action, menu and toolbar; the table points at them.
class CFrameCommandTable {
public:
    static constexpr int kRecentFileCount = 4, kUserToolbarCount = 10;

    // `customize` opens the toolbar customization dialog.
    CFrameCommandTable(QMainWindow& window, std::function<void()> customize);

    // A new menu entry with the id, named after `text`, the English text, which the
    // language pack may replace.
    QAction* AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& key = {});
    // Takes an action made elsewhere (a pane's toggle, one without a menu) under the id and
    // the readable name.
    QAction* Register(int id, QAction* action, const QString& name);
    // Takes a registered action under a second id too; its number stays its first id.
    void Alias(int id, QAction* action) { m_commands[id] = action; }
    QAction* Command(int id) const;

    // The top-level menu with the English title, made before the Help menu when missing;
    // its commands' states are brought up to date as it opens.
    QMenu* TopMenu(const QString& english);
    // The menu's commands' states are brought up to date as it opens.
    void UpdateStatesOnShow(QMenu& menu);
    // The action is enabled while the rule holds (checked before a menu opens and at
    // each status tick, as the keys of a disabled command do nothing).
    void EnabledWhen(QAction* action, std::function<bool()> rule);
    void UpdateStates();

    // The frame's own toolbars (the Standard one shown), their View commands and those of
    // the user toolbars, and "&Customize...", at the end of the View menu.
    void BuildToolbars(QMenu& viewMenu);
    // Each of the frame's own toolbars ends with a "Customize..." button that opens the
    // customize dialog; made once the bars hold their commands.
    void AddCustomizeButtons();
    QToolBar* Toolbar(int id) const;
    // The frame's own toolbars, then the user's.
    QList<QToolBar*> AllToolbars() const;
    // The user toolbars in the order of their commands; null where there is none.
    QToolBar* UserToolbar(int index) const;
    // A new user toolbar with the name, shown; null when all ten exist.
    QToolBar* AddUserToolbar(const QString& name);
    void RemoveUserToolbar(QToolBar* toolbar);
    // The user toolbars as a saved layout names them (an empty name: none), not shown
    // until the layout's state says so.
    void SetUserToolbars(const std::vector<QString>& names);
    // The View menu's user toolbar entries follow the bars.
    void UpdateUserToolbarCommands();
    // Puts the command on the toolbar, before its customize button when it has one.
    void AddToolbarCommand(QToolBar& toolbar, QAction* command);
    // Every command a toolbar may carry, by menu order.
    QList<QAction*> CustomizableCommands() const;

private:
    QMainWindow& m_window;
    std::function<void()> m_customize;
    std::map<int, QAction*> m_commands;
    std::vector<std::pair<QAction*, std::function<bool()>>> m_enableRules;
    std::set<const QMenu*> m_statesOnShow; // the menus that update the states as they open
    std::map<int, QToolBar*> m_toolbars;
    QToolBar* m_userToolbars[kUserToolbarCount] = {};
};
