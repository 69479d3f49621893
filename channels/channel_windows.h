#pragma once
#include <string>

// How channels, channel lists, their group folders, virtual channels and conversion lists
// reach their views and popup menus without knowing them: the windows library installs
// one implementation when it is loaded; without it (a program without windows) the tree
// slots do nothing.
class CChannelWindows {
public:
    // The main frame's view kinds.
    static constexpr int kChannelView = 2, kChannelTable = 4, kConversionTable = 5, kVirtualChannelView = 7;

    // Which popup a node shows.
    enum class EMenu {
        LocalChannel,   // a channel of the Local connection: add, clear history, delete
        VirtualList,       // the channel list of "V": add (delete greyed)
        VirtualConnection, // the connection "V": the same popup
        VirtualChannel, // a virtual channel: add and delete
    };

    virtual ~CChannelWindows() = default;

    // GUI thread, model locks possibly held by the caller: the main frame shows the view of
    // that kind for the names once the caller's locks are released.
    virtual void ShowView(int kind, const std::string& connection, const std::string& name) = 0;
    // GUI thread, no model lock held: the popup at screen point x, y for the window; the
    // chosen command is carried out by the connection's and the channel's names.
    virtual void ShowMenu(EMenu menu, void* window, int x, int y, const std::string& connection,
                          const std::string& channel) = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetChannelWindows(CChannelWindows* windows);
CChannelWindows* GetChannelWindows();
