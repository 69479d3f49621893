// The JPEG writer: its output decoded again (by Qt's reader, which is not our writer) shows
// the source's colours in place, whatever the pixel layout, row padding and DCT choice;
// bad sources write nothing, and one writer serves image after image.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "pages/jpeg_writer.h"
#include "tests/pages/draw_support.h"
#include "tests/support/temp_dir.h"

namespace {

// Most tests here paint a four-colour pattern into a buffer, describe it with an SJpegSource,
// encode it, and compare the decoded image with the pattern. QuadrantColour decides the colour of
// a pixel both when the buffer is filled and when the result is checked, so the two agree at any
// size. The encoder is reached through WriteJpeg, a reused CJpegWriter and WriteJpegFile, and the
// bytes from the latter two are compared with those of WriteJpeg. A source holds only a pointer to
// the pixels, so the vector behind it must outlive the call.
struct SRgb {
    int r, g, b;
};
// Quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
constexpr SRgb kQuadrants[4] = {{230, 20, 20}, {20, 200, 20}, {20, 20, 230}, {255, 255, 255}};

// The index is 2 for the lower half plus 1 for the right half. Halves round down: at 121 x 67 the
// splits are x = 60 and y = 33, so (60, 32) gives index 1 and (59, 33) gives index 2.
SRgb QuadrantColour(int x, int y, int width, int height) {
    return kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
}

// A buffer of the layout with rows padded by `padding` bytes of noise, which must not show.
std::vector<uint8_t> QuadrantPixels(EJpegPixels layout, int width, int height, size_t padding, size_t& stride) {
    const size_t pixelSize = layout == EJpegPixels::Bgra ? 4 : 3;
    // The caller needs the stride for its source, so it goes back by reference: 121 BGRA pixels
    // with 12 bytes of padding give 484 + 12 = 496.
    stride = width * pixelSize + padding;
    // The loop overwrites each pixel byte, so 0x5A survives only in the padding, where a writer
    // that ignored the stride would pick it up as colour.
    std::vector<uint8_t> pixels(stride * height, 0x5A);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const SRgb c = QuadrantColour(x, y, width, height);
            uint8_t* p = pixels.data() + y * stride + x * pixelSize;
            if (layout == EJpegPixels::Bgra) {
                p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 0; // the fourth byte is ignored
            } else {
                p[0] = c.r, p[1] = c.g, p[2] = c.b;
            }
        }
    return pixels;
}

// Bytes that Qt cannot read give a null image of size 0 x 0, which then fails the size checks of
// the caller.
QImage Decode(const std::vector<uint8_t>& bytes) {
    return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "JPG");
}

// Samples the middle of each quadrant, away from the borders where lossy coding mixes colours: at
// 121 x 67 that is x = 30 and 90, y = 16 and 50. The size assertions come first because a wrong
// size would put the probes outside the image; they leave only this helper, not the calling test.
void ExpectQuadrants(const QImage& image, int width, int height, const std::string& what) {
    ASSERT_EQ(image.width(), width) << what;
    ASSERT_EQ(image.height(), height) << what;
    for (int y : {height / 4, 3 * height / 4})
        for (int x : {width / 4, 3 * width / 4}) {
            const SRgb want = QuadrantColour(x, y, width, height);
            const QRgb got = image.pixel(x, y);
            EXPECT_NEAR(qRed(got), want.r, 12) << what << " at " << x << "," << y;
            EXPECT_NEAR(qGreen(got), want.g, 12) << what << " at " << x << "," << y;
            EXPECT_NEAR(qBlue(got), want.b, 12) << what << " at " << x << "," << y;
        }
}

class JpegWriterTest : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }
};

TEST_F(JpegWriterTest, DecodedImageShowsTheSourceInEveryLayoutPaddingAndDct) {
    struct SCase {
        EJpegPixels layout;
        size_t padding;
        bool fastDct;
        const char* what;
    } cases[] = {
        {EJpegPixels::Bgra, 0, false, "BGRA"},
        {EJpegPixels::Bgra, 12, true, "BGRA padded, fast DCT"},
        {EJpegPixels::Rgb, 0, true, "RGB, fast DCT"},
        {EJpegPixels::Rgb, 5, false, "RGB padded to an odd stride"},
    };
    // 121 is 15 blocks and 1 pixel, 67 is 8 blocks and 3 rows, so the last blocks reach past the
    // source on both sides.
    const int width = 121, height = 67; // not multiples of the 8 x 8 blocks
    for (const SCase& c : cases) {
        size_t stride = 0;
        const std::vector<uint8_t> pixels = QuadrantPixels(c.layout, width, height, c.padding, stride);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteJpeg({pixels.data(), width, height, stride, c.layout}, 90, c.fastDct, bytes)) << c.what;
        // Must stop the test on failure, since the marker checks index from both ends of the
        // vector.
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8) << "starts with the start-of-image marker";
        EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
        EXPECT_EQ(bytes.back(), 0xD9) << "ends with the end-of-image marker";
        ExpectQuadrants(Decode(bytes), width, height, c.what);
    }
}

