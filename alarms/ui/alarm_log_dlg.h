#pragma once
#include <QDialog>

#include "alarms/alarm_windows.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// "Set Alarm Log File" (233): the log target, whether it names a data source, and whether
// logging is off. The label names what the target is; the target and the data source box
// are usable only while logging is on. OK writes the settings back (an empty target when
// logging is off). GUI thread only.
class CAlarmLogDlg : public QDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialogId = 233,
        kOK = 1,
        kCancel = 2,
        kLabel = 1112,
        kTarget = 1006,
        kToDatabase = 1445,
        kDisable = 1446
    };

    CAlarmLogDlg(CAlarmWindows::SLogSettings& settings, QWidget* parent = nullptr);
    void accept() override;

private:
    // Reads the boxes again: the label and which controls are usable.
    void FollowBoxes();

    CAlarmWindows::SLogSettings& m_settings;
    QLabel* m_label;
    QLineEdit* m_target;
    QCheckBox* m_toDatabase;
    QCheckBox* m_disable;
};
