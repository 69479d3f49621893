// Pictures of a symbol: the archive forms of the versions (with a BMP, with a metafile),
// the checks on stored byte counts, drawing turned, mirrored, fitted and split (PNG in the
// screenshots folder, pixel probes), bitmaps stretched and mirrored, and pictures taken
// from files, the clipboard and drops.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <fstream>
#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "pages/image_states.h"
#include "pages/kv_dc.h"
#include "pages/pdf_dc.h"
#include "platform/archive.h"
#include "tests/pages/draw_support.h"
#include "tests/pages/wmf_writer.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks CImageStates from three sides: its archive bytes, its drawing and its sources of
// pictures. The archive tests build the expected bytes by hand and compare them with what
// Serialize writes, or feed them to Serialize and look at the fields. The drawing tests paint into
// a rectangle on a grey canvas and probe single pixels, grey meaning that nothing was painted
// there. The last tests load from files, the clipboard and data objects, and check the returned
// size as well as whether an earlier picture is replaced or kept.
constexpr COLORREF kGrey = KvRgb(128, 128, 128);
constexpr COLORREF kRed = KvRgb(255, 0, 0);
constexpr COLORREF kBlue = KvRgb(0, 0, 255);
constexpr COLORREF kWhite = KvRgb(255, 255, 255);
constexpr COLORREF kYellow = KvRgb(255, 255, 0);
constexpr COLORREF kGreen = KvRgb(0, 160, 0);
const CRect kTarget(20, 20, 180, 180);

class ImageStatesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }
    void SetUp() override { DrainAlertQueue(); }

    // The canvas is 200 x 200 and kTarget spans 20..180, so a margin of 20 pixels stays on every
    // side to show painting outside the target.
    static QImage Canvas() {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(CkvDC::ToColor(kGrey));
        return image;
    }
    static void Save(const QImage& image, const std::string& name) {
        // A failed ASSERT leaves only this helper; the calling test goes on to its probes.
        ASSERT_TRUE(image.save(QString::fromStdString(ScreenshotFolder() + "/" + name + ".png")));
    }
    // A default-constructed archive writes and one built from bytes reads; Serialize serves both
    // directions, which is why the state is not const.
    static Bytes Store(CImageStates& state) {
        CArchive ar;
        state.Serialize(ar);
        return ar.TakeBytes();
    }
    static void Load(CImageStates& state, const Bytes& bytes) {
        CArchive ar(bytes);
        state.Serialize(ar);
        // Every load in these tests must use up its bytes exactly, so a field read too many or too
        // few shows here even if the values look right.
        EXPECT_EQ(ar.BytesLeft(), 0u);
    }
};

// The fields of steps 2 to 12, as version 1 and later store them.
CBytes& Fields(CBytes& b, int16_t step, float threshold, uint32_t metafileBytes, int16_t order, uint32_t bitmap) {
    // The numbers after the bitmap flag describe a bitmap 3 pixels wide and 2 high with 24 bits
    // per pixel: 3 * 3 = 9 bytes a row, padded to 12. They are stored even when the flag is 0.
    // Flips, base angle and picture are not included; the caller appends them as its version
    // needs.
    return b.U16(static_cast<uint16_t>(step)).F32(threshold).U32(metafileBytes).U16(static_cast<uint16_t>(order))
        .U32(bitmap).U16(24).U32(2).U16(1).U32(0).U32(3).U32(12);
}

