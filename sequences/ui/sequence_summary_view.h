#pragma once
#include <string>

#include "shell/summary_view.h"

class CConnection;

// The main frame's view of one connection's sequences (view kind 15): each sequence's
// name and status, refreshed every second, with buttons that add, duplicate, rename and
// delete sequences (the Local connection only) and begin and end them. A double click on
// a row opens that sequence. Controls have readable names and keep their ids. GUI thread
// only.
class CSequenceSummaryView : public CSummaryView {
    Q_OBJECT

public:
    static constexpr int kViewKind = 15;

    explicit CSequenceSummaryView(QWidget* parent = nullptr);
    ~CSequenceSummaryView() override;

    // Shows the connection the frame names (m_first).
    void LoadView() override;

    // Prepares the view for m_strConnectionName: the grid, the title, the buttons the
    // connection allows, the rows, and the refresh timer (not when the connection is
    // missing).
    void LoadSummary();
    // Reads the names and statuses of the connection's sequences into the rows; leaves
    // the rows as they are when the connection is missing.
    void UpdateSummary();
    // Carries out a button's command on the current row's sequence.
    void RunCommand(int id) override;
    // The name in column 0 of the grid's current row ("" without a current row).
    std::string SelectedSequence() const;

protected:
    void OnRefreshTimer() override;
};
