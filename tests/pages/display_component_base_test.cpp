// The display component base: the colour thresholds, the archive record with its old
// single action, the click behaviour and the list walks over the actions.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <limits>
#include <string>
#include <vector>

#include "components/color_thresholds.h"
#include "components/colors.h"
#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "devices/device_command.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/value.h"
#include "pages/component_action.h"
#include "pages/display_component_base.h"
#include "pages/kv_dc.h"
#include "pages/strings_entry.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"
#include "tests/support/temp_dir.h"

namespace {

// Tests a display component from its colour lists to its clicks. A value picks or blends a colour
// from entries ordered by threshold. The record tests put expected bytes together from the plain
// component's part, the colour lists, the later fields and the actions, then read them back. In
// the click tests the actions write the component's own speed key, so its text tells what ran. The
// lists hold pointers to mixed classes, so several tests insert an entry of the wrong class to see
// whether a walk stops, skips it or empties the list.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
// Colours are laid out as 0x00BBGGRR: red stands in the low byte and blue in the high one, the
// reverse of the usual web notation.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;

// The list holds raw pointers, so a test that uses a plain CObArray has to end with
// DeleteAllObjects.
void AddColor(CObArray& list, double threshold, uint32_t color) {
    list.push_back(new CColors(color, threshold));
}

// --- The colour thresholds -------------------------------------------------------------

struct SColorCase {
    const char* what;
    // Pairs of threshold and colour in the order they enter the list; the cases keep them
    // ascending, as the walk takes the first threshold at or above the value.
    std::vector<std::pair<double, uint32_t>> thresholds;
    double value;
    uint32_t expected;
};

TEST(ColorThresholds, PickOrInterpolateByTheFirstThresholdAtOrAboveTheValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Blending works on each byte by itself. For value 1 between 0x102030 at 0 and 0x30F010 at 4
    // the fraction is 0.25: the low byte goes from 48 to 40 (0x28), the middle one from 32 to 84
    // (0x54) and the high one from 16 to 24 (0x18), which gives 0x185428. With an infinite
    // threshold and an infinite value the fraction is infinity over infinity, which is not a
    // number, and the lower colour is expected.
    const std::vector<SColorCase> cases = {
        {"halfway black to white truncates 127.5", {{0, kBlack}, {100, kWhite}}, 50, 0x7F7F7F},
        {"below the first threshold", {{0, kBlack}, {100, kWhite}}, -5, kBlack},
        {"on the last threshold", {{0, kBlack}, {100, kWhite}}, 100, kWhite},
        {"above the last threshold", {{0, kBlack}, {100, kWhite}}, 150, kWhite},
        {"on the first threshold", {{0, kRed}, {100, kWhite}}, 0, kRed},
        {"halfway black to red", {{0, kBlack}, {10, kRed}}, 5, 0x00007F},
        {"each byte on its own", {{0, 0x102030}, {4, 0x30F010}}, 1, 0x185428},
        {"falling bytes truncate toward zero", {{0, kWhite}, {3, kBlack}}, 1, 0xAAAAAA},
        {"on a middle threshold", {{0, kBlack}, {10, kGreen}, {20, kBlue}}, 10, kGreen},
        {"between the later pair", {{0, kBlack}, {10, kGreen}, {20, kBlue}}, 15, 0x7F7F00},
        {"not a number stops at the first", {{0, kRed}, {100, kWhite}}, nan, kRed},
        {"one entry below", {{50, kGreen}}, 10, kGreen},
        {"one entry above", {{50, kGreen}}, 90, kGreen},
        {"infinite threshold, infinite value", {{0, kBlack}, {inf, kWhite}}, inf, kBlack},
    };
    for (const SColorCase& c : cases) {
        CObArray list;
        for (const auto& [threshold, color] : c.thresholds) AddColor(list, threshold, color);
        // The default 0x123456 is the expected colour of no case, so a lookup that fell back to it
        // would show.
        EXPECT_EQ(ColorForValue(list, c.value, 0x123456), c.expected) << c.what;
        DeleteAllObjects(list);
    }
}

TEST(ColorThresholds, DamagedListGivesTheDefaultWhereTheWalkMeetsTheDamage) {
    CObArray list;
    EXPECT_EQ(ColorForValue(list, 1, 0x123456), 0x123456u) << "empty";
    // This entry has a text and a threshold as well, but it is no CColors, and the class is what
    // the lookup has to check before it uses the colour.
    list.push_back(new CStrings("not a colour", 0));
    AddColor(list, 10, kRed);
    EXPECT_EQ(ColorForValue(list, -1, 0x123456), 0x123456u) << "first entry of another class";
    DeleteAllObjects(list);

    AddColor(list, 0, kRed);
    list.push_back(new CStrings("not a colour", 10));
    AddColor(list, 20, kBlue);
    // -1 lies below the first threshold, so the first entry already answers and the damaged one
    // behind it is not reached.
    EXPECT_EQ(ColorForValue(list, -1, 0x123456), kRed) << "stops before the damage";
    // 5 lies above threshold 0, so the walk needs the second entry; the sound blue entry at 20
    // does not rescue the result.
    EXPECT_EQ(ColorForValue(list, 5, 0x123456), 0x123456u) << "walks onto the damage";
    DeleteAllObjects(list);
}

// --- The component's lookup and colour members -----------------------------------------

class DisplayComponentTest : public testing::Test {
protected:
    CObjectRegistry m_registry;
};

TEST_F(DisplayComponentTest, EmptyListsGiveTheirDefaults) {
    CDisplayComponentBase component;
    // The second argument picks the foreground list and the third asks for white as the default.
    // It matters for an empty foreground list alone, which otherwise gives black; an empty
    // background list gives white either way.
    EXPECT_EQ(component.GetColorForValue(1, false, false), kWhite) << "background";
    EXPECT_EQ(component.GetColorForValue(1, false, true), kWhite) << "background, white asked";
    EXPECT_EQ(component.GetColorForValue(1, true, false), kBlack) << "foreground";
    EXPECT_EQ(component.GetColorForValue(1, true, true), kWhite) << "foreground, white asked";

    AddColor(component.m_foreColors, 0, kRed);
    AddColor(component.m_backColors, 0, kBlue);
    EXPECT_EQ(component.GetColorForValue(1, true, false), kRed);
    EXPECT_EQ(component.GetColorForValue(1, false, false), kBlue);
}

TEST_F(DisplayComponentTest, ColorMembersWriteOneEntryAndReadTheFirst) {
    CDisplayComponentBase component;
    CChannelSpecifier spec;
    std::string error;
    CValue value;
    // The last argument chooses the direction: 0 reads the member into the value, 1 writes the
    // value to the member.
    EXPECT_EQ(CDisplayComponentBase::BackColorMember(spec, value, error, &component, 0), 1);
    EXPECT_EQ(value.GetNumber(), 0) << "empty list reads 0";

    AddColor(component.m_backColors, 5, kRed);
    AddColor(component.m_backColors, 9, kGreen);
    // This is 0xFFFFFFFF, the largest 32-bit colour; kept as a signed number it would read back as
    // -1.
    value.SetNumber(4294967295.0);
    EXPECT_EQ(CDisplayComponentBase::BackColorMember(spec, value, error, &component, 1), 1);
    // The write replaces both earlier entries with a single one at threshold 0, so from then on
    // each value gives the same colour.
    ASSERT_EQ(component.m_backColors.size(), 1u);
    const auto* only = dynamic_cast<const CColors*>(component.m_backColors[0]);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->m_nColor, 0xFFFFFFFFu);
    EXPECT_EQ(only->m_dThreshold, 0.0);
    EXPECT_TRUE(component.m_foreColors.empty());

