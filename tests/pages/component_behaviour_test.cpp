// The component base at work: mouse and press state, picking and moving in the editor,
// the saved rectangle, events with their private variables, names resolved both ways,
// script properties, listeners, local threads and RunEvent.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/alert_queue.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "core/string_table.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "document/global_accessors.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/component.h"
#include "pages/kv_dc.h"
#include "platform/thread.h"
#include "sequences/sequence.h"
#include "tests/support/alert_texts.h"
#include "tests/support/stored_object.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_priorities.h"
#include "tests/shell/screenshot_folder.h"

namespace {

constexpr uint32_t kBound = 10000; // ms: a bound on waits that end at once when all is well

// Records its clicks ("text/pressed" each, joined by ";") and answers them as told.
class CClickLog : public CComponent {
public:
    // Local threads call the component's virtual functions: they stop before this part of
    // it goes, as the page stops them before it lets go of a component.
    ~CClickLog() override { DeleteLocalThreads(); }
    // Entries keep the order of the calls. A press and the take-back on leaving arrive with an
    // empty text, so they log as "/1" and "/0", while a release inside carries the text given to
    // OnLButtonUp and logs as "Main/0". The answer matters to the base: OnLButtonDown hands it on,
    // and only a press answered with true is taken back when the mouse leaves.
    bool OnClick(const std::string& text, bool pressed) override {
        clicks += (clicks.empty() ? "" : ";") + text + "/" + (pressed ? "1" : "0");
        return clickAnswer;
    }
    // MoveBy asks this before it sizes the component; with false a sizing call leaves the
    // rectangle as it was, while plain moves still work.
    bool CanResize() override { return resizable; }

    std::string clicks;
    bool clickAnswer = false;
    bool resizable = true;
};

// The page view's requests as they arrive.
std::vector<EPageViewRequest> g_viewRequests;
// Holds the rectangle of the latest Invalidate request only. Unlike g_viewRequests it is not
// cleared between steps, so read it just after a step that is known to have invalidated.
CRect g_invalidated;

// Each test gets a new document, an empty alert queue and a component named "Pump" that is 100
// pixels wide and high. Script output and alerts share one queue, so a test compares what was
// printed by draining it, and whatever is left undrained turns up in the next comparison.
class ComponentBehaviour : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        // Creating the document may queue alerts of its own; without this they would show up in
        // the first text a test compares.
        DrainAlertQueue();
        m_component.SetName("Pump");
        m_component.m_rect = {100, 200, 200, 300};
    }
    // The page view handler and the alert queue outlive the fixture, so both are reset here or the
    // next test would start with this one's handler and leftovers.
    void TearDown() override {
        SetPageViewRequestHandler(nullptr);
        DrainAlertQueue();
    }

    // Runs script code with the component as its scope, as its event code runs; what the
    // code printed (and the alerts it caused) joined by "|".
    std::string Run(const std::string& code) {
        CSequence sequence;
        sequence.SetNoStatus(1);
        std::string error;
        // Passing the component is what lets the code use its members, locals and functions by
        // their bare names.
        const int ok = sequence.CallSynchronous(code, &error, nullptr, nullptr, &m_component, "test");
        std::string out = DrainedAlertsJoined();
        // Only the error text before the first colon is kept, so that tests can compare it with a
        // string resource. With no colon, find gives npos and substr keeps the whole text.
        // Anything printed before the failure stays in front of " ERR ".
        if (!ok) out += " ERR " + error.substr(0, error.find(':'));
        return out;
    }
    // A read or call of a member from outside the component (GetMember).
    std::string Read(const std::string& name, std::string* error = nullptr) {
        // The name may also be a call with arguments. The value comes back as text, so a number 7
        // reads as "7", and a failed read gives "(none)" with the reason in error if the caller
        // asked for it.
        CChannelSpecifier spec;
        spec.SetText(name);
        CValue value;
        std::string text;
        if (!m_component.GetMember(spec, value, text)) {
            if (error) *error = text;
            return "(none)";
        }
        return value.GetString();
    }
    double Local(const std::string& name) {
        CChannelSpecifier spec;
        spec.SetText(name);
        CValue value;
        std::string error;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a double. A missing local therefore fails the test but the call
        // still goes on to return a number.
        EXPECT_EQ(m_component.m_localVariables.GetMember(spec, value, error), 1) << name;
        return value.GetNumber();
    }

    // Members are destroyed in reverse order of declaration: the component goes first, then the
    // document, the folder and the registry. Keep the component last so that it never outlives the
    // document it works in.
    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
    CClickLog m_component;
};

