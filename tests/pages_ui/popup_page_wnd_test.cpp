// A page in a window of its own: its size and place, closing rules, the background draw on
// the idle worker, input reaching the page, and a picture of it.
#include "pages/ui/popup_page_wnd.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/command_line.h"
#include "core/main_thread_calls.h"
#include "core/popup_queue.h"
#include "pages/component.h"
#include "pages/idler.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "pages/window_message.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"

namespace {

constexpr COLORREF kPageColor = 0x00E0F0FF, kBackgroundColor = 0x0000A000, kForegroundColor = 0x000000C0;

// Fills its rectangle in the background pass and a 10-pixel square at its corner in the
// foreground, and writes down the clicks that reach it.
class CPaintedComponent : public CComponent {
public:
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t*) override {
        if (fullBackground) return;
        if (background)
            dc.FillSolidRect(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), kBackgroundColor);
        else
            dc.FillSolidRect(m_rect.left, m_rect.top, 10, 10, kForegroundColor);
    }
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override { return Note("down", flags, x, y); }
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string&) override {
        return Note("up", flags, x, y);
    }
    bool OnLButtonDblClk(uint32_t flags, int32_t x, int32_t y) override { return Note("double", flags, x, y); }
    // Takes the left presses through the message filter while told to.
    bool FilterMessage(const SWindowMessage& message) override {
        return m_filterPresses && message.message == kMsgLButtonDown && Note("filtered", message.flags, message.x, message.y);
    }
    bool m_filterPresses = false;

    std::vector<std::string> m_events;

private:
    bool Note(const char* what, uint32_t flags, int32_t x, int32_t y) {
        m_events.push_back(std::string(what) + " " + std::to_string(flags) + " " + std::to_string(x) + "," +
                           std::to_string(y));
        return true;
    }
};

class PopupPageTest : public testing::Test {
protected:
    PopupPageTest() { TestApplication(); }
    void SetUp() override {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_page = m_doc.GetPage(0);
        m_page->m_nBackColor = kPageColor;
        TakeClosePopupRequests();
    }
    void TearDown() override {
        m_page->ClosePopup();
        m_doc.OnCloseDocument();
    }
    CPaintedComponent* Place(CRect rect) {
        auto component = std::make_shared<CPaintedComponent>();
        component->m_rect = rect;
        CPaintedComponent* raw = component.get();
        m_page->AddComponent(std::move(component));
        return raw;
    }
    CPopupPageWnd* Popup() { return dynamic_cast<CPopupPageWnd*>(m_page->GetOpenPopup()); }
    // A modeless popup on the screen, painted once (its surfaces exist from then on).
    CPopupPageWnd* OpenPainted() {
        m_page->PopupModeless(-1, -1, -1, -1, 0);
        CPopupPageWnd* window = Popup();
        if (!window || !QTest::qWaitForWindowExposed(window)) return nullptr;
        window->update();
        return WaitUntil([&] { return window->HasSurfaces(); }) ? window : nullptr;
    }
    // Waits until every call queued on the second idle worker so far has run. Each mark is
    // a call of its own (the worker drops a call equal to one still in its queue).
    struct SMark {
        std::mutex lock;
        std::condition_variable done;
        bool ran = false;
    };
    bool DrainIdler() {
        SMark& mark = *m_marks.emplace_back(std::make_unique<SMark>());
        m_doc.GetIdler(1).Queue(
            [](uintptr_t argument, const std::atomic<int32_t>*) {
                auto* m = reinterpret_cast<SMark*>(argument);
                std::lock_guard lock(m->lock);
                m->ran = true;
                m->done.notify_all();
            },
            reinterpret_cast<uintptr_t>(&mark));
        std::unique_lock lock(mark.lock);
        return mark.done.wait_for(lock, std::chrono::seconds(20), [&] { return mark.ran; });
    }
    std::vector<std::unique_ptr<SMark>> m_marks;

    CObjectRegistry m_registry;
    CControlDoc m_doc;
    CPage* m_page = nullptr;
};

