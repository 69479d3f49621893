#pragma once
// The memory of the large drawing surfaces (the page view's square surfaces, the page
// captures and the web's page images): each surface gets a mapping of its own that the
// system is asked to back with huge pages. Touching a surface of several megabytes for the
// first time then costs a few faults instead of one per 4 KB page, which on a virtual
// machine is most of what filling it costs (a 1920 x 1920 surface: about 20 ms instead of
// 100 to 250 ms), and later copies of it miss the address cache less.
#include <QImage>

// A 32-bit RGB image of the size whose pixels are not yet set, rows packed
// (bytesPerLine = 4 x width). It owns its memory as an image made by QImage does: copies
// share it, a copy that is written detaches onto ordinary memory, and the mapping goes
// with the last image that holds it. A surface below one huge page, or one the system
// does not map, is an ordinary image. Null for a size of zero or less.
QImage MakeLargeSurface(int width, int height);

// A large surface that starts white, made white row by row as far down as it is used. The
// page view's surfaces are as tall as the screen is wide, while the view shows far fewer
// rows: the rows below what it has shown are never written and so take no memory. Rows
// that a drawing reaches before they are in use may be made white when they come into
// use, as the view grows; what shows there is redrawn then anyway.
class CWhiteSurface {
public:
    // Maps the surface at side x side the first time (no rows white yet).
    void Create(int side);
    // The surface with at least its first `rows` rows white; null before Create.
    QImage& Rows(int rows);
    const QImage& Image() const { return m_image; }
    bool IsNull() const { return m_image.isNull(); }

private:
    QImage m_image;
    int m_whiteRows = 0;
};
