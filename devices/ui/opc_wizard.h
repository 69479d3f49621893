#pragma once
// The OPC set-up screens: the tag wizard, which binds items of an OPC server to channels
// of the OPC device in a copy of a connection's channel list and writes that copy back;
// the server browse dialog it opens; and the item browse dialog of a single channel.
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>

#include "channels/channel_list.h"
#include "devices/ui/opc_browsers.h"
#include "shell/help_dialog.h"

class CBroadcastable;
class COPCInputTagGrid;
class COPCOutputTagGrid;
class QFrame;
class QLineEdit;

// "OPC Wizard". The caller sets the connection and runs it modally (exec); all effects
// happen inside. A receive listener feeds the input grid's values from the moment it
// opens until it closes.
class COPCWizard : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 26099;
    static constexpr int kRefreshTimer = 132, kTimerPeriodMs = 250;
    enum EControl : int {
        kFindServer = 1422,
        kOutputTags = 1423,
        kInputTags = 1424,
        kBrowseInputs = 1425,
        kBrowseOutputs = 1426,
        kServer = 1428,
        kHost = 1429,
        kDeleteInput = 1430,
        kDeleteOutput = 1431,
        kInputMarker = 1432,
        kOutputMarker = 1433,
    };

    explicit COPCWizard(const std::string& connectionName, QWidget* parent = nullptr);
    ~COPCWizard() override;

    // Runs the opening steps, then the dialog.
    int exec() override;
    // The opening steps alone (exec runs them): the grids, the item browser, the copy of
    // the channels and the listener, host and server from the first OPC channel (else
    // the server browse dialog), the rows, and the timer.
    void OnInitDialog();
    void done(int result) override;

    // The item browser's reports.
    void OnTagSelected(const std::string& tag);
    void OnItemBrowserClosed();

    CChannelList& Channels() { return m_channels; }
    COPCItemBrowser* ItemBrowser() const { return m_itemBrowser.get(); }
    // One step of the 250 ms timer: the pending write-back, then the input values.
    void OnTimer();

private:
    void FindServer();
    void Browse(int direction);
    void WriteBack();
    // Fills the copy from the connection (under the document lock).
    void CopyChannels();
    // The copy again, both grids filled for host and server, the texts shown.
    void ShowServer();
    void ShowTexts();
    // The closing steps, once: they run when the dialog ends or the window goes.
    void Close();
    static void ReceiveListener(CBroadcastable* object, void* context);

    std::string m_connectionName;
    std::string m_host, m_server;
    CChannelList m_channels;
    COPCInputTagGrid* m_input = nullptr;
    COPCOutputTagGrid* m_output = nullptr;
    std::unique_ptr<COPCItemBrowser> m_itemBrowser;
    COPCBrowserEventSink m_sink;
    COPCBrowserEvents* m_events = nullptr; // m_sink's interface while a browser exists
    COPCBrowserHookWnd m_hook;
    int m_direction = 0; // 0 none, 1 output tags, 2 input tags
    bool m_writeBackPending = false;
    bool m_initialised = false, m_closed = false;
    // The listener's "still has its window": cleared before the listener is removed.
    std::atomic<bool> m_hasWindow{false};
    QLineEdit* m_serverEdit;
    QLineEdit* m_hostEdit;
    QFrame* m_inputMarker;
    QFrame* m_outputMarker;
    QWidget* m_inputPlace;
    QWidget* m_outputPlace;
    QTimer m_timer;
};

// "Browse for OPC Server:". The caller sets server and host and reads them afterwards,
// however it closed.
class COPCServerBrowseDlg : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 26100;
    enum EControl : int { kAddHost = 1679 };
    explicit COPCServerBrowseDlg(QWidget* parent = nullptr);
    std::string m_strServer, m_strHost;

private:
    void AddHost();
    COPCServerBrowser* m_browser;
};

// "Browse for OPC Item:". The caller sets host, server and item; after "&Exit" (result 1)
// it takes them.
class COPCItemBrowseDlg : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 26060;
    enum EControl : int { kBrowseForItem = 3, kServer = 1001, kItem = 1002 };

    explicit COPCItemBrowseDlg(QWidget* parent = nullptr);
    std::string m_strHost, m_strServer, m_strItem;


protected:
    void showEvent(QShowEvent* event) override;

private:
    void BrowseForItem();
    void ShowTexts();
    COPCServerBrowser* m_browser;
    QLineEdit* m_serverEdit;
    QLineEdit* m_itemEdit;
    QPushButton* m_browse;
};
