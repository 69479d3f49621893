/*
 * Maps a command number to one of the analysis dialogs, builds it without a parent and runs it
 * modally until it closes.
 */
#include "graphs/ui/analysis_tools.h"

#include <memory>

#include "graphs/ui/analysis_tool_dialogs.h"
#include "graphs/ui/curve_fit_sheet.h"

void RunAnalysisTool(int command) {
    std::unique_ptr<QDialog> dialog;
    switch (command) {
    case 33038:
        dialog = std::make_unique<CGenStatsDlg>();
        break;
    // Leaves here because dialog is still empty, and the shared exec call below would go through a
    // null pointer.
    case 33039: return RunCurveFitTool();
    case 33040:
        dialog = std::make_unique<CInterpolateDlg>();
        break;
    case 33041:
        dialog = std::make_unique<CConvCorrDlg>(false);
        break;
    case 33042:
        dialog = std::make_unique<CConvCorrDlg>(true);
        break;
    case 33043:
        dialog = std::make_unique<CFFTDlg>();
        break;
    case 33044:
        dialog = std::make_unique<CHistogramDlg>();
        break;
    case 33045:
        dialog = std::make_unique<CPercentileDlg>();
        break;
    default:
        return;
    }
    dialog->exec();
}