    CValue read;
    CDisplayComponentBase::BackColorMember(spec, read, error, &component, 0);
    EXPECT_EQ(read.GetNumber(), 4294967295.0) << "read back unsigned";

    // 255.9 is cut to 255, which is 0x0000FF and so kRed; rounding would give 256, a dark green.
    value.SetNumber(255.9);
    CDisplayComponentBase::ForeColorMember(spec, value, error, &component, 1);
    EXPECT_EQ(component.GetColorForValue(100, true, false), kRed) << "truncated";
}

// --- The value-to-text entry -----------------------------------------------------------------

TEST(StringsEntry, TextThenTheThresholdAsADouble) {
    CStrings entry("High", -2.5);
    const Bytes stored = StoreRecord(entry);
    EXPECT_EQ(stored, Bytes(CBytes().Text("High").F64(-2.5)));
    CStrings read;
    LoadRecord(read, stored);
    EXPECT_EQ(read.m_strText, "High");
    EXPECT_EQ(read.m_dThreshold, -2.5);
}

// --- The archive record ------------------------------------------------------------------

CComponentAction* NewAction(const std::string& name, const std::string& target, const std::string& first = {},
                            const std::string& second = {}) {
    // The action is handed over to a component's list by pointer. No owner is set here, so the
    // owner that the tests check later must come from the component's own code.
    auto* action = new CComponentAction;
    action->m_strAction = name;
    action->m_target.SetText(target);
    action->m_strFirstValue = first;
    action->m_strSecondValue = second;
    return action;
}

