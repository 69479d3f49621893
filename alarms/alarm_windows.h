#pragma once
#include <string>

// How alarms and the alarm list reach their views, popup menus and the log settings
// dialog without knowing them: the windows library installs one implementation when it
// is loaded; without it (a program without windows) the tree slots do nothing.
class CAlarmWindows {
public:
    // The main frame's view kinds: one alarm's settings and a connection's alarm summary;
    // one PID loop's settings and a connection's loop summary.
    static constexpr int kAlarmView = 8, kAlarmSummary = 9, kPIDView = 10, kPIDSummary = 16;

    // What the PID popup greys.
    struct SPIDMenuState {
        bool forList = false;           // the list's popup: only Add acts
        bool virtualConnection = false; // no Add, Duplicate, Begin, End or Rename
        bool running = false;           // no Begin or Delete; stopped: no End
    };

    // What the log settings dialog edits.
    struct SLogSettings {
        std::string target; // a file name or a data source name; empty: no logging
        bool toDatabase = false;
    };

    virtual ~CAlarmWindows() = default;

    // GUI thread, model locks possibly held by the caller: the main frame shows the view of
    // that kind for the names once the caller's locks are released.
    virtual void ShowView(int kind, const std::string& connection, const std::string& name) = 0;
    // GUI thread, no model lock held: the alarm popup at screen point x, y for the window,
    // for the named alarm or (an empty name) for the connection's list; the chosen command
    // is carried out by the names.
    virtual void ShowMenu(void* window, int x, int y, const std::string& connection, const std::string& alarm) = 0;
    // GUI thread, no model lock held: the PID popup at screen point x, y for the window, for
    // the named loop or (an empty name) for the connection's list, greyed as the state says;
    // the chosen command is carried out by the names.
    virtual void ShowPIDMenu(void* window, int x, int y, const std::string& connection, const std::string& loop,
                             const SPIDMenuState& state) = 0;
    // GUI thread, no model lock held: runs the dialog on the settings; true after OK.
    virtual bool EditLogSettings(SLogSettings& settings) = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetAlarmWindows(CAlarmWindows* windows);
CAlarmWindows* GetAlarmWindows();
