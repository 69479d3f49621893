/*
 * Holds the fixed tables behind the page's commands and menus and builds the entries for user
 * components. The two layouts list ids in menu order with separators and submenu marks; the
 * wording of an item comes from the command, creation or instrument table that has its id. The
 * Find functions look an id up in one table and return null when it is not there.
 * AppendUserComponents works at run time instead, giving ids from a reserved range to the entries
 * it is passed.
 */
#include "pages/ui/page_commands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <algorithm>
#include <cstdio>

#include "core/string_ops.h"
#include "shell/control_id.h"

namespace page_commands {

namespace {

// Packs the modifiers and the key into one int, so that the tables can stay constexpr and store 0
// where an entry has no key combination.
constexpr int Keys(QKeyCombination combination) {
    return combination.toCombined();
}

// A command reachable under two ids has two rows, such as kUndo and kUndoAlias or kPaste and
// kPasteAtPoint. The key combination stands in the first of them alone, so Ctrl+Z and Ctrl+V occur
// once in the table. Text after a tab in a label is display text and is independent of the key
// column: the row of kProperties shows <Enter> but holds 0.
constexpr SCommand kCommands[] = {
    {kCopy, "&Copy\tCtrl-C", Keys(Qt::CTRL | Qt::Key_C), true, "copy"},
    {kCut, "Cu&t\tCtrl-X", Keys(Qt::CTRL | Qt::Key_X), true, "cut"},
    {kPaste, "&Paste\tCtrl-V", Keys(Qt::CTRL | Qt::Key_V), true, "paste"},
    {kPasteAtPoint, "&Paste", 0, true, "paste"},
    {kUndo, "&Undo ", Keys(Qt::CTRL | Qt::Key_Z), false, "undo"},
    {kUndoAlias, "&Undo ", 0, false, "undo"},
    {kAlignLeft, "&Left", 0, true, "Align Left"},
    {kAlignTop, "&Top", 0, true, "Align Top"},
    {kAlignBottom, "&Bottom", 0, true, "Align Bottom"},
    {kAlignRight, "&Right", 0, true, "Align Right"},
    {kAlignHorizontalCenters, "&Horiz. Centers", 0, true, "Align H Center"},
    {kAlignVerticalCenters, "&Vertical Centers", 0, true, "Align V Center"},
    {kSameWidth, "&Width", 0, true, "samewidth"},
    {kSameHeight, "&Height", 0, true, "sameheight"},
    {kSameBoth, "&Both", 0, true, "sameboth"},
    {kSpaceAcross, "&Across", 0, true, "spaceacross"},
    {kSpaceDown, "&Down", 0, true, "spacedown"},
    {kBringToFront, "Bring to Front\tCtrl+F", Keys(Qt::ALT | Qt::Key_BraceRight), true, "Bring to Front"},
    {kSendToBack, "Send to Back\tCtrl+B", Keys(Qt::ALT | Qt::Key_BraceLeft), true, "sendback"},
    {kBringForward, "Bring Forward", Keys(Qt::ALT | Qt::Key_BracketRight), true, "Bring Forward"},
    {kSendBackward, "Send Backward", Keys(Qt::ALT | Qt::Key_BracketLeft), true, "sendbackward"},
    {kProperties, "P&roperties...\t<Enter>", 0, true, "properties"},
    {kPropertiesAtPoint, "P&roperties...", 0, false, "properties"},
    {kDoAction, "&Do Action\t<Space>", 0, false, "action"},
    {kDeleteComponent, "Delete Component", Keys(Qt::SHIFT | Qt::Key_Delete), true, "delete"},
    {kDuplicate, "D&uplicate Component", Keys(Qt::CTRL | Qt::Key_D), true, "duplicate"},
    {kChangePage, "Change Co&mponent's Page...", Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_P), true, "change page"},
    {kSelectAll, "Select &All", Keys(Qt::CTRL | Qt::Key_A), true, "selectall"},
    {kDeselectAll, "&Deselect All", 0, false, "deselect"},
    {kRotateCW, "&Rotate CW", Keys(Qt::ALT | Qt::Key_Equal), false, "rotatecw"},
    {kRotateCCW, "Rotate &CCW", Keys(Qt::ALT | Qt::Key_Minus), false, "rotateccw"},
    {kFlipHorizontal, "&Horiz Flip", Keys(Qt::ALT | Qt::Key_Underscore), false, "hflip"},
    {kFlipVertical, "&Vert Flip", Keys(Qt::ALT | Qt::Key_Plus), false, "vflip"},
    {kGroup, "&Group Components", Keys(Qt::CTRL | Qt::Key_G), true, "group"},
    {kUngroup, "U&ngroup Components", Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_G), true, "ungroup"},
    {kLockComponent, "&Lock Component Movement", 0, true, "lock component"},
    {kGlobalLock, "Global &Lock Component Movement", 0, false, "global lock"},
    {kComponentName, "Component &Name...", 0, false, "Component name"},
    {kMacros, "&Macros...", 0, false, "macros"},
    {kFindReplace, "&Find && Replace...", 0, false, "find/replace"},
    {kGrid, "Grid...", 0, false, "grid"},
    {kToggleEditMode, "Edit Mode", 0, true, "Edit Mode"},
    {kWebSettings, "&Web Settings...", 0, false, "Web Settings"},
    {kCreateUserComponent, "Create User Component...", 0, false, "new user component"},
};

