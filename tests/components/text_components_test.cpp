// The descriptive text, text and panel components: their texts and members, find and
// replace, the quick set-ups, what they draw and the panel's archive form.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "components/colors.h"
#include "components/descriptive_text_component.h"
#include "components/panel_component.h"
#include "components/text_component.h"
#include "components/value_text.h"
#include "expr/value.h"
#include "pages/component_action.h"
#include "pages/strings_entry.h"
#include "tests/components/component_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

// Copies the texts in array order, so tests can compare a whole list at once. The downcast is
// unchecked: the array passed in must hold CStrings objects and nothing else.
std::vector<std::string> Texts(const CObArray& entries) {
    std::vector<std::string> texts;
    for (const CObject* object : entries) texts.push_back(static_cast<const CStrings*>(object)->m_strText);
    return texts;
}

// Builds an action that switches SpeedKey between "A" and "B"; the first click on it gives "A", as
// the click test below checks. The object comes from new and no pointer to it is kept here, so the
// receiving array holds the only one.
CComponentAction* ToggleSpeedKey() {
    auto* action = new CComponentAction;
    action->m_strAction = "Toggle Between";
    action->m_target.SetText("SpeedKey");
    action->m_strFirstValue = "A";
    action->m_strSecondValue = "B";
    return action;
}

// --- Descriptive text --------------------------------------------------------------------------

using DescriptiveTextTest = ComponentTest;

TEST_F(DescriptiveTextTest, AFreshOneShowsTextWithoutTheCross) {
    CDisplayStringComponent component;
    // The width starts at 150 and is expected to change: drawing fits the rectangle to the text,
    // so the width is read only after Drawn() has run.
    component.m_rect = {10, 10, 160, 160};
    const QImage image = Drawn(component);
    const CSize extent = Extent(" Text ");
    EXPECT_EQ(component.m_rect.Width(), extent.cx) << "the caption and units are empty";
    EXPECT_GT(Count(image, kBlack), 20);
    EXPECT_EQ(Count(image, kRed), 0) << "one entry: no cross though the expression is empty";

    // With a second entry the value is needed to choose between the texts, so the empty expression
    // now matters and its failure is drawn in red.
    component.m_valueTexts.push_back(new CStrings("More", 5));
    component.RefreshAutoSize();
    EXPECT_GT(Count(Drawn(component), kRed), 0) << "two entries: the failure shows";
}

// Writing the text by member name replaces the whole list with a single entry at threshold 0,
// whatever thresholds were there before. The write goes through "strText" and the read through
// "Text", so both names have to reach the same entry.
TEST_F(DescriptiveTextTest, AssigningTheTextLeavesOneEntry) {
    CDisplayStringComponent component;
    component.InitProperties();
    // A further entry at threshold 1 makes the collapse visible: without it, a write that only
    // changed the first entry would pass too.
    component.m_valueTexts.push_back(new CStrings("ON", 1));
    CValue value;
    value.SetString("Pump running");
    ASSERT_EQ(component.SetMemberByName("strText", value), 1);
    ASSERT_EQ(component.m_valueTexts.size(), 1u);
    EXPECT_EQ(static_cast<CStrings*>(component.m_valueTexts[0])->m_dThreshold, 0.0);
    CValue read;
    ASSERT_EQ(component.GetMemberByName("Text", read), 1);
    EXPECT_EQ(read.GetString(), "Pump running");

    // A numeric value is accepted as well and is stored as the string the value itself gives, so
    // the expected text is taken from GetString() and not spelled out.
    CValue number;
    number.SetNumber(5);
    ASSERT_EQ(component.SetMemberByName("strText", number), 1);
    EXPECT_EQ(Texts(component.m_valueTexts), std::vector<std::string>{number.GetString()});

    // An empty list must give an empty text; reading the first entry without a check would fail
    // here.
    DeleteAllObjects(component.m_valueTexts);
    EXPECT_EQ(component.GetText(), "");
}