TEST_F(ComponentBehaviour, PressStateClicksAndButtonEvents) {
    m_component.m_events[CComponent::kOnLButtonUp] = "? \"up\"";
    m_component.m_events[CComponent::kOnLButtonDown] = "? \"down\"";
    struct SStep {
        char kind; // d down, m move, u up
        int32_t x, y;
    };
    struct SCase {
        const char* name;
        bool clickAnswer;
        std::vector<SStep> steps;
        const char* clicks;
        const char* events;
        bool pressedAfter;
    };
    // Taking the first row through: the press at (150, 250) logs "/1" and prints "down"; the move
    // to x = 250 is past the right edge at 200, so the press is taken back as "/0"; the release
    // out there logs nothing and runs no button-up code. In the second row the click answered
    // false, so leaving logs nothing. (199, 299) is the last pixel inside, so a release there
    // still counts.
    const SCase cases[] = {
        // Leaving while pressed takes the press back once, and only after a press that counted.
        {"out and up outside, press counted", true, {{'d', 150, 250}, {'m', 250, 250}, {'u', 250, 250}},
         "/1;/0", "down", false},
        {"out and up outside, press not counted", false, {{'d', 150, 250}, {'m', 250, 250}, {'u', 250, 250}},
         "/1", "down", false},
        {"up inside", true, {{'d', 150, 250}, {'m', 160, 260}, {'u', 199, 299}}, "/1;Main/0", "down|up", false},
        {"still pressed", true, {{'d', 100, 200}, {'m', 199, 299}}, "/1", "down", true},
        // Right and bottom edges lie outside.
        {"down on the far edges", true, {{'d', 200, 250}, {'d', 150, 300}, {'u', 150, 300}}, "", "", false},
        {"up inside without a press", false, {{'u', 150, 250}}, "Main/0", "up", false},
    };
    for (const SCase& c : cases) {
        // The same component serves all rows and "still pressed" ends with the press held, so the
        // log, the answer and the press state are set afresh for each row.
        m_component.clicks.clear();
        m_component.clickAnswer = c.clickAnswer;
        m_component.m_bPressed = 0;
        // One answer per step, in step order, so answers[i] belongs to steps[i].
        std::vector<bool> answers;
        for (const SStep& step : c.steps) {
            if (step.kind == 'd') answers.push_back(m_component.OnLButtonDown(0, step.x, step.y));
            if (step.kind == 'm') answers.push_back(m_component.OnMouseMove(0, step.x, step.y));
            if (step.kind == 'u') answers.push_back(m_component.OnLButtonUp(0, step.x, step.y, "Main"));
        }
        EXPECT_EQ(m_component.clicks, c.clicks) << c.name;
        EXPECT_EQ(DrainedAlertsJoined(), c.events) << c.name;
        EXPECT_EQ(m_component.m_bPressed != 0, c.pressedAfter) << c.name;
        // A button-down answers what the click answered; moves answer nothing.
        if (c.steps[0].kind == 'd' && m_component.m_rect.PtInRect({c.steps[0].x, c.steps[0].y})) {
            EXPECT_EQ(answers[0], c.clickAnswer) << c.name;
        }
        if (c.steps.size() > 1 && c.steps[1].kind == 'm') {
            EXPECT_FALSE(answers[1]) << c.name;
        }
    }
}

TEST_F(ComponentBehaviour, TheHandShowsOnlyOverAComponentWithButtonUpCode) {
    struct SCase {
        const char* upCode;
        const char* otherCode; // the button-down code
        int32_t x, y;          // the last mouse position
        bool hand;
    };
    const SCase cases[] = {
        {"? 1", "", 150, 250, true},
        {"", "? 1", 150, 250, false},
        {"? 1", "", 200, 250, false}, // the right edge lies outside
        {"? 1", "", -1, -1, false},   // no mouse move yet
    };
    for (const SCase& c : cases) {
        m_component.m_events[CComponent::kOnLButtonUp] = c.upCode;
        m_component.m_events[CComponent::kOnLButtonDown] = c.otherCode;
        // Earlier rows have already left a mouse position behind, so the state before the first
        // move is put back by writing -1 into the fields directly.
        if (c.x >= 0)
            m_component.OnMouseMove(0, c.x, c.y);
        else
            m_component.m_nLastMouseX = m_component.m_nLastMouseY = -1;
        // Starts at 0 so that a call which shows no hand can be seen to leave the cursor
        // untouched.
        int32_t cursor = 0;
        EXPECT_EQ(m_component.OnSetCursor(cursor, 1, 0), c.hand) << c.upCode << c.x;
        EXPECT_EQ(cursor, c.hand ? CComponent::kHandCursor : 0) << c.upCode << c.x;
    }
}

