#pragma once
// Pictures of named pages for scripts: the pages are drawn, in two passes, into a square
// render surface of the page view's surface size, and a region of it is written to an open
// file as a JPEG image of quality 80. Any thread; captures run one at a time.
//
// This header includes no Qt.
#include <cstdio>
#include <string>

class CControlDoc;

// The request is a list of page names joined by "+", optionally followed by
// "-" and the region's left, top, right and bottom separated by ",". Without a region the
// image is width x height from the origin (the surface's width or height for 0). The
// pages are drawn in list order up to the first name that is no page; the region is
// clipped to the surface. Answers 1 when at least one page was drawn and the image was
// written (the file is then back at its start), 0 otherwise, when nothing is written.
int RenderToBitmap(CControlDoc& document, const std::string& request, std::FILE* file, int width, int height);

// The side of the square render surface, fixed at the first capture: the page view's
// surface side once it has painted, else the "ScreenRes" setting when it is 400 or more,
// else the larger side of the screen; 0 without any.
int CaptureSurfaceSide();
// The page view publishes its surface side at its first paint (0 withdraws it).
void SetPageViewSurfaceSide(int side);
