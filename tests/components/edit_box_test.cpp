// The edit boxes without a window: what they submit and take back from their target, how
// they draw, their members and their archive forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/colors.h"
#include "components/edit_box_component.h"
#include "document/connection_list.h"
#include "pages/component_factory.h"
#include "pages/page.h"
#include "tests/components/component_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/script_text.h"
#include "tests/support/stored_object.h"

namespace {

// Binds one single-line edit box to the script variable Target and watches what reaches that
// variable when the box is clicked, submitted or drawn. Results are read back through script
// evaluation, so a check sees the value a script would see. Tests that click the Set button draw
// the box first and take the button's rectangle from that draw. The archive tests build the
// expected bytes by hand from ValueRecord and EditTail, then compare them with a stored box or
// load a box from them.
class EditBoxTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        // The third argument is 1 here, for a variable that receives text, and 0 for Level, which
        // the tests fill with a number.
        ASSERT_EQ(m_doc.GetConnectionList().GetGlobalVariables().DeclareVariable("Target", 0, 1, 0), 1);
        m_box.m_rect = {60, 20, 160, 36};
        m_box.SetChannel.SetText("Target");
        m_box.InitProperties();
    }
    // A Target that nothing has assigned yet reads as empty text, so the tests use "" to mean that
    // nothing was submitted.
    std::string Target() { return EvalScriptText("Target"); }

    CSingleEditBoxComponent m_box;
};

TEST(SubmittedText, OneTrailingLineBreakGoesFromTextsLongerThanOneCharacter) {
    // A "\r\n" pair counts as one break, so "a\r\n\r\n" keeps its first pair. A lone "\n" stays
    // because it is one character long, while "\r\n" is two characters long and leaves nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\r\n", "a"}, {"a\n", "a"}, {"a\r", "a"}, {"\n", "\n"}, {"\r", "\r"},
        {"a\n\n", "a\n"}, {"a\r\n\r\n", "a\r\n"}, {"12.5", "12.5"}, {"", ""}, {"\r\n", ""},
    };
    for (const auto& [contents, sent] : cases) EXPECT_EQ(SubmittedText(contents), sent) << contents.size();
}

// The second argument of OnClick is true for the press and false for the release. The press
// returns false and leaves Target alone; the release returns true and assigns "12.5", without the
// line break at the end of the contents.
TEST_F(EditBoxTest, SubmittingAssignsTheContentsAsText) {
    m_box.SetContents("12.5\r\n");
    EXPECT_FALSE(m_box.OnClick("", true)) << "a press submits nothing";
    EXPECT_EQ(Target(), "");
    EXPECT_TRUE(m_box.OnClick("", false));
    EXPECT_EQ(Target(), "12.5");
}

TEST_F(EditBoxTest, AReadOnlyBoxSubmitsNothingWhateverAsks) {
    m_box.strExpression = "1"; // read-only
    // These three settings rule out the other reasons for not submitting: both triggers are on and
    // unchanged contents would count too. What remains to hold "7" back is the read-only state.
    m_box.DoOnSet = 1;
    m_box.DoOnCR = 1;
    m_box.OnlyIfChanged = 0;
    m_box.SetContents("7");
    QImage image = Ground();
    DrawOnce(m_box, image);
    // The rectangle is read after a draw. An empty one would make the clicks below miss the
    // button, and the test would pass without having tried it.
    ASSERT_FALSE(m_box.m_setButtonRect.IsRectEmpty());
    const CPoint button = m_box.m_setButtonRect.CenterPoint();
    m_box.Submit();
    // The press is still taken by the read-only box, as the true result shows; it is the submit
    // that must not follow.
    EXPECT_TRUE(m_box.OnLButtonDown(kMouseFlagLeftButton, button.x, button.y));
    m_box.OnLButtonUp(0, button.x, button.y, "Page_1");
    EXPECT_EQ(Target(), "");
    // Editable again: the Set button submits.
    m_box.strExpression = "0";
    // The new expression is followed by a rebuild and a draw before the click. The button point
    // from the first draw is used again, so the layout must not depend on the read-only state.
    m_box.Rebuild();
    DrawOnce(m_box, image);
    EXPECT_TRUE(m_box.OnLButtonUp(0, button.x, button.y, "Page_1"));
    EXPECT_EQ(Target(), "7");
}

