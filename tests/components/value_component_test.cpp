// The value component: what it draws (pixel probes of a QImage), its font cache and
// measuring, blink and visibility, and its archive form.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "components/colors.h"
#include "components/value_component.h"
#include "expr/value.h"
#include "pages/component_action.h"
#include "pages/strings_entry.h"
#include "tests/components/component_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

// Draws a value component into an image, checks the pixels, the rectangle and the font it leaves
// behind, and compares its stored form with bytes put together by hand. The fixture holds one
// component in a 150 by 150 rectangle at (10, 10); a drawing test changes its members, draws it
// and probes the result. A draw also changes the component: it can resize the rectangle, make a
// font and record whether anything was shown, so the order of draws within a test matters. The
// archive tests use components of their own.
class ValueComponentTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_value.m_rect = {10, 10, 160, 160};
    }
    // The other expression members need the same notice: tests that change strVisible or strXSize
    // after a draw call OnMemberChanged themselves, while plain members such as Align or XSizeMin
    // take effect without it.
    void SetExpression(const std::string& text) {
        m_value.strExpression = text;
        m_value.OnMemberChanged(); // compiled again at the next draw
    }

    CDisplayValueComponent m_value;
};

// The same text drawn by hand: bold Arial of the height at the point, the cross over the
// rectangle when asked.
QImage Reference(const std::string& text, CPoint at, int height, const CRect* cross) {
    // The result is compared with a drawn image as a whole, so size, format and grey ground have
    // to match those of the image the component is drawn on.
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    CkvDC dc(&image);
    CFont font;
    font.CreateFont(height, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(at.x, at.y, text);
    dc.SelectObject(old);
    // Drawn after the text, so the red lines lie over the letters; a null pointer leaves the cross
    // out.
    if (cross) {
        CPen pen(PS_SOLID, 1, KvRgb(255, 0, 0));
        dc.SelectObject(&pen);
        dc.MoveTo(cross->left, cross->top);
        dc.LineTo(cross->right, cross->bottom);
        dc.MoveTo(cross->right, cross->top);
        dc.LineTo(cross->left, cross->bottom);
    }
    return image;
}

TEST_F(ValueComponentTest, AFreshComponentShowsItsDefaultTextWithTheCrossAndTakesTheTextsSize) {
    SetExpression("NoSuchName");
    const QImage image = Drawn(m_value);

    // A name that cannot be evaluated shows as 0 at the initial precision of 3, between the
    // initial caption and units.
    const std::string text = " Value: 0.000 V ";
    const CSize extent = Extent(text);
    EXPECT_EQ(m_value.m_rect.left, 10);
    EXPECT_EQ(m_value.m_rect.top, 10);
    EXPECT_EQ(m_value.m_rect.Width(), extent.cx);
    EXPECT_EQ(m_value.m_rect.Height(), extent.cy);
    const SLogFont& font = m_value.m_font->GetLogFont();
    EXPECT_EQ(font.height, 16);
    EXPECT_EQ(font.weight, FW_BOLD);
    EXPECT_STREQ(font.faceName, "Arial");

    // Taken after the draw: the cross spans the rectangle as resized to the text, not the 150 by
    // 150 one the test began with.
    const CRect sized = m_value.m_rect;
    EXPECT_TRUE(image == Reference(text, {10, 10}, 16, &sized)) << "the text in black with the red cross";
    EXPECT_GT(Count(image, kBlack), 50);
    EXPECT_EQ(PixelAt(image, sized.left, sized.top), kRed);
    EXPECT_EQ(m_value.m_bShown.load(), 1);
}

TEST_F(ValueComponentTest, ColoursByValue) {
    SetExpression("50");
    // 50 lies midway between the thresholds 0 and 100, so each channel becomes 255 / 2 = 127.5,
    // cut to 127, which is 0x7F.
    m_value.m_foreColors = {new CColors(kBlack, 0), new CColors(kWhite, 100)};
    QImage image = Drawn(m_value);
    EXPECT_GT(Count(image, 0x7F7F7F), 30) << "halfway between black and white";
    EXPECT_EQ(Count(image, kBlack), 0);
    EXPECT_EQ(Count(image, kRed), 0) << "no cross: the expression evaluated";

    // A non-white background: the text background (Align 0) covers the text's cell.
    m_value.m_backColors = {new CColors(kBlue, 0)};
    image = Drawn(m_value);
    // Read after the draw, when Align 0 has shrunk the rectangle to the text. Right and bottom are
    // exclusive, so the last covered pixel is at right - 1, bottom - 1.
    const CRect cell = m_value.m_rect;
    EXPECT_EQ(PixelAt(image, cell.left, cell.top), kBlue);
    EXPECT_EQ(PixelAt(image, cell.right - 1, cell.bottom - 1), kBlue);
    EXPECT_EQ(PixelAt(image, cell.right + 1, cell.top), kGrey) << "nothing beyond the text";

    // The outline frames in the background colour and leaves the text transparent.
    m_value.DisplayOutline = 1;
    image = Drawn(m_value);
    EXPECT_EQ(PixelAt(image, cell.left, cell.top + cell.Height() / 2), kBlue);
    // One pixel in from the corner is ground again: the frame is one pixel wide and its inside is
    // not filled.
    EXPECT_EQ(PixelAt(image, cell.left + 1, cell.top + 1), kGrey);

    // White draws no background at all.
    DeleteAllObjects(m_value.m_backColors);
    // The list holds plain pointers, so the old colour has to be deleted before the list is
    // overwritten.
    m_value.m_backColors = {new CColors(kWhite, 0)};
    m_value.DisplayOutline = 0;
    image = Drawn(m_value);
    // The text is 0x7F7F7F at the value 50, so a white pixel could come from nothing but the
    // background.
    EXPECT_EQ(Count(image, kWhite), 0);
}

TEST_F(ValueComponentTest, PlacedTextKeepsTheRectangleAndFillsIt) {
    SetExpression("1");
    m_value.Align = 2;
    m_value.strCaption.clear();
    m_value.strUnits.clear();
    // Kept for two uses: to show that a draw with Align 2 does not resize the rectangle, and to
    // limit the search for ink to its inside.
    const CRect before = m_value.m_rect;
    QImage image = Drawn(m_value);
    EXPECT_EQ(m_value.m_rect.Width(), before.Width());
    EXPECT_EQ(m_value.m_rect.Height(), before.Height());
    EXPECT_EQ(PixelAt(image, 10, 10), kWhite) << "the fill, white for an empty list";
    EXPECT_EQ(PixelAt(image, 159, 159), kWhite);
    EXPECT_EQ(PixelAt(image, 160, 160), kGrey);
    const CRect ink = InkBox(image, kWhite, before);
    // The middle is (10 + 160) / 2 = 85 both ways. The tolerance of 3 allows for glyphs that do
    // not fill their cell evenly.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 85, 3) << "centred across";
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 85, 3) << "centred down";

    // A red background fills the rectangle; the outline now lies over the fill.
    m_value.m_backColors = {new CColors(kBlue, 0)};
    m_value.DisplayOutline = 1;
    image = Drawn(m_value);
    // This point is near the top edge, clear of the centred text, so blue here shows that the fill
    // stays when the outline is on.
    EXPECT_EQ(PixelAt(image, 80, 12), kBlue);

    struct SCase {
        int32_t align;
        int expectedLeft;
    };
    const CSize extent = Extent(" 1.000 ");
    // The padding is still its initial 2. Text on the left starts at 10 + 2 = 12; text on the
    // right ends at 160 - 2 = 158 and so starts its own width before that.
    for (const SCase& c : std::vector<SCase>{{1, 10 + 2}, {3, 160 - 2 - extent.cx}}) {
        m_value.Align = c.align;
        m_value.DisplayOutline = 0;
        image = Drawn(m_value);
        const CRect text = InkBox(image, kBlue, before);
        EXPECT_NEAR(text.left, c.expectedLeft + 2, 3) << c.align; // the glyph starts after the space
    }
}

