// The metafile player: the object table (pens, brushes, fonts, regions), the record
// checks against the bytes and tables they claim, device-independent bitmaps, and
// fuzzed fixtures (deterministic mutations) played through every drawing pass under the
// sanitizers.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pages/image_states.h"
#include "pages/kv_dc.h"
#include "pages/metafile_player.h"
#include "platform/archive.h"
#include "tests/pages/draw_support.h"
#include "tests/pages/wmf_writer.h"
#include "tests/support/archive_bytes.h"

namespace {

// Play fills its image with this grey, so a pixel that is still grey means nothing was drawn
// there.
constexpr COLORREF kGrey = KvRgb(128, 128, 128);
constexpr COLORREF kRed = KvRgb(255, 0, 0);
constexpr COLORREF kBlue = KvRgb(0, 0, 255);
constexpr COLORREF kGreen = KvRgb(0, 160, 0);

class MetafilePlayerTest : public testing::Test {
protected:
    // Runs once, before the first test of the suite. Qt needs its GUI application object before
    // fonts and text can be used.
    static void SetUpTestSuite() { EnsureGuiApplication(); }

    // Plays the bytes unfitted onto a 100 x 100 grey image.
    static QImage Play(const std::vector<uint8_t>& bytes) {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(CkvDC::ToColor(kGrey));
        CMetafile metafile;
        // Bytes that fail to load leave the image plain grey. A grey pixel alone therefore does
        // not show that the picture played, which is why the tests that expect grey also check a
        // drawn colour.
        if (metafile.Load(bytes.data(), bytes.size())) {
            CkvDC dc(&image);
            metafile.Play(dc);
        }
        return image;
    }
};

TEST_F(MetafilePlayerTest, ObjectTableSelectsDeletesAndReusesSlots) {
    CWmfWriter w;
    // Creating an object puts it in the lowest free slot, so the slot numbers in this test follow
    // from the order of the calls. The null pen keeps outlines away from the sampled pixels.
    w.Pen(PS_NULL, 0, 0).Select(0);                         // slot 0
    w.Brush(kRed).Select(1).Rectangle(0, 0, 50, 50);         // slot 1
    // Slot 1 is freed while its brush is still selected, and the blue brush then takes that slot.
    // Blue at (75, 25) shows that the second Select finds the new object and not the deleted one.
    w.Delete(1).Brush(kBlue).Select(1).Rectangle(50, 0, 100, 50); // slot 1 again
    w.Region({CRect(0, 60, 20, 70), CRect(40, 80, 60, 90)}); // slot 2
    // The fill names its region and brush by slot, so the green brush is used without being
    // selected.
    w.Brush(kGreen).FillRegion(2, 3);                        // slot 3
    // Select(1) makes blue current again. The selection of 9 must then change nothing, or the last
    // rectangle would not be blue.
    w.Select(1).Select(9).Rectangle(0, 92, 10, 100);         // 9 is outside the table: still blue
    const QImage image = Play(w.Bytes());
    EXPECT_EQ(PixelAt(image, 25, 25), kRed);
    EXPECT_EQ(PixelAt(image, 75, 25), kBlue);
    EXPECT_EQ(PixelAt(image, 10, 65), kGreen);
    EXPECT_EQ(PixelAt(image, 50, 85), kGreen);
    // This point lies outside both rectangles but inside the box around them, so filling the
    // region's bounds would turn it green.
    EXPECT_EQ(PixelAt(image, 30, 65), kGrey); // between the region's rectangles
    EXPECT_EQ(PixelAt(image, 5, 95), kBlue);
}

TEST_F(MetafilePlayerTest, ShapesAndTextPlay) {
    CWmfWriter w;
    w.Pen(PS_SOLID, 1, kBlue).Select(0).Brush(kRed).Select(1);
    w.Ellipse(0, 0, 40, 40).Polygon({CPoint(50, 0), CPoint(99, 0), CPoint(99, 40)});
    w.MoveTo(0, 50).LineTo(99, 50).Polyline({CPoint(0, 60), CPoint(99, 60)});
    w.TextOut(5, 70, "Wm");
    const QImage image = Play(w.Bytes());
    // The picture is saved only for looking at. The result is dropped so that a failed write does
    // not fail the test.
    Q_UNUSED(image.save(QString::fromStdString(ScreenshotFolder() + "/metafile_shapes.png")));
    EXPECT_EQ(PixelAt(image, 20, 20), kRed);
    // The triangle's slanted edge runs from (50, 0) to (99, 40). At x = 95 it is at about y = 37,
    // so y = 10 is inside; at x = 55 it is at about y = 4, so (55, 30) below is outside.
    EXPECT_EQ(PixelAt(image, 95, 10), kRed);
    EXPECT_EQ(PixelAt(image, 55, 30), kGrey);
    EXPECT_EQ(PixelAt(image, 50, 50), kBlue);
    EXPECT_EQ(PixelAt(image, 50, 60), kBlue);
    // Only exactly black pixels count, so softened glyph edges are left out. A low threshold over
    // the 35 x 20 area avoids depending on one font's shapes.
    int dark = 0;
    for (int y = 70; y < 90; ++y)
        for (int x = 5; x < 40; ++x) dark += PixelAt(image, x, y) == 0 ? 1 : 0;
    EXPECT_GT(dark, 10); // the text in the default black
}

// Each case is a sound red rectangle, then one damaged record, then a blue rectangle
// when the damage leaves the picture's record sizes sound.
TEST_F(MetafilePlayerTest, DamagedRecordsDrawWhatIsSound) {
    struct SCase {
        const char* what;
        uint16_t function;
        std::vector<uint16_t> params;
        bool later; // whether the records after it still play
    };
    // Each count claims more than the record holds. The polygon, for example, announces 500
    // points, which need 1000 words, but only four words follow. The stretched bitmap ends right
    // after the four-byte size that opens its header.
    const SCase cases[] = {
        {"polygon count beyond the record", wmf::kPolygon, {500, 1, 2, 3, 4}, true},
        {"poly-polygon counts beyond the record", wmf::kPolyPolygon, {2, 3, 0xFFFF, 1, 1}, true},
        {"poly-polygon polygon count beyond", wmf::kPolyPolygon, {0xFFFF}, true},
        {"text longer than the record", wmf::kTextOut, {300, 0x4141}, true},
        {"extended text longer than the record", wmf::kExtTextOut, {0, 0, 200, 0}, true},
        {"rectangle with two words", wmf::kRectangle, {1, 2}, true},
        {"region scans beyond the record", wmf::kCreateRegion, {0, 6, 0, 0, 0, 40, 0, 0, 0, 9, 9, 2, 0}, true},
        {"select beyond the table", wmf::kSelectObject, {0x7FFF}, true},
        {"delete beyond the table", wmf::kDeleteObject, {0xFFFF}, true},
        {"fill of a region slot that is a brush", wmf::kFillRegion, {1, 1}, true},
        {"stretched bitmap without pixels", wmf::kStretchDib, {0x20, 0xCC, 0, 5, 5, 0, 0, 50, 50, 0, 0, 40, 0}, true},
        {"font without a face", wmf::kCreateFontIndirect, {12, 0, 0, 0}, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CWmfWriter w;
        w.Pen(PS_NULL, 0, 0).Select(0).Brush(kRed).Select(1).Rectangle(0, 0, 50, 50);
        w.Record(c.function, c.params);
        // The blue brush is expected in slot 2. The damaged region and font records must therefore
        // take no slot: if one did, blue would land in slot 3, Select(2) would pick the other
        // object and the last rectangle would not be blue.
        w.Brush(kBlue).Select(2).Rectangle(50, 50, 100, 100);
        const QImage image = Play(w.Bytes());
        EXPECT_EQ(PixelAt(image, 25, 25), kRed);
        EXPECT_EQ(PixelAt(image, 75, 75), c.later ? kBlue : kGrey);
    }
    // Record sizes that do not fit end the picture there.
    for (uint32_t size : {0u, 2u, 0x10000u, 0xFFFFFFFFu}) {
        // A record's size counts 16-bit words, including three for the size and function. This
        // rectangle would need 7. Sizes 0 and 2 are smaller than that fixed part, and a size of 0
        // would never move a reader forward; the other two run past the end of the bytes.
        SCOPED_TRACE(size);
        CWmfWriter w;
        w.Pen(PS_NULL, 0, 0).Select(0).Brush(kRed).Select(1).Rectangle(0, 0, 50, 50);
        std::vector<uint8_t> bytes = w.Bytes();
        // The end record is three words, which makes 6 bytes. Without this step the player would
        // stop there and never reach the damaged record.
        bytes.resize(bytes.size() - 6); // drop the end record
        CWmfWriter::Put32(bytes, size);
        CWmfWriter::Put16(bytes, wmf::kRectangle);
        // The coordinates are stored in the order bottom, right, top, left, giving a rectangle
        // from (50, 50) to (100, 100). The red brush is still selected, so (75, 75) would turn red
        // if the record played.
        for (int v : {100, 100, 50, 50}) CWmfWriter::Put16(bytes, static_cast<uint16_t>(v));
        const QImage image = Play(bytes);
        EXPECT_EQ(PixelAt(image, 25, 25), kRed);
        EXPECT_EQ(PixelAt(image, 75, 75), kGrey);
    }
}

// A bitmap information header (40 bytes) for the decoding cases.
CBytes& DibHeader(CBytes& b, int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
                  uint32_t used = 0) {
    // The fields must stay in this order and add up to the 40 bytes given first. A negative height
    // keeps its bit pattern through the cast and means that rows run top-down. The same builder is
    // returned, so callers append masks, colours and pixels directly.
    return b.U32(40).U32(static_cast<uint32_t>(width)).U32(static_cast<uint32_t>(height)).U16(1).U16(bits)
        .U32(compression).U32(0).U32(0).U32(0).U32(used).U32(0);
}

TEST_F(MetafilePlayerTest, DeviceIndependentBitmapsDecodeOrAreRefused) {
    struct SCase {
        const char* what;
        Bytes bytes;
        bool decodes;
        QRgb topLeft = 0, bottomRight = 0;
    };
    CBytes oneBit; // bottom-up: the last row stored is the top one
    // Rows are padded to four bytes. The bottom row 0x40 has bits 0, 1 and the top row 0x80 has
    // bits 1, 0, so both tested corners are white. Reading the rows in the wrong order would make
    // both black.
    DibHeader(oneBit, 2, 2, 1).U32(0x000000).U32(0xFFFFFF).U32(0x40).U32(0x80);
    CBytes eightBit; // index 7 lies beyond the two colours given: black
    // Colours are stored blue, green, red, so entry 0 is blue and entry 1 green. The bottom row
    // holds indices 1 and 7, the top row 1 and 0: top left is green, and bottom right uses the
    // missing index 7.
    DibHeader(eightBit, 2, 2, 8, 0, 2).U32(0x0000FF).U32(0x00FF00).U32(0x00000701).U32(0x00000001);
    CBytes topDown; // 32 bits with masks, rows top-down
    // Compression 3 means that three channel masks stand between the header and the pixels. Red is
    // the first pixel stored and blue the last, so treating the rows as bottom-up would leave both
    // tested corners black.
    DibHeader(topDown, 2, -2, 32, 3).U32(0x00FF0000).U32(0x0000FF00).U32(0x000000FF);
    topDown.U32(0x00FF0000).U32(0).U32(0).U32(0x000000FF);
    CBytes shortRows;
    // Four 24-bit pixels make a 12-byte row, so four rows need 48 bytes and only 4 are present.
    DibHeader(shortRows, 4, 4, 24).U32(0);
    CBytes huge;
    // Width times height is about 4.6e18, far beyond 32 bits, so a size computed in 32 bits would
    // wrap to a wrong value.
    DibHeader(huge, 0x7FFFFFFF, 0x7FFFFFFF, 24);
    CBytes compressed;
    DibHeader(compressed, 2, 2, 8, 1).U32(0).U32(0);
    CBytes twoBits;
    DibHeader(twoBits, 2, 2, 2).U32(0).U32(0);
    CBytes noWidth;
    DibHeader(noWidth, 0, 2, 24).U32(0);
    const SCase cases[] = {
        {"one bit", oneBit, true, qRgb(255, 255, 255), qRgb(255, 255, 255)},
        {"eight bits, short table", eightBit, true, qRgb(0, 255, 0), qRgb(0, 0, 0)},
        {"thirty-two bits top-down", topDown, true, qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {"rows beyond the bytes", shortRows, false},
        {"too many pixels", huge, false},
        {"compressed", compressed, false},
        {"two bits", twoBits, false},
        {"no width", noWidth, false},
        {"header cut short", Bytes(oneBit.Get().begin(), oneBit.Get().begin() + 30), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        QImage image;
        // A mismatch ends the test here, so the pixel checks below never run on an image that was
        // not decoded.
        ASSERT_EQ(DecodeDib(c.bytes.data(), c.bytes.size(), &image), c.decodes);
        if (!c.decodes) continue;
        // The mask drops the alpha byte, which qRgb sets to 255, so only the colours are compared.
        EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, c.topLeft & 0xFFFFFF);
        EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, c.bottomRight & 0xFFFFFF);
    }
}

// Byte, word and length changes chosen by a fixed seed, so a failure repeats.
std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, std::mt19937& random) {
    const int changes = 1 + static_cast<int>(random() % 4);
    // A cut at position 0 empties the vector. The loop must then stop, because the next position
    // would be taken modulo zero.
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        const size_t at = random() % bytes.size();
        switch (random() % 4) {
        case 0:
            bytes[at] = static_cast<uint8_t>(random());
            break;
        case 1: {
            static const uint16_t extremes[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE};
            const uint16_t v = extremes[random() % 6];
            // The word is written low byte first, so 0xFFFE becomes FE, FF. The position may be
            // odd, and at the last byte only the low half is written.
            bytes[at] = static_cast<uint8_t>(v);
            if (at + 1 < bytes.size()) bytes[at + 1] = static_cast<uint8_t>(v >> 8);
            break;
        }
        case 2:
            bytes.resize(at);
            break;
        default:
            // One inserted byte shifts everything after it, so the words that follow are read out
            // of step.
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random()));
            break;
        }
    }
    return bytes;
}

