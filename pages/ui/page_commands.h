#pragma once
// The page view's editing commands as data: ids, menu texts, keys, whether they act only in
// development mode and the word their failure message names; the tables of components
// the creation commands make; and the two context menus built from them.
#include <span>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QWidget;

namespace page_commands {

// Command ids that the view's code names.
enum : int {
    kCopy = 57634,
    kCut = 57635,
    kPaste = 57637,
    kPasteAtPoint = 33032,
    kUndo = 57643,
    kUndoAlias = 33186,
    kAlignLeft = 60417,
    kAlignTop = 60419,
    kAlignBottom = 60420,
    kAlignRight = 60418,
    kAlignHorizontalCenters = 33332,
    kAlignVerticalCenters = 33333,
    kSameWidth = 60427,
    kSameHeight = 60428,
    kSameBoth = 60429,
    kSpaceAcross = 60421,
    kSpaceDown = 60422,
    kBringToFront = 60439,
    kSendToBack = 60440,
    kBringForward = 60601,
    kSendBackward = 60602,
    kProperties = 32774,
    kPropertiesAtPoint = 33114,
    kDoAction = 32889,
    kDeleteComponent = 32888,
    kDuplicate = 32982,
    kChangePage = 32983,
    kSelectAll = 33033,
    kDeselectAll = 33034,
    kRotateCW = 33094,
    kRotateCCW = 33095,
    kFlipHorizontal = 33096,
    kFlipVertical = 33097,
    kGroup = 33385,
    kUngroup = 33386,
    kLockComponent = 33352,
    kGlobalLock = 33187,
    kComponentName = 33191,
    kMacros = 33207,
    kFindReplace = 33344,
    kGrid = 33213,
    kToggleEditMode = 33381,
    kWebSettings = 33103,
    kCreateUserComponent = 33387,
    // The user components of the page menu: the first id plus the component's index.
    kFirstUserComponent = 50000,
    kLastUserComponent = 51000,
    // Commands of components' own menus (graph menus and others).
    kFirstComponentMenuCommand = 3000,
    kLastComponentMenuCommand = 3999,
    // The instrument creation commands; ids of the range without an entry make nothing.
    kFirstInstrument = 33136,
    kLastInstrument = 33175,
};

// One editing command. `keys` is a combined key and modifiers (0 for none).
struct SCommand {
    int id;
    const char* text;
    int keys;
    bool development; // does nothing outside development mode
    const char* word; // named by the failure message
};
std::span<const SCommand> Commands();

// A command that arms (or disarms) a component type for the next click.
struct SPendingType {
    int id;
    const char* text;
    int keys;
    int typeCode;
};
std::span<const SPendingType> PendingTypes();

// A command of the page menu that makes a component at the point of the right click.
struct SCreation {
    int id;
    const char* text;
    int typeCode;
    int width;
    int height;
    const char* word;
};
std::span<const SCreation> Creations();

// An instrument command: 250 x 250 at the point of the right click.
struct SInstrument {
    int id;
    const char* text;
    int typeCode;
};
std::span<const SInstrument> Instruments();
constexpr int kInstrumentSide = 250;

// The entries of the tables by id; null when the id has none.
const SCommand* FindCommand(int id);
const SPendingType* FindPendingType(int id);
const SCreation* FindCreation(int id);
const SInstrument* FindInstrument(int id);

// The text of the grid command for a grid of `pixels`.
std::string GridMenuText(int pixels);

// The failure message of a command handler.
std::string FailureText(const char* word);

// A user component as the page menu offers it: its name and its group text.
using UserComponentEntry = std::pair<std::string, std::string>;
// Appends the user components to the menu: nothing for none; else a separator, then each
// entry i as the command kFirstUserComponent + i (entries beyond the last id are left
// out). Entries without a group text go straight into the menu; the others into one
// submenu per group text (letters compared without case), made in the order the groups
// first appear and appended after the plain entries, captioned with the group text as
// first seen. Each entry is an action of the menu named "userComponent<i + 1>" that keeps
// its id.
void AppendUserComponents(QMenu& menu, const std::vector<UserComponentEntry>& entries);

// The layout of the two context menus: command ids in order, kSeparator for a separator,
// and a submenu opened by kSubmenu with its title and closed by kEndSubmenu.
enum : int { kSeparator = 0, kSubmenu = -1, kEndSubmenu = -2 };
struct SMenuEntry {
    int id;
    const char* title; // kSubmenu only
};
// Over the selection, and over the page elsewhere.
std::span<const SMenuEntry> ComponentMenuLayout();
std::span<const SMenuEntry> PageMenuLayout();

} // namespace page_commands
