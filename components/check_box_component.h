#pragma once
#include <cstdint>

#include "components/button_component.h"
#include "expr/channel_specifier.h"

class CArchive;
class CDC;
class CValue;

// Where the cells of a check box array lie: square cells of one side, a margin apart,
// columns from the left and rows from the top of the rectangle. Columns and rows are
// brought into 1 ... 1000 first. Without room for a cell (margins wider than the
// rectangle) the side is 0 and there are no cells.
struct SCheckBoxCells {
    static constexpr uint32_t kMaxCells = 1000;

    uint32_t columns = 1;
    uint32_t rows = 1;
    int32_t side = 0;

    static SCheckBoxCells Compute(const CRect& rect, uint32_t columns, uint32_t rows, uint32_t margin);
    // The cell (column, row) of side `side` with that margin.
    static CRect Cell(const CRect& rect, int32_t side, uint32_t margin, uint32_t column, uint32_t row);
};

// The check box: shows whether a target (a channel, variable or any readable, assignable
// name) is not 0, and flips it between 0 and 1 on a click. In the array form it is a grid
// of captionless boxes, each showing and flipping one element of the target's array. It
// keeps the button's colours, caption, font and record, draws with the system's check box
// images and runs no click actions.
class CCheckBoxComponent : public CButtonComponent {
    KV_DECLARE_SERIAL(CCheckBoxComponent)

public:
    static constexpr uint32_t kVersion = 2;

    CCheckBoxComponent();
    ~CCheckBoxComponent() override;

    // The button's record, the version, the array fields (from version 2) and the target.
    void Serialize(CArchive& ar) override;
    // Marks for rebuild and parses the target again.
    void OnMemberChanged() override;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // "Check Box Properties"; true after OK and after Cancel.
    bool EditProperties() override;
    // The plain form's release: the target becomes 0 when it reads a number other than 0,
    // else 1. Nothing for the array form, a press or without a document.
    bool OnClick(const std::string& text, bool pressed) override;
    // The array form handles its cells itself; the plain form is the component's.
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) override;
    bool OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;
    // The hand over the whole rectangle, with or without event code.
    bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) override;

    CChannelSpecifier m_setChannel;
    int32_t Array = 0;
    uint32_t ArrayRows = 1;
    uint32_t ArrayCols = 1;
    uint32_t ArrayMargin = 1;
    int32_t m_nPressedColumn = -1; // -1: no cell held
    int32_t m_nPressedRow = 0;
    int32_t m_nCellSize = 0; // from the last array draw

protected:
    // The cells, each checked by its element of the target, the held one pushed.
    void DrawArray(CDC& dc, const CRect& rect);
    // The cell under the page point, from the last draw's size; false for none.
    bool CellAt(int32_t x, int32_t y, uint32_t& column, uint32_t& row) const;
};
