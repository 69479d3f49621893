#pragma once
#include <QPoint>
#include <functional>
#include <string>

class CConnection;
class QMenu;
class QWidget;

// The sequence popup (menu 28172) of the workspace tree's sequence nodes and their list's
// node, and the commands it shares with the sequence summary view. Commands act by the
// connection's and the sequence's names, so a sequence deleted while the popup is open is
// simply not found. GUI thread only.
namespace SequenceCommand {
constexpr int kEditInWindow = 33354, kAdd = 32950, kBegin = 32952, kEnd = 32953, kRename = 32960,
              kDuplicate = 33025, kDelete = 32951;
}

constexpr int kSequenceMenuId = 28172;

// Fills the popup: for a sequence, Begin greyed while it runs, End while it is stopped
// and Delete while it runs; for the list (`forList`) everything but Add greyed.
void FillSequenceMenu(QMenu& menu, bool forList, bool running);
// Shows the popup of the sequence (an empty name: of the list) at the screen point, owned
// by the window, and carries out the chosen command.
void ShowSequenceMenu(QWidget* owner, const QPoint& at, const std::string& connection, const std::string& sequence,
                      bool running);
// Carries out one command on the connection's sequence of that name. Begin and End work
// under the document lock through the connection; the others ask and confirm themselves.
void RunSequenceCommand(int command, const std::string& connection, const std::string& sequence);
// Finds the named connection under the document lock and runs `act` on it with the lock
// held; false when there is no document or no such connection.
bool WithNamedConnection(const std::string& name, const std::function<void(CConnection&)>& act);
