#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "shell/help_dialog.h"

class CComponent;
class QCheckBox;
class QLineEdit;

// "Find and Replace (inside Components)": a text to find, its replacement and whether the
// case must match, for the names and expressions inside the selected components.
class CFindReplaceComponentsDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int { kDialogId = 28200 };

    explicit CFindReplaceComponentsDlg(QWidget* parent = nullptr);

    // Runs the dialog; after OK with a text to find, replaces it in every component.
    static void Run(const std::vector<CComponent*>& components, QWidget* parent);

    QString m_strFind;
    QString m_strReplace;
    int32_t m_bMatchCase = 0;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_find;
    QLineEdit* m_replace;
    QCheckBox* m_matchCase;
};
