/*
 * Draws the named pages over each other on one shared QImage, cuts a rectangle out of it and
 * writes that as a JPEG to the caller's open file. RenderToBitmap holds g_surfaceLock from the
 * surface lookup to the final rewind, because all captures reuse the same pixels.
 * CaptureSurfaceSide sizes the surface only while it is still null, so a side published later does
 * not resize it.
 */
#include "pages/page_capture.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "core/number_format.h"
#include "core/registry_settings.h"
#include "core/string_ops.h"
#include "document/control_doc.h"
#include "pages/jpeg_writer.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
#include "pages/page_image.h"
#include "pages/surface_memory.h"

namespace {

constexpr int kCaptureQuality = 80;

// 0 means no side is published. Atomic because SetPageViewSurfaceSide stores it without taking
// g_surfaceLock.
std::atomic<int> g_viewSide{0};

// The render surface, made at the first capture; guarded by its lock for the whole of a
// capture.
std::mutex g_surfaceLock;
QImage& Surface() {
    static QImage surface;
    return surface;
}

} // namespace

void SetPageViewSurfaceSide(int side) { g_viewSide = std::max(0, side); }

int CaptureSurfaceSide() {
    if (const int side = g_viewSide.load(); side > 0) return side;
    if (const int setting = GetRegistryNumber("ScreenRes", 0, ""); setting >= 400) return setting;
    // primaryScreen needs a GUI application; under a plain QCoreApplication, or none, the cast
    // gives null and the answer is 0.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (!screen) return 0;
    const QSize size = screen->geometry().size();
    return std::max(size.width(), size.height());
}

int RenderToBitmap(CControlDoc& document, const std::string& request, std::FILE* file, int width,
                   int height) {
    if (!file) return 0;
    std::lock_guard lock(g_surfaceLock);
    QImage& surface = Surface();
    if (surface.isNull()) {
        const int side = CaptureSurfaceSide();
        // The surface stays null here, so the next capture tries again.
        if (side <= 0) return 0;
        surface = MakeLargeSurface(side, side);
    }
    // The first dash splits the request: "A+B-10,20,110,70" gives the list "A+B" and a region 100
    // wide and 50 high.
    const size_t dash = request.find('-');
    const std::string list = request.substr(0, dash);
    const std::string region = dash == std::string::npos ? std::string() : request.substr(dash + 1);
    const std::vector<std::shared_ptr<CPage>> pages = HoldListedPages(document, list);
    if (pages.empty()) return 0;

    // Wipes what the previous capture left.
    surface.fill(Qt::white);
    {
        CkvDC dc(&surface);
        // All backgrounds come before any foreground, so a later page's background cannot cover an
        // earlier page's foreground.
        for (bool background : {true, false})
            for (const auto& page : pages) page->DrawComponents(dc, false, background, nullptr);
    }

    // Width and height count only without a region, which replaces this rectangle.
    CRect rect(0, 0, width != 0 ? width : surface.width(), height != 0 ? height : surface.height());
    if (!region.empty())
        rect = CRect(TextToInt(ExtractField(region, 0, ",")), TextToInt(ExtractField(region, 1, ",")),
                     TextToInt(ExtractField(region, 2, ",")), TextToInt(ExtractField(region, 3, ",")));
    if (!(rect.left < rect.right && rect.top < rect.bottom)) return 0;
    if (!rect.IntersectRect(rect, CRect(0, 0, surface.width(), surface.height()))) return 0;

    const QImage part = surface.copy(rect.left, rect.top, rect.Width(), rect.Height());
    SJpegSource source;
    // Points into part's own pixels, so part must outlive the WriteJpeg call.
    source.pixels = part.constBits();
    source.width = part.width();
    source.height = part.height();
    source.stride = static_cast<size_t>(part.bytesPerLine());
    source.layout = EJpegPixels::Bgra;
    // Encoded in memory first, so a failed encoding leaves the file untouched.
    std::vector<uint8_t> bytes;
    if (!WriteJpeg(source, kCaptureQuality, false, bytes)) return 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return 0;
    std::fflush(file);
    std::fseek(file, 0, SEEK_SET);
    return 1;
}
