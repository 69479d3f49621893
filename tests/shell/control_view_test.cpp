// The page view as a user and a script meet it: its paints (with an injected clock and
// display), its refresh thread, the deferred backgrounds, timer 126, the delay-update
// flag, and mouse and keyboard input turned into page events and editing gestures.
#include <QDir>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/canvas_component.h"
#include "components/value_component.h"
#include "core/alert_queue.h"
#include "core/command_line.h"
#include "core/main_thread_calls.h"
#include "core/registry_settings.h"
#include "document/connection.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "pages/component.h"
#include "pages/dc_qt.h"
#include "pages/draw_targets.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
#include "pages/page_capture.h"
#include "pages/ui/control_view.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/kept_state.h"

namespace {

std::atomic<double> g_now{1000.0};
double TestClock() {
    return g_now.load();
}

// Records what reaches it from the page view.
class CInputLog : public CComponent {
public:
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override {
        Add("down", flags, x, y);
        return false;
    }
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string&) override {
        Add("up", flags, x, y);
        return false;
    }
    bool OnLButtonDblClk(uint32_t flags, int32_t x, int32_t y) override {
        Add("dbl", flags, x, y);
        return false;
    }
    bool OnChar(uint32_t character, uint32_t, uint32_t) override {
        log.push_back("char " + std::to_string(character));
        return takeChars;
    }
    void Add(const char* what, uint32_t flags, int32_t x, int32_t y) {
        log.push_back(std::string(what) + " " + std::to_string(flags & 12) + " " + std::to_string(x) + "," +
                      std::to_string(y));
    }
    std::vector<std::string> log;
    bool takeChars = false;
};

class ControlViewTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        CControlView::SetClockForTesting(&TestClock);
        g_now = 1000.0;
        m_frame->show();
        m_view = m_frame->findChild<CControlView*>();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        m_page = m_document.GetShownPages().at(0);
        // The frame's status tick drains the alert queue into its pane; stopped here so
        // that what the page events print stays queued for Printed() while a test waits.
        StopFrameTicks({CMainFrame::kStatusPeriod});
        DrainAlertQueue();
    }
    void TearDown() override {
        SetDeferredPageDrawing(false);
        SetAcquireMode(false);
        SetRuntimeMode(false);
        CControlView::SetClockForTesting(nullptr);
        CControlView::SetScreenSizeForTesting({});
        ShellTest::TearDown();
    }

    void AddEvent(const std::string& name, const std::string& source) {
        CConnection* local = nullptr;
        ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", local));
        ASSERT_TRUE(local->GetSequenceList().AddSequence(name));
        local->GetSequenceList().FindSequence(name)->SetSource(source);
    }
    // The texts the page events printed, in order.
    std::vector<std::string> Printed() {
        std::vector<std::string> texts;
        for (const SAlertEntry& alert : DrainAlertQueue()) texts.push_back(alert.text);
        return texts;
    }
    CInputLog* Place(CRect rect) {
        auto component = std::make_shared<CInputLog>();
        component->m_rect = rect;
        CInputLog* raw = component.get();
        m_page->AddComponent(std::move(component));
        return raw;
    }
    // Paints the whole view now, one throttle period after the last paint.
    QImage Paint() {
        g_now = g_now + 1;
        m_view->viewport()->repaint();
        return m_view->CompositionSurface();
    }
    QWidget* Viewport() { return m_view->viewport(); }

    CControlView* m_view = nullptr;
    CPage* m_page = nullptr;
};

// --- Paints ------------------------------------------------------------------------------------

TEST_F(ControlViewTest, PaintsCloserThanThreeHundredthsOfASecondAreDropped) {
    Paint();
    const uint64_t before = m_view->ComposedPaintCount();
    m_page->m_nBackColor = 0x0000FF; // red
    g_now = g_now + 0.010;
    m_view->viewport()->repaint();
    EXPECT_EQ(m_view->ComposedPaintCount(), before);
    // The dropped paint leaves the surface as it was.
    EXPECT_EQ(m_view->CompositionSurface().pixelColor(5, 5), QColor(255, 255, 255));
    g_now = g_now + 0.040;
    m_view->viewport()->repaint();
    EXPECT_EQ(m_view->ComposedPaintCount(), before + 1);
    EXPECT_EQ(m_view->CompositionSurface().pixelColor(5, 5), QColor(255, 0, 0));
    // A clock that went backwards paints.
    g_now = g_now - 5;
    m_view->viewport()->repaint();
    EXPECT_EQ(m_view->ComposedPaintCount(), before + 2);
}

TEST_F(ControlViewTest, ThePageColourFillsThePaintedRectangle) {
    const struct {
        uint32_t color;
        QColor seen;
    } cases[] = {{0xFFFFFF, QColor(255, 255, 255)}, {0xFFFFFE, QColor(254, 255, 255)}, {0x204080, QColor(0x80, 0x40, 0x20)}};
    for (const auto& c : cases) {
        m_page->m_nBackColor = c.color;
        const QImage surface = Paint();
        EXPECT_EQ(surface.pixelColor(Viewport()->width() - 1, Viewport()->height() - 1), c.seen) << std::hex << c.color;
        // What reaches the screen is the composed surface.
        EXPECT_EQ(Viewport()->grab().toImage().pixelColor(3, 3), c.seen) << std::hex << c.color;
    }
}

// Fills its rectangle with its colour in the foreground pass.
class CSwatch : public CComponent {
public:
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t*) override {
        if (!fullBackground && !background) dc.FillSolidRect(m_rect, color);
    }
    COLORREF color = 0x0000FF;
};

