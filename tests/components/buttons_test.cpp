// The button, the check box, the spin button and the scroll bar component: what they draw,
// what a click writes, their properties dialogs and their archive records.
#include <gtest/gtest.h>

#include <functional>

#include "components/button_component.h"
#include "components/check_box_component.h"
#include "components/component_sheets.h"
#include "components/control_dialogs.h"
#include "components/spin_button_component.h"
#include "pages/component_action.h"
#include "pages/window_message.h"
#include "tests/components/control_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

// Exercises the button, check box, spin button and scroll bar without a visible window: they are
// drawn into images, clicked through their mouse handlers and stored as bytes. Two fakes stand in
// for the properties dialogs; a test installs one, and EditProperties then runs its edit callback
// on the dialog data and gets ok as the answer. Clicks work on a channel named by the component's
// specifier, and the tests read that channel back. Drawing also has effects, since it computes the
// hit areas and corrects cell counts, so several tests draw before they click.
class CFakeSheets : public CComponentSheets {
public:
    bool Run(SComponentSheet& data) override {
        ++runs;
        // The callback runs before the answer is given, even when ok is false, so a test can
        // change fields and then see them discarded.
        if (edit) edit(data);
        return ok;
    }
    int runs = 0;
    bool ok = true;
    // May be empty, in which case the data goes back unchanged.
    std::function<void(SComponentSheet&)> edit;
};

// Does for the control dialogs what the fake above does for the sheets, and also remembers which
// kind was asked for.
class CFakeDialogs : public CControlDialogs {
public:
    bool Run(SControlDialog& data) override {
        ++runs;
        kind = data.kind;
        if (edit) edit(data);
        return ok;
    }
    int runs = 0;
    bool ok = true;
    SControlDialog::EKind kind = SControlDialog::kCheckBox;
    std::function<void(SControlDialog&)> edit;
};

// The bytes a component's record holds after the part its base class writes.
template <class Base, class T> Bytes Tail(T& component) {
    CArchive base;
    // The qualified call runs the base version although Serialize may be overridden, so this
    // archive holds just the base part.
    component.Base::Serialize(base);
    const Bytes all = StoreRecord(component);
    const Bytes prefix = base.TakeBytes();
    // The full record must begin with exactly the base bytes. This also shows that the bytes
    // returned below belong to the derived class.
    EXPECT_EQ(Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(prefix.size())), prefix);
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(prefix.size()), all.end());
}

// The expected bytes come from the specifier class itself, so the record tests do not depend on
// how it stores its text.
Bytes SpecifierBytes(const std::string& text) {
    CChannelSpecifier spec;
    spec.SetText(text);
    return StoreRecord(spec);
}

// Hands out a new object through a plain pointer; the callers pass it on to a button's m_actions.
CComponentAction* AnAction() {
    auto* action = new CComponentAction;
    action->m_strAction = "Increment";
    return action;
}

class ButtonsTest : public ControlTest {
protected:
    // Uninstalls both fakes, which are members of this fixture, before they are destroyed. Without
    // this the global pointers would outlive them. Clearing both is fine for tests that installed
    // neither.
    void TearDown() override {
        SetComponentSheets(nullptr);
        SetControlDialogs(nullptr);
        ControlTest::TearDown();
    }
    CFakeSheets m_sheets;
    CFakeDialogs m_dialogs;
};

// --- Button --------------------------------------------------------------------------------

TEST_F(ButtonsTest, ANewButtonShowsItsCaptionOnTheFaceRaised) {
    CButtonComponent button;
    EXPECT_EQ(button.strCaption, "Button");
    button.m_rect = {10, 10, 110, 50};
    const QImage image = Drawn(button);
    // This point lies inside the edges and away from the centred caption, so it shows the bare
    // face.
    EXPECT_EQ(PixelAt(image, 20, 40), CButtonComponent::kFaceColor);
    // The area is four pixels smaller on each side to leave out the edge lines. The count is a
    // loose lower bound, as the exact glyphs depend on the font.
    EXPECT_GT(Count(image, kBlack, {14, 14, 106, 46}), 20); // the caption
    // The right and bottom sides are exclusive: the last painted pixel is at 109, 49.
    EXPECT_EQ(InkBox(image), (CRect{10, 10, 110, 50}));
}

