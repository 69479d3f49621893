/*
 * Turns the rectangle, scale and column widths into whole device pixels in the constructor, then
 * answers from them where cells lie, how many rows fit and which column an offset starts with.
 */
#include "components/table_layout.h"

CTableLayout::CTableLayout(const CRect& device, double scale, uint32_t rowHeight,
                           const std::vector<uint16_t>& widths)
    : m_device(device), m_scale(scale), m_rowHeight(rowHeight), m_barWidth(static_cast<int32_t>(18 * scale)),
      m_rowPixels(static_cast<int32_t>(rowHeight * scale)) {
    m_columnPixels.reserve(widths.size());
    for (const uint16_t width : widths) {
        const auto pixels = static_cast<int32_t>(width * scale);
        m_columnPixels.push_back(pixels);
        m_totalWidth += pixels;
    }
}

size_t CTableLayout::FirstColumn(int32_t columnOffset) const {
    if (columnOffset <= 0) return 0;
    int32_t rightEdge = 0;
    for (size_t column = 0; column < m_columnPixels.size(); ++column) {
        rightEdge += m_columnPixels[column];
        if (rightEdge > columnOffset) return column;
    }
    return m_columnPixels.size();
}

int32_t CTableLayout::RowsThatFit() const {
    if (m_rowPixels <= 0) return 0;
    return (UsableBottom() - m_device.top) / m_rowPixels;
}

CRect CTableLayout::CellRect(int32_t row, int32_t x, size_t column) const {
    // Truncated from the full product instead of adding up m_rowPixels, so rounding does not build
    // up: at height 18 and scale 1.25, row 2 starts at 45, not 44.
    const auto top = static_cast<int32_t>(static_cast<double>(m_rowHeight) * row * m_scale + m_device.top);
    return {x, top, x + m_columnPixels[column], top + m_rowPixels};
}