const CComponentAction& ActionAt(const CDisplayComponentBase& component, size_t i) {
    const auto* action = dynamic_cast<const CComponentAction*>(component.m_actions.at(i));
    // A null result of the cast means an entry of another class; the throw fails the test there,
    // before the reference is formed.
    if (!action) throw std::logic_error("not an action");
    return *action;
}

// The bytes of an action as it writes itself: version 7, the empty old target, the
// increment, the name, two meaningless words, the (empty) code, the values, the
// mouse-down flag, the target and the pages.
Bytes ActionBytes(const std::string& name, const std::string& target, const std::string& first,
                  const std::string& second, uint32_t mouseDown, float increment = 1.0f) {
    CBytes b;
    b.U32(7).Text("").F32(increment).Text(name).U32(0).U32(0).Text("").Text(first).Text(second).U32(mouseDown);
    b.Text(target).Count(0);
    return b;
}

// The component record of a component named "Gauge" at (10, 20, 110, 70), as the
// component base writes it.
Bytes ComponentPart() {
    // A plain component writes this part, so a change to the base record does not have to be
    // repeated in the expected bytes of the display tests.
    CComponent plain;
    plain.SetName("Gauge");
    plain.m_rect = {10, 20, 110, 70};
    return StoreRecord(plain);
}

// The fields of a record after the colour lists: the value list, the schema, the texts
// and limits.
CBytes& FieldsAfterColors(CBytes& b, uint32_t schema, uint16_t values = 0) {
    // The value list precedes the schema number, so a reader has to take it in before it knows
    // which form the actions have. Its entries are named Page1, Page2 and so on.
    b.Count(values);
    for (uint16_t i = 0; i < values; ++i) b.Text("Page" + std::to_string(i + 1));
    // Tank.Level is the expression, 1 the outline and Run the visibility expression. The empty
    // texts and the numbers 16 and 100 are what a component writes for the fields the record test
    // leaves alone.
    return b.U32(schema).Text("Tank.Level").U32(1).Text("").F32(16).F32(100).Text("Run").Text("");
}