TEST_F(ComponentBehaviour, TheClickFrameShowsWhileAPressWillCount) {
    // What the frame must look like: a sunken edge two pixels outside the rectangle, on a
    // background none of its lines has.
    QImage expected(300, 400, QImage::Format_RGB32);
    expected.fill(Qt::blue);
    {
        CkvDC dc(&expected);
        // The component spans 100 to 200 and 200 to 300; two pixels more on each side give 98,
        // 198, 202 and 302.
        CRect frame{98, 198, 202, 302};
        dc.DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
    }
    QImage blank(300, 400, QImage::Format_RGB32);
    blank.fill(Qt::blue);
    // The edge is two lines thick, so both the outer and the inner line are probed at the top left
    // and at the bottom right; with exclusive right and bottom edges the outer corner is (201,
    // 301). If a line had the background's colour, the image comparison below could pass with that
    // line missing.
    for (const QPoint corner : {QPoint(98, 198), QPoint(99, 199), QPoint(201, 301), QPoint(200, 300)})
        ASSERT_NE(expected.pixel(corner), blank.pixel(corner)) << corner.x();
    // One pixel further out and the component's own first pixel must both stay background, which
    // pins the frame to exactly two pixels.
    EXPECT_EQ(expected.pixel(97, 197), blank.pixel(97, 197));
    EXPECT_EQ(expected.pixel(100, 200), blank.pixel(100, 200));

    struct SCase {
        bool pressed;
        const char* upCode;
        int32_t visible;
        bool framed;
    };
    // The first row meets all three conditions: pressed, button-up code present, visible. Each
    // later row breaks just one of them.
    const SCase cases[] = {
        {true, "? 1", 1, true},
        {false, "? 1", 1, false},
        {true, "", 1, false},
        {true, "? 1", 0, false},
    };
    for (const SCase& c : cases) {
        m_component.m_bPressed = c.pressed ? 1 : 0;
        m_component.m_events[CComponent::kOnLButtonUp] = c.upCode;
        m_component.Visible = c.visible;
        QImage image(300, 400, QImage::Format_RGB32);
        image.fill(Qt::blue);
        {
            // The inner scope ends the drawing context before the image is compared and saved.
            CkvDC dc(&image);
            m_component.DrawClickFrame(dc);
        }
        // Comparing whole images also catches anything drawn away from the frame.
        EXPECT_TRUE(image == (c.framed ? expected : blank)) << c.pressed << c.upCode << c.visible;
        if (c.framed) image.save(QString::fromStdString(ScreenshotFolder() + "/component_click_frame.png"));
    }
}

TEST_F(ComponentBehaviour, MouseEventsSeeThePointRelativeToTheComponent) {
    // Declared as locals of the component so that what the event code assigns is still there for
    // Local() after the event has ended.
    m_component.m_localVariables.DeclareVariable("px", 0, 0, 0);
    m_component.m_localVariables.DeclareVariable("py", 0, 0, 0);
    const std::string code = "px = Loc[0][0]\npy = Loc[0][1]";
    m_component.m_events[CComponent::kOnContextMenu] = code;
    // The point arrives 70 pixels low: (x, y) is taken as (x, y - 70).
    EXPECT_FALSE(m_component.OnContextMenu(150, 260)) << "(150, 190) lies above the component";
    // Still 0, which shows that the code did not run at all for a point outside.
    EXPECT_EQ(Local("px"), 0);
    // (130, 345) is taken as (130, 275); less the corner at (100, 200) that makes (30, 75).
    EXPECT_TRUE(m_component.OnContextMenu(130, 345));
    EXPECT_EQ(Local("px"), 30);
    EXPECT_EQ(Local("py"), 75);
    EXPECT_EQ(DrainedAlertsJoined(), "");

    m_component.m_events[CComponent::kOnContextMenu].clear();
    EXPECT_FALSE(m_component.OnContextMenu(130, 345)) << "no code, not taken";
    m_component.m_events[CComponent::kOnMouseMove] = code;
    // Mouse moves and double clicks carry no 70-pixel shift: (101, 202) less (100, 200) gives (1,
    // 2).
    m_component.OnMouseMove(0, 101, 202);
    EXPECT_EQ(Local("px"), 1);
    EXPECT_EQ(Local("py"), 2);
    EXPECT_EQ(m_component.m_nLastMouseX, 101);
    m_component.m_events[CComponent::kOnLButtonDblClk] = code;
    // The answer is false although the code ran, as the two locals show, so it must not be read as
    // a sign of whether there was code.
    EXPECT_FALSE(m_component.OnLButtonDblClk(0, 199, 299));
    EXPECT_EQ(Local("px"), 99);
    EXPECT_EQ(Local("py"), 99);
}

