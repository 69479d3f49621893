// The graph as an operator meets it on the page view: the zoom box, panning, the read-out,
// the menus and their commands, double-click and the keys, driven by QTest events.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/main_thread_calls.h"
#include "graphs/graph_interaction.h"
#include "graphs/ui/graph_interaction_ui.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "tests/graphs/graph_fixture.h"

namespace {

using namespace graph_ui;

class GraphViewTest : public GraphFixture {
protected:
    void SetUp() override {
        GraphFixture::SetUp();
        SetDeferredPageDrawing(false);
        m_page = m_doc.AddPage("Graphs", "G", 500, 0xFFFFFF, 0);
        ASSERT_NE(m_page, nullptr);
        m_page->AddComponent(std::shared_ptr<CComponent>(&m_graph, [](CComponent*) {}));
        m_doc.SetCurrentPages("Graphs,");
        RunMainThreadCalls(); // what showing the pages leaves for the GUI thread
        m_view = std::make_unique<CControlView>(m_doc);
        m_view->resize(kWidth + 100, kHeight + 100);
        m_view->show();
        QApplication::setActiveWindow(m_view.get());
        m_view->setFocus();
        SetStatusTextHook([this](const std::string& text) { m_status.push_back(text); });
        AddChannel("A", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false);
        LinearXAxis("0", "10");
        YScale("0", "10");
        AddTrace("V.A", "");
        DataPass(); // the first draw only sets the page view's drawing mode
        DataPass(); // the chart and the axes' areas
    }
    void TearDown() override {
        SetStatusTextHook({});
        SetRuntimeMode(false);
        m_view.reset();
        m_page->DetachComponent(&m_graph);
        GraphFixture::TearDown();
    }
    QWidget* Viewport() { return m_view->viewport(); }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, at, Viewport()->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(Viewport(), &event);
    }
    void Press(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void Release(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void Drag(QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void Box(QPoint from, QPoint to) {
        Press(from);
        Drag(to);
        Release(to);
    }
    bool Enabled(uint32_t id, std::string* text = nullptr) {
        SCommandState state;
        state.id = id;
        const bool handled = m_doc.OnUpdatePageCommand(state);
        if (text) *text = state.text;
        return handled && state.enabled;
    }
    // The page pixel of a value on Left Axis 1.
    QPoint PixelOf(double x, double y) {
        int axis = 0, px = 0, py = 0;
        EXPECT_TRUE(m_graph.ChartApi().Convert(m_graph.GetChart(), &axis, &px, &py, &x, &y, 0, 0, kvchart::kToPixels));
        return {px + m_graph.m_rect.left, py + m_graph.m_rect.top};
    }
    // Runs the step on the menu the next modal loop shows, then closes it unless the step
    // chose an entry.
    void OnNextMenu(std::function<void(QMenu&)> step) {
        QTimer::singleShot(0, [step = std::move(step)] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                ADD_FAILURE() << "no menu";
                return;
            }
            step(*menu);
            if (menu->isVisible()) menu->close();
        });
    }
    // The texts of a menu's entries, with submenus as "title>" and separators as "-".
    static std::vector<std::string> Entries(const QMenu& menu) {
        std::vector<std::string> entries;
        for (const QAction* action : menu.actions())
            entries.push_back(action->isSeparator() ? "-"
                              : action->menu()  ? action->text().toStdString() + ">"
                                                : action->text().toStdString());
        return entries;
    }
    void ContextMenuAt(QPoint at, QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse) {
        QContextMenuEvent event(reason, at, Viewport()->mapToGlobal(at));
        QApplication::sendEvent(Viewport(), &event);
    }

    double ReadOutY() const {
        const std::string& text = m_status.back();
        const size_t at = text.find(", Y: ");
        return at == std::string::npos ? -1 : std::stod(text.substr(at + 5));
    }

    CPage* m_page = nullptr;
    std::unique_ptr<CControlView> m_view;
    std::vector<std::string> m_status;
};

TEST_F(GraphViewTest, ZoomBoxFollowsTheFivePixelRule) {
    struct Step {
        const char* what;
        QPoint from, to;
        bool box;
        bool zoomEnabled;
    } steps[] = {
        {"a drag makes a box", {50, 50}, {150, 120}, true, true},
        {"a click removes it", {60, 60}, {60, 60}, false, false},
        {"4 x 4 is dropped", {60, 60}, {64, 64}, false, false},
        {"5 x 5 stays but zooms nothing", {60, 60}, {65, 65}, true, false},
        {"6 x 6 zooms", {60, 60}, {66, 66}, true, true},
        {"dragged up and left, normalised", {120, 120}, {70, 80}, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Box(s.from, s.to);
        EXPECT_EQ(m_graph.BoxValid, s.box ? 1 : 0);
        EXPECT_EQ(m_graph.BoxTracking, 0);
        EXPECT_TRUE(m_graph.HasFocus());
        EXPECT_EQ(Enabled(kZoomInHorizontal), s.zoomEnabled);
        EXPECT_EQ(Enabled(kZoomOutBoth), s.zoomEnabled);
        EXPECT_FALSE(Enabled(kZoomInTime)) << "not a date-and-time X axis";
        if (s.box) {
            EXPECT_LE(m_graph.BoxX1, m_graph.BoxX2);
            EXPECT_LE(m_graph.BoxY1, m_graph.BoxY2);
        }
    }
    // Losing the focus drops the box and every command with it.
    Press({kWidth + 50, 10});
    EXPECT_FALSE(m_graph.HasFocus());
    EXPECT_EQ(m_graph.BoxValid, 0);
    EXPECT_FALSE(Enabled(kZoomPrevious));
}

TEST_F(GraphViewTest, ZoomCommandsOnTheBoxAndZoomPrevious) {
    const QPoint topLeft = PixelOf(2, 8);
    const QPoint bottomRight = PixelOf(6, 4);
    Box(topLeft, bottomRight);
    ASSERT_TRUE(Enabled(kZoomInBoth));
    m_view->RunCommand(kZoomInBoth);
    EXPECT_EQ(m_graph.BoxValid, 0);
    EXPECT_EQ(m_graph.XAxisFrozen, 1);
    EXPECT_EQ(m_graph.YAxisFrozen, 1);
    EXPECT_NEAR(XAxis().m_dCurrentScaleFrom, 2, 0.1);
    EXPECT_NEAR(XAxis().m_dCurrentScaleTo, 6, 0.1);
    EXPECT_NEAR(LeftAxis1().m_dCurrentScaleFrom, 4, 0.1);
    EXPECT_NEAR(LeftAxis1().m_dCurrentScaleTo, 8, 0.1);
    // Zoom Previous twice: back to the zoomed scale.
    m_view->RunCommand(kZoomPrevious);
    EXPECT_EQ(XAxis().m_dCurrentScaleTo, 10);
    EXPECT_EQ(LeftAxis1().m_dCurrentScaleTo, 10);
    m_view->RunCommand(kZoomPrevious);
    EXPECT_NEAR(XAxis().m_dCurrentScaleTo, 6, 0.1);

    // Zooming out by a box of the whole width: one width more at either end; a scale of
    // zero width stays.
    XAxis().m_dCurrentScaleFrom = 0;
    XAxis().m_dCurrentScaleTo = 10;
    DataPass();
    Box(PixelOf(0, 8), PixelOf(10, 4));
    m_view->RunCommand(kZoomOutHorizontal);
    EXPECT_NEAR(XAxis().m_dCurrentScaleFrom, -10, 0.1);
    EXPECT_NEAR(XAxis().m_dCurrentScaleTo, 20, 0.1);
    Box(PixelOf(0, 8), PixelOf(10, 4));
    XAxis().m_dCurrentScaleFrom = XAxis().m_dCurrentScaleTo = 3;
    m_view->RunCommand(kZoomOutHorizontal);
    EXPECT_EQ(XAxis().m_dCurrentScaleFrom, 3);
    EXPECT_EQ(XAxis().m_dCurrentScaleTo, 3);
}

TEST_F(GraphViewTest, CtrlClickOnlyFocusesAndShiftDragPansEveryAxis) {
    SetRuntimeMode(true); // in the development layout Ctrl belongs to the editor
    Press({100, 100}, Qt::ControlModifier);
    Release({100, 100}, Qt::ControlModifier);
    EXPECT_TRUE(m_graph.HasFocus());
    EXPECT_EQ(m_graph.BoxValid, 0);
    EXPECT_EQ(m_graph.XAxisFrozen, 0);

    const QPoint from = PixelOf(5, 5);
    const QPoint to = PixelOf(6, 7);
    Send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
    Press(from, Qt::ShiftModifier);
    Drag(to, Qt::ShiftModifier);
    EXPECT_EQ(m_graph.XAxisFrozen, 1);
    EXPECT_EQ(m_graph.YAxisFrozen, 1);
    EXPECT_NEAR(XAxis().m_dCurrentScaleFrom, -1, 0.1);
    EXPECT_NEAR(LeftAxis1().m_dCurrentScaleFrom, -2, 0.1);
    EXPECT_EQ(XAxis().m_dPreviousScaleFrom, 0);
    EXPECT_EQ(m_graph.BoxValid, 0) << "a pan is no box";
    ASSERT_FALSE(m_status.empty());
    EXPECT_EQ(m_status.back().rfind("Graph Pos X: ", 0), 0u) << "the read-out follows the mouse";
    Release(to, Qt::ShiftModifier);
    EXPECT_EQ(m_graph.m_dragPoint[0], -1);
}

TEST_F(GraphViewTest, FreezeCommandsAndTheirTexts) {
    m_graph.SetFocus();
    struct Step {
        uint32_t command;
        int32_t x, y; // the flags afterwards
        const char* allText;
    } steps[] = {
        {kFreezeX, 1, 0, "Thaw &All"},
        {kFreezeBoth, 0, 0, "Freeze &All"}, // either set: both thaw
        {kFreezeBoth, 1, 1, "Thaw &All"},
        {kFreezeY, 1, 0, "Thaw &All"},
    };
    for (const Step& s : steps) {
        m_view->RunCommand(static_cast<int>(s.command));
        EXPECT_EQ(m_graph.XAxisFrozen, s.x);
        EXPECT_EQ(m_graph.YAxisFrozen, s.y);
        std::string text;
        EXPECT_TRUE(Enabled(kFreezeBoth, &text));
        EXPECT_EQ(text, s.allText);
    }
    std::string text;
    Enabled(kFreezeX, &text);
    EXPECT_EQ(text, "Thaw &X");
    Enabled(kFreezeY, &text);
    EXPECT_EQ(text, "Freeze &Y");
    EXPECT_FALSE(Enabled(3003)) << "not a graph command";
}

TEST_F(GraphViewTest, AutoScaleOfYOutsideEveryAxisOnlyFreezes) {
    m_graph.SetFocus();
    m_graph.m_menuPoint[0] = kWidth - 2;
    m_graph.m_menuPoint[1] = 2;
    LeftAxis1().m_dCurrentScaleFrom = -3;
    LeftAxis1().m_dCurrentScaleTo = 33;
    m_view->RunCommand(kAutoScaleY);
    EXPECT_EQ(m_graph.YAxisFrozen, 1);
    EXPECT_EQ(m_graph.XAxisFrozen, 0);
    EXPECT_EQ(LeftAxis1().m_dCurrentScaleFrom, -3);
    EXPECT_EQ(LeftAxis1().m_dCurrentScaleTo, 33);
    EXPECT_EQ(LeftAxis1().m_dPreviousScaleTo, 33) << "the scales were saved first";
}

TEST_F(GraphViewTest, ZoomInTimeOnHalfADay) {
    XAxis().PlottingStyle = kPlotDateTime;
    m_graph.XAxisFrozen = 1;
    XAxis().m_dCurrentScaleFrom = 45000;
    XAxis().m_dCurrentScaleTo = 45002;
    m_graph.RemoveAllTraces();
    AddTrace("V.A");
    DataPass();
    const double from = 45000.25, to = 45000.75;
    int axis = 0, left = 0, right = 0, py = 0;
    double y = 0, x1 = from, x2 = to;
    ASSERT_TRUE(m_graph.ChartApi().Convert(m_graph.GetChart(), &axis, &left, &py, &x1, &y, 0, 0, kvchart::kToPixels));
    ASSERT_TRUE(m_graph.ChartApi().Convert(m_graph.GetChart(), &axis, &right, &py, &x2, &y, 0, 0, kvchart::kToPixels));
    Box({left, 60}, {right, 120});
    // The box's pixels give the width; find the values they stand for.
    double v1 = 0, v2 = 0;
    int p1 = m_graph.BoxX1, p2 = m_graph.BoxX2, q = 60;
    m_graph.ChartApi().Convert(m_graph.GetChart(), &axis, &p1, &q, &v1, &y, 0, 0, kvchart::kToValues);
    m_graph.ChartApi().Convert(m_graph.GetChart(), &axis, &p2, &q, &v2, &y, 0, 0, kvchart::kToValues);
    ASSERT_TRUE(Enabled(kZoomInTime));
    m_view->RunCommand(kZoomInTime);
    EXPECT_EQ(m_graph.XAxisFrozen, 0);
    EXPECT_EQ(m_graph.BoxValid, 1) << "the time zooms leave the box";
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.1f", (v2 - v1) * 86400);
    EXPECT_EQ(XAxis().TimeWidth.m_strText, expected);
    EXPECT_NEAR(std::stod(XAxis().TimeWidth.m_strText), 43200, 86400.0 * 2 / kWidth * 2);
}

TEST_F(GraphViewTest, ReadOutUsesMarkerAsAxis) {
    AddTrace("V.A * 100", "", "Right Axis 1");
    CAxis& right = *m_graph.Axes[6];
    right.ScaleFrom.m_strText = "0";
    right.ScaleTo.m_strText = "1000";
    right.OnMemberChanged();
    DataPass();
    const QPoint at = PixelOf(5, 5);
    Send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    ASSERT_FALSE(m_status.empty());
    EXPECT_EQ(m_status.back().rfind("Graph Pos X: 5.", 0), 0u) << m_status.back();
    EXPECT_NEAR(ReadOutY(), 5, 0.1);
    // Marker A on the right axis: its scale reads the same point.
    m_graph.m_markerA.m_bValid = 1;
    m_graph.m_markerA.m_nAxisIndex = 6;
    m_graph.m_markerA.m_nTraceIndex = 1;
    Send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    EXPECT_NEAR(ReadOutY(), 500, 10) << m_status.back();
}

TEST_F(GraphViewTest, MenusOfBothLayoutsAndTheMenuKey) {
    std::vector<std::string> top;
    std::vector<std::string> analysis;
    bool focusedInMenu = false;
    OnNextMenu([&](QMenu& menu) {
        focusedInMenu = m_graph.HasFocus();
        top = Entries(menu);
        for (QAction* action : menu.actions())
            if (action->menu() && action->text() == "Anal&ysis") analysis = Entries(*action->menu());
    });
    ContextMenuAt({100, 100});
    EXPECT_TRUE(focusedInMenu) << "the click gave the graph the focus";
    EXPECT_TRUE(m_graph.HasFocus()) << "and the menu left it there";
    EXPECT_EQ(m_graph.m_menuPoint[0], 100);
    const std::vector<std::string> development{
        "&Properties...", "-", "&Freeze / Thaw>", "&AutoScale>", "Auto&Scale From>", "&Zoom Previous", "-",
        "&Marker A>", "Marker &B>", "Pea&k Marker A>", "P&eak Marker B>", "Make &NaN>", "Anal&ysis>", "-",
        "&Capture...", "Exp&ort / Print..."};
    EXPECT_EQ(top, development);
    EXPECT_EQ(analysis.size(), 8u);

    // Over a box: the zoom menu, its blanks kept.
    Box({50, 50}, {150, 150});
    OnNextMenu([&](QMenu& menu) { top = Entries(menu); });
    ContextMenuAt({100, 100});
    const std::vector<std::string> zoom{"Zoom In &Horiz",         "              &Vert",
                                        "              &Both",   "-",
                                        "&Zoom Out Horiz",        "                 Ve&rt",
                                        "                 Bot&h", "-",
                                        "Zoom In &Time",          "Zoom Out Ti&me"};
    EXPECT_EQ(top, zoom);

    // The menu key opens the focused graph's menu wherever the mouse is; the item texts
    // follow the graph's state.
    m_graph.BoxValid = 0;
    m_graph.SetFocus();
    OnNextMenu([&](QMenu& menu) {
        top = Entries(menu);
        for (QAction* action : menu.actions())
            if (action->menu() && action->text() == "&Freeze / Thaw")
                for (QAction* item : action->menu()->actions())
                    if (item->data().toInt() == static_cast<int>(kFreezeX)) {
                        EXPECT_EQ(item->text(), "Freeze &X");
                        menu.setActiveAction(action);
                        action->menu()->setActiveAction(item);
                        QTest::keyClick(action->menu(), Qt::Key_Return);
                    }
    });
    ContextMenuAt({kWidth + 50, kHeight + 50}, QContextMenuEvent::Keyboard);
    EXPECT_EQ(top, development);
    EXPECT_EQ(m_graph.XAxisFrozen, 1) << "the chosen entry reached the graph";

    // The runtime layout: fewer entries, and double-click opens nothing.
    SetRuntimeMode(true);
    OnNextMenu([&](QMenu& menu) { top = Entries(menu); });
    ContextMenuAt({100, 100});
    const std::vector<std::string> runtime{"&Freeze / Thaw>", "&AutoScale>", "Auto&Scale From>", "&Zoom Previous",
                                           "-", "&Marker A>", "Marker &B>", "Pea&k Marker A>", "P&eak Marker B>", "-",
                                           "Exp&ort / Print..."};
    EXPECT_EQ(top, runtime);
    EXPECT_FALSE(m_graph.OnLButtonDblClk(0, 100, 100));
}

TEST_F(GraphViewTest, ArrowKeysStepTheMarkers) {
    m_graph.SetFocus();
    m_graph.m_markerA.m_bValid = 1;
    m_graph.m_markerA.m_nTraceIndex = 0;
    m_graph.m_markerA.m_nAxisIndex = 0;
    m_graph.m_markerA.m_dX = 3;
    EXPECT_TRUE(m_graph.OnKeyDown(0x27));
    EXPECT_EQ(m_graph.m_markerA.m_dX, 4);
    EXPECT_TRUE(m_graph.OnKeyDown(0x26)) << "marker B not set: taken all the same";
    EXPECT_FALSE(m_graph.OnKeyDown('A'));
    m_graph.KillFocus();
    EXPECT_FALSE(m_graph.OnKeyDown(0x25));
}

TEST_F(GraphViewTest, TheReadOutBelowTheGraphIsRepaintedWithTheMarkers) {
    QApplication::processEvents(); // the page as first shown, without markers
    for (CGPoint* marker : {&m_graph.m_markerA, &m_graph.m_markerB}) {
        marker->m_bValid = 1;
        marker->m_nTraceIndex = 0;
        marker->m_nAxisIndex = 0;
    }
    m_graph.m_markerA.m_dX = m_graph.m_markerA.m_dY = 3;
    m_graph.m_markerB.m_dX = m_graph.m_markerB.m_dY = 8;
    m_graph.SetFocus();
    ASSERT_TRUE(m_graph.OnKeyDown(0x27)); // marker A steps: the graph asks for a repaint
    // What the window shows, not a fresh rendering of it: the strip below the graph holds
    // the read-out's dark text once the repaint the step asked for has reached the window
    // (the graph is drawn on the page's worker thread, which then asks the view to paint).
    QImage shown;
    const auto darkInStrip = [&] {
        shown = m_view->screen()->grabWindow(m_view->winId()).toImage();
        const QPoint origin = Viewport()->mapTo(m_view.get(), QPoint(0, 0)) * shown.devicePixelRatio();
        int dark = 0;
        for (int y = kHeight + 1; y < kHeight + 13; ++y)
            for (int x = 0; x < kWidth; ++x)
                dark += qGray(shown.pixel(origin + QPoint(x, y) * shown.devicePixelRatio())) < 100;
        return dark;
    };
    const bool shows = QTest::qWaitFor([&] { return darkInStrip() > 30; }, 10000);
    SaveScreenshot(shown, "graph_read_out_after_step");
    EXPECT_TRUE(shows) << "dark read-out pixels below the graph: " << darkInStrip();
}

TEST_F(GraphViewTest, ARefreshShowsTheReadOutBelowTheGraphAsAWholePaintDoes) {
    // The read-out lines are written below the graph, outside every component's
    // rectangle, at the bottom of the page: each page refresh after the markers moved
    // shows them as a paint of the whole does.
    static double now = 1000;
    CControlView::SetClockForTesting([] { return now; });
    struct SRestore { // the program's clock again, however the test ends
        ~SRestore() { CControlView::SetClockForTesting(nullptr); }
    } restore;
    m_view->PagesShown(0); // no refresh thread cycles: the test refreshes
    for (CGPoint* marker : {&m_graph.m_markerA, &m_graph.m_markerB}) {
        marker->m_bValid = 1;
        marker->m_nTraceIndex = 0;
        marker->m_nAxisIndex = 0;
        marker->m_dX = marker->m_dY = 8;
    }
    const auto paint = [&] {
        now += 1;
        Viewport()->repaint();
        return m_view->CompositionSurface().copy(Viewport()->rect());
    };
    // The refresh a background draw posts, as the refresh thread's cycle in this mode. The
    // test draws in the page worker's stead, once that worker is done with what a paint of
    // the whole asked of it: the two never draw the background at once.
    const auto refresh = [&] {
        now += 1;
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_doc.GetIdler(1).QueuedCount() == 0; }, 10000));
        CControlView::DrawBackground(reinterpret_cast<uintptr_t>(m_view.get()), nullptr);
        QApplication::processEvents();
        QApplication::processEvents();
        return m_view->CompositionSurface().copy(Viewport()->rect());
    };
    paint();
    refresh(); // the first refresh after a paint of the whole shows the whole
    for (const double x : {3.0, 5.0, 2.0}) {
        SCOPED_TRACE(x);
        m_graph.m_markerA.m_dX = m_graph.m_markerA.m_dY = x;
        const QImage refreshed = refresh();
        EXPECT_EQ(refreshed, paint());
    }
}

TEST_F(GraphViewTest, ScreenshotOfAZoomedGraph) {
    m_graph.SetFocus();
    Box(PixelOf(2, 8), PixelOf(6, 4));
    m_view->RunCommand(kZoomInBoth);
    DataPass(); // the zoomed scales reach the chart
    const QPoint boxFrom = PixelOf(3, 7);
    Box(boxFrom, PixelOf(5, 5));
    QImage image = Drawn(false, true);
    {
        CkvDC dc(&image);
        m_graph.Draw(dc, false, false, nullptr);
    }
    SaveScreenshot(image, "graph_zoomed_box");
    EXPECT_TRUE(ColorNear(image, boxFrom.x(), boxFrom.y(), 0xB40000, 1)) << "the box's corner";
    EXPECT_TRUE(ColorNear(image, 0, kHeight / 2, 0xB40DBA, 0)) << "X frozen: the left edge";
    EXPECT_TRUE(ColorNear(image, kWidth / 2, 0, 0xB40DBA, 0)) << "Y frozen: the top edge";
}

} // namespace
