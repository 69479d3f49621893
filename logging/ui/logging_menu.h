#pragma once
#include <QPoint>
#include <string>

#include "logging/logging_windows.h"

class QMenu;
class QWidget;

// The popups of logging sets (menu 28593), export sets (28594) and import sets (28595)
// and of their lists' nodes, and the commands they share with the summary views.
// Commands act by the connection's and the set's names, so a set deleted while the popup
// is open is simply not found. GUI thread only.
namespace SetCommand {
// The six commands of each family, in menu order: Add, Begin, End, Rename, Duplicate,
// Delete.
enum EAction { kAdd, kBegin, kEnd, kRename, kDuplicate, kDelete };
} // namespace SetCommand

// The menu id of the family and the command id of an action in it.
int SetMenuId(CLoggingWindows::EKind kind);
int SetCommandId(CLoggingWindows::EKind kind, SetCommand::EAction action);

// Fills the popup: for a list (`forList`) every command but Add greyed; for an import set
// nothing greyed; for a logging or export set Begin and Delete greyed while it runs and
// End while it is stopped.
void FillSetMenu(QMenu& menu, CLoggingWindows::EKind kind, bool forList, bool running);
// Shows the popup of the set (an empty name: of the list) at the screen point, owned by
// the window, and carries out the chosen command.
void ShowSetMenu(QWidget* owner, const QPoint& at, CLoggingWindows::EKind kind, const std::string& connection,
                 const std::string& set, bool running);
// Carries out one action on the connection's set of that name. Begin and End work under
// the document lock through the connection; the others prompt and confirm themselves.
void RunSetCommand(CLoggingWindows::EKind kind, SetCommand::EAction action, const std::string& connection,
                   const std::string& set);