// UpdateEdit returns true in all three cases, even for a name that does not exist, so its result
// does not tell whether the contents changed.
TEST_F(EditBoxTest, UpdateEditTakesTheTargetsValueOrKeepsTheContents) {
    CSingleEditBoxComponent number;
    ASSERT_EQ(m_doc.GetConnectionList().GetGlobalVariables().DeclareVariable("Level", 0, 0, 0), 1);
    ASSERT_EQ(RunScriptText("Level = 2.5"), "ok");
    ASSERT_EQ(RunScriptText("Target = \"open\""), "ok");
    const struct {
        const char* target;
        const char* contents;
    } cases[] = {{"Level", "2.5"}, {"Target", "open"}, {"NoSuchName", "kept"}};
    for (const auto& c : cases) {
        // The contents are reset on each turn; otherwise the unknown name would find "open" from
        // the turn before, and "kept" could not be told from a leftover.
        number.SetContents("kept");
        number.SetChannel.ResetAndSetText(c.target);
        EXPECT_TRUE(number.UpdateEdit());
        EXPECT_EQ(number.Contents(), c.contents) << c.target;
    }
}

TEST_F(EditBoxTest, UpdateEditsFromAScriptThreadFillsTheBoxesOfThePage) {
    CPage* page = m_doc.GetShownPages().at(0);
    auto box = std::make_shared<CSingleEditBoxComponent>();
    box->SetChannel.SetText("Level");
    page->AddComponent(box);
    ASSERT_EQ(m_doc.GetConnectionList().GetGlobalVariables().DeclareVariable("Level", 0, 0, 0), 1);
    ASSERT_EQ(RunScriptText("Level = 2.5"), "ok");
    std::string result;
    // The script runs on a second thread while this one waits in join and handles no events.
    // UpdateEdits therefore has to finish without handing work to the waiting thread, or the join
    // would not return. The result is read after the join, so the two threads do not share it at
    // the same time.
    std::thread script([&] { result = RunScriptText("Page." + page->GetName() + ".UpdateEdits()"); });
    script.join();
    EXPECT_EQ(result, "ok");
    EXPECT_EQ(box->Contents(), "2.5");
}

TEST_F(EditBoxTest, ASubmitActionSubmitsEveryEditableBoxOfItsPageLastToFirst) {
    CPage* page = m_doc.GetShownPages().at(0);
    ASSERT_EQ(RunScriptText("Target = \"\""), "ok");
    // Three boxes, the middle one read-only, submit to one target.
    const std::vector<std::pair<std::string, std::string>> boxes = {{"a", "0"}, {"b", "1"}, {"c", "0"}};
    // The boxes join the page in the order a, b, c, which is the order the submit has to walk
    // backwards.
    for (const auto& [text, readOnly] : boxes) {
        auto box = std::make_shared<CEditBoxComponent>();
        box->m_rect = {10, 10, 50, 26};
        box->SetChannel.SetText("Target");
        box->strExpression = readOnly;
        box->SetContents(text);
        QImage image = Ground();
        DrawOnce(*box, image);
        page->AddComponent(box);
    }
    // Each submit assigns its own text: the one left is the first box's, submitted last.
    m_doc.SubmitPage(page->GetName());
    // Going last to first, "c" is assigned, "b" is skipped as read-only and "a" overwrites what is
    // there. The opposite order would leave "c".
    EXPECT_EQ(Target(), "a");
    ASSERT_EQ(RunScriptText("Target = \"\""), "ok");
    // Index 1 is the box "b". Submitting it directly shows that the box itself refuses, whatever
    // the page does.
    page->GetComponents().at(1)->Submit();
    EXPECT_EQ(Target(), "") << "the read-only box";
}

TEST_F(EditBoxTest, MembersOfTheReadOnlyColoursAndTheContents) {
    CValue value;
    // The fraction is cut off, not rounded: 255.9 is stored as colour 255, and reading the member
    // gives 255 back. The new entry gets the threshold 0.
    value.SetNumber(255.9);
    CChannelSpecifier name;
    name.SetText("InvalidBackColor");
    std::string error;
    ASSERT_TRUE(m_box.SetMember(name, value, error));
    ASSERT_EQ(m_box.m_invalidBackColors.size(), 1u);
    const auto* entry = dynamic_cast<const CColors*>(m_box.m_invalidBackColors.front());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_nColor, 255u);
    EXPECT_EQ(entry->m_dThreshold, 0.0);
    // The name is set again before each call, so no call relies on what an earlier one left in the
    // specifier.
    name.SetText("InvalidBackColor");
    CValue read;
    ASSERT_TRUE(m_box.GetMember(name, read, error));
    EXPECT_EQ(read.GetNumber(), 255);

    CValue text;
    text.SetString("typed");
    // Contents and strContents reach the same text: it is written through the first name and read
    // through the second.
    name.SetText("Contents");
    ASSERT_TRUE(m_box.SetMember(name, text, error));
    EXPECT_EQ(m_box.Contents(), "typed");
    name.SetText("strContents");
    ASSERT_TRUE(m_box.GetMember(name, read, error));
    EXPECT_EQ(read.GetString(), "typed");
}

