// The completion list and call tips: the plain rules (order, size, placement, the typed
// word, the tip's layout) and the list and tip as typing and commands drive them.
#include <QFocusEvent>
#include <QLineEdit>

#include "shell/editor/auto_complete.h"
#include "shell/editor/popup_wnd.h"
#include "tests/editor/edit_wnd_fixture.h"

// Two layers are checked here. The CompletionRules tests pass plain numbers and strings to the
// free functions that order, size and place the list and tip, so they need no window. The
// Completion tests drive a real editor widget: the words put into m_formater.m_words reach the
// list when the word-list command runs, and keys, clicks, focus changes and window moves then act
// on the open popups. The words must therefore be set before ShowWords is called.
TEST(CompletionRules, ListOrderGroupsByColourThenIgnoresLetterCase) {
    const CQRListItem b{"beta", 0};
    const CQRListItem a{"Alpha", 0};
    const CQRListItem z{"zeta", 0};
    // The colour selector is kept above the image number in the same value, so 0x4000 | 5 reads
    // back as image 5 and selector 1.
    const CQRListItem colored{"aaa", 0x4000 | 5};
    EXPECT_TRUE(ListItemLess(a, b, true));
    EXPECT_FALSE(ListItemLess(b, a, true));
    EXPECT_TRUE(ListItemLess(z, colored, true)); // selector 0 before selector 1
    // With the last argument false the selector is ignored and the names alone decide, so "aaa"
    // comes before "zeta".
    EXPECT_TRUE(ListItemLess(colored, z, false));
    EXPECT_EQ(colored.Image(), 5);
    EXPECT_EQ(colored.ColorSelector(), 1);
}

TEST(CompletionRules, RowsPlacementTypedWordAndSearch) {
    EXPECT_EQ(ListRows(35), 20);
    EXPECT_EQ(ListRows(3), 3);
    // The count is capped before the height is taken: 20 rows of 16 pixels plus 2 make 322.
    EXPECT_EQ(ListHeight(35, 16), 322);

    // Room below: the list under the line, the tip above it; else the other way round.
    SListPlacement below = PlaceList({100, 200}, 15, 322, 768);
    // The list starts one pixel under the line, at 200 + 15 + 1 = 216, and ends above 768.
    EXPECT_EQ(below.list, QPoint(100, 216));
    EXPECT_EQ(below.tipY, 199);
    EXPECT_TRUE(below.tipAbove);
    SListPlacement above = PlaceList({100, 500}, 15, 322, 768);
    // Below the line the list would end at 516 + 322 = 838, past 768. Its top becomes 500 - 1 -
    // 322 = 177, and the tip takes the place below at 516.
    EXPECT_EQ(above.list, QPoint(100, 177));
    EXPECT_EQ(above.tipY, 516);
    EXPECT_FALSE(above.tipAbove);

    struct SWord {
        const char* text;
        int anchor, caret;
        const char* word;
    };
    // The word runs from the anchor towards the caret but stops at the first character that is not
    // part of a word, here the plus sign. Letters after the caret do not count, and an anchor of
    // -1 gives an empty word.
    for (const SWord& w : {SWord{"x = ab_1+c", 4, 10, "ab_1"}, SWord{"x = abcd", 4, 6, "ab"}, SWord{"abc", -1, 3, ""},
                           SWord{"a.b", 2, 3, "b"}})
        EXPECT_EQ(GetTypedWord(w.text, w.anchor, w.caret), w.word) << w.text;

    const std::vector<std::string> entries{"Alpha", "beta", "BetaMax"};
    // The search takes the first entry that begins with the text in any letter case, so "BET"
    // stops at "beta" although "BetaMax" fits too. An empty text matches nothing rather than the
    // first entry.
    EXPECT_EQ(FindListItem(entries, "BET"), 1);
    EXPECT_EQ(FindListItem(entries, "betam"), 2);
    EXPECT_EQ(FindListItem(entries, ""), -1);
    EXPECT_EQ(FindListItem(entries, "gamma"), -1);
}

TEST(CompletionRules, TipLayout) {
    // This is read and written by LayoutTip: it asks for a tip above y and also reports that the
    // tip had to go there.
    bool above = false;
    // 7 wider and 4 higher than its text, kept left of the owner's right edge.
    EXPECT_EQ(LayoutTip({100, 20}, 50, 60, above, 1000, 768), QRect(50, 60, 107, 24));
    // 950 + 107 would pass the right edge at 1000, so x becomes 1000 - 107 = 893.
    EXPECT_EQ(LayoutTip({100, 20}, 950, 60, above, 1000, 768), QRect(893, 60, 107, 24));
    EXPECT_FALSE(above);
    // Above y when asked, and when it would reach the screen's bottom (which sets it).
    above = true;
    EXPECT_EQ(LayoutTip({100, 20}, 50, 60, above, 1000, 768), QRect(50, 36, 107, 24));
    above = false;
    // 750 + 24 = 774 passes the bottom at 768, so the tip moves up by its own height to 726.
    EXPECT_EQ(LayoutTip({100, 20}, 50, 750, above, 1000, 768), QRect(50, 726, 107, 24));
    EXPECT_TRUE(above);
}

