/*
 * Builds the popup for PID loops from one table and carries out what the user picks. FillPIDMenu
 * stores the command's id in its action and greys it by the caller's state, ShowPIDMenu waits for
 * the choice, and RunPIDCommand turns the id into a prompt or into a start or stop under the
 * connection's lock. The state is a snapshot from before the popup opened, while commands look the
 * loop up again by name.
 */
#include "alarms/ui/pid_menu.h"

#include <QMenu>

#include "alarms/pid_list.h"
#include "document/connection.h"
#include "document/ui/workspace_commands.h"
#include "platform/critical_section.h"
#include "sequences/ui/sequence_menu.h"
#include "shell/control_id.h"
#include "shell/ui_text.h"

namespace {

struct SItem {
    int id;
    const char* text;
    bool virtualGreys; // greyed on the virtual-channel connection
};

constexpr SItem kItems[] = {
    {PIDCommand::kAdd, "&Add PID Loop...", true},         {PIDCommand::kBegin, "&Begin PID Loop", true},
    {PIDCommand::kEnd, "&End PID Loop", true},            {PIDCommand::kRename, "&Rename PID Loop", true},
    {PIDCommand::kDuplicate, "&Duplicate PID Loop...", true}, {0, nullptr, false},
    {PIDCommand::kDelete, "Delete PID Loop", false},
};

// The tests run in order, so the list rule wins over the rest. On the virtual connection a stopped
// loop leaves just Delete enabled, and a running one leaves nothing, because Delete also needs a
// stopped loop.
bool Enabled(int id, const CAlarmWindows::SPIDMenuState& state, bool virtualGreys) {
    if (state.forList) return id == PIDCommand::kAdd;
    if (state.virtualConnection && virtualGreys) return false;
    if (id == PIDCommand::kBegin || id == PIDCommand::kDelete) return !state.running;
    if (id == PIDCommand::kEnd) return state.running;
    return true;
}

} // namespace

void FillPIDMenu(QMenu& menu, const CAlarmWindows::SPIDMenuState& state) {
    Named(&menu, PIDCommand::kMenu, "pidMenu");
    for (const SItem& item : kItems) {
        // A null text marks the separator, which has no id or action to set up.
        if (!item.text) {
            menu.addSeparator();
            continue;
        }
        QAction* action =
            NamedAfter(menu.addAction(ResourceText(MenuResourceId(&menu), item.text)), item.id, item.text);
        action->setData(item.id);
        action->setEnabled(Enabled(item.id, state, item.virtualGreys));
    }
}

void RunPIDCommand(int command, const std::string& connection, const std::string& loop) {
    switch (command) {
    case PIDCommand::kAdd: PromptNewPID(connection); break;
    case PIDCommand::kBegin:
    case PIDCommand::kEnd:
        WithNamedConnection(connection, [&](CConnection& found) {
            CSingleLock lock(&found.GetLock(), true);
            if (command == PIDCommand::kBegin) found.GetPIDList().StartByName(loop, &found);
            else found.GetPIDList().StopByName(loop, &found);
        });
        break;
    case PIDCommand::kRename: PromptRenamePID(loop, connection); break;
    case PIDCommand::kDuplicate: PromptDuplicatePID(loop, connection); break;
    case PIDCommand::kDelete: ConfirmDeletePID(loop, connection); break;
    default: break;
    }
}

void ShowPIDMenu(QWidget* owner, const QPoint& at, const std::string& connection, const std::string& loop,
                 const CAlarmWindows::SPIDMenuState& state) {
    QMenu menu(owner);
    FillPIDMenu(menu, state);
    // exec returns null when the popup is closed without a choice, and then nothing runs.
    if (QAction* chosen = menu.exec(at)) RunPIDCommand(chosen->data().toInt(), connection, loop);
}
