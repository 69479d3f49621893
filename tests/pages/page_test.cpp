// The page: its component list (order, reorder modes, walks that outlive a deletion), its
// archive form and its script names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "pages/component.h"
#include "pages/kv_dc.h"
#include "pages/page.h"
#include "pages/idler.h"
#include "expr/value.h"
#include <atomic>
#include <cstdlib>
#include <fstream>
#include "core/string_table.h"
#include <thread>
#include "platform/archive_exception.h"
#include "sequences/sequence.h"
#include "tests/pages/draw_support.h"
#include "tests/support/alert_texts.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/script_text.h"
#include "tests/support/stored_object.h"
#include "tests/support/temp_dir.h"

namespace {

// Exercises the page mostly with components named by single letters, so that joining the names
// gives the list's order as a short string to compare. PageTest calls a bare page named Main
// directly, while PageScriptTest takes Page_1 of a new document and reaches it largely through
// script text. Small component classes placed between the tests log the events offered to them or
// paint a known fill. Alerts raised by scripts stay queued beyond a test, so the script fixture
// drains them before and after.
std::shared_ptr<CComponent> Named(const std::string& name) {
    auto component = std::make_shared<CComponent>();
    component->SetName(name);
    return component;
}

// The list runs from the back of the picture to the front: "AB" means that B is drawn after A and
// gets button presses before it.
std::string Names(const CPage& page) {
    std::string names;
    for (const auto& component : page.GetComponents()) names += component->GetName();
    return names;
}

class PageTest : public testing::Test {
protected:
    // A page of components named by the letters, in that order.
    CPage& PageOf(const std::string& letters) {
        for (char letter : letters) m_page.AddComponent(Named(std::string(1, letter)));
        return m_page;
    }
    // Answers null when the page has no such component. The pointer owns nothing, so it is good
    // only while the page or a shared pointer still holds the component.
    CComponent* Find(const std::string& name) {
        CComponent* component = nullptr;
        int index = -1;
        m_page.FindComponent(name, component, index);
        return component;
    }

