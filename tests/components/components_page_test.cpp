// A page of the value, descriptive text, text and panel components drawn as the page draws
// them (the background pass, then the foreground), kept as a picture for review.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "components/colors.h"
#include "components/descriptive_text_component.h"
#include "components/panel_component.h"
#include "components/text_component.h"
#include "components/value_component.h"
#include "pages/component_factory.h"
#include "pages/strings_entry.h"
#include "tests/components/component_fixture.h"

namespace {

using ComponentsPageTest = ComponentTest;

// Checks which class the factory makes for each component code, then builds a page of six
// components by hand and draws it into one 400 by 260 image. The image is saved, and single pixels
// and colour counts are read back from places that belong to certain components. Rectangles,
// colours and checks therefore depend on each other: moving or recolouring a component means
// adjusting its check as well.
TEST(ComponentCodes, ThePageFactoryMakesTheseKinds) {
    const std::vector<std::pair<int, const char*>> cases = {
        {1, "CDisplayValueComponent"}, {2, "CDisplayStringComponent"}, {53, "CTextComponent"}, {46, "CPanelComponent"},
        {47, "CButtonComponent"},      {56, "CCheckBoxComponent"},      {55, "CRadioComponent"}, {26, "CComboBoxComponent"},
        {51, "CSpinButtonComponent"},  {48, "CScrollBarComponent"}};
    for (const auto& [code, name] : cases) {
        const std::unique_ptr<CComponent> component = MakeComponentOfCode(code);
        ASSERT_NE(component, nullptr) << code;
        EXPECT_STREQ(component->GetRuntimeClass()->m_lpszClassName, name) << code;
    }
}

TEST_F(ComponentsPageTest, APageOfTheComponents) {
    CPanelComponent panel;
    panel.m_rect = {10, 10, 390, 250};

    CDisplayValueComponent reading;
    reading.m_rect = {30, 30, 180, 180};
    reading.strCaption = "Temp";
    reading.strUnits = "C";
    reading.Precision = 2;
    // A plain number is a valid expression, so the reading needs no variable or channel.
    reading.strExpression = "21.456";
    reading.m_backColors = {new CColors(KvRgb(255, 255, 160), 0)};

    CDisplayValueComponent broken; // an expression that names nothing: the red cross
    broken.m_rect = {30, 70, 180, 220};
    broken.strExpression = "NoSuchName";

    CDisplayValueComponent centred;
    centred.m_rect = {210, 30, 370, 70};
    centred.Align = 2;
    centred.strCaption.clear();
    centred.strExpression = "50";
    centred.m_foreColors = {new CColors(kBlack, 0), new CColors(kWhite, 100)};
    centred.m_backColors = {new CColors(KvRgb(160, 200, 255), 0)};
    centred.DisplayOutline = 1;

    CDisplayStringComponent door;
    door.m_rect = {30, 110, 180, 150};
    std::string caption;
    CTypedObArray<CStrings> texts;
    ApplyQuickSetup(EQuickSetup::kDigitalIn, "Door", caption, door.strExpression, texts, door.m_foreColors,
                    door.m_actions);
    // The door already has a default text, which is deleted first. The assign then copies only
    // pointers, so the door's list holds the very objects that the quick setup made.
    DeleteAllObjects(door.m_valueTexts);
    door.m_valueTexts.assign(texts.begin(), texts.end());
    door.strCaption = caption;
    // Comes after ApplyQuickSetup, which is handed strExpression too.
    door.strExpression = "1";

    CTextComponent note;
    note.m_rect = {210, 90, 370, 230};
    note.SetText("A fixed note wraps at the spaces inside its own rectangle.");
    note.strExpression = "center";
    note.XSizeMin = 14;

    QImage image(400, 260, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn.
    image.fill(Qt::white);
    CkvDC dc(&image);
    std::vector<CComponent*> page = {&panel, &reading, &broken, &centred, &door, &note};
    // Backgrounds of the whole page come first, with the panel at the bottom of the pile. The
    // rectangles of reading and broken overlap, so drawing each component completely in turn could
    // let a later background cover an earlier text.
    for (CComponent* component : page) component->Draw(dc, false, true, nullptr);
    for (CComponent* component : page) component->Draw(dc, false, false, nullptr);
    dc.Detach();
    ASSERT_TRUE(image.save(QString::fromStdString(ScreenshotFolder() + "/components_page.png")));

    // x 200 lies between the left column, which ends at 180, and the right one, which starts at
    // 210, so only the panel can have painted it.
    EXPECT_EQ(PixelAt(image, 200, 240), KvRgb(212, 208, 200)) << "the panel between the components";
    EXPECT_EQ(PixelAt(image, reading.m_rect.left + 1, reading.m_rect.top + 1), KvRgb(255, 255, 160));
    EXPECT_EQ(PixelAt(image, broken.m_rect.left, broken.m_rect.top), kRed);
    EXPECT_EQ(PixelAt(image, 211, 31), KvRgb(160, 200, 255)) << "the placed value's fill";
    EXPECT_GT(Count(image, 46080, door.m_rect), 20) << "ON in green";
    // The counts have a low limit instead of an exact number, since the pixels of a text depend on
    // the font in use.
    EXPECT_GT(Count(image, kBlack, note.m_rect), 20);
}

} // namespace
