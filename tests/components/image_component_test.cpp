// The image component: the colour of an element, the layout and sampling of the array, the
// colour table functions and the archive form.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "components/colors.h"
#include "components/image_component.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "tests/components/component_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

// Draws one image component into a picture and checks single pixels and the bounding box of what
// was painted. A test changes an expression through Set, which also tells the component about it,
// and then calls DrawnImage for a fresh picture. Flags and the colour table are changed directly
// on the component. The component's top left corner is at 10, 10, so the expected positions start
// there.
class ImageComponentTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_image.m_rect = {10, 10, 210, 190};
    }
    // The fields are plain strings, so the component cannot notice an assignment by itself;
    // OnMemberChanged tells it.
    void Set(std::string& field, const std::string& text) {
        field = text;
        m_image.OnMemberChanged();
    }
    // The last argument selects the background pass, the one in which the image is drawn.
    QImage DrawnImage() { return Drawn(m_image, 1.0, true); }

    CImageComponent m_image;
};

TEST_F(ImageComponentTest, ColoursFromTheDefaultTable) {
    // Shading mixes neighbouring entries. 25 lies halfway between 0xFFBF00 at 20 and 0x33CC33 at
    // 30, so red is (255 + 51) / 2 = 153, green 197 and blue 25 with the fractions cut off, which
    // is 0x99C519. Without shading a value has to exceed a threshold to take its colour: exactly
    // 20 still gets the entry below. Values outside the table take the colour at its end.
    const struct {
        double value;
        int shaded;
        uint32_t colour;
    } cases[] = {
        {25, 1, 0x99C519}, {25, 0, 0xFFBF00}, {20, 1, 0xFFBF00}, {20, 0, 0xCC5966},
        {-5, 1, 0xCC5966}, {-5, 0, 0xCC5966}, {75, 1, 0x003FE5}, {75, 0, 0x003FE5},
    };
    for (const auto& c : cases) {
        m_image.Shaded = c.shaded;
        EXPECT_EQ(m_image.ColorForValue(c.value), c.colour) << c.value << " shaded " << c.shaded;
    }
    m_image.RGBColor = 1;
    // With RGBColor the number is the colour itself, its fraction cut off, and the table is not
    // consulted.
    EXPECT_EQ(m_image.ColorForValue(255.7), 255u);
    m_image.RGBColor = 0;
    DeleteAllObjects(m_image.m_colors);
    // An empty table gives white.
    EXPECT_EQ(m_image.ColorForValue(25), 0xFFFFFFu);
}

TEST_F(ImageComponentTest, ScalesAndOffsetsLayTheArrayOut) {
    m_image.RGBColor = 1;
    // 3 rows of 4 columns; each element names its column: red, green, blue, white.
    Set(m_image.strExpression, "{{255, 65280, 16711680, 16777215}, {255, 65280, 16711680, 16777215}, "
                               "{255, 65280, 16711680, 16777215}}");
    Set(m_image.strXScale, "10");
    Set(m_image.strYScale, "10");
    QImage image = DrawnImage();
    // Four columns of 10 pixels reach from 10 to 50 and three rows from 10 to 40; right and bottom
    // are exclusive.
    EXPECT_EQ(InkBox(image), CRect(10, 10, 50, 40));
    EXPECT_EQ(PixelAt(image, 10, 10), kRed);
    EXPECT_EQ(PixelAt(image, 20, 39), KvRgb(0, 255, 0));
    EXPECT_EQ(PixelAt(image, 49, 20), kWhite);

    Set(m_image.strXOffset, "2"); // starts at column 2
    image = DrawnImage();
    // Columns 2 and 3 remain, 20 pixels wide, and column 2 moves to the left edge.
    EXPECT_EQ(InkBox(image), CRect(10, 10, 30, 40));
    EXPECT_EQ(PixelAt(image, 10, 10), kBlue);

    Set(m_image.strXOffset, "");
    Set(m_image.strXScale, "0.01"); // the least: 0.1 pixels per element, every tenth sampled
    Set(m_image.strYScale, "");
    Set(m_image.strExpression, "{{255, 65280, 16711680, 16777215, 255, 65280, 16711680, 16777215, 255, 65280, "
                               "16711680, 16777215}}");
    image = DrawnImage();
    // Twelve elements at 0.1 pixels each make two pixels, which show elements 0 and 10. The
    // colours repeat after four, so element 10 has the colour of element 2. The empty y scale
    // gives one pixel for the row.
    EXPECT_EQ(InkBox(image), CRect(10, 10, 12, 11));
    EXPECT_EQ(PixelAt(image, 11, 10), kBlue) << "element 10";
}

