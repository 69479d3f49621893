#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMainFrame;
class CControlView;
class CWorkspaceTree;

// Ways to reach the program's windows from any thread. Each clears its out-pointer and
// answers false when there is nothing to give: a program without windows never registers
// any. The windows register themselves when they are built and withdraw when they go
// (GUI thread); what they offer is only for the GUI thread to use. (GetDocument is in
// document/document_access.h.)
bool GetMainFrame(CMainFrame*& frame);
bool GetControlView(CControlView*& view);
bool GetWorkspaceTree(CWorkspaceTree*& tree);
void SetMainFrame(CMainFrame* frame);
void SetControlView(CControlView* view);
void SetWorkspaceTree(CWorkspaceTree* tree);

// The main window's state as scripts set it ("Minimize", "Maximize", "FullScreen"). Only
// the GUI thread has a main window: called there, the handler the window installs acts;
// called on any other thread, or without a handler, nothing happens. The handler is set
// and cleared on the GUI thread; an empty function removes it.
enum class EMainWindowState { Minimized, Maximized, FullScreenOff, FullScreenOn };
void SetMainWindowState(EMainWindowState state);
void SetMainWindowStateHandler(std::function<void(EMainWindowState)> handler);

// Refreshes the main window's safe-mode indicator: at once on the GUI thread, at the
// frame's next tick from any other; nothing without a window. The handler is set and
// cleared on the GUI thread; an empty function removes it.
void RefreshSafeModeIndicator();
void SetSafeModeIndicatorHandler(std::function<void()> handler);

// What the runtime asks of the page view: a rectangle of the page (left, top, right,
// bottom in page pixels) to repaint, a redraw of the foreground, a full redraw, hiding its
// scroll bars. On the GUI thread the view's handler acts at once; from any other thread
// the request runs there later, without waiting. False, and nothing done, while no view
// has installed a handler. The handler is set and cleared on the GUI thread; an empty
// function removes it.
// PagesShown passes the shown pages' refresh interval (milliseconds) in `left`.
enum class EPageViewRequest { Invalidate, Redraw, FullRedraw, HideScrollBars, PagesShown };
using PageViewRequestHandler =
    std::function<void(EPageViewRequest request, int32_t left, int32_t top, int32_t right, int32_t bottom)>;
bool RequestPageView(EPageViewRequest request, int32_t left = 0, int32_t top = 0, int32_t right = 0,
                     int32_t bottom = 0);
void SetPageViewRequestHandler(PageViewRequestHandler handler);

// The page view's delay-update flag ("DelayUpdate" and "ResumeUpdate" of scripts, any
// thread): while it is set, the page view's refresh and redraw requests draw nothing.
// Clearing it asks the view for a redraw. False, and nothing changed, while no view has
// installed its request handler.
bool SetPageViewUpdateDelayed(bool delayed);
bool IsPageViewUpdateDelayed();
// The page view clears the flag when it is made.
void ResetPageViewUpdateDelayed();

// The deferred drawing mode (any thread): while it is set, page backgrounds are drawn by
// the document's page idle worker instead of by the paint. A slow background component
// sets it the first time it is asked to draw; a new document clears it.
void SetDeferredPageDrawing(bool on);
bool IsDeferredPageDrawing();

// The help pane of the main window: nothing without one (0).
int ShowHelpPane();
void ShowHelpTopic(const std::string& topic);

// Acquire mode: the main window is hidden and the program runs from its tray icon;
// message boxes are not shown then.
bool IsAcquireMode();
void SetAcquireMode(bool on);
// Asks the application to switch to acquire mode (a document read with its
// load-in-acquire-mode setting): at once on the GUI thread while the application has set
// its handler, otherwise at the frame's next tick, with the handler of that moment. The
// handler is set and cleared on the GUI thread; an empty function removes it.
void RequestAcquireMode();
void SetAcquireModeHandler(std::function<void()> handler);

// A message the user may silence for good. Nothing happens in acquire mode; with a key
// and honourSuppression, nothing happens while the machine setting "Alert\All" (default
// 1) or "Alert\<key>" (default 0) is non-zero. Otherwise the windows show it: without a
// key in a plain message box, with one in the alert box, whose two ticks are stored under
// "Alert" ("Show in Alert box only": the key's value, "Show all Alerts in Alert box only":
// "All"). Asked off the GUI thread, the box is shown on it later, without waiting. Without
// windows the text is posted as an alert.
void AlertMessageBox(const std::string& text, const std::string& key, int honourSuppression);

// What the alert box answers: its two ticks as the user left them.
struct SAlertBoxAnswer {
    bool boxOnly = false;  // "Show in Alert box only"
    bool allInBox = false; // "Show all Alerts in Alert box only"
};
// How the windows show a message (GUI thread): an empty key is a plain message box.
using AlertBoxShower = std::function<SAlertBoxAnswer(const std::string& text, const std::string& key)>;
// The main window sets it while it exists; empty withdraws it.
void SetAlertBoxShower(AlertBoxShower shower);

// Tidies a graph's arrays before plotting: leading and trailing runs of the empty marker
// are cut from y (and x to match), inner empty values become the not-a-number marker, and
// every x that is not the marker is turned from a day number into program time. x, when
// given, holds at least as many values as y.
void TrimEmptyGraphPoints(std::vector<double>& y, std::vector<double>* x, double empty);
