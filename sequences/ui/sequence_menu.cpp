/*
 * Builds the sequence popup from one table, greys its entries by target and run state, and carries
 * out the chosen command. The command id travels in each action's data from filling to running.
 * The target travels as plain names, which are looked up again when the command runs. Edit, Begin
 * and End do that lookup through WithNamedConnection, while the other commands pass the names on
 * to their prompts.
 */
#include "sequences/ui/sequence_menu.h"

#include <QMenu>

#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/ui/workspace_commands.h"
#include "platform/critical_section.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "shell/control_id.h"
#include "shell/ui_text.h"

namespace {

struct SMenuItem {
    int command;
    const char* text;
};

constexpr SMenuItem kItems[] = {
    {SequenceCommand::kEditInWindow, "Edit in Separate &Window"},
    {SequenceCommand::kAdd, "&Add Sequence..."},
    {SequenceCommand::kBegin, "&Begin Sequence"},
    {SequenceCommand::kEnd, "&End Sequence"},
    {SequenceCommand::kRename, "&Rename Sequence..."},
    {SequenceCommand::kDuplicate, "&Duplicate Sequence..."},
    {SequenceCommand::kDelete, "Delete Sequence..."},
};

// The list case is decided first, so `running` has no effect there.
bool Enabled(int command, bool forList, bool running) {
    if (forList) return command == SequenceCommand::kAdd;
    switch (command) {
    case SequenceCommand::kBegin:
    case SequenceCommand::kDelete: return !running;
    case SequenceCommand::kEnd: return running;
    default: return true;
    }
}

} // namespace

// Calls `act` at most once and before returning, so callers may capture locals by reference. The
// lock lasts until `act` has returned; the connection reference should not be kept beyond that.
bool WithNamedConnection(const std::string& name, const std::function<void(CConnection&)>& act) {
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return false;
    CConnectionList& connections = document->GetConnectionList();
    CSingleLock lock(&connections.GetLock(), true);
    CConnection* connection = nullptr;
    if (!connections.FindConnection(name, connection) || !connection) return false;
    act(*connection);
    return true;
}

void FillSequenceMenu(QMenu& menu, bool forList, bool running) {
    Named(&menu, kSequenceMenuId, "sequenceMenu");
    for (const SMenuItem& item : kItems) {
        QAction* action = NamedAfter(menu.addAction(ResourceText(MenuResourceId(&menu), item.text)),
                                     item.command, item.text);
        // The popup hands back just the chosen action, so the id is stored here for
        // ShowSequenceMenu to read.
        action->setData(item.command);
        action->setEnabled(Enabled(item.command, forList, running));
    }
}

void ShowSequenceMenu(QWidget* owner, const QPoint& at, const std::string& connection, const std::string& sequence,
                      bool running) {
    QMenu menu(owner);
    FillSequenceMenu(menu, sequence.empty(), running);
    // Blocks until the popup closes and gives null when it is dismissed. The sequence may start,
    // stop or vanish meanwhile, so the greying reflects the moment of filling.
    QAction* chosen = menu.exec(at);
    if (chosen) RunSequenceCommand(chosen->data().toInt(), connection, sequence);
}

void RunSequenceCommand(int command, const std::string& connection, const std::string& sequence) {
    switch (command) {
    case SequenceCommand::kEditInWindow: {
        // Stays null when the connection is not found, and the test below then skips the opening.
        CSequenceList::SequencePtr held;
        WithNamedConnection(connection, [&](CConnection& c) { held = c.GetSequenceList().FindSequence(sequence); });
        // Outside the document lock: the window opens and loads the sequence itself.
        if (held) held->OpenEditorWindow();
        break;
    }
    case SequenceCommand::kAdd: PromptNewSequence(connection); break;
    case SequenceCommand::kRename: PromptRenameSequence(sequence, connection); break;
    case SequenceCommand::kDuplicate: PromptDuplicateSequence(sequence, connection); break;
    case SequenceCommand::kDelete: ConfirmDeleteSequence(sequence, connection); break;
    case SequenceCommand::kBegin:
        // The result is ignored: with no such connection the command does nothing.
        WithNamedConnection(connection, [&](CConnection& c) { StartSequenceOnConnection(c, sequence); });
        break;
    case SequenceCommand::kEnd:
        WithNamedConnection(connection, [&](CConnection& c) { StopSequenceOnConnection(c, sequence); });
        break;
    default: break;
    }
}
