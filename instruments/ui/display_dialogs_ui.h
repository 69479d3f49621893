#pragma once
// The properties dialogs of the compass ("Compass Component Settings"), the dual compass
// ("Dual Compass Component Settings"), the pie chart and percent bar ("Pie Chart
// Component", with its sections grid) and the spectrum display ("Spectrum Component", with
// its bar expression grid). Control ids are the widgets' object names. Each edits the
// data it was given and writes it back only on OK.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "instruments/display_dialogs.h"
#include "shell/controls/expression_cell_grid.h"
#include "shell/help_dialog.h"

class CColorButton;
class CExpressionEdit;
class CExpressionFormater;
class QButtonGroup;
class QCheckBox;
class QLineEdit;

// The pie chart's sections: expression, text and colour (a colour cell) per row.
class CPieChartSectionsGrid : public CExpressionCellGrid {
    Q_OBJECT

public:
    enum EColumn { kExpression, kText, kColor, kColumnCount };
    explicit CPieChartSectionsGrid(QWidget* parent = nullptr);

    void OnSetup() override;
    void Load(const std::vector<SPieSectionRow>& sections);
    // The rows in order; a row whose expression or text is empty is dropped; the colour is
    // the cell's number truncated.
    std::vector<SPieSectionRow> Save();

private:
    CColorCellType m_colorCells;
};

// The spectrum's bar expressions: one column, rows numbered from 0 in the side heading.
class CSpectrumBarGrid : public CExpressionCellGrid {
    Q_OBJECT

public:
    explicit CSpectrumBarGrid(QWidget* parent = nullptr);

    void OnSetup() override;
    // n rows (none when n is not above 0), and the expression list cut or grown to n.
    void SetRowCount(int n);
    // Each row's text back into the same entry of the list.
    void Save();
    // The side headings keep their numbers.
    void UpdateRowHighlight() override {}

    std::vector<std::string> m_expressions;
};

class CPieChartDialog : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 26128,
        kCaption = 1012,
        kSpeedKey = 1024,
        kGrid = 1025,
        kAdd = 1026,
        kRemove = 1027,
        kBackground = 1042,
        kCellEditor = 1056,
        kStartOrWidth = 1078,
        kSpareEditor = 1131,
        kLegendMargin = 1227,
        kPercentPrecision = 1228,
        kTransparent = 1229,
        kShowPercent = 1230,
        kShowValue = 1231,
        kValuePrecision = 1232,
        kOuterMargin = 1475,
        kStartLabel = 1588,
        kTitleMargin = 1589
    };

    CPieChartDialog(SPieChartDialog& data, QWidget* parent = nullptr);
    ~CPieChartDialog() override;

public slots:
    void accept() override;

private:
    SPieChartDialog& m_data;
    std::unique_ptr<CExpressionFormater> m_formater;
    CPieChartSectionsGrid* m_grid;
    CExpressionEdit* m_cellEditor;
    CExpressionEdit* m_spareEditor;
    QLineEdit* m_caption;
    QLineEdit* m_titleMargin;
    QLineEdit* m_outerMargin;
    QLineEdit* m_startOrWidth;
    QLineEdit* m_legendMargin;
    QCheckBox* m_showPercent;
    QLineEdit* m_percentPrecision;
    QCheckBox* m_showValue;
    QLineEdit* m_valuePrecision;
    QCheckBox* m_transparent;
    CColorButton* m_background;
    QLineEdit* m_speedKey;
};

class CSpectrumDialog : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 26109,
        kSpeedKey = 1024,
        kGrid = 1025,
        kBackground = 1042,
        kCellEditor = 1056,
        kBarWidth = 1078,
        kSpareEditor = 1131,
        kSpacing = 1146,
        kArray = 1159,
        kMin = 1224,
        kMax = 1226,
        kTransparent = 1229,
        kModeArray = 1508,
        kModeList = 1509,
        kBarCount = 1510,
        kBarColor = 1511,
        kPeakColor = 1512,
        kShowPeak = 1513
    };

    CSpectrumDialog(SSpectrumDialog& data, QWidget* parent = nullptr);
    ~CSpectrumDialog() override;

public slots:
    void accept() override;

private:
    // Reads the widgets into the data; false (and nothing taken) when a number edit does
    // not hold a number.
    bool SaveData();
    // Shows the data, and enables the controls of its mode.
    void FillData();
    void BarCountLeft();

    SSpectrumDialog& m_data;
    SSpectrumDialog m_work; // what the dialog holds between fills
    std::unique_ptr<CExpressionFormater> m_formater;
    QButtonGroup* m_mode;
    CExpressionEdit* m_array;
    QLineEdit* m_barCount;
    CSpectrumBarGrid* m_grid;
    CExpressionEdit* m_cellEditor;
    CExpressionEdit* m_spareEditor;
    QLineEdit* m_barWidth;
    QLineEdit* m_spacing;
    CColorButton* m_barColor;
    QLineEdit* m_min;
    QLineEdit* m_max;
    QCheckBox* m_showPeak;
    CColorButton* m_peakColor;
    QCheckBox* m_transparent;
    CColorButton* m_background;
    QLineEdit* m_speedKey;
};

// The compass and dual compass dialogs: their fields laid out from one table each.
class CCompassDialog;
class CDualCompassDialog;

class CDisplayDialogsUi : public CDisplayInstrumentDialogs {
public:
    explicit CDisplayDialogsUi(QWidget* owner = nullptr) : m_owner(owner) {}

    bool RunCompass(SCompassDialog& data) override;
    bool RunDualCompass(SDualCompassDialog& data) override;
    bool RunPieChart(SPieChartDialog& data) override;
    bool RunSpectrum(SSpectrumDialog& data) override;

private:
    QPointer<QWidget> m_owner;
};

// Makes these the dialogs the compasses, charts and spectrum open, over the window given
// (null removes them).
void InstallDisplayInstrumentDialogs(QWidget* owner);

// The compass dialogs, for tests that drive them: the dialog made for the data (not yet
// shown); OK writes the fields back into the data.
std::unique_ptr<CHelpDialog> MakeCompassDialog(SCompassDialog& data, QWidget* parent = nullptr);
std::unique_ptr<CHelpDialog> MakeDualCompassDialog(SDualCompassDialog& data, QWidget* parent = nullptr);
