#pragma once
#include <QWidget>

#include "sequences/ui/sequence_edit_ctrl.h"

class QTextEdit;

// The "Comm Monitor" pane. Port threads will queue their traffic lines for it; the main
// window's timer moves them into the pane's log every 250 ms. Nothing is queued yet.
class CCommMonitorBar : public QWidget, private CSequenceEditOwner {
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
    // Sending a typed line and its history come with the port monitoring.
    void OnEditEnter() override {}
    void OnEditKey(int) override {}

    CSequenceEditCtrl* m_sendLine;
    QTextEdit* m_log;
};
