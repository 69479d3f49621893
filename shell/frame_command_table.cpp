/*
 * Builds a main window's menus and toolbars and keeps its actions by command number, so that other
 * code can find, enable and customize them. AddCommand and Register fill the number map, which
 * BuildToolbars reads: the file commands must be registered before it runs, and it must run before
 * the customize buttons or user toolbars are handled. User toolbars live in a fixed row of slots,
 * each with a permanent View entry that is brought up to date from its slot. Enable rules are
 * stored and evaluated together whenever a menu of the table opens.
 */
#include "shell/frame_command_table.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "shell/control_id.h"
#include "shell/frame_ids.h"
#include "shell/ui_text.h"

using namespace frame_ids;

namespace {

struct SToolbar {
    int id;
    const char* title;
    int toggle; // its View command
    const char* toggleText;
};

// The frame's own toolbars; only the first shows at first.
constexpr SToolbar kToolbars[] = {
    {kStandardToolbar, "Standard Toolbar", kStandardToolbar, "&Toolbar"},
    {kGraphToolbar, "Graph ToolBar", kGraphToolbarToggle, "&Graph Toolbar"},
    {kZoomToolbar, "Zoom ToolBar", kZoomToolbarToggle, "&Zoom Toolbar"},
    {kLayoutToolbar, "Layout Toolbar", kLayoutToolbarToggle, "&Layout Toolbar"},
    {kAnalysisToolbar, "Analysis Toolbar", kAnalysisToolbarToggle, "Anal&ysis Toolbar"},
    {kDebugToolbar, "Debug Toolbar", kDebugToolbarToggle, "&Debug Toolbar"},
};

// The object name of the user toolbar with that index, for the saved layout.
QString UserToolbarName(int index) {
    // Index 0 gives "UserToolbar1". The name follows the slot, not the title, so a bar with
    // another title in the same slot keeps its place in a saved layout.
    return QString("UserToolbar%1").arg(index + 1);
}

// The window owns the bar; storing it in its slot and refreshing the View entries is left to the
// caller.
QToolBar* NewUserToolbar(QMainWindow& window, int index, const QString& name) {
    auto* toolbar = new QToolBar(name, &window);
    toolbar->setObjectName(UserToolbarName(index));
    window.addToolBar(Qt::TopToolBarArea, toolbar);
    return toolbar;
}

// The action that holds the toolbar's customize button, or null.
QAction* CustomizeButtonAction(const QToolBar& toolbar) {
    // QToolBar wraps a plain widget in a QWidgetAction, so other actions fail the cast. The button
    // is known by its number, not by its text, which varies with the resources.
    for (QAction* action : toolbar.actions())
        if (const auto* holder = qobject_cast<QWidgetAction*>(action))
            if (holder->defaultWidget() && ControlIdOf(holder->defaultWidget()) == kCustomize) return action;
    return nullptr;
}

} // namespace

CFrameCommandTable::CFrameCommandTable(QMainWindow& window, std::function<void()> customize)
    : m_window(window), m_customize(std::move(customize)) {}

QAction* CFrameCommandTable::AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& key) {
    QAction* action = menu->addAction(ResourceText(kMenuId, text));
    if (!key.isEmpty()) action->setShortcut(key);
    // The object name comes from the text passed in, not from the one ResourceText answers, so it
    // does not change with the displayed text.
    return Register(id, action, NameFromText(text));
}

QAction* CFrameCommandTable::Register(int id, QAction* action, const QString& name) {
    Named(action, id, name);
    m_commands[id] = action;
    return action;
}

QAction* CFrameCommandTable::Command(int id) const {
    // find, unlike operator[], adds no empty entry for an unknown number.
    const auto found = m_commands.find(id);
    return found == m_commands.end() ? nullptr : found->second;
}

QMenu* CFrameCommandTable::TopMenu(const QString& english) {
    QMenuBar* bar = m_window.menuBar();
    const QString title = ResourceText(kMenuId, english);
    QMenu* menu = nullptr;
    QAction* help = nullptr;
    for (QAction* entry : bar->actions()) {
        if (!entry->menu()) continue;
        // Menus are told apart by their displayed title, so asking twice for the same text gives
        // the same menu.
        if (entry->text() == title) menu = entry->menu();
        if (entry->text() == ResourceText(kMenuId, "&Help")) help = entry;
    }
    if (!menu) {
        // The Help menu stays the last one.
        menu = new QMenu(title, &m_window);
        // With File, View and Help on the bar, a new Window menu lands between View and Help.
        // While there is no Help menu yet, it is appended.
        if (help)
            bar->insertMenu(help, menu);
        else
            bar->addMenu(menu);
    }
    UpdateStatesOnShow(*menu);
    return menu;
}

