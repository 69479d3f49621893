#pragma once
#include <QString>

#include "shell/help_dialog.h"

class QLineEdit;

// "New User Component": the name and the category under which the selected component is
// saved as a user component. The caller sets both texts before exec and reads them after OK.
class CNewUserComponentDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int { kDialogId = 302, kName = 1061, kCategory = 1062 };

    explicit CNewUserComponentDlg(QWidget* parent = nullptr);

    int exec() override;
    void accept() override;

    QString m_strName;
    QString m_strCategory;

private:
    QLineEdit* m_name;
    QLineEdit* m_category;
};
