// The button's page in the display property sheet and the check box and spin button
// dialogs as a user meets them: what they show, what OK hands back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "components/component_sheets.h"
#include "components/control_dialogs.h"
#include "components/ui/button_prop.h"
#include "components/ui/component_sheets_ui.h"
#include "components/ui/control_dialogs_ui.h"
#include "pages/ui/display_prop_sheet.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "tests/components/control_fixture.h"

namespace {

// Drives the real property sheet and control dialogs without their modal loops. A test fills a
// data record, builds the window from it, looks up controls by object name, edits them, calls
// accept and reads the record again. The sheet needs Fill before and TakeBack after, while a
// control dialog gets the record in its constructor and has written it by the time accept returns.
// Find reports a missing name as a failure before handing back null, and the object names are
// fixed by these lookups.
template <class T> T* Find(QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

using ControlPagesTest = ControlTest;

TEST_F(ControlPagesTest, ButtonPageShowsTheButtonAndOkHandsItBack) {
    SComponentSheet data(SComponentSheet::kButton);
    data.caption = "Go";
    data.fontName = "Arial";
    data.fontSize = 10;
    data.speedKey = "G";
    data.textColor = kRed;
    data.textBackColor = kBlue;
    CDisplayPropSheet sheet(CComponentSheetsUi::CaptionId(data.kind));
    // The sheet was built from a caption id alone; the record's values reach its controls here.
    CComponentSheetsUi::Fill(sheet, data);
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), "Button Component");
    EXPECT_EQ(sheet.HelpTopic(), "ButtonComponent");
    ASSERT_EQ(sheet.Tabs()->count(), 2);
    auto* page = Find<CButtonProp>(sheet, "buttonPage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Find<QLineEdit>(*page, "caption")->text(), "Go");
    EXPECT_EQ(Find<QSpinBox>(*page, "fontSize")->value(), 10);
    EXPECT_EQ(Find<QFontComboBox>(*page, "font")->currentText(), "Arial");
    EXPECT_EQ(Find<QLineEdit>(*page, "speedKey")->text(), "G");
    EXPECT_EQ(Find<CColorButton>(*page, "textColor")->GetColor(), kRed);
    EXPECT_EQ(Find<CColorButton>(*page, "backColor")->GetColor(), kBlue);

    Find<QLineEdit>(*page, "caption")->setText("Stop");
    Find<QSpinBox>(*page, "fontSize")->setValue(14);
    sheet.accept();
    // The sheet lives on the stack and its controls outlast accept, so they can still be read
    // here.
    CComponentSheetsUi::TakeBack(sheet, data);
    EXPECT_EQ(data.caption, "Stop");
    EXPECT_EQ(data.fontSize, 14);
    // Fields the user did not touch must survive the trip through the controls unchanged.
    EXPECT_EQ(data.textColor, kRed);
    EXPECT_EQ(data.textBackColor, kBlue);
    EXPECT_EQ(data.speedKey, "G");
}

TEST_F(ControlPagesTest, CheckBoxDialogEnablesTheArrayFieldsWithItsCheck) {
    SControlDialog data(SControlDialog::kCheckBox);
    data.helpKey = "CheckBoxComponent";
    data.caption = "Pump";
    data.target = "Level";
    data.columns = 3;
    data.rows = 2;
    data.margin = 1;
    // The dialog writes into this record on accept, so the record is declared first and outlives
    // it.
    CControlDialog dialog(data, nullptr);
    dialog.show();
    // The click below aims at a point inside the check box, which needs a window that is laid out
    // and on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Check Box Properties");
    EXPECT_EQ(Find<QLineEdit>(dialog, "caption")->text(), "Pump");
    EXPECT_EQ(Find<CExpressionEdit>(dialog, "target")->GetText(), "Level");
    EXPECT_FALSE(Find<CExpressionEdit>(dialog, "target")->isVisible()); // kept but not shown
    for (const char* id : {"columns", "margin", "rows"})
        EXPECT_FALSE(Find<QSpinBox>(dialog, id)->isEnabled()) << id;
    QCheckBox* array = Find<QCheckBox>(dialog, "array");
    // A QCheckBox reacts only on its box and label. The default click position is the widget's
    // centre, which can miss both when the widget is wide.
    QTest::mouseClick(array, Qt::LeftButton, {}, QPoint(6, array->height() / 2)); // on the box
    for (const char* id : {"columns", "margin", "rows"})
        EXPECT_TRUE(Find<QSpinBox>(dialog, id)->isEnabled()) << id;
    Find<QSpinBox>(dialog, "columns")->setValue(5);
    dialog.accept();
    EXPECT_EQ(data.array, 1);
    EXPECT_EQ(data.columns, 5u);
    // The rows field started out disabled and was not edited, yet its 2 comes back beside the new
    // 5 columns.
    EXPECT_EQ(data.rows, 2u);
    EXPECT_EQ(data.target, "Level");
    EXPECT_EQ(data.caption, "Pump");
}

// One dialog class serves both kinds. Controls that a kind does not use still exist and are merely
// hidden, so Find succeeds and isVisible tells them apart. That answer is true only once the
// dialog itself is shown.
TEST_F(ControlPagesTest, SpinAndScrollDialogsShowTheirOwnFields) {
    SControlDialog spin(SControlDialog::kSpinButton);
    spin.interval = 2.5;
    spin.vertical = 1;
    CControlDialog spinDialog(spin, nullptr);
    spinDialog.show();
    EXPECT_EQ(spinDialog.windowTitle(), "Spin Button Properties");
    EXPECT_TRUE(Find<QCheckBox>(spinDialog, "vertical")->isVisible());
    EXPECT_FALSE(Find<QLineEdit>(spinDialog, "caption")->isVisible());
    // Compared as a number, so the check does not depend on how the field writes 2.5.
    EXPECT_EQ(Find<QLineEdit>(spinDialog, "interval")->text().toDouble(), 2.5);
    Find<QCheckBox>(spinDialog, "vertical")->setChecked(false);
    Find<QLineEdit>(spinDialog, "interval")->setText("0.5");
    spinDialog.accept();
    EXPECT_EQ(spin.vertical, 0);
    EXPECT_EQ(spin.interval, 0.5);

    SControlDialog bar(SControlDialog::kScrollBar);
    bar.rangeMin = -5;
    bar.rangeMax = 5;
    CControlDialog barDialog(bar, nullptr);
    barDialog.show();
    EXPECT_EQ(barDialog.windowTitle(), "ScrollBar Properties");
    EXPECT_FALSE(Find<QCheckBox>(barDialog, "vertical")->isVisible());
    Find<QLineEdit>(barDialog, "rangeMax")->setText("50");
    barDialog.accept();
    // Only the upper end was edited, from 5 to 50; the negative lower end passes through its field
    // unchanged.
    EXPECT_EQ(bar.rangeMin, -5);
    EXPECT_EQ(bar.rangeMax, 50);
}

} // namespace
