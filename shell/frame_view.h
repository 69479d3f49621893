#pragma once
#include <QWidget>
#include <string>

// A view the main frame shows in its middle area in place of the page view: a channel, a
// connection, a sequence, an alarm and the like. The frame creates it on first request,
// keeps it while it lives and only hides it when another view takes the area.
class CFrameView : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    ~CFrameView() override;

    // Whether the view may be left; it may ask the user about pending edits first. The
    // summary views are not asked: their refresh timer stops instead.
    virtual bool CanLeaveView() { return true; }
    // A summary view's refresh timer (143), stopped when the view is left.
    virtual void StopRefreshTimer() {}
    // The view shown was asked (or its timer stopped) for a request of itself that does
    // not load it again: it stays, and takes up again what leaving would have ended.
    virtual void ResumeView() {}
    // Applies pending edits without leaving (the frame asks before showing the page view).
    virtual void ApplyPendingChanges() {}
    // Runs one of the frame's print commands on the view's own content; false leaves the
    // command to the page view.
    virtual bool PrintViewCommand(int) { return false; }
    // Once, after the frame created it.
    virtual void SetUpView() {}
    // Reads the view's object(s) for the names it holds.
    virtual void LoadView() {}

    // The two names the view shows: usually the connection, then the object.
    std::string m_first;
    std::string m_second;

protected:
    // Asks "Do you wish to apply your changes?" (Yes, No, Cancel) over the view; the
    // button chosen (Cancel when the box was closed).
    int AskToApplyChanges();
};
