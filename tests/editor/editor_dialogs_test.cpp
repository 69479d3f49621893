// The Find, Replace and Options dialogs driven as a user drives them from the control.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "shell/editor/find_dialogs.h"
#include "shell/editor/find_state.h"
#include "shell/editor/options_dlg.h"
#include "tests/editor/edit_wnd_fixture.h"

namespace {

// Finds a dialog control by its numeric id. The check is an EXPECT because the ASSERT macros need
// a void function and this one returns the pointer; the id in the message tells which control was
// absent.
template <typename T>
T* Child(QWidget* dialog, int id) {
    T* child = FindControl<T>(dialog, id);
    EXPECT_TRUE(child) << id;
    return child;
}

// Sends a real press and release instead of calling a slot, so a disabled button does not fire.
void Click(QWidget* dialog, int id) {
    QTest::mouseClick(Child<QPushButton>(dialog, id), Qt::LeftButton);
}

class EditorDialogs : public EditWndTestBase<CQREditWnd> {
public:
    // Both histories and the find state are reached through free functions and outlive a single
    // test. Each test gets a new fixture, so resetting them here keeps one test's searches out of
    // the next one's expectations.
    EditorDialogs() {
        FindHistory().clear();
        ReplaceHistory().clear();
        GetFindState() = CQRFindState{};
    }
    // Opens the Find dialog from the control, types the text and presses Find Next.
    void FindWithDialog(const char* text) {
        // The driver must be set up before the dialog opens: ShowFindDialog returns only after the
        // dialog closes, and here the Find Next click is what closes it.
        auto driver = WhenModal(QStringLiteral("find"), [text](QWidget* dialog) {
            Child<QComboBox>(dialog, kFindText)->setEditText(QString::fromUtf8(text));
            Click(dialog, kFindNext);
        });
        m_edit->ShowFindDialog();
        // Without this check a dialog that never opened would go unnoticed, since the lambda would
        // simply not run.
        EXPECT_TRUE(driver->done);
    }
    // Opens the Replace dialog from the control and lets `act` drive it, then cancels.
    void WithReplaceDialog(std::function<void(QWidget*)> act) {
        // Unlike Find, this dialog stays open after its buttons are used, so `act` can press
        // several in a row and the closing click on 2, the Cancel button, is needed to let
        // RunCommand return.
        auto driver = WhenModal(QStringLiteral("replace"), [act](QWidget* dialog) {
            act(dialog);
            Click(dialog, 2);
        });
        m_edit->RunCommand(CQREditWnd::kReplace);
        EXPECT_TRUE(driver->done);
    }
    // The default button is the one the Enter key presses; the tests use it to see which step the
    // dialog proposes next.
    static bool IsDefault(QWidget* dialog, int id) { return Child<QPushButton>(dialog, id)->isDefault(); }
};

} // namespace

TEST_F(EditorDialogs, FindHistoryKeepsEachTextOnceMostRecentFirst) {
    SetText("abc def ABC");
    FindWithDialog("abc");
    FindWithDialog("def");
    FindWithDialog("abc");
    // Searching "abc" again moves its entry instead of adding one: {abc}, then {def, abc}, then
    // {abc, def}.
    EXPECT_EQ(FindHistory(), (std::vector<std::string>{"abc", "def"}));
    FindWithDialog("ABC"); // another letter case is another text
    EXPECT_EQ(FindHistory(), (std::vector<std::string>{"ABC", "abc", "def"}));
    // An empty text cancels and is not recorded.
    Select(0, 0);
    // The caret was just put at 0 because the earlier searches left a selection; an unchanged (0,
    // 0) then shows that no search ran, and the find state still holds the last real text.
    FindWithDialog("");
    EXPECT_EQ(FindHistory().size(), 3u);
    EXPECT_EQ(Sel(), std::make_pair(0, 0));
    EXPECT_EQ(GetFindState().m_strFind, "ABC");
}

TEST_F(EditorDialogs, FindNextSelectsAndTheNextDialogOffersTheHistory) {
    SetText("one two one");
    Select(1, 1);
    FindWithDialog("one");
    // The search starts at the caret, which stands at 1, so the "one" at 0 is passed over and the
    // one at 8 to 11 is selected.
    EXPECT_EQ(Sel(), std::make_pair(8, 11));
    QStringList offered;
    auto driver = WhenModal(QStringLiteral("find"), [&](QWidget* dialog) {
        auto* combo = Child<QComboBox>(dialog, kFindText);
        for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
        EXPECT_EQ(combo->currentText(), QStringLiteral("one"));
        EXPECT_TRUE(IsDefault(dialog, kFindNext));
        // Closes the dialog without searching; otherwise ShowFindDialog would not return.
        static_cast<QDialog*>(dialog)->reject();
    });
    m_edit->ShowFindDialog();
    EXPECT_EQ(offered, QStringList{QStringLiteral("one")});
}

