#pragma once
#include <QPainter>
#include <cstdint>

class QPaintDevice;

// The drawing context every page, component, instrument and graph draws through, so that
// a page looks the same on screen, in a page image for the web server, in print and in
// PDF. It paints on whatever it is given (an image, a picture, a printer) with a QPainter
// of its own; colours are Windows colour values (red in the low byte). It uses Qt's
// painting only, never a widget, so it works on any thread on a device of that thread.
class CkvDC {
public:
    explicit CkvDC(QPaintDevice* device);
    CkvDC(const CkvDC&) = delete;
    CkvDC& operator=(const CkvDC&) = delete;

    static QColor ToColor(uint32_t color);

    // Fills the rectangle (left, top, width, height in device pixels) with the colour.
    void FillSolidRect(int left, int top, int width, int height, uint32_t color);

    QPainter& Painter() { return m_painter; }

private:
    QPainter m_painter;
};
