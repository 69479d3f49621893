#pragma once
#include <string>

#include "shell/controls/data_grid.h"

// The comparison of the alarm table's sort: negative when the first cell sorts first,
// positive when the second does, 0 when equal. Numbers: the larger first (newest time
// first). Status words rank Active, Reset, Acked, Inactive. Other texts are priorities:
// direction 1 puts the lower code first, any other direction the higher one.
int AlarmSortEvaluate(const SGridCell* first, const SGridCell* second, int direction);

// The table of the alarm summary: every alarm of one connection (Log alarms excepted)
// with its status, texts and times, coloured by priority and blinking while
// unacknowledged, sorted by status, then priority and time. It works on copies of the
// connection's list and never holds a model lock while it fills rows. GUI thread only.
class CAlarmSummaryGrid : public CDataGrid {
    Q_OBJECT

public:
    static constexpr int kColumns = 8;
    static constexpr const char* kExportHeader =
        "Name\tCondition\tResetCondition\tDescription\tPriority\tAlarmSound\tEnabled\n";

    explicit CAlarmSummaryGrid(QWidget* parent = nullptr);

    void OnSetup() override;
    // Headings sort nothing here.
    void OnTopHeadingClick(int column, int row, bool buttonDown) override;
    // Flips the blink, reads the connection's alarms into the rows and sorts them.
    void Refresh();
    // Ask for a file with the system's dialog, then write (or read) the table; a
    // cancelled dialog does nothing.
    void ExportTable();
    void ImportTable();
    // The tab-delimited transfer to and from a named file.
    void ExportTo(const std::string& path);
    void ImportFrom(const std::string& path);

    // The blink shared by every alarm table of the process.
    static bool BlinkOn();

    std::string m_strConnectionName;
    // 0: by priority, then time; 1: by time, then priority.
    int m_nSortMode = 0;

private:
    void SortRows();
};