// The regions of the paint events that reach a widget.
class CPaintLog : public QObject {
public:
    explicit CPaintLog(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
    std::vector<QRegion> regions;
};

// Has the document's idle worker draw the view's background (whole with `full`), as the
// view's redraw requests and its refresh thread have it done, and waits until it has. It
// runs behind what the worker was given before, never beside a draw the view queued itself.
void DrawOnIdleWorker(CControlView& view, bool full = false) {
    struct SDraw {
        uintptr_t owner;
        bool full;
        CEvent done{true, false};
    };
    // The worker lists a call until a moment after it has run, and a call equal to a listed
    // one joins it: the draw before this one lives on until this one is queued, so that
    // their addresses, the calls' arguments, differ.
    static std::unique_ptr<SDraw> previous;
    CControlDoc* document = nullptr;
    ASSERT_TRUE(GetDocument(document));
    std::unique_ptr<SDraw> draw(new SDraw{reinterpret_cast<uintptr_t>(&view), full});
    document->GetIdler(1).Queue(
        [](uintptr_t argument, const std::atomic<int32_t>*) {
            auto* draw = reinterpret_cast<SDraw*>(argument);
            draw->full ? CControlView::DrawFullBackground(draw->owner, nullptr)
                       : CControlView::DrawBackground(draw->owner, nullptr);
            draw->done.Set();
        },
        reinterpret_cast<uintptr_t>(draw.get()));
    if (!draw->done.Wait(20000)) {
        draw.release(); // left to the worker
        FAIL() << "the idle worker did not draw";
    }
    previous = std::move(draw);
}

// A page refresh of the whole view one throttle period after the last paint, as the
// refresh thread's repaint or the repaint after a deferred background draw; the region
// it painted.
QRegion Refresh(CControlView& view, bool deferred) {
    g_now = g_now + 1;
    CPaintLog log(view.viewport());
    if (deferred)
        DrawOnIdleWorker(view);
    else
        view.RepaintChanged(view.viewport()->rect());
    // The posted refresh, then a paint it leaves for later.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QRegion painted;
    for (const QRegion& region : log.regions) painted += region;
    return painted;
}

TEST_F(ControlViewTest, APageRefreshRepaintsOnlyWhatChanged) {
    // Both ways a refresh reaches the view: the refresh thread's repaint, and the repaint
    // after a deferred background draw.
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "direct");
        m_view->PagesShown(0); // no refresh thread cycles meanwhile
        SetDeferredPageDrawing(deferred);
        auto held = std::make_shared<CSwatch>(), other = std::make_shared<CSwatch>();
        CSwatch* swatch = held.get();
        swatch->m_rect = {40, 40, 120, 70};
        other->m_rect = {40, 200, 120, 230};
        m_page->AddComponent(held);
        m_page->AddComponent(other);
        Paint();
        const auto refresh = [&] { return Refresh(*m_view, deferred); };
        // The first refresh after a paint of the whole shows the whole.
        refresh();

        const uint64_t composed = m_view->ComposedPaintCount();
        EXPECT_TRUE(refresh().isEmpty());
        EXPECT_EQ(m_view->ComposedPaintCount(), composed + 1);

        swatch->color = 0x00FF00;
        const QRegion changed = refresh();
        EXPECT_TRUE(changed.contains(QPoint(80, 55)));
        EXPECT_TRUE(QRect(24, 24, 112, 62).contains(changed.boundingRect())) << changed.boundingRect().x();
        EXPECT_EQ(m_view->CompositionSurface().pixelColor(80, 55), QColor(0, 255, 0));

        // A deleted component's rectangle is repainted with the page.
        ASSERT_TRUE(m_page->DeleteComponent(other.get()));
        const QRegion deleted = refresh();
        EXPECT_TRUE(deleted.contains(QPoint(80, 215)));
        EXPECT_FALSE(deleted.contains(QPoint(80, 55)));
        EXPECT_EQ(m_view->CompositionSurface().pixelColor(80, 215), QColor(255, 255, 255));

        // A new page colour is painted whole.
        m_page->m_nBackColor = 0x808080;
        EXPECT_TRUE(refresh().contains(QPoint(Viewport()->width() - 1, Viewport()->height() - 1)));
        EXPECT_EQ(m_view->CompositionSurface().pixelColor(300, 300), QColor(128, 128, 128));
        m_page->m_nBackColor = 0xFFFFFF;
        ASSERT_TRUE(m_page->DeleteComponent(swatch));
    }
}

TEST_F(ControlViewTest, ARefreshPaintsChangedPatchesNearEachOtherAsOneAndFarOnesApart) {
    // Two changes a gap apart cost less as one rectangle than as two; a third far away
    // is painted on its own, so the space between is not repainted. The same holds for
    // many patches: two diagonal chains of swatches, each square of which touches the
    // next only at a corner, are painted as two rectangles, without the space between.
    std::vector<CRect> many;
    for (int step = 0; step < 12; ++step)
        for (const int left : {40, 296}) many.emplace_back(left + 16 * step, 40 + 16 * step, left + 16 * step + 10, 50 + 16 * step);
    const struct {
        const char* what;
        std::vector<CRect> rects;
        std::vector<QPoint> changed;
        QPoint between;
    } cases[] = {
        {"three", {{40, 40, 60, 60}, {100, 40, 120, 60}, {400, 300, 420, 320}},
         {{50, 50}, {80, 50}, {110, 50}, {410, 310}}, {230, 180}},
        {"two chains", many, {{45, 45}, {221, 221}, {301, 45}, {477, 221}}, {260, 100}},
    };
    m_view->PagesShown(0);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<std::shared_ptr<CSwatch>> swatches;
        for (const CRect& rect : test.rects) {
            swatches.push_back(std::make_shared<CSwatch>());
            swatches.back()->m_rect = rect;
            m_page->AddComponent(swatches.back());
        }
        Paint();
        Refresh(*m_view, false); // the first refresh after a paint of the whole shows the whole
        for (const auto& swatch : swatches) swatch->color = 0x00FF00;
        const QRegion painted = Refresh(*m_view, false);
        for (const QPoint& point : test.changed) EXPECT_TRUE(painted.contains(point)) << point.x() << "," << point.y();
        EXPECT_FALSE(painted.contains(test.between));
        EXPECT_EQ(m_view->CompositionSurface().copy(Viewport()->rect()), Paint().copy(Viewport()->rect()));
        for (const auto& swatch : swatches) ASSERT_TRUE(m_page->DeleteComponent(swatch.get()));
    }
}

// An opaque widget laid over the page view, as an editor is.
class CBlueWidget : public QWidget {
public:
    explicit CBlueWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 255)); }
};

