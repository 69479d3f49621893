#pragma once
#include <string>

// How logging, import and export sets and their lists reach their views and popup menus
// without knowing them: the windows library installs one implementation when it is
// loaded; without it (a program without windows) the tree slots do nothing.
class CLoggingWindows {
public:
    // Which family a set or list belongs to.
    enum EKind { kLogging, kImport, kExport };
    // The main frame's view kinds of the family.
    static constexpr int kLoggingView = 11, kImportView = 12, kExportView = 13, kExportSummary = 18,
                         kLoggingSummary = 19;

    virtual ~CLoggingWindows() = default;

    // GUI thread, model locks possibly held by the caller: the main frame shows the view of
    // that kind for the names once the caller's locks are released (the view that is left
    // may ask a question first, which must not wait under a model lock).
    virtual void ShowView(int kind, const std::string& connection, const std::string& name) = 0;
    // GUI thread, no model lock held: the family's popup menu at screen point x, y for
    // the window, for the named set or (an empty set name) for the list; the chosen
    // command is carried out by the names, so nothing here is touched after it returns.
    virtual void ShowMenu(EKind kind, void* window, int x, int y, const std::string& connection,
                          const std::string& set, bool running) = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetLoggingWindows(CLoggingWindows* windows);
CLoggingWindows* GetLoggingWindows();
