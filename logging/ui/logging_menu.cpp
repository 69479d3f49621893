/*
 * Builds the context menus for logging, import and export sets and carries out the chosen command.
 * One table describes the three menus, and the numeric value of an action ties everything
 * together: it picks the item text, gives the offset of the command id and travels as the item's
 * data. ShowSetMenu fills and runs a menu, then passes the choice to RunSetCommand, which starts
 * or stops sets through the connection and leaves the other actions to prompt functions.
 */
#include "logging/ui/logging_menu.h"

#include <QMenu>

#include "document/connection.h"
#include "document/ui/workspace_commands.h"
#include "logging/import_list.h"
#include "platform/critical_section.h"
#include "sequences/ui/sequence_menu.h"
#include "shell/control_id.h"

namespace {

using SetCommand::EAction;

struct SFamily {
    int menu;
    const char* menuName;
    int firstCommand; // Add; the others follow in menu order
    // Indexed by EAction, so the texts must stand in the order of its values.
    const char* texts[6];
    bool separators; // after End and after Duplicate
};

// The kind is used directly as the index, so the rows must follow the order of the EKind values.
// The table is static, which keeps the returned reference valid.
const SFamily& Family(CLoggingWindows::EKind kind) {
    static const SFamily families[] = {
        {28593, "loggingSetMenu", 33287,
         {"&Add Logging Set...", "&Begin Logging Set", "&End Logging Set", "&Rename Logging Set...",
          "&Duplicate Logging Set...", "Delete Logging Set..."},
         false},
        {28595, "importSetMenu", 33302,
         {"&Add Import Set...", "&Start Import Set", "S&top Import Set", "&Rename Import Set...",
          "&Duplicate Import Set...", "Delete Import Set..."},
         false},
        {28594, "exportSetMenu", 33308,
         {"&Add Export Set...", "&Begin Export Set", "&End Export Set", "&Rename Export Set...",
          "&Duplicate Export Set...", "Delete Export Set..."},
         true},
    };
    return families[kind];
}

// On the list itself only Add is offered, and for import sets the running state plays no part. For
// a running export set, End is enabled, Begin and Delete are disabled, and Add, Rename and
// Duplicate stay available.
bool Enabled(CLoggingWindows::EKind kind, EAction action, bool forList, bool running) {
    if (forList) return action == SetCommand::kAdd;
    if (kind == CLoggingWindows::kImport) return true;
    switch (action) {
    case SetCommand::kBegin:
    case SetCommand::kDelete: return !running;
    case SetCommand::kEnd: return running;
    default: return true;
    }
}

// Begin and End: through the connection, under the document lock (and for import sets
// the connection's lock, as the list's start by name expects).
void StartOrStop(CLoggingWindows::EKind kind, const std::string& connection, const std::string& set, bool start) {
    WithNamedConnection(connection, [&](CConnection& c) {
        switch (kind) {
        case CLoggingWindows::kLogging: start ? c.StartLogging(set) : c.StopLogging(set); break;
        case CLoggingWindows::kExport: start ? c.StartExport(set) : c.StopExport(set); break;
        case CLoggingWindows::kImport: {
            CSingleLock lock(&c.GetLock(), true);
            if (start)
                c.GetImportList().StartSet(set, &c);
            else
                c.GetImportList().StopSet(set, &c);
            break;
        }
        }
    });
}

} // namespace

int SetMenuId(CLoggingWindows::EKind kind) { return Family(kind).menu; }

// The ids of a family are consecutive: End is the third export command, so it gets 33308 + 2 =
// 33310. The import ids run from 33302 to 33307, directly below the export ones, so a further
// action would make the two ranges collide.
int SetCommandId(CLoggingWindows::EKind kind, EAction action) { return Family(kind).firstCommand + action; }

void FillSetMenu(QMenu& menu, CLoggingWindows::EKind kind, bool forList, bool running) {
    const SFamily& family = Family(kind);
    Named(&menu, family.menu, family.menuName);
    for (int i = SetCommand::kAdd; i <= SetCommand::kDelete; ++i) {
        const auto action = static_cast<EAction>(i);
        QAction* item =
            NamedAfter(menu.addAction(family.texts[i]), SetCommandId(kind, action), family.texts[i]);
        // Carries the action to ShowSetMenu, which turns it back into an EAction after the menu
        // closes.
        item->setData(i);
        item->setEnabled(Enabled(kind, action, forList, running));
        if (family.separators && (action == SetCommand::kEnd || action == SetCommand::kDuplicate)) menu.addSeparator();
    }
}

// An empty set name means that the menu is for the list as a whole, so only Add can be chosen.
void ShowSetMenu(QWidget* owner, const QPoint& at, CLoggingWindows::EKind kind, const std::string& connection,
                 const std::string& set, bool running) {
    QMenu menu(owner);
    FillSetMenu(menu, kind, set.empty(), running);
    // exec returns null when the menu is dismissed. The chosen item belongs to the local menu, so
    // its data is read before this function returns.
    QAction* chosen = menu.exec(at);
    if (chosen) RunSetCommand(kind, static_cast<EAction>(chosen->data().toInt()), connection, set);
}

// Does not check the enabled rules, which are applied only when a menu is filled. Beware of the
// argument order: the prompt functions for existing sets take the set before the connection, the
// reverse of this function, and as both are strings the compiler would accept a swap.
void RunSetCommand(CLoggingWindows::EKind kind, EAction action, const std::string& connection,
                   const std::string& set) {
    using K = CLoggingWindows;
    switch (action) {
    case SetCommand::kAdd:
        kind == K::kLogging ? PromptNewLogging(connection)
        : kind == K::kImport ? PromptNewImport(connection)
                             : PromptNewExport(connection);
        break;
    case SetCommand::kRename:
        kind == K::kLogging ? PromptRenameLogging(set, connection)
        : kind == K::kImport ? PromptRenameImport(set, connection)
                             : PromptRenameExport(set, connection);
        break;
    case SetCommand::kDuplicate:
        kind == K::kLogging ? PromptDuplicateLogging(set, connection)
        : kind == K::kImport ? PromptDuplicateImport(set, connection)
                             : PromptDuplicateExport(set, connection);
        break;
    case SetCommand::kDelete:
        kind == K::kLogging ? ConfirmDeleteLogging(set, connection)
        : kind == K::kImport ? ConfirmDeleteImport(set, connection)
                             : ConfirmDeleteExport(set, connection);
        break;
    case SetCommand::kBegin: StartOrStop(kind, connection, set, true); break;
    case SetCommand::kEnd: StartOrStop(kind, connection, set, false); break;
    }
}