// Three pixels wide and two high: red, green, blue above white, black, yellow. The four corners
// differ, so a mirrored or upside-down copy can be told from a straight one.
QImage TwoByTwo() {
    QImage image(3, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(2, 0, qRgb(0, 0, 255));
    image.setPixel(0, 1, qRgb(255, 255, 255));
    image.setPixel(1, 1, qRgb(0, 0, 0));
    image.setPixel(2, 1, qRgb(255, 255, 0));
    return image;
}

// The 3 x 2 picture as a 24-bit BMP: rows bottom-up, each padded to 12 bytes.
Bytes TwoByTwoBmp() {
    CBytes b;
    // The file header takes 14 bytes and the info header 40, so the pixels start at 54; two rows
    // of 12 bytes make 24 more, 78 in all.
    b.U8('B').U8('M').U32(14 + 40 + 24).U32(0).U32(54);
    b.U32(40).U32(3).U32(2).U16(1).U16(24).U32(0).U32(24).U32(0).U32(0).U32(0).U32(0);
    // Each pixel is stored blue, green, red, so 0, 255, 255 is yellow; the last three zeros of
    // each row are padding.
    for (int v : {255, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0}) b.U8(static_cast<uint8_t>(v)); // bottom row
    for (int v : {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}) b.U8(static_cast<uint8_t>(v));     // top row
    return b;
}

TEST_F(ImageStatesTest, VersionFourStoresEveryFieldThenTheMetafileAndTheWord) {
    CImageStates state;
    state.m_nRotationStep = -5;
    state.m_fThreshold = 2.5f;
    state.m_nOrder = 7;
    state.m_bFlipHorizontal = 1;
    state.m_fBaseAngle = 45.0f;
    const Bytes metafile = QuartersPicture();
    state.SetMetafileBits(metafile);
    CBytes expected;
    // The step -5 is stored as its 16-bit two's complement, 0xFFFB. The metafile's length stands
    // here among the fields, well ahead of the metafile itself.
    expected.U32(4).U16(0xFFFB).F32(2.5f).U32(static_cast<uint32_t>(metafile.size())).U16(7).U32(0);
    // Without a bitmap its six description fields are zero. Then come the horizontal flip 1, the
    // vertical flip 0, the base angle, the metafile and the closing word, which is 3 in a new
    // state.
    expected.U16(0).U32(0).U16(0).U32(0).U32(0).U32(0).U32(1).U32(0).F32(45.0f).Add(metafile).U32(3);
    const Bytes stored = Store(state);
    EXPECT_EQ(stored, expected.Get());

    CImageStates back;
    Load(back, stored);
    EXPECT_EQ(back.MetafileBits(), metafile);
    EXPECT_EQ(back.m_nRotationStep, -5);
    EXPECT_EQ(back.m_nOrder, 7);
    EXPECT_EQ(back.m_bFlipHorizontal, 1);
    EXPECT_FLOAT_EQ(back.m_fBaseAngle, 45.0f);
    EXPECT_EQ(back.m_nReserved, 3);
}

TEST_F(ImageStatesTest, VersionFourWithABitmapStoresItAsABmpFile) {
    CImageStates state;
    ASSERT_TRUE(state.SetBitmap(TwoByTwo()));
    CBytes expected;
    expected.U32(4).U16(0).F32(0).U32(0).U16(0).U32(1);
    // The description tells of the 32-bit image in memory, 3 * 4 = 12 bytes a row, while the
    // embedded file has 24 bits per pixel. Its rows are 12 bytes too, but through padding.
    expected.U16(32).U32(2).U16(1).U32(0).U32(3).U32(12).U32(0).U32(0).F32(0).Add(TwoByTwoBmp()).U32(3);
    const Bytes stored = Store(state);
    EXPECT_EQ(stored, expected.Get());

    CImageStates back;
    Load(back, stored);
    ASSERT_NE(back.Bitmap(), nullptr);
    // Yellow at the bottom right would be cyan if red and blue were swapped, and black or white
    // would not fit here if the columns were; the green pixel in the top row confirms the row
    // order.
    EXPECT_EQ(back.Bitmap()->pixel(2, 1), qRgb(255, 255, 0));
    EXPECT_EQ(back.Bitmap()->pixel(1, 0), qRgb(0, 255, 0));
    // The description keeps its 32 bits although the BMP just read has 24; otherwise the second
    // archive would differ from the first.
    EXPECT_EQ(Store(back), stored); // written again byte for byte
}

TEST_F(ImageStatesTest, OlderVersionsReadTheirFieldsAndSetTheWord) {
    const Bytes metafile = QuartersPicture();
    {   // Version 1: no flips or base angle; the word becomes 1.
        CImageStates state;
        // Both fields start with other values, so the zeros expected below prove that loading
        // version 1 resets them instead of leaving them alone.
        state.m_bFlipVertical = 1;
        state.m_fBaseAngle = 30;
        CBytes b;
        b.U32(1);
        Fields(b, 3, 1.5f, static_cast<uint32_t>(metafile.size()), 2, 0).Add(metafile);
        Load(state, b);
        EXPECT_EQ(state.m_nRotationStep, 3);
        EXPECT_FLOAT_EQ(state.m_fThreshold, 1.5f);
        EXPECT_EQ(state.m_nOrder, 2);
        EXPECT_EQ(state.m_nBitmapWidth, 3);
        EXPECT_EQ(state.m_nBitmapWidthBytes, 12);
        EXPECT_EQ(state.m_bFlipVertical, 0);
        EXPECT_EQ(state.m_fBaseAngle, 0.0f);
        EXPECT_EQ(state.m_nReserved, 1);
        EXPECT_EQ(state.MetafileBits(), metafile);
    }
    {   // Version 3: flips and angle, no word (it keeps its value), a BMP.
        CImageStates state;
        CBytes b;
        b.U32(3);
        // The horizontal flip is 0, the vertical one 1 and the base angle 90. The BMP ends the
        // archive, as no word follows it in this version.
        Fields(b, 0, 0, 0, 0, 1).U32(0).U32(1).F32(90).Add(TwoByTwoBmp());
        Load(state, b);
        EXPECT_EQ(state.m_bFlipVertical, 1);
        EXPECT_FLOAT_EQ(state.m_fBaseAngle, 90);
        EXPECT_EQ(state.m_nReserved, 3);
        ASSERT_NE(state.Bitmap(), nullptr);
        EXPECT_EQ(state.Bitmap()->size(), QSize(3, 2));
    }
    {   // Version 0: nothing but the (empty) picture; the word becomes 1.
        CImageStates state;
        // Four bytes, the version number alone, make a complete archive.
        Load(state, CBytes().U32(0));
        EXPECT_FALSE(state.HasPicture());
        EXPECT_EQ(state.m_nReserved, 1);
    }
}

// Counts that claim more than the archive holds fail before anything is allocated for
// them; the fuzzed cases below show that nothing is read outside the bytes.
TEST_F(ImageStatesTest, StoredCountsBeyondTheBytesFailAsEndOfFile) {
    struct SCase {
        const char* what;
        Bytes bytes;
    };
    CBytes hugeMetafile;
    hugeMetafile.U32(4);
    // The count is still positive as a signed 32-bit number, so it is taken as a length, but only
    // two bytes follow it.
    Fields(hugeMetafile, 0, 0, 0x7FFFFFF0u, 0, 0).U32(0).U32(0).F32(0).U8(1).U8(2);
    CBytes hugeBmp;
    hugeBmp.U32(4);
    Fields(hugeBmp, 0, 0, 0, 0, 1).U32(0).U32(0).F32(0).U8('B').U8('M').U32(0xFFFFFFF0u).U32(0).U32(54).U32(40);
    CBytes notBmp;
    notBmp.U32(4);
    // Sixty bytes would be enough for the 54 bytes of headers, so what fails here is the missing
    // BM mark and not the length.
    Fields(notBmp, 0, 0, 0, 0, 1).U32(0).U32(0).F32(0).Add(Bytes(60, 'x'));
    CBytes shortBmp;
    shortBmp.U32(4);
    // A BMP file cannot be shorter than its 54 bytes of headers; this one claims 20.
    Fields(shortBmp, 0, 0, 0, 0, 1).U32(0).U32(0).F32(0).U8('B').U8('M').U32(20);
    const SCase cases[] = {{"metafile count", hugeMetafile}, {"bitmap file size", hugeBmp},
                           {"not a bitmap", notBmp}, {"bitmap smaller than its headers", shortBmp}};
    for (const SCase& c : cases) {
        CImageStates state;
        CArchive ar(c.bytes);
        EXPECT_THROW(state.Serialize(ar), CArchiveException) << c.what;
    }
    // A negative count reads as no metafile.
    CBytes negative;
    negative.U32(4);
    // 0x80000000 is -2147483648 as a signed number. No metafile bytes are skipped for it: the word
    // 3 is read straight after the base angle, and Load checks that nothing is left over.
    Fields(negative, 0, 0, 0x80000000u, 0, 0).U32(0).U32(0).F32(0).U32(3);
    CImageStates state;
    Load(state, negative);
    EXPECT_FALSE(state.HasPicture());
}

// One drawing case: the angle, the two flips and the colour expected in each corner of the target.
// The colours are those seen on the canvas after turning and mirroring.
struct STurn {
    const char* name;
    float angle;
    int flipH, flipV;
    COLORREF topLeft, topRight, bottomLeft, bottomRight;
};

// Quarter probes of the target rectangle, and the fit: the picture reaches each edge of
// the rectangle and nothing outside it.
void ExpectQuarters(const QImage& image, const STurn& t) {
    SCOPED_TRACE(t.name);
    // The target is 160 pixels wide and high, so its quarters are 80 and their centres lie at 20 +
    // 40 = 60 and 20 + 120 = 140.
    EXPECT_EQ(PixelAt(image, 60, 60), t.topLeft);
    EXPECT_EQ(PixelAt(image, 140, 60), t.topRight);
    EXPECT_EQ(PixelAt(image, 60, 140), t.bottomLeft);
    EXPECT_EQ(PixelAt(image, 140, 140), t.bottomRight);
    // The target's pixels run from 20 to 179, so these points lie one pixel inside each corner.
    // Outside, 19 is the first pixel beyond the left and top edges, while 181 leaves pixel 180
    // unprobed on the right and bottom.
    for (CPoint inside : {CPoint(21, 21), CPoint(178, 21), CPoint(21, 178), CPoint(178, 178)})
        EXPECT_NE(PixelAt(image, inside.x, inside.y), kGrey) << inside.x << "," << inside.y;
    for (CPoint outside : {CPoint(19, 100), CPoint(181, 100), CPoint(100, 19), CPoint(100, 181)})
        EXPECT_EQ(PixelAt(image, outside.x, outside.y), kGrey) << outside.x << "," << outside.y;
}

TEST_F(ImageStatesTest, MetafileTurnsMirrorsAndFillsTheRectangle) {
    // Red top-left, blue top-right, white below when drawn straight.
    const STurn turns[] = {
        {"turn0", 0, 0, 0, kRed, kBlue, kWhite, kWhite},
        {"turn0_flipx", 0, 1, 0, kBlue, kRed, kWhite, kWhite},
        {"turn0_flipy", 0, 0, 1, kWhite, kWhite, kRed, kBlue},
        {"turn0_flipxy", 0, 1, 1, kWhite, kWhite, kBlue, kRed},
        {"turn90", 90, 0, 0, kWhite, kRed, kWhite, kBlue},
        {"turn90_flipx", 90, 1, 0, kRed, kWhite, kBlue, kWhite},
        {"turn90_flipy", 90, 0, 1, kWhite, kBlue, kWhite, kRed},
        {"turn90_flipxy", 90, 1, 1, kBlue, kWhite, kRed, kWhite},
        {"turn180", 180, 0, 0, kWhite, kWhite, kBlue, kRed},
        {"turn180_flipx", 180, 1, 0, kWhite, kWhite, kRed, kBlue},
        {"turn180_flipy", 180, 0, 1, kBlue, kRed, kWhite, kWhite},
        {"turn180_flipxy", 180, 1, 1, kRed, kBlue, kWhite, kWhite},
    };
    // The turn is clockwise and the flips mirror the picture as already turned. At 90 degrees red
    // moves from top left to top right; a horizontal flip then takes it back to the top left, as
    // in turn90_flipx. Flipping before turning would put it at the bottom right.
    for (const STurn& t : turns) {
        CImageStates state;
        state.SetMetafileBits(QuartersPicture());
        state.m_bFlipHorizontal = t.flipH;
        state.m_bFlipVertical = t.flipV;
        QImage image = Canvas();
        {
            // The block ends the DC before the image is saved and probed.
            CkvDC dc(&image);
            state.Draw(dc, kTarget, t.angle, false, false, 0, false, false, 0, 0);
        }
        Save(image, std::string("image_state_") + t.name);
        ExpectQuarters(image, t);
    }
}

TEST_F(ImageStatesTest, BaseAngleAddsToTheAngleAndWrapsAt180) {
    // 90 + 90 is drawn as -180; 45 + 45 as 90.
    const STurn turns[] = {
        {"base90", 90, 0, 0, kWhite, kWhite, kBlue, kRed},
        {"base45", 45, 0, 0, kWhite, kRed, kWhite, kBlue},
    };
    for (const STurn& t : turns) {
        CImageStates state;
        state.SetMetafileBits(QuartersPicture());
        // The table's angle is used twice, as the base angle here and as the angle passed to Draw,
        // so 45 has to look like a turn of 90. A half turn looks the same with either sign, so the
        // probes show the result of the wrap, not its sign.
        state.m_fBaseAngle = t.angle;
        QImage image = Canvas();
        {
            CkvDC dc(&image);
            state.Draw(dc, kTarget, t.angle, false, false, 0, false, false, 0, 0);
        }
        ExpectQuarters(image, t);
    }
}

TEST_F(ImageStatesTest, SplitFillCutsTheRectangleInTwoColours) {
    struct SSplit {
        const char* name;
        double fraction;
        bool horizontal, reverse;
        COLORREF topLeft, topRight, bottomLeft, bottomRight;
    };
    // First colour yellow, second green: the metafile's own brushes are replaced.
    const SSplit splits[] = {
        {"split0", 0, false, false, kGreen, kGreen, kGreen, kGreen},
        {"split1", 1, false, false, kYellow, kYellow, kYellow, kYellow},
        {"split_half_vertical", 0.5, false, false, kGreen, kGreen, kYellow, kYellow},
        {"split_half_vertical_reverse", 0.5, false, true, kYellow, kYellow, kGreen, kGreen},
        {"split_half_horizontal", 0.5, true, false, kYellow, kGreen, kYellow, kGreen},
        {"split_half_horizontal_reverse", 0.5, true, true, kGreen, kYellow, kGreen, kYellow},
        {"split_nan", std::nan(""), false, false, kGreen, kGreen, kGreen, kGreen},
    };
    for (const SSplit& s : splits) {
        SCOPED_TRACE(s.name);
        CImageStates state;
        state.SetMetafileBits(QuartersPicture());
        QImage image = Canvas();
        {
            CkvDC dc(&image);
            // The fraction is the first colour's share, filled from the bottom, or from the left
            // when horizontal; reverse starts at the opposite side. At 0.5 the cut lies at 20 +
            // 0.5 * 160 = 100, well away from the probes at 60 and 140. NaN gives the same result
            // as 0.
            state.Draw(dc, kTarget, 0, false, true, s.fraction, s.horizontal, s.reverse, kYellow, kGreen);
        }
        Save(image, std::string("image_state_") + s.name);
        EXPECT_EQ(PixelAt(image, 60, 60), s.topLeft);
        EXPECT_EQ(PixelAt(image, 140, 60), s.topRight);
        EXPECT_EQ(PixelAt(image, 60, 140), s.bottomLeft);
        EXPECT_EQ(PixelAt(image, 140, 140), s.bottomRight);
        EXPECT_EQ(PixelAt(image, 10, 10), kGrey);
    }
}

TEST_F(ImageStatesTest, BitmapIsStretchedAndMirroredButNeverRecorded) {
    const STurn cases[] = {
        {"bitmap", 0, 0, 0, kRed, KvRgb(0, 0, 255), kWhite, KvRgb(255, 255, 0)},
        {"bitmap_flipx", 90, 1, 0, KvRgb(0, 0, 255), kRed, KvRgb(255, 255, 0), kWhite},
        {"bitmap_flipy", 0, 0, 1, kWhite, KvRgb(255, 255, 0), kRed, KvRgb(0, 0, 255)},
    };
    for (const STurn& t : cases) {
        CImageStates state;
        ASSERT_TRUE(state.SetBitmap(TwoByTwo()));
        state.m_bFlipHorizontal = t.flipH;
        state.m_bFlipVertical = t.flipV;
        QImage image = Canvas();
        {
            CkvDC dc(&image);
            // The second case passes 90 degrees and all of them ask for a split, yet the expected
            // colours are the bitmap's own, only mirrored.
            state.Draw(dc, kTarget, t.angle, false, true, 0.5, false, false, kYellow, kGreen); // no turn, no split
        }
        Save(image, std::string("image_state_") + t.name);
        SCOPED_TRACE(t.name);
        // Each source pixel becomes about 53 x 80 pixels, so the probes sit 10 pixels in from the
        // edges, inside the corner pixels and far from the middle column.
        EXPECT_EQ(PixelAt(image, 30, 30), t.topLeft);
        EXPECT_EQ(PixelAt(image, 170, 30), t.topRight);
        EXPECT_EQ(PixelAt(image, 30, 170), t.bottomLeft);
        EXPECT_EQ(PixelAt(image, 170, 170), t.bottomRight);
        EXPECT_EQ(PixelAt(image, 19, 100), kGrey);
    }
    CImageStates state;
    ASSERT_TRUE(state.SetBitmap(TwoByTwo()));
    CPdfDC recording;
    ASSERT_TRUE(recording.OpenRecording());
    state.Draw(recording, kTarget, 0, false, false, 0, false, false, 0, 0);
    // Drawing a bitmap must leave the recording open.
    EXPECT_TRUE(recording.IsRecording());
}

TEST_F(ImageStatesTest, PicturesFromFiles) {
    CTempDir dir;
    const std::string png = dir.Path() + "p.png";
    ASSERT_TRUE(TwoByTwo().save(QString::fromStdString(png)));
    CImageStates state;
    EXPECT_EQ(state.LoadImageFile(png), CSize(3, 2));
    EXPECT_EQ(state.m_bBitmap, 1);
    // A missing file gives the size (-1, 0) and also drops the bitmap loaded before. LoadMetafile
    // below differs: when it fails, the earlier picture stays.
    EXPECT_EQ(state.LoadImageFile(dir.Path() + "missing.png"), CSize(-1, 0));
    EXPECT_EQ(state.Bitmap(), nullptr);

    // A metafile file with the placeable header, one without, and one that is not a metafile.
    const Bytes plain = QuartersPicture();
    CBytes placeable;
    // The placeable header is 22 bytes: key, handle, the box's four edges, units per inch, a
    // reserved field and a checksum. The checksum is left 0 and the file is still accepted; only
    // the bytes after the header are kept.
    placeable.U32(wmf::kPlaceableKey).U16(0).U16(0).U16(0).U16(100).U16(100).U16(1440).U32(0).U16(0).Add(plain);
    auto write = [&](const std::string& name, const Bytes& bytes) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its path is used for loading.
        std::ofstream(dir.Path() + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
        return dir.Path() + name;
    };
    CImageStates picture;
    picture.LoadMetafile(write("a.wmf", placeable));
    EXPECT_EQ(picture.MetafileBits(), plain);
    picture.LoadMetafile(write("b.wmf", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'm', 'e', 't', 'a', 'f', 'i', 'l', 'e',
                                              '.', '.', '.', '.', '.', '.'}));
    picture.LoadMetafile(dir.Path() + "none.wmf");
    EXPECT_EQ(picture.MetafileBits(), plain);
}

