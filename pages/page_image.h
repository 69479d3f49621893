#pragma once
// Page images for the web server: pages of the document drawn off screen and compressed
// to JPEG. No Qt here, so the server's headless code can ask for them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CControlDoc;
class CPage;

// The most names a page list may hold (a page named again counts each time).
inline constexpr size_t kMaxListedPageNames = 32;

// The pages a list joined by "+" names, in order, up to its first empty name or the first
// name that is no page; each page once, where it is first named. Held, so that a page
// deleted while another thread draws it goes only after the drawing. None when the list
// holds more than kMaxListedPageNames names before its end.
std::vector<std::shared_ptr<CPage>> HoldListedPages(const CControlDoc& doc, const std::string& list);

// The image a spec names: one or more page names joined by "+", optionally followed by "-"
// and a rectangle "x1,y1,x2,y2" of the surface. The pages are drawn over each other on one
// process-wide surface (white first) in the page view's three passes (every page's full
// background, then every page's background, where graphs plot their data, then every
// page's foreground); the rectangle, clipped to the surface, is cut from it. Written with the
// document's JPEG quality and fast-JPEG choice into output (replaced).
//
// The surface is made at the first request, with the document's maximum image size of that
// moment, and kept for the process. Requests from several threads take turns on it.
//
// False, output empty, without a document or a GUI application object, when the first name
// is no page, or when the rectangle is given and empty (x1 >= x2 or y1 >= y2) or lies
// outside the surface.
bool RenderPageImage(const std::string& spec, std::vector<uint8_t>& output);

// The surface's size once made; 0 x 0 before the first request.
void GetPageImageSurfaceSize(int& width, int& height);
