#pragma once
#include "shell/help_dialog.h"
#include <cstdint>
#include <string>

class CColorButton;
class QCheckBox;
class QLineEdit;

// The page properties: name, background colour, speed key, refresh rate (shown in
// seconds, kept in milliseconds), the initial-page flag and the hidden cloud-page flag.
// The owner sets the fields before exec and reads them after OK; OK keeps the dialog
// open while the name is not a valid page name.
class CPagePropertiesDlg : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr const char* kHelpTopic = "PageProperties";
    enum EControl : int {
        kName = 1006,
        kColor = 1569,
        kSpeedKey = 1024,
        kInterval = 1008,
        kInitial = 1648,
        kNubrava = 1649
    };

    explicit CPagePropertiesDlg(QWidget* parent = nullptr);

    int exec() override;
    void accept() override;

    std::string m_strName;
    std::string m_strSpeedKey;
    uint32_t m_nInterval = 1000; // milliseconds
    uint32_t m_nBackColor = 0xFFFFFF;
    int32_t m_bInitialPage = 0;
    int32_t m_bNubravaPage = 0;

private:
    QLineEdit* m_name;
    CColorButton* m_color;
    QLineEdit* m_speedKey;
    QLineEdit* m_interval;
    QCheckBox* m_initial;
    QCheckBox* m_nubrava;
};

// The message for a page name that is not valid.
QString InvalidPageNameMessage(const std::string& name);
