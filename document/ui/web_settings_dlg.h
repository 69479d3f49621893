#pragma once
#include <QDialog>

#include "document/web_settings.h"

class QCheckBox;
class QLineEdit;
class QWidget;

// The "Web Settings" dialog. While "&Active?" is not ticked every other box is disabled;
// the password box masks its text. Its boxes carry the settings' names as object names
// ("active", "path", "defaultFile", "port", "user", "password", "maxImageWidth",
// "maxImageHeight", "maxConnections", "jpegQuality", "fastJpeg").
class CWebSettingsDlg : public QDialog {
public:
    explicit CWebSettingsDlg(const SWebSettings& settings, QWidget* parent = nullptr);
    // What the boxes hold now.
    SWebSettings Settings() const;

private:
    void FollowActive();

    QCheckBox* m_active;
    QLineEdit* m_path;
    QLineEdit* m_defaultFile;
    QLineEdit* m_port;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_maxImageWidth;
    QLineEdit* m_maxImageHeight;
    QLineEdit* m_maxConnections;
    QLineEdit* m_jpegQuality;
    QCheckBox* m_fastJpeg;
};

// Registers the dialog as the document's web settings dialog, parented to the window.
void InstallWebSettingsDialog(QWidget* parent);