// The ids here differ from those of the other tables and occur in neither menu layout. The last
// number matches the one used for the same kind elsewhere: 3 is the symbol here and in kCreations,
// and 10 is the angular gauge in kInstruments.
constexpr SPendingType kPendingTypes[] = {
    {32775, "New Display &Value", Keys(Qt::CTRL | Qt::Key_1), 1},
    {32779, "New &Text", Keys(Qt::CTRL | Qt::Key_2), 2},
    {33206, "New S&ymbol", Keys(Qt::CTRL | Qt::Key_3), 3},
    {32782, "New 2D &Graph", Keys(Qt::CTRL | Qt::Key_4), 4},
    {33126, "New &Edit Box", 0, 7},
    {32904, "Add Gauge Component", 0, 10},
};

// The rows follow the order of the page menu: the first eleven are its top items, the other eleven
// its Controls submenu. A new row also needs its id in kPageMenu to appear there.
constexpr SCreation kCreations[] = {
    {33216, "&Text", 53, 150, 16, "static text"},
    {33217, "&Panel", 46, 150, 150, "panel"},
    {33026, "&Variable Value", 1, 250, 250, "displayvalue"},
    {33028, "Descriptive &Text", 2, 250, 250, "text"},
    {33205, "S&ymbol", 3, 250, 250, "symbol"},
    {33226, "Ta&ble", 52, 150, 150, "table"},
    {33341, "&Canvas", 58, 150, 150, "canvas"},
    {33225, "&Progress Bar", 50, 150, 25, "progress bar"},
    {33029, "2D &Graph", 4, 250, 250, "graph"},
    {33328, "&3D Graph", 57, 150, 150, "3dgraph"},
    {33027, "&Image", 43, 250, 250, "image"},
    {33222, "&Button", 47, 120, 30, "New Button"},
    {33223, "&Spin Button", 51, 30, 90, "Spin button"},
    {33241, "&Check Box", 56, 250, 20, "Scrolling Checkbox"},
    {33234, "&Edit Box", 54, 250, 20, "edit box"},
    {33392, "&Password Edit Box", 59, 250, 20, "password edit"},
    {33130, "&Multiline Edit Box", 7, 250, 20, "editbox"},
    {33215, "&Date && Time Edit", 45, 330, 24, "date/time"},
    {33219, "&Combo Box", 26, 250, 80, "combobox"},
    {33242, "&Radio Buttons", 55, 200, 200, "radio buttons"},
    {33211, "&Tree List", 44, 150, 250, "treelist"},
    {33224, "Scroll &Bar", 48, 250, 20, "Scrollbar"},
};

// All of these ids occur in the Instruments submenu of kPageMenu, there sorted by group and not by
// id. The second number can be shared with kCreations while the id is not: both combo boxes have
// 26, under the ids 33157 and 33219.
constexpr SInstrument kInstruments[] = {
    {33136, "An&gular Log", 11},     {33137, "&Linear", 8},
    {33138, "L&og", 9},              {33139, "&Toggle Switch", 16},
    {33140, "&3 Way Rocker", 22},    {33141, "&4 Way", 23},
    {33142, "&Slider Switch", 24},   {33144, "&Thermometer", 12},
    {33145, "L&ED Bar", 13},         {33146, "&Slider", 27},
    {33147, "&Knob", 28},            {33148, "Tan&k", 14},
    {33149, "&Valve", 25},           {33150, "&Sliding Scale", 15},
    {33152, "&Pie Chart", 29},       {33153, "Percent &Bar", 30},
    {33155, "&LED Round", 31},       {33156, "&Seven Segment", 35},
    {33157, "&Combo Box", 26},       {33158, "&Compass", 36},
    {33159, "&Dual Compass", 37},    {33160, "&Sliding Compass", 38},
    {33161, "LED S&piral", 39},      {33163, "&Analog Display", 40},
    {33164, "&Odometer", 41},        {33165, "Spectrum &Display", 42},
    {33166, "&Angular", 10},         {33168, "&Lever Switch", 18},
    {33169, "&Rocker Switch", 19},   {33172, "LED &Arrow", 33},
    {33173, "LED &Diamond", 32},     {33174, "LED &Rectangle", 34},
};

