// The editor's text without a window: line breaks, lines, character steps, the change
// announcements and their refusal, the length limit, formats, search, and the coloured
// RTF read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/editor/block_marks.h"
#include "shell/editor/colored_rtf.h"
#include "shell/editor/generic_formater.h"
#include "shell/editor/rich_text.h"

namespace {

// Records what the text tells, and refuses changes while asked to.
class CRecorder : public IRichTextListener {
public:
    // Notes cause, key and range as "protected cause key start-end", before the change is made.
    // Returning true refuses the change. The causes seen in these tests are 0 typing, 1
    // ReplaceSel, 2 a delete key, 3 Cut, 4 Paste and 5 SetWindowText.
    bool OnProtected(const STextChange& change) override {
        events.push_back("protected " + std::to_string(static_cast<int>(change.cause)) + " " +
                         std::to_string(change.key) + " " + std::to_string(change.start) + "-" +
                         std::to_string(change.end));
        return refuse;
    }
    void OnChange() override { events.push_back("change"); }
    void OnSelChange(int start, int end) override {
        events.push_back("sel " + std::to_string(start) + "-" + std::to_string(end));
    }

    // Kept in the order the calls arrive, so the tests check the sequence as well as the content.
    std::vector<std::string> events;
    bool refuse = false;
};

TEST(RichText, LineBreaksAndLines) {
    CQRRichText text;
    ASSERT_TRUE(text.SetWindowText("a\nb\rcc\r\n\r\nd"));
    // The lone LF and the lone CR each grow to two characters, which gives the line starts 0, 3,
    // 6, 10 and 12 used below.
    EXPECT_EQ(text.GetText(), "a\r\nb\r\ncc\r\n\r\nd");
    EXPECT_EQ(text.GetLineCount(), 5);
    struct Line {
        int line;
        int index;
        int length;
        std::string text;
    };
    for (const Line& l : {Line{0, 0, 1, "a\r\n"}, Line{1, 3, 1, "b\r\n"}, Line{2, 6, 2, "cc\r\n"}, Line{3, 10, 0, "\r\n"},
                          Line{4, 12, 1, "d"}}) {
        SCOPED_TRACE(l.line);
        EXPECT_EQ(text.LineIndex(l.line), l.index);
        // LineLength takes a character offset, not a line number, and leaves the line break out of
        // the count, while GetLine keeps it in the text.
        EXPECT_EQ(text.LineLength(l.index), l.length);
        EXPECT_EQ(text.GetLine(l.line), l.text);
        EXPECT_EQ(text.LineFromChar(l.index), l.line);
    }
    // Offset 9 is the LF that ends "cc"; both characters of a break belong to the line they end.
    EXPECT_EQ(text.LineFromChar(9), 2); // inside the line break
    // The lines run from 0 to 4, so 5 is past the end and gives -1.
    EXPECT_EQ(text.LineIndex(5), -1);
    text.SetSel(7, 7);
    EXPECT_EQ(text.LineIndex(-1), 6);
    EXPECT_EQ(text.LineFromChar(-1), 2);
}

TEST(RichText, LineBreaksAreMendedWhereverTheyFallInAText) {
    // Each kind of break at every offset of a text longer than a few 8-byte words, among
    // bytes whose low bits look like CR or LF (0x8D, 0x8A, 0x0C, 0x0E).
    const auto reference = [](std::string_view text) {
        // A plain byte-by-byte version to compare with. CR directly followed by LF counts as one
        // break, so "\n\r" and "\r\r\n" both come out as two breaks.
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                out += "\r\n";
            } else {
                out += text[i];
            }
        }
        return out;
    };
    // 21 bytes, so a break can fall at any position of an 8-byte word, and also at the very start
    // and the very end.
    const std::string filler = "ab\x8D\x8A\x0C\x0E\xC3\xA9xyz0123456789";
    for (const char* brk : {"\r", "\n", "\r\n", "\n\r", "\r\r\n"})
        for (size_t at = 0; at <= filler.size(); ++at) {
            std::string text = filler;
            text.insert(at, brk);
            SCOPED_TRACE(testing::PrintToString(text));
            EXPECT_EQ(NormalizeLineBreaks(text), reference(text));
            // Doubling puts two breaks into one text. With a one-byte break the text is 22 bytes
            // long, so the second break sits six places further on within its 8-byte word.
            EXPECT_EQ(NormalizeLineBreaks(text + text), reference(text + text));
        }
}