TEST_F(ValueComponentTest, AtScaleTwoTheFontIsThirtyOneHighAndTheRectangleStaysInPageUnits) {
    SetExpression("NoSuchName");
    const QImage image = Drawn(m_value, 2.0);
    EXPECT_EQ(m_value.m_font->GetLogFont().height, 31);
    // Measured with the font 31 high, then halved by integer division to get back to page units,
    // so an odd extent loses its half pixel.
    const CSize extent = Extent(" Value: 0.000 V ", 31);
    EXPECT_EQ(m_value.m_rect.Width(), extent.cx / 2);
    EXPECT_EQ(m_value.m_rect.Height(), extent.cy / 2);
    // The left edge at 10 lands on 10 * 2 = 20 in the image, so no ink may appear before that.
    EXPECT_GT(InkBox(image).left, 19) << "drawn at the scaled position";
}

TEST_F(ValueComponentTest, FontsAreMadeOnlyWhenHeightOrFaceChange) {
    SetExpression("1");
    QImage image = Ground();
    DrawOnce(m_value, image);
    // The address stands for the font: the same pointer after another draw means that it was
    // reused.
    const CFont* first = m_value.m_font.get();
    DrawOnce(m_value, image);
    EXPECT_EQ(m_value.m_font.get(), first);
    // The lower limit lifts the initial height of 16 to 20, which calls for a new font.
    m_value.XSizeMin = 20;
    DrawOnce(m_value, image);
    EXPECT_EQ(m_value.m_font->GetLogFont().height, 20);
    m_value.strFontName = "Courier New";
    DrawOnce(m_value, image);
    EXPECT_STREQ(m_value.m_font->GetLogFont().faceName, "Courier New");

    // The size expression within the limits.
    m_value.strXSize = "500";
    // The expression gives 500, which this upper limit cuts to 40.
    m_value.XSizeMax = 40;
    m_value.OnMemberChanged();
    DrawOnce(m_value, image);
    EXPECT_EQ(m_value.m_font->GetLogFont().height, 40);
}

