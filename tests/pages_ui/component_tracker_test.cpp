// The page view's selection frame: snapping to the grid, the handles it offers, and the
// live moves of the selection during a drag.
#include "pages/ui/component_tracker.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "core/alert_queue.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "pages/component.h"
#include "pages/page.h"

namespace {

class CFixedSizeComponent : public CComponent {
public:
    bool CanResize() override { return false; }
};

class ComponentTrackerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_doc.SetCurrentPages("Page_0");
        m_page = m_doc.GetShownPages().at(0);
        m_tracker.SetView(&m_doc, [this](const CRect& rect) { m_redraws.push_back(rect); });
        CComponentTracker::SetGridSize(1);
    }
    void TearDown() override {
        CComponentTracker::SetGridSize(1);
        RunMainThreadCalls();
        DrainAlertQueue();
    }
    CComponent* Place(CRect rect, std::shared_ptr<CComponent> component = std::make_shared<CComponent>()) {
        component->m_rect = rect;
        CComponent* raw = component.get();
        m_page->AddComponent(std::move(component));
        m_doc.GetSelection().Add(raw);
        return raw;
    }
    // What the view does before a drag: the frame and the last applied rectangle take the
    // selection's bounds.
    void FrameSelection() {
        CRect bounds;
        ASSERT_TRUE(m_doc.GetSelectionBounds(bounds.left, bounds.top, bounds.right, bounds.bottom));
        m_tracker.m_rect = m_tracker.m_rectLast = bounds;
    }
    void Drag(CPoint from, std::initializer_list<CPoint> moves, bool cancel = false) {
        ASSERT_TRUE(m_tracker.BeginTrack(from));
        for (CPoint to : moves) m_tracker.TrackTo(to);
        m_tracker.EndTrack(cancel);
    }

    CObjectRegistry m_registry;
    CControlDoc m_doc;
    CPage* m_page = nullptr;
    CComponentTracker m_tracker;
    std::vector<CRect> m_redraws;
};

TEST(ComponentTrackerGrid, SnapsToTheNearestMultiple) {
    struct SCase {
        int32_t value;
        int grid;
        int32_t snapped;
    } cases[] = {{14, 10, 10}, {15, 10, 20}, {0, 10, 0}, {-4, 10, 0}, {-6, 10, -10}, {-15, 10, -10},
                 {7, 1, 7},    {7, 0, 7},   {3, 4, 4},  {1, 4, 0}};
    for (const SCase& c : cases)
        EXPECT_EQ(CComponentTracker::SnapToGrid(c.value, c.grid), c.snapped) << c.value << " on " << c.grid;
}

TEST_F(ComponentTrackerTest, MovingSnapsTheLeftEdgeAndKeepsTheSize) {
    CComponentTracker::SetGridSize(10);
    CComponent* component = Place({0, 0, 40, 30});
    FrameSelection();
    // Picked at (5, 5): the mouse at x = 19 puts the left edge at 14, which snaps to 10.
    Drag({5, 5}, {{19, 5}});
    EXPECT_EQ(component->m_rect, CRect(10, 0, 50, 30));
    FrameSelection();
    Drag({15, 5}, {{20, 5}}); // left edge at 15 snaps to 20
    EXPECT_EQ(component->m_rect, CRect(20, 0, 60, 30));
    ASSERT_FALSE(m_redraws.empty());
}

TEST_F(ComponentTrackerTest, ResizingSnapsTheRightAndBottomEdgesToo) {
    CComponentTracker::SetGridSize(10);
    CComponent* component = Place({10, 10, 40, 40});
    FrameSelection();
    // The bottom-right handle lies just outside the corner.
    Drag({43, 43}, {{47, 58}});
    EXPECT_EQ(component->m_rect, CRect(10, 10, 40, 60));
    FrameSelection();
    Drag({43, 63}, {{49, 69}});
    EXPECT_EQ(component->m_rect, CRect(10, 10, 50, 70));
}

TEST_F(ComponentTrackerTest, OffersEightHandlesOnlyForOneResizableComponent) {
    EXPECT_EQ(CComponentTracker().GetHandleMask(), 0u); // no document
    Place({0, 0, 10, 10});
    EXPECT_EQ(m_tracker.GetHandleMask(), 0xFFu);
    Place({20, 0, 30, 10});
    EXPECT_EQ(m_tracker.GetHandleMask(), 0u);
    m_doc.GetSelection().Clear();
    Place({40, 0, 50, 10}, std::make_shared<CFixedSizeComponent>());
    EXPECT_EQ(m_tracker.GetHandleMask(), 0u);
}

