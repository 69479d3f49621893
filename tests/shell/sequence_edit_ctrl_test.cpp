// The sequence editor control: its text rules on plain strings, its set-up read back from
// the library, and typing, completion, call tips, breakpoints and find and replace driven
// with keys as a user meets them.
#include <QTest>

#include "core/registry_settings.h"
#include "expr/tokeniser.h"
#include "sequences/ui/seq_find_replace_dialog.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "sequences/ui/sequence_edit_text.h"
#include "shell/editor/generic_formater.h"
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <cstring>
#include "tests/shell/shell_fixture.h"

namespace {

// The position is the index of the last character to take, not a caret after it. In "x = Sys.Cur"
// index 10 is the final r, and the word is read leftwards from there, splitting at the last dot,
// so "a.b.c" gives object "a.b" and member "c". A position on the dot itself gives an empty
// member, which still counts as success.
TEST(SequenceEditText, SplitWordAt) {
    struct SCase {
        const char* text;
        int position;
        // With extend the word also runs on to the right of the position: "Value + 1" at 1 gives
        // "Value", while "Value" at 2 without it stops at "Val".
        bool extend, ok;
        const char* object;
        const char* member;
    };
    const SCase cases[] = {
        {"x = Sys.Cur", 10, false, true, "Sys", "Cur"},
        {"x = Sys.", 7, false, true, "Sys", ""},
        {"a.b.c", 4, false, true, "a.b", "c"},
        {"Value", 4, false, true, "", "Value"},
        {"Value", 2, false, true, "", "Val"},
        {"Value + 1", 1, true, true, "", "Value"},
        {"x = 1abc", 7, false, false, "", ""},   // a word starts with a letter
        {"x = ", 3, false, false, "", ""},       // no word before the blank
        {"", 0, false, false, "", ""},
        {"ab", 5, false, false, "", ""},         // beyond the end
    };
    for (const SCase& c : cases) {
        // The "?" differs from every expected value, so an expected empty object shows that the
        // function cleared it and did not just leave it alone.
        std::string object = "?", member = "?";
        const bool ok = SplitWordAt(c.text, c.position, c.extend, object, member);
        EXPECT_EQ(ok, c.ok) << c.text << " at " << c.position;
        // After a failure the outputs are not looked at; the empty strings in those rows are
        // fillers, not a promise about what the function leaves behind.
        if (ok) {
            EXPECT_EQ(object, c.object) << c.text;
            EXPECT_EQ(member, c.member) << c.text;
        }
    }
}

// The result is the line's own indent, plus 3 when its first word is an opener, compared without
// case: "   While (x)" gives 3 + 3 = 6. The whole word has to match, so "  whiled = 1" stays at 2.
// A tab counts as one column, which is why "\tfor" gives 1 + 3 = 4. An opener behind "//" adds
// nothing.
TEST(SequenceEditText, AutoIndentCount) {
    const std::vector<std::string> openers = {"if", "while", "function", "switch", "for", "try", "class"};
    struct SCase {
        const char* line;
        int count;
    };
    const SCase cases[] = {
        {"   While (x)", 6}, {"   x = 1", 3}, {"   else", 3}, {"if (a)", 3}, {"\tfor (i = 0, i < 3, i++)", 4},
        {"", 0},             {"endif", 0},   {"   // while", 3}, {"  whiled = 1", 2},
    };
    for (const SCase& c : cases) EXPECT_EQ(AutoIndentCount(c.line, openers), c.count) << c.line;
}

// Start and end are offsets into the tip, with the end one past the last character. In
// "Mid(String,Start,# Chars)" the bracket is at 3 and the commas at 10 and 16, so argument 1 is 11
// to 16. An empty list gives an empty range just before the closing bracket, and a tip without a
// complete pair of brackets gives 0, 0.
TEST(SequenceEditText, CallTipHighlight) {
    struct SCase {
        const char* tip;
        int argument, start, end;
    };
    const SCase cases[] = {
        {"Mid(String,Start,# Chars)", 0, 4, 10},  {"Mid(String,Start,# Chars)", 1, 11, 16},
        {"Mid(String,Start,# Chars)", 2, 17, 24}, {"Mid(String,Start,# Chars)", 3, 24, 25}, // past the last: ")"
        {"Value()", 0, 6, 6},                     {"no brackets", 0, 0, 0},
        {"Open(a", 0, 0, 0},
    };
    for (const SCase& c : cases) {
        // Starting from -1 makes the rows that expect 0, 0 prove that both outputs are written
        // even when there is nothing to highlight.
        int start = -1, end = -1;
        CallTipHighlight(c.tip, c.argument, start, end);
        EXPECT_EQ(start, c.start) << c.tip << " " << c.argument;
        EXPECT_EQ(end, c.end) << c.tip << " " << c.argument;
    }
}

// The call sought is the innermost one still open at the end of the line, and the argument is the
// count of commas at its own level. In "Mid(Left(x, 1), " the inner call is closed, so its comma
// does not count and the answer is Mid, argument 1. A bracket with no name before it, as in "x =
// (a, b", is no call.
TEST(SequenceEditText, FindOpenCall) {
    struct SCase {
        const char* line;
        bool ok;
        const char* name;
        int argument;
    };
    const SCase cases[] = {
        {"x = Mid(a, b", true, "Mid", 1},   {"Mid(\"a,b\", c", true, "Mid", 1}, {"Mid(Left(x, 1)", true, "Mid", 0},
        {"Mid(Left(x, 1), ", true, "Mid", 1}, {"Mid(a, b, c)", false, "", 0},    {"x = (a, b", false, "", 0},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> tokens;
        std::vector<uint32_t> kinds;
        // The search gets tokens with their kinds and not the raw line, so the comma in "a,b"
        // stays within a string and is not taken for a separator.
        TokenizeExpression(c.line, tokens, &kinds);
        std::string name;
        int argument = -1;
        EXPECT_EQ(FindOpenCall(tokens, kinds, name, argument), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(name, c.name) << c.line;
            EXPECT_EQ(argument, c.argument) << c.line;
        }
    }
}

// One text covers the styles, the fold levels and the state carried from line to line. It has four
// lines: a block opener, a line that opens a comment, a line that closes it, and the block's end.
// The line break at the very end adds no fifth entry to the levels or states.
TEST(SequenceEditText, LexerStylesAndFolds) {
    CSequenceLexer lexer;
    lexer.SetKeywords("else endif while endwhile if ");
    const std::string text = "If (x) // c\r\n   s = \"a\" + 'b' /* long\r\ncomment */ 12.5\r\nendif\r\n";
    std::vector<char> styles;
    std::vector<int> levels;
    std::vector<CSequenceLexer::SState> states;
    lexer.Lex(text, {}, styles, levels, states);
    // The style is read at the first place where the text occurs, so each probe must first occur
    // where it is meant: "If" with its capital cannot hit "endif", and "x)" lands on the x inside
    // the brackets.
    auto styleAt = [&](const std::string& what) { return static_cast<int>(styles[text.find(what)]); };
    EXPECT_EQ(styleAt("If"), CSequenceLexer::kStyleKeyword);
    EXPECT_EQ(styleAt("(x)"), CSequenceLexer::kStyleOperator);
    EXPECT_EQ(styleAt("x)"), CSequenceLexer::kStyleIdentifier);
    EXPECT_EQ(styleAt("// c"), CSequenceLexer::kStyleLineComment);
    EXPECT_EQ(styleAt("\"a\""), CSequenceLexer::kStyleString);
    EXPECT_EQ(styleAt("'b'"), CSequenceLexer::kStyleCharacter);
    EXPECT_EQ(styleAt("comment"), CSequenceLexer::kStyleComment);
    EXPECT_EQ(styleAt("/* long"), CSequenceLexer::kStyleComment);
    EXPECT_EQ(styleAt("12.5"), CSequenceLexer::kStyleNumber);
    EXPECT_EQ(styleAt("endif"), CSequenceLexer::kStyleKeyword);
    const int base = CSequenceLexer::kFoldBase, header = CSequenceLexer::kFoldHeader;
    // The opener's line keeps the base level and carries the header flag; the lines after it are
    // one deeper. The line with endif still belongs to the block, so it folds away with it, and
    // the depth falls back to 0 in the state left after that line.
    EXPECT_EQ(levels, (std::vector<int>{base | header, base + 1, base + 1, base + 1}));
    ASSERT_EQ(states.size(), 4u);
    EXPECT_TRUE(states[1].inComment);
    EXPECT_FALSE(states[2].inComment);
    EXPECT_EQ(states[3].depth, 0);

    // Lexing from the state a line was left in gives what lexing from the start gave.
    const size_t third = text.find("comment");
    std::vector<char> tail;
    lexer.Lex(std::string_view(text).substr(third), states[1], tail, levels, states);
    EXPECT_EQ(std::vector<char>(styles.begin() + static_cast<long>(third), styles.end()), tail);
    // The second run has replaced the levels, so the front entry is now the line that starts with
    // "comment". Its level of base + 1 can come only from the depth handed in with the state, as
    // the opener is not in this piece of text.
    EXPECT_EQ(levels.front(), base + 1);
}

// A control on the frame's document, shown.
class SequenceEditCtrlTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The hook belongs to the class and not to one control, so it counts the beeps of
        // whichever editor the test makes, and it has to be taken out again before this fixture
        // goes.
        CSequenceEditCtrl::SetBeepHook([this] { ++m_beeps; });
    }
    void TearDown() override {
        // The control is destroyed first, while the frame and the document of the base fixture are
        // still there, and before its beep hook is emptied.
        m_editor.reset();
        CSequenceEditCtrl::SetBeepHook({});
        // The scheme lives in the registry settings and would outlast the test that changed it, so
        // it is put back to 0 for the tests that follow.
        SetRegistryNumber(0, "WhiteOnBlack", "");
        ShellTest::TearDown();
    }
    // Each call replaces the control of the call before, so a reference obtained earlier is dead
    // afterwards; loops fetch a new one in each round. The name "Seq" is what the breakpoint test
    // looks up in the document.
    CSequenceEditCtrl& MakeEditor() {
        m_editor = std::make_unique<CSequenceEditCtrl>();
        m_editor->m_strSequenceName = "Seq";
        m_editor->SetupEditor();
        m_editor->resize(500, 300);
        m_editor->show();
        m_editor->setFocus();
        return *m_editor;
    }
    // Setting the text this way is not typing: Scintilla reports no added characters, so neither
    // completion nor call tips start from it. It also leaves the caret at the start, which is why
    // tests move it to the end before pressing a key there.
    void SetText(const std::string& text) { m_editor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, text.c_str()); }
    long Send(unsigned message, unsigned long w = 0, long l = 0) { return m_editor->Send(message, w, l); }

    std::unique_ptr<CSequenceEditCtrl> m_editor;
    int m_beeps = 0;
};

