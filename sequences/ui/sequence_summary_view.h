#pragma once
#include <string>

#include "shell/controls/grid_table.h"
#include "shell/frame_view.h"

class CConnection;
class CDialogButton;
class CSummaryGrid;
class QLabel;
class QTimer;

// The main frame's view of one connection's sequences (view kind 15): each sequence's
// name and status, refreshed every second, with buttons that add, duplicate, rename and
// delete sequences (the Local connection only) and begin and end them. A double click on
// a row opens that sequence. Controls are named after their ids. GUI thread only.
class CSequenceSummaryView : public CFrameView {
    Q_OBJECT

public:
    static constexpr int kViewKind = 15;
    static constexpr int kRefreshTimer = 143, kRefreshPeriod = 1000;
    // Controls.
    static constexpr int kTitle = 1627, kGridPlace = 1025, kAdd = 1026, kDuplicate = 1613, kRename = 1610,
                         kDelete = 1027, kBegin = 1075, kEnd = 1076;
    // Status texts beginning with "Stop" show in the first colour, others in the second.
    static constexpr uint32_t kStoppedColor = GridRgb(170, 0, 0), kRunningColor = GridRgb(0, 130, 0);

    explicit CSequenceSummaryView(QWidget* parent = nullptr);
    ~CSequenceSummaryView() override;

    // Once: the summary grid takes the place of frame 1025.
    void SetUpView() override;
    // Shows the connection the frame names (m_first).
    void LoadView() override;
    void StopRefreshTimer() override;
    // Shown again for the same connection: the refresh runs on.
    void ResumeView() override;

    // Prepares the view for m_strConnectionName: the grid, the title, the buttons the
    // connection allows, the rows, and the refresh timer (not when the connection is
    // missing).
    void LoadSummary();
    // Reads the names and statuses of the connection's sequences into the rows; leaves
    // the rows as they are when the connection is missing.
    void UpdateSummary();
    // Carries out a button's command on the current row's sequence.
    void RunCommand(int id);
    // The name in column 0 of the grid's current row ("" without a current row).
    std::string SelectedSequence() const;

    CSummaryGrid* Grid() const { return m_grid; }
    bool IsRefreshing() const;

    std::string m_strConnectionName;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The grid fills the width and the height below its top edge.
    void PlaceGrid();

    QLabel* m_title = nullptr;
    QWidget* m_placeholder = nullptr;
    CSummaryGrid* m_grid = nullptr;
    CDialogButton* m_buttons[6] = {};
    QTimer* m_timer = nullptr;
};