TEST_F(ControlViewTest, WhatARefreshPaintsReachesTheWindowAndLeavesAWidgetOverTheViewAlone) {
    // A paint copies the composed pixels into the window's own image; an opaque widget
    // laid over the view (as an editor is) keeps its own pixels.
    m_view->PagesShown(0);
    auto swatch = std::make_shared<CSwatch>();
    swatch->m_rect = {40, 40, 160, 100};
    m_page->AddComponent(swatch);
    CBlueWidget editor(Viewport());
    editor.setGeometry(90, 60, 30, 20);
    editor.show();
    Paint();
    Refresh(*m_view, false); // the first refresh after a paint of the whole shows the whole
    const auto shown = [&](QPoint point) {
        const QImage window = m_frame->screen()->grabWindow(m_frame->winId()).toImage();
        return window.pixelColor(Viewport()->mapTo(m_frame.get(), point));
    };
    for (const auto& [color, seen] :
         {std::pair{0x00FF00u, QColor(0, 255, 0)}, std::pair{0x0000FFu, QColor(255, 0, 0)}}) {
        swatch->color = color;
        ASSERT_FALSE(Refresh(*m_view, false).isEmpty());
        EXPECT_EQ(shown({50, 50}), seen);
        EXPECT_EQ(shown({150, 90}), seen);
        EXPECT_EQ(shown({100, 70}), QColor(0, 0, 255));
        EXPECT_EQ(shown({200, 200}), QColor(255, 255, 255));
    }
    ASSERT_TRUE(m_page->DeleteComponent(swatch.get()));
}

// Views made and painted apart from any frame; the machine settings they write are put
// back as they were.
class ControlViewSurfaces : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_document.OnNewDocument()); }
    void TearDown() override { m_document.OnCloseDocument(); }

    QApplication& m_application = TestApplication();
    const CKeptFile m_machine{CSettingsStore::Machine().FilePath()};
    CObjectRegistry m_registry;
    CControlDoc m_document;
};

TEST_F(ControlViewSurfaces, TheSurfaceSideComesFromScreenResOrTheDisplay) {
    CControlView::SetScreenSizeForTesting(QSize(1280, 1024));
    const struct {
        int setting;
        int side;
    } cases[] = {{0, 1280}, {399, 1280}, {400, 400}, {2000, 2000}};
    for (const auto& c : cases) {
        SetRegistryNumber(c.setting, "ScreenRes", "");
        CControlView view(m_document);
        view.resize(300, 200);
        EXPECT_EQ(view.SurfaceSide(), 0);
        CControlView::SetClockForTesting(nullptr); // a new paint period: never dropped
        view.DrawPage(QRect(0, 0, 300, 200));
        EXPECT_EQ(view.SurfaceSide(), c.side) << c.setting;
        // Captures of pages draw on a surface of the view's side.
        EXPECT_EQ(CaptureSurfaceSide(), c.side) << c.setting;
        EXPECT_EQ(view.CompositionSurface().size(), QSize(c.side, c.side));
    }
    CControlView::SetScreenSizeForTesting({});
}

TEST_F(ControlViewSurfaces, AnEarlierViewsPaintDropsNoFirstPaintOfTheNext) {
    CControlView::SetClockForTesting(&TestClock);
    struct SRestore {
        ~SRestore() { CControlView::SetClockForTesting(nullptr); }
    } restore;
    g_now = 1000.0;
    {
        CControlView earlier(m_document);
        earlier.resize(300, 200);
        EXPECT_TRUE(earlier.DrawPage(QRect(0, 0, 300, 200)));
    }
    // Within the throttle period of the earlier view's paint: the new view's first paint
    // makes its surfaces all the same.
    g_now = 1000.01;
    {
        CControlView view(m_document);
        view.resize(300, 200);
        EXPECT_TRUE(view.DrawPage(QRect(0, 0, 300, 200)));
        EXPECT_GT(view.SurfaceSide(), 0);
    }
}

TEST_F(ControlViewTest, OnPostDrawRunsOnEveryComposedPaint) {
    // "DC" is the id of the composition surface's registration, only during the event.
    AddEvent("OnPostDraw", "? \"post \" + DC");
    Paint();
    Paint();
    const std::vector<std::string> printed = Printed();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_NE(printed[0], "post 0");
    const double id = std::stod(printed[0].substr(5));
    EXPECT_FALSE(IsActiveDrawTarget(id));
}

// --- The refresh thread --------------------------------------------------------------------------

TEST_F(ControlViewTest, RefreshCyclesFollowTheTenthOfASecondRule) {
    using R = CControlView::ERefresh;
    m_view->PagesShown(100);
    double last = 0;
    g_now = 50.0;
    EXPECT_EQ(m_view->RefreshCycle(last), R::FirstCycle);
    EXPECT_EQ(last, 50.0);
    g_now = 50.05;
    EXPECT_EQ(m_view->RefreshCycle(last), R::Foreground);
    EXPECT_EQ(last, 50.0);
    g_now = 50.1;
    EXPECT_EQ(m_view->RefreshCycle(last), R::Background);
    EXPECT_EQ(last, 50.1);

    // Acquire mode, a delayed update and interval 0 repaint nothing.
    g_now = 60.0;
    SetAcquireMode(true);
    EXPECT_EQ(m_view->RefreshCycle(last), R::Nothing);
    SetAcquireMode(false);
    ASSERT_TRUE(SetPageViewUpdateDelayed(true));
    EXPECT_EQ(m_view->RefreshCycle(last), R::Nothing);
    ASSERT_TRUE(SetPageViewUpdateDelayed(false));
    m_view->PagesShown(0);
    EXPECT_EQ(m_view->RefreshCycle(last), R::Nothing);
    EXPECT_EQ(m_view->RefreshSleep(), kInfinite);
    EXPECT_EQ(last, 50.1);
}

TEST_F(ControlViewTest, AtNoIntervalTheRefreshThreadWaitsUntilPagesRefreshAgain) {
    // Later events to count the thread's cycles over, in the time it used to cycle (every
    // 200 ms at no interval) three times and more.
    QTimer settled, later;
    settled.setSingleShot(true);
    later.setSingleShot(true);
    QSignalSpy settledSpy(&settled, &QTimer::timeout), laterSpy(&later, &QTimer::timeout);

    m_view->PagesShown(0);
    // The wake-up that brings the new interval runs the cycle in progress to its end.
    settled.start(300);
    ASSERT_TRUE(settledSpy.wait(5000));
    const uint64_t parked = m_view->RefreshCycleCount();
    later.start(700);
    ASSERT_TRUE(laterSpy.wait(5000));
    EXPECT_EQ(m_view->RefreshCycleCount(), parked);

    // Pages shown with an interval wake it at once.
    m_view->PagesShown(20);
    EXPECT_TRUE(WaitUntil([&] { return m_view->RefreshCycleCount() >= parked + 3; }, std::chrono::seconds(5)));
}