using Sci = QsciScintillaBase;

TEST_F(SequenceEditCtrlTest, SetupEditorInBothSchemes) {
    for (int whiteOnBlack : {0, 1}) {
        SCOPED_TRACE(whiteOnBlack);
        // The scheme has to be stored before the editor is made, because the colours are chosen
        // during set-up.
        SetRegistryNumber(whiteOnBlack, "WhiteOnBlack", "");
        CSequenceEditCtrl& editor = MakeEditor();
        // The text is compared whole, with its order, its closing blank and its repeats: function,
        // endfunction, class and endclass each stand in it twice. A new keyword has to be entered
        // here at the same place.
        EXPECT_EQ(editor.KeywordText(),
                  "this else continue break function endfunction case return default catch throw class endclass new "
                  "parent global private local static define string true false if while function switch for try "
                  "class endif endwhile endfunction endfor endcatch endclass endcase ");
        const long white = 0xFFFFFF, black = 0;
        if (whiteOnBlack) {
            // Scintilla packs a colour with blue in the high byte and red in the low one, so
            // 0xFFFF00 is cyan, 0x0000FF red and 0x00FFFF yellow.
            EXPECT_EQ(Send(Sci::SCI_STYLEGETFORE, 5), 0xFFFF00) << "keywords cyan";
            EXPECT_EQ(Send(Sci::SCI_STYLEGETFORE, 1), 0x0000FF) << "comments red";
            EXPECT_EQ(Send(Sci::SCI_STYLEGETFORE, 6), 0x00FFFF) << "strings yellow";
            EXPECT_EQ(Send(Sci::SCI_STYLEGETFORE, Sci::STYLE_BRACEBAD), 0x08AEF6);
            EXPECT_EQ(Send(Sci::SCI_STYLEGETBACK, 11), black);
            EXPECT_EQ(Send(Sci::SCI_GETCARETFORE), white);
            EXPECT_EQ(Send(Sci::SCI_GETMARGINWIDTHN, 0), 0) << "no line numbers";
        } else {
            EXPECT_EQ(Send(Sci::SCI_STYLEGETBACK, 11), white);
            EXPECT_EQ(Send(Sci::SCI_STYLEGETFORE, Sci::STYLE_BRACEBAD), 0x0000C8);
            EXPECT_EQ(Send(Sci::SCI_STYLEGETFORE, 9), 0x000080);
            EXPECT_EQ(Send(Sci::SCI_GETMARGINTYPEN, 0), Sci::SC_MARGIN_NUMBER);
            EXPECT_EQ(Send(Sci::SCI_GETMARGINWIDTHN, 0), 32);
        }
        EXPECT_EQ(Send(Sci::SCI_STYLEGETBOLD, Sci::STYLE_BRACELIGHT), 1);
        EXPECT_EQ(Send(Sci::SCI_GETTABWIDTH), 3);
        EXPECT_EQ(Send(Sci::SCI_GETUSETABS), 0);
        EXPECT_EQ(Send(Sci::SCI_GETINDENT), 3);
        // New lines typed in the editor are therefore two characters, and the tests that look for
        // "\r\n" after Enter depend on it.
        EXPECT_EQ(Send(Sci::SCI_GETEOLMODE), Sci::SC_EOL_CRLF);
        EXPECT_EQ(Send(Sci::SCI_GETCODEPAGE), Sci::SC_CP_UTF8);
        EXPECT_EQ(Send(Sci::SCI_GETMARGINWIDTHN, 2), 16);
        // The mask selects markers 25 to 31, the ones Scintilla uses for folding. Its top bit is
        // set, so the result is cut to 32 bits before the comparison in case it was widened as a
        // negative number.
        EXPECT_EQ(static_cast<uint32_t>(Send(Sci::SCI_GETMARGINMASKN, 2)), 0xFE000000u);
        // Scintilla reports clicks just for margins marked as sensitive; without this, folding
        // with the mouse would stop working.
        EXPECT_EQ(Send(Sci::SCI_GETMARGINSENSITIVEN, 2), 1);
        char fold[8] = {};
        editor.SendScintilla(Sci::SCI_GETPROPERTY, "fold", fold);
        EXPECT_STREQ(fold, "1");
        EXPECT_EQ(Send(Sci::SCI_AUTOCGETMAXHEIGHT), 12);
        // The names of a completion list are joined by this character, so an entry that contained
        // a blank would fall apart into two.
        EXPECT_EQ(Send(Sci::SCI_AUTOCGETSEPARATOR), ' ');
        EXPECT_EQ(Send(Sci::SCI_GETMOUSEDWELLTIME), 1000);
        // Markers: add one and read its mask back.
        SetText("a\r\nb\r\n");
        Send(Sci::SCI_MARKERADD, 1, CSequenceEditCtrl::kBreakpointMarker);
        // The mask has one bit for each marker number, so equality also shows that the line
        // carries no other marker.
        EXPECT_EQ(Send(Sci::SCI_MARKERGET, 1), 1 << CSequenceEditCtrl::kBreakpointMarker);
    }
}

