#pragma once
#include <QDialog>
#include <memory>
#include <vector>

#include "comm/comm_traffic.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// A port's own monitor ("Monitor: <port>"): modeless, made the first time the port is
// asked to show it and kept until the port goes. It listens to its port from the moment
// it is made, also while hidden ("Close" only hides it); a 250 ms timer moves the
// formatted traffic into the log, which keeps the last 10000 characters. "&Send" sends
// the output string with its escapes decoded; the string stays in its box.
class CCommMonitorDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 28197;
    enum EControl : int {
        kLog = 1059,
        kSend = 1419,
        kOutput = 1420,
        kAsciiCodes = 1421,
        kHexCodes = 1422,
        kPause = 1424,
        kShowTime = 1425,
        kNewLine = 1426,
    };
    static constexpr int kMaxLogCharacters = 10000;

    explicit CCommMonitorDialog(uint64_t portId, QWidget* parent = nullptr);
    // Stops listening before the window goes.
    ~CCommMonitorDialog() override;

    uint64_t PortId() const { return m_nPort; }
    CCommTrafficMonitor& Monitor() { return *m_monitor; }
    bool IsPaused() const { return m_bPaused; }
    // One tick of the timer: the queued traffic into the log unless paused.
    void Drain();
    void OnSend();

protected:
    void showEvent(QShowEvent* event) override;
    // The "Unable to send!  Port is busy." box (tests may catch it).
    virtual void ShowBusyMessage();

private:
    // The mode flags and the pause button's text into the controls (after reading the
    // settings), or back (then writing the settings).
    void LoadControls();
    void SaveControls();

    uint64_t m_nPort;
    std::unique_ptr<CCommTrafficMonitor> m_monitor;
    std::vector<CCommTrafficMonitor::SEntry> m_taken;
    bool m_bPaused = false;
    QLineEdit* m_output;
    QPushButton* m_send;
    QCheckBox* m_code;
    QCheckBox* m_hex;
    QCheckBox* m_time;
    QCheckBox* m_newLine;
    QPushButton* m_pause;
    QPlainTextEdit* m_log;
    QTimer* m_timer;
};
