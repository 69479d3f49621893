// The knob and slider sheets and the switch and valve dialogs as a user meets them through
// the components' "Properties": they show the component's fields, OK copies back what the
// controls hold and resets the set target, Cancel changes nothing; the radio and jog-wheel
// rules; a picture of each.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "instruments/knob_component.h"
#include "instruments/slider_component.h"
#include "instruments/switch_components.h"
#include "instruments/ui/operator_dialogs_ui.h"
#include "instruments/valve_component.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "shell/help_dialog.h"
#include "tests/instruments/dialog_helpers.h"
#include "tests/instruments/operator_fixture.h"
#include "tests/shell/dialog_driver.h"

namespace {

// Every test follows the same pattern: set fields on a component, open its dialog through Edit,
// work the controls in the callback while the dialog is open, and check the component's fields
// after Edit has returned.
class OperatorDialogsTest : public OperatorTest, protected CDialogHelpers {
protected:
    // The document from the base fixture comes first. The owner widget can be created here because
    // the base class's constructor has already made the application, which Qt requires before any
    // widget.
    void SetUp() override {
        OperatorTest::SetUp();
        m_owner = std::make_unique<QWidget>();
        InstallOperatorDialogs(m_owner.get());
    }
    // Runs before the fixture's members are destroyed, so the installed dialogs are withdrawn
    // while their owner widget still exists.
    void TearDown() override { InstallOperatorDialogs(nullptr); }

    // Handles both kinds of window: a property sheet keeps its buttons in a standard button box, a
    // plain dialog has a button named "ok". A real click is used, so the window's own handling of
    // OK takes part in the test.
    static void Ok(QWidget* dialog) {
        if (auto* sheet = qobject_cast<CHelpPropertySheet*>(dialog))
            QTest::mouseClick(sheet->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok), Qt::LeftButton);
        else
            ClickButtonOf(dialog, "ok");
    }
    static void Cancel(QWidget* dialog) {
        if (auto* sheet = qobject_cast<CHelpPropertySheet*>(dialog))
            QTest::mouseClick(sheet->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        else
            ClickButtonOf(dialog, "cancel");
    }

    std::unique_ptr<QWidget> m_owner;
};

TEST_F(OperatorDialogsTest, TheKnobSheetShowsItsFieldsAndOkCopiesThemBack) {
    // The fields set here serve two ends: some must show up in the sheet, and RangeMax and the
    // speed key, which the callback never edits, must come through OK unchanged.
    CKnobComponent knob;
    knob.SetChannel.SetText("V.Level");
    knob.RangeMax = 50;
    knob.IndicatorStyle = 3;
    knob.TicksMargin = 6;
    knob.m_strSpeedKey = "K";
    Edit(knob, "COperatorSheet", [&](QWidget* sheet) {
        EXPECT_EQ(sheet->windowTitle(), "Knob Component");
        auto* tabs = sheet->findChild<QTabWidget*>();
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(0), "Main");
        EXPECT_EQ(tabs->tabText(1), "Ticks");
        EXPECT_EQ(Find<CExpressionEdit>(sheet, "setChannel")->GetText(), "V.Level");
        EXPECT_EQ(Find<QLineEdit>(sheet, "rangeMax")->text(), "50");
        // Each radio stands for a stored number: style 3 checks this one, and ticking the triangle
        // further down stores 5.
        EXPECT_TRUE(Find<QRadioButton>(sheet, "indicatorStyleLineCenter")->isChecked());
        // isHidden() is true for a widget that was itself hidden, not for one that merely sits on
        // a tab not in front, so these checks do not depend on the current page.
        EXPECT_TRUE(Find<QLineEdit>(sheet, "arrowStep")->isHidden());
        // Jog wheel off: the angles are editable and the directions are not.
        EXPECT_TRUE(Find<QLineEdit>(sheet, "startDegrees")->isEnabled());
        EXPECT_FALSE(Find<QRadioButton>(sheet, "directionClockwise")->isEnabled());
        Save(sheet, "knob_sheet.png");
        // Turning the jog wheel on swaps what can be edited: the angles lock and the directions
        // open.
        Tick(Find<QCheckBox>(sheet, "jogWheel"));
        EXPECT_FALSE(Find<QLineEdit>(sheet, "startDegrees")->isEnabled());
        EXPECT_FALSE(Find<QLineEdit>(sheet, "arcLength")->isEnabled());
        // The ticks page has a radio of the same number.
        QWidget* main = Find<QWidget>(sheet, "knobMain");
        EXPECT_TRUE(Find<QRadioButton>(main, "directionCounterClockwise")->isEnabled());
        EXPECT_TRUE(Find<QRadioButton>(sheet, "directionClockwise")->isChecked());
        // The lookup starts from the main page because both pages have a radio with this name. The
        // choice is stored as jog mode 2.
        Tick(Find<QRadioButton>(main, "directionCounterClockwise"));
        EXPECT_FALSE(Find<QRadioButton>(sheet, "directionClockwise")->isChecked());
        Tick(Find<QRadioButton>(sheet, "indicatorStyleTriangle"));
        EXPECT_FALSE(Find<QRadioButton>(sheet, "indicatorStyleLineCenter")->isChecked());
        Find<CExpressionEdit>(sheet, "setChannel")->SetText("V.Other");
        TypeInto(sheet, "updateRate", "0.5");
        tabs->setCurrentIndex(1);
        EXPECT_TRUE(Find<QGroupBox>(sheet, "orientationGroup")->isHidden())
            << "the knob hides the orientation";
        EXPECT_EQ(Find<QLineEdit>(sheet, "margin")->text(), "6");
        TypeInto(sheet, "margin", "8");
        Tick(Find<QRadioButton>(sheet, "alignOutside"));
        Save(sheet, "knob_ticks.png");
        Ok(sheet);
    });
    EXPECT_EQ(knob.SetChannel.GetText(), "V.Other");
    EXPECT_EQ(knob.m_nJogMode, 2);
    EXPECT_EQ(knob.IndicatorStyle, 5);
    EXPECT_EQ(knob.UpdateRate, 0.5);
    EXPECT_EQ(knob.TicksMargin, 8);
    EXPECT_EQ(knob.MinorTickAlign, 2);
    EXPECT_EQ(knob.RangeMax, 50);
    EXPECT_EQ(knob.m_strSpeedKey, "K");
}

