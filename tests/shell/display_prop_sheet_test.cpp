// The display property sheet as a user meets it: the action page's editing of the click
// actions, the main page's quick buttons through the "Select:" picker, the copying between
// the main and size pages, the colour page's quick colours, the sheet's own rules, the
// find-and-replace dialog, and a picture of each common page.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <string>
#include <vector>

#include "components/colors.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "pages/component.h"
#include "pages/component_action.h"
#include "pages/ui/display_action_page.h"
#include "pages/ui/display_color_page.h"
#include "pages/ui/display_pages.h"
#include "pages/ui/display_prop_sheet.h"
#include "pages/ui/find_replace_components_dlg.h"
#include "pages/ui/select_picker_dlg.h"
#include "sequences/sequence_list.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "shell/controls/colors_grid.h"
#include "shell/controls/expression_edit.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/support/channel_with_value.h"

namespace {

// Drives the property sheet through its real widgets, found by object name, and checks the page
// members that saving writes. A test fills the members first and then shows the sheet, which loads
// them into the widgets; leaving a page or accepting the sheet stores the widgets back. Modal
// windows are answered by a driver queued before the click that opens them, since that click
// returns after the window has closed. The action lists hold pointers to a base class, so this
// helper casts them and gives null for an index past the end or an object of another type.
CComponentAction* ActionAt(const CObArray& actions, size_t index) {
    return index < actions.size() ? dynamic_cast<CComponentAction*>(actions[index]) : nullptr;
}

class DisplayPropSheetTest : public ShellTest {
protected:
    // The base SetUp comes first because the lines after it use its document and frame.
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", m_local));
        m_sheet = std::make_unique<CDisplayPropSheet>("Variable Value Component", m_frame.get());
        m_sheet->resize(520, 440);
    }
    // The sheet goes before the base TearDown, while the frame it was built with still exists.
    void TearDown() override {
        m_sheet.reset();
        ShellTest::TearDown();
    }
    // Shows the sheet as the component's EditProperties does, without its modal loop.
    void Open() {
        m_sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
    }
    // Changing the tab also leaves the page shown before, and leaving a page saves it.
    void ShowPage(CDisplayPage* page) { m_sheet->Tabs()->setCurrentWidget(page); }
    // Searches the children at every depth and gives null when none has both this type and this
    // name.
    template <class T> T* Find(QWidget* parent, const char* name) { return parent->findChild<T*>(name); }
    // The pictures have to be written but are not compared with anything.
    void Save(const char* name) {
        ASSERT_TRUE(m_sheet->grab().toImage().save(QString::fromStdString(ScreenshotFolder() + "/" + name)));
    }
    // Answers the next "Select:" picker with the text.
    std::shared_ptr<SModalDriver> AnswerPicker(const std::string& text, QStringList* offered = nullptr) {
        // The driver matches a numeric name against the window's control id as well as its object
        // name. The text is copied into the lambda, which runs after this function has returned;
        // the list behind the pointer must still exist then.
        return WhenModal("26049", [text, offered](QWidget* window) {
            auto* picker = static_cast<CSelectPickerDlg*>(window);
            if (offered)
                for (const std::string& name : picker->m_arCompletions) *offered << QString::fromStdString(name);
            // The picker is filled in and closed from inside its own event loop, so the caller's
            // click can return.
            EXPECT_EQ(picker->findChild<QLabel*>("prompt")->text(), "Channel:");
            picker->findChild<CExpressionEdit*>("expression")->SetText(text.c_str());
            picker->findChild<QPushButton*>("ok")->click();
        });
    }

    CConnection* m_local = nullptr;
    std::unique_ptr<CDisplayPropSheet> m_sheet;
};

