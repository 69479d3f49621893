#pragma once
#include <QWidget>

// The "Comm Monitor" pane. Port threads will queue their traffic lines for it; the main
// window's timer moves them into the pane's log every 250 ms. Nothing is queued yet.
class CCommMonitorBar : public QWidget {
    Q_OBJECT

public:
    explicit CCommMonitorBar(QWidget* parent = nullptr);

    // Moves the queued traffic lines into the log (GUI thread).
    void FlushQueue() {}
};
