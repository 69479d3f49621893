// The three-way switch's dialog as a user meets it: it shows the fields it was given, OK
// hands back what the controls hold, a box that does not read keeps it open, Cancel
// changes nothing.
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include "components/ui/three_way_switch_dialog.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"

namespace {

// The application exists before the fixture's dialog.
struct SWithApplication : ::testing::Test {
    // Bases are constructed before the members of a derived class, so calling TestApplication()
    // from this base puts the application ahead of m_dialog. Moved into the derived fixture's
    // constructor body, it would come too late.
    SWithApplication() { TestApplication(); }
};

class ThreeWaySwitchDialogTest : public SWithApplication {
protected:
    // The two flags start out different, so a dialog that mixed up its check boxes would fail the
    // first test.
    ThreeWaySwitchDialogTest() {
        m_dialog.m_strSetChannel = "Level";
        m_dialog.m_dInterval = 0.5;
        m_dialog.m_nRepeatDelay = 400;
        m_dialog.m_nRepeatRate = 40;
        m_dialog.m_bEnabled = 1;
        m_dialog.m_bTransparent = 0;
        // This value reads the same with its first and last bytes exchanged, so the colour checks
        // do not depend on byte order.
        m_dialog.m_nBackColor = 0x00FF00;
        m_dialog.m_strSpeedKey = "T";
    }
    // Runs the dialog; `act` works on it while it is open and ends it.
    int Run(const std::function<void(QWidget*)>& act) {
        // exec() returns only when the dialog has ended, so the driver has to be in place before
        // it is called.
        auto driver = WhenModal("threeWaySwitchDialog", act);
        const int result = m_dialog.exec();
        // Without this check, a run in which `act` was not carried out would skip all the
        // expectations inside it unnoticed.
        EXPECT_TRUE(driver->done);
        return result;
    }
    // ASSERT_ macros need a void function, so a control that is absent or of another type is
    // reported by its id and null still goes back to the caller.
    template <class T> static T* Find(QWidget* dialog, const char* id) {
        T* found = dialog->findChild<T*>(id);
        EXPECT_NE(found, nullptr) << id;
        return found;
    }
    // A click on a check box's square.
    static void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

    CThreeWaySwitchDialog m_dialog;
};

TEST_F(ThreeWaySwitchDialogTest, ItShowsItsFieldsAndOkHandsBackTheControls) {
    EXPECT_EQ(Run([](QWidget* dialog) {
                  EXPECT_EQ(dialog->windowTitle(), "Three-Way Switch Component");
                  EXPECT_EQ(Find<CExpressionEdit>(dialog, "setChannel")->GetText(), "Level");
                  EXPECT_EQ(Find<QLineEdit>(dialog, "interval")->text(), "0.5");
                  EXPECT_EQ(Find<QLineEdit>(dialog, "repeatDelay")->text(), "400");
                  EXPECT_EQ(Find<QLineEdit>(dialog, "repeatRate")->text(), "40");
                  EXPECT_TRUE(Find<QCheckBox>(dialog, "enabled")->isChecked());
                  EXPECT_FALSE(Find<QCheckBox>(dialog, "transparent")->isChecked());
                  // The colour is the one field the test leaves alone; the same value is expected
                  // after OK.
                  EXPECT_EQ(Find<CColorButton>(dialog, "background")->GetColor(), 0x00FF00u);
                  EXPECT_EQ(Find<QLineEdit>(dialog, "speedKey")->text(), "T");
                  // Taken before the edits below, so the picture shows the values from the
                  // fixture's constructor.
                  EXPECT_TRUE(dialog->grab().toImage().save(
                      QString::fromStdString(ScreenshotFolder() + "/three_way_switch_dialog.png")));
                  Find<CExpressionEdit>(dialog, "setChannel")->SetText("Pump.Speed");
                  // -2.25 has an exact binary form, so the comparison after OK can ask for
                  // equality.
                  TypeInto(dialog, "interval", "-2.25");
                  TypeInto(dialog, "repeatDelay", "250");
                  TypeInto(dialog, "repeatRate", "25");
                  // A click toggles: enabled goes from 1 to 0 and transparent from 0 to 1.
                  Tick(Find<QCheckBox>(dialog, "enabled"));
                  Tick(Find<QCheckBox>(dialog, "transparent"));
                  TypeInto(dialog, "speedKey", "U");
                  ClickButtonOf(dialog, "ok");
              }),
              QDialog::Accepted);
    EXPECT_EQ(m_dialog.m_strSetChannel, "Pump.Speed");
    EXPECT_EQ(m_dialog.m_dInterval, -2.25);
    EXPECT_EQ(m_dialog.m_nRepeatDelay, 250);
    EXPECT_EQ(m_dialog.m_nRepeatRate, 25);
    EXPECT_EQ(m_dialog.m_bEnabled, 0);
    EXPECT_EQ(m_dialog.m_bTransparent, 1);
    EXPECT_EQ(m_dialog.m_nBackColor, 0x00FF00u);
    EXPECT_EQ(m_dialog.m_strSpeedKey, "U");
}

// A box that does not read names itself and keeps the dialog open with every field as
// it was; Cancel then leaves them so.
TEST_F(ThreeWaySwitchDialogTest, ABadNumberKeepsItOpenAndCancelChangesNothing) {
    struct Case {
        const char* id;
        const char* text;
        const char* message;
    };
    // "1.5" would do as a number; it is refused because repeatDelay takes integers only.
    for (const Case& c : {Case{"interval", "abc", "Please enter a number."},
                          Case{"repeatDelay", "1.5", "Please enter an integer."},
                          Case{"repeatRate", "x", "Please enter an integer."}}) {
        QString shown;
        EXPECT_EQ(Run([&](QWidget* dialog) {
                      // A good edit goes in beside the bad one. That m_strSpeedKey is still "T" at
                      // the end shows that OK does not store some fields before it meets a bad
                      // one.
                      TypeInto(dialog, "speedKey", "Z");
                      TypeInto(dialog, c.id, c.text);
                      // The click on OK is what brings up the message, so its driver is set up
                      // first.
                      auto message = WhenModal("NumberMessage", [&](QWidget* box) {
                          shown = static_cast<QMessageBox*>(box)->text();
                          box->close();
                      });
                      ClickButtonOf(dialog, "ok");
                      message->Cancel();
                      EXPECT_TRUE(dialog->isVisible()) << c.id;
                      ClickButtonOf(dialog, "cancel");
                  }),
                  QDialog::Rejected);
        // `shown` stays empty if no message came up, so this fails in that case too.
        EXPECT_EQ(shown, c.message) << c.id;
        // The same dialog object serves every round, so these values are also the starting point
        // of the next case.
        EXPECT_EQ(m_dialog.m_dInterval, 0.5);
        EXPECT_EQ(m_dialog.m_nRepeatDelay, 400);
        EXPECT_EQ(m_dialog.m_nRepeatRate, 40);
        EXPECT_EQ(m_dialog.m_strSpeedKey, "T");
    }
}

} // namespace