TEST_F(DisplayPropSheetTest, TheActionPageEditsTheActionsOneAtATime) {
    CDisplayOnClickProp* page = m_sheet->m_actionPage;
    m_sheet->AddSheetPage(page);
    Open();
    // An empty list opens with one "Nothing" action.
    ASSERT_EQ(page->m_actions.size(), 1u);
    EXPECT_EQ(ActionAt(page->m_actions, 0)->m_strAction, "Nothing");
    auto* action = Find<QComboBox>(page, "action");
    auto* box = Find<CExpressionEdit>(page, "target");
    auto* channels = Find<QComboBox>(page, "channelCombo");
    auto* pages = Find<CExpressionEdit>(page, "pages");
    auto* position = Find<QLabel>(page, "position");
    ASSERT_TRUE(action && box && channels && pages && position);
    // Adding or removing a kind of action changes this count.
    EXPECT_EQ(action->count(), 20);
    EXPECT_EQ(position->text(), "1 of 1");
    EXPECT_FALSE(box->isEnabled()) << "nothing to target";

    // "Set To" with a channel and a range.
    action->setCurrentIndex(action->findText("Set To"));
    // A combo box emits activated for a user's choice but not for setCurrentIndex, so the test
    // emits it to make the page react.
    emit action->activated(action->currentIndex());
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(Find<QLabel>(page, "valuesLabel")->text(), "Range:");
    box->SetText("Tank");
    Find<QLineEdit>(page, "firstValue")->setText("0");
    Find<QLineEdit>(page, "secondValue")->setText("10");

    // A second action: changing pages, the names typed one per line.
    Find<QPushButton>(page, "add")->click();
    ASSERT_EQ(page->m_actions.size(), 2u);
    EXPECT_EQ(ActionAt(page->m_actions, 0)->m_target.GetText(), "Tank");
    EXPECT_EQ(ActionAt(page->m_actions, 0)->m_strSecondValue, "10");
    EXPECT_EQ(position->text(), "2 of 2");
    action->setCurrentIndex(action->findText("Change Page"));
    emit action->activated(action->currentIndex());
    EXPECT_TRUE(pages->isEnabled());
    EXPECT_FALSE(box->isEnabled());
    // Split into lines this is "A", " B ", "" and "". Names are trimmed and blank lines dropped,
    // which leaves "A" and "B".
    pages->SetText("A\n B \n\n");
    // The spin control steps back to the first, keeping what was typed.
    Find<QSpinBox>(page, "step")->stepBy(-1);
    EXPECT_EQ(ActionAt(page->m_actions, 1)->m_pages, (std::vector<std::string>{"A", "B"}));
    // The member counts from 0 and the label from 1, so index 0 reads "1 of 2".
    EXPECT_EQ(page->m_nCurrent, 0);
    EXPECT_EQ(position->text(), "1 of 2");
    EXPECT_EQ(action->currentText(), "Set To");
    Find<QSpinBox>(page, "step")->stepBy(-1);
    EXPECT_EQ(page->m_nCurrent, 0) << "kept within the list";
    Find<QSpinBox>(page, "step")->stepBy(1);
    // Accepts either line ending, so the check depends on the names and not on how the editor
    // joins them.
    EXPECT_EQ(QString::fromStdString(pages->GetText()).split(QRegularExpression("\r?\n")), QStringList({"A", "B"}));

    // Deleting both leaves one "Nothing" action.
    Find<QPushButton>(page, "delete")->click();
    EXPECT_EQ(page->m_nCurrent, 0);
    // Deleting the last one does not leave an empty list: a fresh "Nothing" action takes its
    // place.
    Find<QPushButton>(page, "delete")->click();
    ASSERT_EQ(page->m_actions.size(), 1u);
    EXPECT_EQ(ActionAt(page->m_actions, 0)->m_strAction, "Nothing");
    EXPECT_EQ(action->currentText(), "Nothing");
}