    // Declared before the page, so it is built first and destroyed last. Duplicating a component
    // goes through the archive, which stores script functions and needs a registry; a test on the
    // other fixture makes its own.
    CObjectRegistry m_registry;
    CPage m_page{"Main"};
};

TEST_F(PageTest, ReorderModesMoveOneComponentInTheDrawingOrder) {
    // Mode 0 moves to the end of the list (the front), 1 to its start (the back), 2 one place
    // towards the front and 3 one place towards the back. With 2, B in ABCD changes places with C
    // and gives ACBD.
    const struct {
        const char* moved;
        int mode;
        const char* result;
    } cases[] = {
        {"A", 0, "BCDA"}, {"D", 0, "ABCD"}, {"C", 1, "CABD"}, {"A", 1, "ABCD"},
        {"B", 2, "ACBD"}, {"C", 2, "ABDC"}, {"D", 2, "ABCD"}, // forward: the last stays last
        {"C", 3, "ACBD"}, {"A", 3, "ABCD"},                   // back: the first stays first
        {"B", 4, "ABCD"}, {"B", -1, "ABCD"},                  // no such mode: nothing moves
    };
    for (const auto& c : cases) {
        // Each case gets a page of its own, since a move would otherwise change the starting order
        // of the next.
        CPage page;
        for (char letter : std::string("ABCD")) page.AddComponent(Named(std::string(1, letter)));
        CComponent* moved = nullptr;
        int index = -1;
        ASSERT_TRUE(page.FindComponent(c.moved, moved, index));
        // The answer is 0 in every case, moved or not, so only the order of the names tells what
        // happened.
        EXPECT_EQ(page.ReorderComponent(moved, c.mode), 0);
        EXPECT_EQ(Names(page), c.result) << c.moved << " mode " << c.mode;
    }
}

TEST_F(PageTest, FindDetachAndDeleteAnswerWhetherTheComponentWasThere) {
    PageOf("ABa");
    CComponent* component = nullptr;
    int index = -1;
    EXPECT_TRUE(m_page.FindComponent("a", component, index));
    EXPECT_EQ(index, 0); // the first of that name, letters of any case
    // Both outputs still hold the last hit, so the next two checks show that a miss resets them to
    // null and -1.
    EXPECT_FALSE(m_page.FindComponent("Z", component, index));
    EXPECT_EQ(component, nullptr);
    EXPECT_EQ(index, -1);

    CComponent* b = Find("B");
    // The returned shared pointer keeps B alive after it has left the page, so the raw pointer can
    // still be passed to the calls below, which find nothing to remove.
    std::shared_ptr<CComponent> detached = m_page.DetachComponent(b);
    EXPECT_EQ(detached.get(), b);
    EXPECT_EQ(m_page.DetachComponent(b), nullptr);
    EXPECT_EQ(m_page.DeleteComponent(b), 0);
    // Find answers the first match, A. Deletion goes by pointer and not by name, so the component
    // named "a" stays.
    EXPECT_EQ(m_page.DeleteComponent(Find("A")), 1);
    EXPECT_EQ(Names(m_page), "a");
}

TEST_F(PageTest, AWalkKeepsADeletedComponentAliveUntilItEnds) {
    PageOf("AB");
    // The walk holds shared pointers of its own, so a deletion takes away the page's share but not
    // the object.
    std::vector<CPage::ComponentPtr> walk = m_page.GetComponents();
    // A weak pointer watches the component without keeping it alive; a shared one would make the
    // last check fail.
    std::weak_ptr<CComponent> a = walk[0];
    EXPECT_EQ(m_page.DeleteComponent(walk[0].get()), 1);
    EXPECT_FALSE(a.expired());
    EXPECT_EQ(walk[0]->GetName(), "A");
    walk.clear();
    EXPECT_TRUE(a.expired());
}

TEST_F(PageTest, BoundsUniteTheCallersRectangleWithEveryComponent) {
    PageOf("AB");
    Find("A")->m_rect = {10, 20, 30, 40};
    Find("B")->m_rect = {-5, 25, 15, 90};
    int32_t left = 0, top = 0, right = 1, bottom = 1;
    m_page.GetComponentsBounds(left, top, right, bottom);
    // The caller's rectangle counts as one more member of the union: the top of 0 comes from it,
    // as the components start at 20 and 25. The left is B's -5, the right A's 30 and the bottom
    // B's 90.
    EXPECT_EQ((std::vector<int32_t>{left, top, right, bottom}), (std::vector<int32_t>{-5, 0, 30, 90}));
}

TEST_F(PageTest, ComponentsAreStoredAndReadBackInOrder) {
    PageOf("XY");
    m_page.m_nInterval = 250;
    m_page.m_strSpeedKey = "M";
    const std::vector<uint8_t> bytes = StoreRecord(m_page);
    CPage copy;
    LoadRecord(copy, bytes);
    EXPECT_EQ(Names(copy), "XY");
    EXPECT_EQ(copy.GetName(), "Main");
    EXPECT_EQ(copy.m_nInterval, 250u);
    EXPECT_EQ(copy.m_strSpeedKey, "M");
    // Storing the copy again compares the whole record, which also catches a stored field that the
    // checks above do not name.
    EXPECT_EQ(StoreRecord(copy), bytes);
}

TEST_F(PageTest, OlderVersionsMakeOnlyMainAnInitialPage) {
    const struct {
        uint32_t version;
        const char* name;
        int32_t initial;
        uint32_t color;
    } cases[] = {
        {2, "Main", 1, 0x123456}, {2, "main", 0, 0x123456}, {1, "Main", 1, 0xFFFFFF}, {2, "Other", 0, 0x123456},
    };
    for (const auto& c : cases) {
        CBytes bytes;
        // Version 1 ends before the background colour, so the page falls back to white. Version 2
        // has the colour but no initial-page flag, which is then derived from the name with case
        // counting: "Main" gives 1 and "main" gives 0.
        bytes.Count(0).U32(c.version).Text(c.name).U32(500).Text("");
        if (c.version >= 2) bytes.U32(0x123456);
        CPage page;
        LoadRecord(page, bytes.Get());
        EXPECT_EQ(page.m_bInitialPage, c.initial) << c.name << " v" << c.version;
        EXPECT_EQ(page.m_nBackColor, c.color) << c.name << " v" << c.version;
    }
}

TEST_F(PageTest, AStoredEntryThatIsNoComponentIsRefused) {
    // One entry: a page where a component must stand.
    CBytes bytes;
    // The entry is itself a complete record of an empty page P, followed by the outer page's own
    // fields with the name Q. So it is the class of the entry that is refused, not damaged bytes.
    bytes.Count(1).NewClass("CPage").Add(CBytes().Count(0).U32(3).Text("P").U32(500).Text("").U32(0).U32(0).Get())
        .U32(3).Text("Q").U32(500).Text("").U32(0).U32(0);
    // The page starts with a component of its own, so a read that cleared the list before failing
    // would be noticed.
    PageOf("K");
    CArchive ar(bytes.Get());
    EXPECT_THROW(m_page.Serialize(ar), CArchiveException);
    EXPECT_EQ(Names(m_page), "K"); // nothing of the failed read replaced the list
}

class PageScriptTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_doc.OnNewDocument());
        m_doc.FindPage("Page_1", m_page, m_index);
        ASSERT_NE(m_page, nullptr);
        DrainAlertQueue(); // what earlier tests left
    }
    void TearDown() override { DrainAlertQueue(); }

    CControlDoc m_doc;
    // Found in m_doc by SetUp; it owns nothing and must not be used once the document is gone.
    CPage* m_page = nullptr;
    int m_index = -1;
};