TEST_F(ButtonsTest, HeldButtonLooksSunkenOnlyWithAnAction) {
    CButtonComponent button;
    button.m_rect = {10, 10, 110, 50};
    const QImage raised = Drawn(button);
    // The pressed flag alone must not change the picture; it takes effect after an action has been
    // added.
    button.m_bPressed = 1;
    EXPECT_EQ(Drawn(button), raised); // no action: never pressed-looking
    button.m_actions.push_back(AnAction());
    const QImage sunken = Drawn(button);
    // The first and the last pixel of the rectangle lie on the edge lines, which change when the
    // button looks sunken.
    EXPECT_NE(PixelAt(sunken, 10, 10), PixelAt(raised, 10, 10));
    EXPECT_NE(PixelAt(sunken, 109, 49), PixelAt(raised, 109, 49));
    button.m_bPressed = 0;
    EXPECT_EQ(Drawn(button), raised);
}

TEST_F(ButtonsTest, FontSizeIsTakenInWholePoints) {
    CButtonComponent button;
    // The fraction is dropped, not rounded: 10.7 is drawn as 10. At scale 1 the sum noted below
    // gives 10 - 1 + 1 = 10 as well.
    button.XSizeMin = 10.7f;
    Drawn(button);
    EXPECT_EQ(button.m_fLastFontSize, 10.0f);
    Drawn(button, 2.0); // 10 * 2 - 2 + 1
    EXPECT_EQ(button.m_fLastFontSize, 19.0f);

    SetComponentSheets(&m_sheets);
    // Starts at -1, so a callback that did not run would show up in the check.
    int shown = -1;
    m_sheets.edit = [&](SComponentSheet& data) {
        EXPECT_EQ(data.kind, SComponentSheet::kButton);
        shown = data.fontSize;
    };
    EXPECT_TRUE(button.EditProperties());
    EXPECT_EQ(shown, 10);
    // Accepting the sheet writes the whole number back, so 10.7 is now stored as 10.
    EXPECT_EQ(button.XSizeMin, 10.0f);
}

TEST_F(ButtonsTest, ButtonDialogCancelChangesNothingAndOkTakesEverything) {
    CButtonComponent button;
    button.m_actions.push_back(AnAction());
    SetComponentSheets(&m_sheets);
    // EditProperties returns true for Cancel as well, so the test has to look at the fields to
    // tell the two apart.
    m_sheets.ok = false;
    m_sheets.edit = [](SComponentSheet& data) {
        data.caption = "Go";
        data.textColor = 0x123456;
        data.textBackColor = 0x654321;
        data.fontName = "Courier New";
        data.speedKey = "G";
        // The sheet works on its own actions: deleting them here leaves the button's action in
        // place after Cancel and empties the button's list after OK.
        DeleteAllObjects(data.actions);
    };
    EXPECT_TRUE(button.EditProperties());
    EXPECT_EQ(button.strCaption, "Button");
    EXPECT_EQ(button.ForeColor, 0u);
    EXPECT_EQ(button.BackColor, CButtonComponent::kFaceColor);
    EXPECT_EQ(button.strFontName, "Arial");
    EXPECT_EQ(button.m_actions.size(), 1u);

    m_sheets.ok = true;
    EXPECT_TRUE(button.EditProperties());
    EXPECT_EQ(button.strCaption, "Go");
    EXPECT_EQ(button.ForeColor, 0x123456u);
    EXPECT_EQ(button.BackColor, 0x654321u);
    EXPECT_EQ(button.strFontName, "Courier New");
    EXPECT_EQ(button.m_strSpeedKey, "G");
    EXPECT_TRUE(button.m_actions.empty());
    EXPECT_TRUE(button.NeedsRebuild());
}

