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

template <typename T>
T* Child(QWidget* dialog, int id) {
    T* child = dialog->findChild<T*>(QString::number(id));
    EXPECT_TRUE(child) << id;
    return child;
}

void Click(QWidget* dialog, int id) {
    QTest::mouseClick(Child<QPushButton>(dialog, id), Qt::LeftButton);
}

class EditorDialogs : public EditWndTestBase<CQREditWnd> {
public:
    EditorDialogs() {
        FindHistory().clear();
        ReplaceHistory().clear();
        GetFindState() = CQRFindState{};
    }
    // Opens the Find dialog from the control, types the text and presses Find Next.
    void FindWithDialog(const char* text) {
        auto driver = WhenModal(QStringLiteral("28170"), [text](QWidget* dialog) {
            Child<QComboBox>(dialog, 28194)->setEditText(QString::fromUtf8(text));
            Click(dialog, 28204);
        });
        m_edit->ShowFindDialog();
        EXPECT_TRUE(driver->done);
    }
    // Opens the Replace dialog from the control and lets `act` drive it, then cancels.
    void WithReplaceDialog(std::function<void(QWidget*)> act) {
        auto driver = WhenModal(QStringLiteral("28171"), [act](QWidget* dialog) {
            act(dialog);
            Click(dialog, 2);
        });
        m_edit->RunCommand(CQREditWnd::kReplace);
        EXPECT_TRUE(driver->done);
    }
    static bool IsDefault(QWidget* dialog, int id) { return Child<QPushButton>(dialog, id)->isDefault(); }
};

} // namespace

TEST_F(EditorDialogs, FindHistoryKeepsEachTextOnceMostRecentFirst) {
    SetText("abc def ABC");
    FindWithDialog("abc");
    FindWithDialog("def");
    FindWithDialog("abc");
    EXPECT_EQ(FindHistory(), (std::vector<std::string>{"abc", "def"}));
    FindWithDialog("ABC"); // another letter case is another text
    EXPECT_EQ(FindHistory(), (std::vector<std::string>{"ABC", "abc", "def"}));
    // An empty text cancels and is not recorded.
    Select(0, 0);
    FindWithDialog("");
    EXPECT_EQ(FindHistory().size(), 3u);
    EXPECT_EQ(Sel(), std::make_pair(0, 0));
    EXPECT_EQ(GetFindState().m_strFind, "ABC");
}

TEST_F(EditorDialogs, FindNextSelectsAndTheNextDialogOffersTheHistory) {
    SetText("one two one");
    Select(1, 1);
    FindWithDialog("one");
    EXPECT_EQ(Sel(), std::make_pair(8, 11));
    QStringList offered;
    auto driver = WhenModal(QStringLiteral("28170"), [&](QWidget* dialog) {
        auto* combo = Child<QComboBox>(dialog, 28194);
        for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
        EXPECT_EQ(combo->currentText(), QStringLiteral("one"));
        EXPECT_TRUE(IsDefault(dialog, 28204));
        static_cast<QDialog*>(dialog)->reject();
    });
    m_edit->ShowFindDialog();
    EXPECT_EQ(offered, QStringList{QStringLiteral("one")});
}

TEST_F(EditorDialogs, EmptyReplaceTextIsRecordedOnceAtTheFront) {
    SetText("a a a");
    WithReplaceDialog([](QWidget* dialog) {
        Child<QComboBox>(dialog, 28194)->setEditText(QStringLiteral("a"));
        Child<QComboBox>(dialog, 28201)->setEditText(QStringLiteral("x"));
        Click(dialog, 28204);
        Child<QComboBox>(dialog, 28201)->setEditText(QString());
        Click(dialog, 28206);
        Click(dialog, 28206);
    });
    EXPECT_EQ(ReplaceHistory(), (std::vector<std::string>{"", "x"}));
    EXPECT_EQ(Text(), "  a");
}

TEST_F(EditorDialogs, ReplaceDialogButtonsFollowScopeAndResults) {
    SetText("abc abc");
    Select(0, 0); // no selection: Selection is not allowed
    WithReplaceDialog([](QWidget* dialog) {
        EXPECT_TRUE(Child<QRadioButton>(dialog, 28203)->isChecked());
        EXPECT_FALSE(Child<QRadioButton>(dialog, 28202)->isEnabled());
        EXPECT_TRUE(IsDefault(dialog, 28204));
        Child<QComboBox>(dialog, 28194)->setEditText(QStringLiteral("abc"));
        Click(dialog, 28204);
        EXPECT_TRUE(IsDefault(dialog, 28206)); // found: Replace
        Child<QComboBox>(dialog, 28194)->setEditText(QStringLiteral("zzz"));
        EXPECT_TRUE(IsDefault(dialog, 28204)); // a text change starts over
        Click(dialog, 28206);
        EXPECT_TRUE(IsDefault(dialog, 2)); // nothing found: Cancel
        Click(dialog, 28207);
        EXPECT_TRUE(IsDefault(dialog, 2));
    });
    // A selection over lines opens on Selection, where only Replace All works.
    SetText("a\r\na\r\na");
    Select(0, 4);
    WithReplaceDialog([](QWidget* dialog) {
        EXPECT_TRUE(Child<QRadioButton>(dialog, 28202)->isChecked());
        EXPECT_FALSE(Child<QPushButton>(dialog, 28204)->isEnabled());
        EXPECT_FALSE(Child<QPushButton>(dialog, 28206)->isEnabled());
        EXPECT_TRUE(IsDefault(dialog, 28207));
        Child<QComboBox>(dialog, 28194)->setEditText(QStringLiteral("a"));
        Child<QComboBox>(dialog, 28201)->setEditText(QStringLiteral("bb"));
        Click(dialog, 28207);
    });
    EXPECT_EQ(Text(), "bb\r\nbb\r\na");
}

