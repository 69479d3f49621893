#pragma once
#include <string>
#include <vector>

#include "shell/frame_view.h"

class CChannelGrid;
class CDataGrid;
class CDialogButton;
class QLabel;
class QPrinter;
class QPushButton;
class QTabBar;

// The main frame's channel table (view kind 4) of one connection: a row of buttons, a tab
// per channel group ("All" first when there are several) and the channel grid. Only the
// Local connection's table changes channels: for any other the buttons that change them
// are disabled, every cell is read-only and leaving never asks. GUI thread only.
class CChannelGridView : public CFrameView {
    Q_OBJECT

public:
    static constexpr int kViewKind = 4;
    enum EControl : int {
        kViewId = 26033,
        kTitle = 1627,
        kGridPlace = 1025,
        kAdd = 1026,
        kDelete = 1027,
        kApply = 1028,
        kDuplicate = 1029,
        kExport = 1030,
        kImport = 1032,
        kNewGroup = 1075,
        kDiscard = 1135,
        kDeviceConfig = 1405,
        kTabs = 1574
    };

    explicit CChannelGridView(QWidget* parent = nullptr);
    ~CChannelGridView() override;

    // Once: the grid takes the place of control 1025.
    void SetUpView() override;
    // The connection (first name) and the requested group tab (second name) are shown.
    void LoadView() override;
    // Asks about unapplied edits of the Local table: false on Cancel, and on Yes when the
    // rows cannot be stored.
    bool CanLeaveView() override;
    // The view's print commands print the table.
    bool PrintViewCommand(int id) override;

    // Rebuilds the tabs and reloads the grid from the live connection.
    void RefreshGroupTabs();
    void RunCommand(int id);
    // Prints every row and column of the table, scaled to the page width.
    void Print(QPrinter& printer);

    std::string m_strConnectionName;
    std::string m_strRequestedGroup;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    // Replaces the tabs by GroupNames and selects the first whose name matches.
    void FillTabs(const std::string& select, bool sameName);
    void OnTabChange(int index);
    void NewGroup();

    QLabel* m_title = nullptr;
    QWidget* m_placeholder = nullptr;
    CChannelGrid* m_grid = nullptr;
    QTabBar* m_tabs = nullptr;
    QPushButton* m_newGroup = nullptr;
    std::vector<QPushButton*> m_localButtons; // Add, Duplicate, Delete, Apply, Device Config
    std::vector<std::string> m_groupNames;
    bool m_refreshing = false;
};

// Prints every row and column of the grid, scaled so that the columns fill the page's
// width, with the heading row on every page.
void PrintGridToWidth(CDataGrid& grid, QPrinter& printer);
