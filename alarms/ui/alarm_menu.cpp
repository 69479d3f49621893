/*
 * Builds the alarm popup from a fixed table and runs the command picked from it. FillAlarmMenu
 * stores each command id in its action, and ShowAlarmMenu reads that id back to pick the prompt to
 * open, so a new command needs both a table row and a switch case.
 */
#include "alarms/ui/alarm_menu.h"

#include <QMenu>

#include "document/ui/workspace_commands.h"
#include "shell/control_id.h"
#include "shell/ui_text.h"

namespace {

struct SItem {
    int id;
    const char* text;
    bool onList; // enabled on the list's popup
};

constexpr SItem kItems[] = {
    {AlarmCommand::kAdd, "&Add Alarm...", true},
    {AlarmCommand::kRename, "&Rename Alarm...", false},
    {AlarmCommand::kDelete, "&Delete Alarm", false},
};

} // namespace

void FillAlarmMenu(QMenu& menu, bool forList) {
    Named(&menu, AlarmCommand::kMenu, "alarmMenu");
    for (const SItem& item : kItems) {
        QAction* action =
            NamedAfter(menu.addAction(ResourceText(MenuResourceId(&menu), item.text)), item.id, item.text);
        action->setData(item.id);
        // For a list only Add stays enabled, as its row alone has onList set.
        action->setEnabled(!forList || item.onList);
    }
}

void ShowAlarmMenu(QWidget* owner, const QPoint& at, const std::string& connection, const std::string& alarm) {
    QMenu menu(owner);
    FillAlarmMenu(menu, alarm.empty());
    QAction* chosen = menu.exec(at);
    // exec returns null when the popup is closed without a choice.
    if (!chosen) return;
    switch (chosen->data().toInt()) {
    case AlarmCommand::kAdd: PromptNewAlarm(connection); break;
    case AlarmCommand::kRename: PromptRenameAlarm(alarm, connection); break;
    case AlarmCommand::kDelete: ConfirmDeleteAlarm(alarm, connection); break;
    default: break;
    }
}