TEST_F(ComponentBehaviour, PickingAroundTheRectangleAndUnderTheTitleStrip) {
    m_component.m_rect = {10, 10, 110, 20}; // 10 pixels high
    struct SCase {
        CRect r;
        bool hit, hitTitle, picked;
    };
    // HitTest without the title uses the rectangle itself. With the title the area reaches 20 rows
    // down from the top, rows 10 to 29, although the component is only 10 high. IntersectsRect
    // widens the rectangle by 7 on each side to {3, 3, 117, 27}, which is why row 25 is picked and
    // row 29 is not, and column 116 is picked and 117 is not.
    const SCase cases[] = {
        {{50, 25, 51, 26}, false, true, true},      // below the component, inside its 20-pixel strip
        {{50, 29, 51, 30}, false, true, false},     // the strip's last row, past the 7-pixel margin
        {{50, 30, 51, 31}, false, false, false},    // below the strip
        {{116, 10, 117, 11}, false, false, true},   // 7 pixels right of the last column
        {{117, 10, 118, 11}, false, false, false},  // 8 pixels
        {{3, 3, 4, 4}, false, false, true},         // 7 pixels up and left
        {{2, 3, 3, 4}, false, false, false},
        {{109, 19, 300, 300}, true, true, true},    // shares the last pixel
        {{110, 20, 300, 300}, false, false, true},  // touches the corner only
        {{50, 15, 50, 16}, false, false, false},    // an empty rectangle meets nothing
    };
    for (const SCase& c : cases) {
        const std::string at = std::to_string(c.r.left) + "," + std::to_string(c.r.top);
        EXPECT_EQ(m_component.HitTest(c.r, false), c.hit) << at;
        EXPECT_EQ(m_component.HitTest(c.r, true), c.hitTitle) << at;
        EXPECT_EQ(m_component.IntersectsRect(c.r), c.picked) << at;
    }
}

TEST_F(ComponentBehaviour, ArrowKeysMoveOrSizeAndTheSavedRectangleUndoesAMove) {
    struct SCase {
        int32_t amount;
        bool horizontal, control, resizable;
        CRect after;
    };
    // Without control both edges of the chosen axis shift together, resizable or not. With control
    // only the right or bottom edge moves, so 200 becomes 205 while the left stays at 100, and a
    // component that cannot be resized does not change.
    const SCase cases[] = {
        {5, true, false, true, {105, 200, 205, 300}},   {-5, false, false, false, {100, 195, 200, 295}},
        {5, true, true, true, {100, 200, 205, 300}},    {-5, false, true, true, {100, 200, 200, 295}},
        {5, true, true, false, {100, 200, 200, 300}},   {5, false, true, false, {100, 200, 200, 300}},
    };
    for (const SCase& c : cases) {
        m_component.m_rect = {100, 200, 200, 300};
        m_component.resizable = c.resizable;
        m_component.MoveBy(c.amount, c.horizontal, c.control);
        EXPECT_EQ(m_component.m_rect, c.after) << c.amount << c.horizontal << c.control << c.resizable;
    }

    m_component.m_rect = {100, 200, 200, 300};
    m_component.SwapSavedRect();
    EXPECT_EQ(m_component.m_rect, (CRect{100, 200, 200, 300})) << "nothing saved: nothing changes";
    m_component.SaveRect();
    m_component.MoveBy(8, true, false);
    // The swap exchanges the two rectangles: the one from before the move comes back, and the
    // moved one, 108 to 208, becomes the saved one. That is how a second swap can repeat the move.
    m_component.SwapSavedRect();
    EXPECT_EQ(m_component.m_rect, (CRect{100, 200, 200, 300}));
    m_component.SwapSavedRect();
    EXPECT_EQ(m_component.m_rect, (CRect{108, 200, 208, 300})) << "a second swap repeats the move";
}

