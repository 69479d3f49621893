// The click actions' dialogs as an operator meets them: the value prompt with its limits,
// the expression dialog with its live result, and the unit-ID dialog around which the
// timing groups stop.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>

#include "devices/timing_manager.h"
#include "devices/ui/brennick_ids_dlg.h"
#include "devices/ui/expression_dlg.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/component.h"
#include "pages/component_action.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Runs click actions through CComponentAction::Execute() and answers the modal dialogs they open.
// The fixture gives a component a local variable, Level, starting at 5, and aims the action at it;
// Store() and Level() write and read that variable directly, so a test can compare it before and
// after. Execute() blocks while its dialog is open, so a test first installs a WhenModal() driver
// whose lambda works the dialog from inside, copies what it sees into locals and closes it. The
// checks after Execute() then look at those locals and at the variable.
class ActionDialogsTest : public ShellTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, as the next line already uses the frame.
        ShellTest::SetUp();
        m_frame->show();
        m_owner.SetName("Pump");
        // Level must be declared before Store() can write to it.
        m_owner.m_localVariables.DeclareVariable("Level", 0, 0, 0);
        Store(5);
        m_action.SetOwner(&m_owner);
        m_action.m_target.SetText("Level");
        m_action.Reset();
    }

    void Store(double number) {
        CChannelSpecifier spec;
        spec.SetText("Level");
        CValue value;
        value.SetNumber(number);
        std::string error;
        // A failed ASSERT leaves just this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(m_owner.SetOuterMember(spec, value, error)) << error;
    }
    double Level() {
        CChannelSpecifier spec;
        spec.SetText("Level");
        CValue value;
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(m_owner.GetOuterMember(spec, value, error)) << error;
        return value.GetNumber();
    }

    CComponent m_owner;
    CComponentAction m_action;
};