TEST_F(ButtonsTest, ButtonRecordEndsWithItsVersionAndColours) {
    CButtonComponent button;
    button.ForeColor = 0x010203;
    button.BackColor = 0x0A0B0C;
    EXPECT_EQ(Tail<CDisplayValueComponent>(button), CBytes().U32(1).U32(0x010203).U32(0x0A0B0C).Get());

    // Another version in the tail still carries the two colours.
    Bytes bytes = StoreRecord(button);
    // The tail is three 32-bit numbers, 12 bytes in all, so this index is the first byte of the
    // version.
    bytes[bytes.size() - 12] = 7;
    CButtonComponent loaded;
    LoadRecord(loaded, bytes);
    EXPECT_EQ(loaded.ForeColor, 0x010203u);
    EXPECT_EQ(loaded.BackColor, 0x0A0B0Cu);
}

// --- Check box -----------------------------------------------------------------------------

TEST_F(ButtonsTest, CheckBoxClickFlipsTheTarget) {
    CCheckBoxComponent box;
    EXPECT_EQ(box.strCaption, "CheckBox");
    UseTarget(box, box.m_setChannel);
    struct SCase {
        double before;
        double after;
    };
    // Any value but zero counts as checked and becomes 0, so -1 gives 0 just as 5 does; 0 becomes
    // 1.
    for (const SCase& c : {SCase{5, 0}, SCase{0, 1}, SCase{-1, 0}}) {
        StoreNumber(box, "Target", c.before);
        EXPECT_TRUE(box.OnClick("Main", false));
        EXPECT_EQ(Number(box, "Target"), c.after) << c.before;
    }
    // A press, or the array form, writes nothing.
    StoreNumber(box, "Target", 5);
    // The second argument tells a press from a release, and a click takes effect on the release.
    EXPECT_FALSE(box.OnClick("", true));
    box.Array = 1;
    EXPECT_FALSE(box.OnClick("Main", false));
    EXPECT_EQ(Number(box, "Target"), 5);

    // A target that cannot be read gets 1 (here the assignment declares the variable).
    CCheckBoxComponent fresh;
    fresh.m_setChannel.SetText("declarelocal.Fresh");
    EXPECT_TRUE(fresh.OnClick("Main", false));
    EXPECT_EQ(Number(fresh, "Fresh"), 1);
}

TEST_F(ButtonsTest, CheckBoxShowsTheTargetAndThePress) {
    CCheckBoxComponent box;
    UseTarget(box, box.m_setChannel);
    box.m_rect = {10, 10, 150, 30};
    const CRect square{10, 10, 30, 30};
    StoreNumber(box, "Target", 0);
    const QImage clear = Drawn(box);
    // The search area ends at x = 31, which keeps the caption out. The rectangle is 20 high, so
    // the square measures 20 by 20.
    EXPECT_EQ(InkBox(clear, kGrey, {0, 0, 31, 100}), square); // the box's side is the height
    box.m_bPressed = 1;
    const QImage pushed = Drawn(box);
    // The press is taken back before 3 is stored, so the difference in the next image comes from
    // the target alone.
    box.m_bPressed = 0;
    StoreNumber(box, "Target", 3);
    const QImage checked = Drawn(box);
    EXPECT_NE(pushed, clear);
    EXPECT_NE(checked, clear);
    EXPECT_NE(checked, pushed);
    EXPECT_GT(Count(clear, kBlack, {31, 10, 150, 30}), 10); // the caption
}