TEST_F(ComponentBehaviour, RegisteredMembers) {
    const CComponent fresh;
    EXPECT_EQ(fresh.m_rect, CRect(0, 0, 100, 100));
    EXPECT_EQ(fresh.Visible, 1);

    // Position reads and writes as {{left, top}, {right, bottom}}. After the assignment the left
    // is 1 and the bottom 40, hence 41.
    EXPECT_EQ(Run("? Position\nPosition = {{1, 2}, {30, 40}}\n? PositionLeft + PositionBottom"),
              "{{100, 200}, {200, 300}}|41");
    EXPECT_EQ(m_component.m_rect, (CRect{1, 2, 30, 40}));
    Run("Position = {1, 2, 3}");
    EXPECT_EQ(m_component.m_rect, (CRect{1, 2, 30, 40})) << "fewer than four numbers change nothing";
    // Both edges move: {1, 2, 30, 40} shifted by (-1, 8) gives {0, 10, 29, 48}.
    EXPECT_EQ(Run("MoveBy(-1, 8)\n? Position"), "{{0, 10}, {29, 48}}");
    // MoveTo sets the top left corner and keeps the size: 29 by 38 from (10, 20) ends at (39, 58).
    EXPECT_EQ(Run("MoveTo(10, 20)\n? Position"), "{{10, 20}, {39, 58}}");
    EXPECT_EQ(Run("strSpeedKey = \"F2\"\n? SpeedKey"), "F2");
    EXPECT_EQ(Run("? GetFocus()\n? SetFocus()\n? GetFocus()"), "0|1|1");
    // The script calls above may already have marked the component, so the mark is cleared first;
    // what is seen afterwards then comes from this MoveBy.
    m_component.Rebuild();
    Run("MoveBy(1, 1)");
    EXPECT_TRUE(m_component.NeedsRebuild()) << "a member call marks the component for rebuild";
    m_component.Rebuild();
    EXPECT_FALSE(m_component.NeedsRebuild());

    m_component.m_events[CComponent::kOnLoad] = "? \"loaded\"";
    // "loaded" comes before the 1, so the event code runs within the call and not some time after
    // it.
    EXPECT_EQ(Run("? RedoLoadEvent()"), "loaded|1");
}

TEST_F(ComponentBehaviour, FocusAndRepaintsGoThroughTheDocumentAndThePageView) {
    SetPageViewRequestHandler([](EPageViewRequest request, int32_t left, int32_t top, int32_t right, int32_t bottom) {
        g_viewRequests.push_back(request);
        if (request == EPageViewRequest::Invalidate) g_invalidated = {left, top, right, bottom};
    });
    g_viewRequests.clear();
    EXPECT_TRUE(m_component.SetFocus());
    EXPECT_TRUE(m_component.HasFocus());
    // The order counts here too: the scroll bars are hidden before the repaint is asked for.
    EXPECT_EQ(g_viewRequests, (std::vector<EPageViewRequest>{EPageViewRequest::HideScrollBars,
                                                             EPageViewRequest::Invalidate}));
    m_component.KillFocus();
    EXPECT_FALSE(m_component.HasFocus());

    // While a document loads, clearing the focus leaves the view alone.
    g_viewRequests.clear();
    SetDocumentLoading(true);
    m_doc.ClearFocus();
    // Switched back at once, or the requests expected further down would be checked under the
    // loading state.
    SetDocumentLoading(false);
    EXPECT_TRUE(g_viewRequests.empty());

    // The drawn parts inside a component repaint it when they change (code 1000) only.
    g_viewRequests.clear();
    EXPECT_EQ(CComponent::RedrawOnNotify(1001, &m_component, nullptr), 0);
    EXPECT_EQ(CComponent::RedrawOnNotify(1000, &m_component, nullptr), 1);
    EXPECT_EQ(g_viewRequests, (std::vector<EPageViewRequest>{EPageViewRequest::Invalidate}));
    EXPECT_EQ(g_invalidated, (CRect{100, 200, 200, 300}));

    // From another thread the request waits for the GUI thread's next round of calls.
    g_viewRequests.clear();
    bool asked = false;
    // The join comes before the checks, so asked can be read without a race and the list is known
    // to be empty because the request is waiting, not because the thread has yet to run.
    std::thread([&] { asked = m_component.Invalidate(); }).join();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(g_viewRequests.empty());
    RunMainThreadCalls();
    EXPECT_EQ(g_viewRequests, (std::vector<EPageViewRequest>{EPageViewRequest::Invalidate}));

    // Without a page view the component still takes the focus, and says nothing was repainted.
    SetPageViewRequestHandler(nullptr);
    // The answer tells whether a repaint was requested, not whether the focus was taken; use
    // HasFocus for that.
    EXPECT_FALSE(m_component.SetFocus());
    EXPECT_TRUE(m_component.HasFocus());
}

