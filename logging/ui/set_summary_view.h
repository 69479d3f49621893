#pragma once
#include <string>

#include "logging/logging_windows.h"
#include "shell/controls/grid_table.h"
#include "shell/frame_view.h"

class CDialogButton;
class CSummaryGrid;
class QLabel;
class QTimer;

// The main frame's view of one connection's logging sets (CLoggingSummaryView, kind 19)
// or export sets (CExportSummaryView, kind 18), on template 26144: each set's name and
// state, refreshed every second, with buttons that add, duplicate, rename and delete sets
// (the Local connection only) and begin and end them. A double click on a row opens that
// set's view. Controls are named after their ids. GUI thread only.
class CSetSummaryView : public CFrameView {
    Q_OBJECT

public:
    static constexpr int kRefreshTimer = 143, kRefreshPeriod = 1000;
    // Controls.
    static constexpr int kTitle = 1627, kGridPlace = 1025, kAdd = 1026, kDuplicate = 1613, kRename = 1610,
                         kDelete = 1027, kBegin = 1075, kEnd = 1076;
    // State texts beginning with "Stop" show in the first colour, others in the second.
    static constexpr uint32_t kStoppedColor = GridRgb(170, 0, 0), kRunningColor = GridRgb(0, 130, 0);

    ~CSetSummaryView() override;

    // Once: the summary grid takes the place of frame 1025.
    void SetUpView() override;
    // Shows the connection the frame names (m_first).
    void LoadView() override;
    void StopRefreshTimer() override;
    // Shown again for the same connection: the refresh runs on.
    void ResumeView() override;

    // Prepares the view for m_strConnectionName: the grid, the title, the buttons the
    // connection allows, the rows and the refresh timer (none when the connection is
    // missing).
    void ShowConnection();
    // Reads the names and states of the connection's sets into the rows; leaves the rows
    // as they are when the connection is missing.
    void Refresh();
    // Carries out a button's command on the current row's set.
    void RunCommand(int id);
    // The name in column 0 of the grid's current row ("" without a current row).
    std::string SelectedSet() const;

    CSummaryGrid* Grid() const { return m_grid; }
    bool IsRefreshing() const;

    std::string m_strConnectionName;

protected:
    explicit CSetSummaryView(CLoggingWindows::EKind kind, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;

private:
    // The grid fills the width and the height below its top edge.
    void PlaceGrid();

    CLoggingWindows::EKind m_kind;
    QLabel* m_title = nullptr;
    QWidget* m_placeholder = nullptr;
    CSummaryGrid* m_grid = nullptr;
    CDialogButton* m_buttons[6] = {};
    QTimer* m_timer = nullptr;
};

class CLoggingSummaryView : public CSetSummaryView {
    Q_OBJECT

public:
    static constexpr int kViewKind = CLoggingWindows::kLoggingSummary;
    explicit CLoggingSummaryView(QWidget* parent = nullptr) : CSetSummaryView(CLoggingWindows::kLogging, parent) {}
};

class CExportSummaryView : public CSetSummaryView {
    Q_OBJECT

public:
    static constexpr int kViewKind = CLoggingWindows::kExportSummary;
    explicit CExportSummaryView(QWidget* parent = nullptr) : CSetSummaryView(CLoggingWindows::kExport, parent) {}
};
