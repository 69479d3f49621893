// The self-drawn tree as a model: where inserts land, what a delete does to the selection
// and the top row, handles of deleted items, the scroll walk, the draw's scroll bar and
// rows, and the mouse's notifications.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <utility>
#include <vector>

#include "components/drawn_tree.h"
#include "core/number_format.h"
#include "pages/kv_dc.h"
#include "tests/pages/draw_support.h"

namespace {

constexpr COLORREF kSelection = KvRgb(10, 36, 106);
constexpr COLORREF kBoxGrey = KvRgb(120, 120, 120);

// The notifications a tree sends to its owner, as (code, argument).
struct SNotes {
    std::vector<std::pair<int32_t, int32_t>> received; // focus changes left out
    static int32_t Record(int32_t code, void* owner, int32_t argument) {
        if (code == CDrawnControl::kNotifyFocusGained || code == CDrawnControl::kNotifyFocusLost) return 0;
        static_cast<SNotes*>(owner)->received.emplace_back(code, argument);
        return 1;
    }
};

class DrawnTreeTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        m_tree.SetCallback(&SNotes::Record, &m_notes);
    }
    // A top-level item with the given number of children, expanded or not; its handle.
    uint32_t Group(const std::string& text, int children, bool expanded,
                   std::vector<uint32_t>* kids = nullptr) {
        const uint32_t parent = m_tree.InsertItem(text, 0, 0, 0.0);
        for (int i = 0; i < children; ++i) {
            const uint32_t kid = m_tree.InsertItem(text + "." + std::to_string(i), parent, 0, i);
            if (kids) kids->push_back(kid);
        }
        if (expanded) m_tree.ExpandItem(parent, CDrawnTree::kExpand);
        return parent;
    }
    QImage Draw(const CRect& rect, int width = 240, int height = 200) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        CkvDC dc(&image);
        m_tree.m_rect = rect;
        m_tree.Draw(dc, 1.0, 0);
        return image;
    }
    // Scrolls as a drag of the bar would: the value, then its notification.
    void ScrollTo(double value) {
        m_tree.ScrollBar().m_dValue = value;
        CDrawnTree::OnScrollNotify(CDrawnControl::kNotifyValueChanged, &m_tree, 0);
    }

    CDrawnTree m_tree;
    SNotes m_notes;
};

TEST_F(DrawnTreeTest, InsertPlacesTheItemByParentAndInsertAfter) {
    std::vector<uint32_t> kids;
    const uint32_t a = Group("A", 2, true, &kids);
    const uint32_t b = Group("B", 0, false);

    const uint32_t firstChild = m_tree.InsertItem("first", a, a, 0.0);
    const uint32_t lastChild = m_tree.InsertItem("last", a, 0, 0.0);
    const uint32_t lastTop = m_tree.InsertItem("top", 0, 0, 0.0);
    const uint32_t afterKid = m_tree.InsertItem("after kid", 0, kids[0], 0.0); // takes kid 0's parent
    // Every closing entry shows as 0: A [first, kid0, after kid, kid1, last] B top.
    const std::vector<uint32_t> expected = {a, firstChild, 0, kids[0], 0, afterKid, 0,       kids[1],
                                            0, lastChild,  0, 0,       b, 0,        lastTop, 0};
    EXPECT_EQ(m_tree.EntryHandles(), expected);
    // Handles that name nothing count as none: a last top-level item.
    const uint32_t stray = m_tree.InsertItem("stray", 999, 998, 0.0);
    EXPECT_EQ(m_tree.FindEntry(stray), static_cast<int32_t>(expected.size()));
    EXPECT_NE(firstChild, 0u);
}