// The indent is added when Enter is pressed at the end of a line. With text after the caret, as in
// the last case, the rest moves down as it is and starts in column 0, even though the line begins
// with an opener.
TEST_F(SequenceEditCtrlTest, EnterIndentsAfterBlockOpeners) {
    struct SCase {
        const char* typed;
        bool textAfter;
        int indent;
    };
    const SCase cases[] = {
        {"   While (x)", false, 6}, {"   x = 1", false, 3}, {"   else", false, 3}, {"   wHILE (x)", true, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.typed);
        CSequenceEditCtrl& editor = MakeEditor();
        if (c.textAfter) {
            SetText(std::string(c.typed) + "y");
            // The length of the typed part puts the caret just before the added "y", so Enter
            // splits the line at that point.
            Send(Sci::SCI_GOTOPOS, static_cast<unsigned long>(std::strlen(c.typed)));
        } else {
            QTest::keyClicks(&editor, c.typed);
        }
        QTest::keyClick(&editor, Qt::Key_Return);
        const std::string text = editor.GetText();
        const size_t lineStart = text.find("\r\n");
        ASSERT_NE(lineStart, std::string::npos) << text;
        const std::string next = text.substr(lineStart + 2);
        // After the typed cases the new line holds nothing but its indent, so no other character
        // is found and its length is the indent. In the split case the line is "y", found at 0.
        EXPECT_EQ(next.find_first_not_of(' ') == std::string::npos ? next.size() : next.find_first_not_of(' '),
                  static_cast<size_t>(c.indent))
            << text;
        // The caret has to stand behind the indent as well, or the next typed character would land
        // in front of the blanks.
        EXPECT_EQ(Send(Sci::SCI_GETCURRENTPOS) - static_cast<long>(lineStart + 2), c.indent);
    }
}

