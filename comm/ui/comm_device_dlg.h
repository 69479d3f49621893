#pragma once
#include <QDialog>
#include <string>

class CControlDoc;
class QListWidget;
class QLineEdit;

// "Ethernet / Serial Device": one comm device's name, port and protocol. The port and
// protocol lists are the document's own, edited in place: a port or protocol made,
// configured or deleted here stays so whichever button closes the dialog; only the four
// texts below wait for OK.
class CCommDeviceDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 291;
    enum EControl : int {
        kName = 1006,
        kDeletePort = 1027,
        kConfigurePort = 1077,
        kConfigureProtocol = 1078,
        kNewSerial = 1079,
        kNewTcpClient = 1080,
        kMonitor = 1081,
        kNewProtocol = 1082,
        kNewServer = 1083,
        kNewUdpClient = 1084,
        kProtocols = 1267,
        kPorts = 1655,
    };
    CCommDeviceDlg(CControlDoc& document, QWidget* parent = nullptr);

    std::string m_strDevice;
    std::string m_strPort;
    std::string m_strProtocol;
    std::string m_strSettings;

    // The text of the "Poll" function a new protocol starts with.
    static const std::string& PollTemplate();

    int exec() override;
    void accept() override;

protected:
    // A plain message box with an OK button (tests may catch it).
    virtual void ShowMessage(const QString& text);

private:
    void FillLists();
    void LoadControls();
    void SaveControls();
    // Ticks the item only.
    static void TickOnly(QListWidget* list, int row);
    uint64_t ChosenPortId();
    template <class Port> void NewPort(bool openAgain);
    void DeletePort();
    void ConfigureProtocol();
    void NewProtocol();

    CControlDoc& m_document;
    QLineEdit* m_name;
    QListWidget* m_ports;
    QListWidget* m_protocols;
};
