#pragma once
// The program-wide steps of start-up that sit around the main frame: the language pack,
// the code page, the process priority and the layout the command line asks for.
// GUI thread, during start-up, unless a function says otherwise.
#include <string>

class CControlCommandLineInfo;
class CMainFrame;

// Loads the language pack named by the machine setting "LanguagePack" (default
// "Lang_ENG.dll") from the installation folder and keeps it loaded for the run; calls its
// "Start" export, and takes its "GetCodePage" answer as the code page over the setting
// "CodePage" (default 1). A pack that is missing, refused or without those exports is
// silent: the program's own texts and windows stay in use either way.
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
