// Large surfaces on memory of their own behave as images QImage makes: the size and
// format asked for, pixels that hold what is painted, copies that share until written.
#include "pages/surface_memory.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

TEST(SurfaceMemory, ASurfaceIsAPackedRgbImageThatKeepsWhatIsPainted) {
    // Below one huge page (ordinary memory), just above it, and the page view's square.
    for (const QSize size : {QSize(100, 80), QSize(800, 700), QSize(1920, 1920)}) {
        QImage surface = MakeLargeSurface(size.width(), size.height());
        ASSERT_EQ(surface.size(), size);
        EXPECT_EQ(surface.format(), QImage::Format_RGB32);
        EXPECT_EQ(surface.bytesPerLine(), size.width() * 4);
        surface.fill(Qt::white);
        {
            QPainter painter(&surface);
            painter.fillRect(QRect(QPoint(size.width() - 10, size.height() - 10), QSize(10, 10)), Qt::red);
        }
        EXPECT_EQ(surface.pixelColor(0, 0), QColor(Qt::white)) << size.width();
        EXPECT_EQ(surface.pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::red)) << size.width();

        // A copy shares the pixels until one of them is written; the other keeps its own.
        QImage copy = surface;
        copy.setPixelColor(0, 0, Qt::blue);
        EXPECT_EQ(surface.pixelColor(0, 0), QColor(Qt::white)) << size.width();
        surface = QImage(); // the mapping goes with its last holder; the copy lives on
        EXPECT_EQ(copy.pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::red)) << size.width();
    }
}

TEST(SurfaceMemory, NoSizeMakesANullImage) {
    EXPECT_TRUE(MakeLargeSurface(0, 100).isNull());
    EXPECT_TRUE(MakeLargeSurface(100, -1).isNull());
}

// Whether the memory under the pixel is resident.
bool Resident(const QImage& image, int x, int y) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto address = reinterpret_cast<uintptr_t>(image.constScanLine(y) + 4 * x) & ~(page - 1);
    unsigned char state = 0;
    return mincore(reinterpret_cast<void*>(address), page, &state) == 0 && (state & 1) != 0;
}

TEST(WhiteSurface, RowsTurnWhiteAsTheyComeIntoUseAndKeepWhatWasDrawn) {
    CWhiteSurface surface;
    EXPECT_TRUE(surface.Rows(10).isNull());
    surface.Create(1920);
    ASSERT_EQ(surface.Image().size(), QSize(1920, 1920));
    QImage& image = surface.Rows(300);
    EXPECT_EQ(image.pixelColor(1919, 299), QColor(Qt::white));
    image.setPixelColor(7, 7, Qt::red);
    // A second Create keeps the surface; more rows leave the drawn ones as they are.
    surface.Create(800);
    EXPECT_EQ(surface.Rows(1000).pixelColor(7, 7), QColor(Qt::red));
    EXPECT_EQ(surface.Image().pixelColor(0, 999), QColor(Qt::white));
    // The rows below those in use take no memory; asking for more rows than the surface has
    // makes it white to the bottom.
    EXPECT_FALSE(Resident(surface.Image(), 0, 1919));
    EXPECT_EQ(surface.Rows(5000).pixelColor(1919, 1919), QColor(Qt::white));
}

} // namespace