void CFrameCommandTable::UpdateStatesOnShow(QMenu& menu) {
    // Once per menu, however often it is asked for.
    if (!m_statesOnShow.insert(&menu).second) return;
    QObject::connect(&menu, &QMenu::aboutToShow, &m_window, [this] { UpdateStates(); });
}

void CFrameCommandTable::EnabledWhen(QAction* action, std::function<bool()> rule) {
    // Nothing is evaluated yet: the action keeps its state until the next UpdateStates. With two
    // rules for one action the later one decides, as each sets the state outright.
    m_enableRules.emplace_back(action, std::move(rule));
}

void CFrameCommandTable::UpdateStates() {
    for (const auto& [action, enabled] : m_enableRules)
        action->setEnabled(enabled());
}

void CFrameCommandTable::BuildToolbars(QMenu& viewMenu) {
    for (const SToolbar& entry : kToolbars) {
        auto* toolbar = new QToolBar(entry.title, &m_window);
        // The saved window layout knows the bars by their object names: they keep their numbers.
        toolbar->setObjectName(QString::number(entry.id));
        m_window.addToolBar(Qt::TopToolBarArea, toolbar);
        m_toolbars[entry.id] = toolbar;
        if (entry.id != kStandardToolbar) toolbar->hide();
    }
    for (int id : {kFileNew, kFileOpen, kFileSave})
        m_toolbars[kStandardToolbar]->addAction(Command(id));
    viewMenu.addSeparator();
    for (const SToolbar& entry : kToolbars) {
        // Qt keeps this action's check in step with the bar's visibility, so the frame's own bars
        // need no handler, unlike the user toolbars below.
        QAction* toggle = m_toolbars[entry.id]->toggleViewAction();
        toggle->setText(entry.toggleText);
        viewMenu.addAction(Register(entry.toggle, toggle, NameFromText(entry.toggleText)));
    }
    for (int i = 0; i < kUserToolbarCount; ++i) {
        // The entry belongs to the slot rather than to a bar, so its number stays valid while bars
        // come and go.
        QAction* toggle =
            Register(kFirstUserToolbar + i, viewMenu.addAction(ResourceText(kMenuId, "<User Toolbar>")),
                     QString("userToolbar%1").arg(i + 1));
        toggle->setCheckable(true);
        // triggered fires for the user's choice but not for setChecked, so refreshing the checks
        // never shows or hides a bar. The slot is read at that moment, since its bar may have been
        // replaced.
        QObject::connect(toggle, &QAction::triggered, &m_window, [this, i](bool shown) {
            if (m_userToolbars[i]) m_userToolbars[i]->setVisible(shown);
        });
    }
    // The checks follow the bars however they change.
    QObject::connect(&viewMenu, &QMenu::aboutToShow, &m_window, [this] { UpdateUserToolbarCommands(); });
    UpdateUserToolbarCommands();
    viewMenu.addSeparator();
    QObject::connect(AddCommand(&viewMenu, kCustomize, "&Customize...", {}), &QAction::triggered, &m_window,
                     [this] { m_customize(); });
}

void CFrameCommandTable::AddCustomizeButtons() {
    for (const SToolbar& entry : kToolbars) {
        QToolBar& toolbar = *m_toolbars[entry.id];
        // Bars that have their button are skipped, so this can be called again without doubling
        // it.
        if (CustomizeButtonAction(toolbar)) continue;
        // This number is what CustomizeButtonAction searches for.
        auto* button = Named(new QToolButton(&toolbar), kCustomize, "customizeButton");
        button->setText(ResourceText(0, "Customize..."));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        QObject::connect(button, &QToolButton::clicked, &m_window, [this] { m_customize(); });
        // Named by its text only: it is no command of the bar's saved list.
        toolbar.addWidget(button)->setText(ResourceText(0, "Customize..."));
    }
}

// On a bar without the button the search answers null, and insertAction then appends the command.
void CFrameCommandTable::AddToolbarCommand(QToolBar& toolbar, QAction* command) {
    // Before the customize button, which stays the last.
    toolbar.insertAction(CustomizeButtonAction(toolbar), command);
}

