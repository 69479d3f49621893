#pragma once
// The serial device's configuration page: one COM port's settings and parse rules at a
// time, edited over the device's settings text, which every save hands to the device.
#include <string>

#include "comm/ui/comm_monitor_formater.h"
#include "comm/ui/serial_settings_text.h"
#include "document/ui/help_expression_dlg.h"
#include "shell/controls/data_grid.h"

class CExpressionEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;

// The parse rules: "Condition", "Channel:" and "Value", a rule per row. Conditions and
// values are edited in the page's two expression boxes, laid over the cell; channels in
// the grid's own editor.
class CSerialConfigGrid : public CDataGrid {
    Q_OBJECT

public:
    explicit CSerialConfigGrid(QWidget* parent = nullptr);
    void OnSetup() override;
    bool OnEditStart(int column, int row) override;
    bool OnEditFinish(int column, int row, const std::string& text, bool cancelled) override;
    // A copy of the current row below it, its channel counted up when it is a number.
    void Duplicate();
    // The boxes of the condition and value columns (owned by the page).
    void SetCellEditors(CExpressionEdit* condition, CExpressionEdit* value);
    CExpressionEdit* CellEditor(int column) const;
    // Ends an edit in progress in a box, as leaving it would.
    void CommitCellEditor();

private:
    CExpressionEdit* m_editors[2] = {nullptr, nullptr};
};

// "Advanced Serial Device Wizard". The caller sets the connection name; the page opens
// only over a device named "Serial" (RunSerialDeviceWizard).
class CSerialWizardDlg : public CHelpExpressionDlg {
    Q_OBJECT

public:
    static constexpr int kDialogId = 26098;
    enum EControl : int {
        kFirstExpression = 1056,
        kDsrFlow = 1059,
        kDsrSensitivity = 1060,
        kCts = 1061,
        kSelect = 1075,
        kAddRule = 1026,
        kDeleteRule = 1027,
        kDuplicateRule = 1028,
        kCopySettings = 1029,
        kRules = 1108,
        kSecondExpression = 1131,
        kPortNumber = 1218,
        kMonitor = 1406,
        kUsed = 1407,
        kBaud = 1408,
        kByteSize = 1409,
        kParity = 1410,
        kStopBits = 1411,
        kFlowControl = 1412,
        kFixedLength = 1413,
        kEol = 1414,
        kTimeout = 1415,
        kCustomLibrary = 1416,
        kRts = 1417,
        kDtr = 1418,
    };
    static constexpr const char* kDeviceName = "Serial";
    static constexpr const char* kPortSetting = "SerialWizardPort";

    explicit CSerialWizardDlg(const std::string& connectionName, QWidget* parent = nullptr);

    // Takes the device's settings text; false when the connection has no device "Serial".
    bool OnInitDialog();
    // The data exchange: false when the controls hold a value that cannot be saved.
    bool UpdateData(bool save);

    uint32_t Port() const { return m_nPort; }
    void accept() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Load();
    void EnableFlowControls();
    bool AskPort(const QString& prompt, double& port);
    void OnSelect();
    void OnCopy();
    void OnMonitor();

    std::string m_strConnection;
    std::string m_strBlock;
    uint32_t m_nPort = 1;
    bool m_bCopy = false;
    CSerialPortSettings m_settings;
    CCommMonitorFormater m_formater;
    CSerialConfigGrid* m_grid;
    QComboBox *m_baud, *m_byteSize, *m_parity, *m_stopBits, *m_flowType, *m_rts, *m_dtr;
    QLineEdit *m_eol, *m_fixedLength, *m_timeout, *m_portText, *m_custom;
    QCheckBox *m_used, *m_cts, *m_dsrSens, *m_dsrFlow;
};

// Runs the page on the named connection; without a device "Serial" it says so instead.
void RunSerialDeviceWizard(const std::string& connectionName);
