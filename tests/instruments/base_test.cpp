// The instrument component base: the factory's size, when a control is made and painted,
// the scaled rectangle, the back colour rule, the mouse forwarding, the base record and
// the analog display's empty record.
#include <gtest/gtest.h>

#include "instruments/analog_display_component.h"
#include "instruments/controls/analog_display_ctrl.h"
#include "pages/page.h"
#include "pages/window_message.h"
#include "platform/archive.h"
#include "tests/instruments/instrument_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

using CLoggedDisplay = CLoggedInstrument<CAnalogDisplayComponent, CiAnalogDisplayX>;
using CDisplayCtrl = CLoggingCtrl<CiAnalogDisplayX>;
// Property numbers under which the logging control records what it is given; the tests use them to
// pick one property's values and positions out of the log.
constexpr auto kWidth = CiAnalogDisplayX::kDispids.width;
constexpr auto kHeight = CiAnalogDisplayX::kDispids.height;
constexpr auto kBack = CiAnalogDisplayX::kDispids.backColor;

// Records what its click handler saw of the control's mouse log.
class CClickedDisplay : public CLoggedDisplay {
public:
    std::vector<size_t> mouseSeenAtClick;
    // A count of 0 with a control present means that the click ran before the press was passed on.
    // Returning false does not keep the press from the control.
    bool OnClick(const std::string&, bool) override {
        CDisplayCtrl* control = Log();
        mouseSeenAtClick.push_back(control ? control->mouse.size() : 0);
        return false;
    }
};

SWindowMessage Mouse(uint32_t message, int32_t x, int32_t y) {
    SWindowMessage m;
    m.message = message;
    // A release carries no button flag, as the button is already up; presses and moves carry it,
    // so the moves here are drags.
    m.flags = message == kMsgLButtonUp ? 0 : kMouseFlagLeftButton;
    m.x = x;
    m.y = y;
    return m;
}

class InstrumentBaseTest : public ComponentTest {
protected:
    void TearDown() override {
        // Both settings outlive a test, and a failed ASSERT can leave one before it has undone
        // them, so they are reset here.
        CDisplayCtrl::refuseCreation = false;
        SetInstrumentFocusHandler(nullptr);
        ComponentTest::TearDown();
    }
};

TEST_F(InstrumentBaseTest, FactoryMakesEachInstrumentAtItsDefaultSizeFromTheCorner) {
    const struct {
        int code;
        const char* className;
        int width;  // 0: the width given
        int height; // 0: the height given
    } cases[] = {
        {10, "CGaugeComponent", 175, 175},
        {11, "CLogGaugeComponent", 175, 175},
        {40, "CAnalogDisplayComponent", 175, 175},
        {8, "CLinearGaugeComponent", 40, 0},
        {9, "CLinearLogGaugeComponent", 40, 0},
    };
    CPage page;
    // The linear gauge, given 30 to 90 by 40 to 140, becomes 40 wide and keeps the given height of
    // 100; the first three ignore the given right and bottom and become 175 by 175.
    for (const auto& c : cases) {
        CComponent* component = page.CreateComponent(c.code, 30, 40, 90, 140);
        ASSERT_NE(component, nullptr) << c.className;
        EXPECT_STREQ(component->GetRuntimeClass()->m_lpszClassName, c.className);
        EXPECT_FALSE(component->IsKindOf(KV_RUNTIME_CLASS(CDisplayComponentBase))) << c.className;
        EXPECT_TRUE(component->IsKindOf(KV_RUNTIME_CLASS(CComponent))) << c.className;
        const CRect r = component->m_rect;
        EXPECT_EQ(r.left, 30) << c.className;
        EXPECT_EQ(r.top, 40) << c.className;
        EXPECT_EQ(r.right - r.left, c.width ? c.width : 60) << c.className;
        EXPECT_EQ(r.bottom - r.top, c.height ? c.height : 100) << c.className;
    }
    // The analog display names the instrument base as its base; it is transparent.
    CAnalogDisplayComponent display;
    // Compares the direct base, where IsKindOf would also accept a class further up.
    EXPECT_EQ(display.GetRuntimeClass()->m_pBaseClass, KV_RUNTIME_CLASS(CIoCompComponent));
    EXPECT_EQ(display.Transparent, 1);
    EXPECT_EQ(display.BackColor, 0xB4B4B4u);
}

