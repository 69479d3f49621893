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