TEST_F(PopupPageTest, SizesItselfToTheComponentsAndCentresUnlessAPlaceIsAsked) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    struct SCase {
        std::vector<CRect> components;
        CRect requested; // right -1: none
        QRect expected;
    } cases[] = {
        {{{0, 0, 200, 100}, {150, 50, 370, 170}},
         {-1, -1, -1, -1},
         {(screen.width() - 400) / 2, (screen.height() - 200) / 2, 400, 200}},
        {{}, {-1, -1, -1, -1}, {(screen.width() - 31) / 2, (screen.height() - 31) / 2, 31, 31}},
        {{{0, 0, 370, 170}}, {50, 60, 350, 260}, {50, 60, 300, 200}},
    };
    for (const SCase& c : cases) {
        CPage page("Sized");
        for (const CRect& rect : c.components) {
            auto component = std::make_shared<CComponent>();
            component->m_rect = rect;
            page.AddComponent(std::move(component));
        }
        page.PopupModeless(c.requested.top, c.requested.left, c.requested.bottom, c.requested.right, 0);
        auto* window = dynamic_cast<CPopupPageWnd*>(page.GetOpenPopup());
        ASSERT_TRUE(window);
        EXPECT_EQ(window->geometry(), c.expected);
        EXPECT_EQ(window->windowTitle(), "Sized");
        page.ClosePopup();
        EXPECT_FALSE(page.GetOpenPopup());
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(PopupPageTest, AnOpenPopupOnlyMovesWhenAskedAgain) {
    m_page->PopupModeless(-1, -1, -1, -1, 0);
    CPopupPageWnd* window = Popup();
    ASSERT_TRUE(window);
    const QRect centred = window->geometry();
    m_page->PopupModeless(-1, -1, -1, -1, 0);
    EXPECT_EQ(window->geometry(), centred);
    m_page->PopupModal(10, 20, 110, 220, 0); // open already: it moves, nothing runs modally
    EXPECT_EQ(Popup(), window);
    EXPECT_EQ(window->geometry(), QRect(20, 10, 200, 100));
}

TEST_F(PopupPageTest, TheCloseBoxAsksThePageToCloseUnlessRefused) {
    for (uint8_t noClose : {0, 1}) {
        m_page->PopupModeless(-1, -1, -1, -1, noClose);
        CPopupPageWnd* window = Popup();
        ASSERT_TRUE(window);
        window->close();
        QTest::keyClick(window, Qt::Key_Escape);
        // The window stays until the main frame hands the request to the page.
        EXPECT_TRUE(window->isVisible());
        const std::vector<std::string> asked = {"Page_0", "Page_0"};
        EXPECT_EQ(TakeClosePopupRequests(), noClose ? std::vector<std::string>() : asked) << int(noClose);
        // The page closes it either way.
        m_page->ClosePopup();
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(Popup());
    }
}

TEST_F(PopupPageTest, AModalPopupReturnsWhenThePageClosesIt) {
    Place({0, 0, 100, 50});
    bool sawOpen = false;
    QTimer::singleShot(0, [&] {
        CPopupPageWnd* window = Popup();
        sawOpen = window && window->isModal() && window->isVisible();
        m_page->ClosePopup();
    });
    m_page->PopupModal(-1, -1, -1, -1, 0);
    EXPECT_TRUE(sawOpen);
    EXPECT_FALSE(Popup());
}

TEST_F(PopupPageTest, ClosingWhileABackgroundDrawIsQueuedRunsNoDraw) {
    Place({0, 0, 100, 50});
    CPopupPageWnd* window = OpenPainted();
    ASSERT_TRUE(window);
    // The worker is held by a call of ours while the draw waits behind it.
    struct SGate {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false, open = false;
    } gate;
    m_doc.GetIdler(1).Queue(
        [](uintptr_t argument, const std::atomic<int32_t>*) {
            auto* g = reinterpret_cast<SGate*>(argument);
            std::unique_lock lock(g->lock);
            g->entered = true;
            g->changed.notify_all();
            g->changed.wait(lock, [g] { return g->open; });
        },
        reinterpret_cast<uintptr_t>(&gate));
    {
        std::unique_lock lock(gate.lock);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate.entered; }));
    }
    window->QueueBackgroundDraw();
    m_page->ClosePopup();
    {
        std::lock_guard lock(gate.lock);
        gate.open = true;
        gate.changed.notify_all();
    }
    ASSERT_TRUE(DrainIdler());
    EXPECT_EQ(window->BackgroundDrawCount(), 0);
    // Opened again, a queued draw runs.
    ASSERT_EQ(OpenPainted(), window);
    window->QueueBackgroundDraw();
    ASSERT_TRUE(DrainIdler());
    EXPECT_EQ(window->BackgroundDrawCount(), 1);
}