TEST(RichText, ALongTextSetsInTheBuffersOfTheTextBefore) {
    // A model that goes leaves its text and formats to the next text set on the thread,
    // also in another model; entries taken beyond what a kept buffer holds come new.
    const std::string line = "x = 1 // note\r\n";
    std::string body;
    while (body.size() < 100000) body += line;
    // One kind for each byte of the text. The body already has CR LF breaks, so normalizing leaves
    // its length alone and the two stay in step.
    const std::vector<uint16_t> kinds(body.size(), 2);
    const SCharFormat looks[] = {{0, false, false}, {0xFF, true, false}};
    // Turns a kind into an index of looks: kind 2 gives 1, the entry with colour 0xFF.
    const auto lookOf = [](uint16_t kind) { return static_cast<int>(kind) - 1; };
    // Whatever earlier tests left is taken out first.
    EditorBuffers::TakeText(0);
    // The returned buffer is dropped at once. Entries are taken twice, so up to two kept vectors
    // go and the pointers compared below come from this test.
    EditorBuffers::TakeEntries(1);
    EditorBuffers::TakeEntries(1);
    const char* keptText = nullptr;
    {
        CQRRichText first;
        ASSERT_TRUE(first.SetFormattedText(NormalizeLineBreaks(body), kinds, looks, lookOf));
        // Just the address is kept, for a comparison after the model is gone; nothing is read
        // through it.
        keptText = first.GetText().data();
    }
    std::string again = NormalizeLineBreaks(body);
    // The end of the block destroyed the first model, which gave its text buffer back, and
    // NormalizeLineBreaks then built its result in that buffer.
    EXPECT_EQ(again.data(), keptText);
    CQRRichText second;
    ASSERT_TRUE(second.SetFormattedText(std::move(again), kinds, looks, lookOf));
    EXPECT_EQ(second.GetText(), body);
    EXPECT_EQ(second.GetCharFormat(0), looks[1]);
    EXPECT_EQ(second.GetCharFormat(static_cast<int>(body.size()) - 1), looks[1]);

    std::vector<uint16_t> entries = EditorBuffers::TakeEntries(10);
    entries.assign(10, 7);
    // The address is read after the entries are filled and before they are given back; moving a
    // vector hands its storage on, so the address stays good for the comparison.
    const uint16_t* kept = entries.data();
    EditorBuffers::GiveEntries(std::move(entries));
    std::vector<uint16_t> fewer = EditorBuffers::TakeEntries(4);
    EXPECT_EQ(fewer.data(), kept);
    // Four entries fit in the buffer of ten, which comes back cut to size and still holding its
    // sevens. Whoever takes entries must therefore write them before relying on their values.
    EXPECT_EQ(fewer, std::vector<uint16_t>(4, 7)) << "entries are left as they were";
    // Over a million entries: the size must be the one asked for, whatever a kept buffer could
    // hold.
    EXPECT_EQ(EditorBuffers::TakeEntries(1u << 20).size(), 1u << 20);
}

