// The property sheets of the value, descriptive text, text and panel components as a user
// meets them: each page shows what the component gave it, OK hands back what the controls
// hold (untouched controls hand back the same), Cancel changes nothing; the descriptive
// text's quick set-ups and the text page's alignment radios; a picture of each page.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "components/colors.h"
#include "components/panel_component.h"
#include "components/ui/component_sheets_ui.h"
#include "components/ui/display_string_prop.h"
#include "components/ui/panel_dialog.h"
#include "components/ui/text_prop.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "pages/component_action.h"
#include "pages/strings_entry.h"
#include "pages/ui/display_action_page.h"
#include "pages/ui/display_color_page.h"
#include "pages/ui/display_pages.h"
#include "pages/ui/display_prop_sheet.h"
#include "pages/ui/select_picker_dlg.h"
#include "shell/controls/color_button.h"
#include "shell/controls/colors_grid.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/strings_grid.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/support/channel_with_value.h"

namespace {

// Red is in the lowest byte, then green, then blue, the reverse of Qt's pixel order: this yellow,
// 0x00FFFF, is read back from a picture as 0xFFFF00.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kYellow = 0x00FFFF;

using Thresholds = std::vector<std::pair<double, std::string>>;

// Copies the entries out in list order, so that tests check the order as well as the contents and
// can compare lists with a plain ==.
Thresholds Texts(const CTypedObArray<CStrings>& list) {
    Thresholds out;
    for (const CStrings* entry : list) out.emplace_back(entry->m_dThreshold, entry->m_strText);
    return out;
}

// The list holds general objects, so an entry of another type is left out of the result and shows
// up as a missing pair.
std::vector<std::pair<double, uint32_t>> Colors(const CObArray& list) {
    std::vector<std::pair<double, uint32_t>> out;
    for (const CObject* object : list)
        if (const auto* entry = dynamic_cast<const CColors*>(object)) out.emplace_back(entry->m_dThreshold, entry->m_nColor);
    return out;
}

// Writes each action as name:target:first value:second value, for example "Toggle
// Between:Valve:0:1".
std::vector<std::string> Actions(const CObArray& list) {
    std::vector<std::string> out;
    for (const CObject* object : list)
        if (const auto* action = dynamic_cast<const CComponentAction*>(object))
            out.push_back(action->m_strAction + ":" + action->m_target.GetText() + ":" + action->m_strFirstValue + ":" +
                          action->m_strSecondValue);
    return out;
}

// Every field a sheet hands back, as one comparable text.
std::string Describe(const SComponentSheet& d) {
    // The round-trip tests compare only this text, so a field added to the sheet must be added
    // here too or its loss goes unnoticed.
    std::string out = d.caption + "|" + d.units + "|" + std::to_string(d.precision) + "|" + d.expression + "|" +
                      d.fontName + "|" + std::to_string(d.fontSize) + "|" + d.speedKey + "|" +
                      std::to_string(d.displayOutline) + "|" + std::to_string(d.xSizeMin) + "|" +
                      std::to_string(d.xSizeMax) + "|" + d.xSize + "|" + d.blink + "|" + d.visible + "|" + d.text +
                      "|" + d.alignment + "|" + std::to_string(d.textColor) + "|" + std::to_string(d.textBackColor) +
                      "|" + std::to_string(d.panelColor) + "|" + std::to_string(d.drawEdge) + "|" +
                      std::to_string(d.raisedEdge) + "|";
    // Thresholds are written with six decimals, so 0 with "Off" becomes "0.000000=Off;" and a
    // change too small for the sixth decimal does not show.
    for (const auto& [threshold, text] : Texts(d.valueTexts)) out += std::to_string(threshold) + "=" + text + ";";
    // The separator before each list keeps the two apart, so a colour that moved from the
    // foreground to the background list changes the text.
    for (const CObArray* list : {&d.foreColors, &d.backColors}) {
        out += "|";
        for (const auto& [threshold, color] : Colors(*list)) out += std::to_string(threshold) + "=" + std::to_string(color) + ";";
    }
    for (const std::string& action : Actions(d.actions)) out += "|" + action;
    return out;
}

// Sets only the name and the target; the two values stay as the constructor left them.
void AddAction(CObArray& actions, const char* name, const char* target) {
    auto* action = new CComponentAction;
    action->m_strAction = name;
    action->m_target.SetText(target);
    actions.push_back(action);
}

// What every sheet of the tests starts from.
void FillCommon(SComponentSheet& data) {
    // The sheets for text and panels have no tab for some of these fields, such as the colour
    // lists. They are filled all the same, so the round trip also shows that a sheet leaves alone
    // what it does not display.
    data.caption = "Pump";
    data.expression = "Pump[0]";
    data.fontName = "Arial";
    data.fontSize = 18;
    data.speedKey = "P";
    // Equal to the font size, as the size page's minimum follows it: raising the font to 22 in a
    // test moves this to 22 as well.
    data.xSizeMin = 18;
    data.xSizeMax = 40;
    data.xSize = "Size[0]";
    data.blink = "Alarm[0]";
    data.visible = "Show[0]";
    data.foreColors.push_back(new CColors(kRed, 0));
    data.backColors.push_back(new CColors(kYellow, 1));
    AddAction(data.actions, "Start / Stop Sequence", "Fill");
}

class ComponentPagesTest : public ShellTest {
protected:
    // Runs the sheet of the data's kind as a component does; `act` works on it while it is
    // open and ends it.
    bool RunSheet(SComponentSheet& data, const std::function<void(CDisplayPropSheet&)>& act) {
        // The driver has to be in place first, because running the sheet blocks until it is closed
        // and the test can work on it only from inside that call.
        auto driver = WhenModal("CDisplayPropSheet", [&](QWidget* window) { act(*static_cast<CDisplayPropSheet*>(window)); });
        CComponentSheetsUi sheets(m_frame.get());
        const bool ok = sheets.Run(data);
        // Without this check a sheet that never opened would pass unseen, since the expectations
        // inside act would not have run.
        EXPECT_TRUE(driver->done);
        return ok;
    }
    // Clicks the button with the mouse instead of calling accept or reject, so the button's own
    // connection is tested as well.
    static void Press(CDisplayPropSheet& sheet, QDialogButtonBox::StandardButton which) {
        QTest::mouseClick(sheet.findChild<QDialogButtonBox*>("buttons")->button(which), Qt::LeftButton);
    }
    static void Save(QWidget& window, const char* name) {
        ASSERT_TRUE(window.grab().toImage().save(QString::fromStdString(ScreenshotFolder() + "/" + name)));
    }
    static QStringList TabTexts(CDisplayPropSheet& sheet) {
        QStringList tabs;
        for (int i = 0; i < sheet.Tabs()->count(); ++i) tabs << sheet.Tabs()->tabText(i);
        return tabs;
    }
    // A click on a check box's square (the box has no text of its own).
    static void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    // Records a failure that names the missing control and then returns null, so the tests check a
    // page with ASSERT_NE before they look for controls in it.
    template <class T> static T* Find(QWidget* parent, const char* name) {
        T* found = parent->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

// The three runs share one data object, so each sheet opens on what the run before it left behind.
TEST_F(ComponentPagesTest, TheDescriptiveTextPageShowsTheComponentAndOkHandsItBack) {
    SComponentSheet data(SComponentSheet::kDescriptiveText);
    FillCommon(data);
    data.valueTexts.push_back(new CStrings("Off", 0));
    data.valueTexts.push_back(new CStrings("ON", 1));
    // Taken before the sheet opens, as the reference for a run in which no control is touched.
    const std::string given = Describe(data);

    QString title;
    QStringList tabs;
    EXPECT_TRUE(RunSheet(data, [&](CDisplayPropSheet& sheet) {
        title = sheet.windowTitle();
        tabs = TabTexts(sheet);
        auto* page = Find<CDisplayStringProp>(&sheet, "textsPage");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Find<QLineEdit>(page, "caption")->text(), "Pump");
        EXPECT_EQ(Find<CExpressionEdit>(page, "expression")->GetText(), "Pump[0]");
        EXPECT_EQ(Find<QFontComboBox>(page, "font")->currentText(), "Arial");
        EXPECT_EQ(Find<QSpinBox>(page, "fontSize")->value(), 18);
        EXPECT_EQ(Find<QLineEdit>(page, "speedKey")->text(), "P");
        CStringsGrid* grid = page->findChild<CStringsGrid*>("grid");
        ASSERT_EQ(grid->GetNumberRows(), 2);
        // Cells are addressed by column and then row: column 0 holds the threshold and column 1
        // the text.
        EXPECT_EQ(grid->Table().Text(1, 0), "Off");
        EXPECT_EQ(grid->Table().Text(1, 1), "ON");
        Save(sheet, "display_string_page.png");
        Press(sheet, QDialogButtonBox::Ok);
    }));
    EXPECT_EQ(title, "Descriptive Text Component");
    EXPECT_EQ(tabs, QStringList({"Main", "Color", "Size", "Action"}));
    EXPECT_EQ(Describe(data), given) << "untouched controls hand back what they were given";

    // The user edits the list and the font size; the size page's minimum follows the size.
    EXPECT_TRUE(RunSheet(data, [&](CDisplayPropSheet& sheet) {
        auto* page = Find<CDisplayStringProp>(&sheet, "textsPage");
        ASSERT_NE(page, nullptr);
        Find<QPushButton>(page, "add")->click(); // "&Add"
        CStringsGrid* grid = page->findChild<CStringsGrid*>("grid");
        ASSERT_EQ(grid->GetNumberRows(), 3);
        // The added row is the last one, index 2, and is filled with threshold -1 and the text
        // "Fault".
        grid->Table().SetText(0, 2, "-1");
        grid->Table().SetText(1, 2, "Fault");
        // Delete works on the current row, so the "ON" row is made current first.
        grid->GotoRow(1);
        Find<QPushButton>(page, "remove")->click(); // "&Delete" the "ON" row
        Find<QSpinBox>(page, "fontSize")->setValue(22);
        Press(sheet, QDialogButtonBox::Ok);
    }));
    // The row typed last comes back first: the list is handed back in order of threshold, not in
    // the order of the grid.
    EXPECT_EQ(Texts(data.valueTexts), (Thresholds{{-1, "Fault"}, {0, "Off"}}));
    EXPECT_EQ(data.fontSize, 22);
    EXPECT_EQ(data.xSizeMin, 22);

    // Cancel changes nothing.
    const std::string before = Describe(data);
    // Changes both a plain field and the list, because the list is held by pointers and an edit
    // made in place would outlive Cancel.
    EXPECT_FALSE(RunSheet(data, [&](CDisplayPropSheet& sheet) {
        auto* page = Find<CDisplayStringProp>(&sheet, "textsPage");
        ASSERT_NE(page, nullptr);
        Find<QLineEdit>(page, "caption")->setText("Other");
        Find<QPushButton>(page, "add")->click();
        Press(sheet, QDialogButtonBox::Cancel);
    }));
    EXPECT_EQ(Describe(data), before);
}

TEST_F(ComponentPagesTest, TheQuickSetUpsFillThePageTheColoursAndTheActions) {
    CConnection* local = nullptr;
    ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", local));
    // Puts a channel into the local connection, so that the picker has a name to offer and the
    // quick set-up has something to build on.
    AddChannelWithValue(*local, "Local", "Valve", 1);
    SComponentSheet data(SComponentSheet::kDescriptiveText);
    FillCommon(data);
    // A single row, so the two rows expected after the quick set-up show that it replaces the list
    // instead of adding to it.
    data.valueTexts.push_back(new CStrings("Text", 0));

    QString label;
    QStringList offered;
    EXPECT_TRUE(RunSheet(data, [&](CDisplayPropSheet& sheet) {
        auto* page = Find<CDisplayStringProp>(&sheet, "textsPage");
        ASSERT_NE(page, nullptr);
        // The colour and action pages were shown already: they show the new lists too.
        sheet.Tabs()->setCurrentWidget(sheet.m_colorPage);
        // Visiting the pages before the set-up matters: a page that loads its lists only when
        // first shown would otherwise pass without being refreshed.
        sheet.Tabs()->setCurrentWidget(sheet.m_actionPage);
        sheet.Tabs()->setCurrentWidget(page);
        // Set up before the click, which does not return until the picker has been closed.
        auto picker = WhenModal("26049", [&](QWidget* window) {
            auto* dialog = static_cast<CSelectPickerDlg*>(window);
            label = dialog->findChild<QLabel*>("prompt")->text();
            for (const std::string& name : dialog->m_arCompletions) offered << QString::fromStdString(name);
            dialog->findChild<CExpressionEdit*>("expression")->SetText("Valve");
            dialog->findChild<QPushButton*>("ok")->click();
        });
        Find<QPushButton>(page, "quickDigitalOut")->click(); // "Digital &Out"
        EXPECT_TRUE(picker->done);
        // The channel's name becomes the caption, and the expression is the same name with [0]
        // added.
        EXPECT_EQ(Find<QLineEdit>(page, "caption")->text(), "Valve");
        EXPECT_EQ(Find<CExpressionEdit>(page, "expression")->GetText(), "Valve[0]");
        EXPECT_EQ(page->findChild<CStringsGrid*>("grid")->GetNumberRows(), 2);
        // The common data gave one foreground colour, so two rows here mean that the page already
        // shown took over the new list.
        EXPECT_EQ(sheet.m_colorPage->findChild<CColorsGrid*>("leftColors")->GetNumberRows(), 2);

        // Cancel in the picker leaves everything as it is.
        Find<QLineEdit>(page, "caption")->setText("Kept");
        picker =
            WhenModal("26049", [](QWidget* window) { window->findChild<QPushButton*>("cancel")->click(); });
        Find<QPushButton>(page, "quickDigitalIn")->click(); // "Digital &In"
        EXPECT_TRUE(picker->done);
        EXPECT_EQ(Find<QLineEdit>(page, "caption")->text(), "Kept");
        Press(sheet, QDialogButtonBox::Ok);
    }));
    EXPECT_EQ(label, "Channel:");
    EXPECT_TRUE(offered.contains("Valve")) << offered.join(",").toStdString();
    EXPECT_EQ(data.caption, "Kept");
    EXPECT_EQ(data.expression, "Valve[0]");
    // The lists handed back are those of the completed set-up; the cancelled one left no trace in
    // them.
    EXPECT_EQ(Texts(data.valueTexts), (Thresholds{{0, "Off"}, {1, "ON"}}));
    // With red in the lowest byte, 200 is a dark red for the value 0, and 46080, which is 180 *
    // 256, is a green for the value 1.
    EXPECT_EQ(Colors(data.foreColors), (std::vector<std::pair<double, uint32_t>>{{0, 200}, {1, 46080}}));
    // The set-up does not touch the background colours, so the entry from the common data is still
    // there.
    EXPECT_EQ(Colors(data.backColors), (std::vector<std::pair<double, uint32_t>>{{1, kYellow}}));
    // The action from the common data is gone, replaced by one that switches the channel between 0
    // and 1.
    EXPECT_EQ(Actions(data.actions), (std::vector<std::string>{"Toggle Between:Valve:0:1"}));
}

TEST_F(ComponentPagesTest, TheTextPageShowsTheComponentAndOkHandsItBack) {
    SComponentSheet data(SComponentSheet::kText);
    FillCommon(data);
    // The component's text has CR LF line ends while the editor gives back bare LF, so the page
    // has to convert in both directions for the round trip to match.
    data.text = "First line\r\nsecond line";
    data.alignment = "Center";
    data.textColor = kRed;
    data.textBackColor = kYellow;
    const std::string given = Describe(data);

    QStringList tabs;
    EXPECT_TRUE(RunSheet(data, [&](CDisplayPropSheet& sheet) {
        tabs = TabTexts(sheet);
        auto* page = Find<CTextProp>(&sheet, "textPage");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Find<QPlainTextEdit>(page, "text")->toPlainText(), "First line\nsecond line");
        EXPECT_EQ(Find<QFontComboBox>(page, "font")->currentText(), "Arial");
        EXPECT_EQ(Find<QSpinBox>(page, "fontSize")->value(), 18);
        EXPECT_EQ(Find<QLineEdit>(page, "speedKey")->text(), "P");
        EXPECT_EQ(Find<CColorButton>(page, "textColor")->GetColor(), kRed);
        EXPECT_EQ(Find<CColorButton>(page, "backColor")->GetColor(), kYellow);
        EXPECT_TRUE(Find<QRadioButton>(page, "center")->isChecked());
        // The button's geometry is relative to its parent, so its centre is the right pixel of
        // this picture only while the button is a direct child of the page.
        const QImage image = page->grab().toImage();
        const QWidget* background = Find<CColorButton>(page, "backColor");
        EXPECT_EQ(image.pixel(background->geometry().center()) & 0xFFFFFF, 0xFFFF00u) << "yellow background button";
        Save(sheet, "text_page.png");
        Press(sheet, QDialogButtonBox::Ok);
    }));
    EXPECT_EQ(tabs, QStringList({"Main", "Action"}));
    EXPECT_EQ(Describe(data), given) << "untouched controls hand back what they were given";