TEST_F(ImageStatesTest, ClipboardAndDropsTakeAMetafileFirstThenABitmap) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const Bytes plain = QuartersPicture();
    // 1440 units to the inch, 1440 wide: one inch, 2540 hundredths of a millimetre, / 15.
    CBytes placeable;
    placeable.U32(wmf::kPlaceableKey).U16(0).U16(0).U16(0).U16(1440).U16(720).U16(1440).U32(0).U16(0).Add(plain);
    // An empty argument leaves its format out. The caller gets a raw pointer: the clipboard takes
    // ownership of it in setMimeData, while the drop case below wraps it in a unique_ptr.
    auto mime = [](const Bytes& wmfBytes, const QImage& image) {
        auto* data = new QMimeData;
        if (!wmfBytes.empty())
            data->setData(kMetafileMimeType, QByteArray(reinterpret_cast<const char*>(wmfBytes.data()),
                                                        static_cast<qsizetype>(wmfBytes.size())));
        if (!image.isNull()) data->setImageData(image);
        return data;
    };
    {
        clipboard->setMimeData(mime(placeable.Get(), TwoByTwo()));
        CImageStates state;
        state.SetBitmap(TwoByTwo());
        // The height of 720 units is half an inch, 1270 hundredths of a millimetre; 1270 / 15 =
        // 84.67 is cut to 84, as 169.33 is to 169. Both formats are on offer, and the metafile
        // also replaces the bitmap set before.
        EXPECT_EQ(state.PasteFromClipboard(), CSize(169, 84));
        EXPECT_EQ(state.m_bBitmap, 0);
        EXPECT_EQ(state.MetafileBits(), plain);
    }
    {
        clipboard->setMimeData(mime({}, TwoByTwo()));
        CImageStates state;
        state.SetMetafileBits(plain);
        // A bitmap's size comes back in pixels, without the scaling used for metafiles, and the
        // earlier metafile is removed.
        EXPECT_EQ(state.PasteFromClipboard(), CSize(3, 2));
        EXPECT_EQ(state.m_bBitmap, 1);
        EXPECT_TRUE(state.MetafileBits().empty());
        EXPECT_EQ(state.m_nBitmapWidth, 3);
        EXPECT_EQ(state.m_nBitmapBitsPixel, 32);
    }
    // The good pastes must raise no alert. This also empties the queue, so the single alert
    // counted next belongs to the damaged data.
    for (const SAlertEntry& e : DrainAlertQueue()) ADD_FAILURE() << e.text;
    {   // Damaged metafile bytes: the alert, and the picture kept.
        clipboard->setMimeData(mime(Bytes{1, 2, 3}, {}));
        CImageStates state;
        state.SetMetafileBits(plain);
        // (0, 0) stands for data that was offered but could not be read, (-1, -1) below for
        // nothing usable.
        EXPECT_EQ(state.PasteFromClipboard(), CSize(0, 0));
        EXPECT_EQ(state.MetafileBits(), plain);
        const auto alerts = DrainAlertQueue();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].text.find("Unable to get image from clipboard."), std::string::npos);
    }
    {   // Nothing usable: no alert.
        clipboard->clear();
        CImageStates state;
        EXPECT_EQ(state.PasteFromClipboard(), CSize(-1, -1));
        EXPECT_TRUE(DrainAlertQueue().empty());
    }
    {   // Drops read the data object the same way.
        std::unique_ptr<QMimeData> data(mime({}, TwoByTwo()));
        CImageStates state;
        EXPECT_EQ(state.LoadFromDataObject(data.get()), CSize(3, 2));
        std::unique_ptr<QMimeData> text(new QMimeData);
        text->setText("words");
        // Plain text is no picture, so the bitmap from the first drop stays in place.
        EXPECT_EQ(state.LoadFromDataObject(text.get()), CSize(-1, -1));
        EXPECT_EQ(state.m_bBitmap, 1);
        EXPECT_TRUE(DrainAlertQueue().empty());
    }
}

} // namespace