TEST_F(InstrumentBaseTest, InvisibleOrClippedOutInstrumentMakesNoControl) {
    CLoggedDisplay display;
    display.m_rect = {10, 10, 60, 60};
    display.Visible = 0;
    Drawn(display);
    EXPECT_EQ(display.creations, 0);

    display.Visible = 1;
    QImage image = Ground();
    {
        CkvDC dc(&image);
        // The clip starts at x 200 and the instrument ends at 60, so nothing of it can show.
        dc.IntersectClipRect(200, 100, 300, 200);
        display.Draw(dc, false, false, nullptr);
    }
    EXPECT_EQ(display.creations, 0);
    // Other passes draw nothing either.
    { CkvDC dc(&image); display.Draw(dc, false, true, nullptr); display.Draw(dc, true, false, nullptr); }
    EXPECT_EQ(display.creations, 0);

    // An ordinary draw of the same instrument makes the control and paints it at once, which shows
    // that the zeros above came from the conditions and not from the instrument.
    Drawn(display);
    EXPECT_EQ(display.creations, 1);
    ASSERT_NE(display.Log(), nullptr);
    EXPECT_EQ(display.Log()->IndexOf(CIoCompCtrl::kDispPaintTo) >= 0, true);
}

TEST_F(InstrumentBaseTest, ScaledRectangleTruncatesEachEdgeBeforeTheSize) {
    CLoggedDisplay display;
    // At scale 1.5 the edges are 15, 31.5, 166.5 and 78, cut to 15, 31, 166 and 78, which gives
    // 151 by 47. The height tells the two orders apart: scaling the height of 31 itself gives 46.5
    // and so 46.
    display.m_rect = {10, 21, 111, 52};
    Drawn(display, 1.5);
    CDisplayCtrl* control = display.Log();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->PutsOf<int32_t>(kWidth), std::vector<int32_t>{151});
    EXPECT_EQ(control->PutsOf<int32_t>(kHeight), std::vector<int32_t>{47});
    EXPECT_EQ(control->PutsOf<std::string>(CIoCompCtrl::kDispPaintTo), std::vector<std::string>{"15,31 transparent"});
}

TEST_F(InstrumentBaseTest, BackColourIsPutBeforeEveryPaintOnlyWhenNotTransparent) {
    CLoggedDisplay display;
    display.m_rect = {0, 0, 50, 50};
    display.BackColor = 0x123456;
    Drawn(display);
    Drawn(display);
    EXPECT_TRUE(display.Log()->PutsOf<int32_t>(kBack).empty());

    display.Transparent = 0;
    // Emptying the log after the transparent draws makes the positions found below belong to the
    // opaque ones.
    display.Log()->log.clear();
    Drawn(display);
    Drawn(display);
    CDisplayCtrl* control = display.Log();
    EXPECT_EQ(control->PutsOf<int32_t>(kBack), (std::vector<int32_t>{0x123456, 0x123456}));
    const int firstBack = control->IndexOf(kBack);
    const int firstPaint = control->IndexOf(CIoCompCtrl::kDispPaintTo);
    const int secondBack = control->IndexOf(kBack, firstBack + 1);
    const int secondPaint = control->IndexOf(CIoCompCtrl::kDispPaintTo, firstPaint + 1);
    EXPECT_LT(firstBack, firstPaint);
    EXPECT_LT(firstPaint, secondBack);
    EXPECT_LT(secondBack, secondPaint);
    EXPECT_EQ(control->PutsOf<std::string>(CIoCompCtrl::kDispPaintTo).back(), "0,0");
}

TEST_F(InstrumentBaseTest, ControlThatCannotBeMadeIsTriedAgainAtTheNextDraw) {
    CLoggedDisplay display;
    display.m_rect = {0, 0, 50, 50};
    CDisplayCtrl::refuseCreation = true;
    Drawn(display);
    Drawn(display);
    // The counter takes in refused attempts: two here, and a third when the control is at last
    // made.
    EXPECT_EQ(display.creations, 2);
    EXPECT_FALSE(display.HasControl());
    // The point lies inside the rectangle, so it is the lack of a control that leaves the press
    // untaken.
    EXPECT_FALSE(display.FilterMessage(Mouse(kMsgLButtonDown, 5, 5)));
    CDisplayCtrl::refuseCreation = false;
    Drawn(display);
    EXPECT_EQ(display.creations, 3);
    EXPECT_TRUE(display.HasControl());
}

