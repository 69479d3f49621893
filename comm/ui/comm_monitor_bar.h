#pragma once
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "comm/comm_traffic.h"
#include "sequences/ui/sequence_edit_ctrl.h"

class CControlDoc;
class QMenu;
class QTextEdit;

// The "Comm Monitor" pane: the traffic of one port of the document at a time, and a send
// line whose typed text goes out of that port. The port's threads hand their traffic to
// the pane's monitor (comm_traffic.h), which formats it into its ring; the main window's
// timer moves the ring into the log every 250 ms (FlushQueue). The context menu chooses
// the port, pauses, clears, sets the display modes, configures the port and makes a new
// comm device.
class CCommMonitorBar : public QWidget, private CSequenceEditOwner {
    Q_OBJECT

public:
    // The context menu's commands.
    enum : int {
        kNone = 33402,
        kCopy = 33405,
        kPause = 33399,
        kClear = 33380,
        kNewDevice = 33404,
        kConfigure = 33403,
        kCodeMode = 33395,
        kHexMode = 33396,
        kTimeMode = 33397,
        kNewLineMode = 33398,
    };
    // Its controls.
    enum EControl : int { kLog = 162, kSendLine = 163 };
    static constexpr int kMaxLogCharacters = 10000;
    static constexpr const char* kPrompt = "Please right click and select a port to monitor...";

    CCommMonitorBar(CControlDoc& document, QWidget* parent = nullptr);
    // Stops listening, so that no port calls a pane that is gone.
    ~CCommMonitorBar() override;

    // Moves the queued traffic into the log unless paused (GUI thread).
    void FlushQueue();
    // Shows the pane at once, in front of its tab group, with the keyboard focus in the
    // send line.
    void ShowAndFocus();

    // The context menu as it is now: the ports in table order (commands 1..n), then the
    // fixed items; each action's object name is its command number.
    std::unique_ptr<QMenu> BuildContextMenu();
    // Monitors the port of that name; false (nothing changes) when the table has none.
    bool MonitorPort(const std::string& name);
    void StopMonitoring();

    CCommTrafficMonitor& Monitor() { return *m_monitor; }
    // The caption the pane's dock shows.
    QString Caption() const { return m_caption; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The "Unable to send!  Port is busy." box (tests may catch it).
    virtual void ShowBusyMessage();

private:
    void OnEditEnter() override;
    void OnEditKey(int key) override;

    void AppendText(const std::string& text, uint32_t colour);
    void SetCaption(const QString& caption);
    void SetLogText(const QString& text);
    void TogglePause();
    void ToggleMode(bool STrafficModes::*mode, const char* setting);
    void ConfigurePort();
    void NewCommDevice();

    CControlDoc& m_document;
    std::unique_ptr<CCommTrafficMonitor> m_monitor;
    std::vector<CCommTrafficMonitor::SEntry> m_taken;
    CSendHistory m_history;
    bool m_bPaused = false;
    bool m_bWhiteOnBlack;
    int m_nFontSize;
    QString m_fontFace;
    QString m_caption;
    CSequenceEditCtrl* m_sendLine;
    QTextEdit* m_log;
};