TEST_F(SequenceEditCtrlTest, CompletionListsOpenAndNarrow) {
    CSequenceEditCtrl& editor = MakeEditor();
    QTest::keyClicks(&editor, "x = System.");
    ASSERT_TRUE(Send(Sci::SCI_AUTOCACTIVE)) << "a member list after the dot";
    // The eleven characters of "x = System." end at 11, so the list starts right behind the dot
    // and what is typed next narrows it.
    EXPECT_EQ(Send(Sci::SCI_AUTOCPOSSTART), 11);
    QTest::keyClicks(&editor, "Qu");
    ASSERT_TRUE(Send(Sci::SCI_AUTOCACTIVE));
    // Scintilla writes the entry into this buffer and returns its length; the string is then cut
    // to that length so that the unused zeros do not count as text.
    std::string chosen(64, '\0');
    const long length = editor.SendScintilla(Sci::SCI_AUTOCGETCURRENTTEXT, 0ul, static_cast<void*>(chosen.data()));
    chosen.resize(static_cast<size_t>(std::max(0L, length)));
    EXPECT_EQ(UpperCaseAscii(chosen.substr(0, 2)), "QU") << chosen;
    // A list left open would satisfy the next check without the key having done anything.
    Send(Sci::SCI_AUTOCCANCEL);

    // Ctrl+Space after a blank lists every name, the built-in functions among them.
    SetText("x = ");
    Send(Sci::SCI_DOCUMENTEND);
    QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(Send(Sci::SCI_AUTOCACTIVE));
    EXPECT_EQ(editor.GetText(), "x = ") << "the key is consumed";
    Send(Sci::SCI_AUTOCCANCEL);
    // In a comment, nothing.
    SetText("// note ");
    // Styling is otherwise put off until the text is painted. Asking for it over the whole text,
    // from 0 to the end given as -1, has the comment style in place before the key arrives.
    Send(Sci::SCI_COLOURISE, 0, -1);
    Send(Sci::SCI_DOCUMENTEND);
    QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(Send(Sci::SCI_AUTOCACTIVE));
}

