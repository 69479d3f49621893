#pragma once
#include <memory>

#include "components/colors.h"
#include "shell/help_dialog.h"

class CColorsGrid;
class CExpressionEdit;
class CExpressionFormater;

// "MultiColor Picker:": edits a colour table, the expression that drives it ("Color
// &based on:") and its threshold list in a colours grid with "&Add" and "D&elete". The
// caller copies its table into m_colors before running the dialog and copies it back after
// OK; the grid works on a copy of the list, so Cancel leaves m_colors as it was.
class CMultiColorPickerDlg : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 26052;
    enum EControl : int { kColors = 1025, kExpression = 1056, kDelete = 1128, kAdd = 1129, kBasedOn = 1133 };
    explicit CMultiColorPickerDlg(QWidget* parent = nullptr);
    ~CMultiColorPickerDlg() override;

    CMultiColors m_colors;


public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The table into the controls (when first shown), the controls into the table (OK).
    void LoadControls();
    void SaveControls();

    std::unique_ptr<CExpressionFormater> m_formater; // before the box that uses it
    CExpressionEdit* m_expression;
    CColorsGrid* m_grid;
    bool m_bLoaded = false;
};
