#pragma once
#include <QString>

class QMenu;
class QWidget;

// The program's list of open windows for the "&Window" menus: the main window and each
// separate sequence editor window, by title, the most recently activated first. GUI
// thread only. A window that goes without being removed leaves a null entry behind,
// never a dangling one.
class COpenEditorList {
public:
    COpenEditorList() = delete;

    // The title under which the main window stands in the list.
    static constexpr const char* kMainWindowTitle = "Main Kelvara Window";

    // Removes the entry of that title, then puts (title, window) first.
    static void PushOpenEditor(const QString& title, QWidget* window);
    // Removes the first entry whose title is exactly that one.
    static void RemoveOpenEditor(const QString& title);

    // Puts the window in the list now and first again each time it is activated, and
    // removes its entry when it is destroyed.
    static void Track(const QString& title, QWidget* window);

    static int GetCount();
    // The entry at the index (0: the most recent); empty and null beyond the end.
    static QString GetTitle(int index);
    static QWidget* GetWindow(int index);

    // --- The "&Window" menus --------------------------------------------------------------
    // The command of the first entry; the others follow (at most ten in a menu).
    static constexpr int kFirstEntryCommand = 33356, kMenuEntries = 10;
    // Whether the list has more than one entry (Next and Previous are enabled then).
    static bool EnableIfSeveral();
    // "Ne&xt": the first entry goes to the end, and the new first window comes to the top.
    static void NextWindow();
    // "Pre&vious": the last entry's window comes to the top, when there are two or more.
    static void ActivateLast();
    // An entry of the menu: the window of entry (command - kFirstEntryCommand) comes to
    // the top, when there is one.
    static void ActivateByCommand(int command);
    // Replaces the menu's entries by one per window, "&1 title" to "&0 title".
    static void UpdateWindowMenu(QMenu* menu);
};