// Entries that are commands carry no text of their own; their ids are all found in kCommands. A
// kSubmenu entry holds the title and the entries after it belong to that submenu up to its
// kEndSubmenu, so the two marks must stay paired.
constexpr SMenuEntry kComponentMenu[] = {
    {kCut, nullptr},
    {kCopy, nullptr},
    {kDeleteComponent, nullptr},
    {kDuplicate, nullptr},
    {kSeparator, nullptr},
    {kSubmenu, "&Align"},
    {kAlignLeft, nullptr},
    {kAlignTop, nullptr},
    {kAlignBottom, nullptr},
    {kAlignRight, nullptr},
    {kAlignHorizontalCenters, nullptr},
    {kAlignVerticalCenters, nullptr},
    {kEndSubmenu, nullptr},
    {kSubmenu, "Make Same &Size"},
    {kSameWidth, nullptr},
    {kSameHeight, nullptr},
    {kSameBoth, nullptr},
    {kEndSubmenu, nullptr},
    {kSubmenu, "Space &Evenly"},
    {kSpaceAcross, nullptr},
    {kSpaceDown, nullptr},
    {kEndSubmenu, nullptr},
    {kSubmenu, "&Order"},
    {kBringToFront, nullptr},
    {kSendToBack, nullptr},
    {kBringForward, nullptr},
    {kSendBackward, nullptr},
    {kEndSubmenu, nullptr},
    {kSubmenu, "&Flip && Rotate"},
    {kRotateCW, nullptr},
    {kRotateCCW, nullptr},
    {kFlipHorizontal, nullptr},
    {kFlipVertical, nullptr},
    {kEndSubmenu, nullptr},
    {kSeparator, nullptr},
    {kGroup, nullptr},
    {kUngroup, nullptr},
    {kSeparator, nullptr},
    {kComponentName, nullptr},
    {kLockComponent, nullptr},
    {kFindReplace, nullptr},
    {kMacros, nullptr},
    {kChangePage, nullptr},
    {kCreateUserComponent, nullptr},
    {kSeparator, nullptr},
    {kDoAction, nullptr},
    {kDeselectAll, nullptr},
    {kUndo, nullptr},
    {kProperties, nullptr},
};

// The plain numbers are ids from kCreations and kInstruments, the named ones from kCommands.
// Submenus nest here, unlike in kComponentMenu: Gauges opens inside Instruments, so a kEndSubmenu
// closes the innermost open submenu and not the whole branch.
constexpr SMenuEntry kPageMenu[] = {
    {33216, nullptr}, {33217, nullptr}, {33026, nullptr}, {33028, nullptr}, {33205, nullptr}, {33226, nullptr},
    {33341, nullptr}, {33225, nullptr}, {33029, nullptr}, {33328, nullptr}, {33027, nullptr},
    {kSubmenu, "Co&ntrols"},
    {33222, nullptr}, {33223, nullptr}, {33241, nullptr}, {33234, nullptr}, {33392, nullptr}, {33130, nullptr},
    {33215, nullptr}, {33219, nullptr}, {33242, nullptr}, {33211, nullptr}, {33224, nullptr},
    {kEndSubmenu, nullptr},
    {kSubmenu, "&Instruments"},
    {kSubmenu, "&Gauges"},
    {33166, nullptr}, {33136, nullptr}, {33137, nullptr}, {33138, nullptr}, {33150, nullptr}, {33163, nullptr},
    {kEndSubmenu, nullptr},
    {kSubmenu, "&Switches"},
    {33139, nullptr}, {33140, nullptr}, {33141, nullptr}, {33142, nullptr}, {33168, nullptr}, {33169, nullptr},
    {kEndSubmenu, nullptr},
    {kSubmenu, "L&EDs"},
    {33155, nullptr}, {33172, nullptr}, {33173, nullptr}, {33174, nullptr}, {33161, nullptr}, {33145, nullptr},
    {33156, nullptr},
    {kEndSubmenu, nullptr},
    {kSubmenu, "&Compasses"},
    {33158, nullptr}, {33159, nullptr}, {33160, nullptr},
    {kEndSubmenu, nullptr},
    {33144, nullptr}, {33146, nullptr}, {33147, nullptr}, {33148, nullptr}, {33149, nullptr}, {33152, nullptr},
    {33153, nullptr}, {33157, nullptr}, {33164, nullptr}, {33165, nullptr},
    {kEndSubmenu, nullptr},
    {kSeparator, nullptr},
    {kPasteAtPoint, nullptr},
    {kPropertiesAtPoint, nullptr},
    {kSelectAll, nullptr},
    {kUndoAlias, nullptr},
    {kSeparator, nullptr},
    {kGrid, nullptr},
    {kGlobalLock, nullptr},
    {kToggleEditMode, nullptr},
    {kWebSettings, nullptr},
};

