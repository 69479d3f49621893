// A component shown in a window of its own: the white client area, the one shared surface,
// the deferred mode around the draw, input reaching the component, and who deletes it.
#include "pages/ui/component_host_wnd.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "document/global_accessors.h"
#include "pages/component.h"
#include "pages/kv_dc.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Each test shows a component in a host window, takes pictures of the window and compares pixels
// and recorded calls with what was expected. The component fills only the left half of its
// rectangle, so a single picture shows both its own drawing and the white beside it. The fixture
// exposes a 200 by 120 window before each of its tests; tests about size, sharing or lifetime make
// further windows. The drawing surface is static state shared between windows, so one test drops
// it first and another measures it before making it grow.
constexpr COLORREF kFill = 0x000000C0;

// Fills the left half of its rectangle, notes the deferred mode it drew in and the input
// that reaches it, and says when it is deleted.
class CHostedComponent : public CComponent {
public:
    explicit CHostedComponent(bool* deleted = nullptr) : m_deleted(deleted) {}
    // The flag lies outside the component, so it can still be read after the delete and has to
    // outlive the component.
    ~CHostedComponent() override {
        if (m_deleted) *m_deleted = true;
    }
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t*) override {
        // The deferred mode is global and is off again once the window has painted, so it has to
        // be noted during the call.
        m_draws.push_back({fullBackground, background, IsDeferredPageDrawing()});
        // Integer division: a width of 200 fills columns 0 to 99, and column 100 is the first one
        // left white.
        dc.FillSolidRect(0, 0, m_rect.Width() / 2, m_rect.Height(), kFill);
    }
    bool OnLButtonDown(uint32_t, int32_t x, int32_t y) override { return Note("down", x, y); }
    bool OnLButtonUp(uint32_t, int32_t x, int32_t y, const std::string& text) override {
        // The text is joined straight to "up", so the expected entry "up 20,30" also proves that
        // it arrived empty.
        return Note("up" + text, x, y);
    }
    bool OnLButtonDblClk(uint32_t, int32_t x, int32_t y) override { return Note("double", x, y); }
    bool OnChar(uint32_t key, uint32_t, uint32_t) override { return Note("char", static_cast<int>(key), 0); }
    bool OnKeyUp(uint32_t key, uint32_t, uint32_t) override { return Note("keyup", static_cast<int>(key), 0); }

    struct SDraw {
        bool fullBackground, background, deferred;
    };
    std::vector<SDraw> m_draws;
    std::vector<std::string> m_input;

private:
    bool Note(const std::string& what, int a, int b) {
        m_input.push_back(what + " " + std::to_string(a) + "," + std::to_string(b));
        return true;
    }
    bool* m_deleted;
};