TEST_F(ActionDialogsTest, SetToTakesValuesWithinItsLimitsOnly) {
    m_action.m_strAction = "Set To";
    m_action.m_strFirstValue = "0";
    m_action.m_strSecondValue = "10";
    struct SCase {
        QString typed;
        QString message; // empty: taken
        double after;
    };
    // The limits themselves are accepted, although the messages say "greater than 0" and "less
    // than 10": 0 and 10 are stored, while -1 and 11 are refused and leave the 5 in place.
    const SCase cases[] = {
        {"-1", "Value must be greater than 0", 5},
        {"11", "Value must be less than 10", 5},
        {"0", "", 0},
        {"10", "", 10},
    };
    for (const SCase& c : cases) {
        // Puts the 5 back in each round, since an accepted value changes Level and the prompt is
        // expected to start from 5.
        Store(5);
        QString label, startText, shown;
        bool stillOpen = false;
        auto driver = WhenModal("CNewValueDlg", [&](QWidget* prompt) {
            label = prompt->findChild<QLabel*>("prompt")->text();
            startText = prompt->findChild<QLineEdit*>("value")->text();
            shown = TypeAndPressOk(prompt, c.typed);
            stillOpen = prompt->isVisible();
            // A refused value leaves the prompt open, and Execute() would not return until
            // something closes it.
            if (stillOpen) QTest::mouseClick(prompt->findChild<QPushButton*>("cancel"), Qt::LeftButton);
        });
        // Execute() reports success even when the value was refused and the prompt cancelled.
        EXPECT_TRUE(m_action.Execute("Main", 0));
        // Without this check a prompt that did not appear would show up as a string of confusing
        // mismatches in the untouched locals.
        ASSERT_TRUE(driver->done) << c.typed.toStdString();
        EXPECT_EQ(label, "New Value:");
        EXPECT_EQ(startText, "5");
        EXPECT_EQ(shown, c.message) << c.typed.toStdString();
        EXPECT_EQ(stillOpen, !c.message.isEmpty()) << "a refused value keeps the prompt open";
        EXPECT_EQ(Level(), c.after) << c.typed.toStdString();
    }

    // Cancel writes nothing, even after typing.
    Store(5);
    auto driver = WhenModal("CNewValueDlg", [&](QWidget* prompt) {
        QTest::keyClicks(prompt->findChild<QLineEdit*>("value"), "7");
        QTest::mouseClick(prompt->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    });
    EXPECT_TRUE(m_action.Execute("Main", 0));
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(Level(), 5);
}

TEST_F(ActionDialogsTest, SetToAdvancedTakesTheTypedExpression) {
    m_action.m_strAction = "Set To Advanced";
    QString label, startText;
    auto driver = WhenModal("CExpressionDlg", [&](QWidget* modal) {
        // The cast relies on the class name given to WhenModal() above.
        auto* dialog = static_cast<CExpressionDlg*>(modal);
        label = dialog->findChild<QLabel*>("prompt")->text();
        startText = QString::fromStdString(dialog->findChild<CExpressionEdit*>("expression")->GetText());
        // The result label is refreshed by a timer, so its text has to be waited for. It shows
        // three decimals, while the edit holds the plain "5".
        ASSERT_TRUE(WaitUntil([&] { return dialog->findChild<QLabel*>("result")->text() == "5.000"; }));
        dialog->findChild<CExpressionEdit*>("expression")->setFocus();
        // Ctrl+End puts the caret behind the existing text, so that the typing extends it to "5 *
        // 3" instead of landing in front of it.
        QTest::keyClick(dialog->findChild<CExpressionEdit*>("expression"), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(dialog->findChild<CExpressionEdit*>("expression"), " * 3");
        // Waits for the next refresh, so that the picture below shows the new result and not the
        // old one.
        ASSERT_TRUE(WaitUntil([&] { return dialog->findChild<QLabel*>("result")->text() == "15.000"; }))
            << dialog->findChild<QLabel*>("result")->text().toStdString();
        const QImage picture = dialog->grab().toImage();
        ASSERT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder() + "/expression_dlg.png")));
        // The box shows the background of a valid number (away from the text).
        const QRect box = dialog->findChild<CExpressionEdit*>("expression")->geometry();
        // A quarter of the box in from its bottom right corner: a 200 x 40 box at (10, 30) gives
        // (159, 59). geometry() is relative to the parent, so the point fits the picture as long
        // as the edit sits directly in the dialog and the picture has one pixel per unit.
        const QPoint blank = box.bottomRight() - QPoint(box.width() / 4, box.height() / 4);
        EXPECT_EQ(CColorButton::FromQColor(picture.pixelColor(blank)), dialog->findChild<CExpressionEdit*>("expression")->GetBackground());
        QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    EXPECT_TRUE(m_action.Execute("Main", 0));
    ASSERT_TRUE(driver->done);
    EXPECT_EQ(label, "New Value:");
    EXPECT_EQ(startText, "5");
    // The variable receives the evaluated number, not the text of the expression.
    EXPECT_EQ(Level(), 15);
}

TEST_F(ActionDialogsTest, ExpressionDialogOpensEmptyAndCancelKeepsTheText) {
    {
        CExpressionDlg dialog(m_frame.get());
        bool focused = false;
        QString prompt, text, result;
        auto driver = WhenModal("CExpressionDlg", [&](QWidget*) {
            // Read before any typing, so these values describe the dialog as it opens.
            focused = dialog.focusWidget() == dialog.findChild<CExpressionEdit*>("expression");
            prompt = dialog.findChild<QLabel*>("prompt")->text();
            text = QString::fromStdString(dialog.findChild<CExpressionEdit*>("expression")->GetText());
            result = dialog.findChild<QLabel*>("result")->text();
            auto* refresh = FindControl<QTimer>(&dialog, CExpressionDlg::kRefreshTimer);
            EXPECT_EQ(refresh->interval(), 500);
            EXPECT_TRUE(refresh->isActive());
            // Typed so that there is an edit to discard; m_strExpression must still be empty after
            // the rejection.
            QTest::keyClicks(dialog.findChild<CExpressionEdit*>("expression"), "1+1");
            dialog.reject();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        ASSERT_TRUE(driver->done);
        EXPECT_TRUE(focused);
        EXPECT_EQ(prompt, "&Expression:");
        EXPECT_EQ(text, "");
        EXPECT_EQ(result, "");
        EXPECT_EQ(dialog.m_strExpression, "") << "Cancel leaves the text as it was";
        EXPECT_EQ(dialog.windowTitle(), "Expression");
    }
    {
        CExpressionDlg dialog(m_frame.get());
        dialog.m_strExpression = "2";
        auto driver = WhenModal("CExpressionDlg", [&](QWidget*) {
            // The edit would now read "2+1", which makes a wrongly stored text differ from the
            // initial "2". This round leaves by the Cancel button, the first one by reject().
            QTest::keyClick(dialog.findChild<CExpressionEdit*>("expression"), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(dialog.findChild<CExpressionEdit*>("expression"), "+1");
            QTest::mouseClick(dialog.findChild<QPushButton*>("cancel"), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        ASSERT_TRUE(driver->done);
        EXPECT_EQ(dialog.m_strExpression, "2");
    }
}

TEST_F(ActionDialogsTest, BrennickConfigShowsItsDialogWhileTheTimingIsStopped) {
    m_action.m_strAction = "Brennick Config";
    CTimingManager& timing = m_document.GetTimingManager();
    // The counter may already have moved during set-up, so the checks compare against this
    // starting value and not against 0.
    const uint32_t rebuilds = timing.GetRebuildCount();
    uint32_t whileOpen = 0;
    QString title;
    auto driver = WhenModal("CBrennickIDsDlg", [&](QWidget* modal) {
        // Sampled inside the dialog's own loop, the one moment that tells a rebuild on opening
        // from a rebuild on closing.
        whileOpen = timing.GetRebuildCount();
        title = modal->windowTitle();
        EXPECT_NE(modal->findChild<QWidget*>("units"), nullptr);
        ASSERT_TRUE(modal->grab().save(QString::fromStdString(ScreenshotFolder() + "/brennick_ids_dlg.png")));
        QTest::mouseClick(modal->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    EXPECT_TRUE(m_action.Execute("Main", 0));
    ASSERT_TRUE(driver->done);
    EXPECT_EQ(title, "Configure Brennick IDs");
    EXPECT_EQ(whileOpen, rebuilds);
    // Exactly one rebuild, after the dialog: a count of 3 stays 3 while it is open and is 4 once
    // Execute() returns.
    EXPECT_EQ(timing.GetRebuildCount(), rebuilds + 1);
}

} // namespace
