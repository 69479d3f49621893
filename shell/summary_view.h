#pragma once
#include <string>
#include <vector>

#include "shell/controls/grid_table.h"
#include "shell/frame_view.h"

class CDialogButton;
class CSummaryGrid;
class QLabel;
class QTimer;

// What the summary views of one connection's objects share (template 26144): a title,
// six buttons (add, duplicate, rename and delete, begin and end), the summary grid in the
// place of frame 1025 and a refresh timer of one second. Subclasses fill the rows and
// carry out the buttons' commands. Controls have readable names and keep their ids. GUI
// thread only.
class CSummaryView : public CFrameView {
    Q_OBJECT

public:
    static constexpr int kViewId = 26144;
    static constexpr int kRefreshTimer = 143, kRefreshPeriod = 1000;
    // Controls.
    static constexpr int kTitle = 1627, kGridPlace = 1025, kAdd = 1026, kDuplicate = 1613, kRename = 1610,
                         kDelete = 1027, kBegin = 1075, kEnd = 1076;
    static constexpr int kButtonCount = 6;
    // State texts beginning with "Stop" show in the first colour, others in the second.
    static constexpr uint32_t kStoppedColor = GridRgb(170, 0, 0), kRunningColor = GridRgb(0, 130, 0);

    ~CSummaryView() override;

    // Once: the summary grid takes the place of frame 1025.
    void SetUpView() override;
    void StopRefreshTimer() override;
    // Shown again for the same connection: the refresh runs on.
    void ResumeView() override;

    // Carries out a button's command on the current row's object.
    virtual void RunCommand(int id) = 0;

    std::string m_strConnectionName;

protected:
    explicit CSummaryView(QWidget* parent);
    // Each refresh tick.
    virtual void OnRefreshTimer() = 0;
    void resizeEvent(QResizeEvent* event) override;
    // The grid fills the width and the height below its top edge.
    void PlaceGrid();
    // Add, duplicate, rename and delete change the connection's list, so they are enabled
    // only for the Local connection; begin and end always.
    void EnableButtons(bool local);
    // One row per name with its state text, stopped ones in the first colour.
    void ShowRows(const std::vector<std::string>& names, const std::vector<std::string>& states);

    QLabel* m_title = nullptr;
    QWidget* m_placeholder = nullptr;
    CSummaryGrid* m_grid = nullptr;
    CDialogButton* m_buttons[kButtonCount] = {};
    QTimer* m_timer = nullptr;
};
