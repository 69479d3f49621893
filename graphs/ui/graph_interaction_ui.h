#pragma once
// The graph's context menus and commands on the windows' side (GUI thread).
#include <cstdint>
#include <memory>

class CControlDoc;
class QAction;
class QMenu;
class QWidget;

// One of the graph's context menus, its graph commands enabled and named as the focused
// graph of the document's shown pages says (disabled when no graph answers). Each entry's
// object name and data are its command id.
std::unique_ptr<QMenu> MakeGraphMenu(int menuId, QWidget* owner);
// The state of a graph command's action (its data is the id) as the focused graph gives it.
void UpdateGraphCommandAction(QAction& action, CControlDoc* document);
// A chosen entry: graph commands through the page view to the focused graph, the analysis
// tools' commands to the main frame.
void RunGraphCommand(int id);
// Shows the menu at the screen point (the mouse's position for a negative x) and runs
// what is chosen.
void RunGraphMenu(int menuId, int32_t screenX, int32_t screenY);