TEST_F(DescriptiveTextTest, FindAndReplaceInTheEntries) {
    struct SCase {
        int matchCase;
        std::vector<std::string> expected;
    };
    // With matchCase 0 all three spellings of the name become "Valve2", wherever they stand in the
    // text. With 1 only "Valve1 open" changes, because "VALVE1" and "valve1" differ in case.
    const std::vector<SCase> cases = {
        {0, {"Valve2 open", "Valve2 shut", "Valve2"}},
        {1, {"Valve2 open", "VALVE1 shut", "valve1"}},
    };
    for (const SCase& c : cases) {
        CDisplayStringComponent component;
        component.InitProperties();
        // Frees the entries the component starts with, since the assignment that follows puts
        // other pointers in their place.
        DeleteAllObjects(component.m_valueTexts);
        component.m_valueTexts = {new CStrings("Valve1 open", 0), new CStrings("VALVE1 shut", 1),
                                  new CStrings("valve1", 2)};
        // Spelled exactly like the name searched for, so the expression changes in both modes and
        // one expectation serves both cases.
        component.strExpression = "Valve1[0]";
        component.ReplaceName("Valve1", "Valve2", c.matchCase);
        EXPECT_EQ(Texts(component.m_valueTexts), c.expected) << c.matchCase;
        EXPECT_EQ(component.strExpression, "Valve2[0]") << "the base's members too";
    }
}

// Each set-up is applied to a component state that is already filled, to show what gets replaced.
// Caption, expression, texts and colours always take the new values; the action is replaced only
// by the set-ups that bring one, and the return value tells which happened.
TEST_F(DescriptiveTextTest, QuickSetUpsPickTheirTexts) {
    struct SCase {
        EQuickSetup setup;
        const char* expression;
        std::vector<std::pair<double, const char*>> shown;
        const char* action;
    };
    // The pairs give a value and the text chosen for it. Values between and beyond the thresholds
    // count too: for the digital input 0.3 and 7 both show "ON", while -2 shows "Off". For the PID
    // loop -1 is "Stopped" and 0 is already "RUNNING". A null action means the set-up must leave
    // the actions alone.
    const std::vector<SCase> cases = {
        {EQuickSetup::kDigitalIn, "Door[0]", {{0, "Off"}, {0.3, "ON"}, {-2, "Off"}, {7, "ON"}}, nullptr},
        {EQuickSetup::kDigitalOut, "Door[0]", {{0, "Off"}, {1, "ON"}}, "Toggle Between"},
        {EQuickSetup::kSequenceTrig, "Sequence.Door.Running", {{0, "Stopped"}, {1, "RUNNING"}},
         "Start / Stop Sequence"},
        {EQuickSetup::kPidLoopTrig, "Door", {{0, "RUNNING"}, {-1, "Stopped"}}, "Start / Stop PID Loop"},
    };
    for (const SCase& c : cases) {
        std::string caption, expression;
        // One old entry stands in each list before the call. The later size checks of two colours
        // and one action then prove that the old ones were replaced and not added to.
        CTypedObArray<CStrings> texts{new CStrings("old", 0)};
        CObArray colors{new CColors(1, 0)};
        CObArray actions{ToggleSpeedKey()};
        const bool replaced = ApplyQuickSetup(c.setup, "Door", caption, expression, texts, colors, actions);
        EXPECT_EQ(caption, "Door");
        EXPECT_EQ(expression, c.expression);
        // ChooseValueText() takes the general array type, so the pointers are copied into one.
        // Both arrays now point to the same objects, and only texts may be freed at the end of the
        // pass.
        CObArray entries(texts.begin(), texts.end());
        for (const auto& [value, text] : c.shown)
            EXPECT_EQ(ChooseValueText(entries, value)->m_strText, text) << c.expression << " " << value;
        ASSERT_EQ(colors.size(), 2u);
        EXPECT_EQ(static_cast<CColors*>(colors[0])->m_nColor, 200u);
        EXPECT_EQ(static_cast<CColors*>(colors[1])->m_nColor, 46080u);
        EXPECT_EQ(replaced, c.action != nullptr);
        ASSERT_EQ(actions.size(), 1u);
        const auto* action = static_cast<CComponentAction*>(actions[0]);
        if (c.action) {
            EXPECT_EQ(action->m_strAction, c.action);
            EXPECT_EQ(action->m_target.GetText(), "Door");
        } else {
            EXPECT_EQ(action->m_target.GetText(), "SpeedKey") << "the actions are left as they were";
        }
        // The arrays hold plain pointers, so each pass frees what the set-up left in them before
        // the arrays go out of scope.
        DeleteAllObjects(texts);
        DeleteAllObjects(colors);
        DeleteAllObjects(actions);
    }
    // The PID loop's thresholds: -1 and 1 for the texts, -1 and 0 for the colours.
    std::string caption, expression;
    // Here the lists start empty, so the set-up has to work without any earlier entries to
    // replace.
    CTypedObArray<CStrings> texts;
    CObArray colors, actions;
    ApplyQuickSetup(EQuickSetup::kPidLoopTrig, "Loop", caption, expression, texts, colors, actions);
    EXPECT_EQ(texts[0]->m_dThreshold, -1.0);
    EXPECT_EQ(static_cast<CColors*>(colors[1])->m_dThreshold, 0.0);
    EXPECT_EQ(QuickSetupPrompt(EQuickSetup::kPidLoopTrig).completionMode, 258);
    EXPECT_EQ(QuickSetupPrompt(EQuickSetup::kSequenceTrig).prompt, "Sequence:");
    DeleteAllObjects(texts);
    DeleteAllObjects(colors);
    DeleteAllObjects(actions);
}