TEST_F(InstrumentBaseTest, PressInsideRunsTheClickThenReachesTheControlAtTheLocalPoint) {
    CClickedDisplay display;
    display.m_rect = {100, 50, 200, 150};
    Drawn(display);
    ASSERT_TRUE(display.HasControl());
    // The window pointers 1 and 2 are just marks to compare and must not be dereferenced. Starting
    // from 1 instead of null also shows up a call that passes null.
    QWidget* focused = reinterpret_cast<QWidget*>(1);
    SetInstrumentFocusHandler([&](QWidget* window) { focused = window; });

    EXPECT_TRUE(display.FilterMessage(Mouse(kMsgLButtonDown, 130, 75)));
    EXPECT_EQ(display.mouseSeenAtClick, std::vector<size_t>{0});
    // The control keeps the mouse until the release, wherever it goes.
    EXPECT_TRUE(display.FilterMessage(Mouse(kMsgMouseMove, 20, 10)));
    EXPECT_TRUE(display.FilterMessage(Mouse(kMsgLButtonUp, 20, 10)));
    // The rectangle's corner is taken off: 130,75 less 100,50 is 30,25, and 20,10 becomes -80,-40,
    // negative because the drag has left the control.
    EXPECT_EQ(display.Log()->mouse, (std::vector<std::string>{"down 30,25", "move -80,-40", "up -80,-40"}));
    EXPECT_EQ(focused, reinterpret_cast<QWidget*>(1));

    // After the release a press outside is not the control's: the page view takes the focus.
    SWindowMessage outside = Mouse(kMsgLButtonDown, 20, 10);
    outside.window = reinterpret_cast<QWidget*>(2);
    EXPECT_FALSE(display.FilterMessage(outside));
    EXPECT_EQ(focused, reinterpret_cast<QWidget*>(2));
    EXPECT_EQ(display.Log()->mouse.size(), 3u);
    EXPECT_EQ(display.mouseSeenAtClick.size(), 1u);
}

TEST_F(InstrumentBaseTest, BaseRecordIsTheComponentRecordThenVersionColourAndFlag) {
    CComponent plain;
    // The instrument keeps the same component defaults as this plain one, so these bytes can serve
    // as the start of its record.
    const Bytes componentRecord = StoreRecord(plain);
    CIoCompComponent instrument;
    instrument.BackColor = 0x010203;
    instrument.Transparent = 0;
    EXPECT_EQ(StoreRecord(instrument), CBytes().Add(componentRecord).U32(1).U32(0x010203).U32(0).Get());

    // The version read is not checked.
    CIoCompComponent loaded;
    // Version 9 differs from the 1 that is written, yet the fields after it are read the same way.
    LoadRecord(loaded, CBytes().Add(componentRecord).U32(9).U32(0x0A0B0C).U32(1).Get());
    EXPECT_EQ(loaded.BackColor, 0x0A0B0Cu);
    EXPECT_EQ(loaded.Transparent, 1);
}

TEST_F(InstrumentBaseTest, AnalogDisplayStoresNothingAndLoadsWithTheDefaults) {
    CAnalogDisplayComponent display;
    // Changed from the defaults, to show that neither the place nor the colour is written.
    display.m_rect = {1, 2, 3, 4};
    display.BackColor = 7;
    EXPECT_TRUE(StoreRecord(display).empty());
    CAnalogDisplayComponent loaded;
    LoadRecord(loaded, {});
    EXPECT_EQ(loaded.BackColor, 0xB4B4B4u);
    EXPECT_TRUE(loaded.EditProperties());

    // Through a page: an analog display again, at the default rectangle.
    CPage page;
    ASSERT_NE(page.CreateComponent(40, 300, 300, 310, 310), nullptr);
    CArchive out;
    page.Serialize(out);
    CPage read;
    CArchive in(out.TakeBytes());
    read.Serialize(in);
    ASSERT_EQ(read.GetComponentCount(), 1u);
    const auto component = read.GetComponents()[0];
    EXPECT_STREQ(component->GetRuntimeClass()->m_lpszClassName, "CAnalogDisplayComponent");
    // The class survives the page's record but the rectangle does not: the component was made at
    // 300,300 and comes back where a new component starts, because its own record is empty.
    EXPECT_EQ(component->m_rect, CComponent().m_rect);
}

} // namespace