// --- Drawing -----------------------------------------------------------------------------------

TEST(EditBoxKinds, EveryKindIsMadeSixteenHighWithItsStyle) {
    const struct {
        int code;
        const char* name;
        uint32_t style;
    } cases[] = {{7, "CEditBoxComponent", 1073745988u},
                 {54, "CSingleEditBoxComponent", 1073741952u},
                 {59, "CPasswordEditBoxComponent", 1073741984u}};
    for (const auto& c : cases) {
        std::unique_ptr<CComponent> made = MakeComponentOfCode(c.code);
        ASSERT_NE(made, nullptr) << c.code;
        EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, c.name);
        // The rectangle starts 250 high. SetDefaultSize keeps left, top and right and moves the
        // bottom to 7 + 16 = 23.
        made->m_rect = {5, 7, 255, 257};
        made->SetDefaultSize();
        EXPECT_EQ(made->m_rect, CRect(5, 7, 255, 23)) << c.name;
        EXPECT_EQ(static_cast<CEditBoxComponent*>(made.get())->m_editStyle, c.style);
        // Kind tests for the value family are false: the class record names the component.
        EXPECT_FALSE(made->IsKindOf(KV_RUNTIME_CLASS(CDisplayComponentBase))) << c.name;
    }
}

TEST_F(EditBoxTest, APasswordDrawsOneStarPerCharacter) {
    CPasswordEditBoxComponent password;
    CSingleEditBoxComponent plain;
    for (CEditBoxComponent* box : {static_cast<CEditBoxComponent*>(&password), static_cast<CEditBoxComponent*>(&plain)}) {
        box->m_rect = {20, 20, 200, 36};
        // With caption and units gone, the contents are what can make the two pictures differ.
        box->strCaption.clear();
        box->strUnits.clear();
    }
    password.SetContents("abc");
    plain.SetContents("***");
    const QImage drawn = Drawn(password);
    EXPECT_EQ(drawn, Drawn(plain)) << "abc drawn as ***";
    plain.SetContents("abc");
    // This guards the equality above, which would also hold if neither box drew its contents at
    // all.
    EXPECT_NE(drawn, Drawn(plain));
    EXPECT_EQ(password.Contents(), "abc");
}

TEST_F(EditBoxTest, TheFontSizeKeepsWithinItsLimits) {
    m_box.XSizeMin = 8;
    m_box.XSizeMax = 20;
    // 50 is cut to the upper limit 20 and 3 is raised to the lower limit 8. An empty size also
    // ends at the lower limit.
    const std::vector<std::pair<std::string, float>> cases = {{"50", 20.0f}, {"3", 8.0f}, {"12", 12.0f}, {"", 8.0f}};
    for (const auto& [size, height] : cases) {
        m_box.strXSize = size;
        m_box.Rebuild();
        // The picture is not used; the draw is run for the font size it leaves in m_fLastFontSize.
        Drawn(m_box);
        EXPECT_EQ(m_box.m_fLastFontSize, height) << size;
    }
}

TEST_F(EditBoxTest, TheBoxShowsCaptionContentsUnitsAndSetButton) {
    m_box.strCaption = "Speed";
    m_box.strUnits = "rpm";
    m_box.DoOnSet = 1;
    m_box.strSetButtonCaption = "Set";
    m_box.SetContents("1500");
    m_box.m_backColors = {new CColors(KvRgb(255, 255, 160), 0)};
    const QImage image = Drawn(m_box);
    // The box is the rectangle grown by 2, its inside in the background colour.
    EXPECT_EQ(PixelAt(image, 150, 33), KvRgb(255, 255, 160));
    const CRect& button = m_box.m_setButtonRect;
    EXPECT_EQ(button.left, 160 + 8 - 2);
    EXPECT_EQ(PixelAt(image, button.right - 4, button.bottom - 4), KvRgb(160, 160, 160));
    EXPECT_LT(m_box.m_outerRect.left, 60 - 20) << "the caption left of the box";
    EXPECT_EQ(m_box.m_outerRect.right, 160 + button.Width() + 5 + 3) << "up to the units";
    // The count covers the strip left of the box, which ends at 60 - 2 = 58. More than ten black
    // pixels prove that text is there without tying the test to a font.
    EXPECT_GT(Count(image, kBlack, {10, 20, 58, 36}), 10) << "caption";
    EXPECT_GT(Count(image, kBlack, {button.right, 20, 320, 36}), 10) << "units";
}

