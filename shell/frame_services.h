#pragma once
#include <QString>
#include <functional>
#include <string>

class CControlDoc;
class CFrameView;
class CResultsBar;
class QAction;
class QPoint;
class QWidget;

// What the windows of the subsystems (the ui/ folders) may ask of the program's main
// window: the dialogs' parent, the views of its middle area, its status text and the few
// panes and commands that another window shares. The main frame implements it; nothing
// outside shell/ sees the frame's own class.
//
// GUI thread only, except where a member says otherwise.
class IFrameServices {
public:
    // The frame of this process, or null (before it is made, after it is gone, and in
    // programs without windows).
    static IFrameServices* Get();
    // The frame's window as the parent of a dialog, or null when there is no frame.
    static QWidget* DialogParent();

    // The main window, as the parent of dialogs and message boxes.
    virtual QWidget* Window() = 0;
    virtual CControlDoc& Document() = 0;
    // The document's file, empty for a new one.
    virtual const std::string& PathName() const = 0;
    // The folder of the document's file, where file dialogs about the document start:
    // empty for a new document and without a frame.
    static QString DocumentFolder();

    // --- Views of the middle area ----------------------------------------------------------
    // The view kind of the page view, which is always there.
    static constexpr int kPageViewKind = 1;
    // Makes the class of a view kind known to the frame, which creates the view on its
    // first request (GUI thread, before the request); an empty one forgets the kind. Answers
    // the class it replaced, so that a stand-in can give the kind back.
    static std::function<CFrameView*(CControlDoc&)> RegisterViewClass(int kind,
                                                                      std::function<CFrameView*(CControlDoc&)> create);
    // Shows the view of the kind for the two names: 1 when done or ignored, 0 when the view
    // shown refuses to be left.
    virtual int SwitchView(int kind, const std::string& first = {}, const std::string& second = {}) = 0;
    // SwitchView from the frame's next event-loop turn, when there is a frame: for callers
    // that may hold model locks (the view being left may ask a question first). Any thread.
    static void SwitchViewLater(int kind, const std::string& first, const std::string& second);
    // The page view to the front; without force, a sequence view shown only applies its
    // pending changes. True when done.
    virtual bool ShowPageView(bool force) = 0;
    // The view shown in the middle area.
    virtual QWidget* ActiveView() const = 0;

    // --- What other windows share ----------------------------------------------------------
    // Status pane 1; development layout only.
    virtual void SetStatusPaneText(const QString& text) = 0;
    // Whether the development layout (with its bars and status panes) shows.
    virtual bool IsDevelopmentLayout() const = 0;
    // The runtime system menu at the screen point (nothing outside the runtime layout).
    virtual void ShowRuntimeMenu(const QPoint& at) = 0;
    // The analysis tools' report lines go through it.
    virtual CResultsBar& ResultsBar() = 0;
    // The frame's command of the id (its action's object name), or null.
    virtual QAction* Command(int id) const = 0;
    // Brings the enabled and checked states of the frame's commands up to date (another
    // window that offers them asks before it shows them).
    virtual void UpdateCommandStates() = 0;
    // Shows the help pane.
    virtual void ShowHelpPane() = 0;
    // The workspace's page folder is read again from the document.
    virtual void RebuildPageTree() = 0;

protected:
    ~IFrameServices() = default;
};
