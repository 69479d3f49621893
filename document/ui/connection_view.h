#pragma once
#include <QString>
#include <string>

#include "shell/frame_view.h"

class CDialogButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;

// The form the main frame shows for one connection (view kind 3): its name, address,
// full-stream setting, whether it is the default connection and its maximum history
// length, and, refreshed every second, its link state and packet counts. From it the
// user applies a new history length, makes the connection the default, resets the link,
// reboots or shuts down the remote computer and lists the driver versions. It keeps only
// the connection's name and finds the connection again under the document lock for every
// action, so one deleted meanwhile makes the actions do nothing; no lock is held while a
// question shows. Controls have readable names and keep their ids. GUI thread only.
class CConnectionView : public CFrameView {
    Q_OBJECT

public:
    static constexpr int kViewKind = 3, kStatusTimer = 108, kStatusPeriod = 1000;
    enum EControl : int {
        kViewId = 101,
        kName = 1112,
        kAddress = 1111,
        kFull = 1110,
        kDefault = 1020,
        kHistoryLabel = 1631,
        kHistory = 1061,
        kStatus1 = 1023,
        kStatus2 = 1024,
        kStatus3 = 1025,
        kStatus4 = 1026,
        kDeviceVersions = 57671,
        kReset = 1021,
        kApply = 1032,
        kDiscard = 1135,
        kCapture = 1126,
        kReboot = 1030,
        kShutdown = 1035
    };

    explicit CConnectionView(QWidget* parent = nullptr);
    ~CConnectionView() override;

    // Fills the form for m_strConnectionName, starts the status timer and runs its step once.
    void LoadConnection();
    // Stops the timer and applies with confirmation; false keeps the view (its timer runs on).
    bool Deactivate();
    // True when the view may be left; false when the user cancelled.
    bool ApplyChanges(bool withoutConfirmation);
    // The status timer's step (tests call it to step the view).
    void OnTimer();

    void OnDefaultClicked();
    void OnResetConnection();
    void OnReboot();
    void OnShutdown();
    void OnDiscard();
    void OnApply();
    void OnDeviceVersions();

    void LoadView() override;
    bool CanLeaveView() override { return Deactivate(); }
    // Shown again for the same connection: the status refresh that Deactivate stopped runs on.
    void ResumeView() override;

    // The form's members.
    std::string m_strConnectionName;
    QString m_strAddress, m_strFull, m_strName;
    int m_bDefault = 0;
    unsigned m_nHistoryLength = 0;
    QString m_strStatus[4];

protected:
    // A question box with the buttons (QMessageBox's), named so tests can answer it; the
    // button pressed.
    virtual int Ask(const QString& name, const QString& text, int buttons);

private:
    // Members into the controls, or the controls into the members.
    void FillForm();
    void ReadForm();
    // Reboot (operation 4) or shut down (6) after two questions.
    void AskAndSend(int operation, const char* first, const char* second, const QString& name);

    int m_bDiscard = 0;
    QLabel* m_name;
    QLabel* m_address;
    QLabel* m_full;
    QCheckBox* m_default;
    QLabel* m_historyLabel;
    QLineEdit* m_history;
    QLabel* m_status[4];
    CDialogButton* m_deviceVersions;
    CDialogButton* m_reset;
    CDialogButton* m_apply;
    CDialogButton* m_discard;
    CDialogButton* m_capture;
    CDialogButton* m_reboot;
    CDialogButton* m_shutdown;
    QTimer* m_timer;
};