TEST_F(DisplayComponentTest, RecordWithColoursAndActionsHasItsBytesAndReadsBack) {
    CDisplayComponentBase component;
    component.SetName("Gauge");
    component.m_rect = {10, 20, 110, 70};
    AddColor(component.m_foreColors, 0, kBlack);
    AddColor(component.m_foreColors, 100, kWhite);
    AddColor(component.m_backColors, 5, kRed);
    component.strExpression = "Tank.Level";
    component.DisplayOutline = 1;
    component.strVisible = "Run";
    component.m_actions.push_back(NewAction("Toggle Between", "Valve", "0", "1"));
    component.m_actions.push_back(NewAction("Set To", "Setpoint", "0", "10"));
    // The second action is set to the press, so the flag differs between the two stored actions
    // and a dropped flag would show.
    static_cast<CComponentAction*>(component.m_actions[1])->m_nMouseDown = 1;

    // Classes and objects share one index sequence: CColors is 1, its objects 2 and 3,
    // the background entry 4; CComponentAction 5, its objects 6 and 7.
    CBytes expected;
    expected.Add(ComponentPart());
    // The first object of a class carries the class name; a later one has a tag of 0x8000 plus the
    // class index, so 0x8001 means CColors again, even in the next list.
    expected.Count(2).NewClass("CColors").U32(kBlack).F64(0).U16(0x8001).U32(kWhite).F64(100);
    expected.Count(1).U16(0x8001).U32(kRed).F64(5);
    FieldsAfterColors(expected, 3);
    expected.Count(2).NewClass("CComponentAction").Add(ActionBytes("Toggle Between", "Valve", "0", "1", 0));
    expected.U16(0x8005).Add(ActionBytes("Set To", "Setpoint", "0", "10", 1));
    const Bytes stored = StoreRecord(component);
    ASSERT_EQ(stored, Bytes(expected));

    CDisplayComponentBase read;
    LoadRecord(read, stored);
    EXPECT_EQ(read.GetName(), "Gauge");
    EXPECT_EQ(read.strExpression, "Tank.Level");
    EXPECT_EQ(read.DisplayOutline, 1);
    EXPECT_EQ(read.strVisible, "Run");
    // 50 lies halfway between black at 0 and white at 100, so each byte is 127.5 cut to 127. The
    // background has one entry, at 5, and so gives plain red.
    EXPECT_EQ(read.GetColorForValue(50, true, false), 0x7F7F7Fu);
    EXPECT_EQ(read.GetColorForValue(50, false, false), kRed);
    ASSERT_EQ(read.m_actions.size(), 2u);
    EXPECT_EQ(ActionAt(read, 0).m_strAction, "Toggle Between");
    EXPECT_EQ(ActionAt(read, 1).m_target.GetText(), "Setpoint");
    // The owner is not part of the stored bytes, so reading has to set it to the component that
    // holds the list now.
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(ActionAt(read, i).GetOwner(), &read) << i;
    EXPECT_EQ(StoreRecord(read), stored);
}

struct SOldRecord {
    const char* what;
    uint32_t schema;
    const char* actionName;
    uint16_t values; // entries of the value list before the schema
    // The number of actions expected after the read: an old action named Nothing is not kept.
    size_t actions;
};

// Schemas 1 and 2 hold one action in the old form: its name, target, two values as
// floats and its increment; schema 1 then a dropped text and, after the actions' place,
// a dropped device command.
TEST_F(DisplayComponentTest, OldSchemasReadTheirSingleAction) {
    // A real command supplies the bytes that schema 1 has at its end, so the reader must get
    // through a complete command record to drop it.
    CDeviceCommand command(3, "Relay", "Pulse");
    const Bytes commandBytes = StoreRecord(command);
    const SOldRecord cases[] = {
        {"schema 2, Nothing dropped", 2, "Nothing", 1, 0},
        {"schema 2, Set To kept", 2, "Set To", 2, 1},
        {"schema 1, Set To kept", 1, "Set To", 0, 1},
        {"schema 1, Nothing dropped", 1, "Nothing", 0, 0},
    };
    for (const SOldRecord& c : cases) {
        CBytes b;
        b.Add(ComponentPart()).Count(0).Count(0);
        FieldsAfterColors(b, c.schema, c.values);
        // The old form stores its two values as floats. They become texts without padding: 12.5
        // turns into "12.5" and 100 into "100".
        b.Text(c.actionName).Text("Tank.Setpoint").F32(12.5f).F32(100).F32(0.25f);
        if (c.schema == 1) b.Text("dropped").Add(commandBytes);
        CDisplayComponentBase component;
        LoadRecord(component, b);
        EXPECT_EQ(component.strExpression, "Tank.Level") << c.what;
        EXPECT_EQ(component.strVisible, "Run") << c.what;
        ASSERT_EQ(component.m_actions.size(), c.actions) << c.what;
        // With no action in the list, ActionAt would have no entry to return.
        if (!c.actions) continue;
        const CComponentAction& action = ActionAt(component, 0);
        EXPECT_EQ(action.m_strAction, "Set To") << c.what;
        EXPECT_EQ(action.m_target.GetText(), "Tank.Setpoint") << c.what;
        EXPECT_EQ(action.m_strFirstValue, "12.5") << c.what;
        EXPECT_EQ(action.m_strSecondValue, "100") << c.what;
        EXPECT_EQ(action.m_fIncrement, 0.25f) << c.what;
        // The old value list becomes the pages of the single action, so two entries before the
        // schema give an action with two pages.
        EXPECT_EQ(action.m_pages.size(), c.values) << c.what;
        EXPECT_EQ(action.GetOwner(), &component) << c.what;
    }
}

