#pragma once
// What the analysis tools' dialogs share: the range row with "&All" and "&Markers", the
// prefill from the focused graph's selection each time the dialog is shown, the coloured
// expression boxes and the wait cursor around a calculation.
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "graphs/analysis/analysis_frame.h"
#include "shell/help_dialog.h"

class CDialogButton;
class CExpressionEdit;
class CExpressionFormater;
class QCheckBox;
class QGridLayout;
class QLineEdit;
class QWidget;

// The range of a tool: from (1164) and to (1165) edits, "&All" (1077) empties them and
// "&Markers" (1166) puts the marker texts in, enabled only while the graph selection
// offers markers. Usable on any dialog or page; the widgets belong to the parent.
class CAnalysisRange {
public:
    enum EControl : int { kAll = 1077, kFrom = 1164, kTo = 1165, kMarkers = 1166 };

    explicit CAnalysisRange(QWidget& parent);

    // Label, from, "&to", to, "&All", "&Markers" on one row of the grid.
    void AddToGrid(QGridLayout& grid, int row);

    std::string FromText() const;
    std::string ToText() const;
    void SetTexts(const std::string& from, const std::string& to);

    // The prefill's share: "&Markers" disabled, then, when a graph answered, enabled with
    // the marker texts it offers, which the range takes (empty: the full range).
    void Prefill(const SAnalysisSelection* selection);

private:
    QLineEdit* m_from;
    QLineEdit* m_to;
    CDialogButton* m_all;
    CDialogButton* m_markers;
    std::string m_markerFrom;
    std::string m_markerTo;
};

// The base of the tools' dialogs. The derived dialog builds its controls, calls
// FinishLayout, fills its fields from the selection in FillFromSelection and calculates
// in accept(), closing in every outcome.
class CAnalysisDialog : public CHelpDialog {
    Q_OBJECT

public:
    ~CAnalysisDialog() override;
    CAnalysisRange& Range() { return m_range; }

    // The document and the main frame's results bar as they are now.
    static SAnalysisHost CurrentHost();

protected:
    // The dialog is named `name` and keeps its number id.
    CAnalysisDialog(int id, const char* name, const QString& caption, const QString& helpKey,
                    QWidget* parent);

    // A single-line expression box coloured by the dialog's formatter.
    CExpressionEdit* AddExpressionBox(int id, const char* name);
    // A plain edit box.
    QLineEdit* AddEdit(int id, const char* name);
    QCheckBox* AddCheckBox(int id, const char* name, const QString& text);
    // The grid the controls go in, put above the OK and Cancel row.
    QGridLayout& Grid() { return *m_grid; }

    // Frame step 2, each time the dialog is shown.
    void showEvent(QShowEvent* event) override;
    // The tool's share of the prefill: its expressions and output names from the selection.
    virtual void FillFromSelection(const SAnalysisSelection& selection) = 0;
    // Called by the prefill before it asks for the selection (the FFT's lists).
    virtual void BeforePrefill() {}

    // Runs the calculation under the wait cursor, then closes the dialog.
    template <class Calculation> void CalculateAndClose(Calculation&& calculate) {
        RunWithWaitCursor([&] { calculate(CurrentHost()); });
        QDialog::accept();
    }

private:
    void RunWithWaitCursor(const std::function<void()>& work);

    std::unique_ptr<CExpressionFormater> m_formater;
    QGridLayout* m_grid;
    CAnalysisRange m_range;
};