TEST_F(EditorDialogs, EmptyReplaceTextIsRecordedOnceAtTheFront) {
    SetText("a a a");
    WithReplaceDialog([](QWidget* dialog) {
        Child<QComboBox>(dialog, kFindText)->setEditText(QStringLiteral("a"));
        Child<QComboBox>(dialog, kReplaceText)->setEditText(QStringLiteral("x"));
        // Find Next only selects the first "a", yet it already records "x" as a replace text,
        // although "x" never reaches the document.
        Click(dialog, kFindNext);
        Child<QComboBox>(dialog, kReplaceText)->setEditText(QString());
        // Each click deletes the selected "a" and moves to the next: "a a a" becomes " a a", then
        // "  a". The empty text is used twice but recorded once, in front of "x".
        Click(dialog, kReplaceNext);
        Click(dialog, kReplaceNext);
    });
    EXPECT_EQ(ReplaceHistory(), (std::vector<std::string>{"", "x"}));
    EXPECT_EQ(Text(), "  a");
}

TEST_F(EditorDialogs, ReplaceDialogButtonsFollowScopeAndResults) {
    SetText("abc abc");
    Select(0, 0); // no selection: Selection is not allowed
    WithReplaceDialog([](QWidget* dialog) {
        EXPECT_TRUE(Child<QRadioButton>(dialog, kInWholeFile)->isChecked());
        EXPECT_FALSE(Child<QRadioButton>(dialog, kInSelection)->isEnabled());
        EXPECT_TRUE(IsDefault(dialog, kFindNext));
        Child<QComboBox>(dialog, kFindText)->setEditText(QStringLiteral("abc"));
        Click(dialog, kFindNext);
        EXPECT_TRUE(IsDefault(dialog, kReplaceNext)); // found: Replace
        Child<QComboBox>(dialog, kFindText)->setEditText(QStringLiteral("zzz"));
        EXPECT_TRUE(IsDefault(dialog, kFindNext)); // a text change starts over
        // Replace has no match to work on here, so it searches for "zzz", fails, and the default
        // moves to Cancel; a Replace All without matches leaves it there.
        Click(dialog, kReplaceNext);
        EXPECT_TRUE(IsDefault(dialog, 2)); // nothing found: Cancel
        Click(dialog, kReplaceAll);
        EXPECT_TRUE(IsDefault(dialog, 2));
    });
    // A selection over lines opens on Selection, where only Replace All works.
    SetText("a\r\na\r\na");
    // The range 0 to 4 covers the first two "a" and ends before the third.
    Select(0, 4);
    WithReplaceDialog([](QWidget* dialog) {
        EXPECT_TRUE(Child<QRadioButton>(dialog, kInSelection)->isChecked());
        EXPECT_FALSE(Child<QPushButton>(dialog, kFindNext)->isEnabled());
        EXPECT_FALSE(Child<QPushButton>(dialog, kReplaceNext)->isEnabled());
        EXPECT_TRUE(IsDefault(dialog, kReplaceAll));
        Child<QComboBox>(dialog, kFindText)->setEditText(QStringLiteral("a"));
        Child<QComboBox>(dialog, kReplaceText)->setEditText(QStringLiteral("bb"));
        Click(dialog, kReplaceAll);
    });
    // The last "a" stays although each replacement is one character longer than what it replaces:
    // the growing text does not pull it into the range.
    EXPECT_EQ(Text(), "bb\r\nbb\r\na");
}

// Colours are stored with red in the lowest byte and blue in the third, so 0xF0CAA6 reads as red
// 0xA6, green 0xCA, blue 0xF0.
TEST(OptionsRules, NearestPaletteColourAndFontLabel) {
    EXPECT_EQ(kOptionsPalette[9], 0xF0CAA6u); // (166, 202, 240)
    EXPECT_EQ(NearestPaletteColor(0x00640000), 4);  // (0, 0, 100): navy
    EXPECT_EQ(NearestPaletteColor(0x00006400), 2);  // (0, 100, 0): green
    EXPECT_EQ(NearestPaletteColor(0x00FFFFFF), 19); // white
    EXPECT_EQ(NearestPaletteColor(0x00A0A0A0), 11); // (160, 160, 160): the grey of 164
    // A negative height is in pixels and becomes points by 72 / dpi: 13 * 72 / 96 = 9.75, rounded
    // to 10, and 16 * 72 / 96 = 12 exactly.
    EXPECT_EQ(FontLabel({"Courier New", -13, 400, 0}, 96), "Courier New, 10 pt");
    EXPECT_EQ(FontLabel({"Mono", -16, 400, 0}, 96), "Mono, 12 pt");
}