TEST(OptionsRules, NearestPaletteColourAndFontLabel) {
    EXPECT_EQ(kOptionsPalette[9], 0xF0CAA6u); // (166, 202, 240)
    EXPECT_EQ(NearestPaletteColor(0x00640000), 4);  // (0, 0, 100): navy
    EXPECT_EQ(NearestPaletteColor(0x00006400), 2);  // (0, 100, 0): green
    EXPECT_EQ(NearestPaletteColor(0x00FFFFFF), 19); // white
    EXPECT_EQ(NearestPaletteColor(0x00A0A0A0), 11); // (160, 160, 160): the grey of 164
    EXPECT_EQ(FontLabel({"Courier New", -13, 400, 0}, 96), "Courier New, 10 pt");
    EXPECT_EQ(FontLabel({"Mono", -16, 400, 0}, 96), "Mono, 12 pt");
}

TEST_F(EditorDialogs, OptionsShowTheNearestColourAndRefuseATabWidthOf25) {
    m_edit->SetColorSlot(2, 0x00006400, 0, 1); // comments (0, 100, 0), italic
    QDialog* seen = nullptr;
    auto driver = WhenModal(QStringLiteral("28169"), [&](QWidget* dialog) {
        seen = static_cast<QDialog*>(dialog);
        auto* classes = Child<QListWidget>(dialog, 28191);
        EXPECT_EQ(classes->count(), CQROptionsDlg::kClassCount);
        EXPECT_EQ(classes->currentRow(), 0);
        classes->setCurrentRow(2);
        EXPECT_EQ(Child<QComboBox>(dialog, 28192)->currentIndex(), 2);
        EXPECT_TRUE(Child<QCheckBox>(dialog, 28195)->isChecked());
        EXPECT_FALSE(Child<QCheckBox>(dialog, 28193)->isChecked());
        EXPECT_EQ(Child<QLabel>(dialog, 28208)->text(), QStringLiteral("Courier New, 10 pt"));
        // Keyword Case follows Syntax Coloring.
        auto* coloring = Child<QCheckBox>(dialog, 28188);
        const QPoint box(8, coloring->height() / 2);
        QTest::mouseClick(coloring, Qt::LeftButton, {}, box);
        EXPECT_FALSE(Child<QCheckBox>(dialog, 28187)->isEnabled());
        QTest::mouseClick(coloring, Qt::LeftButton, {}, box);
        EXPECT_TRUE(Child<QCheckBox>(dialog, 28187)->isEnabled());
        auto* tab = Child<QLineEdit>(dialog, 28184);
        tab->setText(QStringLiteral("25"));
        auto message = WhenModal(QStringLiteral("rangeMessage"),
                                 [](QWidget* box) { static_cast<QDialog*>(box)->accept(); });
        Click(dialog, 1);
        EXPECT_TRUE(message->done);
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
    auto driver = WhenModal(QStringLiteral("28169"), [](QWidget* dialog) {
        Child<QListWidget>(dialog, 28191)->setCurrentRow(2);
        auto* colours = Child<QComboBox>(dialog, 28192);
        colours->setCurrentIndex(12);
        colours->setFocus();
        QTest::keyClick(colours, Qt::Key_Down); // to (255, 0, 0)
        // The eleventh class shows slot 1 and changes nothing.
        Child<QListWidget>(dialog, 28191)->setCurrentRow(10);
        EXPECT_EQ(colours->currentIndex(), NearestPaletteColor(0x00FF0000));
        colours->setCurrentIndex(2);
        QTest::keyClick(colours, Qt::Key_Down);
        Click(dialog, 1);
    });
    EXPECT_TRUE(m_edit->RunCommand(CQREditWnd::kOptions));
    EXPECT_TRUE(driver->done);
    EXPECT_EQ(m_edit->GetColorSlots()[2].color, 0x000000FFu);
    EXPECT_EQ(m_edit->GetColorSlots()[1].color, 0x00FF0000u);
    EXPECT_EQ(m_edit->GetRichText().GetCharFormat(8).color, 0x000000FFu);
    EXPECT_EQ(m_edit->GetRichText().GetCharFormat(0).color, 0u);
    EXPECT_EQ(Sel(), std::make_pair(3, 3));
}