TEST_F(DisplayComponentTest, AFailedReadEmptiesTheColoursAndActionsAndGoesOn) {
    CDisplayComponentBase component;
    AddColor(component.m_foreColors, 0, kRed);
    component.m_actions.push_back(NewAction("Toggle Between", "Valve", "0", "1"));
    const Bytes good = StoreRecord(component);

    // Cut short inside the action list; then an action list that holds a colour entry.
    Bytes cut(good.begin(), good.end() - 3);
    CBytes wrongClass;
    wrongClass.Add(ComponentPart()).Count(1).NewClass("CColors").U32(kRed).F64(0).Count(0);
    // CColors is a known class and its entry is complete, so the bytes themselves read well; it is
    // the class that does not belong in an action list.
    FieldsAfterColors(wrongClass, 3).Count(1).U16(0x8001).U32(kBlue).F64(1);
    for (const Bytes& bytes : {cut, Bytes(wrongClass)}) {
        CDisplayComponentBase read;
        CFormatVersionScope scope(kDocumentFormatVersion);
        // The braces matter: with round brackets this line would declare a function named ar
        // instead of an archive.
        CArchive ar{Bytes(bytes)};
        // The exception has to reach the caller even though the component clears its lists on the
        // way out.
        EXPECT_ANY_THROW(read.Serialize(ar));
        // The foreground entry was read in full before the failure, yet it goes too, so no
        // half-read component keeps colours without its actions.
        EXPECT_TRUE(read.m_foreColors.empty());
        EXPECT_TRUE(read.m_backColors.empty());
        EXPECT_TRUE(read.m_actions.empty());
    }
}

// --- Clicks, the click frame and the hand --------------------------------------------------

class DisplayClickTest : public DisplayComponentTest {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        // The queue outlives a single test, so it is emptied before and after each one to keep
        // alerts from reaching the next.
        DrainAlertQueue();
        m_component.m_rect = {100, 200, 200, 300};
    }
    void TearDown() override { DrainAlertQueue(); }
    // An action that writes "A", then "B", then "A" ... into the component's speed key.
    void AddToggle(int32_t mouseDown = 0) {
        // The target names a member of the component itself, so a click needs no channel to leave
        // a visible trace. Mouse-down 1 runs the action on the press and 0 on the release.
        auto* action = NewAction("Toggle Between", "SpeedKey", "A", "B");
        action->m_nMouseDown = mouseDown;
        m_component.m_actions.push_back(action);
    }

    // Members are destroyed in reverse order, so the directory is declared first and outlasts the
    // document and the component.
    CTempDir m_dir;
    CControlDoc m_doc;
    CDisplayComponentBase m_component;
};

TEST_F(DisplayClickTest, OnlyAShownVisibleComponentWithActionsTakesTheClick) {
    struct SCase {
        const char* what;
        // Two separate switches: shown goes into m_bShown, the outcome of the visibility
        // expression, and visible into the Visible property. Either one at 0 refuses the click.
        int32_t shown, visible;
        bool withActions, pressed;
        bool taken;
        const char* speedKey;
    };
    const SCase cases[] = {
        {"release runs the action", 1, 1, true, false, true, "A"},
        {"press is not its edge", 1, 1, true, true, false, ""},
        {"hidden by its visibility", 0, 1, true, false, false, ""},
        {"not Visible", 1, 0, true, false, false, ""},
        {"no actions", 1, 1, false, false, false, ""},
    };
    for (const SCase& c : cases) {
        DeleteAllObjects(m_component.m_actions);
        if (c.withActions) AddToggle();
        // Without this, the A of the first case would still stand in the key when the later cases
        // expect it empty.
        m_component.m_strSpeedKey.clear();
        m_component.m_bShown = c.shown;
        m_component.Visible = c.visible;
        // The result tells whether an action ran, not just whether the component has some: a press
        // on an action meant for the release gives false.
        EXPECT_EQ(m_component.OnClick("Main", c.pressed), c.taken) << c.what;
        EXPECT_EQ(m_component.m_strSpeedKey, c.speedKey) << c.what;
    }
}

