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
    void SetUp() override {
        ComponentTest::SetUp();
        InstallGaugeSheets(nullptr);
    }
    void TearDown() override {
        SetGaugeSheets(nullptr);
        SetLEDDialogs(nullptr);
        SetInstrumentFocusHandler(nullptr);
        ComponentTest::TearDown();
    }
    static QRadioButton* RadioOf(QWidget* window, const char* id) {
        auto* radio = window->findChild<QRadioButton*>(id);
        EXPECT_NE(radio, nullptr) << id;
        return radio;
    }
    // The ids of the checked radios among these.
    static std::vector<std::string> Checked(QWidget* window, std::initializer_list<const char*> ids) {
        std::vector<std::string> checked;
        for (const char* id : ids)
            if (RadioOf(window, id)->isChecked()) checked.push_back(id);
        return checked;
    }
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
        for (auto* button : dialog->findChildren<QPushButton*>())
            if (button->text().remove('&') == "OK") return QTest::mouseClick(button, Qt::LeftButton);
        ADD_FAILURE() << "no OK button";
    }
};

const std::initializer_list<const char*> kStyleRadios = {"1518", "1519", "1520", "1521", "1522", "1523"};
const std::initializer_list<const char*> kBevelRadios = {"1488", "1489", "1490"};

TEST_F(LedDialogsTest, StyleGroupShowsForTheArrowOnlyAndRadiosCheckTheCurrentValue) {
    SLEDDialog round;
    round.bevel = 1;
    CLEDComponentDlg plain(round);
    auto plainDriver = WhenModal("26110", [&](QWidget* window) {
        EXPECT_FALSE(window->findChild<QGroupBox*>("1533")->isVisible());
        EXPECT_EQ(Checked(window, kBevelRadios), std::vector<std::string>{"1489"});
        static_cast<QDialog*>(window)->reject();
    });
    EXPECT_EQ(plain.exec(), QDialog::Rejected);
    EXPECT_TRUE(plainDriver->done);
    EXPECT_EQ(plain.windowTitle(), "LED Component");
    EXPECT_EQ(plain.HelpTopic(), "LEDComponent");

    SLEDDialog arrowData;
    arrowData.arrow = true;
    arrowData.style = 1;   // "Left"
    arrowData.bevel = 7;   // outside the list: no bevel radio checked
    CLEDComponentDlg arrow(arrowData);
    auto driver = WhenModal("26110", [&](QWidget* window) {
        EXPECT_TRUE(window->findChild<QGroupBox*>("1533")->isVisible());
        EXPECT_EQ(Checked(window, kStyleRadios), std::vector<std::string>{"1518"});
        EXPECT_TRUE(Checked(window, kBevelRadios).empty());
        // A click stores the number and checks that radio alone.
        Tick(RadioOf(window, "1523"));
        Tick(RadioOf(window, "1488"));
        EXPECT_EQ(Checked(window, kStyleRadios), std::vector<std::string>{"1523"});
        EXPECT_EQ(Checked(window, kBevelRadios), std::vector<std::string>{"1488"});
        Ok(window);
    });
    EXPECT_EQ(arrow.exec(), QDialog::Accepted);
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(arrow.HelpTopic(), "LEDArrowComponent");
    EXPECT_EQ(arrow.m_data.style, 5u);
    EXPECT_EQ(arrow.m_data.bevel, 0u);
}

TEST_F(LedDialogsTest, CancelChangesNothingAndOkCopiesTheFieldsBack) {
    CLEDArrowComponent arrow;
    arrow.strExpression = "V.A";
    arrow.HeadSize = 12;
    const std::vector<uint8_t> before = StoreRecord(arrow);
    auto cancel = WhenModal("26110", [&](QWidget* window) {
        Type(window, "1024", "K");
        Tick(RadioOf(window, "1521"));
        static_cast<QDialog*>(window)->reject();
    });
    EXPECT_TRUE(arrow.EditProperties());
    EXPECT_TRUE(cancel->done);
    EXPECT_EQ(StoreRecord(arrow), before);
    EXPECT_EQ(arrow.m_strSpeedKey, "");

    auto ok = WhenModal("26110", [&](QWidget* window) {
        Type(window, "1024", "K");
        Tick(RadioOf(window, "1520")); // "Up"
        Tick(window->findChild<QCheckBox*>("1229"));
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
    EXPECT_EQ(sheet.Tabs()->widget(0)->objectName(), "28185");
    EXPECT_EQ(sheet.Tabs()->tabText(1), "Sections");
    EXPECT_EQ(sheet.Tabs()->widget(1)->objectName(), "28184");
    sheet.show();
    for (int i = 0; i < 2; ++i) {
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
        QWidget* main = window->findChild<QWidget*>("28185");
        EXPECT_TRUE(Checked(main, {"1520", "1640", "1518", "1519"}).empty());
        EXPECT_EQ(Checked(main, {"1232", "1470", "1253"}), std::vector<std::string>{"1232"});
        // A radio saves the page first: the size typed before it stays.
        Type(main, "1227", "8");
        Tick(RadioOf(main, "1518")); // "Left"
        EXPECT_EQ(Checked(main, {"1520", "1640", "1518", "1519"}), std::vector<std::string>{"1518"});
        EXPECT_EQ(main->findChild<QLineEdit*>("1227")->text(), "8");
        Tick(RadioOf(main, "1470")); // "Circle"
        Type(main, "1225", "20");
        s.Tabs()->setCurrentIndex(1);
        QWidget* sections = window->findChild<QWidget*>("28184");
        Type(sections, "1231", "2");
        Type(sections, "1233", "15");
        QTest::mouseClick(s.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_TRUE(bar.EditProperties());
    EXPECT_TRUE(ok->done);
    EXPECT_EQ(bar.Size, 8u);
    EXPECT_EQ(bar.Orientation, 3u);
    EXPECT_EQ(bar.Style, 1u);
    EXPECT_EQ(bar.RangeMax, 20.0);
    EXPECT_EQ(bar.SectionCount, 2);
    EXPECT_EQ(bar.SectionEnd2, 15.0);
    EXPECT_EQ(bar.SectionEnd1, 5.0);
    EXPECT_EQ(bar.strExpression, "V.Level");
    EXPECT_TRUE(bar.NeedsRebuild());
}

} // namespace
