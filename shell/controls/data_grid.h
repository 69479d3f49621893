#pragma once
// The program's one table control: a table view over a `CGridTable` with the common look
// (fonts from the machine settings, a marked and tinted current row), click-to-sort
// headings, the owners' row operations, two hidden integers per row and the editing
// rules. Subclasses define their columns in OnSetup after calling the base's and may veto
// edits in OnEditStart and OnEditFinish.
#include <QFont>
#include <QPointer>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "shell/controls/grid_table.h"

class CDataGrid;
class CGridItemModel;
class QLineEdit;
class QListWidget;

// A cell type a grid registers: it may draw its cells and take double clicks and typed
// keys on them (answering true when it handled them).
class CGridCellType {
public:
    virtual ~CGridCellType() = default;
    // False leaves the drawing to the grid.
    virtual bool Draw(QPainter& painter, const QRect& rect, const SGridCell& cell);
    virtual bool OnDoubleClick(CDataGrid& grid, int column, int row);
    virtual bool OnCharDown(CDataGrid& grid, int column, int row, int key);
};

// Message of a drop-list cell type: an entry was chosen (the parameter is its index).
constexpr int kDropListSelected = 101;

struct SGridPrintOptions {
    bool columnHeadings = true;
    bool sideHeadings = false;
    int left = 0, top = 0, right = 0, bottom = 0; // millimetres
    bool frame = true;
};

class CDataGrid : public QTableView {
    Q_OBJECT

public:
    explicit CDataGrid(QWidget* parent = nullptr);
    ~CDataGrid() override;

    CGridTable& Table() { return m_table; }
    const CGridTable& Table() const { return m_table; }

    // --- Set-up and notifications -----------------------------------------------------
    virtual void OnSetup();
    virtual void OnRowChange(int oldRow, int newRow);
    // `handled`: a cell type already took the event.
    virtual void OnDoubleClick(int column, int row, bool handled);
    virtual void OnTopHeadingClick(int column, int row, bool buttonDown);
    virtual void OnSideHeadingClick(int column, int row);
    virtual void OnCharDown(int key, bool handled);
    virtual bool OnCellTypeNotify(int cellType, int column, int row, int message, long parameter);
    virtual bool OnEditStart(int column, int row);
    virtual bool OnEditVerify(int column, int row, int key);
    virtual bool OnEditFinish(int column, int row, const std::string& text, bool cancelled);

    // --- Row operations ---------------------------------------------------------------
    virtual void DeleteCurrentRow();
    // Appends a row (with `append`, or without a current row) or inserts one above the
    // current row; the new row becomes current at its first editable column.
    virtual void AddRow(bool append);
    virtual void UpdateRowHighlight();
    virtual void MoveRowUp();
    virtual void MoveRowDown();
    virtual bool SetRowData(int row, uint8_t slot, int32_t value);
    virtual bool GetRowData(int row, uint8_t slot, uint32_t& value);

    int GetTotalColWidth() const;
    void SetCellTextFromResource(int column, int row, int id);
    // The text and ":" (how headings are labelled).
    void SetCellLabelFromResource(int column, int row, int id);

    // --- The control's own operations -------------------------------------------------
    void SetNumberCols(int columns);
    void SetNumberRows(int rows);
    int GetNumberCols() const { return m_table.Columns(); }
    int GetNumberRows() const { return m_table.Rows(); }
    // Column -1 is the side heading. The width is the column's least: a column shows its
    // heading and the cells in view whole, in the font in use, unless the user has sized
    // it by dragging its heading's edge since (that width then holds). Width 0 hides it.
    void SetColWidth(int column, int width);
    int GetColWidth(int column) const;
    int GetCurrentRow() const { return m_table.CurrentRow(); }
    int GetCurrentCol() const { return m_table.CurrentColumn(); }
    void GotoRow(int row);
    void GotoCell(int column, int row);
    // Starts an in-place edit of the current cell (subject to OnEditStart), optionally
    // with the key that was typed.
    void StartEdit(const QKeyEvent* firstKey = nullptr);
    // Ends the open in-place edit with this text, as if the user had typed it.
    void FinishInPlaceEdit(const std::string& text);
    bool IsEditing() const;
    // Stores and closes the open in-place edit, if any, with what it holds.
    void EndEdit();
    void SortBy(int column, int direction);
    // Registers a cell type (not owned); its index.
    int AddCellType(CGridCellType* type);
    CGridCellType* CellType(int index) const;
    int AddFont(const QString& face, int height, int weight);
    void SetDefFont(int index);
    const QFont* Font(int index) const;
    void RedrawAll();
    SGridPrintOptions& PrintOptions() { return m_print; }
    // Takes the place, size and object name of a dialog's placeholder control, hides it,
    // and runs the set-up. False without a placeholder.
    bool AttachGrid(QWidget* placeholder);
    // Keeps the first column in place while the grid scrolls sideways: once it has
    // scrolled out, a copy of it is shown over the left edge; clicks on the copy act on the
    // first column itself.
    void SetFirstColumnFrozen(bool frozen);

    bool Modified() const { return m_table.Modified(); }
    void SetModified(bool modified) { m_table.SetModified(modified); }
    int DefaultFontIndex() const { return m_defaultFont; }
    int HeadingFontIndex() const { return m_headingFont; }
    int SortArrowIndex() const { return m_sortArrowIndex; }

    // Used by the delegate.
    void CommitEdit(int column, int row, const std::string& text);
    void OpenDropList(int column, int row);
    void ToggleCheckBox(int column, int row);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SyncCurrent();
    void ShowSortArrow();
    void ApplyWidths();
    // The width that shows the column's heading and the cells in view whole.
    int FittedWidth(int column) const;
    void UpdateFrozenColumn();

    CGridTable m_table;
    CGridItemModel* m_model;
    std::vector<CGridCellType*> m_cellTypes;
    std::unique_ptr<CGridCellType> m_sortArrow;
    std::vector<QFont> m_fonts;
    std::vector<int> m_widths;
    std::vector<bool> m_userSized; // by column: the user dragged the heading's edge
    bool m_applyingWidths = false; // the grid itself is resizing columns
    SGridPrintOptions m_print;
    int m_defaultFont = -1;
    int m_headingFont = -1;
    int m_sortArrowIndex = -1;
    bool m_editAllowed = false;
    const QKeyEvent* m_typedKey = nullptr; // the key OnCharDown is told of
    bool m_syncing = false;
    QPointer<QWidget> m_editor; // the open in-place editor
    QTableView* m_frozen = nullptr; // the first column's copy, when frozen
    int m_editColumn = -1, m_editRow = -1;
    friend class CGridDelegate;
};

// A cell that shows a colour (its text is the colour value as decimal text); a double
// click or a typed key opens the colour dialog on it and OK stores the chosen colour.
class CColorCellType : public CGridCellType {
public:
    bool Draw(QPainter& painter, const QRect& rect, const SGridCell& cell) override;
    bool OnDoubleClick(CDataGrid& grid, int column, int row) override;
    bool OnCharDown(CDataGrid& grid, int column, int row, int key) override;
};
