// Line marks: kept on their lines while the text changes, blocked kinds, the margin's
// clicks and the bookmark walk.
#include <QMenu>

#include "shell/editor/line_marks.h"
#include "shell/editor/rich_text.h"
#include "tests/editor/edit_wnd_fixture.h"

namespace {

// A text and its marks, changed as the control changes them: the text first, then the
// marks told the range.
struct SMarkedText {
    CQRRichText text;
    CQRLineMarks marks;

    // The content goes through SetWindowText, so bare CR or LF become CR LF and offsets in the
    // tests count two characters for a line break.
    explicit SMarkedText(const char* content) { text.SetWindowText(content); }
    // The start offset is read from the text, so a record begins with a line number and an offset
    // that agree.
    void Mark(int line, uint8_t kinds) { marks.Set(line, text.LineIndex(line), kinds, CQRLineMarks::kSet); }
    // start and end are offsets in the text before the deletion. The marks get that same old range
    // although the text has already lost it, because they need the old positions to tell which
    // line starts were removed and the new text to number the lines again.
    void Delete(int start, int end) {
        text.SetSel(start, end);
        text.ReplaceSel({});
        marks.TextChanged(text, true, start, end);
    }
    void Insert(int at, const char* what) {
        text.SetSel(at, at);
        text.ReplaceSel(what);
        // After ReplaceSel the selection is an empty one behind the inserted text, so its start is
        // the end of the insertion. Reading it back instead of adding the length of what keeps the
        // range right when line breaks grow on insertion.
        int end = 0;
        int caret = 0;
        text.GetSel(caret, end);
        marks.TextChanged(text, false, at, caret);
    }
    std::string Records() const {
        std::string out;
        for (const CQRLineMark& m : marks.Marks())
            out += std::to_string(m.m_nLine) + ":" + std::to_string(m.m_nKinds) + "@" + std::to_string(m.m_nLineStart) + " ";
        return out;
    }
};

} // namespace

TEST(LineMarks, ToggleAddsARecordAndASecondToggleRemovesIt) {
    SMarkedText t("a\r\nb\r\n");
    t.marks.Set(1, 3, CQRLineMark::kBreakpoint, CQRLineMarks::kToggle);
    EXPECT_EQ(t.Records(), "1:1@3 ");
    t.marks.Set(1, 3, CQRLineMark::kBreakpoint, CQRLineMarks::kToggle);
    EXPECT_EQ(t.Records(), "");
    // Clearing a line without a record makes none.
    t.marks.Set(0, 0, CQRLineMark::kBookmark, CQRLineMarks::kClear);
    EXPECT_EQ(t.Records(), "");
}

TEST(LineMarks, FollowTheirLinesThroughEdits) {
    struct SCase {
        const char* name;
        std::function<void(SMarkedText&)> edit;
        const char* records;
    };
    // Lines: "zero" 0-3, "one" 6-8, "two" 11-13, "three" 16-20.
    const SCase cases[] = {
        {"deletion over the line start removes it", [](SMarkedText& t) { t.Delete(4, 13); }, "1:4@7 "},
        {"deletion before it moves it up", [](SMarkedText& t) { t.Delete(0, 6); }, "1:1@5 2:4@10 "},
        {"insertion of lines before it moves it down", [](SMarkedText& t) { t.Insert(0, "x\r\ny\r\n"); }, "4:1@17 5:4@22 "},
        {"insertion inside its line keeps it", [](SMarkedText& t) { t.Insert(7, "xx"); }, "2:1@13 3:4@18 "},
    };
    for (const SCase& c : cases) {
        SMarkedText t("zero\r\none\r\ntwo\r\nthree");
        t.Mark(2, CQRLineMark::kBreakpoint);
        t.Mark(3, CQRLineMark::kThird);
        c.edit(t);
        EXPECT_EQ(t.Records(), c.records) << c.name;
    }
}

TEST(LineMarks, JoiningTwoMarkedLinesKeepsOneRecordWithBothKinds) {
    SMarkedText t("one\r\ntwo\r\n");
    t.Mark(0, CQRLineMark::kBookmark);
    t.Mark(1, CQRLineMark::kBreakpoint);
    t.Delete(3, 5);
    EXPECT_EQ(t.Records(), "0:3@0 ");
}

using MarginEdit = EditWndTestBase<CQRMarginEditCtrl>;

TEST_F(MarginEdit, BackspaceJoiningMarkedLinesMergesTheirRecords) {
    SetText("one\r\ntwo\r\nthree");
    m_edit->SetMark(0, CQRLineMark::kBookmark, 1);
    m_edit->SetMark(1, CQRLineMark::kBreakpoint, 1);
    // Offset 5 is the start of "two"; Backspace there removes both characters of the line break
    // before it.
    Select(5, 5);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Text(), "onetwo\r\nthree");
    // The size is checked besides the kinds, since two records on one line could also give both
    // bits.
    ASSERT_EQ(m_edit->GetMarkRecords().size(), 1u);
    EXPECT_EQ(m_edit->GetMarks(0), CQRLineMark::kBookmark | CQRLineMark::kBreakpoint);
    // Typing a line break above the mark carries it down.
    Select(0, 0);
    Key(Qt::Key_Return);
    EXPECT_EQ(m_edit->GetMarks(0), 0);
    EXPECT_EQ(m_edit->GetMarks(1), CQRLineMark::kBookmark | CQRLineMark::kBreakpoint);
}

