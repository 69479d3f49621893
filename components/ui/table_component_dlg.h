#pragma once
// The table component's "Table Component" dialog with its grid of columns, and the tree
// list's "TreeList Properties" dialog; both are installed as the components' dialogs.
#include <memory>
#include <string>

#include "components/table_component.h"
#include "components/tree_list_component.h"
#include "shell/controls/expression_cell_grid.h"
#include "shell/help_dialog.h"

class CColorButton;
class CExpressionEdit;
class CExpressionFormater;
class CSequenceFormater;
class QCheckBox;
class QFontComboBox;
class QLineEdit;
class QSpinBox;

// One row per column: expression, title, width, precision, alignment (a drop list) and
// the two colours (colour cells). Expressions are edited in place in the dialog's
// expression box. Rows with an empty expression are dropped when the grid is read back.
class CTableColumnsGrid : public CExpressionCellGrid {
    Q_OBJECT

public:
    enum EColumn { kExpression, kTitle, kWidth, kPrecision, kAlign, kTextColor, kBackColor, kColumnCount };

    explicit CTableColumnsGrid(QWidget* parent = nullptr);

    void OnSetup() override;

    // One row per column of the arrays.
    void Fill(const STableColumns& columns);
    // The rows back as arrays: widths and precisions truncated to 16 bits, "Right" 2,
    // "Center" 1, anything else 0.
    STableColumns Read();

private:
    CColorCellType m_colorCells;
};

class CTableComponentDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kSpeedKey = 1024,
        kColumns = 1025,
        kAdd = 1026,
        kRemove = 1027,
        kMoveUp = 1028,
        kMoveDown = 1029,
        kFontSize = 1030,
        kTitleBack = 1043,
        kFont = 1047,
        kCellEditor = 1056,
        kRowHeight = 1643,
        kShowGrid = 1644,
        kGridColor = 1645,
        kTitles = 1646,
        kTitleFore = 1647,
        kEllipsis = 1648
    };

    CTableComponentDlg(STableSheet& sheet, QWidget* parent = nullptr);
    ~CTableComponentDlg() override;

public slots:
    void accept() override;

private:
    STableSheet& m_sheet;
    std::unique_ptr<CExpressionFormater> m_formater;
    CTableColumnsGrid* m_grid;
    CExpressionEdit* m_cellEditor;
    QSpinBox* m_rowHeight;
    QCheckBox* m_showGrid;
    CColorButton* m_gridColor;
    QFontComboBox* m_font;
    QSpinBox* m_fontSize;
    QCheckBox* m_ellipsis;
    QCheckBox* m_titles;
    CColorButton* m_titleFore;
    CColorButton* m_titleBack;
    QLineEdit* m_speedKey;
};

class CTreeListPropertiesDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int { kScript = 1057, kName = 1061 };

    CTreeListPropertiesDlg(std::string& name, std::string& script, QWidget* parent = nullptr);
    ~CTreeListPropertiesDlg() override;

public slots:
    void accept() override;

private:
    std::string& m_name;
    std::string& m_script;
    std::unique_ptr<CSequenceFormater> m_formater;
    QLineEdit* m_nameEdit;
    CExpressionEdit* m_scriptEdit;
};

// Makes these the dialogs the table and tree list components open, over the window given.
void InstallTableDialogs(QWidget* owner);