TEST_F(ControlViewTest, PagesShownBeforeTheViewExistedRefreshAtTheirInterval) {
    // As at start-up: the document shows its first page, which refreshes every 100 ms,
    // before the frame and its view exist.
    m_frame.reset();
    m_page->m_nInterval = 100;
    Place({20, 20, 120, 60}); // refreshes compose the components' area; an empty page has none
    m_document.SetCurrentPages("Page_0");
    CControlView::SetClockForTesting(nullptr);
    m_frame = std::make_unique<CMainFrame>(m_document, std::string());
    m_frame->resize(1000, 700);
    m_frame->show();
    m_view = m_frame->findChild<CControlView*>();
    EXPECT_EQ(m_view->RefreshInterval(), 100u);
    // Ten paints a second; a view left at 1000 ms makes four or five in the bound.
    const uint64_t before = m_view->ComposedPaintCount();
    EXPECT_TRUE(WaitUntil([&] { return m_view->ComposedPaintCount() >= before + 16; }, std::chrono::seconds(4)));
}

TEST_F(ControlViewTest, ShowingPagesGivesTheThreadTheirIntervalAtOnce) {
    // The fixture's view was made after its document showed Page_0.
    EXPECT_EQ(m_view->RefreshInterval(), m_page->m_nInterval);
    // Page_0 refreshes every 10 s: the thread would sleep that long without a wake-up.
    m_page->m_nInterval = 10000;
    m_document.SetCurrentPages("Page_0");
    EXPECT_EQ(m_view->RefreshInterval(), 10000u);
    m_page->m_nInterval = 5;
    const uint64_t before = m_view->RefreshCycleCount();
    m_document.SetCurrentPages("Page_0");
    EXPECT_EQ(m_view->RefreshInterval(), 20u);
    EXPECT_TRUE(WaitUntil([&] { return m_view->RefreshCycleCount() >= before + 5; }, std::chrono::seconds(5)));
}

TEST_F(ControlViewTest, TheRefreshThreadRepaintsTheView) {
    m_page->m_nInterval = 20;
    Place({20, 20, 120, 60}); // refreshes compose the components' area; an empty page has none
    m_document.SetCurrentPages("Page_0");
    const uint64_t before = m_view->ComposedPaintCount();
    // The paints the thread asks for compose as the clock moves on.
    EXPECT_TRUE(WaitUntil([&] {
        g_now = g_now + 0.05;
        return m_view->ComposedPaintCount() >= before + 3;
    }));
}

// --- Deferred drawing ----------------------------------------------------------------------------

TEST_F(ControlViewTest, DeferredBackgroundsComeFromTheIdleWorker) {
    AddEvent("OnPreDraw", "? \"pre\"");
    m_page->m_nBackColor = 0x00FF00;
    // Before the first paint of a new view a background draw does nothing.
    CControlView fresh(m_document);
    fresh.resize(200, 100);
    SetDeferredPageDrawing(true);
    DrawOnIdleWorker(fresh);
    fresh.DrawPage(QRect(0, 0, 200, 100));
    EXPECT_EQ(fresh.CompositionSurface().pixelColor(5, 5), QColor(255, 255, 255));
    EXPECT_TRUE(Printed().empty());
    // A draw for the view drawn once: the idle worker fills the background with the page
    // colour and runs "OnPreDraw"; the next paint shows it.
    DrawOnIdleWorker(fresh);
    EXPECT_EQ(Printed(), std::vector<std::string>{"pre"});
    g_now = g_now + 1;
    fresh.DrawPage(QRect(0, 0, 200, 100));
    EXPECT_EQ(fresh.CompositionSurface().pixelColor(5, 5), QColor(0, 255, 0));

    // A new document switches the mode off.
    ASSERT_TRUE(m_document.OnNewDocument());
    EXPECT_FALSE(IsDeferredPageDrawing());
}

// Fills its rectangle in the background pass, as a graph draws on the idle worker.
class CBackgroundSwatch : public CComponent {
public:
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t*) override {
        if (fullBackground || background) dc.FillSolidRect(m_rect, color);
    }
    COLORREF color = 0x0000FF;
};

// Fills its rectangle in the foreground only, and says so: the background is cleared only
// where components that draw there drew.
class CForegroundSwatch : public CComponent {
public:
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t*) override {
        if (!fullBackground && !background) dc.FillSolidRect(m_rect, 0x00FF00);
    }
    bool DrawsOnBackground() const override { return false; }
};

TEST_F(ControlViewTest, EachBackgroundDrawShowsOnlyWhatIsDrawnNow) {
    // The idle worker draws on its two surfaces in turn; whatever a draw left on either
    // (a component since moved, the old page colour, a full draw) is gone from the next,
    // also where only a foreground component lies beside it.
    m_view->PagesShown(0);
    SetDeferredPageDrawing(true);
    auto swatch = std::make_shared<CBackgroundSwatch>();
    m_page->AddComponent(swatch);
    auto foreground = std::make_shared<CForegroundSwatch>();
    foreground->m_rect = CRect(150, 150, 200, 200);
    m_page->AddComponent(foreground);
    Paint();
    const QPoint first(50, 50), second(250, 50), elsewhere(400, 300);
    const struct {
        const char* what;
        CRect rect;
        uint32_t color;
        bool full;
    } steps[] = {
        {"drawn", {40, 40, 100, 80}, 0xFFFFFF, false},    {"again", {40, 40, 100, 80}, 0xFFFFFF, false},
        {"moved", {240, 40, 300, 80}, 0xFFFFFF, false},   {"moved, other surface", {240, 40, 300, 80}, 0xFFFFFF, false},
        {"full", {40, 40, 100, 80}, 0xFFFFFF, true},      {"after full", {240, 40, 300, 80}, 0xFFFFFF, false},
        {"after full, other", {240, 40, 300, 80}, 0xFFFFFF, false},
        {"grey", {40, 40, 100, 80}, 0x808080, false},     {"grey, other", {40, 40, 100, 80}, 0x808080, false},
        {"white again", {240, 40, 300, 80}, 0xFFFFFF, false},
        {"white again, other", {240, 40, 300, 80}, 0xFFFFFF, false},
    };
    const QColor red(255, 0, 0);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        swatch->m_rect = step.rect;
        m_page->m_nBackColor = step.color;
        DrawOnIdleWorker(*m_view, step.full);
        const QImage shown = Paint();
        const QColor page = KvToQColor(step.color);
        const bool atFirst = step.rect.left == 40;
        EXPECT_EQ(shown.pixelColor(first), atFirst ? red : page);
        EXPECT_EQ(shown.pixelColor(second), atFirst ? page : red);
        EXPECT_EQ(shown.pixelColor(elsewhere), page);
        EXPECT_EQ(shown.pixelColor(175, 175), QColor(0, 255, 0));
        // Between the two swatches, inside what all the components span.
        EXPECT_EQ(shown.pixelColor(120, 120), page);
    }
}