TEST_F(ImageComponentTest, DepthLayersBecomeRowsAndBitsBecomePixels) {
    m_image.RGBColor = 1;
    CValue layers;
    // The last argument is the depth: one row, one column and five layers.
    layers.SetFromDoubleArrays({255, 255, 255, 255, 255}, 1, 1, 5);
    m_image.m_localVariables.DeclareVariable("Frame", 0, 0, 0);
    m_image.m_localVariables.StoreVariableValue("Frame", layers);
    Set(m_image.strExpression, "Frame");
    EXPECT_EQ(InkBox(DrawnImage()), CRect(10, 10, 11, 15)) << "five rows of one column";

    m_image.RGBColor = 0;
    m_image.BW = 1;
    Set(m_image.strExpression, "{{1, 0}}");
    QImage image = DrawnImage();
    // Two elements fill 64 pixels, so each gives 32 bits. The lowest bit comes first: the 1 sets
    // the pixel at the left edge and leaves the other 63 clear.
    EXPECT_EQ(InkBox(image), CRect(10, 10, 74, 11)) << "64 pixels across";
    // Two or more entries: a set bit takes the second entry's colour, a clear bit the first's.
    EXPECT_EQ(PixelAt(image, 10, 10), 0xFFBF00u);
    EXPECT_EQ(Count(image, 0xFFBF00, {10, 10, 74, 11}), 1);
    EXPECT_EQ(PixelAt(image, 11, 10), 0xCC5966u);
    DeleteAllObjects(m_image.m_colors);
    image = DrawnImage();
    // Without a table a set bit is black and a clear bit white.
    EXPECT_EQ(PixelAt(image, 10, 10), kBlack);
    EXPECT_EQ(PixelAt(image, 11, 10), kWhite);
}

TEST_F(ImageComponentTest, NoDataDrawsTheRedCrossAndOnlyTheBackgroundPassesDraw) {
    QImage image = DrawnImage();
    EXPECT_EQ(PixelAt(image, 10, 10), kRed);
    // The middle of the rectangle, (10 + 210) / 2 by (10 + 190) / 2, where the two lines of the
    // cross meet. The next point is off both lines and shows the ground.
    EXPECT_EQ(PixelAt(image, 110, 100), kRed);
    EXPECT_EQ(PixelAt(image, 110, 20), kGrey);

    Set(m_image.strExpression, "{{30}}");
    // A right edge of -1 means that nothing was painted.
    EXPECT_EQ(InkBox(Drawn(m_image, 1.0, false)).right, -1) << "the foreground pass";
    EXPECT_EQ(PixelAt(DrawnImage(), 10, 10), 0x33CC33u);
}

TEST_F(ImageComponentTest, ARedrawShowsAChangedArrayAndTable) {
    // The picture is kept between draws: a new value of the same variable, or a new
    // colour table, must still reach it.
    m_image.m_localVariables.DeclareVariable("Frame", 0, 0, 0);
    // Stores the value without calling OnMemberChanged, so the draw itself has to notice that the
    // array is different.
    const auto store = [&](double number) {
        CValue value;
        value.SetFromDoubleArrays(std::vector<double>{number}, 1, 1, 1);
        m_image.m_localVariables.StoreVariableValue("Frame", value);
    };
    Set(m_image.strExpression, "Frame");
    store(30);
    EXPECT_EQ(PixelAt(DrawnImage(), 10, 10), 0x33CC33u);
    EXPECT_EQ(PixelAt(DrawnImage(), 10, 10), 0x33CC33u) << "redrawn unchanged";
    store(75);
    EXPECT_EQ(PixelAt(DrawnImage(), 10, 10), 0x003FE5u);
    DeleteAllObjects(m_image.m_colors);
    m_image.m_colors.push_back(new CColors(0x0000FF, 10));
    EXPECT_EQ(PixelAt(DrawnImage(), 10, 10), 0x0000FFu);
}

