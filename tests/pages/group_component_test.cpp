// The group component: its rectangle, members that follow it lazily, calls handed to the
// members before the group's own events, the empty group's cross, the archive form, and
// the members reached by name from scripts.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "pages/group_component.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
#include "tests/pages/draw_support.h"
#include "tests/support/alert_texts.h"
#include "tests/support/script_text.h"
#include "tests/support/stored_object.h"

namespace {

// Fills a CGroupComponent with blocks that log their calls and checks how the group shares its
// work with them. The blocks made by the fixture write into one string, so its text shows which
// members were called and in what order. Drawing goes onto a small white image that is probed
// pixel by pixel. Members catch up with a moved group only when it is drawn or pressed, so a test
// must do one of these before it reads their new rectangles.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGreen = 0x00FF00;

// A member that fills its rectangle with its colour in the foreground pass and logs the
// calls the group hands it.
class CBlock : public CComponent {
public:
    CBlock() = default;
    // The log is borrowed: the string must outlive every call made on the block.
    CBlock(std::string* log, COLORREF color, bool takes) : m_log(log), m_color(color), m_takes(takes) {}
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t*) override {
        if (!fullBackground && !background) dc.FillSolidRect(m_rect, m_color);
    }
    // The answer is worked out before Log runs, so a press that misses the block is logged too.
    // PtInRect counts the left and top edges as inside, the right and bottom ones as outside.
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override {
        CComponent::OnLButtonDown(flags, x, y);
        return Log("down", m_rect.PtInRect({x, y}) && m_takes);
    }
    bool OnKeyUp(uint32_t, uint32_t, uint32_t) override { return Log("keyup", false); }
    bool OnKeyDown(uint32_t) override { return Log("keydown", m_takes); }
    bool FilterMessage(const SWindowMessage&) override { return Log("filter", false); }
    bool RouteMessage(const SWindowMessage&, QWidget*) override { return Log("route", m_takes); }
    bool EditProperties() override { return Log("edit", true); }

private:
    // Passes the answer through, so a handler can log and return in one expression. Without a log
    // it only answers.
    bool Log(const char* what, bool answer) {
        if (m_log) *m_log += std::string(what) + " " + GetName() + ";";
        return answer;
    }
    std::string* m_log = nullptr;
    COLORREF m_color = 0;
    bool m_takes = false;
};

class GroupTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        ASSERT_TRUE(m_doc.OnNewDocument());
        DrainAlertQueue();
    }
    void TearDown() override { DrainAlertQueue(); }

    // `takes` decides the answer to presses inside the block, key-downs and routed messages;
    // key-ups and filter calls are refused whatever it is.
    std::shared_ptr<CBlock> Block(const std::string& name, CRect rect, COLORREF color = 0, bool takes = false) {
        auto block = std::make_shared<CBlock>(&m_log, color, takes);
        block->SetName(name);
        block->m_rect = rect;
        return block;
    }
    // A group of two blocks at (10, 10, 50, 30) and (40, 20, 90, 60).
    void FillGroup(bool takes = false) {
        // The blocks overlap in (40, 20, 50, 30) and together span (10, 10, 90, 60). COLORREF
        // keeps red in the low byte, so A is red and B is blue.
        std::vector<CGroupComponent::ComponentPtr> children = {Block("A", {10, 10, 50, 30}, 0x0000FF, takes),
                                                               Block("B", {40, 20, 90, 60}, 0xFF0000, takes)};
        ASSERT_TRUE(m_group.SetGroupChildren(children));
    }
    CComponent& Member(size_t index) { return *m_group.GetMembers().at(index); }
    QImage Drawn(CGroupComponent& group, bool fullBackground, bool background) {
        QImage image(120, 90, QImage::Format_RGB32);
        // A new QImage has undefined pixels, and the probes for untouched places expect white.
        image.fill(Qt::white);
        CkvDC dc(&image);
        group.Draw(dc, fullBackground, background, nullptr);
        return image;
    }

    CObjectRegistry m_registry;
    CControlDoc m_doc;
    CGroupComponent m_group;
    std::string m_log;
};

