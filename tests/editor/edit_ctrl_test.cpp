// The editor control: refused and tracked changes, keys, line operations, undo steps,
// colouring with block comments and keyword case, setting the text, and the search cycle.
#include <string>

#include "sequences/ui/sequence_formater.h"
#include "tests/editor/edit_ctrl_fixture.h"

namespace {

// These tests drive the control through its public calls on a fake view and then read back the
// text, the selection, the digit that Slots gives for each byte, and what the view recorded.
// Expected slot strings therefore line up byte for byte with the text. Tests that count undo steps
// call ResetUndo after loading a text when earlier edits could still be undone. EditCtrlSequences
// swaps in the sequence formatter for the colouring cases, and CMarkingEdit catches the lines that
// Mark All finds.
TEST_F(EditCtrl, ReadOnlyRefusesChangesWithABeepButCopies) {
    m_edit.SetText("abc");
    m_edit.SetReadOnly(true);
    Select(0, 2);
    m_edit.OnChar("x");
    m_edit.OnKeyDown(CQRRichText::kDelete);
    m_edit.Cut();
    m_view.clipboard = "zz";
    m_edit.Paste();
    EXPECT_EQ(Text(), "abc");
    // One beep of kind 0 for each refused action: the typed letter, Delete, Cut and Paste. Copy
    // changes nothing and is let through.
    EXPECT_EQ(m_view.beeps, (std::vector<int>{0, 0, 0, 0}));
    m_edit.Copy();
    EXPECT_EQ(m_view.clipboard, "ab");
    EXPECT_FALSE(m_edit.CanUndo());
    EXPECT_EQ(m_view.modified, 0);
}

TEST_F(EditCtrl, KeysAndAutoIndent) {
    m_edit.SetText("ab\r\ncd");
    Select(4, 4);
    m_edit.OnKeyDown(CQRRichText::kBackspace, true); // Ctrl+Backspace at a line start
    EXPECT_EQ(Text(), "abcd");
    ASSERT_TRUE(m_edit.Undo());
    EXPECT_EQ(Text(), "ab\r\ncd");
    // Loading the text left no step of its own, so only the joined line could be undone.
    EXPECT_FALSE(m_edit.Undo());

    struct Case {
        const char* line;
        const char* after;
    };
    // Each leading tab or space gives one space on the new line, so two tabs and a space become
    // three. IF carries class 8192 and adds one more indentation of three, which makes six.
    for (const Case& c : {Case{"\t\t x", "\t\t x\r\n   "}, Case{"\t\t IF x", "\t\t IF x\r\n      "}, Case{"x", "x\r\n"},
                          Case{"  ab", "  ab\r\n  "}}) {
        SCOPED_TRACE(c.line);
        m_edit.SetText(c.line);
        Select(static_cast<int>(std::string(c.line).size()), static_cast<int>(std::string(c.line).size()));
        m_edit.OnChar("\r");
        EXPECT_EQ(Text(), c.after);
    }
    // The caret's column bounds the indentation taken over.
    m_edit.SetText("    ab");
    Select(2, 2);
    m_edit.OnChar("\r");
    // Two spaces are taken over, not four, because the caret stood in column 2. They join the two
    // that were behind the caret, so "ab" keeps its four.
    EXPECT_EQ(Text(), "  \r\n    ab");
    // Without a formatter nothing is added.
    m_edit.SetFormater(nullptr);
    m_edit.SetText("  ab");
    Select(4, 4);
    m_edit.OnChar("\r");
    EXPECT_EQ(Text(), "  ab\r\n");
}

TEST_F(EditCtrl, LineOperations) {
    m_edit.SetText("a\r\n  // b\r\nc\r\nd");
    Select(0, 11); // ends on the first character of "c": that line is left out
    m_edit.CommentSelection();
    // The second line already starts with the comment mark after its indentation and gets no
    // second one.
    EXPECT_EQ(Text(), "//a\r\n  // b\r\nc\r\nd");
    int start = 0;
    int end = 0;
    m_edit.GetRichText().GetSel(start, end);
    EXPECT_EQ(start, 0);
    // The number is the old one but the place is not: with two bytes added, 11 is now the end of "
    // // b", before its line break.
    EXPECT_EQ(end, 11);
    EXPECT_EQ(Slots().substr(0, 3), "222");
    m_edit.UncommentSelection();
    // Uncommenting does not simply reverse the step before it: it also takes the mark that the
    // second line had from the start.
    EXPECT_EQ(Text(), "a\r\n   b\r\nc\r\nd");
    ASSERT_TRUE(m_edit.Undo());
    EXPECT_EQ(Text(), "//a\r\n  // b\r\nc\r\nd");

    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "line\r\n";
    m_edit.SetText(ten.c_str());
    // This drops the steps of the comment operations above, so that the second Undo below proves
    // that all ten lines were indented in a single step.
    m_edit.ResetUndo();
    // The end lies within the tenth line's break, which keeps that line in the range.
    Select(0, static_cast<int>(ten.size()) - 1);
    m_edit.OnChar("\t"); // Tab with a selection indents
    EXPECT_EQ(m_edit.GetRichText().GetLine(9), "   line\r\n");
    ASSERT_TRUE(m_edit.Undo());
    EXPECT_EQ(Text(), ten);
    EXPECT_FALSE(m_edit.Undo());

    m_edit.SetText("\t a\r\n  \tb\r\n    c\r\n \t\td");
    Select(0, m_edit.GetRichText().GetTextLength());
    m_edit.UnindentSelection();
    // Each line loses one level: a tab, up to three spaces, or fewer spaces together with the tab
    // that ends them. So "  \tb" loses all three characters, while the four spaces before "c"
    // leave one.
    EXPECT_EQ(Text(), " a\r\nb\r\n c\r\n\td");
}

TEST_F(EditCtrl, TheStatusShowsLineAndColumn) {
    m_edit.SetText("x\r\n\tab");
    // The text has only six bytes, so the caret lands at its end. The tab fills four columns and
    // the two letters two more, and counting from 1 gives column 7.
    Select(7, 7);
    int line = 0;
    int column = 0;
    m_edit.GetCaretLineColumn(line, column);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(column, 7); // a tab counts as four columns
    EXPECT_EQ(m_view.status, "Cursor Pos Line: 2, Column: 7");
    // Setting the caret at 3 first makes 5 the end that moves: four columns for the tab and one
    // for "a" give column 6.
    Select(3, 3);
    Select(3, 5); // the moving end of a selection
    EXPECT_EQ(m_view.status, "Cursor Pos Line: 2, Column: 6");
    // Without the focus the next caret move clears the status instead of showing a position.
    m_view.focus = false;
    Select(0, 0);
    EXPECT_EQ(m_view.status, "");
}

TEST_F(EditCtrl, UndoSteps) {
    Type("abc def");
    ASSERT_TRUE(m_edit.Undo());
    // The space opens a new undo step and belongs to it, so undoing takes away " def" and leaves
    // no trailing blank.
    EXPECT_EQ(Text(), "abc");
    ASSERT_TRUE(m_edit.Undo());
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(m_edit.CanRedo());
    ASSERT_TRUE(m_edit.Redo());
    EXPECT_EQ(Text(), "abc");
    EXPECT_TRUE(m_edit.CanRedo());
    ASSERT_TRUE(m_edit.Redo());
    EXPECT_EQ(Text(), "abc def");
    EXPECT_FALSE(m_edit.CanRedo());
    // One notice for each of the seven typed characters; the undo and redo calls added none.
    EXPECT_EQ(m_view.modified, 7);

    for (int key : {CQRRichText::kBackspace, CQRRichText::kDelete}) {
        SCOPED_TRACE(key);
        m_edit.SetText("ab\r\n\xc3\xa9x");
        m_edit.ResetUndo();
        // Backspace starts behind the two-byte character and Delete behind "a", so both runs
        // remove the same three characters from opposite sides.
        Select(key == CQRRichText::kBackspace ? 6 : 1, key == CQRRichText::kBackspace ? 6 : 1);
        for (int i = 0; i < 3; ++i) m_edit.OnKeyDown(key);
        EXPECT_EQ(Text(), "ax"); // whole characters: the two-byte one and CR LF
        ASSERT_TRUE(m_edit.Undo());
        EXPECT_EQ(Text(), "ab\r\n\xc3\xa9x");
        // The three key presses joined into one step, which the first Undo used up.
        EXPECT_FALSE(m_edit.Undo());
    }

    m_edit.SetText("");
    m_edit.ResetUndo();
    Type("ab");
    m_view.clipboard = "cd";
    // A paste does not join the typing before it, so a single Undo returns to "ab" with the caret
    // at 2.
    m_edit.Paste();
    EXPECT_EQ(Text(), "abcd");
    ASSERT_TRUE(m_edit.Undo());
    EXPECT_EQ(Text(), "ab");
    int start = 0;
    int end = 0;
    m_edit.GetRichText().GetSel(start, end);
    EXPECT_EQ(start, 2);
}

class EditCtrlSequences : public EditCtrl {
protected:
    void SetUp() override {
        EditCtrl::SetUp();
        // The base SetUp sets its own formatter, so this one must be set afterwards to take
        // effect.
        m_edit.SetFormater(&m_sequence);
    }
    CSequenceFormater m_sequence;
};

TEST_F(EditCtrlSequences, RecolouringAnUnchangedLineSetsNoFormat) {
    m_edit.SetText("x = 1 // note");
    EXPECT_EQ(Slots(), "0050402222222");
    const int changes = m_edit.GetRichText().GetFormatChanges();
    m_edit.ColorLines(0, 0, false);
    // ColorLines has to leave formats that are already right untouched, otherwise recolouring an
    // unchanged line would count as a change.
    EXPECT_EQ(m_edit.GetRichText().GetFormatChanges(), changes);
}

TEST_F(EditCtrlSequences, PlainWhileKeysWaitAndDrawingOffForHiddenRanges) {
    m_edit.SetText("x = 1");
    // With keys waiting the colouring is put off and everything shows in slot 0; a later
    // RecolorAll brings the colours in.
    m_view.keyWaiting = true;
    m_edit.RecolorAll();
    EXPECT_EQ(Slots(), "00000");
    m_view.keyWaiting = false;
    // At three characters a row, the five bytes reach the second row. Drawing is then switched off
    // once and on again around the colouring, and the caret is scrolled back into view.
    m_view.rowWidth = 3; // the line runs over two rows
    m_view.redraws.clear();
    m_edit.RecolorAll();
    EXPECT_EQ(Slots(), "00504");
    EXPECT_EQ(m_view.redraws, (std::vector<bool>{false, true}));
    EXPECT_EQ(m_view.scrolls, 1);
}

TEST_F(EditCtrlSequences, ALongPasteIsDrawnOnce) {
    m_edit.SetText("x");
    Select(1, 1);
    // The loop stops at 220 lines of seven bytes, 1540 in all, just past 1536.
    std::string lines;
    while (lines.size() <= 1536) lines += "y = 1\r\n";
    m_view.clipboard = lines;
    m_view.redraws.clear();
    m_edit.Paste();
    EXPECT_EQ(m_view.redraws, (std::vector<bool>{false, true}));
    // The pasted text continues the existing line, so the first line reads "xy = 1" and its
    // operator is at 3.
    EXPECT_EQ(Slots().substr(0, 8), "00050400");
}

TEST_F(EditCtrlSequences, BlockComments) {
    const std::string inside(1021, 'a');
    m_edit.SetText(("x /*" + inside + "*/ y").c_str()); // closing delimiter 1023 bytes on
    // The comment covers both delimiters: 2 + 1021 + 2 = 1025 bytes, with two plain bytes on each
    // side.
    EXPECT_EQ(Slots(), "00" + std::string(1025, '2') + "00");
    m_edit.SetText(("x /*" + inside + "a*/ y").c_str()); // 1024 bytes on: plain
    EXPECT_EQ(Slots(), std::string(1030, '0')); // its delimiters hidden from the formatter

    // Typing and deleting the closing delimiter of a three-line block.
    m_edit.SetText("/* a\r\nb = 1\r\nc");
    EXPECT_EQ(Slots(), "000000" "00504" "00" "0");
    Select(14, 14);
    Type("*/");
    EXPECT_EQ(Slots(), "2222222222222222");
    m_edit.OnKeyDown(CQRRichText::kBackspace);
    // The remaining star is no delimiter by itself, so the formatter sees it and colours it as an
    // operator. The opening delimiter, which has lost its partner, stays hidden and plain.
    EXPECT_EQ(Slots(), "000000" "00504" "00" "05");
    m_edit.OnKeyDown(CQRRichText::kBackspace);
    EXPECT_EQ(Slots(), "000000" "00504" "00" "0");

    // A second opening inside an open block starts no block of its own.
    m_edit.SetText("/* a /* b */ c */");
    // The first closing delimiter ends the block after twelve bytes. The last one has no block
    // left, but its mark is kept and counts among the four.
    EXPECT_EQ(Slots(), "222222222222" "00000");
    EXPECT_EQ(m_edit.GetBlockMarks().Marks().size(), 4u);
    // A null pointer is accepted as an empty text and must clear the marks too.
    m_edit.SetText(nullptr);
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(m_edit.GetBlockMarks().Marks().empty());
}

TEST_F(EditCtrl, APendingKeywordKeepsItsLettersWhileTheCaretIsInIt) {
    Type("begin");
    EXPECT_EQ(Text(), "begin");
    Select(2, 2);
    Select(0, 0); // at its start the caret is still in it
    EXPECT_EQ(Text(), "begin");
    Select(5, 5);
    Type(" ");
    // The space moves the caret out of the word, and only then are its letters rewritten.
    EXPECT_EQ(Text(), "BEGIN ");
    m_view.clipboard = "begin x";
    m_edit.Paste(); // a pasted word away from the caret is rewritten at once
    EXPECT_EQ(Text(), "BEGIN BEGIN x");
}

TEST_F(EditCtrl, SettingTheText) {
    // Braces and backslashes must arrive as plain characters, not be read as RTF.
    for (const char* text : {"a{b}c\\d", "a\nb\rc\r\nd", "\t\"s\" // c\r\n"}) {
        SCOPED_TRACE(text);
        m_edit.SetText(text);
        EXPECT_EQ(Text(), NormalizeLineBreaks(text));
    }
    EXPECT_EQ(Slots(), "03330222200");
    m_edit.m_bSyntaxColoring = 0;
    m_edit.SetText("\"s\" */");
    EXPECT_EQ(Slots(), "000000");
    m_edit.m_bSyntaxColoring = 1;
    m_edit.SetText("x */ 1 */");
    // The closing delimiters without a block are plain, and the number between them still gets its
    // slot.
    EXPECT_EQ(Slots(), "000004000");
    EXPECT_FALSE(m_edit.IsModified());
    EXPECT_EQ(m_view.modified, 0);
}

TEST_F(EditCtrl, TheSearchCycle) {
    CQRFindState state;
    state.m_strFind = "abc";
    m_edit.SetText("abc abc");
    Select(0, 0);
    int start = 0;
    int end = 0;
    const auto selection = [&] {
        m_edit.GetRichText().GetSel(start, end);
        return start;
    };
    // A search may match right at the caret, so the first call finds 0. The third call has been
    // through the whole text and fails with one beep of kind 16.
    EXPECT_TRUE(m_edit.FindNext(state));
    EXPECT_EQ(selection(), 0);
    EXPECT_TRUE(m_edit.FindNext(state));
    EXPECT_EQ(selection(), 4);
    EXPECT_FALSE(m_edit.FindNext(state));
    EXPECT_EQ(m_view.beeps, std::vector<int>{16});
    EXPECT_TRUE(m_edit.FindNext(state)); // a new cycle from 4 wraps to 0
    EXPECT_EQ(selection(), 0);
    EXPECT_FALSE(m_edit.FindNext(state));

    state.m_strFind = "aa";
    m_edit.SetText("aaa");
    Select(0, 0);
    EXPECT_TRUE(m_edit.FindNext(state));
    EXPECT_EQ(selection(), 0);
    EXPECT_TRUE(m_edit.FindNext(state));
    // The next search starts one byte after the previous match's start, not at its end, so
    // overlapping matches are found.
    EXPECT_EQ(selection(), 1);

    // Find Again after a failure starts a new cycle from the caret.
    GetFindState().m_strFind = "x";
    m_edit.SetText("x y x");
    Select(2, 2);
    // From the caret at 2 the matches at 4 and 0 complete the cycle, so the third call can reach 4
    // again only by starting over.
    EXPECT_TRUE(m_edit.FindAgain());
    EXPECT_EQ(selection(), 4);
    EXPECT_TRUE(m_edit.FindAgain());
    EXPECT_EQ(selection(), 0);
    EXPECT_TRUE(m_edit.FindAgain());
    EXPECT_EQ(selection(), 4);
}

TEST_F(EditCtrl, ReplaceAndReplaceAll) {
    CQRFindState state;
    state.m_strFind = "abc";
    state.m_strReplace = "x";
    for (bool matchCase : {false, true}) {
        SCOPED_TRACE(matchCase);
        state.m_bMatchCase = matchCase;
        m_edit.SetText("ABC abc");
        Select(0, 3);
        m_edit.Replace(state);
        // Replace changes the selection only when it matches the search text. With matching case
        // "ABC" does not, and the text stays as it was.
        EXPECT_EQ(Text(), matchCase ? "ABC abc" : "x abc");
    }

    // The fresh state drops the case setting left on by the loop's last pass.
    state = CQRFindState{};
    state.m_strFind = "a";
    state.m_strReplace = "bb";
    m_edit.SetText("a a a");
    m_edit.ResetUndo();
    EXPECT_TRUE(m_edit.ReplaceAll(state, false));
    EXPECT_EQ(Text(), "bb bb bb");
    ASSERT_TRUE(m_edit.Undo());
    EXPECT_EQ(Text(), "a a a");
    EXPECT_FALSE(m_edit.Undo());

    Select(2, 5);
    EXPECT_TRUE(m_edit.ReplaceAll(state, true));
    EXPECT_EQ(Text(), "a bb bb");
    int start = 0;
    int end = 0;
    m_edit.GetRichText().GetSel(start, end);
    EXPECT_EQ(start, 2);
    // Only the two matches inside the selection change, and each grows by one byte, so the end
    // moves from 5 to 7 to keep covering them.
    EXPECT_EQ(end, 7);

    state.m_strFind.clear(); // an empty text finds nothing
    EXPECT_FALSE(m_edit.ReplaceAll(state, false));
    EXPECT_EQ(Text(), "a bb bb");
}

// Keeps the lines Mark All reports.
class CMarkingEdit : public CQREditCtrl {
public:
    using CQREditCtrl::CQREditCtrl;
    std::vector<int> lines;

protected:
    // The base class calls this for a line with a match; lines are counted from zero.
    void MarkFoundLine(int line) override { lines.push_back(line); }
};

TEST(EditCtrlMarks, MarkAllReportsTheLineOfEveryMatch) {
    CFakeEditView view;
    CMarkingEdit edit(view);
    edit.Initialize(false);
    edit.SetText("aa\r\nb\r\naaa a");
    CQRFindState state;
    state.m_strFind = "aa";
    edit.MarkAll(state);
    // "aaa" contains "aa" at two overlapping places, yet its line is reported once.
    EXPECT_EQ(edit.lines, (std::vector<int>{0, 2}));
    state.m_bWholeWord = true;
    state.m_strFind = "a";
    // The vector collects across calls, so it is emptied before each new search.
    edit.lines.clear();
    edit.MarkAll(state);
    // Only the separate "a" at the end is a whole word; those inside "aa" and "aaa" do not count.
    EXPECT_EQ(edit.lines, (std::vector<int>{2}));
    state.m_strFind.clear();
    edit.lines.clear();
    edit.MarkAll(state);
    EXPECT_TRUE(edit.lines.empty());
}

} // namespace
