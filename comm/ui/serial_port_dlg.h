#pragma once
#include <QDialog>
#include <string>

class CCommSerial;
class QCheckBox;
class QComboBox;
class QLineEdit;

// "Serial Port Configuration": the serial port's members and its name (editable only
// when asked). "&Save" writes the members back and keeps the name's text in m_strName;
// "&Cancel" changes nothing. A list text that matches no value leaves its member as it was.
class CSerialPortDlg : public QDialog {
    Q_OBJECT

public:
    CSerialPortDlg(CCommSerial& port, bool nameEditable, QWidget* parent = nullptr);

    std::string m_strName;

    void accept() override;

private:
    CCommSerial& m_port;
    QLineEdit* m_name;
    QLineEdit* m_portNumber;
    QComboBox* m_baud;
    QComboBox* m_byteSize;
    QComboBox* m_parity;
    QComboBox* m_stopBits;
    QLineEdit* m_timeout;
    QComboBox* m_flow;
    QComboBox* m_rts;
    QComboBox* m_dtr;
    QCheckBox* m_dsr;
    QCheckBox* m_dsrSens;
    QCheckBox* m_cts;
};