class ComponentHostTest : public testing::Test {
protected:
    void SetUp() override {
        m_window.resize(200, 120);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    static COLORREF At(const QImage& image, int x, int y) {
        const QRgb rgb = image.pixel(x, y);
        // QRgb keeps red in its high colour byte and COLORREF in its lowest, so the channels are
        // repacked before a comparison with kFill.
        return KvRgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
    }
    // Members are constructed in declaration order, and a QWidget needs an existing QApplication,
    // so this must stay above m_window.
    QApplication& m_application = TestApplication(); // made before the window
    CComponentHostWnd m_window;
};

TEST(ComponentHostSurface, TheSideIsTheScreensLargerDimension) {
    const struct {
        QSize screen;
        // Portrait and landscape give the same side, and a screen of no size still gives 1, so the
        // surface is never empty.
        int side;
    } cases[] = {{{1920, 1080}, 1920}, {{1080, 1920}, 1920}, {{800, 600}, 800}, {{0, 0}, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CComponentHostWnd::SharedSurfaceSide(c.screen), c.side) << c.screen.width() << "x" << c.screen.height();
}

TEST_F(ComponentHostTest, WithoutAComponentTheWindowIsWhiteAndInputGoesNowhere) {
    // A component draws first, so that white is painted over what the surface held.
    auto* component = new CHostedComponent;
    m_window.SetComponent(component);
    EXPECT_EQ(At(m_window.grab().toImage(), 10, 10), kFill);
    m_window.ClearComponent();
    const QImage image = m_window.grab().toImage();
    // The last point is the far corner pixel of the 200 by 120 window, so white has to cover the
    // whole area.
    for (const QPoint p : {QPoint(0, 0), QPoint(10, 10), QPoint(150, 60), QPoint(199, 119)})
        EXPECT_EQ(At(image, p.x(), p.y()), 0x00FFFFFFu) << p.x() << "," << p.y();
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, QPoint(20, 30));
    QTest::keyClick(&m_window, Qt::Key_A);
    EXPECT_TRUE(component->m_input.empty());
    // Clearing handed the component back to the test, which is why its input could still be read
    // above and why it is deleted here.
    delete component;
}

TEST_F(ComponentHostTest, AllWindowsShareOneSquareSurfaceMadeAtTheFirstPaint) {
    // Whatever earlier windows made or grew, the next paint is the process's first.
    CComponentHostWnd::ForgetSharedSurfaceForTesting();
    CComponentHostWnd other;
    other.resize(50, 50);
    m_window.grab();
    const QImage& surface = CComponentHostWnd::SharedSurface();
    ASSERT_FALSE(surface.isNull());
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The screen reports device-independent pixels; multiplying by the ratio gives the physical
    // pixels the surface is measured in.
    const int side = CComponentHostWnd::SharedSurfaceSide(screen->size() * screen->devicePixelRatio());
    EXPECT_EQ(surface.size(), QSize(side, side));
    const uchar* bits = surface.constBits();
    other.grab();
    EXPECT_EQ(CComponentHostWnd::SharedSurface().size(), QSize(side, side));
    // An equal address shows that the second window painted into the same buffer instead of an
    // equally large new one. constBits() does not detach the image, so asking for it changes
    // nothing.
    EXPECT_EQ(CComponentHostWnd::SharedSurface().constBits(), bits);
}

TEST_F(ComponentHostTest, AWindowLargerThanTheSurfaceIsDrawnWhole) {
    m_window.grab(); // the surface at the screen's size
    const int side = CComponentHostWnd::SharedSurface().width();
    auto* component = new CHostedComponent;
    CComponentHostWnd wide;
    wide.SetComponent(component);
    // With a side of 1920 the window is 3880 wide and the component fills 1940 columns. The probe
    // at 1930 is then filled although it lies past the old surface, and the one at 3870 is in the
    // white half.
    wide.resize(side * 2 + 40, 60);
    const QImage image = wide.grab().toImage();
    const auto seen = [&](int x, int y) {
        // The grabbed picture has physical pixels, so window coordinates are scaled before the
        // lookup.
        const int ratio = static_cast<int>(image.devicePixelRatio());
        return At(image, x * ratio, y * ratio);
    };
    // The component fills its left half: the last filled column lies past the old side.
    EXPECT_EQ(seen(side + 10, 30), kFill);
    EXPECT_EQ(seen(side * 2 + 30, 30), 0x00FFFFFFu);
    EXPECT_GE(CComponentHostWnd::SharedSurface().width(), side * 2 + 40);
}

TEST_F(ComponentHostTest, TheComponentFillsTheClientAreaAndDrawsInTheDeferredMode) {
    auto* component = new CHostedComponent;
    m_window.SetComponent(component);
    // Starting with the mode off makes the check after the grab meaningful: the paint must not
    // leave it on.
    SetDeferredPageDrawing(false);
    const QImage image = m_window.grab().toImage();
    image.save(QString::fromStdString(ScreenshotFolder() + "/component_host_wnd.png"));
    EXPECT_EQ(component->m_rect, CRect(0, 0, 200, 120));
    EXPECT_EQ(At(image, 99, 60), kFill);
    EXPECT_EQ(At(image, 100, 60), 0x00FFFFFFu);
    ASSERT_FALSE(component->m_draws.empty());
    // The shown window may have painted before, so only the last entry is sure to belong to the
    // grab.
    const CHostedComponent::SDraw draw = component->m_draws.back();
    EXPECT_FALSE(draw.fullBackground);
    EXPECT_TRUE(draw.background); // the pass flag, 1 by default
    EXPECT_TRUE(draw.deferred);
    EXPECT_FALSE(IsDeferredPageDrawing());
    m_window.SetPassFlag(0);
    m_window.grab();
    EXPECT_FALSE(component->m_draws.back().background);
}

TEST_F(ComponentHostTest, InputReachesTheComponent) {
    auto* component = new CHostedComponent;
    m_window.SetComponent(component);
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, QPoint(20, 30));
    QTest::mouseClick(&m_window, Qt::RightButton, {}, QPoint(22, 32)); // goes nowhere
    QTest::keyClick(&m_window, Qt::Key_A);
    // The unshifted A key gives the character 'a', 97, on the press and the key code 65 on the
    // release. The right click must leave no entry between them.
    EXPECT_EQ(component->m_input, (std::vector<std::string>{"down 20,30", "up 20,30", "char 97,0", "keyup 65,0"}));
    component->m_input.clear();
    QTest::mouseDClick(&m_window, Qt::LeftButton, {}, QPoint(21, 31));
    // QTest's double click also sends ordinary presses and releases, so the entry is searched for
    // rather than the whole list compared.
    EXPECT_NE(std::find(component->m_input.begin(), component->m_input.end(), "double 21,31"),
              component->m_input.end());
}

TEST(ComponentHostLifetime, TheWindowDeletesOnlyAComponentStillSet) {
    TestApplication();
    for (const bool cleared : {false, true}) {
        bool deleted = false;
        auto* component = new CHostedComponent(&deleted);
        {
            // The inner block ends the window's life before the flag is checked. Without the clear
            // the component is gone by then, so the test may delete it only in the cleared case.
            CComponentHostWnd window;
            window.SetComponent(component);
            if (cleared) window.ClearComponent();
        }
        EXPECT_EQ(deleted, !cleared) << "cleared " << cleared;
        if (cleared) delete component;
    }
    CComponentHostWnd empty; // nothing to delete
}

} // namespace