TEST_F(SequenceEditCtrlTest, CallTipFollowsTheOpenCall) {
    CSequenceEditCtrl& editor = MakeEditor();
    QTest::keyClicks(&editor, "x = Mid(a, b");
    ASSERT_TRUE(Send(Sci::SCI_CALLTIPACTIVE));
    EXPECT_EQ(editor.LastCallTip(), "Mid(String,Start,# Chars)");
    // One comma at the level of Mid means argument 1, which is "Start" at 11 to 16 in the tip.
    EXPECT_EQ(editor.LastCallTipHighlight(), std::make_pair(11, 16)) << "Start";

    // A comma inside a string is no separator.
    SetText("");
    QTest::keyClicks(&editor, "Mid(\"a,b\", c");
    EXPECT_EQ(editor.LastCallTipHighlight(), std::make_pair(11, 16));

    // Closing an inner call shows the enclosing call's tip; closing the outermost ends it.
    SetText("");
    QTest::keyClicks(&editor, "Mid(Left(s, 1)");
    ASSERT_TRUE(Send(Sci::SCI_CALLTIPACTIVE));
    EXPECT_EQ(editor.LastCallTip(), "Mid(String,Start,# Chars)");
    // The comma in Left(s, 1) belonged to the inner call, so Mid is back at its first argument,
    // "String", at 4 to 10.
    EXPECT_EQ(editor.LastCallTipHighlight(), std::make_pair(4, 10));
    // This goes on from the same text: the commas complete the arguments of Mid, and the last
    // bracket leaves no call open.
    QTest::keyClicks(&editor, ", 2, 3)");
    EXPECT_FALSE(Send(Sci::SCI_CALLTIPACTIVE));
}

