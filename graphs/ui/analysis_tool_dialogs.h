#pragma once
// The dialogs of six analysis tools: general statistics, percentile, histogram, FFT,
// interpolation, and convolution or correlation. Each is modal, fills itself from the
// focused graph's selection when shown, keeps its choices in "DialogSettings", and on OK
// runs its calculation (graphs/analysis/) and closes, whatever the outcome.
#include "graphs/analysis/conv_corr_calc.h"
#include "graphs/analysis/fft_calc.h"
#include "graphs/analysis/gen_stats_calc.h"
#include "graphs/analysis/histogram_calc.h"
#include "graphs/analysis/interpolate_calc.h"
#include "graphs/analysis/percentile_calc.h"
#include "graphs/ui/analysis_dialog.h"

class QListWidget;
class QRadioButton;

// "General Statistics:" (26054): an expression and a range.
class CGenStatsDlg : public CAnalysisDialog {
    Q_OBJECT

public:
    enum EControl : int { kDialog = 26054, kExpression = 1056 };

    explicit CGenStatsDlg(QWidget* parent = nullptr);
    CGenStatsCalc m_calc;
    void accept() override;

protected:
    void FillFromSelection(const SAnalysisSelection& selection) override;

private:
    CExpressionEdit* m_expression;
};

// "Percentiles:" (26055): an expression, a range, the values (1163) and percentile (1162)
// channel names and "&Create Graph?".
class CPercentileDlg : public CAnalysisDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 26055,
        kExpression = 1056,
        kCreateGraph = 1059,
        kPercentile = 1162,
        kValues = 1163
    };

    explicit CPercentileDlg(QWidget* parent = nullptr);
    CPercentileCalc m_calc;
    void accept() override;

protected:
    void FillFromSelection(const SAnalysisSelection& selection) override;

private:
    CExpressionEdit* m_expression;
    QLineEdit* m_values;
    QLineEdit* m_percentile;
    QCheckBox* m_createGraph;
};

// "Histogram:" (180): the data expression, a range, the bins from an expression (radio
// 1171, box 1057) or manual (radio 1170: start 1167, end 1168, size 1169, enabled only
// then), the histogram (1010) and bins (1011) channel names and "&Create Graph?".
class CHistogramDlg : public CAnalysisDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 180,
        kHistogramName = 1010,
        kBinsName = 1011,
        kExpression = 1056,
        kBins = 1057,
        kCreateGraph = 1059,
        kStart = 1167,
        kEnd = 1168,
        kSize = 1169,
        kManual = 1170,
        kByExpression = 1171
    };

    explicit CHistogramDlg(QWidget* parent = nullptr);
    CHistogramCalc m_calc;
    void accept() override;

protected:
    void FillFromSelection(const SAnalysisSelection& selection) override;

private:
    // The controls' texts into the calculation's fields, and back (which also sets the
    // radios and what is enabled).
    void TakeTexts();
    void PutTexts();

    CExpressionEdit* m_expression;
    QRadioButton* m_byExpression;
    CExpressionEdit* m_bins;
    QRadioButton* m_manual;
    QLineEdit* m_start;
    QLineEdit* m_end;
    QLineEdit* m_size;
    QLineEdit* m_histogramName;
    QLineEdit* m_binsName;
    QCheckBox* m_createGraph;
};

// "FFT:" (26058): an expression, a range, the sorted type (1182) and window (1181) lists,
// the output channel (1010) and "&Create Graph? ". The saved choices are selected only
// when a graph filled the dialog.
class CFFTDlg : public CAnalysisDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 26058,
        kOutput = 1010,
        kExpression = 1056,
        kCreateGraph = 1059,
        kWindows = 1181,
        kTypes = 1182
    };

    explicit CFFTDlg(QWidget* parent = nullptr);
    CFFTCalc m_calc;
    void accept() override;

protected:
    void BeforePrefill() override;
    void FillFromSelection(const SAnalysisSelection& selection) override;

private:
    CExpressionEdit* m_expression;
    QListWidget* m_types;
    QListWidget* m_windows;
    QLineEdit* m_output;
    QCheckBox* m_createGraph;
};

// "Interpolation:" (26056): Y (1056) and X (1132) expressions, a range, "&Poly Fit" (1174)
// or "Rational &Fit" (1175), the positions (1058), the interpolated Y (1176) and X values
// (1177) channel names and "&Create Graph?".
class CInterpolateDlg : public CAnalysisDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 26056,
        kY = 1056,
        kPositions = 1058,
        kCreateGraph = 1059,
        kX = 1132,
        kPoly = 1174,
        kRational = 1175,
        kYName = 1176,
        kXName = 1177
    };

    explicit CInterpolateDlg(QWidget* parent = nullptr);
    CInterpolateCalc m_calc;
    void accept() override;

protected:
    void FillFromSelection(const SAnalysisSelection& selection) override;

private:
    CExpressionEdit* m_y;
    CExpressionEdit* m_x;
    QRadioButton* m_poly;
    QRadioButton* m_rational;
    CExpressionEdit* m_to;
    QLineEdit* m_yName;
    QLineEdit* m_xName;
    QCheckBox* m_createGraph;
};

// "Convolve:" or "Correlate:" (26057): two expressions (1056, 1178), each with a range
// (the first with "&All" and "&Markers", the second 1167 and 1168), "&Normal" (1179) or
// "&FFT" (1180), the output channel (1010) and "&Create Graph?  ".
class CConvCorrDlg : public CAnalysisDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 26057,
        kOutput = 1010,
        kFirst = 1056,
        kCreateGraph = 1059,
        kSecondFrom = 1167,
        kSecondTo = 1168,
        kSecond = 1178,
        kNormal = 1179,
        kFft = 1180
    };

    explicit CConvCorrDlg(bool correlate, QWidget* parent = nullptr);
    CConvCorrCalc m_calc;
    void accept() override;

protected:
    void FillFromSelection(const SAnalysisSelection& selection) override;

private:
    CExpressionEdit* m_first;
    CExpressionEdit* m_second;
    QLineEdit* m_secondFrom;
    QLineEdit* m_secondTo;
    QRadioButton* m_normal;
    QRadioButton* m_fft;
    QLineEdit* m_output;
    QCheckBox* m_createGraph;
};