// A bad number keeps the sheet open; Cancel then changes nothing.
TEST_F(OperatorDialogsTest, CancelAndBadNumbersChangeNothing) {
    CSliderComponent slider;
    slider.SetChannel.SetText("V.Level");
    // Style 5 has no visible choice on the sheet. The hidden radio carries the number, so that
    // opening the sheet does not lose it.
    slider.PointerStyle = 5;
    Edit(slider, "COperatorSheet", [&](QWidget* sheet) {
        EXPECT_EQ(sheet->windowTitle(), "Slider Component");
        // The hidden "Not used" radio holds style 5; no shown radio is checked.
        EXPECT_TRUE(Find<QRadioButton>(sheet, "pointerStyleNotUsed")->isChecked());
        EXPECT_TRUE(Find<QRadioButton>(sheet, "pointerStyleNotUsed")->isHidden());
        EXPECT_FALSE(Find<QRadioButton>(sheet, "pointerStyleLed")->isChecked());
        TypeInto(sheet, "rangeMin", "abc");
        // The watcher must be set up before OK is clicked: the message box is modal, and the click
        // does not return until something closes it.
        auto message = WhenModal("NumberMessage", [](QWidget* box) { box->close(); });
        Ok(sheet);
        EXPECT_TRUE(message->done);
        EXPECT_TRUE(sheet->isVisible());
        // A valid change is made as well, so the checks after Cancel cover both the rejected
        // number and an edit that OK could have stored.
        Tick(Find<QRadioButton>(sheet, "orientationHorizontal"));
        Cancel(sheet);
    });
    EXPECT_EQ(slider.Horizontal, 0);
    EXPECT_EQ(slider.RangeMin, 0);
    EXPECT_EQ(slider.PointerStyle, 5);
}

TEST_F(OperatorDialogsTest, TheSliderSheetsRadiosStoreTheirNumbers) {
    // Ticks one radio in several groups and checks the number each stores: horizontal gives 1, the
    // raised track 3, the arrow pointer 1 and the top left ticks 1.
    CSliderComponent slider;
    Edit(slider, "COperatorSheet", [&](QWidget* sheet) {
        EXPECT_TRUE(Find<QRadioButton>(sheet, "orientationVertical")->isChecked());
        Tick(Find<QRadioButton>(sheet, "orientationHorizontal"));
        EXPECT_FALSE(Find<QRadioButton>(sheet, "orientationVertical")->isChecked());
        Tick(Find<QRadioButton>(sheet, "trackStyleBevelRaised"));
        Tick(Find<QRadioButton>(sheet, "pointerStyleArrow"));
        Tick(Find<QCheckBox>(sheet, "reverse"));
        Save(sheet, "slider_sheet.png");
        sheet->findChild<QTabWidget*>()->setCurrentIndex(1);
        // The slider shows the orientation group on the same ticks page where the knob hides it.
        EXPECT_FALSE(Find<QGroupBox>(sheet, "orientationGroup")->isHidden());
        Tick(Find<QRadioButton>(sheet, "orientationTopLeft"));
        Save(sheet, "slider_ticks.png");
        Ok(sheet);
    });
    EXPECT_EQ(slider.Horizontal, 1);
    EXPECT_EQ(slider.TrackStyle, 3);
    EXPECT_EQ(slider.PointerStyle, 1);
    EXPECT_EQ(slider.ReverseScale, 1);
    EXPECT_EQ(slider.TickOrientation, 1);
}

