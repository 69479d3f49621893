#pragma once
// Where the parts of a table component lie in its device rectangle: the width of the
// scroll bars, the total width of the columns, whether the horizontal bar is needed and
// where the usable area ends above it, the first column shown for a horizontal offset,
// the rows that fit and the cells. A plain calculation, without a drawing context.
#include <cstdint>
#include <vector>

#include "pages/gdi_types.h"

class CTableLayout {
public:
    // The pixel sizes at the scale: scroll bar width, scaled row height and the columns.
    CTableLayout(const CRect& device, double scale, uint32_t rowHeight, const std::vector<uint16_t>& widths);

    int32_t BarWidth() const { return m_barWidth; }
    int32_t RowPixels() const { return m_rowPixels; }
    // The columns' scaled widths added up, each truncated before it is added.
    int32_t TotalWidth() const { return m_totalWidth; }
    int32_t ColumnPixels(size_t column) const { return m_columnPixels[column]; }
    // Wider columns than the rectangle need the horizontal bar, which takes its strip off
    // the bottom of the usable area.
    bool HorizontalShown() const { return m_totalWidth > m_device.Width(); }
    int32_t UsableBottom() const {
        return HorizontalShown() ? m_device.bottom - m_barWidth : m_device.bottom;
    }
    // The first column whose right edge lies beyond the offset (column 0 for offsets up to
    // 0, and past the last column when the offset reaches the total width). Scrolling
    // sideways therefore moves by whole columns.
    size_t FirstColumn(int32_t columnOffset) const;
    // Whole rows of the scaled height in the usable height (0 when rows have no height).
    int32_t RowsThatFit() const;
    // The cell of a row (0 the header row when titles are shown) in a column at x.
    CRect CellRect(int32_t row, int32_t x, size_t column) const;

private:
    CRect m_device;
    double m_scale;
    uint32_t m_rowHeight;
    int32_t m_barWidth;
    int32_t m_rowPixels;
    int32_t m_totalWidth = 0;
    std::vector<int32_t> m_columnPixels;
};
