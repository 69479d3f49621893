// The properties dialogs of the edit boxes, the date and time component and the progress
// bar as a user meets them: the pages they show, a changed control reaches the component
// after OK, Cancel changes nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <string>
#include <vector>

#include "components/colors.h"
#include "components/date_time_component.h"
#include "components/edit_box_component.h"
#include "components/progress_component.h"
#include "components/ui/component_sheets_ui.h"
#include "pages/ui/display_prop_sheet.h"
#include "tests/components/component_fixture.h"
#include "tests/shell/dialog_driver.h"

namespace {

// Drives modal sheets from inside a test. Each test first hands WhenModal a lambda, then calls
// EditProperties; the lambda works the controls while that call runs and ends the dialog with
// accept or reject, so the component is examined only after the call has returned. Controls are
// found by object name and type, which makes those names part of what the tests rely on. The
// fixture registers its own sheet provider for the length of one test.
class InputSheetsTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        SetComponentSheets(&m_sheets);
    }
    void TearDown() override {
        // The registered pointer refers to a member of this fixture, so it is taken back while
        // m_sheets still exists.
        SetComponentSheets(nullptr);
        ComponentTest::TearDown();
    }
    static std::vector<std::string> Tabs(QWidget* sheet) {
        std::vector<std::string> titles;
        auto* tabs = sheet->findChild<QTabWidget*>();
        // A sheet without a tab widget gives an empty list, so the comparison of titles fails
        // instead of a null pointer being followed.
        for (int i = 0; tabs && i < tabs->count(); ++i) titles.push_back(tabs->tabText(i).toStdString());
        return titles;
    }
    template <class T> static T* Control(QWidget* dialog, const char* name) {
        T* control = dialog->findChild<T*>(name);
        // A fatal assertion cannot be used in a function that returns a value, so a wrong name is
        // reported here, with the name, before the caller uses the pointer.
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    CComponentSheetsUi m_sheets;
};

TEST_F(InputSheetsTest, TheEditBoxSheetHandsBackWhatItsPagesHold) {
    CSingleEditBoxComponent box;
    box.strCaption = "Speed";
    box.XSizeMin = 12;
    box.strExpression = "Lock[0]";
    box.m_invalidBackColors = {new CColors(0x808080, 0)};
    std::vector<std::string> tabs;
    auto driver = WhenModal("CDisplayPropSheet", [&](QWidget* sheet) {
        // The titles are copied out while the sheet is open and compared after it has closed.
        tabs = Tabs(sheet);
        Control<QCheckBox>(sheet, "doOnSet")->setChecked(true);
        Control<QSpinBox>(sheet, "fontSize")->setValue(14);
        static_cast<QDialog*>(sheet)->accept();
    });
    EXPECT_TRUE(box.EditProperties());
    EXPECT_TRUE(driver->load());
    EXPECT_EQ(tabs, (std::vector<std::string>{"Main", "Active Color", "Inactive Color:", "Size"}));
    EXPECT_EQ(box.DoOnSet, 1);
    EXPECT_EQ(box.XSizeMin, 14.0f) << "the main page's font size is the size page's minimum";
    // The lambda leaves the caption, the expression and the inactive colour alone, so these checks
    // show that a page writes back what it was given.
    EXPECT_EQ(box.strCaption, "Speed");
    EXPECT_EQ(box.strExpression, "Lock[0]");
    ASSERT_EQ(box.m_invalidBackColors.size(), 1u);
    EXPECT_EQ(static_cast<CColors*>(box.m_invalidBackColors[0])->m_nColor, 0x808080u);

    auto cancel = WhenModal("CDisplayPropSheet", [&](QWidget* sheet) {
        Control<QCheckBox>(sheet, "doOnSet")->setChecked(false);
        static_cast<QDialog*>(sheet)->reject();
    });
    EXPECT_FALSE(box.EditProperties());
    EXPECT_EQ(box.DoOnSet, 1);
}

TEST_F(InputSheetsTest, TheDateTimeSheetHandsBackTheRatioAndFormats) {
    CDateTimeComponent dt;
    std::vector<std::string> tabs;
    auto driver = WhenModal("CDisplayPropSheet", [&](QWidget* sheet) {
        tabs = Tabs(sheet);
        Control<QLineEdit>(sheet, "ratio")->setText("0.6");
        Control<QLineEdit>(sheet, "timeFormat")->setText("HH:mm");
        Control<QCheckBox>(sheet, "displayDate")->setChecked(false);
        static_cast<QDialog*>(sheet)->accept();
    });
    EXPECT_TRUE(dt.EditProperties());
    EXPECT_EQ(tabs, (std::vector<std::string>{"Main", "Size"}));
    EXPECT_EQ(dt.Ratio, 0.6f);
    EXPECT_EQ(dt.strTimeFormat, "HH:mm");
    EXPECT_EQ(dt.DisplayDate, 0);
    EXPECT_EQ(dt.strDateFormat, "dddd MMMM d',' yyyy");
}

TEST_F(InputSheetsTest, TheProgressDialogHandsBackItsValues) {
    CProgressComponent bar;
    auto driver = WhenModal("CProgressDialog", [&](QWidget* dialog) {
        // Reading the control before changing it also tests the way in: the dialog must start from
        // the bar's own maximum.
        EXPECT_EQ(Control<QSpinBox>(dialog, "max")->value(), 100);
        Control<QSpinBox>(dialog, "max")->setValue(50);
        Control<QCheckBox>(dialog, "vertical")->setChecked(true);
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_TRUE(bar.EditProperties());
    EXPECT_EQ(bar.RangeMax, 50);
    EXPECT_EQ(bar.Vertical, 1);
    // The lambda enters no expression; that this text equals the new maximum of 50 is a
    // coincidence.
    EXPECT_EQ(bar.strExpression, "50");
    EXPECT_EQ(bar.BarColor, 0xC80000u);
    EXPECT_TRUE(bar.NeedsRebuild());

    auto cancel = WhenModal("CProgressDialog", [&](QWidget* dialog) {
        Control<QSpinBox>(dialog, "max")->setValue(7);
        static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_FALSE(bar.EditProperties());
    EXPECT_EQ(bar.RangeMax, 50);
}

} // namespace
