#pragma once
// The printing that scripts ask for and the GUI thread does: the print, direct-print and
// print-preview commands of the page view and the print set-up of the main window, and the
// file a PDF printer is to send the program's direct print job to.
//
// Scripts run on their own threads and never touch a window: a request becomes a call on
// the GUI thread (the main-thread call queue), which hands it to the handler the main frame
// installed. The page changes a script made before the request are made by then, so the
// command prints what the view shows at that moment.
#include <functional>
#include <optional>
#include <string>

constexpr int kPrintSetupCommand = 57606, kPrintCommand = 57607, kPrintDirectCommand = 57608,
              kPrintPreviewCommand = 57609;

// Runs one of the four commands on the GUI thread. The handler is set and cleared on the
// GUI thread; an empty function removes it.
using PrintCommandHandler = std::function<void(int command)>;
void SetPrintCommandHandler(PrintCommandHandler handler);
// Any thread: queues the command for the GUI thread, where the handler of that moment runs
// it (nothing without one). The print commands are queued only while a page view exists,
// the print set-up only while the main frame does; answers whether it was queued.
bool PostPrintCommand(int command);

// The job-control setting of PDF printers: under the user's key, a value named after the
// program file (the installation folder and "Kelvara.exe") holds the file that the
// program's next print job goes to.
std::string PdfJobControlKey();
std::string PdfJobControlValueName();
void SetPdfJobFile(const std::string& path);
// The file named there, if any (an empty text counts as none).
std::optional<std::string> GetPdfJobFile();