TEST_F(ValueComponentTest, TheTextIsMeasuredWhenItsLengthMovesByMoreThanOne) {
    m_value.strCaption.clear();
    m_value.strUnits.clear();
    m_value.Precision = 0;
    QImage image = Ground();
    SetExpression("1234567"); // " 1234567 ": 9 characters
    DrawOnce(m_value, image);
    const int width9 = m_value.m_rect.Width();
    SetExpression("12345678"); // 10
    DrawOnce(m_value, image);
    EXPECT_EQ(m_value.m_rect.Width(), width9) << "one character more: not measured";
    // The comparison is with the text last measured, not the one last drawn. Against the 10
    // characters just drawn this would be a step of one and the width would stay.
    SetExpression("123456789"); // 11 against the 9 measured
    DrawOnce(m_value, image);
    EXPECT_EQ(m_value.m_rect.Width(), Extent(" 123456789 ").cx);

    SetExpression("12345678"); // 10 against 11: not measured, unless asked
    DrawOnce(m_value, image);
    EXPECT_EQ(m_value.m_rect.Width(), Extent(" 123456789 ").cx);
    // The lengths still differ by one, so without this request the next draw would keep the width
    // of the longer text.
    m_value.RefreshAutoSize();
    DrawOnce(m_value, image);
    EXPECT_EQ(m_value.m_rect.Width(), Extent(" 12345678 ").cx);
}

TEST_F(ValueComponentTest, BlinkDrawsEverySecondDrawAndVisibilityZeroNothing) {
    SetExpression("1");
    m_value.strBlink = "1";
    std::vector<bool> drawn;
    // The first draw falls in the hidden half of the blink, so a single draw of a blinking
    // component shows no text.
    for (int i = 0; i < 4; ++i) drawn.push_back(Count(Drawn(m_value), kBlack) > 0);
    EXPECT_EQ(drawn, (std::vector<bool>{false, true, false, true}));

    m_value.strBlink.clear();
    m_value.strVisible = "0";
    m_value.OnMemberChanged();
    // Without an action the refused click below would prove little; the same click returns true
    // once the component is visible again.
    auto* action = new CComponentAction;
    action->m_strAction = "Toggle Between";
    action->m_target.SetText("SpeedKey");
    action->m_strFirstValue = "A";
    action->m_strSecondValue = "B";
    m_value.m_actions.push_back(action);
    m_value.ResetActions();
    EXPECT_EQ(Count(Drawn(m_value), kBlack), 0);
    EXPECT_EQ(m_value.m_bShown.load(), 0);
    EXPECT_FALSE(m_value.OnClick("", false)) << "a hidden value takes no click";

    m_value.strVisible.clear();
    m_value.OnMemberChanged();
    EXPECT_GT(Count(Drawn(m_value), kBlack), 0);
    EXPECT_TRUE(m_value.OnClick("", false));

    // This flag hides the component by itself, although the visibility expression is empty and
    // would let it show.
    m_value.Visible = 0;
    EXPECT_EQ(Count(Drawn(m_value), kBlack), 0);
    EXPECT_EQ(m_value.m_bShown.load(), 0);
}