// --- Archive -----------------------------------------------------------------------------------

// The value component's record of a box that kept the value component's fields.
Bytes ValueRecord() {
    // The value component keeps its defaults, so a box matches this record only while the fields
    // it shares with the value component are at their defaults too.
    CDisplayValueComponent value;
    return StoreRecord(value);
}

// Builds what follows the value record. Version 2 adds the word for OnlyIfChanged, here 0, and
// version 4 the word for m_bAutoUpdate, here 1. The target is either plain text in targetText or a
// stored specifier placed between those two words. Two empty lists close the tail. The order of
// the calls is the order of the bytes, so a moved line describes another format.
Bytes EditTail(uint32_t version, const std::string& contents, const std::string& targetText, bool withTarget) {
    CBytes bytes;
    bytes.U32(version).Text(contents).U32(1).U32(0).U32(1).Text("OK").Text(targetText).Text("Color[0]");
    if (version >= 2) bytes.U32(0);
    if (withTarget) {
        CChannelSpecifier target;
        target.SetText("Target");
        bytes.Add(StoreRecord(target));
    }
    if (version >= 4) bytes.U32(1);
    bytes.Count(0).Count(0);
    return bytes;
}

TEST_F(EditBoxTest, TheArchiveFormOfEachKind) {
    const struct {
        std::unique_ptr<CEditBoxComponent> box;
        // A password box stores empty text in place of what was typed, so its contents do not
        // reach the archive.
        std::string contentsStored;
        // The single-line box writes one more word of 1 after the shared tail, and the password
        // box two.
        int tailWords;
    } cases[] = {{std::make_unique<CEditBoxComponent>(), "secret", 0},
                 {std::make_unique<CSingleEditBoxComponent>(), "secret", 1},
                 {std::make_unique<CPasswordEditBoxComponent>(), "", 2}};
    for (const auto& c : cases) {
        CEditBoxComponent& box = *c.box;
        box.SetContents("secret");
        box.DoOnCR = 1;
        box.DoOnSubmit = 1;
        box.strSetButtonCaption = "OK";
        box.strColorExpression = "Color[0]";
        box.OnlyIfChanged = 0;
        box.SetChannel.SetText("Target");
        box.m_bAutoUpdate = 1;
        CBytes expected;
        // In version 4 the target text is stored empty, because the target itself goes in as a
        // specifier record.
        expected.Add(ValueRecord()).Add(EditTail(4, c.contentsStored, "", true));
        for (int i = 0; i < c.tailWords; ++i) expected.U32(1);
        const Bytes stored = StoreRecord(box);
        EXPECT_EQ(stored, expected.Get()) << box.GetRuntimeClass()->m_lpszClassName;

        // Loading empties the contents whatever was stored.
        auto loaded = std::unique_ptr<CEditBoxComponent>(
            static_cast<CEditBoxComponent*>(box.GetRuntimeClass()->CreateObject()));
        // Contents are put in first, so that finding them empty afterwards proves that loading
        // cleared them.
        loaded->SetContents("before");
        LoadRecord(*loaded, stored);
        EXPECT_EQ(loaded->Contents(), "");
        EXPECT_EQ(loaded->SetChannel.GetText(), "Target");
        EXPECT_EQ(loaded->m_bAutoUpdate, 1);
        EXPECT_EQ(loaded->OnlyIfChanged, 0);
        EXPECT_EQ(loaded->strColorExpression, "Color[0]");
    }
}

TEST_F(EditBoxTest, OlderVersionsTakeTheTargetFromTheStoredText) {
    const struct {
        uint32_t version;
        // Version 1 has no word for this field, so loading gives 1. Version 2 stores 0, and that
        // value is taken.
        int32_t onlyIfChanged;
    } cases[] = {{1, 1}, {2, 0}};
    for (const auto& c : cases) {
        CEditBoxComponent box;
        box.SetContents("before");
        // Set to 1 beforehand: these records carry no such word, and loading must turn it off
        // instead of leaving the old value.
        box.m_bAutoUpdate = 1;
        LoadRecord(box, CBytes().Add(ValueRecord()).Add(EditTail(c.version, "typed", "Old.Name", false)));
        EXPECT_EQ(box.SetChannel.GetText(), "Old.Name") << c.version;
        EXPECT_EQ(box.Contents(), "");
        EXPECT_EQ(box.OnlyIfChanged, c.onlyIfChanged);
        EXPECT_EQ(box.m_bAutoUpdate, 0);
    }
}

} // namespace