// Without any entries the value itself is shown, with three decimals and a blank on each side: the
// expression "2" gives " 2.000 ". The image is not needed; drawing is what evaluates the
// expression and sets the width.
TEST_F(DescriptiveTextTest, AnEmptiedListShowsTheNumber) {
    CDisplayStringComponent component;
    component.m_rect = {10, 10, 160, 160};
    DeleteAllObjects(component.m_valueTexts);
    component.strExpression = "2";
    Drawn(component);
    EXPECT_EQ(component.m_rect.Width(), Extent(" 2.000 ").cx);
}

// --- Text component ----------------------------------------------------------------------------

class TextComponentTest : public ComponentTest {
protected:
    // The rectangle covers pixels 10 to 159 both ways, 150 by 150, as right and bottom lie just
    // outside. The expected positions in the tests below are worked out from these numbers.
    void SetUp() override {
        ComponentTest::SetUp();
        m_text.m_rect = {10, 10, 160, 160};
    }
    CTextComponent m_text;
};

TEST_F(TextComponentTest, AFreshOneDrawsTextTopLeftUnfilled) {
    const QImage image = Drawn(m_text);
    const CRect ink = InkBox(image);
    EXPECT_EQ(m_text.m_rect.Width(), 150) << "the rectangle is the user's";
    EXPECT_NEAR(ink.left, 10, 3);
    EXPECT_NEAR(ink.top, 10, 5);
    // Ink ending less than 20 pixels below the top edge leaves room for one line only, and the
    // wrapping test relies on the same measure.
    EXPECT_LT(ink.bottom, 10 + 20);
    EXPECT_GT(Count(image, kBlack), 20);
    EXPECT_EQ(Count(image, kWhite), 0) << "no background fill";
    EXPECT_EQ(Count(image, kRed), 0) << "no error cross";
    EXPECT_EQ(m_text.m_font->GetLogFont().weight, FW_BOLD);
}

TEST_F(TextComponentTest, WrapsAtSpacesButNeverInsideAWord) {
    m_text.SetText("one two three four five six seven eight nine ten");
    CRect ink = InkBox(Drawn(m_text));
    EXPECT_GT(ink.Height(), 40) << "several lines";
    EXPECT_LE(ink.right, 160);

    // A word wider than the 150 pixels has no space to break at, so it stays on one line and is
    // cut at the edge. The ink box's right side is exclusive, so 160 means that the last inner
    // column is inked.
    m_text.SetText("Supercalifragilisticexpialidocious");
    ink = InkBox(Drawn(m_text));
    EXPECT_LT(ink.Height(), 20) << "one line, clipped";
    EXPECT_EQ(ink.right, 160);
}