TEST_F(PopupPageTest, ClicksReachThePageAndARefusedReleaseDoesNot) {
    CPaintedComponent* component = Place({0, 0, 100, 50});
    m_page->PopupModeless(-1, -1, -1, -1, 0);
    CPopupPageWnd* window = Popup();
    ASSERT_TRUE(window);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(CControlView::LastLeftButtonWindow(), window);
    QTest::mouseClick(window, Qt::LeftButton, Qt::ControlModifier, QPoint(21, 11));
    QTest::mouseClick(window, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(22, 12));
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(23, 13));
    SetRuntimeMode(true);
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(24, 14));
    SetRuntimeMode(false);
    const std::vector<std::string> expected = {
        "down 1 20,10", "up 0 20,10",                                   // plain click
        "down 9 21,11",                                                  // Ctrl alone: no release
        "down 13 22,12", "up 12 22,12",                                  // Ctrl and Shift
        "double 1 23,13",                                                // development mode only
    };
    EXPECT_EQ(component->m_events, expected);
    // A press the page's filter takes goes no further.
    component->m_events.clear();
    component->m_filterPresses = true;
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(component->m_events, (std::vector<std::string>{"filtered 1 30,20", "up 0 30,20"}));
}

// The background draw fills the page colour only while the program has its main frame.
class PopupPagePictureTest : public ShellTest {};

TEST_F(PopupPagePictureTest, ShowsTheBackgroundAndForegroundPassesOnThePageColour) {
    CPage* page = m_document.GetPage(0);
    page->m_nBackColor = kPageColor;
    auto component = std::make_shared<CPaintedComponent>();
    component->m_rect = {20, 20, 120, 80};
    page->AddComponent(std::move(component));
    const struct {
        CRect requested; // right -1: none
        QSize size;
        const char* picture;
        std::vector<std::pair<QPoint, COLORREF>> probes;
    } cases[] = {
        {{-1, -1, -1, -1},
         {150, 110},
         "popup_page.png",
         {{{5, 5}, kPageColor}, {{140, 100}, kPageColor}, {{60, 50}, kBackgroundColor}, {{25, 25}, kForegroundColor}}},
        // Asked larger than its components: the page colour reaches every edge.
        {{100, 100, 420, 400},
         {320, 300},
         "popup_page_large.png",
         {{{5, 5}, kPageColor},
          {{140, 100}, kPageColor},
          {{300, 40}, kPageColor},
          {{40, 280}, kPageColor},
          {{310, 290}, kPageColor},
          {{60, 50}, kBackgroundColor},
          {{25, 25}, kForegroundColor}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        page->PopupModeless(c.requested.top, c.requested.left, c.requested.bottom, c.requested.right, 0);
        auto* window = dynamic_cast<CPopupPageWnd*>(page->GetOpenPopup());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->repaint();
        const int drawn = window->BackgroundDrawCount();
        window->QueueBackgroundDraw();
        ASSERT_TRUE(WaitUntil([&] { return window->BackgroundDrawCount() > drawn; }));
        window->repaint();
        const QImage shot = window->grab().toImage();
        shot.save(QString::fromStdString(ScreenshotFolder() + "/" + c.picture));
        ASSERT_EQ(shot.size(), c.size);
        for (const auto& [at, expected] : c.probes) {
            const QRgb rgb = shot.pixel(at);
            EXPECT_EQ(KvRgb(qRed(rgb), qGreen(rgb), qBlue(rgb)), expected) << at.x() << "," << at.y();
        }
        page->ClosePopup();
    }
}

} // namespace

namespace {

// A document read on its own thread replaces its pages there: the popup of a page that
// goes lets go of it at once and is deleted on the GUI thread.
TEST_F(PopupPageTest, APageDestroyedOnAnotherThreadLetsGoOfItsWindow) {
    auto page = std::make_unique<CPage>("Going");
    auto component = std::make_shared<CPaintedComponent>();
    component->m_rect = {0, 0, 100, 50};
    page->AddComponent(std::move(component));
    page->PopupModeless(-1, -1, -1, -1, 0);
    QPointer<CPopupPageWnd> window = dynamic_cast<CPopupPageWnd*>(page->GetOpenPopup());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    std::thread([&page] { page.reset(); }).join();
    ASSERT_TRUE(window);
    // Neither input, paint nor the refresh timer reaches the page that is gone.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::keyClick(window, Qt::Key_A);
    window->repaint();
    window->QueueBackgroundDraw();
    ASSERT_TRUE(DrainIdler());
    EXPECT_EQ(window->BackgroundDrawCount(), 0);
    RunMainThreadCalls();
    EXPECT_TRUE(window.isNull());
}

} // namespace
