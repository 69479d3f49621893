#pragma once
// The program-wide steps of start-up that sit around the main frame: the language pack,
// the code page, the process priority and the layout the command line asks for.
// GUI thread, during start-up, unless a function says otherwise.
#include <QString>
#include <string>

class CControlCommandLineInfo;
class CMainFrame;

// Loads the language pack named by the machine setting "LanguagePack" (default
// "Lang_ENG.dll") from the installation folder and keeps it loaded for the run; calls its
// "Start" export, and takes its "GetCodePage" answer as the code page over the setting
// "CodePage" (default 1). The texts its "GetResourceTexts" export lists replace the
// program's own from then on (ResourceText), and so do the bitmaps and cursors its
// "GetResourceImages" export lists (LoadBitmapResource, CControlView::AppCursor). A pack that is missing,
// refused or without those exports is silent: the program's own texts stay in use for what it lacks.
void LoadLanguagePack();
// The character set that the fonts of screen components use.
int GetCodePage();

// Raises every thread of the process by one priority class unless the machine setting
// "NoPriorityChange" (default 0) is non-zero; best effort: a change the system refuses
// leaves a thread where it was.
void RaiseProcessPriority();
// How far RaiseProcessPriority lowers each thread's nice value.
constexpr int kHighPriorityClassStep = 5;

// Writes "kelvara: " and the text as a line to standard error (any thread).
void WriteProgramError(const std::string& text);
// A fatal text: on standard error at once, then in an error box of the main frame once
// the GUI thread takes it (any thread; nothing waits for the box).
void ShowFatalText(const std::string& text);

// The layout the command line asks for: the runtime layout first ("r"), then full
// screen ("f"), which then cannot be left.
void ApplyCommandLineLayout(CMainFrame& frame, const CControlCommandLineInfo& commandLine);
// Start-up reads the document before the frame exists: once it is shown, the frame takes
// what that read asks of it (CMainFrame::ApplyReadDocumentLayout), then the command line's
// layout.
void ApplyStartUpLayout(CMainFrame& frame, const CControlCommandLineInfo& commandLine);

// --- Application commands (GUI thread) ------------------------------------------------------
class CVariableList;
class CValue;
class QPrinter;
class QWidget;

// File New, File Open and Open in Safe Mode: nothing when the frame's view refuses to be
// left; New and Open clear the safe-mode flag and Open in Safe Mode sets it, before the
// file dialog (with an empty path), and whether or not it is cancelled.
void OnFileNew(CMainFrame& frame);
void OnFileOpen(CMainFrame& frame, bool safeMode, const QString& path);
// Save (or Save As) with the channels' histories.
bool OnSaveWithHistory(CMainFrame& frame, bool saveAs, const QString& path = {});

// Acquire mode: the window hides behind its tray icon, the process's threads run at a
// better nice value (best effort; never real-time scheduling), alerts show no boxes, and
// the document's link servers run even when its broadcasting is off. Leaving shows the
// window again, gives back the nice values and, while broadcasting is off, deletes the
// servers. Nothing without a frame. The menu offers entering only outside safe mode.
void OnSwitchToAcquireMode();
void OnSwitchOutOfAcquireMode();
bool CanSwitchToAcquireMode();

// The symbol-library program "ZT/browser" of the installation folder, started (without a
// shell) with the single argument "j" unless the copy started before still runs. A
// failure to start is silent.
void OnSymbolLibrary();
bool IsSymbolLibraryRunning();

// Help requests (F1, the dialogs' help): each runs the Local connection's "OnHelp" event,
// at most one per 0.1 s; when the event leaves 0, the development layout shows the help
// pane.
class CHelpRequests {
public:
    static constexpr double kMinimumGap = 0.1;
    // One request at clock time `now`; true when it ran the event.
    bool Request(double now);
    // The process's requests, at the clock's time.
    static void WinHelp();

private:
    bool m_any = false;
    double m_last = 0;
};

// The printer and page settings of the run, which "P&rint Setup..." changes and printing
// uses (GUI thread; made on first use).
QPrinter& ApplicationPrinter();
// At start-up: the editors print and set up pages on the application's printer.
void ShareApplicationPrinter();
// Qt's page set-up on the application's printer; true when the user accepted it.
bool OnPrintSetup(QWidget* parent);
