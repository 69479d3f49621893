// The "Graph" page as the owning views use it: the host laid out by the resize rule, the
// once-a-second repaint, and a lent graph shown whole, right-hand scale labels included.
#include "graphs/ui/graph_prop.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include "pages/ui/component_host_wnd.h"
#include "tests/graphs/graph_fixture.h"

namespace {

// Counts the paints a widget gets.
class CPaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++m_paints;
        return false;
    }
    int m_paints = 0;
};

class GraphPropTest : public GraphFixture {
protected:
    void SetUp() override {
        GraphFixture::SetUp();
        m_owned = std::make_unique<CGraphProp>();
        m_page = m_owned.get();
    }
    void TearDown() override {
        m_page->HostWnd()->ClearComponent(); // the graph is lent, not given
        m_owned.reset();
        GraphFixture::TearDown();
    }
    std::unique_ptr<CGraphProp> m_owned; // made once the application is
    CGraphProp* m_page = nullptr;
};

TEST_F(GraphPropTest, TheHostKeepsItsTopAndFillsThePageBelowIt) {
    CComponentHostWnd* host = m_page->findChild<CComponentHostWnd*>("host");
    ASSERT_EQ(host, m_page->HostWnd());
    EXPECT_EQ(m_page->objectName(), "graphPage");
    EXPECT_EQ(m_page->windowTitle(), "Graph");
    struct {
        QSize page;
        QRect host;
    } const cases[] = {
        {{500, 300}, {0, CGraphProp::kHostTop, 500, 300 - CGraphProp::kHostTop}},
        {{240, 400}, {0, CGraphProp::kHostTop, 240, 400 - CGraphProp::kHostTop}},
        {{100, 3}, {0, CGraphProp::kHostTop, 100, 0}}, // shorter than the top edge: no height
    };
    for (const auto& c : cases) {
        m_page->resize(c.page);
        m_page->show();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(host->geometry(), c.host) << c.page.width() << "x" << c.page.height();
    }
}

TEST_F(GraphPropTest, TheHostRepaintsOnceASecondWhileThePageLives) {
    // The timer is found by its name, the number it always had.
    auto* timer = m_page->findChild<QTimer*>("repaint");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isActive());

    m_page->resize(300, 200);
    m_page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page));
    QCoreApplication::processEvents();
    CPaintCounter counter;
    m_page->HostWnd()->installEventFilter(&counter);
    QSignalSpy ticks(timer, &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(3000));
    QTRY_VERIFY_WITH_TIMEOUT(counter.m_paints > 0, 2000);
    m_page->HostWnd()->removeEventFilter(&counter);
}

TEST_F(GraphPropTest, ALentGraphShowsWithItsRightScaleWhole) {
    AddChannel("Left", {1, 3, 2, 5, 4, 6});
    AddChannel("Right", {120, 80, 150, 90, 160, 100});
    AddTrace("V.Left");
    AddTrace("V.Right", "Time", "Right Axis 1");
    m_graph.Axes[6]->ScaleFrom.m_strText = "-12345";
    m_graph.Axes[6]->ScaleTo.m_strText = "12345";
    m_graph.Axes[6]->OnMemberChanged();
    m_page->HostWnd()->SetComponent(&m_graph);
    m_page->resize(520, 320);
    m_page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page));
    const QImage shot = m_page->grab().toImage();
    SaveScreenshot(shot, "graph_prop_page");
    // The right-hand labels end before the host's right edge: the last columns are blank.
    const QRect host = m_page->HostWnd()->geometry();
    const QImage area = shot.copy(host);
    for (int x = area.width() - 3; x < area.width(); ++x)
        for (int y = 0; y < area.height(); ++y)
            ASSERT_EQ(area.pixel(x, y) & 0xFFFFFF, m_graph.DeskColor & 0xFFFFFF) << x << "," << y;
}

} // namespace