TEST_F(DisplayClickTest, ActionsRunInListOrderEachOnItsOwnEdge) {
    // One action for the press and two for the release. The press writes A; the release then
    // writes B and A, so the order of the list decides the final text.
    AddToggle(1);
    AddToggle(0);
    AddToggle(0);
    EXPECT_TRUE(m_component.OnClick("", true));
    EXPECT_EQ(m_component.m_strSpeedKey, "A");
    EXPECT_TRUE(m_component.OnClick("Main", false));
    EXPECT_EQ(m_component.m_strSpeedKey, "A") << "B by the second, A again by the third";
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ActionAt(m_component, i).GetOwner(), &m_component);
}

TEST_F(DisplayClickTest, TheFrameAndTheHandNeedAShownComponentWithActions) {
    QImage expected(300, 400, QImage::Format_RGB32);
    expected.fill(Qt::blue);
    {
        CkvDC dc(&expected);
        // The frame lies two pixels outside the component on each side: 100, 200, 200, 300 becomes
        // 98, 198, 202, 302.
        CRect frame{98, 198, 202, 302};
        dc.DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
    }
    QImage blank(300, 400, QImage::Format_RGB32);
    blank.fill(Qt::blue);

    struct SCase {
        const char* what;
        bool pressed, withActions;
        int32_t shown, visible;
        bool framed, hand;
    };
    const SCase cases[] = {
        {"pressed, shown, with actions", true, true, 1, 1, true, true},
        {"not pressed", false, true, 1, 1, false, true},
        {"no actions", true, false, 1, 1, false, false},
        {"hidden by its visibility", true, true, 0, 1, false, false},
        {"not Visible", true, true, 1, 0, false, false},
    };
    // OnSetCursor gets no position and relies on the last mouse move, so the pointer is first put
    // inside the rectangle.
    m_component.OnMouseMove(0, 150, 250);
    for (const SCase& c : cases) {
        DeleteAllObjects(m_component.m_actions);
        if (c.withActions) AddToggle();
        m_component.m_bPressed = c.pressed ? 1 : 0;
        m_component.m_bShown = c.shown;
        m_component.Visible = c.visible;
        QImage image(300, 400, QImage::Format_RGB32);
        image.fill(Qt::blue);
        {
            // The inner block ends the drawing context before the image is compared.
            CkvDC dc(&image);
            m_component.DrawClickFrame(dc);
        }
        EXPECT_TRUE(image == (c.framed ? expected : blank)) << c.what;
        int32_t cursor = 0;
        EXPECT_EQ(m_component.OnSetCursor(cursor, 1, 0), c.hand) << c.what;
        // A refused hand must also leave the caller's cursor value as it was, here 0.
        EXPECT_EQ(cursor, c.hand ? CComponent::kHandCursor : 0) << c.what;
    }
    // Outside the rectangle no hand, even with actions.
    m_component.m_bShown = 1;
    // The last case left its action in the list and both switches are on again, so just the
    // position can refuse the hand: x 250 is beyond the right edge at 200.
    m_component.Visible = 1;
    m_component.OnMouseMove(0, 250, 250);
    int32_t cursor = 0;
    EXPECT_FALSE(m_component.OnSetCursor(cursor, 1, 0));
}