TEST(CheckBoxCells, CellsShareTheRoomInSquares) {
    // Margins lie between cells, not around them. Across there is room for (100 - 2) / 3 = 32,
    // down for (40 - 1) / 2 = 19, and the smaller number is the side.
    const SCheckBoxCells cells = SCheckBoxCells::Compute({0, 0, 100, 40}, 3, 2, 1);
    EXPECT_EQ(cells.side, 19);
    // Neighbouring cells start 19 + 1 = 20 pixels apart, counted from the rectangle's left edge at
    // 5. Row 1 therefore spans 20 to 39.
    for (uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(SCheckBoxCells::Cell({5, 0, 105, 40}, 19, 1, c, 1), (CRect{5 + 20 * int(c), 20, 24 + 20 * int(c), 39}));
    struct SCase {
        uint32_t columns, rows, margin;
        uint32_t keptColumns, keptRows;
        int32_t side;
    };
    // In the last case two margins of 60 already exceed the width of 100, and the side becomes 0
    // instead of negative.
    const SCase cases[] = {
        {0, 0, 1, 1, 1, 40},        // nought becomes one
        {5000, 1, 0, 1000, 1, 0},  // at most 1000; 100 pixels give no whole cell
        {3, 2, 60, 3, 2, 0},        // margins wider than the rectangle: no cells
    };
    for (const SCase& c : cases) {
        const SCheckBoxCells cells2 = SCheckBoxCells::Compute({0, 0, 100, 40}, c.columns, c.rows, c.margin);
        EXPECT_EQ(cells2.columns, c.keptColumns);
        EXPECT_EQ(cells2.rows, c.keptRows);
        EXPECT_EQ(cells2.side, c.side) << c.columns << " x " << c.rows;
    }
}

TEST_F(ButtonsTest, CheckBoxArrayDrawsItsCellsAndKeepsItsCountsInRange) {
    CCheckBoxComponent box;
    box.Array = 1;
    box.m_rect = {0, 0, 100, 40};
    box.ArrayCols = 0;
    box.ArrayRows = 2;
    // Drawing writes the corrected counts back into the component. One column and two rows of 19
    // with a margin of 1 cover 19 by 39 pixels.
    const QImage one = Drawn(box);
    EXPECT_EQ(box.ArrayCols, 1u);
    EXPECT_EQ(InkBox(one), (CRect{0, 0, 19, 39}));
    box.ArrayCols = 5000;
    Drawn(box);
    EXPECT_EQ(box.ArrayCols, 1000u);
    // Margins that leave no room draw nothing.
    box.ArrayCols = 3;
    box.ArrayMargin = 60;
    // A right side of -1 is how InkBox reports an image without ink.
    EXPECT_EQ(InkBox(Drawn(box)).right, -1);
}

TEST_F(ButtonsTest, CheckBoxArrayClickSetsOneElementAndDraggingOutSetsNothing) {
    CCheckBoxComponent box;
    UseTarget(box, box.m_setChannel, "Cells");
    box.Array = 1;
    box.ArrayCols = 3;
    box.ArrayRows = 2;
    box.m_rect = {0, 0, 100, 40};
    CValue zeros;
    // Two rows by three columns, the same shape as the cells, so a click on a cell has its own
    // element to change.
    zeros.SetSize(2, 3, 1, false, true);
    Store(box, "Cells", zeros);
    const QImage before = Drawn(box);

    // The margin between cells is no cell; then row 1, column 2.
    EXPECT_FALSE(box.OnLButtonDown(kMouseFlagLeftButton, 19, 5));
    // Column 2 starts at x = 40 and row 1 at y = 20, so 45, 25 lies in the last cell.
    EXPECT_TRUE(box.OnLButtonDown(kMouseFlagLeftButton, 45, 25));
    EXPECT_NE(Drawn(box), before); // pushed
    EXPECT_TRUE(box.OnLButtonUp(0, 45, 25, "Main"));
    CValue after;
    Read(box, "Cells", after);
    ASSERT_EQ(after.GetNumRows(), 2u);
    ASSERT_EQ(after.GetNumCols(), 3u);
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 3; ++c) {
            // The start value -1 is neither 0 nor 1, so an element that was not filled in would be
            // noticed.
            double element = -1;
            ASSERT_TRUE(after.GetNumberAt(element, r, c, 0));
            EXPECT_EQ(element, r == 1 && c == 2 ? 1 : 0) << r << ", " << c;
        }

    // Pressed on a cell, dragged out and released there: no write, no pushed cell.
    Store(box, "Cells", zeros);
    // The target is back to zeros, so the final image must equal the first one once the pushed
    // look is gone.
    EXPECT_TRUE(box.OnLButtonDown(kMouseFlagLeftButton, 5, 5));
    box.OnMouseMove(kMouseFlagLeftButton, 150, 5);
    EXPECT_FALSE(box.OnLButtonUp(0, 150, 5, "Main"));
    EXPECT_EQ(Drawn(box), before);
    double element = -1;
    CValue cells;
    Read(box, "Cells", cells);
    ASSERT_TRUE(cells.GetNumberAt(element, 0, 0, 0));
    EXPECT_EQ(element, 0);
}