void CFrameCommandTable::UpdateUserToolbarCommands() {
    for (int i = 0; i < kUserToolbarCount; ++i) {
        // Relies on BuildToolbars having registered an entry for each slot; otherwise this would
        // be null.
        QAction* toggle = m_commands[kFirstUserToolbar + i];
        QToolBar* toolbar = m_userToolbars[i];
        toggle->setEnabled(toolbar != nullptr);
        toggle->setText(toolbar ? toolbar->windowTitle() : QString(ResourceText(0, "<User Toolbar>")));
        // isHidden tells whether the bar itself was hidden; isVisible would also be false while
        // the main window is not on screen.
        toggle->setChecked(toolbar && !toolbar->isHidden());
        // Only the first empty entry shows, as the place a new toolbar takes.
        toggle->setVisible(toolbar || i == 0 || m_userToolbars[i - 1]);
    }
}

QToolBar* CFrameCommandTable::Toolbar(int id) const {
    const auto found = m_toolbars.find(id);
    return found == m_toolbars.end() ? nullptr : found->second;
}

QList<QToolBar*> CFrameCommandTable::AllToolbars() const {
    QList<QToolBar*> toolbars;
    for (const SToolbar& entry : kToolbars)
        toolbars << Toolbar(entry.id);
    for (QToolBar* toolbar : m_userToolbars)
        if (toolbar) toolbars << toolbar;
    return toolbars;
}

QToolBar* CFrameCommandTable::UserToolbar(int index) const {
    return index >= 0 && index < kUserToolbarCount ? m_userToolbars[index] : nullptr;
}

// Takes the lowest free slot, so a removed bar's place is used again first; null when all slots
// are taken.
QToolBar* CFrameCommandTable::AddUserToolbar(const QString& name) {
    for (int i = 0; i < kUserToolbarCount; ++i) {
        if (m_userToolbars[i]) continue;
        QToolBar* toolbar = NewUserToolbar(m_window, i, name);
        m_userToolbars[i] = toolbar;
        // Shown before the refresh, which would otherwise leave the new bar's entry unchecked.
        toolbar->show();
        UpdateUserToolbarCommands();
        return toolbar;
    }
    return nullptr;
}

void CFrameCommandTable::RemoveUserToolbar(QToolBar* toolbar) {
    for (QToolBar*& slot : m_userToolbars) {
        // The null test keeps a null argument from matching the empty slots; a bar found in no
        // slot is left alone.
        if (slot != toolbar || !toolbar) continue;
        m_window.removeToolBar(toolbar);
        // Deletion waits for the event loop, so code still running in one of the bar's signals can
        // finish; the slot is emptied at once.
        toolbar->deleteLater();
        slot = nullptr;
    }
    UpdateUserToolbarCommands();
}

// Position matters: the names "A", "" and "B" fill slots 0 and 2 and leave slot 1 empty. Names
// beyond the last slot are ignored, and bars there before are removed even where no new name
// follows.
void CFrameCommandTable::SetUserToolbars(const std::vector<QString>& names) {
    for (int i = 0; i < kUserToolbarCount; ++i) {
        if (m_userToolbars[i]) RemoveUserToolbar(m_userToolbars[i]);
        if (static_cast<size_t>(i) >= names.size() || names[i].isEmpty()) continue;
        m_userToolbars[i] = NewUserToolbar(m_window, i, names[i]);
    }
}

QList<QAction*> CFrameCommandTable::CustomizableCommands() const {
    QList<QAction*> commands;
    // Every menu of the menu bar, sub-menus included.
    QList<QMenu*> menus;
    for (QAction* entry : m_window.menuBar()->actions())
        if (entry->menu()) menus << entry->menu();
    // The list grows during the loop, so it is walked by index, and its size is read anew each
    // round.
    for (qsizetype i = 0; i < menus.size(); ++i)
        for (QAction* action : menus[i]->actions()) {
            if (action->menu()) {
                // Sub-menus go right behind their parent, each pushing back the one before it: a
                // menu with sub-menus S1 and S2 is followed by S2, then S1.
                menus.insert(i + 1, action->menu());
                continue;
            }
            const int id = ControlIdOf(action);
            const bool recent = id >= kFileMru1 && id < kFileMru1 + kRecentFileCount;
            const bool userToolbar = id >= kFirstUserToolbar && id < kFirstUserToolbar + kUserToolbarCount;
            const bool window = id >= kFirstWindowEntry && id < kNextWindow;
            // Leaves out actions without a positive number and the entries whose meaning changes
            // at run time: recent files, user toolbars and open windows. The ranges exclude their
            // upper end, so kNextWindow itself is still offered.
            if (id > 0 && !recent && !userToolbar && !window && id != kCustomize) commands << action;
        }
    return commands;
}