TEST(RichText, ChangesAreAnnouncedAndMayBeRefused) {
    CQRRichText text;
    CRecorder recorder;
    text.SetListener(&recorder);
    ASSERT_TRUE(text.SetWindowText("ab\r\n\xc3\xa9x"));
    text.SetSel(4, 4);
    ASSERT_TRUE(text.DeleteKey(CQRRichText::kBackspace)); // the whole CR LF
    EXPECT_EQ(text.GetText(), "ab\xc3\xa9x");
    ASSERT_TRUE(text.DeleteKey(CQRRichText::kDelete)); // the whole two-byte character
    EXPECT_EQ(text.GetText(), "abx");
    // The first three events come from SetWindowText and "sel 4-4" from SetSel. Backspace carries
    // key 8 and Delete key 46. Both announce 2-4: first the CR LF before the caret, then, with the
    // caret at 2, the two bytes of the character behind it.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"protected 5 0 0-0", "change", "sel 0-0", "sel 4-4",
                                                          "protected 2 8 2-4", "change", "sel 2-2",
                                                          "protected 2 46 2-4", "change", "sel 2-2"}));

    recorder.events.clear();
    recorder.refuse = true;
    EXPECT_FALSE(text.TypeChar("z"));
    EXPECT_FALSE(text.ReplaceSel("zz"));
    EXPECT_EQ(text.GetText(), "abx");
    // A refused change leaves just the question: no "change", no "sel", and the caret still at 2.
    // Key 122 is the typed "z"; ReplaceSel has key 0.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"protected 0 122 2-2", "protected 1 0 2-2"}));

    recorder.refuse = false;
    recorder.events.clear();
    // The key announced is 13, but two characters go in, so the caret moves from 2 to 4.
    ASSERT_TRUE(text.TypeChar("\r")); // Enter: a whole line break
    text.SetSel(0, 2);
    ASSERT_TRUE(text.Cut());
    // The pasted LF becomes CR LF, so four characters go in at 0 and the caret ends at 4.
    ASSERT_TRUE(text.Paste("q\nr"));
    EXPECT_EQ(text.GetText(), "q\r\nr\r\nx");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"protected 0 13 2-2", "change", "sel 4-4", "sel 0-2",
                                                          "protected 3 0 0-2", "change", "sel 0-0",
                                                          "protected 4 0 0-0", "change", "sel 4-4"}));
    text.SetSel(0, 0);
    EXPECT_FALSE(text.DeleteKey(CQRRichText::kBackspace)); // nothing before the caret
    EXPECT_FALSE(text.Cut());                              // nothing selected
}

TEST(RichText, AChangePastTheLimitIsRefusedWhole) {
    CQRRichText text;
    CRecorder recorder;
    text.SetListener(&recorder);
    text.SetLimitText(5);
    ASSERT_TRUE(text.ReplaceSel("abcd"));
    recorder.events.clear();
    // Four characters and two more would make six. Nothing is cut to fit: the call fails and the
    // text stays "abcd".
    EXPECT_FALSE(text.ReplaceSel("ef"));
    EXPECT_FALSE(text.SetWindowText("abcdef"));
    // The limit is checked before the listener is asked, so a change that is too long isn't
    // announced.
    EXPECT_TRUE(recorder.events.empty());
    text.SetSel(0, 2);
    // The selected characters count as free room: 4 - 2 + 3 = 5, which is exactly the limit.
    EXPECT_TRUE(text.ReplaceSel("xyz")); // replaces two: five in all
    EXPECT_EQ(text.GetText(), "xyzcd");
}