TEST_F(DisplayPropSheetTest, ExpandEditsTheQuickSequenceInItsOwnDialog) {
    CDisplayOnClickProp* page = m_sheet->m_actionPage;
    m_sheet->AddSheetPage(page);
    Open();
    auto* action = Find<QComboBox>(page, "action");
    action->setCurrentIndex(action->findText("Quick Sequence"));
    emit action->activated(action->currentIndex());
    auto* code = Find<CSequenceEditCtrl>(page, "code");
    code->setText("x = 1");
    auto driver = WhenModal("CQuickSequenceExpandDlg", [](QWidget* modal) {
        auto* editor = modal->findChild<CSequenceEditCtrl*>("sequence");
        EXPECT_EQ(editor->GetText(), "x = 1");
        // The typed text lands in front of the code, because the cursor is at the start when the
        // dialog opens. "y = 2; " before "x = 1" gives the result checked below.
        QTest::keyClicks(editor, "y = 2; ");
        QTest::mouseClick(modal->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    // Returns after the dialog has closed, so the page's code can be read at once.
    QTest::mouseClick(Find<QPushButton>(page, "expand"), Qt::LeftButton);
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(code->GetText(), "y = 2; x = 1");
}

TEST_F(DisplayPropSheetTest, AListedActionTakesItsTargetFromTheList) {
    // The sequences have to exist before the action is chosen, since the combo box offers what the
    // connection holds at that time.
    ASSERT_TRUE(m_local->GetSequenceList().AddSequence("Fill"));
    ASSERT_TRUE(m_local->GetSequenceList().AddSequence("Drain"));
    CDisplayOnClickProp* page = m_sheet->m_actionPage;
    // The page edits this object in place, so the pointer kept here shows the stored values after
    // accept.
    auto* setTo = new CComponentAction;
    setTo->m_strAction = "Set To";
    setTo->m_target.SetText("Tank");
    page->m_actions.push_back(setTo);
    m_sheet->AddSheetPage(page);
    Open();
    auto* action = Find<QComboBox>(page, "action");
    auto* box = Find<CExpressionEdit>(page, "target");
    auto* channels = Find<QComboBox>(page, "channelCombo");
    EXPECT_EQ(box->GetText(), "Tank");
    EXPECT_TRUE(box->isVisible());
    // The two controls share one role: "Set To" takes a typed target from the box, while an action
    // on sequences takes a listed one from the combo box.
    EXPECT_FALSE(channels->isVisible());

    action->setCurrentIndex(action->findText("Start / Stop Sequence"));
    emit action->activated(action->currentIndex());
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(channels->isVisible());
    EXPECT_EQ(Find<QLabel>(page, "targetLabel")->text(), "Sequence:");
    QStringList offered;
    for (int i = 0; i < channels->count(); ++i) offered << channels->itemText(i);
    EXPECT_TRUE(offered.contains("Fill") && offered.contains("Drain")) << offered.join(",").toStdString();
    Save("display_action_page.png");
    channels->setCurrentIndex(channels->findText("Drain"));
    // The combo box was changed without any signal from the test; accept reads it when it saves
    // the page.
    m_sheet->accept();
    EXPECT_EQ(setTo->m_strAction, "Start / Stop Sequence");
    EXPECT_EQ(setTo->m_target.GetText(), "Drain");

    // A quick sequence shows the code editor in place of the target and values.
    m_sheet = std::make_unique<CDisplayPropSheet>("Button Component", m_frame.get());
    // The page has to be fetched again, because the old pointer belonged to the sheet just
    // replaced.
    page = m_sheet->m_actionPage;
    auto* quick = new CComponentAction;
    quick->m_strAction = "Quick Sequence";
    quick->m_strCode = "Tank = 1";
    page->m_actions.push_back(quick);
    m_sheet->AddSheetPage(page);
    Open();
    auto* code = Find<CSequenceEditCtrl>(page, "code");
    EXPECT_TRUE(code->isVisible());
    EXPECT_EQ(code->GetText(), "Tank = 1");
    EXPECT_FALSE(Find<CExpressionEdit>(page, "target")->isVisible());
    EXPECT_TRUE(Find<QCheckBox>(page, "mouseDown")->isVisible());
    EXPECT_EQ(Find<QLabel>(page, "targetLabel")->text(), "Sequence Code:");
    Save("display_action_page_quick.png");
}

TEST_F(DisplayPropSheetTest, TheQuickButtonsFillTheMainPageFromAChosenChannel) {
    // Gives the picker a channel to offer; the buttons build their texts from its name.
    AddChannelWithValue(*m_local, "Local", "Temp", 21.5);
    CDisplayMainProp* main = m_sheet->m_mainPage;
    // A caption that differs from both results, so a button that left it alone would be noticed.
    main->m_strCaption = "Old";
    m_sheet->AddSheetPage(main);
    m_sheet->AddSheetPage(m_sheet->m_actionPage);
    Open();

    QStringList offered;
    auto driver = AnswerPicker("Temp", &offered);
    Find<QPushButton>(main, "average")->click();
    EXPECT_TRUE(driver->done);
    EXPECT_TRUE(offered.contains("Temp")) << offered.join(",").toStdString();
    EXPECT_EQ(Find<QLineEdit>(main, "caption")->text(), "Temp (Mean)");
    // The average is taken over indexes 0 to 9 of the channel, and the caption gets "(Mean)" after
    // the name.
    EXPECT_EQ(Find<CExpressionEdit>(main, "expression")->GetText(), "Mean(Temp[0,9])");
    // The action page has not been shown yet, so it has not put in its first "Nothing" action
    // either.
    EXPECT_EQ(m_sheet->m_actionPage->m_actions.size(), 0u) << "the actions are not touched";
    Save("display_main_page.png");

    driver = AnswerPicker("Temp");
    Find<QPushButton>(main, "analogOut")->click();
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(main->m_strCaption, "Temp");
    EXPECT_EQ(main->m_strExpression, "Temp[0]");
    // This button also makes the component clickable: besides the caption and "Temp[0]" it adds
    // one "Set To" action aimed at the channel.
    ASSERT_EQ(m_sheet->m_actionPage->m_actions.size(), 1u);
    CComponentAction* setTo = ActionAt(m_sheet->m_actionPage->m_actions, 0);
    EXPECT_EQ(setTo->m_strAction, "Set To");
    EXPECT_EQ(setTo->m_target.GetText(), "Temp");

    // Cancel changes nothing.
    WhenModal("26049", [](QWidget* window) { window->findChild<QPushButton*>("cancel")->click(); });
    Find<QPushButton>(main, "average")->click();
    EXPECT_EQ(main->m_strCaption, "Temp");
}

TEST_F(DisplayPropSheetTest, OnlyTheCurrentPageShowsSoNothingCrossesTheCaptionRow) {
    CDisplayMainProp* main = m_sheet->m_mainPage;
    m_sheet->AddSheetPage(main);
    m_sheet->AddSheetPage(m_sheet->m_actionPage);
    m_sheet->AddSheetPage(m_sheet->m_colorPage);
    Open();
    // Both pages that were added but are not current must be hidden, or their widgets would be
    // drawn over the main page.
    for (const CDisplayPage* page : m_sheet->findChildren<CDisplayPage*>())
        EXPECT_EQ(page->isVisible(), page == main) << page->objectName().toStdString();
    // Between the caption's label and its box only the page's face shows, as in the page's
    // empty bottom corner.
    const auto* box = Find<QLineEdit>(main, "caption");
    const QImage picture = m_sheet->grab().toImage();
    // Takes a point of the page, moves it into the sheet's coordinates and scales it to the
    // picture's device pixels.
    const auto seen = [&](QPoint at) {
        return picture.pixelColor(main->mapTo(m_sheet.get(), at) * picture.devicePixelRatio());
    };
    // The reference colour, read six pixels in from the bottom right corner, where the page has no
    // widgets.
    const QColor face = seen(QPoint(main->width() - 6, main->height() - 6));
    const int labelEnd = box->x() - 4;
    int differing = 0;
    // The strip leaves out three pixels at the top and bottom of the box, and ends four pixels
    // before its left edge. Each row is probed at three points: 6, 4 and 2 pixels left of
    // labelEnd.
    for (int y = box->y() + 3; y < box->y() + box->height() - 3; ++y)
        for (int x = labelEnd - 6; x < labelEnd; x += 2) {
            const QColor c = seen(QPoint(x, y));
            // The distance is the largest difference in one channel. Against a face of (240, 240,
            // 240), a pixel of (210, 235, 240) is 30 away and still passes.
            const int distance = std::max({std::abs(c.red() - face.red()), std::abs(c.green() - face.green()),
                                           std::abs(c.blue() - face.blue())});
            // The counter moves just for pixels that are too far off, and the first three are
            // reported. One report already fails the test, so the rest would add noise.
            if (distance > 40 && ++differing <= 3) ADD_FAILURE() << "at " << x << "," << y << ": " << c.name().toStdString();
        }
}

TEST_F(DisplayPropSheetTest, TheFontSizeAndTheXRangeFollowWhicheverPageWasSavedLast) {
    CDisplayMainProp* main = m_sheet->m_mainPage;
    CDisplaySizeProp* size = m_sheet->m_sizePage;
    // The font size and the X range are one value shown on two pages, so they start out equal.
    main->m_nFontSize = 10;
    size->m_nXFrom = 10;
    // With no Y size the second row stays on the page but is disabled and loses its unit, as
    // checked below.
    size->m_bNoYSize = 1;
    main->m_bShowQuickButtons = 0;
    m_sheet->AddSheetPage(main);
    m_sheet->AddSheetPage(size);
    Open();
    EXPECT_FALSE(Find<QWidget>(main, "quick")->isVisible());
    Find<QSpinBox>(main, "fontSize")->setValue(14);
    ShowPage(size); // leaving the main page saves it
    // Saving the main page copies its 14 into the size page's member, without any box on the size
    // page being touched.
    EXPECT_EQ(size->m_nXFrom, 14);
    EXPECT_EQ(Find<QLabel>(size, "unit0")->text(), "pixels");
    EXPECT_EQ(Find<QLabel>(size, "unit1")->text(), "");
    EXPECT_FALSE(Find<CExpressionEdit>(size, "ySize")->isEnabled());
    EXPECT_FALSE(Find<QSpinBox>(size, "from1")->isEnabled());
    Save("display_size_page.png");
    // The size page was loaded before the main page saved: its own box wins when it is saved.
    Find<QSpinBox>(size, "from0")->setValue(9);
    // Saving the size page copies the other way: its 9 replaces the 14 as the font size too.
    m_sheet->accept();
    EXPECT_EQ(size->m_nXFrom, 9);
    EXPECT_EQ(main->m_nFontSize, 9u);
}

TEST_F(DisplayPropSheetTest, TheSheetStartsAtItsFirstPageAndThePageKeysWrapAround) {
    // The last argument is the page to start at, counted from 0 in the order of adding: colour 0,
    // size 1, location 2, split 3. It starts at 2, the location page.
    auto sheet = std::make_unique<CDisplayPropSheet>("Symbol Component", m_frame.get(), 2);
    // The list names the base class because the four pointers are of different page types.
    for (CDisplayPage* page : std::initializer_list<CDisplayPage*>{sheet->m_colorPage, sheet->m_sizePage,
                                                                    sheet->m_locationPage, sheet->m_splitPage})
        sheet->AddSheetPage(page);
    // These members are set after the pages were added, which is early enough: the widgets take
    // them when the sheet is shown.
    sheet->m_locationPage->m_strXLocation = "Tank * 2";
    sheet->m_locationPage->m_dRotationTo = 360;
    sheet->m_splitPage->m_nActiveColor = 0x0000FF;
    sheet->m_splitPage->m_bReverse = 1;
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    EXPECT_EQ(sheet->Tabs()->currentWidget(), sheet->m_locationPage);
    EXPECT_EQ(Find<CExpressionEdit>(sheet->m_locationPage, "location0")->GetText(), "Tank * 2");
    EXPECT_EQ(Find<QLineEdit>(sheet->m_locationPage, "to2")->text(), "360");
    ASSERT_TRUE(sheet->grab().toImage().save(QString::fromStdString(ScreenshotFolder() + "/display_location_page.png")));
    // No Apply button.
    auto* buttons = sheet->findChild<QDialogButtonBox*>("buttons");
    for (QAbstractButton* button : buttons->buttons()) EXPECT_NE(buttons->buttonRole(button), QDialogButtonBox::ApplyRole);
    // The hidden buttons step through the pages, wrapping at both ends.
    QPushButton* next = Find<QPushButton>(sheet->m_locationPage, "next");
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->isVisible());
    // click() works on a hidden button as long as it is enabled, so the page keys can use buttons
    // that the user does not see.
    next->click();
    EXPECT_EQ(sheet->Tabs()->currentWidget(), sheet->m_splitPage);
    ASSERT_TRUE(sheet->grab().toImage().save(QString::fromStdString(ScreenshotFolder() + "/display_split_page.png")));
    EXPECT_TRUE(Find<QCheckBox>(sheet->m_splitPage, "reverse")->isChecked());
    // The split page is last, at index 3, so the next page is index 0. Stepping back from there
    // wraps to 3 again.
    Find<QPushButton>(sheet->m_splitPage, "next")->click();
    EXPECT_EQ(sheet->Tabs()->currentWidget(), sheet->m_colorPage);
    Find<QPushButton>(sheet->m_colorPage, "previous")->click();
    EXPECT_EQ(sheet->Tabs()->currentWidget(), sheet->m_splitPage);
    // The action page has none.
    EXPECT_EQ(Find<QPushButton>(sheet->m_actionPage, "next"), nullptr);
    // The split page is the current one, so its box is stored by accept. The location page was
    // saved when it was left, and its text must come through unchanged.
    Find<QCheckBox>(sheet->m_splitPage, "horizontal")->setChecked(true);
    sheet->accept();
    EXPECT_EQ(sheet->m_splitPage->m_bHorizontal, 1);
    EXPECT_EQ(sheet->m_splitPage->m_nActiveColor, 0x0000FFu);
    EXPECT_EQ(sheet->m_locationPage->m_strXLocation, "Tank * 2");
}

TEST_F(DisplayPropSheetTest, QuickColorOnAnEmptyBackgroundListStartsFromWhiteAndLeavesOneEntry) {
    CDisplayColorProp* page = m_sheet->m_colorPage;
    // The colours keep red in the lowest byte: 0x0000FF is red and 0x00FF00 green. The blue picked
    // further down is therefore stored as 0xFF0000. The second argument is the threshold.
    page->m_foreColors.push_back(new CColors(0x0000FF, 50));
    page->m_foreColors.push_back(new CColors(0x00FF00, 100));
    page->m_strPageTitle = "Fill";
    m_sheet->AddSheetPage(page);
    Open();
    EXPECT_EQ(m_sheet->Tabs()->tabText(0), "Fill");
    EXPECT_EQ(Find<QLabel>(page, "leftLabel")->text(), "Foreground Color:");
    EXPECT_TRUE(Find<QCheckBox>(page, "outline")->isVisible());
    EXPECT_EQ(Find<CColorsGrid>(page, "leftColors")->GetNumberRows(), 2);
    EXPECT_EQ(Find<CColorsGrid>(page, "rightColors")->GetNumberRows(), 0);
    Save("display_color_page.png");
    {
        // The first threshold's colour cell shows red.
        const QImage shot = m_sheet->grab().toImage();
        CColorsGrid* left = Find<CColorsGrid>(page, "leftColors");
        // Column 1 holds the colour; row 0 is the entry with threshold 50.
        const QRect cell = left->visualRect(left->model()->index(0, 1));
        const QColor probed = shot.pixelColor(left->viewport()->mapTo(m_sheet.get(), cell.center()));
        // Limits are used in place of an exact value, so small differences in drawing do not fail
        // the test.
        EXPECT_GT(probed.red(), 200);
        EXPECT_LT(probed.green(), 60);
        EXPECT_LT(probed.blue(), 60);
    }

    QColor offered;
    auto driver = WhenModal("CColorDialog", [&offered](QWidget* window) {
        auto* dialog = static_cast<QColorDialog*>(window);
        // Read before the new colour is set, so it holds what the dialog started from.
        offered = dialog->currentColor();
        dialog->setCurrentColor(QColor(0, 0, 255));
        dialog->accept();
    });
    Find<QPushButton>(page, "quickRight")->click();
    EXPECT_TRUE(driver->done);
    // An empty list has no colour to start from, so the dialog opens with white.
    EXPECT_EQ(offered, QColor(Qt::white));
    ASSERT_EQ(page->m_backColors.size(), 1u);
    auto* entry = dynamic_cast<CColors*>(page->m_backColors[0]);
    ASSERT_NE(entry, nullptr);
    // With the list empty before, the chosen colour becomes its single entry, at threshold 0.
    EXPECT_EQ(entry->m_dThreshold, 0);
    EXPECT_EQ(entry->m_nColor, 0xFF0000u);
    EXPECT_EQ(Find<CColorsGrid>(page, "rightColors")->GetNumberRows(), 1);
    EXPECT_EQ(Find<CColorsGrid>(page, "leftColors")->GetNumberRows(), 2) << "the other list stays";

    // The left one starts from the first foreground colour.
    WhenModal("CColorDialog", [&offered](QWidget* window) {
        offered = static_cast<QColorDialog*>(window)->currentColor();
        static_cast<QColorDialog*>(window)->reject();
    });
    Find<QPushButton>(page, "quickLeft")->click();
    // The first foreground entry, 0x0000FF, comes up as red in the dialog. Rejecting it must leave
    // both entries in place.
    EXPECT_EQ(offered, QColor(Qt::red));
    EXPECT_EQ(page->m_foreColors.size(), 2u) << "Cancel keeps the list";
    // Accept saves the page again; the counts show that neither the cancelled choice nor the save
    // itself changes the lists.
    m_sheet->accept();
    EXPECT_EQ(page->m_foreColors.size(), 2u);
    EXPECT_EQ(page->m_backColors.size(), 1u);

    // In outline mode the left list is the outline's and the box goes.
    m_sheet = std::make_unique<CDisplayPropSheet>("Edit Box Component", m_frame.get());
    // The mode is set before the page is added and shown, because it decides the label and whether
    // the outline box is there.
    m_sheet->m_colorPage2->m_bOutlineMode = 1;
    m_sheet->AddSheetPage(m_sheet->m_colorPage2);
    Open();
    EXPECT_EQ(Find<QLabel>(m_sheet->m_colorPage2, "leftLabel")->text(), "Outline Color:");
    EXPECT_FALSE(Find<QCheckBox>(m_sheet->m_colorPage2, "outline")->isVisible());
}

// A component that keeps the find-and-replace calls it gets.
class CReplacingComponent : public CComponent {
public:
    // Keeps each call as one text, such as "Tank>Vessel:1", so a whole run can be compared with a
    // list. Nothing is passed on to the base class.
    void ReplaceName(const std::string& find, const std::string& replacement, int matchCase) override {
        calls.push_back(find + ">" + replacement + ":" + std::to_string(matchCase));
    }
    std::vector<std::string> calls;
};

TEST_F(DisplayPropSheetTest, FindAndReplaceReachesEverySelectedComponentAfterOkWithAText) {
    CReplacingComponent first, second;
    // Each case gives the search text, the match-case box, whether OK is pressed, and the calls
    // expected on both components. An empty list means that the dialog must not reach them.
    const struct {
        const char* find;
        bool matchCase;
        bool ok;
        std::vector<std::string> calls;
    } cases[] = {
        {"Tank", true, true, {"Tank>Vessel:1"}},
        {"", false, true, {}},      // nothing to find
        {"Tank", false, false, {}}, // cancelled
    };
    for (const auto& c : cases) {
        // Cleared so that a case sees its own calls and not those of the case before.
        first.calls.clear();
        second.calls.clear();
        WhenModal("28200", [&c](QWidget* window) {
            window->findChild<QLineEdit*>("find")->setText(c.find);
            window->findChild<QLineEdit*>("replace")->setText("Vessel");
            window->findChild<QCheckBox*>("matchCase")->setChecked(c.matchCase);
            window->findChild<QPushButton*>(c.ok ? "ok" : "cancel")->click();
        });
        // Runs the dialog to its end, answered by the driver queued above, so the calls can be
        // compared as soon as it returns.
        CFindReplaceComponentsDlg::Run({&first, &second}, m_frame.get());
        EXPECT_EQ(first.calls, c.calls) << c.find << c.ok;
        EXPECT_EQ(second.calls, c.calls) << c.find << c.ok;
    }
}

} // namespace
