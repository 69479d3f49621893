// A page of the LEDs in their shapes, bevels and directions, LED bars in each direction and
// segment shape, and the fixed-look instruments, as pictures a reviewer looks at: PNG at
// scales 1 and 2, each checked at known pixels.
#include <gtest/gtest.h>

#include "instruments/fixed_instruments.h"
#include "instruments/led_bar_component.h"
#include "instruments/led_components.h"
#include "tests/instruments/page_picture_fixture.h"

namespace {

class LedPictureTest : public InstrumentPageTest {
protected:
    void SetUp() override {
        InstrumentPageTest::SetUp();
        Led<CLEDComponent>(10, 10, 40, 40, "1", 1);
        Led<CLEDComponent>(50, 10, 80, 40, "0", 2);
        Led<CLEDDiamond>(90, 10, 120, 40, "1", 1);
        Led<CLEDRectangle>(130, 10, 160, 40, "0", 2);
        Led<CLEDRectangle>(170, 10, 200, 40, "1", 0);
        Led<CLEDArrowComponent>(210, 10, 290, 40, "1", 1, 0);      // right
        Led<CLEDArrowComponent>(300, 10, 380, 40, "0", 2, 1);      // left
        Led<CLEDArrowComponent>(390, 10, 420, 90, "1", 2, 2);      // up
        Led<CLEDArrowComponent>(430, 10, 460, 90, "1", 0, 5);      // up and down
        Led<CLEDArrowComponent>(470, 10, 590, 40, "1", 1, 4);      // left and right
        Led<CLEDArrowComponent>(600, 10, 630, 90, "0", 1, 3);      // down
        Bar(10, 100, 50, 275, "7.5", 0, 0);
        Bar(60, 100, 100, 275, "4", 1, 1);
        // The helper returns the bar so that properties beyond its parameters can be set here,
        // before the first draw makes the control.
        auto right = Bar(110, 100, 285, 140, "9", 2, 2);
        right->Size = 8;
        auto left = Bar(110, 150, 285, 190, "6", 3, 0);
        left->DisplayOffSegs = 0;
        left->Transparent = 1;
        // From here on the instruments get a rectangle and nothing else, so the pixel checks for
        // them describe their look with default properties.
        Add<COdometerComponent>(300, 100, 475, 150);
        Add<CSevenSegmentComponent>(490, 100, 630, 160);
        Add<CSlidingCompassComponent>(300, 170, 475, 220);
        Add<CSlidingScaleComponent>(490, 170, 560, 345);
        Add<CTankComponent>(110, 200, 230, 390);
        Add<CThermometerComponent>(240, 230, 290, 395);
        Add<CPipeComponent>(570, 350, 630, 395);
    }

    // T must have strExpression, Bevel and Style members. Style is written for the round, diamond
    // and rectangle LEDs too, as 0. The expressions "1" and "0" give the lit and the unlit look.
    template <class T> void Led(int l, int t, int r, int b, const char* expression, uint32_t bevel, uint32_t style = 0) {
        auto led = Add<T>(l, t, r, b);
        led->strExpression = expression;
        led->Bevel = bevel;
        led->Style = style;
    }
    // Orientation 0 fills upward, 2 is right and 3 is left; the style number selects the segment
    // shape, with 0 the rectangle.
    std::shared_ptr<CLEDBarComponent> Bar(int l, int t, int r, int b, const char* expression, uint32_t orientation,
                                          uint32_t style) {
        auto bar = Add<CLEDBarComponent>(l, t, r, b);
        bar->strExpression = expression;
        bar->Orientation = orientation;
        bar->Style = style;
        return bar;
    }

    // Pixels a reviewer can name, at page coordinates scaled by the zoom.
    static void CheckKnownPixels(const QImage& image, double zoom, const std::string& what) {
        // Colours are COLORREF values with red in the lowest byte, so 0x0000FF is red and 0xC86400
        // is a blue. A point is named once in page units; at zoom 2 the point 27,27 is read at
        // pixel 54,54.
        const auto at = [&](double x, double y, COLORREF colour, const char* where) {
            const int px = static_cast<int>(x * zoom), py = static_cast<int>(y * zoom);
            EXPECT_TRUE(Near(image, px, py, colour))
                << what << ": " << where << " at " << x << "," << y << " is " << std::hex << PixelAt(image, px, py);
        };
        at(27, 27, 0x00FF00, "the lit round LED");
        at(65, 25, 0x008000, "the unlit round LED");
        at(105, 25, 0x00FF00, "the lit diamond");
        at(145, 25, 0x008000, "the unlit rectangle");
        at(185, 25, 0x00FF00, "the lit rectangle");
        at(230, 25, 0x00FF00, "the right arrow's body");
        // The point lies inside the arrow's box (210..290 by 10..40) but in its lower right
        // corner, where the head has narrowed towards the tip, so the page's grey must show.
        at(288, 38, kGrey, "beside the right arrow's tip");
        at(30, 270, 0x00FF00, "the bottom segment of the upward bar");
        // Off segments are still drawn on this bar. The top one is dark red while the bottom one
        // is green, so a segment's colour depends on its place along the bar.
        at(30, 109, KvRgb(85, 0, 0), "the unlit top segment of the upward bar");
        at(12, 102, 0xB4B4B4, "the upward bar's margin");
        at(446, 115, 0xF0F0F0, "the odometer's last wheel");
        at(495, 105, 0x101010, "the seven-segment panel");
        // The mark is looked for at the middle of the compass's box, (300 + 475) / 2 = 387; the
        // sliding scale's pointer is likewise at half height, (170 + 345) / 2 = 257.
        at(387, 195, 0x0000FF, "the sliding compass's mark");
        at(318, 205, 0xF0F0F0, "the sliding compass's strip");
        at(505, 257, 0x0000FF, "the sliding scale's pointer");
        at(520, 250, 0xF0F0F0, "the sliding scale's strip");
        at(170, 350, 0xC86400, "the tank's liquid");
        at(140, 260, 0xA0A0A0, "the tank's empty part");
        at(260, 381, 0x0000E0, "the thermometer's bulb");
        at(600, 370, kGrey, "the pipe: nothing");
    }
};

TEST_F(LedPictureTest, PageOfLedsBarsAndFixedInstrumentsAtScalesOneAndTwo) {
    for (double zoom : {1.0, 2.0}) {
        DrawPage(zoom); // the controls are made by the first draw
        const QImage image = DrawPage(zoom);
        // The cast gives names ending in x1 and x2; std::to_string on the double would write
        // 1.000000.
        const std::string name = ScreenshotFolder() + "/led_instruments_page_x" + std::to_string(static_cast<int>(zoom)) + ".png";
        // The picture is saved before its pixels are checked, so that it is there to look at when
        // a check fails. Its path also goes into the failure messages and tells the two scales
        // apart.
        ASSERT_TRUE(image.save(QString::fromStdString(name)));
        CheckKnownPixels(image, zoom, name);
    }
}

} // namespace