std::vector<std::vector<uint8_t>> PictureFixtures() {
    CWmfWriter table;
    table.Pen(PS_DASH, 3, kBlue).Select(0).Brush(kRed, BS_HATCHED, HS_CROSS).Select(1);
    // The region takes slot 2. Deleting the brush frees slot 1 while it is selected, and the font
    // created below takes that slot, which is why Select(1) then chooses the font.
    table.Region({CRect(0, 0, 10, 10), CRect(20, 20, 40, 30)}).FillRegion(2, 1).Delete(1);
    table.Record(wmf::kSelectClipRegion, {2}).Record(wmf::kInvertRegion, {2});
    // The face name is packed two characters to a word, the first in the low byte, and ends with a
    // zero word.
    table.Record(wmf::kCreateFontIndirect, {12, 0, 0, 0, 700, 1, 0, 0, 'S' | ('a' << 8), 'n' | ('s' << 8), 0});
    // 0xFFFF is -1 as a signed word, which asks for the most recently saved state.
    table.Select(1).TextOut(3, 4, "abc").Record(wmf::kSaveDC, {}).Record(wmf::kRestoreDC, {0xFFFF});
    table.Record(wmf::kExtTextOut, {9, 9, 2, ETO_OPAQUE, 0, 0, 30, 30, 'h' | ('i' << 8)});
    table.Record(wmf::kArc, {0, 0, 10, 10, 40, 40, 0, 0}).Record(wmf::kPie, {0, 0, 10, 10, 40, 40, 0, 0});
    // The poly-polygon has two counts of 3, so six points follow as twelve words.
    table.Record(wmf::kRoundRect, {5, 5, 40, 40, 0, 0}).Record(wmf::kPolyPolygon, {2, 3, 3, 0, 0, 9, 0, 9, 9, 20, 20, 29, 20, 29, 29});
    CBytes dib;
    DibHeader(dib, 2, 2, 24).U32(0x00FF0000).U32(0x0000FF00).U32(0);
    std::vector<uint16_t> stretch{0x20, 0xCC, 0, 2, 2, 0, 0, 20, 20, 5, 5};
    // Bytes are joined in pairs, low byte first, because record parameters are words. Testing i +
    // 1 keeps the second read inside the vector.
    for (size_t i = 0; i + 1 < dib.Get().size(); i += 2)
        stretch.push_back(static_cast<uint16_t>(dib.Get()[i] | (dib.Get()[i + 1] << 8)));
    // Negative extents mirror both axes. They come last, so the records before them play with the
    // mapping unchanged.
    table.Record(wmf::kStretchDib, stretch).WindowExt(-100, -100).Rectangle(0, 0, 100, 100);
    return {QuartersPicture(), table.Bytes()};
}

