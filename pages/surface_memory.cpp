#include "pages/surface_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

struct SMapping {
    void* base;
    size_t length;
};

void ReleaseMapping(void* info) {
    const auto* mapping = static_cast<SMapping*>(info);
    munmap(mapping->base, mapping->length);
    delete mapping;
}

} // namespace

QImage MakeLargeSurface(int width, int height) {
    if (width <= 0 || height <= 0) return QImage();
    const size_t stride = static_cast<size_t>(width) * 4;
    const size_t bytes = stride * static_cast<size_t>(height);
    if (bytes < kHugePage || stride > static_cast<size_t>(INT32_MAX)) return QImage(width, height, QImage::Format_RGB32);
    // One huge page more than the pixels need, so that they can start on a huge-page
    // boundary: only whole, aligned huge pages can be backed as such.
    const size_t length = bytes + kHugePage;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return QImage(width, height, QImage::Format_RGB32);
    // Advice only: where the system keeps huge pages off, the mapping is ordinary memory.
    madvise(base, length, MADV_HUGEPAGE);
    const uintptr_t start = (reinterpret_cast<uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1);
    auto* mapping = new SMapping{base, length};
    QImage image(reinterpret_cast<uchar*>(start), width, height, static_cast<qsizetype>(stride), QImage::Format_RGB32,
                 ReleaseMapping, mapping);
    if (image.isNull()) {
        ReleaseMapping(mapping);
        return QImage(width, height, QImage::Format_RGB32);
    }
    return image;
}

void CWhiteSurface::Create(int side) {
    if (!m_image.isNull() || side <= 0) return;
    m_image = MakeLargeSurface(side, side);
    m_whiteRows = 0;
}

QImage& CWhiteSurface::Rows(int rows) {
    rows = std::min(rows, m_image.height());
    if (rows > m_whiteRows) {
        // RGB32 white is all bits set; the rows are contiguous (bytesPerLine = 4 x width).
        uchar* first = m_image.scanLine(m_whiteRows);
        std::memset(first, 0xFF, static_cast<size_t>(m_image.bytesPerLine()) * static_cast<size_t>(rows - m_whiteRows));
        m_whiteRows = rows;
    }
    return m_image;
}
