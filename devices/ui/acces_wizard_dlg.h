#pragma once
// The ACCES I/O board wizard: the board lines of the device "AccesPCI" listed and edited
// in a working copy of its settings text, which "Close" hands to the device.
#include <string>

#include "shell/help_dialog.h"

class QComboBox;
class QLineEdit;
class QListWidget;

// "Add new Acces I/O Device": a model, a device number and a base address.
class CAccesAddDeviceDlg : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 231;
    enum EControl : int { kModels = 1434, kBaseAddress = 1435, kDeviceNumber = 1436 };
    explicit CAccesAddDeviceDlg(QWidget* parent = nullptr);

    std::string m_strModel;
    int m_nDeviceNumber = 0;
    int m_nBaseAddress = 0;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QListWidget* m_models;
    QLineEdit* m_number;
    QLineEdit* m_base;
};

// "Acces I/O Device Wizard: Device Selection". The caller sets the connection name and
// runs it; the text reaches the device only through "Close" (or the close box).
class CAccesWizardDlg : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 230;
    enum EControl : int {
        kAddDevice = 1026,
        kDeleteDevice = 1027,
        kSetDeviceNumber = 1029,
        kSetBaseAddress = 1030,
        kDevices = 1434,
    };
    static constexpr const char* kDeviceName = "AccesPCI";

    explicit CAccesWizardDlg(const std::string& connectionName, QWidget* parent = nullptr);

    const std::string& Text() const { return m_strText; }

    void accept() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadText();
    void FillList();
    // The selected entry's device number; false with no selection or an empty entry.
    bool SelectedNumber(int& number) const;
    // The value prompt; false unless it closed with OK.
    bool Prompt(const QString& text, double& value);
    void OnAddDevice();
    void OnSetDeviceNumber();
    void OnSetBaseAddress();
    void OnDeleteDevice();
    // Hands the text to the device and marks the document modified; false when there
    // is no document or no such device.
    bool Store();

    std::string m_strConnection;
    std::string m_strText;
    QListWidget* m_list;
};