TEST_F(ControlViewTest, ARefreshLeavesNoStalePixelsWhereComponentsWere) {
    // A refresh composes the components' area, now and at the last refresh: what it
    // leaves on the surface is what a paint of the whole composes.
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "direct");
        m_view->PagesShown(0);
        SetDeferredPageDrawing(deferred);
        auto front = std::make_shared<CSwatch>(), far = std::make_shared<CSwatch>();
        auto back = std::make_shared<CBackgroundSwatch>();
        front->m_rect = {40, 40, 120, 70};
        far->m_rect = {400, 300, 480, 330};
        back->m_rect = {40, 200, 120, 230};
        for (const auto& component : std::initializer_list<CPage::ComponentPtr>{front, far, back})
            m_page->AddComponent(component);
        Paint();
        const auto refresh = [&] { Refresh(*m_view, deferred); };
        refresh(); // the first refresh after a paint of the whole shows the whole
        // The last step changes only what the background draws, as a graph's new data does.
        const struct {
            const char* what;
            CComponent* component;
            CRect rect;
            COLORREF background;
        } steps[] = {
            {"into the gap", front.get(), {200, 120, 280, 150}, 0x0000FF},
            {"overlapping another", front.get(), {380, 290, 460, 320}, 0x0000FF},
            {"a background draw into the gap", back.get(), {200, 160, 280, 190}, 0x0000FF},
            {"out of the others' area", far.get(), {500, 400, 580, 430}, 0x0000FF},
            {"the background alone changes", back.get(), {200, 160, 280, 190}, 0x00FF00},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            step.component->m_rect = step.rect;
            back->color = step.background;
            refresh();
            const QImage refreshed = m_view->CompositionSurface().copy(Viewport()->rect());
            const QImage whole = Paint().copy(Viewport()->rect());
            EXPECT_EQ(refreshed, whole);
        }
        for (CComponent* component : {static_cast<CComponent*>(front.get()), static_cast<CComponent*>(far.get()),
                                      static_cast<CComponent*>(back.get())})
            ASSERT_TRUE(m_page->DeleteComponent(component));
    }
}

TEST_F(ControlViewTest, ARefreshLeavesNoStaleTextBetweenComponents) {
    // A value's text is not clipped to its rectangle: a long caption runs through the gap
    // and over the next component, one drawn in the foreground or one drawn in the
    // background as a graph is. The refreshes that lengthen and shorten it show what a
    // paint of the whole shows, in the gap and over the neighbour alike.
    const std::string longCaption = "A caption much longer than its rectangle";
    for (const bool deferred : {false, true})
        for (const bool backgroundNext : {false, true}) {
            SCOPED_TRACE(std::string(deferred ? "deferred" : "direct") + (backgroundNext ? ", background" : ""));
            m_view->PagesShown(0);
            SetDeferredPageDrawing(deferred);
            auto value = std::make_shared<CDisplayValueComponent>();
            value->m_rect = {40, 40, 100, 80};
            value->Align = 1; // the rectangle stays; the text starts at its left
            value->strExpression = "1";
            value->strCaption = longCaption;
            CPage::ComponentPtr next;
            if (backgroundNext)
                next = std::make_shared<CBackgroundSwatch>();
            else
                next = std::make_shared<CSwatch>();
            next->m_rect = {200, 40, 480, 80};
            m_page->AddComponent(value);
            m_page->AddComponent(next);
            const QRect gap(120, 40, 70, 40);
            const auto inkIn = [](const QImage& image, const QRect& rect, QRgb ground) {
                for (int y = rect.top(); y <= rect.bottom(); ++y)
                    for (int x = rect.left(); x <= rect.right(); ++x)
                        if (image.pixel(x, y) != ground) return true;
                return false;
            };
            const auto inkInGap = [&](const QImage& image) { return inkIn(image, gap, qRgb(255, 255, 255)); };
            const QImage first = Paint();
            ASSERT_TRUE(inkInGap(first)) << "the text runs into the gap";
            // Drawn before the foreground neighbour, which covers it; over a background one.
            if (backgroundNext) ASSERT_TRUE(inkIn(first, QRect(200, 40, 60, 40), qRgb(255, 0, 0)));
            Refresh(*m_view, deferred); // the first refresh after a paint of the whole shows the whole
            for (const std::string& caption : {std::string(), longCaption, std::string()}) {
                SCOPED_TRACE(caption.empty() ? "short" : "long");
                value->strCaption = caption;
                Refresh(*m_view, deferred);
                const QImage refreshed = m_view->CompositionSurface().copy(Viewport()->rect());
                EXPECT_EQ(inkInGap(refreshed), !caption.empty());
                EXPECT_EQ(refreshed, Paint().copy(Viewport()->rect()));
            }
            ASSERT_TRUE(m_page->DeleteComponent(value.get()));
            ASSERT_TRUE(m_page->DeleteComponent(next.get()));
        }
}