TEST_F(EditorDialogs, OptionsShowTheNearestColourAndRefuseATabWidthOf25) {
    m_edit->SetColorSlot(2, 0x00006400, 0, 1); // comments (0, 100, 0), italic
    QDialog* seen = nullptr;
    auto driver = WhenModal(QStringLiteral("editorOptions"), [&](QWidget* dialog) {
        seen = static_cast<QDialog*>(dialog);
        auto* classes = Child<QListWidget>(dialog, CQROptionsDlg::kClasses);
        EXPECT_EQ(classes->count(), CQROptionsDlg::kClassCount);
        EXPECT_EQ(classes->currentRow(), 0);
        classes->setCurrentRow(2);
        // (0, 100, 0) is not a palette entry, so the box shows entry 2, the closest green.
        EXPECT_EQ(Child<QComboBox>(dialog, CQROptionsDlg::kColor)->currentIndex(), 2);
        EXPECT_TRUE(Child<QCheckBox>(dialog, CQROptionsDlg::kItalic)->isChecked());
        EXPECT_FALSE(Child<QCheckBox>(dialog, CQROptionsDlg::kBold)->isChecked());
        EXPECT_EQ(Child<QLabel>(dialog, CQROptionsDlg::kFontName)->text(), QStringLiteral("Courier New, 10 pt"));
        // Keyword Case follows Syntax Coloring.
        auto* coloring = Child<QCheckBox>(dialog, CQROptionsDlg::kSyntaxColoring);
        // A check box reacts only over its indicator and label, and mouseClick aims at the
        // widget's centre by default, which can lie beyond them in a wide box. A point 8 pixels
        // from the left edge hits the indicator.
        const QPoint box(8, coloring->height() / 2);
        QTest::mouseClick(coloring, Qt::LeftButton, {}, box);
        EXPECT_FALSE(Child<QCheckBox>(dialog, CQROptionsDlg::kKeywordCase)->isEnabled());
        QTest::mouseClick(coloring, Qt::LeftButton, {}, box);
        EXPECT_TRUE(Child<QCheckBox>(dialog, CQROptionsDlg::kKeywordCase)->isEnabled());
        auto* tab = Child<QLineEdit>(dialog, CQROptionsDlg::kTabWidth);
        tab->setText(QStringLiteral("25"));
        // Set up before the OK click, because that click opens the message and does not return
        // until it is closed. This is a second modal window inside the first driver's run.
        auto message = WhenModal(QStringLiteral("rangeMessage"),
                                 [](QWidget* box) { static_cast<QDialog*>(box)->accept(); });
        Click(dialog, 1);
        EXPECT_TRUE(message->done);
        // The refused value leaves the dialog open, so the width can be corrected to 8 and
        // accepted by the same button.
        EXPECT_TRUE(dialog->isVisible());
        tab->setText(QStringLiteral("8"));
        Click(dialog, 1);
    });
    EXPECT_TRUE(m_edit->RunCommand(CQREditWnd::kOptions));
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(m_edit->GetTabSize(), 8);
    // The entry kept its own colour: the palette only showed the nearest.
    EXPECT_EQ(m_edit->GetColorSlots()[2].color, 0x00006400u);
}

TEST_F(EditorDialogs, ChangingOnlyAColourRecoloursTheTextAndKeepsTheCaret) {
    SetText("x = 1 // note\r\ny");
    Select(3, 3);
    auto driver = WhenModal(QStringLiteral("editorOptions"), [](QWidget* dialog) {
        Child<QListWidget>(dialog, CQROptionsDlg::kClasses)->setCurrentRow(2);
        auto* colours = Child<QComboBox>(dialog, CQROptionsDlg::kColor);
        // In Qt, setCurrentIndex does not emit the activated signal but a key press does. The
        // index is therefore set one short, at 12, and the Down key makes the final step to 13 as
        // a user's choice.
        colours->setCurrentIndex(12);
        colours->setFocus();
        QTest::keyClick(colours, Qt::Key_Down); // to (255, 0, 0)
        // The eleventh class shows slot 1 and changes nothing.
        Child<QListWidget>(dialog, CQROptionsDlg::kClasses)->setCurrentRow(10);
        // Blue is slot 1's colour, not the red just picked for slot 2, so the box was reloaded on
        // the change of class. The red must still survive this switch until OK.
        EXPECT_EQ(colours->currentIndex(), NearestPaletteColor(0x00FF0000));
        colours->setCurrentIndex(2);
        QTest::keyClick(colours, Qt::Key_Down);
        Click(dialog, 1);
    });
    EXPECT_TRUE(m_edit->RunCommand(CQREditWnd::kOptions));
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(m_edit->GetColorSlots()[2].color, 0x000000FFu);
    EXPECT_EQ(m_edit->GetColorSlots()[1].color, 0x00FF0000u);
    // The comment starts at position 6, so 8 lies inside it and must already be red; position 0 is
    // plain text and stays black.
    EXPECT_EQ(m_edit->GetRichText().GetCharFormat(8).color, 0x000000FFu);
    EXPECT_EQ(m_edit->GetRichText().GetCharFormat(0).color, 0u);
    EXPECT_EQ(Sel(), std::make_pair(3, 3));
}