TEST_F(PageScriptTest, IntervalIsSecondsAndSpeedKeyAndColourAreThePages) {
    // Scripts count the interval in seconds and the page keeps milliseconds: 0.25 becomes 250, and
    // reading divides again.
    EXPECT_EQ(RunScriptText("Page.Page_1.Interval = 0.25"), "ok");
    EXPECT_EQ(m_page->m_nInterval, 250u);
    EXPECT_EQ(EvalScriptText("Page.Page_1.Interval"), "0.25");
    // The fraction is cut off and not rounded, which would give 256.
    EXPECT_EQ(RunScriptText("Page.Page_1.BackColor = 255.7"), "ok");
    EXPECT_EQ(m_page->m_nBackColor, 255u);
    EXPECT_EQ(RunScriptText("Page.Page_1.SpeedKey = \"Q\""), "ok");
    EXPECT_EQ(EvalScriptText("Page.Page_1.strSpeedKey"), "Q");
    // Read-only under that name.
    EXPECT_NE(RunScriptText("Page.Page_1.strSpeedKey = \"R\""), "ok");
    EXPECT_EQ(m_page->m_strSpeedKey, "Q");
}

} // namespace

namespace {

// A component that logs the events it gets and takes a button-down when told to.
class CLoggingComponent : public CComponent {
public:
    CLoggingComponent(std::string* log, bool takesDown) : m_log(log), m_takesDown(takesDown) {}
    bool OnLButtonDown(uint32_t, int32_t, int32_t) override {
        *m_log += "down " + GetName() + ";";
        // This answer decides whether the press goes on to the next component behind.
        return m_takesDown;
    }
    bool OnLButtonUp(uint32_t, int32_t, int32_t, const std::string& page) override {
        *m_log += "up " + GetName() + " " + page + ";";
        // Answering true does not end the walk for a release: the test below expects the
        // components behind to be told as well.
        return true;
    }

private:
    // The log is a local of the test and is gone before the fixture's page, so these components
    // must not log from their destructors.
    std::string* m_log;
    bool m_takesDown;
};

TEST_F(PageTest, ButtonDownGoesFrontFirstUntilTakenAndButtonUpReachesAll) {
    std::string log;
    // Added from back to front. Only the rearmost takes the press, so all three are asked and
    // their order shows in the log.
    for (auto [name, takes] : {std::pair{"Back", true}, {"Middle", false}, {"Front", false}}) {
        auto component = std::make_shared<CLoggingComponent>(&log, takes);
        component->SetName(name);
        m_page.AddComponent(component);
    }
    EXPECT_TRUE(m_page.OnLButtonDown(0, 5, 5));
    EXPECT_EQ(log, "down Front;down Middle;down Back;");
    log.clear();
    m_page.OnLButtonUp(0, 5, 5);
    EXPECT_EQ(log, "up Front Main;up Middle Main;up Back Main;");
}

// A component that logs the window messages offered to it and takes them as told.
class CFilteringComponent : public CComponent {
public:
    CFilteringComponent(std::string* log, bool filters, bool routes)
        : m_log(log), m_filters(filters), m_routes(routes) {}
    bool FilterMessage(const SWindowMessage&) override {
        *m_log += "filter " + GetName() + ";";
        // True ends the page's walk before this component's own RouteMessage is called.
        return m_filters;
    }
    bool RouteMessage(const SWindowMessage&, QWidget* window) override {
        *m_log += "route " + GetName() + (window ? " window;" : ";");
        return m_routes;
    }

private:
    std::string* m_log;
    bool m_filters, m_routes;
};

TEST_F(PageTest, MessagesAreFilteredThenRoutedFrontFirstButCtrlClicksBelongToTheEditor) {
    std::string log;
    // Middle refuses to filter but takes the message when it is routed, so Back, which would
    // filter, is not reached while Middle is there.
    for (auto [name, filters, routes] : {std::tuple{"Back", true, false}, {"Middle", false, true},
                                         {"Front", false, false}}) {
        auto component = std::make_shared<CFilteringComponent>(&log, filters, routes);
        component->SetName(name);
        m_page.AddComponent(component);
    }
    // Not a real widget: the test components only compare it with null, and using it as one would
    // be undefined behaviour.
    auto* window = reinterpret_cast<QWidget*>(&log); // only handed on
    // For each component from the front, filtering is tried first and routing second, before the
    // next one is asked. With Ctrl held, a left press or release is offered to none of them and
    // the answer is false, with or without Shift.
    const struct {
        uint32_t message, flags;
        bool taken;
        const char* offered;
    } cases[] = {
        {kMsgLButtonDown, 0, true, "filter Front;route Front window;filter Middle;route Middle window;"},
        {kMsgLButtonUp, kMouseFlagLeftButton, true,
         "filter Front;route Front window;filter Middle;route Middle window;"},
        {kMsgLButtonDown, kMouseFlagControl, false, ""},
        {kMsgLButtonUp, kMouseFlagControl | kMouseFlagShift, false, ""},
        // Ctrl keeps only the left presses and releases from the components.
        {kMsgMouseMove, kMouseFlagControl, true, "filter Front;route Front window;filter Middle;route Middle window;"},
        {kMsgLButtonDblClk, kMouseFlagControl, true,
         "filter Front;route Front window;filter Middle;route Middle window;"},
    };
    for (const auto& c : cases) {
        log.clear();
        SWindowMessage message;
        message.message = c.message;
        message.flags = c.flags;
        EXPECT_EQ(m_page.FilterMessage(message, window), c.taken) << std::hex << c.message << " " << c.flags;
        EXPECT_EQ(log, c.offered) << std::hex << c.message << " " << c.flags;
    }
    // A component that filters takes the message before it is routed.
    m_page.DeleteComponent(Find("Middle"));
    m_page.DeleteComponent(Find("Front"));
    log.clear();
    SWindowMessage press;
    press.message = kMsgLButtonDown;
    EXPECT_TRUE(m_page.FilterMessage(press, nullptr));
    // No "route Back" follows, as filtering alone settled the message.
    EXPECT_EQ(log, "filter Back;");
}

TEST_F(PageTest, CreatedComponentsStartAtNoNegativeEdge) {
    // The rectangle is shifted and not cut: moving it by 20 across and 5 down brings -20, -5 to 0,
    // 0 and 130, 145 to 150, 150, so the size of 150 by 150 is kept.
    CComponent* created = m_page.CreateComponent(17, -20, -5, 130, 145);
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->GetRuntimeClass()->m_lpszClassName, "CComponent");
    EXPECT_EQ(created->m_rect, CRect(0, 0, 150, 150));
    // The first argument chooses the class: 17 gave a plain CComponent above, and 4 gives a
    // CGraphComponent.
    CComponent* graph = m_page.CreateComponent(4, 10, 10, 160, 160);
    EXPECT_STREQ(graph->GetRuntimeClass()->m_lpszClassName, "CGraphComponent");
    EXPECT_EQ(m_page.GetComponentCount(), 2u);
}

