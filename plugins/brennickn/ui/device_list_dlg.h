#pragma once
// The plug-in's configuration dialogs: the unit list over the settings text, the add
// dialog, and the per-model settings dialogs. Qt is used here only; the edits of the text
// are the plain functions of bd_settings.
#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "plugins/brennickn/bd_settings_text.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Add new Brennick BE9 Device".
class CBrennickAddDeviceDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 26114;
    enum EControl : int {
        kAddress = 1435,
        kDeviceNumber = 1436,
        kDeviceType = 4000,
        kInterface = 4001,
        kFirstFound = 4043,
        kByAddress = 4044,
    };
    explicit CBrennickAddDeviceDlg(QWidget* parent = nullptr);

    int m_nDeviceNumber = 1;
    std::string m_strDeviceType = "BE9";
    std::string m_strInterface = "Ethernet";
    std::string m_strAddress;
    bool m_bFirstFound = false;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The data exchange; false when the number is not an integer.
    bool UpdateData(bool save);

    QLineEdit* m_number;
    QLineEdit* m_address;
    QComboBox* m_type;
    QComboBox* m_interface;
    QCheckBox* m_firstFound;
    QCheckBox* m_byAddress;
};

// The settings of one unit of a model, a control per key of the model.
class CUnitConfigDlg : public QDialog {
    Q_OBJECT

public:
    // Its controls are numbered by the model's keys (bd_settings).
    static constexpr int kBE9DialogId = 4001;
    static constexpr int kB3DialogId = 4042;
    CUnitConfigDlg(const std::string& model, QWidget* parent = nullptr);

    // The stored values, set before the dialog runs and read after OK.
    std::map<std::string, int> m_values;
    const std::vector<bd_settings::SConfigKey>& Keys() const { return *m_keys; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const std::vector<std::string>* ListOf(const bd_settings::SConfigKey& key) const;
    QWidget* MakeControl(const bd_settings::SConfigKey& key);

    std::string m_model;
    const std::vector<bd_settings::SConfigKey>* m_keys;
    std::map<std::string, QWidget*> m_controls;
};

// "BE9 Configuration" and "B3 Configuration".
class CBE9ConfigDlg : public CUnitConfigDlg {
    Q_OBJECT
public:
    explicit CBE9ConfigDlg(QWidget* parent = nullptr) : CUnitConfigDlg("BE9", parent) {}
};
class CB3ConfigDlg : public CUnitConfigDlg {
    Q_OBJECT
public:
    explicit CB3ConfigDlg(QWidget* parent = nullptr) : CUnitConfigDlg("B3", parent) {}
};

// "Brennick BE9 on Ethernet Device Configuration:". It owns the text it edits; "Close"
// accepts it, Escape leaves it.
class CBrennickDeviceListDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 26113;
    enum EControl : int { kAdd = 1026, kDelete = 1027, kConfigure = 1028, kDevices = 1434 };
    explicit CBrennickDeviceListDlg(const std::string& text, QWidget* parent = nullptr);

    const std::string& Text() const { return m_strText; }

    void OnAddDevice();
    void OnDeleteDevice();
    void OnConfigureDevice();

private:
    void FillDeviceList();
    void Configure(int number, const std::string& model);

    std::string m_strText;
    QListWidget* m_list;
    QPushButton* m_configure;
};