TEST_F(ButtonsTest, CheckBoxRecordVersionsTwoAndOne) {
    CCheckBoxComponent box;
    box.Array = 1;
    box.ArrayCols = 4;
    box.ArrayRows = 3;
    box.ArrayMargin = 2;
    box.m_setChannel.SetText("Cells");
    // The tail holds the version, the array flag, columns, rows and margin, and then the target.
    EXPECT_EQ(Tail<CButtonComponent>(box),
              CBytes().U32(2).U32(1).U32(4).U32(3).U32(2).Add(SpecifierBytes("Cells")).Get());
    CCheckBoxComponent loaded;
    LoadRecord(loaded, StoreRecord(box));
    EXPECT_EQ(loaded.Array, 1);
    EXPECT_EQ(loaded.ArrayCols, 4u);
    EXPECT_EQ(loaded.ArrayRows, 3u);
    EXPECT_EQ(loaded.ArrayMargin, 2u);
    EXPECT_EQ(loaded.m_setChannel.GetText(), "Cells");

    // Version 1: the button's record, the version and the target; the plain form.
    CCheckBoxComponent fresh;
    // Builds an old record by hand from the same box. Its array settings are not written, so the
    // values 1, 4, 3 and 2 must not turn up in the loaded object.
    CArchive again;
    box.CButtonComponent::Serialize(again);
    again << uint32_t{1};
    box.m_setChannel.Serialize(again);
    LoadRecord(fresh, again.TakeBytes());
    EXPECT_EQ(fresh.Array, 0);
    EXPECT_EQ(fresh.ArrayCols, 1u);
    EXPECT_EQ(fresh.ArrayRows, 1u);
    EXPECT_EQ(fresh.ArrayMargin, 1u);
    EXPECT_EQ(fresh.m_setChannel.GetText(), "Cells");
}

TEST_F(ButtonsTest, CheckBoxDialogTakesItsFieldsBackOnOkOnly) {
    CCheckBoxComponent box;
    box.XSizeMin = 12.9f;
    SetControlDialogs(&m_dialogs);
    // Serves both runs. Cancel does not store the truncated size, yet the second run still sees
    // 12, because the size is cut each time the dialog data is filled.
    m_dialogs.edit = [](SControlDialog& data) {
        EXPECT_EQ(data.helpKey, "CheckBoxComponent");
        EXPECT_EQ(data.fontSize, 12u);
        data.target = "Level";
        data.array = 1;
        data.columns = 4;
        data.rows = 2;
        data.margin = 3;
        data.caption = "Pump";
    };
    m_dialogs.ok = false;
    EXPECT_TRUE(box.EditProperties());
    EXPECT_EQ(box.strCaption, "CheckBox");
    EXPECT_EQ(box.Array, 0);
    m_dialogs.ok = true;
    EXPECT_TRUE(box.EditProperties());
    EXPECT_EQ(m_dialogs.kind, SControlDialog::kCheckBox);
    EXPECT_EQ(box.strCaption, "Pump");
    EXPECT_EQ(box.m_setChannel.GetText(), "Level");
    EXPECT_EQ(box.Array, 1);
    EXPECT_EQ(box.ArrayCols, 4u);
    EXPECT_EQ(box.ArrayRows, 2u);
    EXPECT_EQ(box.ArrayMargin, 3u);
    // The cut size reaches the component with OK: 12.9 has become 12.
    EXPECT_EQ(box.XSizeMin, 12.0f);
}

// --- Spin button and scroll bar ------------------------------------------------------------

