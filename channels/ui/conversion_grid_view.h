#pragma once
#include <memory>
#include <string>

#include "channels/conversion_list.h"
#include "shell/controls/data_grid.h"
#include "shell/controls/expression_formater.h"
#include "shell/frame_view.h"

class CConversionGridView;
class CExpressionEdit;
class QLabel;
class QPrinter;
class QPushButton;

// The conversion table's grid: a row per conversion, its name and its formula; formula
// cells are edited in the view's colouring expression box laid over the cell. Edits stay
// in the grid (it is marked changed at every edit start) until ApplyTable hands them to
// the connection. GUI thread only.
class CConversionGrid : public CDataGrid {
    Q_OBJECT

public:
    CConversionGrid(CConversionGridView& view, CExpressionEdit& box);
    ~CConversionGrid() override;

    void OnSetup() override;
    void LoadConversions();
    // The rows become the connection's conversions; false when nothing was applied (no
    // change, no connection, or a linked connection without its link).
    bool ApplyTable();
    bool OnEditStart(int column, int row) override;
    void OnCharDown(int key, bool handled) override;
    // An edit still open in the box goes into its cell.
    void CommitBox();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CConversionGridView& m_view;
    CExpressionEdit& m_box;
    CConversionList m_working;
    std::unique_ptr<CGridCellType> m_expressionType;
    int m_expressionCellType = -1;
    int m_firstKey = 0; // a character typed to start the edit: it replaces the text
};

// The conversion table (26044, view kind 5) of one connection: Add, Delete, Apply and
// Discard over the grid. Only the Local connection's table is edited; a linked
// instance's conversions show read-only. GUI thread only; no model lock is held while a
// question or a message is open.
class CConversionGridView : public CFrameView {
    Q_OBJECT

public:
    static constexpr int kViewKind = 5;
    enum EControl : int {
        kViewId = 26044,
        kHeading = 1627,
        kAdd = 1026,
        kDelete = 1027,
        kApply = 1028,
        kDiscard = 1135,
        kExpressionBox = 1056,
        kSecondBox = 1131,
        kGridPlace = 1025
    };

    explicit CConversionGridView(QWidget* parent = nullptr);
    ~CConversionGridView() override;

    void SetUpView() override;
    // Shown for a connection: the buttons follow it and the rows are read again.
    void LoadView() override;
    bool CanLeaveView() override;
    bool PrintViewCommand(int id) override;
    void RunCommand(int id);
    void Print(QPrinter& printer);

    const std::string& ConnectionName() const { return m_first; }
    bool IsLocal() const { return m_first == "Local"; }
    QLabel* Heading() const { return m_heading; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();

    CExpressionFormater m_formater;
    QLabel* m_heading;
    CExpressionEdit* m_box;
    CExpressionEdit* m_secondBox;
    QWidget* m_place;
    CConversionGrid* m_grid = nullptr;
    std::vector<QPushButton*> m_localButtons;
};