TEST_F(DrawnTreeTest, DeletingTheSelectionSelectsTheEntryAfterTheRemovedRun) {
    std::vector<uint32_t> kids;
    const uint32_t a = Group("A", 2, true, &kids);
    const uint32_t b = Group("B", 1, true);

    ASSERT_TRUE(m_tree.SelectItem(a));
    ASSERT_TRUE(m_tree.DeleteItem(a));
    EXPECT_EQ(m_tree.GetSelectedItem(), b);

    // The last child's removal leaves the selection on its parent's closing entry: no row.
    std::vector<uint32_t> cKids;
    Group("C", 1, true, &cKids);
    ASSERT_TRUE(m_tree.SelectItem(cKids[0]));
    ASSERT_TRUE(m_tree.DeleteItem(cKids[0]));
    EXPECT_EQ(m_tree.GetSelectedItem(), 0u);

    // A selection below a deleted item goes with it too, instead of dangling.
    std::vector<uint32_t> dKids;
    const uint32_t d = Group("D", 1, true, &dKids);
    const uint32_t e = Group("E", 0, false);
    ASSERT_TRUE(m_tree.SelectItem(dKids[0]));
    ASSERT_TRUE(m_tree.DeleteItem(d));
    EXPECT_EQ(m_tree.GetSelectedItem(), e);
    EXPECT_FALSE(m_tree.DeleteItem(d));
}

TEST_F(DrawnTreeTest, ADeletedItemsHandleNamesNothingAndIsNotReused) {
    const uint32_t item = m_tree.InsertItem("gone", 0, 0, 42.0);
    EXPECT_EQ(m_tree.GetItemText(item), "gone");
    EXPECT_EQ(m_tree.GetItemValue(item), 42.0);
    ASSERT_TRUE(m_tree.DeleteItem(item));
    EXPECT_EQ(m_tree.GetItemText(item), "");
    EXPECT_EQ(m_tree.GetItemValue(item), GetNaN());
    EXPECT_FALSE(m_tree.SelectItem(item));
    EXPECT_FALSE(m_tree.ExpandItem(item, CDrawnTree::kExpand));
    EXPECT_FALSE(m_tree.SelectItem(0));
    const uint32_t next = m_tree.InsertItem("new", 0, 0, 0.0);
    EXPECT_NE(next, item);
    EXPECT_EQ(m_tree.GetItemText(item), "");

    ASSERT_TRUE(m_tree.SelectItem(next));
    EXPECT_TRUE(m_tree.DeleteAllItems());
    EXPECT_EQ(m_tree.GetSelectedItem(), 0u);
    EXPECT_TRUE(m_tree.EntryHandles().empty());
}

TEST_F(DrawnTreeTest, ExpandModesAndTheirAnswers) {
    const uint32_t a = Group("A", 1, false);
    const struct {
        int32_t mode;
        bool expanded;
    } cases[] = {{CDrawnTree::kExpand, true},    {CDrawnTree::kToggle, false},
                 {CDrawnTree::kToggle, true},    {7, true},
                 {CDrawnTree::kCollapse, false}, {7, false}};
    for (const auto& c : cases) {
        EXPECT_TRUE(m_tree.ExpandItem(a, c.mode));
        EXPECT_EQ(m_tree.IsExpanded(a), c.expanded) << "mode " << c.mode;
    }
    EXPECT_EQ(m_tree.EnsureVisible(a), 1);
    EXPECT_EQ(m_tree.EnsureVisible(12345), 1);
}

TEST_F(DrawnTreeTest, TheScrollWalkPassesOverCollapsedChildren) {
    const uint32_t a = Group("A", 3, false);
    const uint32_t b = Group("B", 2, true);
    const uint32_t c = Group("C", 0, false);
    const uint32_t d = Group("D", 0, false);
    (void)a;
    ScrollTo(1.0); // past A and its hidden children
    EXPECT_EQ(m_tree.GetTopItem(), b);
    ScrollTo(4.0); // A, B, B.0, B.1: the walk ends on B's closing entries, C is the next row
    EXPECT_EQ(m_tree.GetTopItem(), c);
    ScrollTo(5.5);
    EXPECT_EQ(m_tree.GetTopItem(), d);
    ScrollTo(50.0); // beyond the last row: the last item
    EXPECT_EQ(m_tree.GetTopItem(), d);
}

TEST_F(DrawnTreeTest, ATopRowThatACollapseHidesOrADeleteRemovesGivesWay) {
    std::vector<uint32_t> kids;
    const uint32_t a = Group("A", 4, true, &kids);
    Group("B", 0, false);
    ScrollTo(3.0); // A, A.0, A.1: A.2 on top
    ASSERT_EQ(m_tree.GetTopItem(), kids[2]);
    m_tree.ExpandItem(a, CDrawnTree::kCollapse);
    EXPECT_EQ(m_tree.GetTopItem(), a) << "the collapsed item shows instead of a hidden row";

    m_tree.ExpandItem(a, CDrawnTree::kExpand);
    ScrollTo(2.0);
    ASSERT_EQ(m_tree.GetTopItem(), kids[1]);
    ASSERT_TRUE(m_tree.DeleteItem(a));
    EXPECT_EQ(m_tree.GetTopItem(), 0u) << "a top row inside the removed run is forgotten";
}

