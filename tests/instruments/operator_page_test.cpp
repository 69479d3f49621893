// The operator instruments on a page view as an operator meets them: mouse drags and
// clicks on the view move a virtual channel and, through the output request, the
// simulated device's output; a picture of the page with every control.
#include <QTest>
#include <atomic>
#include <cmath>
#include <memory>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "instruments/knob_component.h"
#include "instruments/plain_instruments.h"
#include "instruments/slider_component.h"
#include "instruments/switch_components.h"
#include "instruments/valve_component.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "tests/instruments/operator_fixture.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/mockwell_install.h"

namespace {

constexpr int32_t kDtoA = 1;

// The paint throttle's clock: each paint of the test comes a second after the last.
std::atomic<double> g_now{1000.0};
double TestClock() { return g_now.load(); }

class OperatorPageTest : public ShellTest {
protected:
    static void SetUpTestSuite() { InstallMockwell(); }

    void SetUp() override {
        ShellTest::SetUp();
        CControlView::SetClockForTesting(&TestClock);
        CConnection* local = nullptr;
        ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", local));
        CChannel out;
        out.Name = "Out";
        out.DeviceId = kMockwellId;
        out.DeviceNumber = 1;
        out.IOType = kDtoA;
        out.Channel = 1;
        ASSERT_TRUE(local->GetChannelList().AddOrUpdateChannel(out, "Local"));
        CConnection* v = nullptr;
        if (!m_document.GetConnectionList().FindConnection("V", v)) {
            m_document.GetConnectionList().AddConnection("V", "Not Used", 1, 1, "");
            ASSERT_TRUE(m_document.GetConnectionList().FindConnection("V", v));
        }
        for (const char* name : {"Level", "State"}) {
            CVChannel channel;
            channel.Name = name;
            ASSERT_TRUE(v->GetChannelList().AddOrUpdateChannel(channel, "V"));
        }
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        m_view = m_frame->findChild<CControlView*>();
        m_page = m_document.GetShownPages().at(0);
    }

    void TearDown() override {
        CControlView::SetClockForTesting(nullptr);
        ShellTest::TearDown();
    }

    template <class T> T* Place(CRect rect) {
        auto component = std::make_shared<T>();
        component->m_rect = rect;
        T* raw = component.get();
        m_page->AddComponent(std::move(component));
        return raw;
    }
    // Paints the view twice (the first makes the controls, the second shows the channels).
    QImage Paint() {
        for (int i = 0; i < 2; ++i) {
            g_now = g_now + 1;
            m_view->RequestRedraw();
            m_view->viewport()->repaint();
        }
        return m_view->CompositionSurface();
    }
    static double Eval(const std::string& text) { return DocumentNumber(text); }
    void Assign(const std::string& name, double number) { AssignNumber(m_document, name, number); }
    QWidget* Viewport() { return m_view->viewport(); }

    CControlView* m_view = nullptr;
    CPage* m_page = nullptr;
};

TEST_F(OperatorPageTest, DragsAndClicksOnTheViewWriteChannelsAndTheDevice) {
    auto* slider = Place<CSliderComponent>({20, 20, 70, 220});
    slider->SetChannel.SetText("V.Level");
    auto* knob = Place<CKnobComponent>({100, 20, 300, 220});
    knob->SetChannel.SetText("Out");
    auto* valve = Place<CValveComponent>({320, 20, 440, 140});
    valve->SetChannel.SetText("V.State");
    Paint();
    Paint();

    // 47 pixels up the slider from 0: 47 / 188 of the range.
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(45, 200));
    QTest::mouseMove(Viewport(), QPoint(45, 170));
    QTest::mouseMove(Viewport(), QPoint(45, 153));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(45, 153));
    EXPECT_NEAR(Eval("V.Level"), 25, 1e-9);

    // A quarter turn of the knob from the left clockwise in 9-degree steps, 90 pixels from
    // its centre (200, 120): 90 of 270 degrees over 0..100; the device echoes the output.
    const auto at = [](double degrees) {
        const double m = (180 - degrees) * M_PI / 180;
        return QPoint(static_cast<int>(std::lround(200 + 90 * std::cos(m))),
                      static_cast<int>(std::lround(120 - 90 * std::sin(m))));
    };
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, at(0));
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(Viewport(), at(9.0 * step));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, at(90));
    EXPECT_TRUE(WaitUntil([] { return std::fabs(Eval("Out") - 33.33) < 0.5; })) << Eval("Out");

    // A click on the valve opens it.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(380, 80));
    EXPECT_EQ(Eval("V.State"), 1);
}

TEST_F(OperatorPageTest, APageWithEveryControl) {
    auto* slider = Place<CSliderComponent>({10, 10, 70, 210});
    slider->SetChannel.SetText("V.Level");
    auto* knob = Place<CKnobComponent>({80, 10, 280, 210});
    knob->SetChannel.SetText("V.Level");
    knob->PositionUnits = "%";
    auto* horizontal = Place<CSliderComponent>({290, 10, 540, 80});
    horizontal->Horizontal = 1;
    horizontal->PointerStyle = 4;
    horizontal->SetChannel.SetText("V.Level");
    auto* toggle = Place<CTwoWaySwitchComponent>({290, 90, 370, 170});
    toggle->SetChannel.SetText("V.State");
    auto* lever = Place<CLeverSwitchComponent>({380, 90, 460, 170});
    lever->SetChannel.SetText("V.State");
    auto* rocker = Place<CRockerSwitchComponent>({470, 90, 550, 170});
    rocker->SetChannel.SetText("V.State");
    Place<CThreeWaySwitchComponent>({10, 230, 90, 330});
    Place<CFourWaySwitchComponent>({100, 230, 200, 330});
    auto* valve = Place<CValveComponent>({210, 230, 330, 330});
    valve->SetChannel.SetText("V.State");
    auto* closed = Place<CValveComponent>({340, 230, 460, 330});
    closed->Horizontal = 0;
    Place<CLEDSpiralComponent>({470, 230, 570, 330});
    Place<CLEDSwitchComponent>({580, 230, 660, 330});
    Place<CMultiPosSwitchComponent>({670, 230, 730, 330});
    Place<CPanelSwitchComponent>({740, 230, 800, 330});
    Assign("V.Level", 60);
    Assign("V.State", 1);
    Paint();
    const QImage page = Paint();
    EXPECT_TRUE(page.save(QString::fromStdString(ScreenshotFolder() + "/operator_instruments_page.png")));
    // The slider's track is white; the open valve's body is green; the lever shows on.
    EXPECT_EQ(page.pixelColor(21, 150), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(245, 290), QColor(0, 255, 0));
}

} // namespace
