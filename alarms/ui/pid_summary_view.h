#pragma once
#include <string>

#include "shell/summary_view.h"

// The main frame's view of one connection's PID loops (view kind 16): each loop's name and
// state, refreshed every second, with buttons that add, duplicate, rename and delete loops
// (the Local connection only) and begin and end them. A double click on a row opens that
// loop's view. GUI thread only.
class CPIDSummaryView : public CSummaryView {
    Q_OBJECT

public:
    static constexpr int kViewKind = 16;

    explicit CPIDSummaryView(QWidget* parent = nullptr);
    ~CPIDSummaryView() override;

    // Shows the connection the frame names (m_first).
    void LoadView() override;
    // Reads the names and states of the connection's loops into the rows; leaves the rows
    // as they are when the connection is missing.
    void Refresh();
    void RunCommand(int id) override;
    // The name in column 0 of the grid's current row ("" without a current row).
    std::string SelectedLoop() const;

protected:
    void OnRefreshTimer() override { Refresh(); }
};