TEST_F(TextComponentTest, AlignmentWordsInAnyCase) {
    m_text.SetText("Hi");
    const int width = Extent("Hi").cx; // a word-broken line drops its trailing blank
    struct SCase {
        const char* word;
        int left;
    };
    // Centred text starts at 10 plus half the free width, right-aligned text at 160 minus its own
    // width. For a width of 20 that would be 75 and 140. A word that is not an alignment, such as
    // "middle", falls back to the left edge.
    const std::vector<SCase> cases = {{"center", 10 + (150 - width) / 2}, {"CENTER", 10 + (150 - width) / 2},
                                      {"Center", 10 + (150 - width) / 2}, {"right", 160 - width},
                                      {"Left", 10},  {"middle", 10}};
    for (const SCase& c : cases) {
        // This component reads its expression as the alignment word instead of evaluating it for a
        // value to show.
        m_text.strExpression = c.word;
        const CRect ink = InkBox(Drawn(m_text));
        EXPECT_NEAR(ink.left, c.left, 2) << c.word;
    }
}

TEST_F(TextComponentTest, BackgroundFillsTheWholeRectangleUnlessWhite) {
    m_text.InitProperties();
    CValue color;
    color.SetNumber(kBlue);
    ASSERT_EQ(m_text.SetMemberByName("BackColor", color), 1);
    QImage image = Drawn(m_text);
    // Equal counts inside the rectangle and over the whole image mean that no blue pixel lies
    // outside it.
    EXPECT_EQ(Count(image, kBlue, {10, 10, 160, 160}), Count(image, kBlue));
    EXPECT_EQ(PixelAt(image, 159, 159), kBlue);
    EXPECT_EQ(PixelAt(image, 160, 160), kGrey);
    // White stands for no background, so no white pixel may appear, not even under the text.
    color.SetNumber(kWhite);
    m_text.SetMemberByName("BackColor", color);
    EXPECT_EQ(Count(Drawn(m_text), kWhite), 0);
}

TEST_F(TextComponentTest, HiddenItStillTakesClicksAndBlinkDrawsEverySecondTime) {
    m_text.m_actions.push_back(ToggleSpeedKey());
    m_text.ResetActions();
    // The expression hides the drawing alone. OnClick() still reports the click as taken and runs
    // the toggle, so SpeedKey becomes "A".
    m_text.strVisible = "0";
    EXPECT_EQ(Count(Drawn(m_text), kBlack), 0);
    EXPECT_TRUE(m_text.OnClick("", false)) << "the shown flag stays";
    EXPECT_EQ(m_text.m_strSpeedKey, "A");

    m_text.strVisible.clear();
    m_text.strBlink = "1";
    // The fields were written directly, so the component has to be told before its new expressions
    // count. From then on the draws alternate, starting with a hidden one, so the order of the
    // Drawn() calls matters.
    m_text.OnMemberChanged();
    std::vector<bool> drawn;
    for (int i = 0; i < 4; ++i) drawn.push_back(Count(Drawn(m_text), kBlack) > 0);
    EXPECT_EQ(drawn, (std::vector<bool>{false, true, false, true}));
}

// Runs outside the fixture, so the component belongs to no document, and the application object
// that Qt needs for text drawing has to be ensured here.
TEST(TextComponentAlone, DrawsNothingWithoutADocument) {
    EnsureGuiApplication();
    CTextComponent text;
    text.m_rect = {10, 10, 160, 160};
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    CkvDC dc(&image);
    text.Draw(dc, false, false, nullptr);
    EXPECT_EQ(image.pixel(20, 20), QColor(192, 192, 192).rgb());
    // One untouched pixel could simply lie between letters, so the whole image is searched for
    // black as well.
    int black = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) black += PixelAt(image, x, y) == kBlack;
    EXPECT_EQ(black, 0);
}