TEST_F(ControlViewTest, ARefreshShowsWhatComponentsDrawFarOutsideTheirRectangles) {
    // A narrow left-aligned value whose caption and number run some 400 pixels past its
    // rectangle, and a canvas whose script paints 400 pixels away from it: what they draw
    // out there changes at every refresh, and each refresh shows what a paint of the
    // whole shows, also where no component's rectangle is near.
    auto value = std::make_shared<CDisplayValueComponent>();
    value->m_rect = {40, 40, 100, 80};
    value->Align = 1;
    value->strCaption = "A caption much longer than the box it belongs to";
    auto canvas = std::make_shared<CCanvasComponent>();
    canvas->m_rect = {40, 200, 100, 240};
    const struct {
        const char* what;
        CPage::ComponentPtr component;
        std::function<void(int)> change;
        QRect far; // where the change shows, far outside the rectangle
    } cases[] = {
        {"value",
         value,
         [&](int step) {
             value->strExpression = std::to_string(step * 111);
             value->OnMemberChanged();
         },
         {300, 40, 300, 40}},
        {"canvas",
         canvas,
         [&](int step) {
             canvas->m_strPaintCode = "Draw.SetBrush(" + std::to_string(step * 0x40) + ")\n" +
                                      "Draw.FillRect(DC, {{500, 300}, {540, 340}})\n";
         },
         {500, 300, 40, 40}},
    };
    const auto inkIn = [](const QImage& image, const QRect& rect) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
        return false;
    };
    for (const bool deferred : {false, true})
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(deferred ? "deferred, " : "direct, ") + test.what);
            m_view->PagesShown(0);
            SetDeferredPageDrawing(deferred);
            test.change(1);
            m_page->AddComponent(test.component);
            Paint();
            Refresh(*m_view, deferred); // the first refresh after a paint of the whole shows the whole
            for (int step = 2; step <= 4; ++step) {
                SCOPED_TRACE(step);
                test.change(step);
                Refresh(*m_view, deferred);
                const QImage refreshed = m_view->CompositionSurface().copy(Viewport()->rect());
                const QImage whole = Paint().copy(Viewport()->rect());
                ASSERT_TRUE(inkIn(whole, test.far)) << "the change shows far outside the rectangle";
                EXPECT_EQ(refreshed, whole);
            }
            ASSERT_TRUE(m_page->DeleteComponent(test.component.get()));
        }
}

TEST_F(ControlViewTest, APaintOfOneRegionHidesNoChangeFromTheNextRefresh) {
    // One component's rectangle is painted (as when it asks for a repaint) while another
    // has changed colour: that paint composes the whole page, so the new colour reaches
    // the composition surface outside the painted region without reaching the screen. The
    // next refresh, finding the composition already current there, still shows it.
    auto changing = std::make_shared<CSwatch>(), asking = std::make_shared<CSwatch>();
    changing->m_rect = {40, 40, 120, 70};
    asking->m_rect = {40, 200, 120, 230};
    const auto shown = [&] {
        const QImage window = m_frame->screen()->grabWindow(m_frame->winId()).toImage();
        return window.copy(QRect(Viewport()->mapTo(m_frame.get(), QPoint()), Viewport()->size()));
    };
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "direct");
        m_view->PagesShown(0);
        SetDeferredPageDrawing(deferred);
        changing->color = 0x0000FF;
        m_page->AddComponent(changing);
        m_page->AddComponent(asking);
        Paint();
        Refresh(*m_view, deferred); // the first refresh after a paint of the whole shows the whole
        for (const auto& [color, seen] :
             {std::pair{0x00FF00u, QColor(0, 255, 0)}, std::pair{0xFF0000u, QColor(0, 0, 255)}}) {
            SCOPED_TRACE(color);
            changing->color = color;
            g_now = g_now + 1;
            Viewport()->repaint(QRect(40, 200, 80, 30));
            Refresh(*m_view, deferred);
            const QImage screen = shown();
            EXPECT_EQ(screen.pixelColor(80, 55), seen);
            EXPECT_EQ(screen, Paint().copy(Viewport()->rect()).convertToFormat(screen.format()));
        }
        ASSERT_TRUE(m_page->DeleteComponent(changing.get()));
        ASSERT_TRUE(m_page->DeleteComponent(asking.get()));
    }
}

TEST_F(ControlViewTest, RefreshRequestsMadeBeforeTheRefreshRunsJoinIt) {
    m_view->PagesShown(0);
    SetDeferredPageDrawing(true);
    Place({20, 20, 120, 60});
    Paint();
    DrawOnIdleWorker(*m_view);
    QCoreApplication::processEvents(); // the first refresh after a whole paint shows the whole
    QCoreApplication::processEvents();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        g_now = g_now + 1;
        CPaintLog log(Viewport());
        const uint64_t composed = m_view->ComposedPaintCount();
        for (int request = 0; request < 3; ++request) DrawOnIdleWorker(*m_view);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // One refresh, which found nothing changed, for the three; and a later request is
        // not lost.
        EXPECT_EQ(m_view->ComposedPaintCount(), composed + 1);
        EXPECT_TRUE(log.regions.empty());
    }
}

TEST_F(ControlViewTest, InDeferredModeARedrawGoesThroughTheIdleWorker) {
    Paint();
    AddEvent("OnPreDraw", "? \"pre\"");
    m_page->m_nBackColor = 0xFF0000; // blue
    SetDeferredPageDrawing(true);
    m_view->RequestRedraw();
    std::vector<std::string> printed;
    ASSERT_TRUE(WaitUntil([&] {
        for (const std::string& text : Printed()) printed.push_back(text);
        return !printed.empty();
    }));
    EXPECT_EQ(printed.front(), "pre");
    EXPECT_TRUE(WaitUntil([&] { return Paint().pixelColor(5, 5) == QColor(0, 0, 255); }));
}

// --- Timer 126 and the delay-update flag ----------------------------------------------------------

TEST_F(ControlViewTest, TimerOneTwentySixSavesWithHistoryInTheSaveForm) {
    const std::string path = m_dir.Path() + "saved.ctl";
    ASSERT_TRUE(m_frame->FileSaveAs(QString::fromStdString(path)));
    std::filesystem::remove(path);
    m_document.SetModifiedFlag();
    // Without an auto-save interval the timer does nothing.
    m_document.m_nAutoPersist = 0;
    m_view->Tick(CControlView::kAutoSaveTimer);
    EXPECT_FALSE(std::filesystem::exists(path));
    m_document.m_nAutoPersist = 30;
    m_view->Tick(CControlView::kAutoSaveTimer);
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(path) && !m_document.IsModified(); }));
    EXPECT_EQ(m_document.GetSaveWithHistory(), 0);
}

TEST(ControlViewAlone, TimerOneTwentySixDoesNothingWithoutAMainFrame) {
    TestApplication();
    CTempDir dir;
    CObjectRegistry registry;
    CControlDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    document.m_nAutoPersist = 30;
    document.SetModifiedFlag();
    {
        CControlView view(document);
        view.Tick(CControlView::kAutoSaveTimer);
        view.SetMode(CControlView::kEditMode);
        EXPECT_EQ(view.GetMode(), CControlView::kRunMode);
    }
    EXPECT_TRUE(document.IsModified());
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    document.OnCloseDocument();
}

