#pragma once
// The serial device's monitor: one port's incoming and outgoing text as coloured lines,
// its readings by type and channel in a grid whose names become channels on "Close", and
// a box that sends a text to the port through the device.
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "channels/channel_list.h"
#include "shell/controls/data_grid.h"
#include "shell/help_dialog.h"

class CBroadcastable;
class CRawData;
class QCheckBox;
class QLineEdit;
class QListWidget;

namespace serial_monitor {
// The device id of the serial device's readings, and its I/O types for texts and numbers.
constexpr int32_t kDeviceId = 18;
constexpr int32_t kTextType = 9;
constexpr int32_t kNumberType = 6;
// A received text as the line list shows it: in code mode every character but a
// backslash and the three after it as its code ("\%03d", or "\%03X" in hex mode);
// otherwise only characters outside 0x20 to 0x7E, and on channel 0 a backslash doubled.
std::string ShowText(const std::string& text, uint32_t channel, bool codes, bool hex);
} // namespace serial_monitor

// "Type and #", "Channel Name" and "Value": a row per reading of the port. Readings arrive
// on the storing thread and wait in a locked queue for the window's timer.
class CSerialValueGrid : public CDataGrid {
    Q_OBJECT

public:
    explicit CSerialValueGrid(QWidget* parent = nullptr);

    void OnSetup() override;
    bool OnEditStart(int column, int row) override;

    // Storing thread: queues the batch's readings of the port.
    void OnRawData(const CRawData& data);
    // GUI thread: the queued readings into their rows.
    void ShowQueued();
    // Copies the connection's channels into the private list (under the document lock).
    void CopyChannels();
    // Creates, renames and deletes channels for the rows' names; true when it changed any.
    bool ApplyNames(CChannelList& list);

    uint32_t m_nPort = 0;
    std::string m_strConnection;

private:
    struct SQueued {
        std::string type, value, name;
    };
    std::mutex m_lock; // guards the private list and the queue
    CChannelList m_channels;
    std::vector<SQueued> m_queue;
};

// "Advanced Serial Device Monitoring". The caller sets connection, port text and the used
// flag and runs it modally.
class CSerialMonitorDialog : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 26096;
    static constexpr int kTimerId = 131;
    enum EControl : int {
        kLines = 1000,
        kValues = 1108,
        kPortNumber = 1218,
        kUsed = 1407,
        kSend = 1419,
        kOutput = 1420,
        kAsciiCodes = 1421,
        kHexCodes = 1422,
        kQuickParse = 1423,
        kPause = 1424,
    };
    static constexpr int kTimerMilliseconds = 250;
    static constexpr int kMaxLines = 10000;
    static constexpr uint32_t kChannel0Color = 0x000050; // red in the low byte
    static constexpr uint32_t kChannel1Color = 0x500000;

    explicit CSerialMonitorDialog(QWidget* parent = nullptr);
    ~CSerialMonitorDialog() override;

    std::string m_strConnection;
    std::string m_strPort;
    bool m_bUsed = false;

    int exec() override;
    void accept() override;
    void done(int result) override;

    // The listener the connection calls for every object it stores or receives.
    static void OnData(CBroadcastable* object, void* context);
    // One step of the timer: queued readings and lines into the grid and the list.
    void OnTimer();

private:
    void OnInitDialog();
    void Send();
    void ApplyNames();
    void RemoveListener();

    QListWidget* m_lines;
    QLineEdit* m_output;
    QCheckBox* m_codes;
    QCheckBox* m_hex;
    CSerialValueGrid* m_grid;
    std::mutex m_lock; // guards the pending lines and colours and the two modes
    std::vector<std::string> m_pendingLines;
    std::vector<uint32_t> m_pendingColors;
    bool m_bCodes = false, m_bHex = false;
    std::atomic<bool> m_hasWindow{false};
    bool m_listening = false;
    QTimer m_timer{this};
};