TEST_F(ComponentTrackerTest, WithoutHandlesEveryPointOfTheFrameMovesIt) {
    CComponent* a = Place({0, 0, 20, 20});
    CComponent* b = Place({40, 0, 60, 20});
    FrameSelection();
    // Where the bottom-right handle would be, a press moves the whole selection.
    EXPECT_EQ(m_tracker.HitTest({63, 23}), CComponentTracker::kHitMiddle);
    Drag({63, 23}, {{66, 33}});
    EXPECT_EQ(a->m_rect, CRect(3, 10, 23, 30));
    EXPECT_EQ(b->m_rect, CRect(43, 10, 63, 30));
}

TEST_F(ComponentTrackerTest, SeveralComponentsMoveByTheStepsOfTheDragAndLockedOnesStay) {
    CComponent* a = Place({0, 0, 20, 20});
    CComponent* locked = Place({40, 0, 60, 20});
    locked->SetMoveLocked(true);
    FrameSelection();
    Drag({10, 10}, {{15, 10}, {20, 12}, {22, 14}});
    EXPECT_EQ(a->m_rect, CRect(12, 4, 32, 24));
    EXPECT_EQ(locked->m_rect, CRect(40, 0, 60, 20));
    EXPECT_EQ(m_redraws.size(), 3u);
}

TEST_F(ComponentTrackerTest, AZeroWidthDragLeavesOnePixel) {
    CComponent* component = Place({10, 10, 40, 40});
    FrameSelection();
    // The right handle dragged onto the left edge, then the bottom-left one onto the top.
    Drag({43, 25}, {{13, 25}});
    EXPECT_EQ(component->m_rect, CRect(10, 10, 11, 40));
    FrameSelection();
    Drag({5, 43}, {{5, 13}});
    EXPECT_EQ(component->m_rect, CRect(10, 10, 11, 11));
}

TEST_F(ComponentTrackerTest, CancellingLeavesTheComponentsWhereTheLastMovePutThem) {
    CComponent* component = Place({0, 0, 20, 20});
    FrameSelection();
    Drag({5, 5}, {{25, 5}}, /*cancel=*/true);
    EXPECT_EQ(component->m_rect, CRect(20, 0, 40, 20));
    EXPECT_EQ(m_tracker.m_rect, CRect(0, 0, 20, 20));
}

TEST_F(ComponentTrackerTest, WithoutAViewADragMovesNothing) {
    CComponent* component = Place({0, 0, 20, 20});
    CComponentTracker lone;
    lone.m_rect = lone.m_rectLast = component->m_rect;
    ASSERT_TRUE(lone.BeginTrack({5, 5}));
    lone.TrackTo({25, 5});
    lone.EndTrack(false);
    EXPECT_EQ(component->m_rect, CRect(0, 0, 20, 20));
}

TEST_F(ComponentTrackerTest, DrawsTheHatchedBandAndTheHandlesOutsideTheRectangle) {
    Place({20, 20, 60, 50});
    FrameSelection();
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        m_tracker.Draw(painter);
    }
    const auto black = [&](int x, int y) { return image.pixel(x, y) == qRgb(0, 0, 0); };
    // The handles: corners and edge middles, 7 pixels outside; the inside untouched.
    for (QPoint p : {QPoint(15, 15), QPoint(63, 15), QPoint(63, 53), QPoint(15, 53), QPoint(39, 15),
                     QPoint(63, 34), QPoint(39, 53), QPoint(15, 34)})
        EXPECT_TRUE(black(p.x(), p.y())) << p.x() << "," << p.y();
    for (int x = 20; x < 60; ++x)
        for (int y = 20; y < 50; ++y) ASSERT_FALSE(black(x, y)) << x << "," << y;
    EXPECT_FALSE(black(10, 10));
    // The band between the handles is hatched: some, but not all, of its pixels are set.
    int set = 0;
    for (int x = 25; x < 35; ++x)
        for (int y = 14; y < 20; ++y) set += black(x, y);
    EXPECT_GT(set, 0);
    EXPECT_LT(set, 60);
}

} // namespace
