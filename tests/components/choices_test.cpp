// The radio and the combo box: their rows and the match rule, the mouse, the script
// functions under the choices lock, the hosted drop-down list, the properties dialog's
// choices grid and the archive records.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <thread>

#include "components/button_component.h"
#include "components/check_box_component.h"
#include "components/combo_box_component.h"
#include "components/control_dialogs.h"
#include "components/radio_component.h"
#include "components/spin_button_component.h"
#include "components/ui/component_combo_box.h"
#include "components/ui/control_dialogs_ui.h"
#include "core/lang.h"
#include "core/translation.h"
#include "pages/component_action.h"
#include "pages/strings_entry.h"
#include "pages/window_message.h"
#include "shell/controls/grid_table.h"
#include "tests/components/control_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

// Empties the list before filling it, so a combo box passed in loses the three choices it starts
// with. A braced list such as {{"One", "1"}} gives each row its prompt first and its value second.
void SetChoices(CRadioComponent& radio, std::initializer_list<std::pair<const char*, const char*>> choices) {
    DeleteAllObjects(radio.m_choices);
    for (const auto& [prompt, value] : choices) radio.m_choices.push_back(new CRadioStrings(prompt, value));
}

// Calls a member of the component as a script does ("AddChoice(...)"); its answer.
int Call(CComponent& component, const std::string& call, std::string* error = nullptr) {
    // The text goes through the same parser and member lookup as a script's call. The result is
    // zero when the call is refused, and the reason then comes back in the error text, which a
    // caller may leave out.
    CChannelSpecifier spec;
    spec.SetText(call);
    CValue value;
    std::string text;
    const int result = component.GetMember(spec, value, text);
    if (error) *error = text;
    return result;
}

class ChoicesTest : public ControlTest {};

// Pins the match rule that decides which row counts as chosen. A target holding the number 2
// matches the choice "2.0", since both are 2 by value; a target holding the text "2" does not,
// since the characters differ.
TEST(ChoiceMatch, NumbersMatchByValueTextsExactly) {
    struct SCase {
        bool text;
        const char* held;
        const char* choice;
        bool matches;
    };
    // Rows with text false must hold something std::stod can read, because it throws otherwise.
    // The choice side may be anything: "two" is no number and simply fails to match.
    const SCase cases[] = {
        {false, "2", "2", true}, {false, "2", "2.0", true}, {false, "2", "2.5", false},
        {false, "2", "two", false}, {true, "2", "2", true},  {true, "2", "2.0", false},
        {true, "On", "on", false},
    };
    for (const SCase& c : cases) {
        CValue target;
        if (c.text)
            target.SetString(c.held);
        else
            target.SetNumber(std::stod(c.held));
        EXPECT_EQ(SChoiceMatch::Matches(target, c.choice), c.matches) << c.held << " / " << c.choice;
    }
}

TEST_F(ChoicesTest, RadioWithoutChoicesDrawsARedCross) {
    CRadioComponent radio;
    radio.m_rect = {10, 10, 110, 60};
    const QImage image = Drawn(radio);
    EXPECT_EQ(PixelAt(image, 10, 10), kRed);
    // The right and bottom edges are excluded, so the last column of a rectangle ending at 110 is
    // 109. The point (60, 35) below is the centre, where the two lines meet.
    EXPECT_EQ(PixelAt(image, 109, 10), kRed);
    EXPECT_EQ(PixelAt(image, 60, 35), kRed);
    // One diagonal across 100 columns gives about 100 pixels, so more than 150 needs both lines.
    EXPECT_GT(Count(image, kRed), 150);
    // Equal counts mean that no red lies outside the rectangle, with one pixel of tolerance at the
    // right and bottom.
    EXPECT_EQ(Count(image, kRed), Count(image, kRed, {10, 10, 111, 61}));
}

