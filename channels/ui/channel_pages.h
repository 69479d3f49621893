#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "devices/device_list.h"

class CChannelView;
class CNotesEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// A number box and what it was given: while it still shows that text it stands for the
// exact number (the text may show fewer digits than a double holds).
class CNumberField {
public:
    explicit CNumberField(QLineEdit* box) : m_box(box) {}
    QLineEdit* Box() const { return m_box; }
    void Show(double value);
    // The number the box holds; `value` stays when the box holds no number.
    void Read(double& value) const;
    void Show(int64_t value) { Show(static_cast<double>(value)); }
    template <typename T>
    void ReadInteger(T& value) const {
        double number = static_cast<double>(value);
        Read(number);
        value = static_cast<T>(static_cast<int64_t>(number));
    }

private:
    QLineEdit* m_box;
    QString m_shown;
    double m_value = 0;
};

// The channel view's "Main" page (28172): device, address, timing, quick note, conversion
// and history of one channel. The page only holds values (UpdateData exchanges them with
// the controls); the view fills it and applies it.
// GUI thread only; no model lock is held while the parameter or OPC dialog is open.
class CChannelMainProp : public QWidget {
    Q_OBJECT

public:
    enum EControl : int {
        kPageId = 28172,
        kDevice = 1021,
        kDeviceNumber = 1008,
        kIOType = 1020,
        kChannel = 1010,
        kTiming = 1012,
        kOffset = 1013,
        kNoteLabel = 1204,
        kNote = 1014,
        kBrowse = 1157,
        kConversion = 1011,
        kHistory = 1018,
        kPersist = 1026
    };

    explicit CChannelMainProp(QWidget* parent = nullptr);
    ~CChannelMainProp() override;

    // Saving: the members take the controls' values; else the controls show the members.
    // Either way the quick-note label, Browse and the timing boxes follow the device.
    void UpdateData(bool save);
    // The document's device list, or the page's own (empty) one without a document.
    CDeviceList& Devices();

    // The lists the combo boxes offer (kept sorted).
    void SetDeviceNames(const std::vector<std::string>& names);
    void SetIOTypeNames(const std::vector<std::string>& names);
    void SetConversionNames(const std::vector<std::string>& names);
    void AddConversionName(const std::string& name);

    void OnIOTypeChange();
    void OnDeviceTypeChange();
    void OnBrowse();

    std::string m_strDevice;
    uint32_t m_nDeviceNumber = 0;
    std::string m_strIOType;
    uint32_t m_nChannel = 0;
    double m_dTiming = 0;
    double m_dOffset = 0;
    std::string m_strSpecifier;
    std::string m_strConversion;
    uint32_t m_nHistoryLength = 0;
    uint32_t m_nPersistAmount = 0;
    // The hosting view, set once it has made its pages.
    CChannelView* m_pView = nullptr;

private:
    void AfterExchange();

    QComboBox* m_device;
    QComboBox* m_ioType;
    QComboBox* m_conversion;
    QLabel* m_noteLabel;
    QPushButton* m_browse;
    CNumberField m_deviceNumber, m_channel, m_timing, m_offset, m_history, m_persist;
    QLineEdit* m_note;
    CDeviceList m_ownDevices;
};

// The channel view's "Details" page (28173): averaging, cloud posting, the Modbus tag, the
// history and broadcast intervals and the notes. GUI thread only.
class CChannelDetailsProp : public QWidget {
    Q_OBJECT

public:
    enum EControl : int {
        kPageId = 28173,
        kAverageOn = 1022,
        kAverage = 1023,
        kNubrava = 1026,
        kNubravaHistory = 1028,
        kNubravaInterval = 1029,
        kModbus = 1027,
        kHistoryInterval = 1025,
        kBroadcast = 1019,
        kBroadcastInterval = 1024,
        kNotes = 1017
    };

    explicit CChannelDetailsProp(QWidget* parent = nullptr);

    void UpdateData(bool save);
    // Averaging switched on or off starts again from a count of 0.
    void OnAverageClicked();

    int32_t m_bAverage = 0;
    uint32_t m_nAverage = 0;
    int32_t m_bNubrava = 0;
    int32_t m_nNubravaHistory = 0;
    int32_t m_nNubravaInterval = 1;
    uint32_t m_nModbusRegister = 0;
    uint32_t m_nHistoryInterval = 1;
    int32_t m_bBroadcast = 0;
    uint32_t m_nBroadcastInterval = 1;
    std::string m_strNotes;

private:
    void AfterExchange();

    QCheckBox* m_averageOn;
    QCheckBox* m_nubrava;
    QCheckBox* m_broadcast;
    CNumberField m_average, m_nubravaHistory, m_nubravaInterval, m_modbus, m_historyInterval, m_broadcastInterval;
    CNotesEdit* m_notes;
};