TEST_F(ControlViewTest, DelayUpdateStopsRedrawsUntilResumeUpdate) {
    std::string error;
    ASSERT_EQ(m_document.ExecuteInDebugContext("System.DelayUpdate()", &error), 1) << error;
    EXPECT_TRUE(IsPageViewUpdateDelayed());
    SetDeferredPageDrawing(true);
    Paint();
    AddEvent("OnPreDraw", "? \"pre\"");
    m_view->RequestRedraw();
    m_view->RequestFullRedraw();
    EXPECT_EQ(m_document.GetIdler(1).QueuedCount(), 0u);
    ASSERT_EQ(m_document.ExecuteInDebugContext("System.ResumeUpdate()", &error), 1) << error;
    EXPECT_FALSE(IsPageViewUpdateDelayed());
    // Resuming redraws.
    EXPECT_TRUE(WaitUntil([&] { return !Printed().empty(); }));
}

// --- Input -----------------------------------------------------------------------------------------

TEST_F(ControlViewTest, MouseEventsSeeTheirKeyFlagsAndLocation) {
    for (const char* event : {"OnLButtonDown", "OnLButtonUp", "OnLButtonDblClk", "OnRButtonDown", "OnRButtonUp"})
        AddEvent(event, std::string("? \"") + event + " \" + Shift + Ctrl + \" \" + Loc[0][0] + \",\" + Loc[0][1]");
    const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;
    QTest::mousePress(Viewport(), Qt::LeftButton, both, QPoint(30, 40));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, both, QPoint(30, 40));
    QTest::mouseDClick(Viewport(), Qt::LeftButton, both, QPoint(31, 41));
    QTest::mouseClick(Viewport(), Qt::RightButton, both, QPoint(32, 42));
    const std::vector<std::string> printed = Printed();
    const std::vector<std::string> expected = {
        "OnLButtonDown 11 30,40", "OnLButtonUp 00 30,40", "OnLButtonDblClk 00 31,41", "OnRButtonDown 00 32,42", "OnRButtonUp 00 32,42"};
    EXPECT_EQ(printed, expected);
}

TEST_F(ControlViewTest, EditModeSwapsCtrlForTheMouse) {
    AddEvent("OnLButtonDown", "? \"down \" + Shift + Ctrl");
    m_view->SetMode(CControlView::kEditMode);
    ASSERT_EQ(m_view->GetMode(), CControlView::kEditMode);
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_EQ(Printed(), (std::vector<std::string>{"down 01", "down 00"}));
    // The "Edit Mode" command switches back.
    m_view->ToggleEditMode();
    EXPECT_EQ(m_view->GetMode(), CControlView::kRunMode);
}

TEST_F(ControlViewTest, TheWheelReportsScreenCoordinatesAndTheDistance) {
    AddEvent("OnMouseWheel", "? \"\" + Loc[0][0] + \",\" + Loc[0][1] + \" \" + Delta");
    const QPoint local(25, 35);
    const QPoint global = Viewport()->mapToGlobal(local);
    QWheelEvent wheel(local, global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport(), &wheel);
    EXPECT_EQ(Printed(), std::vector<std::string>{std::to_string(global.x()) + "," + std::to_string(global.y()) +
                                                  " -120"});
}

TEST_F(ControlViewTest, OnCharAnsweringOneConsumesTheSpace) {
    CInputLog* component = Place({0, 0, 50, 50});
    std::vector<int> commands;
    QObject::connect(m_view, &CControlView::CommandRequested, [&](int id) { commands.push_back(id); });
    m_view->setFocus();
    // The event answers 1 for a space with Shift.
    AddEvent("OnChar", "? \"char \" + Char + Shift + Ctrl\nreturn Shift");
    QTest::keyClick(m_view, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(component->log.empty());
    EXPECT_EQ(Printed(), std::vector<std::string>{"char 3210"});

    // Answering 0: the component is offered the character first, then "Do Action" runs.
    QTest::keyClick(m_view, Qt::Key_Space);
    EXPECT_EQ(component->log, std::vector<std::string>{"char 32"});
    EXPECT_EQ(commands, std::vector<int>{CControlView::kDoActionCommand});
    component->takeChars = true;
    QTest::keyClick(m_view, Qt::Key_Space);
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(ControlViewTest, KeyEventsCarryVirtualKeyCodes) {
    AddEvent("OnKeyDown", "? \"down \" + Key + \" \" + Shift + Ctrl");
    AddEvent("OnKeyUp", "? \"up \" + Key + \" \" + Shift + Ctrl");
    m_view->setFocus();
    using Lines = std::vector<std::string>;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Lines printed;
    } cases[] = {
        // The modifier keys come and go around the key, with their own codes.
        {Qt::Key_A, Qt::ShiftModifier, {"down 16 10", "down 65 10", "up 65 10", "up 16 00"}},
        {Qt::Key_F5, Qt::ControlModifier, {"down 17 01", "down 116 01", "up 116 01", "up 17 00"}},
        {Qt::Key_Left, Qt::NoModifier, {"down 37 00", "up 37 00"}},
        {Qt::Key_Return, Qt::NoModifier, {"down 13 00", "up 13 00"}},
        {Qt::Key_7, Qt::KeypadModifier, {"down 103 00", "up 103 00"}},
        {Qt::Key_Delete, Qt::NoModifier, {"down 46 00", "up 46 00"}},
        // Shifted symbols are their keys: Shift+1, Shift+, and the main row's Shift+8.
        {Qt::Key_Exclam, Qt::ShiftModifier, {"down 16 10", "down 49 10", "up 49 10", "up 16 00"}},
        {Qt::Key_Less, Qt::ShiftModifier, {"down 16 10", "down 188 10", "up 188 10", "up 16 00"}},
        {Qt::Key_Asterisk, Qt::ShiftModifier, {"down 16 10", "down 56 10", "up 56 10", "up 16 00"}},
        {Qt::Key_Asterisk, Qt::KeypadModifier, {"down 106 00", "up 106 00"}},
    };
    for (const auto& c : cases) {
        QTest::keyClick(m_view, c.key, c.modifiers);
        EXPECT_EQ(Printed(), c.printed) << c.key;
    }
}

TEST_F(ControlViewTest, APendingTypeMakesAComponentOf250AtTheClick) {
    const size_t before = m_page->GetComponents().size();
    m_view->SetPendingComponentType(1);
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 60));
    ASSERT_EQ(m_page->GetComponents().size(), before + 1);
    EXPECT_EQ(m_page->GetComponents().back()->m_rect, CRect(40, 60, 290, 310));
    EXPECT_EQ(m_view->PendingComponentType(), 0);
    EXPECT_TRUE(m_document.IsModified());
}

