#pragma once
// The curve-fit tool's property sheet "Curve Fitting:" with its pages "Main:" and
// "Coefficients:" and the coefficient grid. The sheet keeps the tool's choices in a
// CCurveFitCalc, which the pages edit and which calculates once the sheet closed with OK.
#include <QWidget>

#include <memory>
#include <vector>

#include "graphs/analysis/curve_fit_calc.h"
#include "shell/controls/data_grid.h"
#include "shell/help_dialog.h"

class CAnalysisRange;
class CExpressionEdit;
class CExpressionFormater;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class CCurveFitPropSheet;

// The coefficient grid: one row per coefficient record; the name column cannot be edited.
class CCurveFitCoeffGrid : public CDataGrid {
    Q_OBJECT

public:
    explicit CCurveFitCoeffGrid(QWidget* parent = nullptr);
    void OnSetup() override;
    bool OnEditStart(int column, int row) override;

    void LoadCoefficients(const std::vector<CCurveFitCoefficient>& records);
    void SaveCoefficients(std::vector<CCurveFitCoefficient>& records);
};

// The Main page (107).
class CCurveFitProp : public QWidget {
    Q_OBJECT

public:
    enum EControl : int {
        kPage = 107,
        kFunction = 1054,
        kY = 1056,
        kBreakout = 1060,
        kX = 1132,
        kOrder = 1167,
        kResiduals = 1178,
        kGoodness = 1180,
        kNeither = 1184,
        kOrderLabel = 1185,
        kCoefficients = 1187,
        kCurve = 1188,
        kCreateGraph = 1189,
        kAddToGraph = 1190,
        kMerit = 1201,
        kMethod = 1202
    };

    explicit CCurveFitProp(CCurveFitPropSheet& sheet);
    ~CCurveFitProp() override;

    // The page's members into the controls, and back. Taking them back checks the order:
    // outside 2 to 20 the range message is shown and the answer is false (the member keeps
    // what was read, and the coefficients follow it).
    void ToControls();
    bool FromControls();
    // The page becomes the visible one: the graph choice from the settings again, the list
    // filled, the members into the controls.
    void OnShowPage();
    // The records of the chosen model (nothing for a function text no entry matches).
    void ResetCoefficients();

    CAnalysisRange& Range() { return *m_range; }

private:
    void OnFunctionChanged();
    void OnOrderEdited();
    void OnGraphChoice(int choice);
    void UpdateEnabling();
    bool ShowRangeMessage(const QString& text);

    CCurveFitPropSheet& m_sheet;
    std::unique_ptr<CExpressionFormater> m_formater;
    std::unique_ptr<CAnalysisRange> m_range;
    QComboBox* m_function;
    QLineEdit* m_order;
    CExpressionEdit* m_y;
    CExpressionEdit* m_x;
    QLineEdit* m_coefficients;
    QLineEdit* m_curve;
    QLineEdit* m_residuals;
    QLineEdit* m_goodness;
    QComboBox* m_merit;
    QComboBox* m_method;
    QCheckBox* m_breakout;
    QRadioButton* m_createGraph;
    QRadioButton* m_addToGraph;
    QRadioButton* m_neither;
    QButtonGroup* m_graphButtons;
    bool m_filling = false;
};

// The Coefficients page (26059).
class CCurveFitCoeffProp : public QWidget {
    Q_OBJECT

public:
    enum EControl : int { kPage = 26059, kWeights = 1056, kFrame = 1152, kFunction = 1186 };

    explicit CCurveFitCoeffProp(CCurveFitPropSheet& sheet);
    ~CCurveFitCoeffProp() override;

    void OnShowPage();
    void FromControls();

private:
    CCurveFitPropSheet& m_sheet;
    std::unique_ptr<CExpressionFormater> m_formater;
    CExpressionEdit* m_weights;
    QLabel* m_function;
    CCurveFitCoeffGrid* m_grid;
};

class CCurveFitPropSheet : public CHelpPropertySheet {
    Q_OBJECT

public:
    explicit CCurveFitPropSheet(QWidget* parent = nullptr);
    ~CCurveFitPropSheet() override;

    CCurveFitCalc& Calc() { return m_calc; }

    void accept() override;
    void done(int result) override;
    // Runs the fit with its status window and delivers the results, under the wait cursor.
    void Calculate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnPageChanged(int index);
    bool LeavePage(int index);

    CCurveFitCalc m_calc;
    CCurveFitProp* m_main;
    CCurveFitCoeffProp* m_coefficients;
    int m_page = 0;
    bool m_switching = false;
};

// The curve-fit command: the sheet, modally, then the calculation when it closed with OK.
void RunCurveFitTool();