// A display component whose member writes wait at a gate until the test opens it, so that
// a click can be held inside its action while another thread works on the component.
class CGatedDisplay : public CDisplayComponentBase {
public:
    // Runs on the thread of the click. It reports its arrival and then waits; the wait gives up
    // the mutex, so WaitInside and Open can take it. The base class does the real write after the
    // lock is released.
    int SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override {
        {
            std::unique_lock lock(m_mutex);
            m_inside = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        }
        return CDisplayComponentBase::SetOuterMember(spec, value, error);
    }
    bool WaitInside() {
        std::unique_lock lock(m_mutex);
        // The condition is checked before waiting, so a click that arrived earlier is not missed.
        // After ten seconds the result is false instead of an endless wait.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_inside; });
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        // The gate stays open from here on, so later member writes pass without waiting.
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inside = false, m_open = false;
};

TEST_F(DisplayClickTest, ARebuildOnAnotherThreadLeavesTheResetToTheRunningClick) {
    CGatedDisplay component;
    component.m_actions.push_back(NewAction("Toggle Between", "SpeedKey", "A", "B"));
    // A damaged entry: the reset empties the whole list, the running action with it.
    component.m_actions.push_back(new CColors(kRed, 0));
    // The async policy gives the click its own thread; a deferred call would not start before get,
    // and WaitInside would wait for nothing.
    auto click = std::async(std::launch::async, [&] { return component.OnClick("Main", false); });
    ASSERT_TRUE(component.WaitInside());
    // The drawing thread's rebuild, while the click is inside the action.
    auto rebuild = std::async(std::launch::async, [&] {
        component.OnMemberChanged();
        component.Rebuild();
    });
    // The gate is still closed at this point, so a rebuild that waited for the click could not be
    // ready.
    const bool rebuilt = rebuild.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(rebuilt) << "the rebuild does not wait for the click";
    // A reset at this moment would have deleted the action that is still running, so both entries
    // must still be there.
    EXPECT_EQ(component.m_actions.size(), 2u) << "the running click's list stays whole";
    component.Open();
    // Waiting for the click's result comes before the look at the list, because the postponed
    // reset happens on its thread.
    EXPECT_TRUE(click.get());
    rebuild.wait();
    EXPECT_EQ(component.m_strSpeedKey, "A");
    EXPECT_TRUE(component.m_actions.empty()) << "the click did the reset as it ended";
}

// --- The list walks -----------------------------------------------------------------------

TEST_F(DisplayComponentTest, ResetDropsNothingActionsAndEmptiesADamagedList) {
    CDisplayComponentBase component;
    // Nothing actions stand on both sides of the kept one, so the walk has to go on correctly
    // after a removal and reach the last entry.
    component.m_actions.push_back(NewAction("Nothing", ""));
    component.m_actions.push_back(NewAction("Toggle Between", "Valve", "0", "1"));
    component.m_actions.push_back(NewAction("Nothing", ""));
    component.ResetActions();
    ASSERT_EQ(component.m_actions.size(), 1u);
    EXPECT_EQ(ActionAt(component, 0).m_strAction, "Toggle Between");
    EXPECT_EQ(ActionAt(component, 0).GetOwner(), &component);

    // The damaged entry lies between two sound actions, and both go with it: the list is emptied
    // as a whole rather than repaired.
    component.m_actions.push_back(new CColors(kRed, 0));
    component.m_actions.push_back(NewAction("Set To", "Valve"));
    component.ResetActions();
    EXPECT_TRUE(component.m_actions.empty());
}

TEST_F(DisplayComponentTest, RebuildEmptiesTheCompiledFormsAndResetsTheActions) {
    CDisplayComponentBase component;
    std::string error;
    // Each form is compiled to something first, otherwise the checks for empty lists after the
    // rebuild would prove nothing.
    for (CFormulaList* list : {&component.m_compiledExpression, &component.m_compiledXSize,
                               &component.m_compiledVisible, &component.m_compiledBlink})
        ASSERT_EQ(CompileExpression("1 + 2", *list, error), 1) << error;
    component.m_actions.push_back(NewAction("Nothing", ""));
    component.OnMemberChanged();
    component.Rebuild();
    EXPECT_FALSE(component.NeedsRebuild());
    EXPECT_TRUE(component.m_compiledExpression.empty());
    EXPECT_TRUE(component.m_compiledXSize.empty());
    EXPECT_TRUE(component.m_compiledVisible.empty());
    EXPECT_TRUE(component.m_compiledBlink.empty());
    // The list held one Nothing action, so it is empty just because Rebuild also runs the reset.
    EXPECT_TRUE(component.m_actions.empty());
}

TEST_F(DisplayComponentTest, ReplaceNameReachesTheActionsAndTheComponent) {
    CDisplayComponentBase component;
    component.SetName("tank1Gauge");
    component.m_actions.push_back(NewAction("Toggle Between", "Tank1.Valve", "Tank1.Low", "1"));
    component.m_actions.push_back(new CColors(kRed, 0)); // skipped, not an action
    // With 0 as the last argument the search ignores case and also matches inside a longer word:
    // TANK1 finds the start of tank1Gauge, and the new name goes in with its own spelling.
    component.ReplaceName("TANK1", "Tank2", 0);
    EXPECT_EQ(component.GetName(), "Tank2Gauge");
    EXPECT_EQ(ActionAt(component, 0).m_target.GetText(), "Tank2.Valve");
    EXPECT_EQ(ActionAt(component, 0).m_strFirstValue, "Tank2.Low");
}

} // namespace