TEST_F(PageTest, ADuplicateLiesSixteenPixelsLower) {
    PageOf("A");
    Find("A")->m_rect = {10, 20, 30, 40};
    CComponent* copy = nullptr;
    EXPECT_EQ(m_page.DuplicateComponent(Find("A"), copy), 1);
    ASSERT_NE(copy, nullptr);
    // Only the vertical edges move: 20 + 16 = 36 and 40 + 16 = 56. The copy keeps its name, so the
    // list reads AA.
    EXPECT_EQ(copy->m_rect, CRect(10, 36, 30, 56));
    EXPECT_EQ(Names(m_page), "AA");
    CComponent stranger;
    // The stranger is on no page. The output still points at the earlier copy, so the null that
    // follows shows it is cleared on failure.
    EXPECT_EQ(m_page.DuplicateComponent(&stranger, copy), 0);
    EXPECT_EQ(copy, nullptr);
}

TEST_F(PageScriptTest, ADuplicateRunsItsLoadCodeOnceBeforeAndOnceAfterJoining) {
    CObjectRegistry registry; // the copy goes through the archive, which stores script functions
    auto original = std::make_shared<CComponent>();
    original->SetName("A");
    original->m_rect = {10, 20, 30, 40};
    // The load code reports the component's top edge, so each alert tells both that the code ran
    // and where the component was at that moment.
    original->m_events[CComponent::kOnLoad] = "? PositionTop";
    m_page->AddComponent(original);
    // Joining the page ran the original's code once. Draining here leaves only the copy's alerts
    // for the last check.
    EXPECT_EQ(DrainedAlertsJoined(), "20");
    CComponent* copy = nullptr;
    ASSERT_EQ(m_page->DuplicateComponent(original.get(), copy), 1);
    // Both runs report 20 + 16 = 36, so the copy is moved down before its load code runs for the
    // first time.
    EXPECT_EQ(DrainedAlertsJoined(), "36|36");
}