namespace {

class Completion : public EditWndTestBase<CQRMarginEditCtrl> {
protected:
    bool ListShown() { return m_edit->IsListShown(); }
    int ListHeightNow() { return m_edit->GetListPopup()->height(); }
    CQRTipWnd* Tip() { return m_edit->findChild<CQRTipWnd*>("tip"); }
    // An empty string stands for no current row, so a test can tell "nothing selected" from a
    // selected word.
    std::string Selected() {
        QListWidgetItem* item = m_edit->GetListBox()->currentItem();
        return item ? item->text().toStdString() : "";
    }
    void ShowWords() {
        m_edit->RunCommand(CQRMarginEditCtrl::kWordList);
    }
};

} // namespace

TEST_F(Completion, ListShowsAtMostTwentyRows) {
    const int itemHeight = m_edit->GetListBox()->ItemHeight();
    for (const auto& [count, rows] : {std::pair{35, 20}, std::pair{3, 3}}) {
        m_formater.m_words.clear();
        for (int i = 0; i < count; ++i) m_formater.m_words.push_back("word" + std::to_string(100 + i));
        ShowWords();
        ASSERT_TRUE(ListShown());
        EXPECT_EQ(m_edit->GetListBox()->count(), count);
        // The popup's height must agree with ListHeight: the visible rows times the real item
        // height, plus 2.
        EXPECT_EQ(ListHeightNow(), rows * itemHeight + 2) << count;
        EXPECT_EQ(m_edit->GetListPopup()->width(), kListWidth);
        // Closing the list here means that the next pass cannot see the popup left over from this
        // one.
        m_edit->HideAutoComplete();
    }
}

TEST_F(Completion, TypingFollowsTheListAndAParenthesisAcceptsIt) {
    m_formater.m_words = {"alpha", "betamax", "beta"};
    Type("x = be");
    ShowWords();
    ASSERT_TRUE(ListShown());
    // The anchor is the start of the typed word: "be" begins at 4 in "x = be", although the caret
    // stands at 6.
    EXPECT_EQ(m_edit->GetListAnchor(), 4);
    EXPECT_EQ(Selected(), ""); // a completion list preselects nothing
    Type("t");
    EXPECT_EQ(Selected(), "beta");
    Type("am");
    EXPECT_EQ(Selected(), "betamax");
    // "beta" was given after "betamax" but stands above it in the list, so one step up reaches it.
    Key(Qt::Key_Up);
    EXPECT_EQ(Selected(), "beta");
    // The selected entry replaces everything typed since the anchor, "betam", before the
    // parenthesis itself is inserted. The list is emptied as well as hidden.
    Type("(");
    EXPECT_EQ(Text(), "x = beta(");
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(m_edit->GetListBox()->count(), 0);
}

TEST_F(Completion, DoubleClickPutsTheEntryInPlaceOfTheTypedWord) {
    m_formater.m_words = {"alpha", "beta"};
    Type("y + al");
    ShowWords();
    ASSERT_TRUE(ListShown());
    CQRListBox* list = m_edit->GetListBox();
    QListWidgetItem* beta = list->findItems(QStringLiteral("beta"), Qt::MatchExactly).front();
    const QPoint point = list->visualItemRect(beta).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
    // A single click only selects a row; the double click accepts it.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(Text(), "y + beta");
    EXPECT_FALSE(ListShown());
    // The entry starts at the anchor 4 and has four letters, so the caret ends at 8 with nothing
    // selected.
    EXPECT_EQ(Sel(), std::make_pair(8, 8));
}

TEST_F(Completion, CallTipCommandWalksBackToTheFunction) {
    SetText("z = f(a, ");
    // The caret stands behind the comma and the space, inside the argument list. The command has
    // to go back over the first argument to the function name at 4.
    Select(9, 9);
    m_edit->RunCommand(CQRMarginEditCtrl::kCallTip);
    CQRTipWnd* tip = Tip();
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->Text(), QStringLiteral("f(x, y): the test function"));
    // Its top-left is below the function name's first character.
    int x = 0;
    int y = 0;
    m_edit->PosFromChar(4, x, y);
    const QPoint f = m_edit->viewport()->mapToGlobal(QPoint(x, y));
    EXPECT_EQ(tip->pos(), QPoint(f.x(), f.y() + m_edit->GetLineHeight() + 1));
    // The next move of the caret hides it.
    Key(Qt::Key_Left);
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(Completion, TypedParenthesisShowsTheTipOfTheWordBeforeIt) {
    Type("Sin(");
    EXPECT_EQ(Text(), "Sin(");
    ASSERT_TRUE(Tip()->isVisible());
    EXPECT_EQ(Tip()->Text(), QStringLiteral("Sin(angle)"));
}

