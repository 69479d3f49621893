// The "LED Component" dialog and the LED bar's sheet as a user meets them: the style group
// only for the arrow, radios that check exactly the current value (none for a value
// outside the list), Cancel and OK through the components' properties command, and the
// sheet's two pages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "instruments/led_bar_component.h"
#include "instruments/led_components.h"
#include "instruments/ui/gauge_prop_sheet.h"
#include "instruments/ui/led_component_dlg.h"
#include "tests/components/component_fixture.h"
#include "tests/shell/dialog_driver.h"
#include "tests/support/stored_object.h"

namespace {

class LedDialogsTest : public ComponentTest {
protected:
    // The sheets are installed after the base setup and before a test body runs, because the tests
    // open their dialogs through EditProperties.
    void SetUp() override {
        ComponentTest::SetUp();
        InstallGaugeSheets(nullptr);
    }
    // The handlers are set through free functions and not held by the fixture, so they are cleared
    // here, before the base class tears down, to keep one test's setup from reaching the next.
    void TearDown() override {
        SetGaugeSheets(nullptr);
        SetLEDDialogs(nullptr);
        SetInstrumentFocusHandler(nullptr);
        ComponentTest::TearDown();
    }
    // A missing radio is recorded as a failure but null is still returned, and callers use the
    // result at once, so an id must name a radio in the window.
    static QRadioButton* RadioOf(QWidget* window, const char* id) {
        auto* radio = window->findChild<QRadioButton*>(id);
        EXPECT_NE(radio, nullptr) << id;
        return radio;
    }
    // The names of the checked radios among these.
    static std::vector<std::string> Checked(QWidget* window, std::initializer_list<const char*> ids) {
        // The result keeps the order of the ids passed in. Comparing it with a one-name list
        // therefore proves two things: that radio is checked, and the others in the group are not.
        std::vector<std::string> checked;
        for (const char* id : ids)
            if (RadioOf(window, id)->isChecked()) checked.push_back(id);
        return checked;
    }
    // Replaces the field's text with key events, as a user would, so the edit reports the change
    // as typing. The ASSERT leaves only this helper when the field is missing; the calling test
    // goes on.
    static void Type(QWidget* window, const char* id, const QString& text) {
        auto* edit = window->findChild<QLineEdit*>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // A click on the button's indicator, where a press always takes.
    static void Tick(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    static void Ok(QWidget* dialog) {
        // The button is found by its label with the mnemonic ampersand taken out, so "&OK" matches
        // too. text() returns a copy, so the label on screen keeps its ampersand.
        for (auto* button : dialog->findChildren<QPushButton*>())
            if (button->text().remove('&') == "OK") return QTest::mouseClick(button, Qt::LeftButton);
        ADD_FAILURE() << "no OK button";
    }
};

// The order is only the one in which Checked reports names, not that of the stored numbers:
// styleLeft stands for 1, styleUp for 2 and styleUpDown for 5.
const std::initializer_list<const char*> kStyleRadios = {"styleLeft", "styleRight",     "styleUp",
                                                         "styleDown", "styleLeftRight", "styleUpDown"};
const std::initializer_list<const char*> kBevelRadios = {"bevelNone", "bevelRaised", "bevelLowered"};

TEST_F(LedDialogsTest, StyleGroupShowsForTheArrowOnlyAndRadiosCheckTheCurrentValue) {
    SLEDDialog round;
    round.bevel = 1;
    CLEDComponentDlg plain(round);
    // The callback has to be arranged before exec(), which blocks until the dialog closes, so the
    // callback must also close it. Visibility is checked inside because the children of a window
    // not yet shown all count as hidden. The done flag read afterwards shows that the callback
    // really ran.
    auto plainDriver = WhenModal("ledDialog", [&](QWidget* window) {
        EXPECT_FALSE(window->findChild<QGroupBox*>("styleGroup")->isVisible());
        EXPECT_EQ(Checked(window, kBevelRadios), std::vector<std::string>{"bevelRaised"});
        static_cast<QDialog*>(window)->reject();
    });
    EXPECT_EQ(plain.exec(), QDialog::Rejected);
    EXPECT_TRUE(plainDriver->done);
    EXPECT_EQ(plain.windowTitle(), "LED Component");
    EXPECT_EQ(plain.HelpTopic(), "LEDComponent");

    // The arrow flag alone brings up the style group and changes the help topic; the window is
    // found under the same name, ledDialog, in both forms.
    SLEDDialog arrowData;
    arrowData.arrow = true;
    arrowData.style = 1;   // "Left"
    arrowData.bevel = 7;   // outside the list: no bevel radio checked
    CLEDComponentDlg arrow(arrowData);
    auto driver = WhenModal("ledDialog", [&](QWidget* window) {
        EXPECT_TRUE(window->findChild<QGroupBox*>("styleGroup")->isVisible());
        EXPECT_EQ(Checked(window, kStyleRadios), std::vector<std::string>{"styleLeft"});
        EXPECT_TRUE(Checked(window, kBevelRadios).empty());
        // A click stores the number and checks that radio alone.
        Tick(RadioOf(window, "styleUpDown"));
        Tick(RadioOf(window, "bevelNone"));
        EXPECT_EQ(Checked(window, kStyleRadios), std::vector<std::string>{"styleUpDown"});
        EXPECT_EQ(Checked(window, kBevelRadios), std::vector<std::string>{"bevelNone"});
        Ok(window);
    });
    EXPECT_EQ(arrow.exec(), QDialog::Accepted);
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(arrow.HelpTopic(), "LEDArrowComponent");
    // The picks are read back from the dialog's own data after OK: styleUpDown is 5, and bevelNone
    // has replaced the 7 that matched no radio.
    EXPECT_EQ(arrow.m_data.style, 5u);
    EXPECT_EQ(arrow.m_data.bevel, 0u);
}

TEST_F(LedDialogsTest, CancelChangesNothingAndOkCopiesTheFieldsBack) {
    CLEDArrowComponent arrow;
    arrow.strExpression = "V.A";
    arrow.HeadSize = 12;
    // The whole stored record is compared, so Cancel is also shown to leave alone those stored
    // fields that the dialog does not display.
    const std::vector<uint8_t> before = StoreRecord(arrow);
    auto cancel = WhenModal("ledDialog", [&](QWidget* window) {
        Type(window, "speedKey", "K");
        Tick(RadioOf(window, "styleDown"));
        static_cast<QDialog*>(window)->reject();
    });
    // EditProperties returns true after Cancel as well as after OK, so its result does not tell
    // whether anything was changed; the record and the speed key do.
    EXPECT_TRUE(arrow.EditProperties());
    EXPECT_TRUE(cancel->done);
    EXPECT_EQ(StoreRecord(arrow), before);
    EXPECT_EQ(arrow.m_strSpeedKey, "");

    auto ok = WhenModal("ledDialog", [&](QWidget* window) {
        Type(window, "speedKey", "K");
        Tick(RadioOf(window, "styleUp")); // "Up"
        // The click toggles the box. A new arrow starts out transparent, which is why Transparent
        // is expected to be 0 after OK.
        Tick(window->findChild<QCheckBox*>("transparent"));
        Ok(window);
    });
    EXPECT_TRUE(arrow.EditProperties());
    EXPECT_TRUE(ok->done);
    EXPECT_EQ(arrow.m_strSpeedKey, "K");
    EXPECT_EQ(arrow.Style, 2u);
    EXPECT_EQ(arrow.Transparent, 0);
    EXPECT_EQ(arrow.HeadSize, 12); // the hidden fields come back as they were
    EXPECT_EQ(arrow.strExpression, "V.A");
    EXPECT_TRUE(arrow.NeedsRebuild());
}

TEST_F(LedDialogsTest, LedBarSheetHasItsTwoPagesAndCopiesThemBackOnOk) {
    CGaugePropSheet sheet{SGaugeSheet(SGaugeSheet::kLEDBar)};
    EXPECT_EQ(sheet.windowTitle(), "LED Bar Gauge Component");
    EXPECT_EQ(sheet.HelpTopic(), "LEDBarComponent");
    ASSERT_EQ(sheet.Tabs()->count(), 2);
    EXPECT_EQ(sheet.Tabs()->tabText(0), "Main");
    EXPECT_EQ(sheet.Tabs()->widget(0)->objectName(), "ledBarMain");
    EXPECT_EQ(sheet.Tabs()->tabText(1), "Sections");
    EXPECT_EQ(sheet.Tabs()->widget(1)->objectName(), "ledBarSections");
    // This sheet is shown without exec() and serves only for the titles and the pictures. The
    // editing below goes through a second sheet, which the component opens itself.
    sheet.show();
    for (int i = 0; i < 2; ++i) {
        // A tab widget shows only its current page, so each page has to be selected before the
        // grab to appear in its picture.
        sheet.Tabs()->setCurrentIndex(i);
        QApplication::processEvents(); // the page's layout runs
        const std::string name = "/led_bar_sheet_" + sheet.Tabs()->widget(i)->objectName().toStdString() + ".png";
        EXPECT_TRUE(sheet.grab().toImage().save(QString::fromStdString(ScreenshotFolder() + name)));
    }

    CLEDBarComponent bar;
    bar.strExpression = "V.Level";
    bar.Orientation = 7; // outside the list: no direction radio checked
    auto ok = WhenModal("CGaugePropSheet", [&](QWidget* window) {
        auto& s = *static_cast<CGaugePropSheet*>(window);
        // Ids are looked up under their page rather than the whole window, which keeps the lookups
        // for Main and Sections apart.
        QWidget* main = window->findChild<QWidget*>("ledBarMain");
        EXPECT_TRUE(
            Checked(main, {"directionUp", "directionDown", "directionLeft", "directionRight"}).empty());
        EXPECT_EQ(Checked(main, {"styleRectangle", "styleCircle", "styleTriangle"}),
                  std::vector<std::string>{"styleRectangle"});
        // A radio saves the page first: the size typed before it stays.
        Type(main, "size", "8");
        Tick(RadioOf(main, "directionLeft")); // "Left"
        EXPECT_EQ(Checked(main, {"directionUp", "directionDown", "directionLeft", "directionRight"}),
                  std::vector<std::string>{"directionLeft"});
        EXPECT_EQ(main->findChild<QLineEdit*>("size")->text(), "8");
        Tick(RadioOf(main, "styleCircle")); // "Circle"
        Type(main, "rangeMax", "20");
        // No radio is clicked after rangeMax is typed, so that value must be saved by the page
        // change or by OK. The page is switched first so that the section fields are on the
        // visible page when keys are sent to them.
        s.Tabs()->setCurrentIndex(1);
        QWidget* sections = window->findChild<QWidget*>("ledBarSections");
        Type(sections, "count", "2");
        Type(sections, "end2", "15");
        QTest::mouseClick(s.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_TRUE(bar.EditProperties());
    EXPECT_TRUE(ok->done);
    EXPECT_EQ(bar.Size, 8u);
    // The numbers behind the radios: directionLeft is 3 and styleCircle is 1. The 3 also replaces
    // the 7 that matched no direction.
    EXPECT_EQ(bar.Orientation, 3u);
    EXPECT_EQ(bar.Style, 1u);
    EXPECT_EQ(bar.RangeMax, 20.0);
    EXPECT_EQ(bar.SectionCount, 2);
    EXPECT_EQ(bar.SectionEnd2, 15.0);
    // Only the count and the second end were typed on the Sections page; the first end must come
    // back with the value it had.
    EXPECT_EQ(bar.SectionEnd1, 5.0);
    EXPECT_EQ(bar.strExpression, "V.Level");
    EXPECT_TRUE(bar.NeedsRebuild());
}

} // namespace