TEST_F(DrawnTreeTest, ATreeThatFitsShowsNoBarAndForgetsItsTopRow) {
    for (int i = 0; i < 12; ++i)
        m_tree.InsertItem("Row " + std::to_string(i), 0, 0, 0.0);
    Draw({0, 0, 200, 100}); // 6 rows of 16 fit
    EXPECT_TRUE(m_tree.ScrollBar().IsEnabled());
    EXPECT_EQ(m_tree.ScrollBar().m_dMaximum, 6.0);
    EXPECT_EQ(m_tree.ScrollBar().m_rect, CRect(182, 0, 200, 100));
    ScrollTo(3.0);
    EXPECT_NE(m_tree.GetTopItem(), 0u);
    Draw({0, 0, 200, 198}); // 12 fit
    EXPECT_FALSE(m_tree.ScrollBar().IsEnabled());
    EXPECT_EQ(m_tree.GetTopItem(), m_tree.EntryHandles().front())
        << "the draw starts again at the first entry";
}

TEST_F(DrawnTreeTest, TheDrawShowsRowsFromTheTopWithBoxesAndTheSelection) {
    std::vector<uint32_t> kids;
    const uint32_t a = Group("A", 2, true, &kids);
    Group("B", 1, false);
    m_tree.SelectItem(kids[1]);
    QImage image = Draw({10, 10, 210, 190});
    const QString folder = QString::fromStdString(ScreenshotFolder());
    image.save(folder + "/drawn_tree.png");

    // Rows: A at 12, A.0 at 28, A.1 (selected) at 44, B at 60. A's box is framed grey.
    int highlighted = 0, grey = 0;
    for (int y = 44; y < 60; ++y)
        for (int x = 0; x < 210; ++x)
            highlighted += PixelAt(image, x, y) == kSelection;
    for (int y = 12; y < 28; ++y)
        for (int x = 0; x < 40; ++x)
            grey += PixelAt(image, x, y) == kBoxGrey;
    EXPECT_GT(highlighted, 100);
    EXPECT_GT(grey, 20);

    // Collapsing A takes its children off: B moves up to the second row, nothing selected shows.
    m_tree.ExpandItem(a, CDrawnTree::kCollapse);
    image = Draw({10, 10, 210, 190});
    highlighted = 0;
    for (int y = 0; y < 190; ++y)
        for (int x = 0; x < 210; ++x)
            highlighted += PixelAt(image, x, y) == kSelection;
    EXPECT_EQ(highlighted, 0);
}

TEST_F(DrawnTreeTest, PressesToggleBoxesAndSelectRowsWithTheirNotifications) {
    const uint32_t a = Group("A", 2, true);
    const uint32_t b = Group("B", 0, false);
    Draw({0, 0, 200, 180});
    // A's box: row 2..18, box of 11 ending 3 before the text at 2 + 3 + 11.
    EXPECT_FALSE(m_tree.OnLButtonDown(0, 10, 10));
    EXPECT_FALSE(m_tree.IsExpanded(a));
    EXPECT_EQ(m_notes.received, (std::vector<std::pair<int32_t, int32_t>>{{1000, 0}}));
    EXPECT_EQ(m_tree.GetSelectedItem(), 0u);

    m_notes.received.clear();
    Draw({0, 0, 200, 180});
    EXPECT_FALSE(m_tree.OnLButtonDown(0, 60, 25)); // the second row is B now
    EXPECT_EQ(m_tree.GetSelectedItem(), b);
    EXPECT_EQ(m_notes.received,
              (std::vector<std::pair<int32_t, int32_t>>{{1000, 0}, {3000, static_cast<int32_t>(b)}}));

    m_notes.received.clear();
    EXPECT_FALSE(m_tree.OnLButtonDown(0, 60, 150)); // below the rows
    EXPECT_FALSE(m_tree.OnLButtonDown(0, 500, 10)); // outside
    EXPECT_TRUE(m_notes.received.empty());
}

} // namespace