TEST_F(GroupTest, TheGroupCoversItsMembersAndOnlyAnEmptyOneCanBeSized) {
    EXPECT_FALSE(m_group.IsGroup());
    EXPECT_TRUE(m_group.CanResize());
    std::vector<CGroupComponent::ComponentPtr> none;
    EXPECT_FALSE(m_group.SetGroupChildren(none));
    // A member given upside down is normalised first.
    std::vector<CGroupComponent::ComponentPtr> children = {Block("A", {10, 10, 50, 30}),
                                                           Block("B", {90, 60, 40, 20})};
    ASSERT_TRUE(m_group.SetGroupChildren(children));
    EXPECT_EQ(m_group.m_rect, CRect(10, 10, 90, 60));
    EXPECT_EQ(Member(1).m_rect, CRect(40, 20, 90, 60));
    EXPECT_TRUE(m_group.IsGroup());
    EXPECT_FALSE(m_group.CanResize());
    std::vector<CGroupComponent::ComponentPtr> taken;
    // The members come back in their order and the group is left empty, so IsGroup turns false
    // again.
    EXPECT_TRUE(m_group.TakeGroupChildren(taken));
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0]->GetName(), "A");
    EXPECT_FALSE(m_group.IsGroup());
}

TEST_F(GroupTest, MembersFollowAMoveOfTheTopLeftCornerAtTheNextDraw) {
    FillGroup();
    m_group.m_rect.OffsetRect(5, 7);
    EXPECT_EQ(Member(0).m_rect, CRect(10, 10, 50, 30)); // not yet
    const QImage image = Drawn(m_group, false, false);
    EXPECT_EQ(Member(0).m_rect, CRect(15, 17, 55, 37));
    EXPECT_EQ(Member(1).m_rect, CRect(45, 27, 95, 67));
    // (15, 17) is A's first pixel and (14, 17) lies just left of it. (94, 66) is B's last pixel,
    // since its right edge 95 and bottom edge 67 are exclusive.
    EXPECT_EQ(PixelAt(image, 15, 17), 0x0000FFu);
    EXPECT_EQ(PixelAt(image, 14, 17), kWhite);
    EXPECT_EQ(PixelAt(image, 94, 66), 0xFF0000u);
    image.save(QString::fromStdString(ScreenshotFolder() + "/group_moved.png"));
    // Widening without moving the left edge moves nobody; a press syncs too.
    m_group.m_rect.right += 30;
    m_group.m_rect.bottom += 30;
    Drawn(m_group, false, false);
    EXPECT_EQ(Member(0).m_rect, CRect(15, 17, 55, 37));
    // The left edge goes from 15 to 0, which takes A from 15..55 to 0..40. The press at (500, 500)
    // hits no member, so the sync does not depend on a hit.
    m_group.m_rect.OffsetRect(-15, 0);
    m_group.OnLButtonDown(0, 500, 500);
    EXPECT_EQ(Member(0).m_rect, CRect(0, 17, 40, 37));
}

TEST_F(GroupTest, AnEmptyGroupDrawsAGreenCrossInEveryPass) {
    m_group.m_rect = {10, 10, 60, 60};
    for (auto [full, background] : {std::pair{false, false}, {false, true}, {true, false}}) {
        const QImage image = Drawn(m_group, full, background);
        EXPECT_EQ(PixelAt(image, 35, 35), kGreen) << full << background; // the crossing
        // In the square 10..60 one diagonal runs where x = y and the other where x + y = 70; (35,
        // 20) is on neither.
        EXPECT_EQ(PixelAt(image, 20, 20), kGreen) << full << background;
        EXPECT_EQ(PixelAt(image, 20, 50), kGreen) << full << background;
        EXPECT_EQ(PixelAt(image, 35, 20), kWhite) << full << background;
        if (!full && !background) image.save(QString::fromStdString(ScreenshotFolder() + "/group_empty.png"));
    }
    m_group.Visible = 0;
    EXPECT_EQ(PixelAt(Drawn(m_group, false, false), 35, 35), kWhite);
    // A filled group draws its members only.
    m_group.Visible = 1;
    FillGroup();
    const QImage filled = Drawn(m_group, false, false);
    EXPECT_EQ(PixelAt(filled, 20, 20), 0x0000FFu);
    EXPECT_EQ(PixelAt(filled, 80, 50), 0xFF0000u);
    // Where the group's diagonal passes beside both members: no cross.
    EXPECT_EQ(PixelAt(filled, 30, 47), kWhite);
    EXPECT_EQ(PixelAt(filled, 30, 48), kWhite);
}

