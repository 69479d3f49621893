#pragma once
#include <QDialog>
#include <QString>
#include <string>

#include "document/document_settings.h"
#include "shell/help_dialog.h"

class QCheckBox;
class QLineEdit;

// "New Connection": the name, the other instance's address, the password of its link
// server (hidden as typed) and whether the link is a full stream. It only collects them;
// the caller checks the name (given untrimmed) and adds the connection.
class CNewConnectionDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialogId = 158,
        kOK = 1,
        kName = 1006,
        kAddress = 1007,
        kPassword = 1030,
        kFull = 1022
    };

    explicit CNewConnectionDlg(QWidget* parent = nullptr);

    void SetValues(const SNewConnection& values);
    SNewConnection Values() const;

private:
    QLineEdit* m_name;
    QLineEdit* m_address;
    QLineEdit* m_password;
    QCheckBox* m_full;
};

// "Ethernet Configuration": an Ethernet comm port's name, IP address, port and time-out
// (milliseconds). The name and address edits are enabled by their flags, when the dialog
// opens and again when it is confirmed; "&Save" refuses a port or time-out that is not a
// whole number with a message and the dialog stays.
class CEthernetConfigDlg : public QDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialogId = 28196,
        kSave = 1,
        kCancel = 2,
        kName = 1006,
        kAddress = 1007,
        kPort = 1218,
        kTimeout = 1415
    };

    explicit CEthernetConfigDlg(QWidget* parent = nullptr);

    std::string m_strName;
    std::string m_strAddress;
    int32_t m_nPort = 0;
    int32_t m_nTimeout = 0;
    int m_bNameEditable = 1;
    int m_bAddressEditable = 1;

    int exec() override;
    void accept() override;

protected:
    // The number message (tests may catch it).
    virtual void ShowMessage(const QString& text);

private:
    // The members into the controls, or back (false when a number is refused); the edits'
    // enabled states follow the flags either way.
    void FillForm();
    bool ReadForm();

    QLineEdit* m_name;
    QLineEdit* m_address;
    QLineEdit* m_port;
    QLineEdit* m_timeout;
};