TEST_F(ButtonsTest, SpinButtonHalvesStepTheChannelOncePerClick) {
    CSpinButtonComponent spin;
    UseTarget(spin, spin.m_setChannel);
    spin.m_rect = {0, 0, 20, 41};
    // Drawing computes the two halves that the mouse handlers test against. With a height of 41
    // each half gets 20 rows and row 20 between them belongs to neither.
    Drawn(spin);
    EXPECT_EQ(spin.m_firstHalf, (CRect{0, 0, 20, 20}));
    EXPECT_EQ(spin.m_secondHalf, (CRect{0, 21, 20, 41}));

    struct SCase {
        int32_t vertical;
        int32_t x, y;
        double after;
    };
    // Vertical: the upper half counts up; side by side the left half counts down.
    const SCase cases[] = {{1, 10, 5, 6}, {1, 10, 30, 4}, {0, 3, 20, 4}, {0, 15, 20, 6}};
    for (const SCase& c : cases) {
        spin.Vertical = c.vertical;
        // Drawn again after the orientation changes, so that the halves match it before the press.
        Drawn(spin);
        StoreNumber(spin, "Target", 5);
        EXPECT_TRUE(spin.OnLButtonDown(kMouseFlagLeftButton, c.x, c.y));
        EXPECT_TRUE(spin.OnLButtonUp(0, c.x, c.y, "Main"));
        EXPECT_EQ(Number(spin, "Target"), c.after) << c.vertical << " at " << c.x << ", " << c.y;
        EXPECT_FALSE(spin.OnLButtonUp(0, c.x, c.y, "Main")); // one write per click
        EXPECT_EQ(Number(spin, "Target"), c.after);
    }
    // Released off the half: nothing.
    spin.Vertical = 1;
    Drawn(spin);
    StoreNumber(spin, "Target", 5);
    spin.OnLButtonDown(kMouseFlagLeftButton, 10, 5);
    // The pointer moves from the upper half to the lower one. The release there counts neither up
    // nor down, and the target stays 5.
    spin.OnMouseMove(kMouseFlagLeftButton, 10, 30);
    EXPECT_FALSE(spin.OnLButtonUp(0, 10, 30, "Main"));
    EXPECT_EQ(Number(spin, "Target"), 5);
}

TEST_F(ButtonsTest, ScrollBarOrientationFollowsTheShape) {
    CScrollBarComponent bar;
    struct SCase {
        CRect rect;
        int32_t vertical;
    };
    // A bar is vertical when it is higher than wide; the square one counts as horizontal.
    for (const SCase& c : {SCase{{0, 0, 20, 200}, 1}, SCase{{0, 0, 200, 20}, 0}, SCase{{0, 0, 50, 50}, 0}}) {
        bar.m_rect = c.rect;
        // The field gets the opposite of the expected value, so a bar that followed it would fail
        // the check.
        bar.Vertical = 1 - c.vertical; // not used
        Drawn(bar);
        EXPECT_EQ(bar.m_scrollBar.m_bVertical, c.vertical);
    }
    // An empty range draws nothing.
    bar.RangeMax = bar.RangeMin = 3;
    EXPECT_EQ(InkBox(Drawn(bar)).right, -1);
}

TEST_F(ButtonsTest, ScrollBarWritesEveryChangeWithinTheRange) {
    CScrollBarComponent bar;
    UseTarget(bar, bar.m_setChannel);
    // The remaining 36 pixels are the two ends of 18 each. One unit of the default range up to 100
    // is 2 pixels, so the value 50 sits at 18 + 100 = 118.
    bar.m_rect = {0, 0, 20, 236}; // a track of 200 from 18 to 218
    StoreNumber(bar, "Target", 50);
    Drawn(bar);
    // The track below the thumb (115 .. 121): a page step of ten.
    EXPECT_TRUE(bar.OnLButtonDown(kMouseFlagLeftButton, 10, 200));
    EXPECT_TRUE(bar.OnLButtonUp(0, 10, 200, "Main"));
    EXPECT_EQ(Number(bar, "Target"), 60);

    // The release steps from what the channel holds then.
    Drawn(bar);
    // The picture still stands for 60 when the channel changes to 95. The end at y = 230 steps by
    // one, so the result is 96 and not 61.
    StoreNumber(bar, "Target", 95);
    bar.OnLButtonDown(kMouseFlagLeftButton, 10, 230);
    bar.OnLButtonUp(0, 10, 230, "Main");
    EXPECT_EQ(Number(bar, "Target"), 96);

    // A drag writes at every move, within the range.
    StoreNumber(bar, "Target", 50);
    // Redrawn so that the thumb is back at 50 and the press at 117 lands on it.
    Drawn(bar);
    ASSERT_TRUE(bar.OnLButtonDown(kMouseFlagLeftButton, 10, 117));
    // The pointer's place on the track gives the value: (68 - 18) / 200 of 100 is 25, and 168
    // gives 75. Positions 2 and 235 lie beyond the track and stop at 0 and 100.
    for (const auto& [y, expected] : {std::pair{68, 25.0}, std::pair{168, 75.0}, std::pair{2, 0.0}, std::pair{235, 100.0}}) {
        bar.OnMouseMove(kMouseFlagLeftButton, 10, y);
        EXPECT_DOUBLE_EQ(Number(bar, "Target"), expected) << y;
    }
    bar.OnLButtonUp(0, 10, 235, "Main");
}