// A component that fills its rectangle with its colour in the foreground pass and with
// grey in the background passes.
class CFilledComponent : public CComponent {
public:
    explicit CFilledComponent(COLORREF color = 0) : m_color(color) {}
    // It paints in all three passes, so grey left in a picture shows that a background pass
    // reached the component.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t*) override {
        dc.FillSolidRect(m_rect, fullBackground || background ? 0x808080 : m_color);
    }

private:
    COLORREF m_color;
};

TEST_F(PageTest, ACloudPageCrossesEveryComponentOut) {
    // The crossed-out page carries a text, and Qt needs an application object before it can draw
    // with fonts.
    EnsureGuiApplication();
    for (CRect rect : {CRect(20, 20, 180, 100), CRect(60, 130, 220, 230)}) {
        auto component = std::make_shared<CFilledComponent>(0x0000FF);
        component->m_rect = rect;
        m_page.AddComponent(component);
    }
    // With this flag set, the page draws a blue cross and a note for each component instead of
    // letting it paint itself; the red fill must therefore not appear.
    m_page.m_bNubravaPage = 1;
    // Every call starts from a fresh white image, so each pass is judged alone.
    const auto drawn = [&](bool fullBackground, bool background) {
        QImage image(260, 260, QImage::Format_RGB32);
        image.fill(Qt::white);
        CkvDC dc(&image);
        m_page.DrawComponents(dc, fullBackground, background, nullptr);
        return image;
    };
    // The background passes draw nothing at all.
    for (auto [full, background] : {std::pair{true, false}, {false, true}}) {
        const QImage image = drawn(full, background);
        QImage blank(260, 260, QImage::Format_RGB32);
        blank.fill(Qt::white);
        EXPECT_TRUE(image == blank) << full << background;
    }
    const QImage image = drawn(false, false);
    image.save(QString::fromStdString(ScreenshotFolder() + "/page_cloud_crossed.png"));
    constexpr COLORREF kBlue = 0xFF0000;
    // The diagonals of both rectangles meet at their centres; no fill anywhere.
    EXPECT_EQ(PixelAt(image, 100, 60), kBlue);
    // The centre of the second rectangle: (60 + 220) / 2 = 140 and (130 + 230) / 2 = 180. For the
    // first, the same sum gives 100 and 60.
    EXPECT_EQ(PixelAt(image, 140, 180), kBlue);
    // The first rectangle is 160 wide and 80 high, so its diagonal falls one pixel for every two
    // across: 156 to the right of 20 is 78 below 20, which is 98.
    EXPECT_EQ(PixelAt(image, 176, 98), kBlue); // near the first one's bottom-right corner
    EXPECT_EQ(PixelAt(image, 100, 90), 0xFFFFFFu); // inside, off the diagonals
    // The note, in dark text, from the top-left corner of each.
    const auto hasText = [&](int left, int top) {
        // Red and blue must both be low: that leaves out the white ground and the blue cross, so
        // only dark text can match.
        for (int x = left; x < left + 120; ++x)
            for (int y = top; y < top + 14; ++y)
                if (qRed(image.pixel(x, y)) < 100 && qBlue(image.pixel(x, y)) < 100) return true;
        return false;
    };
    EXPECT_TRUE(hasText(20, 20));
    EXPECT_TRUE(hasText(60, 130));
    // Still inside the second rectangle but well below its note, so the search must not mistake
    // the cross for text.
    EXPECT_FALSE(hasText(60, 200));
}

