// Long runs of mixed edits, fixed seeds: the control's marks stay sorted and inside the
// text, every byte has a slot's format, no character is ever cut, and the last step
// undoes and redoes.
#include <random>
#include <string>

#include "sequences/ui/sequence_formater.h"
#include "tests/editor/edit_ctrl_fixture.h"

namespace {

// This fixture runs the editor control with CSequenceFormater, and the test feeds it long
// pseudo-random sequences of selections, keys, clipboard operations, line commands and
// replacements. After each step CheckMarks compares the marks that the control adjusted edit by
// edit with a fresh scan of the whole text. The test body then checks line breaks, character
// boundaries and colours. Because the steps share one control, a slip in one edit's bookkeeping
// can surface in a later one.
class EditCtrlRandom : public EditCtrl {
protected:
    void SetUp() override {
        EditCtrl::SetUp();
        // The base SetUp installs its own formatter, so this call has to come after it.
        m_edit.SetFormater(&m_sequence);
    }
    void CheckMarks() {
        int after = 0;
        for (const CQRBlockCommentMark& mark : m_edit.GetBlockMarks().Marks()) {
            // Starting each comparison from the end of the previous mark proves both the order and
            // that no two marks overlap; the initial 0 rules out a negative position.
            ASSERT_GE(mark.m_nPos, after);
            ASSERT_LE(mark.m_nPos + mark.m_nLength, m_edit.GetRichText().GetTextLength());
            after = mark.m_nPos + mark.m_nLength;
        }
        // The delimiters kept through the edits are those a scan of the whole text finds.
        std::vector<CQRBlockCommentMark> fresh;
        m_sequence.FindBlockComments(Text().data(), static_cast<int>(Text().size()), fresh);
        const auto& kept = m_edit.GetBlockMarks().Marks();
        // The sizes must agree first, since the loop below indexes both vectors with one counter.
        // The pairing state is not compared, because a scan only finds the delimiters and does not
        // pair them.
        ASSERT_EQ(kept.size(), fresh.size());
        for (size_t i = 0; i < kept.size(); ++i)
            ASSERT_TRUE(kept[i].m_nPos == fresh[i].m_nPos && kept[i].m_nLength == fresh[i].m_nLength &&
                        kept[i].m_nKind == fresh[i].m_nKind)
                << i;
    }
    CSequenceFormater m_sequence;
};

TEST_F(EditCtrlRandom, MixedEditsKeepTheModelWhole) {
    // The pick(16) calls below rely on exactly sixteen entries; change both together. The set
    // mixes delimiters, quotes, lone CR and LF, and a two-byte character.
    const char* pieces[] = {"a", "b", " ", "/", "*", "\"", "'", "\r", "\n", "\t", "\xc3\xa9", "if", "1", "//", "(", ")"};
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // The argument must be above zero, as it is the divisor. The callers pass length + 1, so
        // even an empty text has the valid position 0.
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        m_edit.SetText("/* start */ x = 1\r\n\"s\" // c");
        CQRFindState state;
        for (int step = 0; step < 400; ++step) {
            const int length = m_edit.GetRichText().GetTextLength();
            const int a = pick(length + 1);
            const int b = pick(length + 1);
            switch (pick(10)) {
            case 0: Select(a, a); break;
            // The two ends are drawn independently, so the start may lie behind the end.
            case 1: Select(a, b); break;
            case 2: m_edit.OnKeyDown(CQRRichText::kBackspace, pick(2) == 0); break;
            case 3: m_edit.OnKeyDown(CQRRichText::kDelete, pick(2) == 0); break;
            case 4:
                m_view.clipboard = pieces[pick(16)] + std::string(pieces[pick(16)]);
                m_edit.Paste();
                break;
            case 5: m_edit.Cut(); break;
            case 6:
                switch (pick(4)) {
                case 0: m_edit.CommentSelection(); break;
                case 1: m_edit.UncommentSelection(); break;
                case 2: m_edit.UnindentSelection(); break;
                default: m_edit.OnChar("\t", false, pick(2) == 0); break;
                }
                break;
            case 7:
                state.m_strFind = pieces[pick(16)];
                state.m_strReplace = pieces[pick(16)];
                m_edit.ReplaceAll(state, pick(2) == 0);
                break;
            // This also takes the values 8 and 9, so two steps in ten type a piece.
            default: m_edit.OnChar(pieces[pick(16)]); break;
            }
            CheckMarks();
            // Lone CR and LF are among the pieces, yet the text must always equal its own
            // normalized form, also after a deletion beside a line break.
            ASSERT_EQ(Text(), NormalizeLineBreaks(Text()));
            for (size_t i = 0; i < Text().size(); ++i) { // every lead byte is followed by its continuation
                // The mask picks out lead bytes of two-byte UTF-8 characters: 0xC3 & 0xE0 is 0xC0,
                // and 0xA9 & 0xC0 is 0x80 for the byte that must follow.
                if ((static_cast<unsigned char>(Text()[i]) & 0xE0) == 0xC0) {
                    ASSERT_TRUE(i + 1 < Text().size() && (static_cast<unsigned char>(Text()[i + 1]) & 0xC0) == 0x80) << i;
                }
            }
            for (int i = 0; i < m_edit.GetRichText().GetTextLength(); ++i)
                ASSERT_NE(m_edit.GetRichText().GetCharFormat(i).color, 0u); // every byte coloured by a slot
        }
        const std::string last = Text();
        EXPECT_TRUE(m_edit.Undo());
        EXPECT_TRUE(m_edit.Redo());
        EXPECT_EQ(Text(), last);
    }
}

} // namespace