// The switch dialogs: each shows its fields and OK resets the set target to the new text;
// the rocker's colour button edits its LED colour and leaves its background alone.
TEST_F(OperatorDialogsTest, TheSwitchAndValveDialogsCopyBackOnOk) {
    CRockerSwitchComponent rocker;
    // The two colours differ, so a dialog that read or wrote the wrong one would be noticed.
    rocker.BackColor = 0x111111;
    rocker.LEDColor = 0x222222;
    Edit(rocker, "switchDialog", [&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Switch Component");
        EXPECT_EQ(Find<QLabel>(dialog, "colorLabel")->text(), "LED Color:");
        EXPECT_EQ(Find<CColorButton>(dialog, "color")->GetColor(), 0x222222u);
        Find<CColorButton>(dialog, "color")->SetColor(0x333333);
        Find<CExpressionEdit>(dialog, "setChannel")->SetText("V.T");
        Save(dialog, "rocker_dialog.png");
        Ok(dialog);
    });
    EXPECT_EQ(rocker.LEDColor, 0x333333u);
    EXPECT_EQ(rocker.BackColor, 0x111111u);
    EXPECT_EQ(rocker.SetChannel.GetText(), "V.T");

    CTwoWaySwitchComponent toggle;
    Edit(toggle, "toggleSwitchDialog", [&](QWidget* dialog) {
        EXPECT_TRUE(Find<QRadioButton>(dialog, "vertical")->isChecked());
        Tick(Find<QRadioButton>(dialog, "horizontal"));
        EXPECT_FALSE(Find<QRadioButton>(dialog, "vertical")->isChecked());
        TypeInto(dialog, "height", "30");
        // The switch starts enabled, so this click clears the box and OK stores 0.
        Tick(Find<QCheckBox>(dialog, "enabled"));
        Save(dialog, "toggle_dialog.png");
        Ok(dialog);
    });
    EXPECT_EQ(toggle.Horizontal, 1u);
    EXPECT_EQ(toggle.SwitchHeight, 30u);
    EXPECT_EQ(toggle.Enabled, 0);

    CFourWaySwitchComponent fourWay;
    Edit(fourWay, "fourWaySwitchDialog", [&](QWidget* dialog) {
        Find<CExpressionEdit>(dialog, "setChannelX")->SetText("V.X");
        Find<CExpressionEdit>(dialog, "setChannelY")->SetText("V.Y");
        // The two intervals differ, as do the two channel names, so swapped axes would show.
        TypeInto(dialog, "intervalX", "2");
        TypeInto(dialog, "intervalY", "3");
        Save(dialog, "four_way_dialog.png");
        Ok(dialog);
    });
    EXPECT_EQ(fourWay.SetChannelX.GetText(), "V.X");
    EXPECT_EQ(fourWay.SetChannelY.GetText(), "V.Y");
    EXPECT_EQ(fourWay.IntervalX, 2);
    EXPECT_EQ(fourWay.IntervalY, 3);

    CThreeWaySwitchComponent threeWay;
    Edit(threeWay, "threeWaySwitchDialog", [&](QWidget* dialog) {
        TypeInto(dialog, "interval", "0.25");
        Ok(dialog);
    });
    EXPECT_EQ(threeWay.Interval, 0.25);

    CValveComponent valve;
    Edit(valve, "valveDialog", [&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Valve Component");
        // The cast relies on the valve's dialog being a CHelpDialog; it is the dialog here that
        // must have no help topic.
        EXPECT_TRUE(static_cast<CHelpDialog*>(dialog)->HelpTopic().isEmpty());
        EXPECT_TRUE(Find<QRadioButton>(dialog, "horizontal")->isChecked());
        // The valve starts horizontal, unlike the two-way switch, so the change tested is to
        // vertical, stored as 0.
        Tick(Find<QRadioButton>(dialog, "vertical"));
        Tick(Find<QCheckBox>(dialog, "changeBodyColor"));
        Save(dialog, "valve_dialog.png");
        Ok(dialog);
    });
    EXPECT_EQ(valve.Horizontal, 0u);
    EXPECT_EQ(valve.ChangeBodyColor, 0);

    CLeverSwitchComponent lever;
    // The lever opens the same dialog as the rocker, but its colour button stands for the
    // background, as the label shows.
    Edit(lever, "switchDialog", [&](QWidget* dialog) {
        EXPECT_EQ(Find<QLabel>(dialog, "colorLabel")->text(), "Background:");
        Tick(Find<QCheckBox>(dialog, "enabled"));
        // The box was cleared just before, so Enabled staying 1 shows that Cancel drops the edit.
        Cancel(dialog);
    });
    EXPECT_EQ(lever.Enabled, 1);
}

} // namespace