TEST_F(PageScriptTest, AssigningThroughComponentReachesEveryComponentOfThatName) {
    for (const char* name : {"X", "Y", "X"}) {
        auto component = std::make_shared<CComponent>();
        component->SetName(name);
        m_page->AddComponent(component);
    }
    EXPECT_EQ(RunScriptText("Page.Page_1.Component.X.Visible = 0"), "ok");
    std::string visible;
    for (const auto& component : m_page->GetComponents()) visible += std::to_string(component->Visible);
    // One digit for each component in list order: both X components were set to 0 and Y between
    // them kept its 1.
    EXPECT_EQ(visible, "010");
    EXPECT_EQ(EvalScriptText("Page.Page_1.Component.Y.Visible"), "1");
}

TEST_F(PageScriptTest, ComponentNamespaceReachesComponentsOnEveryPage) {
    CPage* second = m_doc.AddPage("Second", "", 1000, 0xFFFFFF, 0);
    ASSERT_NE(second, nullptr);
    const auto add = [](CPage* page, const char* name, int visible) {
        auto component = Named(name);
        component->Visible = visible;
        page->AddComponent(component);
        return component;
    };
    // The values 1, 2 and 3 serve as marks, so a read tells which component answered.
    const auto first = add(m_page, "X", 1);
    const auto later = add(second, "X", 2);
    const auto only = add(second, "Y", 3);

    // A read answers from the first page in the list that holds the name.
    EXPECT_EQ(EvalScriptText("Component.X.Visible"), "1");
    // The lower-case name finds Y, as letter case does not count in the lookup.
    EXPECT_EQ(EvalScriptText("Component.y.Visible"), "3");
    // An assignment reaches every component of that name on every page.
    EXPECT_EQ(RunScriptText("Component.X.Visible = 0"), "ok");
    EXPECT_EQ(first->Visible, 0);
    EXPECT_EQ(later->Visible, 0);
    EXPECT_EQ(only->Visible, 3);

    // A name of no component fails with no text of its own, both ways.
    for (bool assign : {false, true}) {
        CChannelSpecifier spec;
        spec.SetText("Component.Nope.Visible");
        CValue value;
        value.SetNumber(0);
        // Filled beforehand so that the check below shows the text being cleared, and not merely
        // left untouched.
        std::string error = "left over";
        EXPECT_FALSE(assign ? DocumentSetGlobalMember(m_doc, spec, value, error)
                            : DocumentGetGlobalMember(m_doc, spec, value, error));
        EXPECT_EQ(error, "") << assign;
    }
}

// Drawing on the idle worker, deletions on this thread and messages from a script thread,
// all at once over the same page.
TEST_F(PageTest, DrawingDeletingAndMessagesAtOnce) {
    PageOf("ABCDEFGHIJ");
    std::atomic<bool> stop{false};
    struct SDraw {
        CPage* page;
        std::atomic<int> passes{0};
    } draw{&m_page};
    CIdler idler(THREAD_PRIORITY_NORMAL); // stopped before what its calls use goes
    // The idler is given a plain function and one integer, so the lambda captures nothing and gets
    // its state as an address packed into the argument.
    auto pass = [](uintptr_t argument, const std::atomic<int32_t>*) {
        auto& d = *reinterpret_cast<SDraw*>(argument);
        CkvDC dc;
        d.page->DrawComponents(dc, false, true, nullptr);
        ++d.passes;
    };
    std::thread messages([&] {
        CValue first, second;
        while (!stop.load()) m_page.BroadcastMessage("Tick", first, second);
    });
    for (int round = 0; round < 10; ++round) {
        idler.Queue(pass, reinterpret_cast<uintptr_t>(&draw));
        // Only this thread removes components, so the list has a front in every round: ten
        // letters, ten rounds, and a count of 0 at the end.
        m_page.DeleteComponent(m_page.GetComponents().front().get());
    }
    // Must come before the join, as the message thread loops until it sees the flag.
    stop.store(true);
    messages.join();
    EXPECT_EQ(m_page.GetComponentCount(), 0u);
}

} // namespace

