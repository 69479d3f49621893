#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell/controls/data_grid.h"
#include "shell/help_dialog.h"

class CDialogButton;
class CTrace;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The capture dialog's table: per trace its Y expression, whether to capture it (ticked
// to start with) and the virtual channel to write, suggested from the graph's title and
// the expression. A name that a channel of "V" already has shows in dark red.
class CGraphCaptureGrid : public CDataGrid {
    Q_OBJECT

public:
    static constexpr int kTraceColumn = 0;
    static constexpr int kCaptureColumn = 1;
    static constexpr int kNameColumn = 2;
    static constexpr uint32_t kExistingColor = 200; // dark red

    explicit CGraphCaptureGrid(QWidget* parent = nullptr);

    void OnSetup() override;
    bool OnEditFinish(int column, int row, const std::string& text, bool cancelled) override;

    // One row per trace, in order.
    void Fill(const std::vector<CTrace*>& traces, const std::string& title);
    // Ticks (1) or clears (0) every row's capture cell.
    void SetAllCaptured(bool captured);
    // The name cell's colour for that name.
    void ColorName(int row, const std::string& name);
};

// "Capture": which traces the graph copies into virtual channels, under which names, and
// whether a graph of the copies goes onto the page "Scratch" (the choice is kept for the
// next time). The dialog ends with 109 when that graph is wanted, else with 1 on OK.
class CGraphCaptureDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 26047,
        kXChannelName = 1010,
        kFrame = 1025,
        kCreateGraph = 1059,
        kSelectAll = 1115,
        kClearAll = 1116,
        kDisplay = 1118,
        kMarkers = 1119,
        kXLabel = 1121
    };

    static constexpr int kOk = 1;
    static constexpr int kOkCreateGraph = 109;

    explicit CGraphCaptureDlg(QWidget* parent = nullptr);

    // Set by the caller before the dialog runs.
    std::vector<CTrace*> m_traces; // the graph's, not copies
    std::string m_strTitle;
    int32_t m_nMode = 0;
    bool m_bMarkersAvailable = false;
    // Filled on OK: grid rows (ascending) and their channel names.
    std::vector<uint32_t> m_chosenRows;
    std::vector<std::string> m_chosenNames;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CGraphCaptureGrid* m_grid;
    QCheckBox* m_createGraph;
    QRadioButton* m_display;
    QRadioButton* m_markers;
    QLineEdit* m_xChannelName;
    bool m_filled = false;
};