// Searches from the front, as the tables are not sorted by id; with a duplicate id the first row
// would win. The result points into a table of static storage and stays valid while the program
// runs, although the span is a temporary.
template <class Entry> const Entry* FindIn(std::span<const Entry> table, int id) {
    const auto it = std::find_if(table.begin(), table.end(), [id](const Entry& entry) { return entry.id == id; });
    return it == table.end() ? nullptr : &*it;
}

// The object name counts from one: kFirstUserComponent gives userComponent1, the id after it
// userComponent2.
QAction* AddUserEntry(QMenu& menu, int id, const std::string& name) {
    return Named(menu.addAction(QString::fromStdString(name)), id,
                 QString("userComponent%1").arg(id - kFirstUserComponent + 1));
}

} // namespace

std::span<const SCommand> Commands() {
    return kCommands;
}
std::span<const SPendingType> PendingTypes() {
    return kPendingTypes;
}
std::span<const SCreation> Creations() {
    return kCreations;
}
std::span<const SInstrument> Instruments() {
    return kInstruments;
}
std::span<const SMenuEntry> ComponentMenuLayout() {
    return kComponentMenu;
}
std::span<const SMenuEntry> PageMenuLayout() {
    return kPageMenu;
}

// This and the three lookups below search one table each, so an id of another table gives null and
// the caller must test the result.
const SCommand* FindCommand(int id) {
    return FindIn(Commands(), id);
}
const SPendingType* FindPendingType(int id) {
    return FindIn(PendingTypes(), id);
}
const SCreation* FindCreation(int id) {
    return FindIn(Creations(), id);
}
const SInstrument* FindInstrument(int id) {
    return FindIn(Instruments(), id);
}

// One pixel has its own text for the singular. The buffer is ample: the fixed text takes 27
// characters and a 32-bit int at most 11, so 38 and the closing zero fit into 64.
std::string GridMenuText(int pixels) {
    if (pixels == 1) return "Grid... (currently 1 pixel)";
    char text[64];
    std::snprintf(text, sizeof text, "Grid... (currently %d pixels)", pixels);
    return text;
}

// The word is appended as a C string and must not be null.
std::string FailureText(const char* word) {
    return std::string("Unknown Error, save you document under a different name before proceeding: in ") + word;
}

// An entry's id follows from its place in the list, whether it is grouped or not, so the entry of
// a chosen id is entries[id - kFirstUserComponent] as long as the list keeps its order. With the
// groups "", "Pumps", "Pumps" the entries get the first three ids; the first goes straight into
// the menu, the other two into one submenu. Ids start afresh on each call, so a second call on the
// same menu would repeat them.
void AppendUserComponents(QMenu& menu, const std::vector<UserComponentEntry>& entries) {
    // Leaves before the separator is added, so an empty list does not end the menu with a stray
    // line.
    if (entries.empty()) return;
    menu.addSeparator();
    std::vector<std::pair<std::string, QMenu*>> groups; // in order of first appearance
    // Both ends of the id range are included, hence the + 1. Entries beyond the range are left
    // out, as their ids would run into numbers outside it.
    const size_t count = std::min<size_t>(entries.size(), kLastUserComponent - kFirstUserComponent + 1);
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = entries[i].first;
        const std::string& group = entries[i].second;
        const int id = kFirstUserComponent + static_cast<int>(i);
        if (group.empty()) {
            AddUserEntry(menu, id, name);
            continue;
        }
        // Groups are matched with IsSameName, and the submenu's title keeps the spelling of the
        // first entry that named the group.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& entry) { return IsSameName(entry.first, group); });
        if (it == groups.end()) {
            // The menu is the parent and so deletes the submenu; addMenu alone would not take
            // ownership.
            groups.emplace_back(group, new QMenu(QString::fromStdString(group), &menu));
            // Adding to the vector may move its elements, which makes the old iterator invalid, so
            // it is taken anew from the end.
            it = std::prev(groups.end());
        }
        AddUserEntry(*it->second, id, name);
    }
    // Attached after the loop, so the submenus stand below all the ungrouped entries, even when a
    // grouped entry came first in the list.
    for (const auto& [group, submenu] : groups) menu.addMenu(submenu);
}

} // namespace page_commands
