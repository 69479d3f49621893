#pragma once
#include <QString>
#include <QStringList>

#include "shell/help_dialog.h"

class QListWidget;

// "Page Select": the caller's page names in a list, the first one selected; after OK the
// selected name.
class CPageSelectDlg : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr const char* kHelpTopic = "PageSelect";
    enum EControl : int { kDialogId = 160, kList = 1155 };

    explicit CPageSelectDlg(QWidget* parent = nullptr);

    int exec() override;
    void accept() override;

    QStringList m_names;
    QString m_strSelected;

private:
    QListWidget* m_list;
};