TEST_F(SequenceEditCtrlTest, DwellTipsAndFoldClicks) {
    CSequenceEditCtrl& editor = MakeEditor();
    SetText("while (x)\r\n   y = Mid(s, 1, 2)\r\nendwhile\r\n");
    // Styles and fold levels are both produced by this pass, and the header flag tested below does
    // not exist before it.
    Send(Sci::SCI_COLOURISE, 0, -1);
    // Hovering over a function's name shows its tip; leaving ends it.
    emit editor.SCN_DWELLSTART(static_cast<int>(editor.GetText().find("id(")), 0, 0);
    // The position handed over is that of the "i" within Mid, so the tip can come up only if the
    // name is read in both directions from there.
    EXPECT_TRUE(Send(Sci::SCI_CALLTIPACTIVE));
    EXPECT_EQ(editor.LastCallTip(), "Mid(String,Start,# Chars)");
    emit editor.SCN_DWELLEND(0, 0, 0);
    EXPECT_FALSE(Send(Sci::SCI_CALLTIPACTIVE));
    // The block folds at a click in the fold margin.
    EXPECT_TRUE(Send(Sci::SCI_GETFOLDLEVEL, 0) & Sci::SC_FOLDLEVELHEADERFLAG);
    // The signal's arguments are a position in the text, the modifier keys and the margin number;
    // 2 is the margin whose mask and sensitivity the set-up test checks. Sending it by hand spares
    // the test any mouse coordinates.
    emit editor.SCN_MARGINCLICK(0, 0, 2);
    EXPECT_FALSE(Send(Sci::SCI_GETFOLDEXPANDED, 0));
    EXPECT_FALSE(Send(Sci::SCI_GETLINEVISIBLE, 1));
    emit editor.SCN_MARGINCLICK(0, 0, 2);
    EXPECT_TRUE(Send(Sci::SCI_GETLINEVISIBLE, 1));
}

