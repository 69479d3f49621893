#pragma once
#include <cstdint>
#include <string>

// How the runtime reaches the windows of sequences without knowing them: the windows
// library installs one implementation when it is loaded; without it (a program without
// windows) every call through the accessors below does nothing. A sequence names its
// separate editor window by its editor key, never by a pointer, so neither side can be
// left holding a pointer to the other.
class CSequenceWindows {
public:
    virtual ~CSequenceWindows() = default;

    // GUI thread. Brings the key's editor window to the top; false when there is none.
    virtual bool RaiseEditor(uint64_t key) = 0;
    // GUI thread. Opens the key's editor window on the connection's sequence of that name
    // (over the main frame's view area), or raises the one that is open.
    virtual void OpenEditor(uint64_t key, const std::string& connection, const std::string& sequence) = 0;
    // GUI thread. The key's editor window applies its text to its sequence.
    virtual void ApplyEditor(uint64_t key) = 0;
    // Any thread. The sequence of the key goes: its editor window closes (on the GUI
    // thread, at once or from the main thread's call queue).
    virtual void CloseEditor(uint64_t key) = 0;
    // GUI thread. The main frame's sequence view shows the connection's sequence.
    virtual void ShowSequenceView(const std::string& connection, const std::string& sequence) = 0;
    // GUI thread. The main frame's summary view of the connection's sequences.
    virtual void ShowSummaryView(const std::string& connection) = 0;
    // GUI thread. The popup of the connection's sequence of that name (an empty name: of
    // the sequence list) at screen point x, y, owned by the window; carries out the chosen
    // command by the names, so nothing here may be touched after it returns.
    virtual void ShowMenu(void* window, int x, int y, const std::string& connection, const std::string& sequence,
                          bool running) = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetSequenceWindows(CSequenceWindows* windows);
CSequenceWindows* GetSequenceWindows();