TEST_F(ChoicesTest, RadioChecksTheMatchingRowAndDrawsOnlyWholeRows) {
    CRadioComponent radio;
    UseTarget(radio, radio.m_setChannel);
    SetChoices(radio, {{"One", "1"}, {"Two", "2.0"}, {"Three", "3"}});
    radio.m_rect = {0, 0, 150, 100};
    // The number 7 matches none of 1, 2.0 and 3, so this picture is the baseline with no row
    // checked.
    StoreNumber(radio, "Target", 7);
    const QImage none = Drawn(radio);
    // A row is the line height plus 2 pixels. The height is read after a draw, and the assertion
    // below stops the test if it is too small for the row comparisons to mean anything.
    const int row = radio.m_nLineHeight + 2;
    ASSERT_GT(radio.m_nLineHeight, 5);
    StoreNumber(radio, "Target", 2);
    const QImage two = Drawn(radio);
    // Only the second row's button changes.
    EXPECT_EQ(InkBox(two, kGrey, {0, 0, row, row}), InkBox(none, kGrey, {0, 0, row, row}));
    // QImage::copy takes x, y, width and height, so this is the square at the left of the second
    // row. The number 2 checks it although the choice is written "2.0".
    EXPECT_NE(two.copy(0, row, row, row), none.copy(0, row, row, row));
    EXPECT_EQ(two.copy(0, 2 * row, row, row), none.copy(0, 2 * row, row, row));

    // Two and a half rows high: the third is left out.
    radio.m_rect = {0, 0, 150, 2 * row + row / 2};
    // With a line height of 16 a row is 18 and the rectangle 45 high: the third row would end at
    // 54, so the ink must stop at 36. The box's bottom is exclusive, hence the "or equal".
    EXPECT_LE(InkBox(Drawn(radio)).bottom, 2 * row);
}

TEST_F(ChoicesTest, RadioAssignsTheRowReleasedInside) {
    CRadioComponent radio;
    UseTarget(radio, radio.m_setChannel);
    SetChoices(radio, {{"One", "1"}, {"Two", "2"}, {"Three", "3"}});
    radio.m_rect = {0, 0, 150, 100};
    Drawn(radio);
    const int row = radio.m_nLineHeight + 2;
    StoreNumber(radio, "Target", 0);

    // One pixel below two full rows lies in the third row, whose value is "3".
    EXPECT_TRUE(radio.OnLButtonDown(kMouseFlagLeftButton, 20, 2 * row + 1));
    // x = 200 is right of the rectangle, which ends at 150. Dragging out drops the pressed row to
    // -1, so the release that follows is refused and the target keeps its 0.
    radio.OnMouseMove(kMouseFlagLeftButton, 200, 2 * row + 1);
    EXPECT_EQ(radio.m_nPressedChoice, -1);
    EXPECT_FALSE(radio.OnLButtonUp(0, 200, 2 * row + 1, "Main"));
    EXPECT_EQ(Number(radio, "Target"), 0);

    EXPECT_TRUE(radio.OnLButtonDown(kMouseFlagLeftButton, 20, 2 * row + 1));
    EXPECT_TRUE(radio.OnLButtonUp(0, 140, 95, "Main")); // anywhere inside
    // The row pressed decides, not the place of the release: y = 95 lies below the third row, yet
    // the value assigned is that row's.
    EXPECT_EQ(Text(radio, "Target"), "3");
    // A row below the choices assigns nothing.
    EXPECT_TRUE(radio.OnLButtonDown(kMouseFlagLeftButton, 20, 95));
    // The press is still taken because it falls inside the rectangle, but there is no row to
    // remember, so the release reports nothing done. This relies on three rows ending above y =
    // 95.
    EXPECT_FALSE(radio.OnLButtonUp(0, 20, 95, "Main"));
}