TEST(RichText, FormatsAndSearch) {
    CQRRichText text;
    // Set before the text, so the characters of the new text start with this format.
    text.SetDefaultCharFormat({0x10, true, false});
    text.SetWindowText("Abc abc abcd");
    EXPECT_EQ(text.GetCharFormat(3), (SCharFormat{0x10, true, false}));
    // Returns how many characters really changed. The second call finds the three already in that
    // format and returns 0, and the counter checked below goes up for the first call alone.
    EXPECT_EQ(text.SetCharFormat(0, 3, {0xFF, false, false}), 3);
    EXPECT_EQ(text.SetCharFormat(0, 3, {0xFF, false, false}), 0);
    EXPECT_EQ(text.GetFormatChanges(), 1);
    text.SetSel(3, 3);
    text.ReplaceSel("!"); // typed text takes the format before it
    // The new character stands between "c" in 0xFF and a space in the default format, and takes
    // the look of "c".
    EXPECT_EQ(text.GetCharFormat(3), (SCharFormat{0xFF, false, false}));

    struct Find {
        int start;
        const char* what;
        bool matchCase;
        bool wholeWord;
        int found;
    };
    // "Abc! abc abcd"
    for (const Find& f : {Find{0, "abc", false, false, 0}, Find{0, "abc", true, false, 5}, Find{6, "abc", false, true, -1},
                          Find{6, "abc", false, false, 9}, Find{0, "abcd", false, true, 9}, Find{0, "", false, false, -1},
                          Find{0, "c!", false, true, -1}}) {
        SCOPED_TRACE(f.what);
        // An end of -1 searches to the end of the text. From 6, "abc" as a whole word fails
        // because the match at 9 goes on with "d"; "c!" fails because "b" stands before it; an
        // empty search text finds nothing.
        EXPECT_EQ(text.FindText(f.start, -1, f.what, f.matchCase, f.wholeWord), f.found);
    }
    // The range end is exclusive: the match covers 5 to 7, so 8 is the smallest end that admits
    // it.
    EXPECT_EQ(text.FindText(0, 8, "abc", true, false), 5);
    EXPECT_EQ(text.FindText(0, 7, "abc", true, false), -1); // a match ends within the range
}

TEST(RichText, TheColouredDocumentReadsBack) {
    CQRGenericFormater f;
    f.SetOperators("=");
    f.SetBlockComment("/*", "*/");
    CQRBlockMarks marks;
    ColorSlots colorSlots = DefaultColorSlots();
    // Slot 5 colours the operators: its colour and both style flags turn up again on "=" below.
    colorSlots[5] = {0x123456, 1, 1};
    const std::string texts[] = {"x=1", "a{b}c\\d", "a\nb\rc\r\nd\te", "", "line\r\n", "\r\n\r\n", "\xc3\xa9=\xe2\x82\xac"};
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        CQRRichText text;
        // Old content is put in first, so the check also shows that streaming in replaces the text
        // and does not add to it.
        text.SetWindowText("old");
        ASSERT_TRUE(text.StreamInRtf(BuildColoredRtf(t, true, &marks, &f, colorSlots)));
        EXPECT_EQ(text.GetText(), NormalizeLineBreaks(t));
        // Without the final paragraph the document's last paragraph mark ends the text,
        // as the platform's reader takes it: a trailing line break is absorbed.
        CQRRichText plain;
        ASSERT_TRUE(plain.StreamInRtf(BuildColoredRtf(t, false, &marks, &f, colorSlots)));
        std::string expected = NormalizeLineBreaks(t);
        // "line\r\n" reads back as "line" and "\r\n\r\n" as a single break: one break goes, not
        // the whole run.
        if (expected.ends_with("\r\n")) expected.resize(expected.size() - 2);
        EXPECT_EQ(plain.GetText(), expected);
    }
    CQRRichText text;
    // The block marks may be null. The three characters then show a plain, an operator and a
    // number colour.
    ASSERT_TRUE(text.StreamInRtf(BuildColoredRtf("x=1", true, nullptr, &f, colorSlots)));
    EXPECT_EQ(text.GetCharFormat(0), (SCharFormat{0, false, false}));
    EXPECT_EQ(text.GetCharFormat(1), (SCharFormat{0x123456, true, true}));
    EXPECT_EQ(text.GetCharFormat(2), (SCharFormat{0xFF00FF, false, false}));

    for (const char* bad : {"", "{\\rtf1 x}", "{{\\colortbl;}\r\n\\cf0 x}", "{{\\colortbl}\r\nx", "{{\\colortbl}\r\n\\zz x}",
                            "{{\\colortbl}\r\nx}y"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(text.StreamInRtf(bad));
        // A document that is refused leaves the text as it was, here the "x=1" streamed in above.
        // Refused are, among others, an empty one, one without a colour table, one with an unknown
        // control word, one without its closing brace and one with text behind that brace.
        EXPECT_EQ(text.GetText(), "x=1");
    }
}

} // namespace