TEST_F(ComponentBehaviour, NamesResolveThroughLocalsMembersAndTheDocument) {
    // Code on the component declares locals of both kinds and reaches them under "Local".
    EXPECT_EQ(Run("local transient n = 4\nlocal string transient s = \"x\"\nLocal.n = n + 1\n? n\n? s"), "5|x");
    // Locals belong to the component and not to the sequence that declared them, so n and s
    // outlast the run and later runs find them.
    EXPECT_TRUE(m_component.m_localVariables.HasVariable("n"));
    EXPECT_EQ(Read("s"), "x");
    EXPECT_EQ(Run("local transient n = 9\n? n"), "9") << "declaring again keeps the variable";

    // A local that shares a member's name: read from outside it shadows the member; code on
    // the component reaches the member first.
    m_component.m_localVariables.DeclareVariable("Visible", 0, 0, 0);
    CValue seven;
    seven.SetNumber(7);
    m_component.m_localVariables.StoreVariableValue("Visible", seven);
    EXPECT_EQ(Read("Visible"), "7");
    EXPECT_EQ(Run("? Visible"), "1");
    // Setting from outside follows the same order as reading from outside: the local takes the 3
    // and the member keeps its 1.
    EXPECT_EQ(m_component.SetMemberText("Visible", "3"), 1);
    EXPECT_EQ(Read("Visible"), "3");
    EXPECT_EQ(m_component.Visible, 1);

    // An assignment the component does not resolve reaches the document's system variables.
    ASSERT_EQ(m_doc.GetDoRemoteChannelEvents(), 0);
    EXPECT_EQ(Run("System.DoRemoteChannelEvents = 1"), "");
    EXPECT_EQ(m_doc.GetDoRemoteChannelEvents(), 1);

    // Script functions defined on the component run with it as their owner.
    m_component.DefineFunction("Twice", "return PositionLeft * 2", 0);
    EXPECT_EQ(m_component.GetTitle(), "Twice");
    // PositionLeft is found on the owning component, where it is 100, so the function returns 200.
    EXPECT_EQ(Run("? Twice()"), "200");
    EXPECT_TRUE(m_component.HasEventCode());

    std::vector<std::string> names;
    m_component.GetVariableNames("Pump", names);
    EXPECT_NE(std::find(names.begin(), names.end(), "n"), names.end());
    names.clear();
    m_component.GetVariableNames("pump", names);
    EXPECT_EQ(std::find(names.begin(), names.end(), "n"), names.end()) << "the prefix is compared exactly";
    names.clear();
    m_component.GetFunctionNames("Pump", names);
    for (const char* name : {"AddListener", "CreateStringProperty", "GetLocalThreadStatus", "Twice"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    struct SHelp {
        const char* name;
        int id; // 0: no help
    };
    // Help is found whatever the letter case of the name, as "createproperty" shows. MoveBy is a
    // working member without help, so an answer of 0 does not mean that the name is unknown.
    for (const SHelp& help : {SHelp{"createproperty", 61018}, SHelp{"AddListener", 61020},
                              SHelp{"StartLocalThread", 61015}, SHelp{"MoveBy", 0}}) {
        CChannelSpecifier spec;
        spec.SetText(help.name);
        std::string text;
        EXPECT_EQ(m_component.GetMemberHelp(spec, text), help.id ? 1 : 0) << help.name;
        if (help.id) {
            EXPECT_EQ(text, LoadStringResource(help.id)) << help.name;
        }
    }

    // The last argument asks for matching case. With 0 "PUMP" finds "Pump", and the name and its
    // copy change together; with 1 "valve" does not find "Valve".
    m_component.ReplaceName("PUMP", "Valve", 0);
    EXPECT_EQ(m_component.GetName(), "Valve");
    EXPECT_EQ(m_component.m_strNameCopy, "Valve");
    m_component.ReplaceName("valve", "Tank", 1);
    EXPECT_EQ(m_component.GetName(), "Valve") << "matching case finds nothing";
}

TEST_F(ComponentBehaviour, ScriptPropertiesKeepTheirFirstValueAndTravelWithTheRecord) {
    // Blanks around the name are dropped, so all four lines mean one property. The second
    // CreateProperty finds it there and leaves the assigned 7 alone, which lets code that runs
    // repeatedly create its properties without resetting them.
    EXPECT_EQ(Run("CreateProperty(\"  MyProp \", 5)\nMyProp = 7\nCreateProperty(\"MyProp\", 9)\n? MyProp"), "7");
    EXPECT_EQ(Run("CreateStringProperty(\"Label\", \"a\", \"Text\", \"shown\", \"COMBO\", \"a,b\", \"1,2\")"), "");
    EXPECT_EQ(Run("CreateProperty(\"Bad\")"), " ERR " + LoadStringResource(60930));
    EXPECT_EQ(Run("CreateProperty()"), " ERR " + LoadStringResource(60930));

    CComponent loaded;
    LoadRecord(loaded, StoreRecord(m_component));
    std::vector<std::string> names;
    std::vector<std::unique_ptr<CValue>> values;
    // Five parallel columns, indexed as texts[column][member]: the group, the description, the
    // type and two lists of choices.
    std::array<std::vector<std::string>, 5> texts;
    loaded.GetAllMembers(names, values, texts);
    // An ASSERT, because entries 0 to 2 are indexed below and a shorter list would be read past
    // its end.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "MyProp");
    EXPECT_EQ(values[0]->GetNumber(), 7);
    // Nothing but a name and a value was given for MyProp, so the group falls back to "Misc" and
    // the type is "number". The type given for Label as "COMBO" comes back in lower case.
    EXPECT_EQ(texts[0][0], "Misc");
    EXPECT_EQ(texts[2][0], "number");
    EXPECT_EQ(names[1], "Label");
    EXPECT_EQ(values[1]->GetString(), "a");
    EXPECT_EQ((std::vector<std::string>{texts[0][1], texts[1][1], texts[2][1], texts[3][1], texts[4][1]}),
              (std::vector<std::string>{"Text", "shown", "combo", "a,b", "1,2"}));
    EXPECT_EQ(names[2], "PositionLeft") << "the registered members follow the properties";
    EXPECT_EQ(texts[0][2], "Position");
    EXPECT_EQ(texts[2][2], "integer");
}

TEST_F(ComponentBehaviour, MessagesReachListenersWhateverTheirLetterCase) {
    m_component.m_events[CComponent::kOnMessage] = "? strMessage + \" \" + Param1 + \" \" + Param2";
    CValue number;
    number.SetNumber(3);
    CValue text;
    text.SetString("t");
    m_component.OnMessage("Reset", number, text);
    EXPECT_EQ(DrainedAlertsJoined(), "") << "not listening yet";

    // "ReSet" and "reset" are one listener: each message sent below prints once, not twice. The
    // code sees the message in lower case whatever was sent.
    EXPECT_EQ(Run("AddListener(\"ReSet\")\nAddListener(\"reset\")\nAddListener(\"stop\")"), "");
    struct SCase {
        const char* sent;
        const char* printed;
    };
    for (const SCase& c : {SCase{"RESET", "reset 3 t"}, SCase{"reset", "reset 3 t"}, SCase{"Stop", "stop 3 t"},
                           SCase{"Start", ""}}) {
        m_component.OnMessage(c.sent, number, text);
        EXPECT_EQ(DrainedAlertsJoined(), c.printed) << c.sent;
    }
    EXPECT_EQ(Run("AddListener()"), " ERR " + LoadStringResource(60930));
}

TEST_F(ComponentBehaviour, LocalThreadsRunOnTheComponent) {
    m_component.DefineFunction("Spin", "delay(1000)\nreturn 0", 0);
    m_component.DefineFunction("Quick", "Counter = Counter + PositionLeft", 0);
    m_component.m_localVariables.DeclareVariable("Counter", 0, 0, 0);
    CValue zero;
    zero.SetNumber(0);
    m_component.m_localVariables.StoreVariableValue("Counter", zero);

    {
        // Records the priorities the threads take while this block lasts; the threads started
        // after it are not part of the comparison.
        const CPriorityRecorder recorder;
        const struct {
            const char* name;
            const char* start;
        } starts[] = {{"a", "StartLocalThread(\"Quick()\", \"a\", 0)"},
                      {"b", "StartLocalThread(\"Quick()\", \"b\")"},
                      {"c", "StartLocalThread(\"Quick()\", \"c\", 5)"},
                      {"d", "StartLocalThread(\"Quick()\", \"d\", 7)"}};
        for (const auto& start : starts) {
            EXPECT_EQ(Run(start.start), "") << start.start;
            // One at a time: each adds to the same local.
            ASSERT_TRUE(m_component.GetLocalThreads().FindThread(start.name)->WaitForEnd(kBound)) << start.name;
        }
        // Start argument 0 gives idle, none at all gives above normal and 5 gives time critical,
        // while 7 is handed on as it stands.
        EXPECT_EQ(recorder.Taken(), (std::vector<int>{THREAD_PRIORITY_IDLE, THREAD_PRIORITY_ABOVE_NORMAL,
                                                      THREAD_PRIORITY_TIME_CRITICAL, 7}));
    }
    // Four threads each added PositionLeft, 100, to a counter that began at 0.
    EXPECT_EQ(Local("Counter"), 400) << "the threads reached the component's locals and members";

    EXPECT_EQ(Run("? GetLocalThreadStatus(\"t\")"), LoadStringResource(61008));
    // The name is stored without its blanks and compared without regard to case, so "T" on the
    // next line clashes with the running "t" and is refused.
    EXPECT_EQ(Run("StartLocalThread(\"Spin()\", \" t \")"), "");
    EXPECT_EQ(Run("StartLocalThread(\"Spin()\", \"T\")"), " ERR " + LoadStringResource(61007));
    EXPECT_NE(Run("? GetLocalThreadStatus(\"t\")"), LoadStringResource(61009));
    // The status right after the stop is already that of a stopped thread. The entry stays in the
    // list, which is why the answer differs from the one for a name never used.
    EXPECT_EQ(Run("StopLocalThread(\"t\")\n? GetLocalThreadStatus(\"t\")"), LoadStringResource(61009));
    EXPECT_EQ(Run("StopLocalThread(\"u\")"), " ERR " + LoadStringResource(61008));
    EXPECT_EQ(Run("StartLocalThread(\"Spin()\", \"\")"), " ERR " + LoadStringResource(60930));
    EXPECT_EQ(Run("StartLocalThread(\"Spin()\", \"t\")"), "");
    // The entries are a, b, c, d and t; starting "t" a second time added none.
    EXPECT_EQ(m_component.GetLocalThreads().GetCount(), 5u) << "a stopped thread's entry is used again";
}

TEST_F(ComponentBehaviour, ADeletedComponentStopsItsRunningThreadsFirst) {
    // A plain CComponent and not CClickLog, whose destructor stops the threads itself: here the
    // base has to do it.
    auto component = std::make_unique<CComponent>();
    component->SetName("Gone");
    component->DefineFunction("Spin", "delay(1000)\nreturn 0", 0);
    std::string error;
    CChannelSpecifier start;
    start.SetText("StartLocalThread(\"Spin()\", \"t\")");
    CValue value;
    ASSERT_EQ(component->GetMember(start, value, error), 1) << error;
    // A shared pointer of the test's own keeps the thread object alive after the component is
    // gone, so its state can still be asked.
    const std::shared_ptr<CUserThread> thread = component->GetLocalThreads().FindThread("t");
    // If the thread had already ended, the checks after the reset would prove nothing.
    ASSERT_TRUE(thread->IsRunning());
    component.reset();
    EXPECT_FALSE(thread->IsRunning());
    // A wait of 0 succeeds only if the thread has really ended, not merely been told to stop.
    EXPECT_TRUE(thread->WaitForEnd(0));
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

TEST_F(ComponentBehaviour, RunEventAlertsWhatWentWrong) {
    struct SCase {
        const char* body;
        std::string alert;
    };
    const SCase cases[] = {
        {"private x = 1", ""},
        {"NoSuchFunction()", " - " + LoadStringResource(8061)},
        {"if (1", " - " + LoadStringResource(8062)},
    };
    for (const SCase& c : cases) {
        m_component.GetFunctionSequence().SetSource(c.body);
        // The sequence is reused from row to row, so the new source is marked as not compiled;
        // otherwise the state left by the previous row could stand for it.
        m_component.GetFunctionSequence().SetCompiled(0);
        m_component.RunEvent(nullptr, "Handler");
        const std::string alerts = DrainedAlertsJoined();
        if (c.alert.empty()) {
            EXPECT_EQ(alerts, "") << c.body;
        } else {
            EXPECT_GT(alerts.size(), c.alert.size()) << c.body << ": the error text comes first";
            // Compares only the end of the alert, since the error text before it varies. The min
            // keeps the unsigned subtraction from wrapping: an alert shorter than the expected
            // ending would otherwise give a huge start position, and substr would throw instead of
            // the check failing.
            EXPECT_EQ(alerts.substr(alerts.size() - std::min(alerts.size(), c.alert.size())), c.alert) << c.body;
        }
    }
}

} // namespace