namespace {

TEST_F(PageScriptTest, PrintPdfWritesTheNamedPagesOrFailsWithoutWriting) {
    CTempDir dir;
    const std::string path = dir.Path() + "/pages.pdf";
    const auto exists = [](const std::string& file) { return std::ifstream(file).good(); };
    // Fewer than four arguments.
    EXPECT_NE(RunScriptText("x = Page.PrintPDF(\"Page_1\", \"" + path + "\", 8.5)"), "ok");
    // The arguments are checked before the file is created, so a refused call leaves nothing on
    // disk.
    EXPECT_FALSE(exists(path));
    // Sizes no page can have, and a file that cannot be created.
    EXPECT_NE(RunScriptText("x = Page.PrintPDF(\"Page_1\", \"" + path + "\", 0, 11)"), "ok");
    EXPECT_FALSE(exists(path));
    // Here the arguments are good and creating the file is what fails, which the script gets as an
    // error text from the string table.
    EXPECT_EQ(EvalScriptText("Page.PrintPDF(\"Page_1\", \"" + dir.Path() + "/none/x.pdf\", 8.5, 11)"),
              "error: " + LoadStringResource(60972));
    // A list that names no page still writes a page.
    EXPECT_EQ(EvalScriptText("Page.PrintPDF(\"Nope\", \"" + path + "\", 8.5, 11)"), "1");
    std::ifstream file(path, std::ios::binary);
    // The string is given its five characters first, because read writes into existing storage;
    // they hold the mark that PDF files begin with.
    std::string head(5, '\0');
    file.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
}

TEST_F(PageScriptTest, PrintPdfPutsTheFirstNamedPageOnTop) {
    EnsureGuiApplication();
    CPage* second = nullptr;
    int index = -1;
    // Page_2 already exists in a new document, so it is looked up and not added.
    ASSERT_TRUE(m_doc.FindPage("Page_2", second, index));
    const auto place = [](CPage* page, CRect rect, COLORREF color) {
        auto component = std::make_shared<CFilledComponent>(color);
        component->m_rect = rect;
        page->AddComponent(component);
    };
    place(m_page, {0, 0, 200, 200}, 0x0000FF);    // red
    place(second, {100, 100, 300, 300}, 0xFF0000); // blue
    CTempDir dir;
    const std::string pdf = dir.Path() + "/pages.pdf";
    // The first name ends up on top, the reverse of a capture, where a later page covers an
    // earlier one. The page measures 3 by 3 inches.
    ASSERT_EQ(EvalScriptText("Page.PrintPDF(\"Page_1,Page_2\", \"" + pdf + "\", 3, 3)"), "1");
    // A logical unit is half a point; at 72 pixels an inch a point is a pixel.
    const std::string png = ScreenshotFolder() + "/print_pdf_overlapping";
    // This needs pdftoppm on the machine. With -singlefile the output is exactly the given name
    // plus ".png", without a page number. The paths stand in single quotes, so they must not
    // contain one.
    ASSERT_EQ(std::system(("pdftoppm -png -r 72 -singlefile '" + pdf + "' '" + png + "'").c_str()), 0);
    QImage image(QString::fromStdString(png + ".png"));
    // 3 inches at 72 pixels an inch are 216. An image that failed to load has no size and stops
    // the test here.
    ASSERT_EQ(image.size(), QSize(216, 216));
    EXPECT_EQ(PixelAt(image, 25, 25), 0x0000FFu);
    // Halved to pixels, red covers 0 to 100 and blue 50 to 150 on both axes, so 75, 75 lies in
    // both. 125, 125 is blue only, 190, 190 lies beyond both, and 125, 25 is right of the red and
    // above the blue.
    EXPECT_EQ(PixelAt(image, 75, 75), 0x0000FFu); // where both lie: the first named
    EXPECT_EQ(PixelAt(image, 125, 125), 0xFF0000u);
    EXPECT_EQ(PixelAt(image, 190, 190), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(image, 125, 25), 0xFFFFFFu);
}

} // namespace
