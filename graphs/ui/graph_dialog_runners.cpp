// The graph's dialogs, put in for the graph's commands when the windows library loads.
#include <QApplication>

#include "channels/ui/channels_dlg.h"
#include "graphs/graph_dialogs.h"
#include "graphs/ui/graph_capture_dlg.h"
#include "graphs/ui/graph_prop_sheet.h"
#include "graphs/ui/quick_add_trace_dlg.h"

namespace {

// The parentheses at the end call the lambda while this file's static objects are initialized, so
// the runners are installed without any code having to call a function here.
const bool kRunnersInstalled = [] {
    InstallGraphPropSheet();
    // The answers carry the suggestions in and the user's entries out. On a cancel the false comes
    // back before anything is written, so the caller's values stay.
    SetQuickAddTraceRunner([](SQuickAddTrace& answers) {
        CQuickAddTraceDlg dialog(QApplication::activeWindow());
        dialog.m_axisNames = answers.offeredAxes;
        dialog.m_strXExpression = answers.xExpression;
        if (dialog.exec() != QDialog::Accepted) return false;
        answers.yExpression = dialog.m_strYExpression;
        answers.xExpression = dialog.m_strXExpression;
        answers.axisName = dialog.m_strAxisName;
        return true;
    });
    SetGraphCaptureRunner([](SGraphCapture& capture) {
        CGraphCaptureDlg dialog(QApplication::activeWindow());
        dialog.m_traces = capture.traces;
        dialog.m_strTitle = capture.title;
        dialog.m_nMode = capture.mode;
        dialog.m_bMarkersAvailable = capture.markersAvailable;
        // The result code goes back unchanged instead of as a bool, because 1 and 109 both mean OK
        // and only the code tells whether a graph of the copies is wanted.
        const int result = dialog.exec();
        capture.chosenRows = dialog.m_chosenRows;
        capture.chosenNames = dialog.m_chosenNames;
        return result;
    });
    SetChannelChoiceRunner([](const std::vector<std::string>& names, std::vector<std::string>& chosen) {
        CChannelsDlg dialog(QApplication::activeWindow());
        dialog.m_inputNames = names;
        dialog.m_selectedNames = chosen;
        if (dialog.exec() != QDialog::Accepted) return false;
        chosen = dialog.m_selectedNames;
        return true;
    });
    return true;
}();

} // namespace
