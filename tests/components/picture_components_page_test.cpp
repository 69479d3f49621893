// A page of the picture components drawn as the page draws them (the background pass, then
// the foreground): symbols turned and split-filled, an image component and a canvas that
// paints by script, kept as a picture for review; and the factory codes that make them.
#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <memory>
#include <vector>

#include "components/canvas_component.h"
#include "components/display_image_component.h"
#include "components/image_component.h"
#include "pages/component_factory.h"
#include "pages/page.h"
#include "tests/components/component_fixture.h"
#include "tests/pages/wmf_writer.h"

namespace {

using PictureComponentsPageTest = ComponentTest;

// Builds picture components directly, paints them onto one QImage and checks chosen pixels and
// colour counts. The two helpers make symbol states from small metafiles written in memory, so no
// picture files are needed. The large test places five components in separate rectangles, runs
// both passes over them in the same order, saves the image and only then examines it. Two smaller
// tests cover making components by code and dropping a picture onto a document.
TEST(PictureComponentCodes, ThePageFactoryMakesTheseKinds) {
    const std::vector<std::pair<int, const char*>> cases = {
        {3, "CDisplayImageComponent"}, {43, "CImageComponent"}, {58, "CCanvasComponent"}};
    for (const auto& [code, name] : cases) {
        const std::unique_ptr<CComponent> component = MakeComponentOfCode(code);
        ASSERT_NE(component, nullptr) << code;
        EXPECT_STREQ(component->GetRuntimeClass()->m_lpszClassName, name) << code;
    }
}

TEST_F(PictureComponentsPageTest, WithNoPageShownADroppedPictureMakesNothing) {
    m_doc.SetCurrentPages("NoSuchPage");
    // The rest of the test means something only if the unknown name really leaves no page shown,
    // so this is a fatal check.
    ASSERT_TRUE(m_doc.GetShownPages().empty());
    QMimeData dropped;
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // The drop carries a usable picture, which leaves the missing page as the reason for making
    // nothing.
    dropped.setImageData(picture);
    m_doc.AddSymbolAt(5, 5, &dropped);
    // Looks through the document's pages, shown or not, so a symbol added to a hidden page would
    // be noticed too.
    for (size_t i = 0; i < m_doc.GetPageCount(); ++i) EXPECT_TRUE(m_doc.GetPage(i)->GetComponents().empty());
}

// An arrow pointing right, drawn as one polygon so that a turn keeps its shape.
CImageStates* Arrow() {
    CWmfWriter w;
    w.WindowOrg(0, 0).WindowExt(100, 100);
    // Objects are numbered in the order they are created: the pen is 0 and the brush on the next
    // line is 1.
    w.Pen(PS_SOLID, 1, 0).Select(0);
    w.Brush(KvRgb(255, 140, 0)).Select(1);
    w.Polygon({{0, 40}, {60, 40}, {60, 20}, {100, 50}, {60, 80}, {60, 60}, {0, 60}});
    auto* state = new CImageStates;
    state->SetMetafileBits(w.Bytes());
    return state;
}

CImageStates* Quarters() {
    auto* state = new CImageStates;
    state->SetMetafileBits(QuartersPicture());
    return state;
}

TEST_F(PictureComponentsPageTest, APageOfThePictureComponents) {
    CDisplayImageComponent plain;
    plain.m_rect = {10, 10, 110, 110};
    plain.m_imageStates = {Quarters()};

    CDisplayImageComponent turned;
    turned.m_rect = {130, 10, 230, 110};
    turned.m_imageStates = {Arrow()};
    turned.strRotation = "45";

    CDisplayImageComponent level;
    level.m_rect = {250, 10, 350, 110};
    level.m_imageStates = {Quarters()};
    level.strSplitExpression = "60";
    level.SplitColorActive = KvRgb(0, 160, 255);
    level.SplitColorInactive = KvRgb(220, 220, 220);

    CImageComponent image;
    image.m_rect = {10, 130, 170, 250};
    image.strExpression = "{{0, 10, 20, 30, 40, 50, 60, 70}, {10, 20, 30, 40, 50, 60, 70, 80}, "
                          "{20, 30, 40, 50, 60, 70, 80, 90}, {30, 40, 50, 60, 70, 80, 90, 100}}";
    // Eight columns of 20 and four rows of 30 fill the 160 by 120 rectangle exactly, so each
    // element covers 20 by 30 pixels.
    image.strXScale = "20";
    image.strYScale = "30";

    CCanvasComponent canvas;
    canvas.m_rect = {190, 130, 350, 250};
    canvas.m_strPaintCode = "Draw.SetBrush(RGB(255, 255, 200))\n"
                            "Draw.FillRect(DC, Position)\n"
                            "Draw.SetPen(RGB(0, 0, 255), 2)\n"
                            "Draw.FrameEllipse(DC, Draw.Offset({{10, 10}, {70, 70}}, Position))\n"
                            "Draw.SetTextColor(RGB(0, 128, 0))\n"
                            "Draw.TextOut(DC, Draw.Offset({{80, 40}}, Position), \"Canvas\")\n";

    QImage page(360, 260, QImage::Format_RGB32);
    page.fill(Qt::white);
    CkvDC dc(&page);
    // The rectangles lie 20 pixels apart, so a pixel checked in one component cannot come from its
    // neighbour.
    std::vector<CComponent*> components = {&plain, &turned, &level, &image, &canvas};
    for (CComponent* component : components) component->Draw(dc, false, true, nullptr);
    for (CComponent* component : components) component->Draw(dc, false, false, nullptr);
    dc.Detach();
    // Saved before the pixel checks, so the picture is there to look at even when one of them
    // fails.
    ASSERT_TRUE(page.save(QString::fromStdString(ScreenshotFolder() + "/picture_components_page.png")));

    EXPECT_EQ(PixelAt(page, 30, 30), kRed) << "the plain symbol's red quarter";
    EXPECT_EQ(PixelAt(page, 90, 30), kBlue);
    // Unturned, the arrow covers about 2400 pixels: 60 by 20 for the shaft and half of 40 by 60
    // for the head. The limit leaves room for blended edge pixels.
    EXPECT_GT(Count(page, KvRgb(255, 140, 0), turned.m_rect), 1000) << "the turned arrow";
    EXPECT_EQ(PixelAt(page, 180, 60), KvRgb(255, 140, 0)) << "its middle";
    // This point is about 64 pixels from the centre and the arrow reaches only about 51, so it
    // stays white whichever way the turn goes.
    EXPECT_EQ(PixelAt(page, 135, 105), kWhite) << "outside the arrow";
    EXPECT_GT(Count(page, KvRgb(0, 160, 255), level.m_rect), 500);
    EXPECT_GT(Count(page, KvRgb(220, 220, 220), level.m_rect), 500);
    // A COLORREF holds blue in its high byte and red in its low one: this is red 0x66, green 0x59,
    // blue 0xCC.
    EXPECT_EQ(PixelAt(page, 15, 135), 0xCC5966u) << "the image's first element";
    EXPECT_EQ(PixelAt(page, 165, 245), 0x003FE5u) << "its last";
    EXPECT_EQ(PixelAt(page, 195, 240), KvRgb(255, 255, 200)) << "the canvas's fill";
    EXPECT_GT(Count(page, KvRgb(0, 0, 255), canvas.m_rect), 50) << "its ellipse";
}

} // namespace