// --- Panel -------------------------------------------------------------------------------------

class PanelTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_panel.m_rect = {10, 10, 160, 160};
    }
    CPanelComponent m_panel;
};

// Draw() is called with exactly one of its two flags set, once each way, and the panel must appear
// both times. A drawing with neither flag is the foreground pass and leaves the ground untouched;
// InkBox() reports that as a right side of -1.
TEST_F(PanelTest, DrawsInTheBackgroundPassesOnly) {
    const COLORREF face = KvRgb(212, 208, 200);
    for (bool full : {false, true}) {
        QImage image = Ground();
        CkvDC dc(&image);
        m_panel.Draw(dc, full, !full, nullptr);
        EXPECT_EQ(PixelAt(image, 80, 80), face) << full;
        EXPECT_NE(PixelAt(image, 10, 10), face) << "the raised edge";
        EXPECT_NE(PixelAt(image, 159, 159), face);
        EXPECT_EQ(PixelAt(image, 160, 160), kGrey);
    }
    EXPECT_EQ(InkBox(Drawn(m_panel)).right, -1) << "nothing in the foreground pass";
    m_panel.Visible = 0;
    EXPECT_EQ(InkBox(Drawn(m_panel, 1.0, true)).right, -1);
}

// DrawEdge decides whether there is an edge at all, and RaisedEdge only which kind. With DrawEdge
// at 0 the panel is a flat fill of 150 by 150 pixels.
TEST_F(PanelTest, EdgeStyles) {
    const QImage raised = Drawn(m_panel, 1.0, true);
    m_panel.RaisedEdge = 0;
    const QImage sunken = Drawn(m_panel, 1.0, true);
    m_panel.DrawEdge = 0;
    const QImage flat = Drawn(m_panel, 1.0, true);

    // The edges drawn by hand on the same ground.
    const auto edged = [](unsigned edge) {
        QImage image = Ground();
        CkvDC dc(&image);
        CRect r{10, 10, 160, 160};
        dc.FillSolidRect(r, KvRgb(212, 208, 200));
        if (edge) dc.DrawEdge(&r, edge, BF_RECT);
        return image;
    };
    EXPECT_TRUE(raised == edged(EDGE_RAISED));
    EXPECT_TRUE(sunken == edged(EDGE_SUNKEN));
    EXPECT_TRUE(flat == edged(0));
    // Guards the comparisons above: if neither edge style drew anything, the images could still
    // match their references.
    EXPECT_FALSE(raised == sunken);
    EXPECT_EQ(Count(flat, KvRgb(212, 208, 200)), 150 * 150);
}

TEST_F(PanelTest, ArchiveBytesReadBackWhateverTheVersionWord) {
    m_panel.SetName("Frame");
    m_panel.BackColor = 0x123456;
    m_panel.RaisedEdge = 0;
    // A plain base object with the same name and rectangle supplies the leading bytes, so the
    // expectation covers only what the panel adds: a version word of 1, the colour, DrawEdge and
    // RaisedEdge, each as 32 bits.
    CDisplayComponentBase base;
    base.SetName("Frame");
    base.m_rect = m_panel.m_rect;
    const Bytes basePart = StoreRecord(base);

    CBytes expected;
    expected.Add(basePart).U32(1).U32(0x123456).U32(1).U32(0);
    ASSERT_EQ(StoreRecord(m_panel), Bytes(expected));

    // The version word is 7 here and the three values differ from those stored above. They must be
    // read in the same order, so the version does not select another layout.
    CBytes other;
    other.Add(basePart).U32(7).U32(0xABCDEF).U32(0).U32(1);
    CPanelComponent read;
    LoadRecord(read, other);
    EXPECT_EQ(read.BackColor, 0xABCDEFu);
    EXPECT_EQ(read.DrawEdge, 0);
    EXPECT_EQ(read.RaisedEdge, 1);
}

} // namespace
