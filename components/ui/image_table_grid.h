#pragma once
#include <cstdint>
#include <vector>

#include "core/object_clone.h"
#include "pages/image_states.h"
#include "shell/controls/data_grid.h"

class CImageTableGrid;

// The cell of the "Symbol" column: the picture of the row's state, drawn into the cell on
// white. It keeps one running angle: each drawing of a state adds the state's rotation step
// to it (a state without a step resets it), so a spinning state spins in the grid too. The
// cell's text is the state's handle in the grid, never an address.
class CSymbolCellType : public CGridCellType {
public:
    explicit CSymbolCellType(CImageTableGrid& grid) : m_grid(grid) {}
    bool Draw(QPainter& painter, const QRect& rect, const SGridCell& cell) override;
    float RunningAngle() const { return m_fRunningAngle; }

private:
    CImageTableGrid& m_grid;
    float m_fRunningAngle = 0;
};

// The table of a symbol's image states: threshold, picture, rotation, the two flips, the
// rotation step and the order, one row per state. The owner copies the states into
// m_states and calls FillFromStates when it fills its controls, and ReadBackStates before
// it takes them back. Rotation and flips reach their state at once (the preview follows);
// a double click or Ctrl+V on a picture cell pastes the clipboard's picture into its state.
class CImageTableGrid : public CDataGrid {
    Q_OBJECT

public:
    enum EColumn { kThreshold, kSymbol, kRotation, kHFlip, kVFlip, kRotate, kOrder, kColumnCount };

    explicit CImageTableGrid(QWidget* parent = nullptr);
    ~CImageTableGrid() override;

    void OnSetup() override;
    // One row per state, sorted by threshold (ties by horizontal flip).
    void FillFromStates();
    // Ends an open edit, writes every row with a valid handle back into its state, then
    // sorts the states by threshold, ties by order.
    void ReadBackStates();
    // Appends a new state with a row of zeros and its handle.
    void AddRow(bool append) override;
    // Deletes the current row's state, then the row.
    void DeleteCurrentRow() override;

    // The state a row's handle names, or null.
    CImageStates* StateOfRow(int row) const;
    CImageStates* StateOfHandle(uint32_t handle) const;
    // Pastes the clipboard's picture into the row's state.
    void PasteIntoRow(int row);

    // Whether a yes/no cell's text counts as yes: it starts with "T" or "t" or reads as a
    // non-zero integer.
    static bool IsYes(const std::string& text);

    CTypedObArray<CImageStates> m_states; // owned, in list order

protected:
    bool OnEditStart(int column, int row) override;
    bool OnEditFinish(int column, int row, const std::string& text, bool cancelled) override;
    bool OnCellTypeNotify(int cellType, int column, int row, int message, long parameter) override;
    void OnTopHeadingClick(int column, int row, bool buttonDown) override;
    void OnCharDown(int key, bool handled) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    uint32_t HandleOf(const CImageStates* state);
    // The row's rotation and flips into its state at once, and a redraw.
    void CopyRowTransform(int row);

    CSymbolCellType m_symbolCellType{*this};
    std::vector<uint32_t> m_handles; // parallel to m_states
    uint32_t m_nLastHandle = 0;
};