TEST_F(MarginEdit, MarginClicksAndCommandsToggleMarks) {
    SetText("one\r\ntwo\r\nthree");
    CQRMarginWnd* margin = m_edit->GetMargin();
    ASSERT_TRUE(margin->isVisible());
    EXPECT_EQ(margin->width(), CQRMarginWnd::kWidth);
    const int lineHeight = m_edit->GetLineHeight();
    QTest::mouseClick(margin, Qt::LeftButton, {}, QPoint(5, lineHeight + lineHeight / 2));
    QTest::mouseClick(margin, Qt::RightButton, {}, QPoint(5, 2 * lineHeight + lineHeight / 2));
    EXPECT_EQ(m_edit->GetMarks(1), CQRLineMark::kBreakpoint);
    EXPECT_EQ(m_edit->GetMarks(2), CQRLineMark::kBookmark);
    // F9 toggles the caret line's breakpoint.
    Select(1, 1);
    Key(Qt::Key_F9);
    Settle();
    EXPECT_EQ(m_edit->GetMarks(0), CQRLineMark::kBreakpoint);
    EXPECT_TRUE(m_edit->RunCommand(CQRMarginEditCtrl::kClearBreakpoints));
    EXPECT_EQ(m_edit->GetMarkRecords().size(), 1u);
}

TEST_F(MarginEdit, BlockedBookmarksChangeNothing) {
    SetText("one\r\ntwo\r\nthree");
    m_edit->EnableBookmarks(false);
    const int lineHeight = m_edit->GetLineHeight();
    // Bookmarks are tried by a margin click, by the toggle command and by MarkFoundLine; while
    // they are blocked none of these may leave a record.
    QTest::mouseClick(m_edit->GetMargin(), Qt::RightButton, {}, QPoint(5, lineHeight / 2));
    Select(5, 5);
    EXPECT_FALSE(m_edit->RunCommand(CQRMarginEditCtrl::kToggleBookmark));
    EXPECT_FALSE(m_edit->IsCommandEnabled(CQRMarginEditCtrl::kNextBookmark));
    m_edit->MarkFoundLine(2);
    EXPECT_TRUE(m_edit->GetMarkRecords().empty());
    // Breakpoints still work, and bookmarks again once allowed.
    QTest::mouseClick(m_edit->GetMargin(), Qt::LeftButton, {}, QPoint(5, lineHeight / 2));
    m_edit->EnableBookmarks(true);
    // The same call that did nothing above now sets the bookmark, so the block held back new marks
    // without changing how the call works afterwards.
    m_edit->MarkFoundLine(2);
    EXPECT_EQ(m_edit->GetMarks(0), CQRLineMark::kBreakpoint);
    EXPECT_EQ(m_edit->GetMarks(2), CQRLineMark::kBookmark);
}

TEST_F(MarginEdit, MarkOperationsIgnoreLinesOutsideTheText) {
    SetText("one\r\ntwo");
    m_edit->SetMark(2, CQRLineMark::kBookmark, 1);
    m_edit->SetMark(-5, CQRLineMark::kBookmark, 1);
    m_edit->SetBookmark(99, true);
    EXPECT_TRUE(m_edit->GetMarkRecords().empty());
    EXPECT_EQ(m_edit->GetMarks(99), 0);
}

TEST_F(MarginEdit, GotoBookmarkWrapsAndStaysPutWithoutOthers) {
    SetText("l0\r\nl1\r\nl2\r\nl3\r\nl4");
    // LineFromChar takes -1 as the position of the selection, which gives the caret's line.
    const auto caretLine = [this] { return m_edit->GetRichText().LineFromChar(-1); };
    Select(8, 8); // line 2
    m_edit->GotoBookmark(true);
    EXPECT_EQ(caretLine(), 2);
    m_edit->SetBookmark(1, true);
    m_edit->SetBookmark(3, true);
    m_edit->GotoBookmark(true);
    EXPECT_EQ(caretLine(), 3);
    m_edit->GotoBookmark(true); // wraps to the first
    EXPECT_EQ(caretLine(), 1);
    EXPECT_EQ(Sel(), std::make_pair(4, 4));
    m_edit->GotoBookmark(false); // wraps to the last
    EXPECT_EQ(caretLine(), 3);
    m_edit->RemoveMarks(CQRLineMark::kBookmark);
    m_edit->SetBookmark(3, true);
    m_edit->GotoBookmark(false); // its own line is the only one: stays
    EXPECT_EQ(caretLine(), 3);
}

TEST_F(MarginEdit, ResetContentKeepsBlockedKindsAndTheThirdKind) {
    SetText("one\r\ntwo\r\nthree");
    // The breakpoints are set before EnableBreakpoints(false), since a blocked kind takes no new
    // marks.
    m_edit->SetMark(0, CQRLineMark::kBreakpoint | CQRLineMark::kThird, 1);
    m_edit->SetMark(1, CQRLineMark::kBookmark, 1);
    m_edit->SetMark(2, CQRLineMark::kBreakpoint, 1);
    m_edit->EnableBreakpoints(false);
    m_edit->ResetContent();
    EXPECT_EQ(m_edit->GetMarks(0), CQRLineMark::kBreakpoint | CQRLineMark::kThird);
    // Bookmarks are still allowed, so the reset clears this one, while the blocked breakpoints and
    // the third kind outlast it.
    EXPECT_EQ(m_edit->GetMarks(1), 0);
    EXPECT_EQ(m_edit->GetMarks(2), CQRLineMark::kBreakpoint);
}

TEST_F(MarginEdit, HidingTheMarginGivesTheTextItsRoom) {
    SetText("abc");
    const int shownX = m_edit->viewport()->geometry().left();
    m_edit->ShowMargin(false);
    EXPECT_FALSE(m_edit->GetMargin()->isVisible());
    // The text moves left by the margin's width and one pixel more, so the shown margin takes
    // kWidth + 1 pixels from it.
    EXPECT_EQ(m_edit->viewport()->geometry().left(), shownX - CQRMarginWnd::kWidth - 1);
}
