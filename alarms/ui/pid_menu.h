#pragma once
#include <QPoint>
#include <string>

#include "alarms/alarm_windows.h"

class QMenu;
class QWidget;

// The popup of PID loops and of a connection's loop list (menu 28590). Commands act by the
// connection's and the loop's names, so a loop deleted while the popup is open is simply
// not found. GUI thread only.
namespace PIDCommand {
constexpr int kMenu = 28590, kAdd = 33193, kBegin = 33194, kEnd = 33195, kRename = 33196, kDuplicate = 33197,
              kDelete = 33198;
} // namespace PIDCommand

// Fills the popup, greyed as the state says.
void FillPIDMenu(QMenu& menu, const CAlarmWindows::SPIDMenuState& state);
// Shows the popup of the loop (an empty name: of the list) at the screen point, owned by the
// window, and carries out the chosen command.
void ShowPIDMenu(QWidget* owner, const QPoint& at, const std::string& connection, const std::string& loop,
                 const CAlarmWindows::SPIDMenuState& state);
// Carries out one of the popup's commands (the summary view's buttons share them).
void RunPIDCommand(int command, const std::string& connection, const std::string& loop);