TEST_F(SequenceEditCtrlTest, BreakpointsToggleMarkerAndDocument) {
    CSequenceEditCtrl& editor = MakeEditor();
    SetText("a = 1\r\nb = 2\r\nc = 3\r\n");
    // Lines count from 0, so this is "b = 2".
    Send(Sci::SCI_GOTOLINE, 1);
    editor.ToggleBreakpoint();
    EXPECT_EQ(Send(Sci::SCI_MARKERGET, 1), 0) << "toggling is off until the host allows it";
    editor.m_bBreakpoints = 1;
    editor.ToggleBreakpoint();
    EXPECT_EQ(Send(Sci::SCI_MARKERGET, 1), 1 << CSequenceEditCtrl::kBreakpointMarker);
    // The document answers with an index, where 0 is a valid hit and a negative number means none.
    // The marker and the document's entry have to change together, so both are checked after each
    // toggle.
    EXPECT_GE(m_document.FindBreakpoint("Seq", 1), 0);
    editor.ToggleBreakpoint();
    EXPECT_EQ(Send(Sci::SCI_MARKERGET, 1), 0);
    EXPECT_LT(m_document.FindBreakpoint("Seq", 1), 0);

    editor.SetCurrentLineMarker(2);
    EXPECT_EQ(editor.FindCurrentLineMarker(), 2);
    editor.ClearCurrentLineMarker();
    EXPECT_EQ(editor.FindCurrentLineMarker(), -1);
}

TEST_F(SequenceEditCtrlTest, BlockIndentAndOutdent) {
    CSequenceEditCtrl& editor = MakeEditor();
    SetText("a\r\n  b\r\nc\r\n");
    // The selection ends at 5, just before the b, yet both lines it touches are indented in full
    // by 3. The line with c lies outside and stays as it is.
    Send(Sci::SCI_SETSEL, 0, 5);
    editor.IndentBlock();
    EXPECT_EQ(editor.GetText(), "   a\r\n     b\r\nc\r\n");
    Send(Sci::SCI_SETSEL, 0, 8);
    // The indents are now 3 and 5. The first pass leaves 0 and 2; the second takes the remaining 2
    // and stops there, and a line with no blanks left keeps its text. The selection has to reach
    // both lines through both passes.
    editor.OutdentBlock();
    editor.OutdentBlock();
    EXPECT_EQ(editor.GetText(), "a\r\nb\r\nc\r\n");
}

// The beep marks the end of the run whatever was found, so the count is 1 for no match, many
// matches and an invalid expression alike. With both search flags off, "x" also matches "X" and
// each letter of "xx". For "x*" in "ab" the replacement goes in before a and before b, but not at
// the end of the text.
TEST_F(SequenceEditCtrlTest, ReplaceAllBeepsOnceAtTheEnd) {
    struct SCase {
        const char* text;
        const char* find;
        const char* replacement;
        bool regex;
        const char* result;
    };
    const SCase cases[] = {
        {"a = 1\r\nb = 2\r\n", "zz", "q", false, "a = 1\r\nb = 2\r\n"},
        {"x + X + xx", "x", "yy", false, "yy + yy + yyyy"},
        {"x1 x22 y", "x[0-9]+", "n", true, "n n y"},
        {"ab", "x*", "-", true, "-a-b"},    // empty matches pass on by one character
        {"ab", "(", "-", true, "ab"},       // an invalid expression finds nothing
        {"ab", "", "-", false, "ab"},       // nor does an empty text
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.find);
        CSequenceEditCtrl& editor = MakeEditor();
        SetText(c.text);
        // The counter belongs to the fixture and would otherwise carry the beeps of the earlier
        // rounds.
        m_beeps = 0;
        editor.ReplaceAll(c.find, c.replacement, false, false, c.regex);
        EXPECT_EQ(editor.GetText(), c.result);
        EXPECT_EQ(m_beeps, 1);
    }
}

