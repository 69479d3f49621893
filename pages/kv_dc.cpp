#include "pages/kv_dc.h"

CkvDC::CkvDC(QPaintDevice* device) : m_painter(device) {}

QColor CkvDC::ToColor(uint32_t color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

void CkvDC::FillSolidRect(int left, int top, int width, int height, uint32_t color) {
    m_painter.fillRect(left, top, width, height, ToColor(color));
}
