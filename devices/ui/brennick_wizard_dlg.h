#pragma once
// The B12 unit's set-up screen: a name box per hardware line of one unit (chosen by its
// local ID) that creates, renames or deletes the line's channel in a connection, boxes
// that write the outputs, and the inputs' current readings every 200 ms.
#include <QTimer>
#include <array>
#include <functional>
#include <string>

#include "channels/channel_list.h"
#include "shell/help_dialog.h"

class CConnection;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The hardware lines: where each name box puts its channel.
namespace b12_lines {
// I/O types of the unit's lines.
constexpr int32_t kAnalogIn = 0, kAnalogOut = 1, kDigitalOut = 2, kDigitalIn = 3, kCounter = 4;
constexpr int kAnalogInputs = 12, kDigitalLines = 20;
// Offset of a new channel of the line.
double NewChannelOffset(int32_t ioType, uint32_t channel);
// The specifier of a differential input for its gain text, and the gain text a specifier
// shows (the default range for any other specifier).
std::string GainSpecifier(const std::string& gain);
std::string GainOfSpecifier(const std::string& specifier);
// The counter's specifier for the reset box, and the box for a stored specifier.
std::string CounterSpecifier(bool reset);
bool CounterResets(const std::string& specifier);
} // namespace b12_lines

// "Brennick Wizard". The caller sets the connection name and runs it modally; every edit
// is applied to the connection at once, "Close" only closes.
class CBrennickWizardDlg : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 26095;
    static constexpr int kReadingTimer = 130;
    static constexpr int kReadingMilliseconds = 200;
    // Timing stays stopped this long after the unit ID dialog closes.
    static constexpr int kRestartMilliseconds = 3000;
    static constexpr const char* kDeviceName = "Brennick_B12";
    // Controls; the per-line ones run from their first number, one a line.
    enum EControl : int {
        kCounterReset = 1060,
        kSelect = 1075,
        kSoftwarePolled = 1257,
        kConfigureIds = 1284,
        kUnitId = 1285,
        kAnalogReadings = 1286, // AI0 to AI11
        kInputReadings = 1301,  // IO0 to D15
        kAnalogNames = 1321,    // AI0 to AI11
        kOutputNames = 1333,    // IO0 to D15
        kInputNames = 1353,     // IO0 to D15
        kAnalogOutNames = 1373, // AO0, AO1
        kAnalogOutValues = 1375,
        kCounterName = 1377,
        kCounterReading = 1378,
        kStreamRate = 1379,
        kStreaming = 1380,
        kGainBoxes = 1381, // AI8 to AI11
        kOutputStates = 1385, // IO0 to D15
    };

    explicit CBrennickWizardDlg(
const std::string& connectionName, QWidget* parent = nullptr);
    ~CBrennickWizardDlg() override;

    // Work of the handlers, for the timer and the buttons.
    void RefreshReadings();
    void ConfigureIDs();
    void SelectUnit();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnShow();
    // Runs `work` on the connection under the document lock; false when there is no
    // document or no such connection.
    bool WithConnection(const std::function<void(CConnection&)>& work);
    uint32_t UnitNumber() const;
    void RefreshCopy();
    void ApplyLine(const std::string& name, int32_t ioType, uint32_t channel, const std::string& specifier);
    void SetLineChannel(const std::string& name, int32_t ioType, uint32_t channel, const std::string& specifier);
    void ApplyChannelList();
    void ApplyAnalogInput(int line);
    void ApplyCounter();
    void SetOutput(const std::string& name, double value);
    void LoadFromChannels();
    CChannel* FindLine(int32_t ioType, uint32_t channel);
    // The leave-the-box handler of a name or value box.
    void OnLeave(QLineEdit* edit);

    std::string m_strConnection;
    int32_t m_deviceId = 0;
    CChannelList m_channels; // working copy of the connection's channels
    bool m_shown = false;
    QLineEdit* m_unitId;
    QLineEdit* m_streamRate;
    std::array<QLineEdit*, b12_lines::kAnalogInputs> m_analogNames{};
    std::array<QLineEdit*, b12_lines::kAnalogInputs> m_analogReadings{};
    std::array<QComboBox*, 4> m_gains{};
    std::array<QLineEdit*, b12_lines::kDigitalLines> m_outputNames{};
    std::array<QCheckBox*, b12_lines::kDigitalLines> m_outputStates{};
    std::array<QLineEdit*, b12_lines::kDigitalLines> m_inputNames{};
    std::array<QLineEdit*, b12_lines::kDigitalLines> m_inputReadings{};
    std::array<QLineEdit*, 2> m_analogOutNames{}, m_analogOutValues{};
    QLineEdit* m_counterName;
    QLineEdit* m_counterReading;
    QCheckBox* m_counterReset;
    QPushButton* m_configureIds;
    QTimer m_readings{this};
    QTimer m_restart{this};
};