TEST_F(ValueComponentTest, NothingInTheBackgroundPasses) {
    SetExpression("1");
    // The third argument selects the background pass; a right edge of -1 stands for an image
    // without ink.
    EXPECT_EQ(InkBox(Drawn(m_value, 1.0, true)).right, -1);
}

// --- Archive form ----------------------------------------------------------------------------

// The display base's part of a component named "Reading" at (10, 20, 110, 70), as it writes it.
Bytes DisplayPart() {
    // Stored as the base class alone, so that these bytes can lead the expected record of a value
    // component with the same name and rectangle.
    CDisplayComponentBase base;
    base.SetName("Reading");
    base.m_rect = {10, 20, 110, 70};
    return StoreRecord(base);
}

TEST_F(ValueComponentTest, ArchiveBytesAndReadBack) {
    CDisplayValueComponent value;
    value.SetName("Reading");
    value.m_rect = {10, 20, 110, 70};
    value.strCaption = "Temp";
    value.strUnits = "C";
    value.Precision = 2;
    value.m_valueTexts = {new CStrings("Off", 0), new CStrings("ON", 1)};
    value.strFontName = "Courier New";
    value.Align = 3;
    value.Padding = 5;

    CBytes expected;
    expected.Add(DisplayPart());
    // The first entry writes its class name. The second refers back to it with 0x8001, the class
    // flag 0x8000 plus index 1, so the name appears once.
    expected.Count(2).NewClass("CStrings").Text("Off").F64(0).U16(0x8001).Text("ON").F64(1);
    // The leading 3 is the version of this part; caption, units, precision, font name, Align and
    // Padding follow in that fixed order.
    expected.U32(3).Text("Temp").Text("C").U32(2).Text("Courier New").U32(3).U32(5);
    const Bytes stored = StoreRecord(value);
    ASSERT_EQ(stored, Bytes(expected));

    CDisplayValueComponent read;
    LoadRecord(read, stored);
    EXPECT_EQ(read.strCaption, "Temp");
    EXPECT_EQ(read.Precision, 2u);
    ASSERT_EQ(read.m_valueTexts.size(), 2u);
    EXPECT_EQ(static_cast<CStrings*>(read.m_valueTexts[1])->m_strText, "ON");
    EXPECT_EQ(read.Align, 3);
    EXPECT_EQ(read.Padding, 5);
    // Storing the copy again also covers the members not compared one by one above.
    EXPECT_EQ(StoreRecord(read), stored);
}

TEST_F(ValueComponentTest, OlderVersionsKeepTheInitialAlignAndPadding) {
    struct SCase {
        uint32_t version;
        int32_t align;
        int32_t padding;
    };
    // Version 1 ends after the font name and version 2 adds Align, so Align 3 comes from the bytes
    // in the second case while Padding stays at its initial 2 in both.
    for (const SCase& c : std::vector<SCase>{{1, 0, 2}, {2, 3, 2}}) {
        CBytes bytes;
        bytes.Add(DisplayPart()).Count(0).U32(c.version).Text("Flow").Text("l/s").U32(1).Text("Arial");
        if (c.version == 2) bytes.U32(3);
        CDisplayValueComponent read;
        LoadRecord(read, bytes);
        EXPECT_EQ(read.strCaption, "Flow") << c.version;
        EXPECT_EQ(read.Align, c.align) << c.version;
        EXPECT_EQ(read.Padding, c.padding) << c.version;
    }
}

TEST_F(ValueComponentTest, AFailedReadEmptiesTheValueTextsAndGoesOn) {
    CBytes bytes;
    bytes.Add(DisplayPart()).Count(2).NewClass("CStrings").Text("Off").F64(0); // the second is missing
    CDisplayValueComponent read;
    // An entry from before the read: the list must end up without it as well as without the "Off"
    // that was read before the data ran out.
    read.m_valueTexts = {new CStrings("old", 0)};
    // Serialize is called directly instead of through LoadRecord, so the test sets the format
    // version and makes the archive itself.
    CFormatVersionScope scope(kDocumentFormatVersion);
    CArchive ar{Bytes(bytes)};
    EXPECT_ANY_THROW(read.Serialize(ar));
    EXPECT_TRUE(read.m_valueTexts.empty());
}

} // namespace