TEST_F(ButtonsTest, SpinAndScrollRecords) {
    CSpinButtonComponent spin;
    spin.Interval = 2.5;
    spin.Vertical = 0;
    spin.m_setChannel.SetText("Level");
    // Version 2 stores the step, the orientation and the target, in that order.
    EXPECT_EQ(Tail<CButtonComponent>(spin), CBytes().U32(2).F64(2.5).U32(0).Add(SpecifierBytes("Level")).Get());

    // Version 1 has no orientation: it stays vertical.
    CArchive old;
    // Writes the old layout by hand: the button's part, the version, the step and the target.
    spin.CButtonComponent::Serialize(old);
    old << uint32_t{1} << 2.5;
    spin.m_setChannel.Serialize(old);
    CSpinButtonComponent loaded;
    // The object is vertical before loading while the source has Vertical 0, so the result shows
    // that loading an old record leaves this field alone.
    loaded.Vertical = 1;
    LoadRecord(loaded, old.TakeBytes());
    EXPECT_EQ(loaded.Vertical, 1);
    EXPECT_EQ(loaded.Interval, 2.5);
    EXPECT_EQ(loaded.m_setChannel.GetText(), "Level");

    CScrollBarComponent bar;
    EXPECT_EQ(bar.Vertical, 0);
    bar.RangeMax = 10;
    bar.RangeMin = -10;
    bar.TrackColor = 0x111111;
    bar.TrackerColor = 0x222222;
    // The scroll bar adds its part after the whole spin button record. The upper limit comes
    // before the lower one.
    EXPECT_EQ(Tail<CSpinButtonComponent>(bar), CBytes().U32(1).F64(10).F64(-10).U32(0x111111).U32(0x222222).Get());
    CScrollBarComponent back;
    LoadRecord(back, StoreRecord(bar));
    EXPECT_EQ(back.RangeMin, -10);
    EXPECT_EQ(back.TrackerColor, 0x222222u);
}

TEST_F(ButtonsTest, SpinAndScrollDialogs) {
    SetControlDialogs(&m_dialogs);
    CScrollBarComponent bar;
    // The same edits are offered twice. After Cancel the upper limit is still the default 100;
    // after OK the fields are taken over.
    m_dialogs.edit = [](SControlDialog& data) {
        EXPECT_EQ(data.helpKey, "ScrollBarComponent");
        data.target = "Level";
        data.interval = 5;
        data.rangeMin = -1;
        data.rangeMax = 1;
        data.trackColor = 7;
    };
    m_dialogs.ok = false;
    EXPECT_TRUE(bar.EditProperties());
    EXPECT_EQ(bar.RangeMax, 100);
    m_dialogs.ok = true;
    EXPECT_TRUE(bar.EditProperties());
    EXPECT_EQ(m_dialogs.kind, SControlDialog::kScrollBar);
    EXPECT_EQ(bar.m_setChannel.GetText(), "Level");
    EXPECT_EQ(bar.Interval, 5);
    EXPECT_EQ(bar.RangeMin, -1);
    EXPECT_EQ(bar.RangeMax, 1);
    EXPECT_EQ(bar.TrackColor, 7u);

    CSpinButtonComponent spin;
    // Replaces the callback of the scroll bar, which expects another help key. ok is still true
    // from above, so this edit is accepted.
    m_dialogs.edit = [](SControlDialog& data) {
        EXPECT_EQ(data.helpKey, "SpinButtonComponent");
        data.vertical = 0;
    };
    EXPECT_TRUE(spin.EditProperties());
    EXPECT_EQ(m_dialogs.kind, SControlDialog::kSpinButton);
    EXPECT_EQ(spin.Vertical, 0);
}

} // namespace
