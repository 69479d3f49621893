#pragma once
#include <QDialog>

#include "document/nubrava_object.h"

class QCheckBox;
class QLineEdit;
class QWidget;

// The "Real-time Web Access" dialog: whether connector status lines also show as alerts,
// the host the connector sends to (a proxy may stand there) and the service's host name,
// each taken as typed.
class CNubravaSettingsDlg : public QDialog {
    Q_OBJECT

public:
    enum EControl : int { kOK = 1, kCancel = 2, kHost = 1062, kHostName = 1063 };

    explicit CNubravaSettingsDlg(const SNubravaSettings& settings, QWidget* parent = nullptr);
    // What the boxes hold now.
    SNubravaSettings Settings() const;

private:
    QCheckBox* m_detailedStatus;
    QLineEdit* m_host;
    QLineEdit* m_hostName;
};

// Registers the dialog as the cloud object's settings dialog, over the window.
void InstallNubravaSettingsDialog(QWidget* parent);