    // Typing and then choosing an alignment keeps what was typed.
    EXPECT_TRUE(RunSheet(data, [&](CDisplayPropSheet& sheet) {
        auto* page = Find<CTextProp>(&sheet, "textPage");
        ASSERT_NE(page, nullptr);
        auto* text = Find<QPlainTextEdit>(page, "text");
        // Moves to the end first, so that Return and the typed word follow the existing text.
        text->moveCursor(QTextCursor::End);
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClicks(text, "third");
        QTest::mouseClick(Find<QRadioButton>(page, "right"), Qt::LeftButton);
        EXPECT_TRUE(Find<QRadioButton>(page, "right")->isChecked());
        EXPECT_EQ(text->toPlainText(), "First line\nsecond line\nthird");
        Press(sheet, QDialogButtonBox::Ok);
    }));
    // The line break typed in the editor comes back as CR LF like the one that was there before.
    EXPECT_EQ(data.text, "First line\r\nsecond line\r\nthird");
    EXPECT_EQ(data.alignment, "Right");

    const std::string before = Describe(data);
    // The alignment is now "Right", so choosing left and a size of 30 are both real changes that
    // Cancel has to drop.
    EXPECT_FALSE(RunSheet(data, [&](CDisplayPropSheet& sheet) {
        auto* page = Find<CTextProp>(&sheet, "textPage");
        ASSERT_NE(page, nullptr);
        QTest::mouseClick(Find<QRadioButton>(page, "left"), Qt::LeftButton);
        Find<QSpinBox>(page, "fontSize")->setValue(30);
        Press(sheet, QDialogButtonBox::Cancel);
    }));
    EXPECT_EQ(Describe(data), before);
}

// Case counts: "Center" checks its radio, while "center", "RIGHT", an unknown word and an empty
// one check none.
TEST_F(ComponentPagesTest, OnlyAnAlignmentWordWrittenExactlySoChecksARadio) {
    const struct {
        const char* word;
        const char* checked; // null: none
    } cases[] = {{"Left", "left"},   {"Center", "center"}, {"Right", "right"}, {"center", nullptr},
                 {"RIGHT", nullptr}, {"Middle", nullptr},  {"", nullptr}};
    for (const auto& c : cases) {
        SComponentSheet data(SComponentSheet::kText);
        data.alignment = c.word;
        // Takes the steps of a sheet run one by one, without the modal loop, so the radios can be
        // examined between filling and taking back.
        CDisplayPropSheet sheet(CComponentSheetsUi::CaptionId(data.kind), m_frame.get());
        CComponentSheetsUi::Fill(sheet, data);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        // Collects the checked radios by name, so two checked at once would fail as surely as the
        // wrong one.
        QStringList checked;
        for (QRadioButton* radio : sheet.findChildren<QRadioButton*>())
            if (radio->isChecked()) checked << radio->objectName();
        EXPECT_EQ(checked, c.checked ? QStringList{c.checked} : QStringList{}) << c.word;
        sheet.accept();
        CComponentSheetsUi::TakeBack(sheet, data);
        // With no radio checked there is no word to take from the page, so one such as "Middle"
        // has to come back unchanged instead of turning into a default.
        EXPECT_EQ(data.alignment, c.word) << "OK keeps the word";
    }
}

TEST_F(ComponentPagesTest, ThePanelPageShowsTheComponentAndOkHandsItBack) {
    SComponentSheet data(SComponentSheet::kPanel);
    FillCommon(data);
    data.panelColor = 13160660;
    // The two edge flags differ, so a page that swapped its check boxes would be caught.
    data.drawEdge = 1;
    data.raisedEdge = 0;
    const std::string given = Describe(data);

    QString title;
    EXPECT_TRUE(RunSheet(data, [&](CDisplayPropSheet& sheet) {
        title = sheet.windowTitle();
        EXPECT_EQ(TabTexts(sheet), QStringList({"Panel Properties", "Action"}));
        auto* page = Find<CPanelDialog>(&sheet, "panelPage");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Find<CColorButton>(page, "color")->GetColor(), 13160660u);
        EXPECT_TRUE(Find<QCheckBox>(page, "drawEdge")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(page, "raisedEdge")->isChecked());
        EXPECT_EQ(Find<QLineEdit>(page, "speedKey")->text(), "P");
        Save(sheet, "panel_page.png");
        Press(sheet, QDialogButtonBox::Ok);
    }));
    EXPECT_EQ(title, "Panel Component");
    EXPECT_EQ(Describe(data), given);

