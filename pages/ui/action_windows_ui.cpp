// The windows side of the click actions: the "New Value" prompt, the "Expression" dialog
// and the "Configure Brennick IDs" dialog, each modal without a parent, installed for the
// runtime when the windows library loads.
#include "devices/ui/brennick_ids_dlg.h"
#include "devices/ui/expression_dlg.h"
#include "pages/action_windows.h"
#include "shell/new_value_dlg.h"

namespace {

class CActionWindowsUi : public CActionWindows {
public:
    bool RunNewValue(const std::string& prompt, std::string& value, const std::string& minimum,
                     const std::string& maximum) override {
        CNewValueDlg dialog;
        dialog.SetPromptText(QString::fromStdString(prompt));
        dialog.SetValueText(QString::fromStdString(value));
        dialog.SetRange(QString::fromStdString(minimum), QString::fromStdString(maximum));
        if (dialog.exec() != QDialog::Accepted) return false;
        value = dialog.Value().toStdString();
        return true;
    }

    bool RunExpression(const std::string& prompt, std::string& expression) override {
        CExpressionDlg dialog;
        dialog.m_strPrompt = QString::fromStdString(prompt);
        dialog.m_strExpression = QString::fromStdString(expression);
        if (dialog.exec() != QDialog::Accepted) return false;
        expression = dialog.m_strExpression.toStdString();
        return true;
    }

    void RunBrennickIDs() override {
        CBrennickIDsDlg dialog;
        dialog.exec();
    }
};

// Installed once and kept for the life of the process.
const bool g_installed = [] {
    static auto* windows = new CActionWindowsUi;
    SetActionWindows(windows);
    return true;
}();

} // namespace
