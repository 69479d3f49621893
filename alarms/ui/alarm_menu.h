#pragma once
#include <QPoint>
#include <string>

class QMenu;
class QWidget;

// The popup of alarms and of a connection's alarm list (menu 28580). Commands act by the
// connection's and the alarm's names, so an alarm deleted while the popup is open is
// simply not found. GUI thread only.
namespace AlarmCommand {
constexpr int kMenu = 28580, kAdd = 33100, kRename = 33324, kDelete = 33101;
} // namespace AlarmCommand

// Fills the popup: for the list (`forList`) Rename and Delete greyed, for an alarm nothing.
void FillAlarmMenu(QMenu& menu, bool forList);
// Shows the popup of the alarm (an empty name: of the list) at the screen point, owned by
// the window, and carries out the chosen command.
void ShowAlarmMenu(QWidget* owner, const QPoint& at, const std::string& connection, const std::string& alarm);
