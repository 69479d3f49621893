#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The dialogs that scripts ask for ("MessageBox", "ColorSelectDialog", "EntryDialog",
// "NoteDialog", "HelpWindow", the file dialogs).
// The windows provide them and show them on the GUI thread; a script thread's call waits
// for the answer there (core/gui_thread_call.h). Without windows they cannot be shown.

// The "New Value" prompt as "EntryDialog" fills it; empty bounds are not checked.
struct SEntryDialog {
    std::string prompt, maximum, minimum, value, helpFile, title;
};

// "HelpWindow": the page, and the window's rectangle, used only when right - left > 0.
struct SHelpWindowRequest {
    std::string page;
    int32_t left = -1, top = -1, right = -1, bottom = -1;
};

// "FileOpenDialog" and "FileSaveDialog": the filter is one entry, its own description.
struct SFileDialogRequest {
    bool save = false;
    std::string defaultFile, initialFolder, filter, title;
};

class CScriptDialogs {
public:
    virtual ~CScriptDialogs() = default;
    // A message box with the platform's button set (0 OK, 1 OK Cancel, 2 Abort Retry
    // Ignore, 3 Yes No Cancel, 4 Yes No, 5 Retry Cancel); the button pressed (1 OK,
    // 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No), or 0 when it could not be shown.
    virtual int MessageBox(const std::string& text, int buttons) = 0;
    // Colours are Windows colour values (red in the low byte). False when cancelled.
    virtual bool SelectColor(uint32_t initial, uint32_t& chosen) = 0;
    // False when cancelled.
    virtual bool Entry(const SEntryDialog& request, std::string& text) = 0;
    // The quick note dialog of the main window, which also adds the note to the notes.
    // False when cancelled or when there is no main window.
    virtual bool QuickNote(std::string& text) { (void)text; return false; }
    // The help window, modal.
    virtual void HelpWindow(const SHelpWindowRequest& request) { (void)request; }
    // The chosen file's full path; false when cancelled.
    virtual bool FileDialog(const SFileDialogRequest& request, std::string& path) {
        (void)request;
        (void)path;
        return false;
    }
};

// The windows set theirs while they exist; null withdraws them. Any thread.
void SetScriptDialogs(std::shared_ptr<CScriptDialogs> dialogs);
std::shared_ptr<CScriptDialogs> GetScriptDialogs();
// The dialogs of the main window for a dialog that only the window's own thread may open:
// null, with the alert "C1009 Dialog can only be displayed in main application thread."
// posted, on any other thread or without the window.
std::shared_ptr<CScriptDialogs> GetMainWindowDialogs();