TEST_F(ImageComponentTest, ClearColorsAndAddColorChangeTheTable) {
    m_image.InitProperties();
    CValue value;
    std::string error;
    // Methods are called through GetMember, with the arguments as part of the name. It returns 1
    // on success and 0 on failure.
    auto call = [&](const std::string& text) {
        CChannelSpecifier spec;
        spec.SetText(text);
        return m_image.GetMember(spec, value, error);
    };
    EXPECT_EQ(call("ClearColors()"), 1);
    EXPECT_TRUE(m_image.m_colors.empty());
    EXPECT_EQ(call("AddColor(255, 10)"), 1);
    EXPECT_EQ(call("AddColor(65280)"), 0) << "a missing threshold adds nothing";
    ASSERT_EQ(m_image.m_colors.size(), 1u);
    const auto* entry = dynamic_cast<const CColors*>(m_image.m_colors[0]);
    EXPECT_EQ(entry->m_nColor, 255u);
    EXPECT_EQ(entry->m_dThreshold, 10);

    CChannelSpecifier assign;
    assign.SetText("ClearColors");
    // A method name cannot be assigned to: the call fails and the entry added above is still
    // there.
    EXPECT_EQ(m_image.SetMember(assign, value, error), 0);
    EXPECT_EQ(m_image.m_colors.size(), 1u);
}

TEST_F(ImageComponentTest, ArchiveVersionsOneToThree) {
    CComponent base;
    base.m_rect = m_image.m_rect;
    const Bytes component = StoreRecord(base);
    m_image.strExpression = "d";
    m_image.strYOffset = "yo";
    m_image.strXOffset = "xo";
    m_image.strXScale = "xs";
    m_image.strYScale = "ys";
    m_image.BW = 1;
    // The list holds raw pointers, so the old entries are deleted before the list is overwritten.
    DeleteAllObjects(m_image.m_colors);
    m_image.m_colors = {new CColors(7, 1.5)};
    const Bytes table = CBytes().Count(1).NewClass("CColors").U32(7).F64(1.5);
    // The y offset is stored before the x offset, but the x scale before the y scale. Of the two
    // words after the expression the second is RGBColor, and the word before the table is BW.
    const Bytes three = CBytes()
                            .Add(component)
                            .U32(3)
                            .Text("d")
                            .U32(1)
                            .U32(0)
                            .Text("yo").Text("xo").Text("xs").Text("ys")
                            .U32(1)
                            .Add(table);
    EXPECT_EQ(StoreRecord(m_image), three);

    const Bytes one = CBytes().Add(component).U32(1).Text("d").U32(0).U32(1).Text("yo").Text("xo").Text("xs").Add(table);
    CImageComponent loaded;
    // A version 1 record has no word for BW, so a value other than the default shows that loading
    // leaves the field alone.
    loaded.BW = 1;
    LoadRecord(loaded, one);
    EXPECT_EQ(loaded.strYScale, "xs") << "a version 1 record copies the x scale";
    EXPECT_EQ(loaded.BW, 1) << "left as it was";
    EXPECT_EQ(loaded.RGBColor, 1);
    ASSERT_EQ(loaded.m_colors.size(), 1u);

    // Version 2 has a y scale of its own but still no BW, so the new component keeps 0.
    const Bytes two = CBytes().Add(component).U32(2).Text("").U32(1).U32(0).Text("").Text("").Text("a").Text("b").Add(table);
    CImageComponent second;
    LoadRecord(second, two);
    EXPECT_EQ(second.strXScale, "a");
    EXPECT_EQ(second.strYScale, "b");
    EXPECT_EQ(second.BW, 0);
}

} // namespace