TEST_F(GroupTest, AMemberTakesTheCallBeforeTheGroupsOwnEvents) {
    FillGroup(true);
    // Over a member: that member takes the press, and the group's own state stays.
    EXPECT_TRUE(m_group.OnLButtonDown(0, 20, 20));
    // B is not asked once A has taken the press.
    EXPECT_EQ(m_log, "down A;");
    EXPECT_EQ(m_group.m_bPressed, 0);
    // Inside the group but beside every member: the group's own press.
    m_log.clear();
    m_group.m_events[CComponent::kOnLButtonDown] = "? \"group down\"";
    // (30, 50) is below A and left of B, so both log the press and refuse it. The group then runs
    // its event script, yet still answers false.
    EXPECT_FALSE(m_group.OnLButtonDown(0, 30, 50));
    EXPECT_EQ(m_log, "down A;down B;");
    EXPECT_EQ(m_group.m_bPressed, 1);
    EXPECT_EQ(DrainedAlertsJoined(), "group down");
    // Keys: a member's key-up, else the members' key-down; messages: filter, then route.
    m_log.clear();
    // Both blocks refuse the key-up, so the members are asked again with a key-down; A takes it
    // and B is not reached.
    EXPECT_TRUE(m_group.OnKeyUp('X', 1, 0));
    EXPECT_EQ(m_log, "keyup A;keyup B;keydown A;");
    m_log.clear();
    EXPECT_FALSE(m_group.FilterMessage(SWindowMessage{}));
    EXPECT_TRUE(m_group.RouteMessage(SWindowMessage{}, nullptr));
    EXPECT_EQ(m_log, "filter A;filter B;route A;");
}

TEST_F(GroupTest, PropertiesOfTheMemberUnderThePointElseTheGroupsMessage) {
    FillGroup();
    EXPECT_TRUE(m_group.EditPropertiesAt(45, 25)); // both members there: the first
    EXPECT_EQ(m_log, "edit A;");
    m_log.clear();
    EXPECT_TRUE(m_group.EditPropertiesAt(30, 50));
    EXPECT_EQ(m_log, "");
    EXPECT_EQ(DrainedAlertsJoined(), LoadStringResource(61004));
}

TEST_F(GroupTest, ASavedGroupReadsBackWithItsMembersWhereTheyWere) {
    FillGroup();
    m_group.m_rect.OffsetRect(5, 7);
    // This draw brings the members to the moved corner before they are stored.
    Drawn(m_group, false, false);
    CGroupComponent read;
    LoadRecord(read, StoreRecord(m_group));
    EXPECT_EQ(read.m_rect, CRect(15, 17, 95, 67));
    // The vector is a copy, but its pointers share the members with the group, so the rectangles
    // read below show what the next draw did.
    const std::vector<CGroupComponent::ComponentPtr> members = read.GetMembers();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]->GetName(), "A");
    EXPECT_STREQ(members[1]->GetRuntimeClass()->m_lpszClassName, "CComponent"); // the test class is not stored
    // The loaded group must already be in step with its corner at (15, 17): this draw may not
    // shift the members a second time.
    Drawn(read, false, false);
    EXPECT_EQ(members[0]->m_rect, CRect(15, 17, 55, 37));
    EXPECT_EQ(members[1]->m_rect, CRect(45, 27, 95, 67));
}

TEST_F(GroupTest, ScriptsReachTheMembersThroughTheGroup) {
    CPage* page = nullptr;
    int index = -1;
    ASSERT_TRUE(m_doc.FindPage("Page_1", page, index));
    // The page is given this same shared object, so what the script changes can be read back
    // through the pointer.
    auto group = std::make_shared<CGroupComponent>();
    group->SetName("Panel");
    std::vector<CGroupComponent::ComponentPtr> children = {Block("Lamp", {0, 0, 5, 5}), Block("Pump", {5, 5, 9, 9})};
    ASSERT_TRUE(group->SetGroupChildren(children));
    page->AddComponent(group);
    EXPECT_EQ(RunScriptText("Page.Page_1.Component.Panel.Pump.Visible = 0"), "ok");
    EXPECT_EQ(group->GetMembers()[1]->Visible, 0);
    // Lamp's rectangle is (0, 0, 5, 5), hence a right edge of 5.
    EXPECT_EQ(EvalScriptText("Page.Page_1.Component.Panel.Lamp.PositionRight"), "5");
}

} // namespace