    EXPECT_TRUE(RunSheet(data, [&](CDisplayPropSheet& sheet) {
        auto* page = Find<CPanelDialog>(&sheet, "panelPage");
        ASSERT_NE(page, nullptr);
        // Both boxes are flipped in one run, from 1 and 0 to 0 and 1, which covers checking as
        // well as unchecking.
        Tick(Find<QCheckBox>(page, "drawEdge"));
        Tick(Find<QCheckBox>(page, "raisedEdge"));
        Find<QLineEdit>(page, "speedKey")->setText("Q");
        Press(sheet, QDialogButtonBox::Ok);
    }));
    EXPECT_EQ(data.drawEdge, 0);
    EXPECT_EQ(data.raisedEdge, 1);
    EXPECT_EQ(data.speedKey, "Q");
}

TEST_F(ComponentPagesTest, CancelInThePanelDialogChangesNothingAndReportsOne) {
    // Needed because this test goes through the component's own EditProperties instead of running
    // a sheet on prepared data.
    InstallComponentSheets(m_frame.get());
    CPanelComponent panel;
    panel.BackColor = kRed;
    auto driver = WhenModal("CDisplayPropSheet", [](QWidget* window) {
        auto& sheet = *static_cast<CDisplayPropSheet*>(window);
        auto* page = sheet.findChild<CPanelDialog*>("panelPage");
        ASSERT_NE(page, nullptr);
        Tick(page->findChild<QCheckBox*>("drawEdge"));
        // Proves that the click reached the box; otherwise an unchanged DrawEdge at the end would
        // say nothing about Cancel.
        EXPECT_FALSE(page->findChild<QCheckBox*>("drawEdge")->isChecked());
        Press(sheet, QDialogButtonBox::Cancel);
    });
    // The result is true although the sheet was cancelled, so a caller cannot tell from it whether
    // anything changed.
    EXPECT_TRUE(panel.EditProperties());
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(panel.BackColor, kRed);
    // The test never sets either edge flag, so both values are those that a new panel starts with.
    EXPECT_EQ(panel.DrawEdge, 1);
    EXPECT_EQ(panel.RaisedEdge, 1);
}

TEST_F(ComponentPagesTest, TheValueSheetHandsBackWhatItWasGiven) {
    SComponentSheet data(SComponentSheet::kValue);
    FillCommon(data);
    data.units = "bar";
    data.precision = 1;
    data.displayOutline = 1;
    const std::string given = Describe(data);
    QStringList tabs;
    EXPECT_TRUE(RunSheet(data, [&](CDisplayPropSheet& sheet) {
        tabs = TabTexts(sheet);
        // Shows each page once, from the last to the first, so that the main page is in front
        // again at OK and pages that were visited but not edited must still hand back the same
        // data.
        for (int i = sheet.Tabs()->count() - 1; i >= 0; --i) sheet.Tabs()->setCurrentIndex(i);
        EXPECT_EQ(Find<QLineEdit>(sheet.m_mainPage, "units")->text(), "bar");
        Press(sheet, QDialogButtonBox::Ok);
    }));
    EXPECT_EQ(tabs, QStringList({"Main", "Color", "Size", "Action"}));
    EXPECT_EQ(Describe(data), given);
}

} // namespace
