#pragma once
#include <functional>
#include <string>

// A failure the program cannot run with. The text, when not empty, is shown through the
// handler the shell installs (a message box; a program without windows writes it to
// standard error), or posted as an alert while no handler is installed; then the main
// window is asked to close through the close handler the shell installs, which ends the
// run. Without a close handler nothing further happens. Callable from any thread; the
// handlers must not block.
void FatalMessageAndClose(const std::string& text);

// The shell's request to close its main window; an empty function removes it.
void SetMainFrameCloseHandler(std::function<void()> handler);

// Asks the main window to save the document, as its File Save command does; nothing
// without a handler. The shell installs the handler; an empty function removes it.
void PostMainFrameSave();
void SetMainFrameSaveHandler(std::function<void()> handler);

// The shell's way of showing a fatal text; an empty function removes it.
void SetFatalMessageHandler(std::function<void(const std::string&)> handler);
