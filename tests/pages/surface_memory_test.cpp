// Large surfaces on memory of their own behave as images QImage makes: the size and
// format asked for, pixels that hold what is painted, copies that share until written.
#include "pages/surface_memory.h"

#include <gtest/gtest.h>

#include <QPainter>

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

} // namespace