TEST_F(ControlViewTest, CtrlDragOnEmptySpaceDrawsARubberBandThatSelects) {
    Place({100, 100, 140, 140});
    Place({300, 300, 340, 340});
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(90, 90));
    EXPECT_TRUE(m_view->IsRubberBandActive());
    QTest::mouseMove(Viewport(), QPoint(200, 210));
    EXPECT_EQ(m_view->RubberBand(), CRect(90, 90, 200, 210));
    // The band is a black one-pixel frame.
    const QImage surface = Paint();
    EXPECT_EQ(surface.pixelColor(150, 90), QColor(0, 0, 0));
    EXPECT_EQ(surface.pixelColor(150, 92), QColor(255, 255, 255));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 210), Viewport()->mapToGlobal(QPointF(200, 210)),
                        Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(Viewport(), &release);
    EXPECT_FALSE(m_view->IsRubberBandActive());
    ASSERT_EQ(m_document.GetSelection().GetSize(), 1u);
    EXPECT_EQ(m_view->Tracker().m_rect, CRect(100, 100, 140, 140));
}

TEST_F(ControlViewTest, CtrlClickSelectsAndDragsUnlessMovementIsLocked) {
    CInputLog* component = Place({100, 100, 140, 140});
    for (const bool locked : {true, false}) {
        component->m_rect = {100, 100, 140, 140};
        m_document.GetSelection().Clear();
        m_view->SetMovementLock(locked);
        QTest::mousePress(Viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(120, 120));
        EXPECT_EQ(m_document.GetSelection().GetSize(), 1u) << locked;
        QTest::mouseMove(Viewport(), QPoint(150, 130));
        QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(150, 130));
        EXPECT_EQ(component->m_rect, locked ? CRect(100, 100, 140, 140) : CRect(130, 110, 170, 150)) << locked;
        // The release with only Ctrl never reaches the components.
        EXPECT_TRUE(component->log.empty()) << locked;
    }
}

TEST_F(ControlViewTest, AReleaseWithOnlyCtrlStaysAwayFromTheComponentsInEveryMode) {
    CInputLog* component = Place({0, 0, 100, 100});
    for (const bool runtime : {false, true}) {
        SetRuntimeMode(runtime);
        component->log.clear();
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), Viewport()->mapToGlobal(QPointF(10, 10)),
                            Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        QApplication::sendEvent(Viewport(), &release);
        EXPECT_TRUE(component->log.empty()) << runtime;
        QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(10, 10));
        EXPECT_EQ(component->log, std::vector<std::string>{"up 12 10,10"}) << runtime;
    }
}

TEST_F(ControlViewTest, ADoubleClickOutsideDevelopmentModeReachesOnlyTheEvent) {
    AddEvent("OnLButtonDblClk", "? \"dbl\"");
    CInputLog* component = Place({0, 0, 100, 100});
    SetRuntimeMode(true);
    QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(Printed(), std::vector<std::string>{"dbl"});
    EXPECT_EQ(std::count(component->log.begin(), component->log.end(), "dbl 0 10,10"), 0);
    SetRuntimeMode(false);
    QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(std::count(component->log.begin(), component->log.end(), "dbl 0 10,10"), 1);
}

// Fails on every move.
class CThrowingComponent : public CComponent {
public:
    bool OnMouseMove(uint32_t, int32_t, int32_t) override { throw std::runtime_error("broken"); }
};

TEST_F(ControlViewTest, AThrowingMoveIsPostedWithItsHandlersWord) {
    auto component = std::make_shared<CThrowingComponent>();
    component->m_rect = {0, 0, 50, 50};
    m_page->AddComponent(component);
    QTest::mouseMove(Viewport(), QPoint(10, 10));
    QTest::mouseMove(Viewport(), QPoint(12, 10));
    const std::vector<std::string> printed = Printed();
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.front(), "Unknown Error, save you document under a different name before proceeding: in Mouse Move");
}

TEST_F(ControlViewTest, TheCursorFollowsTheFrameAndTheApplication) {
    Place({100, 100, 200, 160});
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(150, 130));
    ASSERT_EQ(m_document.GetSelection().GetSize(), 1u);
    QTest::mouseMove(Viewport(), QPoint(20, 20));
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(Viewport(), QPoint(150, 130));
    EXPECT_NE(Viewport()->cursor().shape(), Qt::ArrowCursor);
    SetCursorHidden(true);
    QTest::mouseMove(Viewport(), QPoint(20, 22));
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::BlankCursor);
    SetCursorHidden(false);
}

TEST_F(ControlViewTest, APageViewWithItsSelectionFrame) {
    m_frame->resize(900, 700);
    ASSERT_TRUE(WaitUntil([&] { return Viewport()->width() >= 420 && Viewport()->height() >= 300; }));
    m_page->m_nBackColor = 0xE0F0FF;
    Place({60, 50, 200, 120});
    Place({260, 160, 380, 260});
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 80));
    ASSERT_EQ(m_document.GetSelection().GetSize(), 1u);
    Paint();
    const QImage shot = Viewport()->grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString(ScreenshotFolder() + "/page_view_selection.png")));
    // Inside the frame the page colour, the frame's hatched border just outside the rectangle.
    EXPECT_EQ(shot.pixelColor(130, 85), QColor(0xFF, 0xF0, 0xE0));
    bool dark = false;
    for (int x = 60; x < 200; ++x) dark = dark || shot.pixelColor(x, 47).lightness() < 128;
    EXPECT_TRUE(dark);
    EXPECT_EQ(shot.pixelColor(300, 140), QColor(0xFF, 0xF0, 0xE0));
}

TEST_F(ControlViewTest, AGroupAloneInTheSelectionHasADottedFrame) {
    Place({60, 50, 200, 120});
    Place({260, 160, 380, 260});
    m_document.SelectAll();
    Paint();
    EXPECT_TRUE(m_view->Tracker().m_nStyle & CTrackerFrame::kHatchedBorder);
    m_document.GroupSelection();
    Paint();
    EXPECT_TRUE(m_view->Tracker().m_nStyle & CTrackerFrame::kDottedLine);
    EXPECT_FALSE(m_view->Tracker().m_nStyle & CTrackerFrame::kHatchedBorder);
}

} // namespace
