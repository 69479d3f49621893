#pragma once
#include <string>

#include "logging/logging_windows.h"
#include "shell/summary_view.h"

// The main frame's view of one connection's logging sets (CLoggingSummaryView, kind 19)
// or export sets (CExportSummaryView, kind 18), on template 26144: each set's name and
// state, refreshed every second, with buttons that add, duplicate, rename and delete sets
// (the Local connection only) and begin and end them. A double click on a row opens that
// set's view. Controls have readable names and keep their ids. GUI thread only.
class CSetSummaryView : public CSummaryView {
    Q_OBJECT

public:
    ~CSetSummaryView() override;

    // Shows the connection the frame names (m_first).
    void LoadView() override;

    // Prepares the view for m_strConnectionName: the grid, the title, the buttons the
    // connection allows, the rows and the refresh timer (none when the connection is
    // missing).
    void ShowConnection();
    // Reads the names and states of the connection's sets into the rows; leaves the rows
    // as they are when the connection is missing.
    void Refresh();
    // Carries out a button's command on the current row's set.
    void RunCommand(int id) override;
    // The name in column 0 of the grid's current row ("" without a current row).
    std::string SelectedSet() const;

protected:
    explicit CSetSummaryView(CLoggingWindows::EKind kind, QWidget* parent);
    void OnRefreshTimer() override;

private:
    CLoggingWindows::EKind m_kind;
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