TEST_F(ChoicesTest, ScriptFunctionsAddAndClearChoices) {
    CRadioComponent radio;
    radio.InitProperties();
    radio.m_rect = {10, 10, 110, 60};
    EXPECT_TRUE(Call(radio, "AddChoice(\"x\", 3)"));
    ASSERT_EQ(radio.m_choices.size(), 1u);
    EXPECT_EQ(radio.ChoiceAt(0)->m_strPrompt, "x");
    // The script passes the number 3, and the choice keeps it as text, which is the form the match
    // rule compares against.
    EXPECT_EQ(radio.ChoiceAt(0)->m_strValue, "3");
    std::string error;
    // A call without the value argument must fail as a whole: zero result, an error text and no
    // half-made row in the list.
    EXPECT_FALSE(Call(radio, "AddChoice(\"y\")", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(radio.m_choices.size(), 1u);
    EXPECT_TRUE(Call(radio, "ClearChoices()"));
    EXPECT_TRUE(radio.m_choices.empty());
    // Clearing the list by script leads back to the drawing for a radio without choices, whose
    // cross passes through the centre.
    EXPECT_EQ(PixelAt(Drawn(radio), 60, 35), kRed);
}

// A script thread changes the choices while the GUI thread draws and clicks.
TEST_F(ChoicesTest, ChoicesChangeSafelyWhileDrawnAndClicked) {
    CRadioComponent radio;
    radio.InitProperties();
    UseTarget(radio, radio.m_setChannel);
    radio.m_rect = {0, 0, 150, 100};
    // The lambda captures the radio by reference, so the radio must outlive the thread; the join
    // further down ensures that.
    std::thread script([&] {
        CChannelSpecifier add, clear;
        add.SetText("AddChoice(\"x\", 1)");
        clear.SetText("ClearChoices()");
        CValue value;
        std::string error;
        for (int i = 0; i < 400; ++i) {
            // One parsed specifier serves all 400 calls, so its segment index is set to 0 before
            // each. The member functions are called directly here, without the lookup that Call
            // goes through.
            add.SetSegmentIndex(0);
            CRadioComponent::AddChoiceMember(add, value, error, &radio, 0);
            // Clears after each seventh addition. The last clear comes at i = 398, and i = 399
            // then adds one more row.
            if (i % 7 == 6) CRadioComponent::ClearChoicesMember(clear, value, error, &radio, 0);
        }
    });
    for (int i = 0; i < 100; ++i) {
        Drawn(radio);
        radio.OnLButtonDown(kMouseFlagLeftButton, 10, 5);
        radio.OnLButtonUp(0, 10, 5, "Main");
    }
    // Must be reached on every path: destroying a std::thread that is still joinable ends the
    // process, so an ASSERT that returns early must not be put between the start and this join.
    script.join();
    CSingleLock lock(&radio.m_choicesLock, true);
    // 400 % 7 is 1, the single row added after the last clear. A lost or doubled addition after
    // that clear would change the count.
    EXPECT_EQ(radio.m_choices.size(), 400u % 7u);
}

TEST_F(ChoicesTest, FindAndReplaceChangesOnlyPrompts) {
    CRadioComponent radio;
    radio.InitProperties();
    SetChoices(radio, {{"Pump speed", "Pump"}, {"PUMP off", "0"}});
    radio.strCaption = "Pump";
    radio.m_setChannel.SetText("Pump");
    // The last argument 1 makes the search mind case: "Pump speed" changes and "PUMP off" stays.
    // With 0 below, "pump" finds "PUMP off" as well.
    radio.ReplaceName("Pump", "Fan", 1);
    EXPECT_EQ(radio.ChoiceAt(0)->m_strPrompt, "Fan speed");
    EXPECT_EQ(radio.ChoiceAt(1)->m_strPrompt, "PUMP off");
    radio.ReplaceName("pump", "Fan", 0);
    EXPECT_EQ(radio.ChoiceAt(1)->m_strPrompt, "Fan off");
    // The value, the caption and the channel text all contain "Pump" too, and both replacements
    // must leave them alone.
    EXPECT_EQ(radio.ChoiceAt(0)->m_strValue, "Pump");
    EXPECT_EQ(radio.strCaption, "Pump");
    EXPECT_EQ(radio.m_setChannel.GetText(), "Pump");
}

TEST_F(ChoicesTest, EntriesOfAnotherClassArePassedOver) {
    CComboBoxComponent combo;
    UseTarget(combo, combo.m_setChannel);
    // The list can hold objects of other classes. The order is now Combo0, the stranger, Combo1,
    // Combo2, so list indexes and choice values no longer agree.
    combo.m_choices.insert(combo.m_choices.begin() + 1, new CStrings("Not a choice", 1));
    StoreNumber(combo, "Target", 1);
    EXPECT_TRUE(combo.UpdateEdit());
    EXPECT_EQ(combo.m_strContents, "Combo1"); // now at index 2
    // Index 1 is now the stranger. Selecting it must change neither the shown text nor the target.
    combo.SelectChoice(1);
    EXPECT_EQ(combo.m_strContents, "Combo1");
    EXPECT_EQ(Number(combo, "Target"), 1);
    combo.m_rect = {0, 0, 100, 60};
    // Nothing is compared here: the draw only has to get past the stranger without failing.
    Drawn(combo);
}

TEST_F(ChoicesTest, RecordsOfChoicesAndRadio) {
    CRadioStrings choice("Open", "1");
    EXPECT_EQ(StoreRecord(choice), CBytes().U32(1).Text("Open").Text("1").Get());

    CRadioComponent radio;
    SetChoices(radio, {{"Open", "1"}});
    CArchive base;
    // The qualified call stores just the base class's part. Using those bytes as a prefix keeps
    // this test independent of the check box's own record format.
    radio.CCheckBoxComponent::Serialize(base);
    const Bytes prefix = base.TakeBytes();
    // The list is stored as a count followed by its objects, and the first object of a class
    // brings the class name with it.
    const Bytes choices = CBytes().Count(1).NewClass("CRadioStrings").U32(1).Text("Open").Text("1").Get();
    // After the base part come the version 2, the archived flag and then the choices.
    EXPECT_EQ(StoreRecord(radio), CBytes().Add(prefix).U32(2).U32(1).Add(choices).Get());

    // Version 1: no archived flag; the choices are kept.
    CRadioComponent old;
    LoadRecord(old, CBytes().Add(prefix).U32(1).Add(choices).Get());
    EXPECT_EQ(old.m_bArchived, 0);
    ASSERT_EQ(old.m_choices.size(), 1u);
    EXPECT_EQ(old.ChoiceAt(0)->m_strPrompt, "Open");
}

// --- The hosted list -----------------------------------------------------------------------

class ComboListTest : public ChoicesTest {
protected:
    // The component is set up fully and added to the page here, but not drawn. Tests call Drawn
    // themselves before they look for the list.
    void SetUp() override {
        ChoicesTest::SetUp();
        m_view.resize(320, 200);
        m_view.show();
        InstallHostedComboBoxes(&m_view);
        UseTarget(m_combo, m_combo.m_setChannel);
        m_combo.InitProperties();
        m_combo.m_rect = {10, 10, 160, 40};
        m_combo.OnAddToPage();
    }
    // Both pointers are global state that would outlive the test. They are cleared while the view
    // still exists, since members are destroyed only after TearDown, and also when a failed
    // assertion ends a test early.
    void TearDown() override {
        SetLangTable(nullptr);
        SetHostedComboBoxes(nullptr);
        ChoicesTest::TearDown();
    }
    // Returns the first list found under the view, or null while there is none, so tests with more
    // than one combo box must mind which of them has been drawn.
    CComponentComboBox* List() const { return m_view.findChild<CComponentComboBox*>(); }
    // A press in the top strip, as the page view hands it on.
    bool Press(int32_t x, int32_t y) {
        // The coordinates are those of the view, not relative to the combo box. The answer tells
        // whether the component took the message.
        SWindowMessage message;
        message.message = kMsgLButtonDown;
        message.flags = kMouseFlagLeftButton;
        message.x = x;
        message.y = y;
        message.window = &m_view;
        return m_combo.RouteMessage(message, &m_view);
    }
    static QStringList Entries(const QComboBox& box) {
        QStringList entries;
        for (int i = 0; i < box.count(); ++i) entries << box.itemText(i);
        return entries;
    }

    // Declared before the combo box and therefore destroyed after it, so the view that hosts the
    // list outlives the component.
    QWidget m_view;
    CComboBoxComponent m_combo;
};

TEST_F(ComboListTest, PickingAnEntryAssignsItsValue) {
    Drawn(m_combo);
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(Entries(*List()), (QStringList{"Combo0", "Combo1", "Combo2"}));
    // Drawing fills the list but keeps it hidden; only a press in the strip brings it up.
    EXPECT_FALSE(List()->isVisible());
    EXPECT_FALSE(Press(20, 35)); // below the strip
    // The combo box starts at y = 10, so this press is 10 pixels down and the refused one 25: the
    // strip's lower edge lies between them.
    ASSERT_TRUE(Press(20, 20));
    ASSERT_TRUE(List()->isVisible());
    QAbstractItemView* popup = List()->view();
    // A click needs the popup's window on screen, so the test waits for it before asking where the
    // entries are.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));
    Drawn(m_combo); // a repaint meanwhile keeps the open list
    ASSERT_TRUE(List()->IsListOpen());
    const QRect item = popup->visualRect(popup->model()->index(1, 0));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, item.center());
    // Index 1 in the popup is "Combo1", whose value is "1". The pick must reach three places: the
    // target, the component's contents and the list's current text.
    EXPECT_EQ(Text(m_combo, "Target"), "1");
    EXPECT_EQ(m_combo.m_strContents, "Combo1");
    EXPECT_EQ(List()->currentText(), "Combo1");
    EXPECT_FALSE(List()->isVisible());
}

TEST_F(ComboListTest, UpdateEditFollowsTheTargetAndSelectExactMindsCase) {
    Drawn(m_combo);
    // The target changes behind the component's back. UpdateEdit carries the matching prompt into
    // the contents, and the list's text is checked after the next draw.
    StoreNumber(m_combo, "Target", 2);
    EXPECT_TRUE(m_combo.UpdateEdit());
    Drawn(m_combo);
    EXPECT_EQ(List()->currentText(), "Combo2");

    CComboBoxComponent unread;
    unread.m_setChannel.SetText("Nowhere.AtAll");
    unread.m_strContents = "Combo1";
    // A target that cannot be read still counts as success and leaves the old contents standing.
    EXPECT_TRUE(unread.UpdateEdit());
    EXPECT_EQ(unread.m_strContents, "Combo1");

    // "combo0" differs from the entry only in case, so it finds nothing, and the current entry
    // stays instead of being cleared.
    List()->SelectExact("combo0");
    EXPECT_EQ(List()->currentText(), "Combo2");
    List()->SelectExact("Combo0");
    EXPECT_EQ(List()->currentText(), "Combo0");
}

TEST_F(ComboListTest, TranslationRefillsTheListAtTheNextDraw) {
    SetChoices(m_combo, {{"@Open", "1"}, {"@Shut", "0"}});
    // The choices were replaced directly in the list, so the component is told of the change
    // before it is drawn.
    m_combo.OnMemberChanged();
    Drawn(m_combo);
    // The leading @ marks a prompt for translation and is not shown, even when no language table
    // is set.
    EXPECT_EQ(Entries(*List()), (QStringList{"Open", "Shut"}));
    CLang german("German");
    german.SetPhrase("Open", "Offen");
    german.SetPhrase("Shut", "Zu");
    SetLangTable(&german);
    // No OnMemberChanged this time: the draw itself has to notice the new language table and
    // refill the list.
    Drawn(m_combo);
    EXPECT_EQ(Entries(*List()), (QStringList{"Offen", "Zu"}));
    // The table is a local of this test and is gone before TearDown runs, so the global pointer is
    // cleared here first.
    SetLangTable(nullptr);
}

// The component's last owner may be a script or page-image thread: its list goes on the
// GUI thread, at its next turn.
TEST_F(ComboListTest, AListReleasedOnAnotherThreadGoesOnTheGuiThread) {
    auto combo = std::make_shared<CComboBoxComponent>();
    combo->InitProperties();
    combo->m_rect = {10, 60, 160, 90};
    combo->OnAddToPage();
    Drawn(*combo);
    // QPointer turns null when its object is destroyed, which lets the test watch the deletion.
    // The fixture's own combo box is not drawn here, so the list found belongs to this one.
    const QPointer<CComponentComboBox> list = List();
    ASSERT_FALSE(list.isNull());
    // Moving the pointer into the lambda makes the thread the last owner; a copy would leave the
    // test holding the component. The lambda is mutable because reset changes the captured
    // pointer.
    std::thread owner([held = std::move(combo)]() mutable { held.reset(); });
    owner.join();
    EXPECT_FALSE(list.isNull()) << "deleted on the thread that let go";
    // Runs the pending deferred deletions at once, in place of a turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list.isNull());
}

TEST_F(ComboListTest, DialogGridSortsByOrderAndDropsRowsWithoutValue) {
    SControlDialog data(SControlDialog::kRadio);
    data.showFont = 0;
    data.choices = {{"First", "1"}, {"Second", "2"}, {"Third", "3"}, {"Fourth", "4"}};
    CControlDialog dialog(data, nullptr);
    CGridTable& table = dialog.findChild<CRadioChoicesGrid*>("choices")->Table();
    // SetText takes column, row and text. Column 2 is the sort key, so B, A, C puts "Second"
    // before "First". Column 1 is the value, and emptying it in row 3 drops "Fourth".
    table.SetText(2, 0, "B");
    table.SetText(2, 1, "A");
    table.SetText(2, 2, "C");
    table.SetText(1, 3, "");
    // The dialog is never shown, so isVisible would be false for any child. isVisibleTo asks
    // whether the child would appear if the dialog did.
    EXPECT_FALSE(dialog.findChild<QWidget*>("font")->isVisibleTo(&dialog)); // no font rows
    // Writes the grid back into data, which the dialog was given at construction.
    dialog.Save();
    using SChoice = std::pair<std::string, std::string>;
    EXPECT_EQ(data.choices, (std::vector<SChoice>{{"Second", "2"}, {"First", "1"}, {"Third", "3"}}));
}

TEST_F(ComboListTest, NewComboOffersThreeChoicesAndItsOwnRegistration) {
    CComboBoxComponent combo;
    ASSERT_EQ(combo.m_choices.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(combo.ChoiceAt(i)->m_strPrompt, "Combo" + std::to_string(i));
        EXPECT_EQ(combo.ChoiceAt(i)->m_strValue, std::to_string(i));
    }
    combo.InitProperties();
    // A combo box answers the same script function as the radio, after its own InitProperties.
    EXPECT_TRUE(Call(combo, "ClearChoices()"));
    EXPECT_TRUE(combo.m_choices.empty());
}

// A page of these components, a button held and the combo box's list open, as a picture.
TEST_F(ComboListTest, PageImage) {
    CButtonComponent button;
    button.m_rect = {10, 10, 110, 45};
    button.m_actions.push_back(new CComponentAction);
    // The list holds pointers of a more general type, so the cast is needed to reach the action's
    // text.
    static_cast<CComponentAction*>(button.m_actions.back())->m_strAction = "Increment";
    // Set directly instead of by a mouse press, so the button is drawn as held.
    button.m_bPressed = 1;
    CCheckBoxComponent check;
    check.m_rect = {10, 55, 130, 75};
    CRadioComponent radio;
    SetChoices(radio, {{"Low", "0"}, {"High", "1"}});
    radio.m_rect = {170, 130, 290, 180};
    CSpinButtonComponent spin;
    spin.m_rect = {10, 120, 30, 161};
    CScrollBarComponent bar;
    bar.m_rect = {40, 120, 150, 140};
    CCheckBoxComponent cells;
    cells.Array = 1;
    cells.ArrayCols = 4;
    cells.ArrayRows = 2;
    cells.m_rect = {10, 85, 60, 109};

    m_combo.m_rect = {170, 10, 310, 40};
    // Drawn once at its new place before the press, as in the picking test. That picture is thrown
    // away; the page itself is drawn further down.
    Drawn(m_combo);
    ASSERT_TRUE(Press(180, 20));
    QAbstractItemView* popup = List()->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));

    QImage page = Ground();
    // DrawOnce adds to the same picture, whereas Drawn would start a fresh one for each component.
    for (CComponent* component : std::initializer_list<CComponent*>{&button, &check, &radio, &spin, &bar, &cells, &m_combo})
        DrawOnce(*component, page);
    // The open list lies under the combo box, as the operator sees it.
    QPainter painter(&page);
    // The popup is a window of its own and not part of what the component draws, so its picture is
    // pasted in just below the strip.
    painter.drawPixmap(m_combo.m_rect.left, m_combo.m_rect.top + CComboBoxComponent::kBandHeight,
                       popup->window()->grab());
    painter.end();
    EXPECT_TRUE(page.save(QString::fromStdString(ScreenshotFolder() + "/buttons_and_choices.png")));
    // The held button is sunken: its top-left edge is dark.
    EXPECT_NE(PixelAt(page, 10, 10), kWhite);
    // Closes the popup before the fixture takes the view down.
    List()->hidePopup();
}

} // namespace