TEST_F(Completion, NearTheScreensBottomTheListOpensAboveAndTheTipBelow) {
    // Together with the loop this makes twenty words, enough for a list of full height that has no
    // room under the line.
    m_formater.m_words = {"f"};
    for (int i = 0; i < 19; ++i) m_formater.m_words.push_back("f" + std::to_string(10 + i));
    const QRect screen = m_window->screen()->geometry();
    // QRect::bottom() is top + height - 1, so the added 1 puts the window's lower edge exactly on
    // the screen's.
    m_window->move(screen.left(), screen.bottom() - m_window->height() + 1);
    QApplication::processEvents();
    SetText("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nf");
    Select(m_edit->GetRichText().GetTextLength(), m_edit->GetRichText().GetTextLength());
    ShowWords();
    ASSERT_TRUE(ListShown());
    m_edit->GetListBox()->setCurrentRow(0); // "f", which has a tip
    int x = 0;
    int y = 0;
    m_edit->PosFromChar(m_edit->GetListAnchor(), x, y);
    const QPoint anchor = m_edit->viewport()->mapToGlobal(QPoint(x, y));
    // The list's top is the line's y less 1 and less its height. Its last pixel row, which
    // bottom() returns, is therefore y - 2.
    EXPECT_EQ(m_edit->GetListPopup()->geometry().bottom(), anchor.y() - 2);
    ASSERT_TRUE(Tip()->isVisible());
    EXPECT_EQ(Tip()->pos().y(), anchor.y() + m_edit->GetLineHeight() + 1);
}

// The word list is still empty in this test, and the second half takes the formatter away
// altogether. In both cases the dot must still reach the text.
TEST_F(Completion, DotWithAnEmptyWordListInsertsTheDotAndShowsNothing) {
    Type("obj.");
    EXPECT_EQ(Text(), "obj.");
    EXPECT_FALSE(ListShown());
    m_edit->SetFormater(nullptr);
    Type(".");
    EXPECT_EQ(Text(), "obj..");
    EXPECT_FALSE(ListShown());
}

TEST_F(Completion, WithoutAFormatterThereAreNoWordsAndNoTips) {
    // The word is there so that only the lost formatter can keep the list closed.
    m_formater.m_words = {"alpha"};
    m_edit->SetFormater(nullptr);
    SetText("f(");
    Select(2, 2);
    ShowWords();
    EXPECT_FALSE(ListShown());
    m_edit->RunCommand(CQRMarginEditCtrl::kCallTip);
    EXPECT_FALSE(Tip()->isVisible());
}

TEST_F(Completion, EscapeAClickOutsideTheWordAndFocusLossCloseTheList) {
    m_formater.m_words = {"alpha", "beta"};
    // The second widget gives the focus somewhere to go at the end of the test; the window owns it
    // as its parent.
    auto* other = new QLineEdit(m_window.get());
    m_window->layout()->addWidget(other);
    QApplication::processEvents();
    SetText("one al");
    // A failed ASSERT_TRUE in a lambda leaves only the lambda, so the test body would carry on
    // after it.
    const auto reopen = [this] {
        Select(6, 6);
        ShowWords();
        ASSERT_TRUE(ListShown());
    };
    reopen();
    Key(Qt::Key_Escape);
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(Text(), "one al");

    reopen();
    QTest::mouseClick(m_edit->viewport(), Qt::LeftButton, {}, PointOf(5)); // inside the typed word
    EXPECT_TRUE(ListShown());
    // Position 1 is in "one", before the typed word's start at 4, so this click closes the list
    // where the one at 5 did not.
    QTest::mouseClick(m_edit->viewport(), Qt::LeftButton, {}, PointOf(1));
    EXPECT_FALSE(ListShown());

    // A click into the list selects there and takes neither the focus nor the list away.
    reopen();
    CQRListBox* list = m_edit->GetListBox();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(m_edit->hasFocus());
    EXPECT_TRUE(ListShown());
    other->setFocus();
    // The focus change can arrive later through the event loop, so the list is checked only once
    // the other widget really has it.
    ASSERT_TRUE(WaitUntil([&] { return other->hasFocus(); }));
    EXPECT_FALSE(ListShown());
}

TEST_F(Completion, PopupsFollowTheirOwnersWindow) {
    m_formater.m_words = {"f", "g"};
    SetText("f");
    Select(1, 1);
    ShowWords();
    ASSERT_TRUE(ListShown());
    // Selecting "f" brings up its tip, so both popups are open before the window moves.
    m_edit->GetListBox()->setCurrentRow(0);
    ASSERT_TRUE(Tip()->isVisible());
    const QPoint list = m_edit->GetListPopup()->pos();
    const QPoint tip = Tip()->pos();
    m_window->move(m_window->pos() + QPoint(30, 20));
    ASSERT_TRUE(WaitUntil([&] { return m_edit->GetListPopup()->pos() != list; }));
    EXPECT_EQ(m_edit->GetListPopup()->pos(), list + QPoint(30, 20));
    EXPECT_EQ(Tip()->pos(), tip + QPoint(30, 20));
    // Laid out again, it starts from the point that moved with the window.
    Tip()->SetText(Tip()->Text());
    EXPECT_EQ(Tip()->pos(), tip + QPoint(30, 20));
    // The popup must not become the active window, or the editor would lose the keyboard while the
    // list is open.
    EXPECT_FALSE(m_edit->GetListPopup()->isActiveWindow());
}