TEST_F(SequenceEditCtrlTest, FindAndReplaceThroughTheDialog) {
    CSequenceEditCtrl& editor = MakeEditor();
    SetText("one two one two");
    Send(Sci::SCI_SETSEL, 4, 7);
    QTest::keyClick(&editor, Qt::Key_H, Qt::ControlModifier);
    CSeqFindReplaceDialog* dialog = editor.FindDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->IsFindOnly());
    EXPECT_EQ(dialog->FindString(), "two") << "the selection is the find text";
    // Fields and buttons are found by their object names, so a name changed in the dialog has to
    // be changed here too.
    dialog->findChild<QLineEdit*>("replaceWith")->setText("2");
    QTest::mouseClick(dialog->findChild<QPushButton*>("replaceOne"), Qt::LeftButton);
    EXPECT_EQ(editor.GetText(), "one 2 one two");
    // Replacing "two" by "2" shortens the text by two characters, which moves the second "two"
    // from 12 to 10.
    EXPECT_EQ(Send(Sci::SCI_GETSELECTIONSTART), 10) << "the next match is selected";

    // The same kind again raises the open dialog; the other kind replaces it.
    QTest::keyClick(&editor, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(editor.FindDialog(), dialog);
    QTest::keyClick(&editor, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(editor.FindDialog(), nullptr);
    EXPECT_TRUE(editor.FindDialog()->IsFindOnly());
    // Closing may destroy the dialog or just hide it. This pointer turns null when the object is
    // deleted, so the check below can accept either outcome without touching freed memory.
    QPointer<CSeqFindReplaceDialog> findOnly = editor.FindDialog();
    QTest::mouseClick(findOnly->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    EXPECT_EQ(editor.FindDialog(), nullptr);
    EXPECT_TRUE(!findOnly || !findOnly->isVisible()) << "Cancel takes the dialog off the screen";
    // Escape does the same.
    QTest::keyClick(&editor, Qt::Key_F, Qt::ControlModifier);
    QPointer<CSeqFindReplaceDialog> escaped = editor.FindDialog();
    ASSERT_NE(escaped, nullptr);
    QTest::keyClick(escaped, Qt::Key_Escape);
    EXPECT_EQ(editor.FindDialog(), nullptr);
    EXPECT_TRUE(!escaped || !escaped->isVisible());

    // Regular expressions: Replace takes any selection as the match.
    Send(Sci::SCI_SETSEL, 0, 3);
    // The selection is "one", which "t.o" does not match, and it is replaced all the same. The
    // search then goes on to the remaining "two", now at 8 in "1 2 one two".
    editor.ReplaceSelection("t.o", true, false, false, true, "1");
    EXPECT_EQ(editor.GetText(), "1 2 one two");
    EXPECT_EQ(Send(Sci::SCI_GETSELECTIONSTART), 8);

    // F3 repeats; nothing more beeps.
    m_beeps = 0;
    // The match at 8 is the last one in the text and the search does not start again from the top,
    // so the repeat finds nothing.
    QTest::keyClick(&editor, Qt::Key_F3);
    EXPECT_EQ(m_beeps, 1);
}

TEST_F(SequenceEditCtrlTest, SingleLineCommandMode) {
    struct SOwner : CSequenceEditOwner {
        std::vector<std::string> lines;
        std::vector<int> keys;
        CSequenceEditCtrl* editor = nullptr;
        // The text is read during the call: at this moment the line is still there, and the editor
        // is found empty afterwards, so the control clears it after telling its owner.
        void OnEditEnter() override { lines.push_back(editor->GetText()); }
        void OnEditKey(int key) override { keys.push_back(key); }
    } owner;
    // The shared helper is not used here because the owner has to be known before SetupEditor,
    // which then gives the control its bare single-line look.
    m_editor = std::make_unique<CSequenceEditCtrl>();
    owner.editor = m_editor.get();
    m_editor->SetEnterCallback(&owner);
    m_editor->SetupEditor();
    m_editor->show();
    EXPECT_EQ(Send(Sci::SCI_GETMARGINWIDTHN, 0), 0);
    EXPECT_EQ(Send(Sci::SCI_GETHSCROLLBAR), 0);
    QTest::keyClicks(m_editor.get(), "x = 1");
    QTest::keyClick(m_editor.get(), Qt::Key_Return);
    QTest::keyClick(m_editor.get(), Qt::Key_Up);
    QTest::keyClick(m_editor.get(), Qt::Key_Tab);
    EXPECT_EQ(owner.lines, std::vector<std::string>{"x = 1"});
    // Up and Tab reach the owner and have no effect on the text, while Enter comes through its own
    // callback and is not among the keys.
    EXPECT_EQ(owner.keys, (std::vector<int>{Qt::Key_Up, Qt::Key_Tab}));
    EXPECT_EQ(m_editor->GetText(), "");
}

} // namespace