TEST_F(JpegWriterTest, QualityIsClampedAndChangesTheSize) {
    // Noise compresses badly, so quality shows in the size.
    const int width = 64, height = 64;
    std::vector<uint8_t> pixels(width * height * 3);
    // A fixed seed keeps the noise the same from run to run.
    std::srand(7);
    for (uint8_t& byte : pixels) byte = static_cast<uint8_t>(std::rand());
    const SJpegSource source{pixels.data(), width, height, width * 3u, EJpegPixels::Rgb};
    std::vector<uint8_t> q0, q1, q10, q95, q100, q500;
    ASSERT_TRUE(WriteJpeg(source, 0, false, q0));
    ASSERT_TRUE(WriteJpeg(source, 1, false, q1));
    ASSERT_TRUE(WriteJpeg(source, 10, false, q10));
    ASSERT_TRUE(WriteJpeg(source, 95, false, q95));
    ASSERT_TRUE(WriteJpeg(source, 100, false, q100));
    ASSERT_TRUE(WriteJpeg(source, 500, false, q500));
    // Out-of-range qualities are accepted, not refused, and must give the very bytes of the
    // nearest limit.
    EXPECT_EQ(q0, q1) << "below 1 is 1";
    EXPECT_EQ(q500, q100) << "above 100 is 100";
    EXPECT_LT(q10.size(), q95.size());
    EXPECT_EQ(Decode(q10).size(), QSize(width, height));
}

TEST_F(JpegWriterTest, BadSourcesWriteNothing) {
    // 64 bytes are exactly a 4 x 4 BGRA image with a stride of 16. The 70000-pixel case has a
    // sufficient stride, 70000 * 4 = 280000, so only the width limit of 65535 can refuse it, and
    // that must happen before pixels are read.
    uint8_t pixels[4 * 4 * 4] = {};
    const SJpegSource cases[] = {
        {nullptr, 4, 4, 16, EJpegPixels::Bgra},
        {pixels, 0, 4, 16, EJpegPixels::Bgra},
        {pixels, 4, 0, 16, EJpegPixels::Bgra},
        {pixels, -4, 4, 16, EJpegPixels::Bgra},
        {pixels, 4, 4, 15, EJpegPixels::Bgra}, // rows shorter than the width
        {pixels, 4, 4, 11, EJpegPixels::Rgb},
        {pixels, 70000, 1, 280000, EJpegPixels::Bgra}, // wider than JPEG allows
    };
    CJpegWriter writer;
    for (const SJpegSource& source : cases) {
        // Starts filled, so that an empty vector afterwards proves the refusal cleared it.
        std::vector<uint8_t> output{1, 2, 3};
        EXPECT_FALSE(writer.Write(source, 75, false, output)) << source.width << " x " << source.height;
        EXPECT_TRUE(output.empty());
    }
    // The writer still works after refusals.
    size_t stride = 0;
    const std::vector<uint8_t> good = QuadrantPixels(EJpegPixels::Bgra, 32, 16, 0, stride);
    std::vector<uint8_t> output;
    ASSERT_TRUE(writer.Write({good.data(), 32, 16, stride, EJpegPixels::Bgra}, 90, false, output));
    ExpectQuadrants(Decode(output), 32, 16, "after refusals");
}

TEST_F(JpegWriterTest, OneWriterServesImagesOfChangingSizes) {
    // The output vector keeps its capacity from a large image; a small one after it must
    // be cut to its own length, and a large one after that must grow again.
    CJpegWriter writer;
    std::vector<uint8_t> output;
    // At 9 x 9 the colours meet at pixel 4, inside the first 8 x 8 block, yet the probes at 2 and
    // 6 must still match.
    for (const auto& [width, height] : {std::pair{640, 480}, {16, 8}, {800, 600}, {9, 9}}) {
        size_t stride = 0;
        const std::vector<uint8_t> pixels = QuadrantPixels(EJpegPixels::Bgra, width, height, 0, stride);
        ASSERT_TRUE(writer.Write({pixels.data(), width, height, stride, EJpegPixels::Bgra}, 100, false, output));
        std::vector<uint8_t> alone;
        // A fresh vector gives the reference bytes; a stale tail or state left from the previous
        // image would make them differ.
        ASSERT_TRUE(WriteJpeg({pixels.data(), width, height, stride, EJpegPixels::Bgra}, 100, false, alone));
        EXPECT_EQ(output, alone) << width << " x " << height;
        ExpectQuadrants(Decode(output), width, height, std::to_string(width));
    }
}

TEST_F(JpegWriterTest, FileHoldsTheImageOrIsNotWritten) {
    CTempDir dir;
    size_t stride = 0;
    const std::vector<uint8_t> pixels = QuadrantPixels(EJpegPixels::Rgb, 40, 30, 0, stride);
    const SJpegSource source{pixels.data(), 40, 30, stride, EJpegPixels::Rgb};
    const std::string path = dir.Path() + "capture.jpg";
    {
        // The scope closes the stream, so the old text is flushed before the image is written to
        // the same path.
        std::ofstream old(path);
        old << "an older, longer file that the image replaces ......................................";
    }
    ASSERT_TRUE(WriteJpegFile(source, 80, false, path));
    ExpectQuadrants(QImage(QString::fromStdString(path), "JPG"), 40, 30, "file");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteJpeg(source, 80, false, bytes));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes);

    // A missing directory is reported as failure.
    EXPECT_FALSE(WriteJpegFile(source, 80, false, dir.Path() + "missing/capture.jpg"));
    EXPECT_FALSE(WriteJpegFile({nullptr, 40, 30, stride, EJpegPixels::Rgb}, 80, false, dir.Path() + "none.jpg"));
    EXPECT_FALSE(std::ifstream(dir.Path() + "none.jpg").good()) << "no file for an image that was not made";
}

} // namespace
