// A page of the four gauges (one with the analog clock preset) and the analog display, as
// pictures a reviewer looks at: PNG at scales 1 and 2 and the page exported to PDF
// (rendered back by pdftoppm), each checked at known pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "instruments/analog_display_component.h"
#include "instruments/angular_gauges.h"
#include "instruments/gauge_sheet.h"
#include "instruments/linear_gauges.h"
#include "pages/pdf_dc.h"
#include "tests/instruments/page_picture_fixture.h"

namespace {

class GaugePictureTest : public InstrumentPageTest {
protected:
    void SetUp() override {
        InstrumentPageTest::SetUp();
        auto angular = Add<CGaugeComponent>(10, 10, 185, 185);
        angular->strExpression = "6.5";
        angular->strMax = "9";
        angular->strMin = "2";
        angular->LabelPrecision = 0;
        auto log = Add<CLogGaugeComponent>(195, 10, 370, 185);
        log->strExpression = "50";
        log->BackColor = 0xE0E0E0;
        auto clock = Add<CGaugeComponent>(380, 10, 555, 185);
        SGaugeSheet preset(SGaugeSheet::kAngular);
        clock->FillSheet(preset);
        ApplyAnalogClockPreset(preset);
        clock->TakeSheet(preset);
        auto linear = Add<CLinearGaugeComponent>(570, 10, 610, 185);
        linear->strExpression = "7";
        linear->SectionCount = 3;
        auto linearLog = Add<CLinearLogGaugeComponent>(10, 200, 370, 260);
        linearLog->strExpression = "20";
        linearLog->PointerType = 1;
        linearLog->strMax = "70";
        Add<CAnalogDisplayComponent>(380, 200, 555, 375);
    }

    // Pixels a reviewer can name, at page coordinates scaled by the zoom.
    static void CheckKnownPixels(const QImage& image, double zoom, const char* what, COLORREF ground = kGrey) {
        const auto at = [&](double x, double y, COLORREF colour) {
            EXPECT_TRUE(Near(image, static_cast<int>(x * zoom), static_cast<int>(y * zoom), colour))
                << what << " at " << x << "," << y << " is " << std::hex << PixelAt(image, static_cast<int>(x * zoom), static_cast<int>(y * zoom));
        };
        at(12, 12, 0xB4B4B4);          // the angular gauge's own background
        at(197, 12, 0xE0E0E0);         // the log gauge's background
        at(17, 104, KvRgb(0, 255, 0)); // the first section of the angular gauge, value 1.5
        at(97, 170, 0xB4B4B4);         // below the hub, outside the arc: nothing
        at(390 + 20, 215 + 20, kWhite); // the analog display's face
        at(5, 380, ground);            // the page shows through elsewhere
    }
};

TEST_F(GaugePictureTest, PageOfInstrumentsAtScalesOneAndTwo) {
    for (double zoom : {1.0, 2.0}) {
        DrawPage(zoom); // the controls are made by the first draw
        const QImage image = DrawPage(zoom);
        const std::string name = ScreenshotFolder() + "/instruments_page_x" + std::to_string(static_cast<int>(zoom)) + ".png";
        ASSERT_TRUE(image.save(QString::fromStdString(name)));
        CheckKnownPixels(image, zoom, name.c_str());
    }
}

TEST_F(GaugePictureTest, PageExportedToPdfKeepsTheGaugesShapes) {
    DrawPage(1.0);
    CPdfDC dc;
    ASSERT_TRUE(dc.OpenRecording());
    m_page.DrawComponents(dc, false, true, nullptr);
    m_page.DrawComponents(dc, false, false, nullptr);
    const std::string pdf = m_dir.Path() + "instruments.pdf";
    dc.WriteFile(pdf, 36, 640 / 72.0, 400 / 72.0); // a page pixel to a point
    const std::string base = ScreenshotFolder() + "/instruments_page_pdf";
    ASSERT_EQ(std::system(("pdftoppm -png -r 72 -singlefile '" + pdf + "' '" + base + "'").c_str()), 0);
    QImage page(QString::fromStdString(base + ".png"));
    ASSERT_EQ(page.size(), QSize(640, 400));
    CheckKnownPixels(page, 1.0, "the PDF page", kWhite);
}

} // namespace
