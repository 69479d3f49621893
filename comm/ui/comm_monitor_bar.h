#pragma once
#include <QWidget>

class CSequenceEditCtrl;
class QTextEdit;

// The "Comm Monitor" pane. Port threads will queue their traffic lines for it; the main
// window's timer moves them into the pane's log every 250 ms. Nothing is queued yet.
class CCommMonitorBar : public QWidget {
    Q_OBJECT

public:
    explicit CCommMonitorBar(QWidget* parent = nullptr);

    // Moves the queued traffic lines into the log (GUI thread).
    void FlushQueue() {}
    // Shows the pane at once, in front of its tab group, with the keyboard focus in the
    // send line.
    void ShowAndFocus();

    CSequenceEditCtrl* SendLine() const { return m_sendLine; }

private:
    CSequenceEditCtrl* m_sendLine;
    QTextEdit* m_log;
};
