#pragma once
#include <QByteArray>
#include <QRect>
#include <cstdint>
#include <map>

class CFrameCommandTable;
class CFrameIo;
class QDockWidget;
class QMainWindow;

// The main window's layouts, saved per user: the development and the runtime layout's
// bars (with the user toolbars and the commands each toolbar carries), the window's size,
// place and maximized state, and full screen.
//
// GUI thread only; the saved values reach the profile on the frame's I/O thread.
class CFrameLayoutStore {
public:
    // The bars' layout base: "BCGWorkspace2" in development, "RuntimeBCG2" in runtime.
    static constexpr const char* kDevelopmentLayout = "BCGWorkspace2";
    static constexpr const char* kRuntimeLayout = "RuntimeBCG2";

    // `panes` are the window's docking panes by id.
    CFrameLayoutStore(QMainWindow& window, CFrameCommandTable& commands, CFrameIo& io,
                      const std::map<int, QDockWidget*>& panes);

    const char* Base() const { return m_base; }
    bool IsDevelopment() const;
    // Saves the bars (and the user toolbars) under the base, or loads them from it;
    // loading answers false when nothing was saved there (an empty state is nothing).
    void Save(const char* base);
    bool Load(const char* base);
    // The window's size, place and maximized state: as the user left them, else a size that
    // shows the page, the workspace and the Command / Alert pane.
    void RestoreWindowPlacement();

    // The runtime layout: no bars, and the size when it has one, at (0, 0). The first
    // switch keeps the development bars (in memory and saved); a second one keeps those the
    // first saved.
    void EnterRuntime(uint32_t width, uint32_t height);
    // Back to the development bars as they were.
    void LeaveRuntime();
    // Hides the menu bar, the status bar, every pane and every toolbar.
    void HideAllBars();

    // Full screen: the window covers the screen without bars; off restores the window as
    // it was. While locked, it cannot be left.
    void SetFullScreen(bool on);
    bool IsFullScreen() const { return m_fullScreen; }
    void LockFullScreen() { m_fullScreenLocked = true; }

private:
    QMainWindow& m_window;
    CFrameCommandTable& m_commands;
    CFrameIo& m_io;
    const std::map<int, QDockWidget*>& m_panes;
    const char* m_base = kDevelopmentLayout;
    QByteArray m_developmentState; // the bars as the development layout left them
    QByteArray m_fullScreenState;  // the bars before full screen
    QRect m_windowRect;            // the window before full screen
    bool m_fullScreen = false;
    bool m_fullScreenLocked = false;
};
