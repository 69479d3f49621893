#pragma once
#include <string>

#include "shell/frame_view.h"

class CAlarmSummaryGrid;
class CDialogButton;
class QRadioButton;
class QTimer;

// The main frame's alarm summary (view kind 9) of one connection: the blinking table of
// its alarms with buttons to add one, set the log file, acknowledge all, choose the sort,
// close, and export or import the alarms as tab-delimited text. Adding, the log file and
// the transfer are for the development layout; adding and the log file only for the
// Local connection. GUI thread only.
class CAlarmGridView : public CFrameView {
    Q_OBJECT

public:
    static constexpr int kViewKind = 9;
    static constexpr int kRefreshTimer = 133, kRefreshPeriod = 500;
    enum EControl : int {
        kViewId = 26102,
        kGridPlace = 1025,
        kAdd = 1026,
        kSetLogging = 1136,
        kAckAll = 1439,
        kSortTime = 1442,
        kSortPriority = 1443,
        kClose = 1135,
        kExport = 1030,
        kImport = 1032
    };

    explicit CAlarmGridView(QWidget* parent = nullptr);
    ~CAlarmGridView() override;

    void SetUpView() override;
    void LoadView() override;
    // Stops the refresh and keeps the sort choice as "AlarmSort".
    bool CanLeaveView() override;
    void ResumeView() override;

    // One tick of the refresh timer (tests call it to step the view).
    void OnTimer();
    void RunCommand(int id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceGrid();
    // The controls from the settings: the runtime layout's hidden buttons and the sort.
    void FillControls();
    // Runs the log settings dialog of the named connection's alarm list.
    static void EditLogSettings(const std::string& connection);

    QWidget* m_placeholder = nullptr;
    CAlarmSummaryGrid* m_grid = nullptr;
    CDialogButton* m_buttons[6] = {};
    QRadioButton* m_sortTime = nullptr;
    QRadioButton* m_sortPriority = nullptr;
    QTimer* m_timer = nullptr;
};