// Every mutated picture plays through the turn, bounds, fit and play passes, split and
// whole, and as part of a stored picture state; the sanitizers watch every read.
TEST_F(MetafilePlayerTest, FuzzedPicturesNeverReadOutsideTheirBytes) {
    // The standard fixes the output of mt19937 for a given seed, so the mutations are the same in
    // every run. Both loops share this generator, so changing the number of rounds in the first
    // also changes the inputs of the second.
    std::mt19937 random(20261215);
    const std::vector<std::vector<uint8_t>> fixtures = PictureFixtures();
    for (int round = 0; round < 600; ++round) {
        const std::vector<uint8_t> bytes = Mutate(fixtures[static_cast<size_t>(round) % fixtures.size()], random);
        CImageStates state;
        state.SetMetafileBits(bytes);
        state.m_bFlipHorizontal = round % 3 == 0;
        QImage image(60, 60, QImage::Format_RGB32);
        CkvDC dc(&image);
        // Nothing is asserted about the result: a round passes if drawing returns without a crash
        // or a sanitizer report. The turn steps through 0, 90, 180 and 270 degrees and the flip is
        // set every third round, so their combinations repeat after 12 rounds.
        state.Draw(dc, CRect(2, 2, 58, 58), static_cast<float>(round % 4) * 90.0f, false, round % 2 == 1, 0.4, round % 4 < 2,
                   false, kRed, kBlue);
    }
    // Stored states with a bitmap and a metafile, mutated, then read and drawn.
    CImageStates source;
    QImage pixels(5, 3, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    source.SetBitmap(pixels);
    source.SetMetafileBits(QuartersPicture());
    CArchive store;
    source.Serialize(store);
    const std::vector<uint8_t> stored = store.TakeBytes();
    for (int round = 0; round < 600; ++round) {
        CImageStates state;
        CArchive ar(Mutate(stored, random));
        // Refusing damaged bytes with an archive exception is an accepted outcome, and the round
        // ends there. An exception of another type would fail the test.
        try {
            state.Serialize(ar);
        } catch (const CArchiveException&) {
            continue;
        }
        QImage image(40, 40, QImage::Format_RGB32);
        CkvDC dc(&image);
        // Set after reading, so it replaces whatever value the mutated bytes gave and the rounds
        // alternate between the two settings.
        state.m_bBitmap = round % 2;
        state.Draw(dc, CRect(0, 0, 40, 40), 90, false, true, 0.5, true, true, kRed, kBlue);
    }
}

} // namespace
