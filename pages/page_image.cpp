#include "pages/page_image.h"

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <memory>
#include <mutex>

#include "core/number_format.h"
#include "core/string_ops.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "pages/jpeg_writer.h"
#include "pages/kv_dc.h"
#include "pages/page.h"

namespace {

// The one drawing surface of the page images, with the encoder that compresses it. The
// lock is held for a whole request, from the first page drawn to the last byte written, so
// requests that arrive together take turns.
struct SPageImageSurface {
    std::mutex lock;
    std::unique_ptr<QImage> image; // guarded by lock; made once, never resized
    CJpegWriter writer;            // guarded by lock
};

SPageImageSurface& Surface() {
    static SPageImageSurface* surface = new SPageImageSurface(); // lives to the end of the process
    return *surface;
}

} // namespace

std::vector<std::shared_ptr<CPage>> HoldListedPages(const CControlDoc& doc, const std::string& list) {
    std::vector<std::shared_ptr<CPage>> pages;
    size_t begin = 0;
    for (size_t names = 0; begin <= list.size(); ++names) {
        if (names == kMaxListedPageNames) return {};
        const size_t end = std::min(list.find('+', begin), list.size());
        if (end == begin) break;
        std::shared_ptr<CPage> page = doc.HoldPage(list.substr(begin, end - begin));
        if (!page) break;
        // A page named again is already drawn where it was first named.
        if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(std::move(page));
        begin = end + 1;
    }
    return pages;
}

namespace {

// RenderPageImage but for emptying the output when there is no image: until then the
// output keeps its bytes, so that the writer writes over a warm buffer without clearing it.
bool DrawAndWrite(const std::string& spec, std::vector<uint8_t>& output) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc) || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    SPageImageSurface& surface = Surface();
    std::lock_guard guard(surface.lock);
    if (!surface.image) {
        const int width = static_cast<int>(std::min<uint32_t>(doc->m_nWebMaxImageWidth, uint32_t{kJpegMaxSide}));
        const int height = static_cast<int>(std::min<uint32_t>(doc->m_nWebMaxImageHeight, uint32_t{kJpegMaxSide}));
        surface.image = std::make_unique<QImage>(width, height, QImage::Format_RGB32);
    }
    QImage& image = *surface.image;
    if (image.isNull()) return false;

    const size_t dash = spec.find('-');
    const std::string list = spec.substr(0, dash);
    const std::string rectangle = dash == std::string::npos ? std::string() : spec.substr(dash + 1);

    const std::vector<std::shared_ptr<CPage>> pages = HoldListedPages(*doc, list);
    if (pages.empty()) return false;
    // White, filled by the image itself: far cheaper than a brush through the context.
    image.fill(Qt::white);
    {
        CkvDC dc(&image);
        for (const auto& page : pages) page->DrawComponents(dc, true, false, nullptr);
        // The pass that plots data (graphs' traces), as the page view draws it over the full background.
        for (const auto& page : pages) page->DrawComponents(dc, false, true, nullptr);
        for (const auto& page : pages) page->DrawComponents(dc, false, false, nullptr);
    }

    int left = 0, top = 0, right = image.width(), bottom = image.height();
    if (!rectangle.empty()) {
        const int32_t x1 = TextToInt(ExtractField(rectangle, 0, ","));
        const int32_t y1 = TextToInt(ExtractField(rectangle, 1, ","));
        const int32_t x2 = TextToInt(ExtractField(rectangle, 2, ","));
        const int32_t y2 = TextToInt(ExtractField(rectangle, 3, ","));
        if (x1 >= x2 || y1 >= y2) return false;
        // Only the part that lies on the surface.
        left = std::max<int32_t>(x1, 0);
        top = std::max<int32_t>(y1, 0);
        right = std::min<int32_t>(x2, image.width());
        bottom = std::min<int32_t>(y2, image.height());
        if (left >= right || top >= bottom) return false;
    }
    const uint8_t* corner = image.constBits() + static_cast<size_t>(top) * image.bytesPerLine() + left * 4;
    const SJpegSource source{corner, right - left, bottom - top, static_cast<size_t>(image.bytesPerLine()),
                             EJpegPixels::Bgra};
    return surface.writer.Write(source, static_cast<int>(std::min<uint32_t>(doc->m_nJpegQuality, 100)),
                                doc->m_bFastJpeg != 0, output);
}

} // namespace

bool RenderPageImage(const std::string& spec, std::vector<uint8_t>& output) {
    if (DrawAndWrite(spec, output)) return true;
    output.clear();
    return false;
}

void GetPageImageSurfaceSize(int& width, int& height) {
    SPageImageSurface& surface = Surface();
    std::lock_guard guard(surface.lock);
    width = surface.image ? surface.image->width() : 0;
    height = surface.image ? surface.image->height() : 0;
}
