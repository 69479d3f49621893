// Block-comment marks: pairing states and the 1024-byte limit, their adjustment to removed
// and inserted ranges, the rescan of touched lines, and the stretches whose colouring the
// pairing changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/editor/block_marks.h"
#include "shell/editor/generic_formater.h"

namespace {

class BlockMarks : public testing::Test {
protected:
    void SetUp() override {
        m_formater.SetLineComment("//");
        m_formater.SetBlockComment("/*", "*/");
        m_formater.SetStringDelimiters("\"");
    }
    // Finds and pairs the marks of a whole text.
    void SetText(const std::string& text) {
        m_text = text;
        m_marks.Clear();
        m_formater.FindBlockComments(text.data(), static_cast<int>(text.size()), m_marks.Marks());
        m_marks.Pair(static_cast<int>(text.size()));
    }
    // Replaces [start, end) of the text as the editor does: adjusts the marks, rescans the
    // touched lines and pairs again; answers the stretches to colour again.
    std::vector<CQRBlockMarks::Stretch> Replace(int start, int end, const std::string& inserted) {
        m_text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), inserted);
        m_marks.Removed(start, end);
        const int insertedEnd = start + static_cast<int>(inserted.size());
        m_marks.Inserted(start, insertedEnd);
        const size_t lineStart = m_text.rfind('\n', static_cast<size_t>(start) - (start > 0 ? 1 : 0));
        const int linesStart = start == 0 || lineStart == std::string::npos ? 0 : static_cast<int>(lineStart) + 1;
        const size_t lineEnd = m_text.find('\r', static_cast<size_t>(insertedEnd));
        const int linesEnd = lineEnd == std::string::npos ? static_cast<int>(m_text.size()) : static_cast<int>(lineEnd);
        std::vector<CQRBlockCommentMark> found;
        m_formater.FindBlockComments(m_text.data() + linesStart, linesEnd - linesStart, found);
        for (CQRBlockCommentMark& mark : found) mark.m_nPos += linesStart;
        m_marks.Rescanned(linesStart, linesEnd, found);
        return m_marks.Pair(static_cast<int>(m_text.size()));
    }
    // Position, kind and state of each mark.
    std::vector<std::vector<int>> Marks() const {
        std::vector<std::vector<int>> marks;
        for (const CQRBlockCommentMark& m : m_marks.Marks()) marks.push_back({m.m_nPos, m.m_nKind, m.m_nReserved});
        return marks;
    }

    CQRGenericFormater m_formater;
    CQRBlockMarks m_marks;
    std::string m_text;
};

TEST_F(BlockMarks, PairingStatesAndTheBlockLimit) {
    SetText("/* a /* b */ c */ */");
    EXPECT_EQ(Marks(), (std::vector<std::vector<int>>{{0, 1, 1}, {5, 1, 2}, {10, 0, 2}, {15, 0, 0}, {18, 0, 0}}));
    SetText("/* never closed /* */ \"/*\" // /*");
    EXPECT_EQ(Marks(), (std::vector<std::vector<int>>{{0, 1, 1}, {16, 1, 2}, {19, 0, 2}}));
    SetText("/*" + std::string(1021, 'a') + "*/"); // the closing delimiter 1023 bytes on
    EXPECT_EQ(Marks(), (std::vector<std::vector<int>>{{0, 1, 1}, {1023, 0, 1}}));
    SetText("/*" + std::string(1022, 'a') + "*/"); // 1024 bytes on: no block
    EXPECT_EQ(Marks(), (std::vector<std::vector<int>>{{0, 1, 0}, {1024, 0, 0}}));
}

TEST_F(BlockMarks, RemovedAndInsertedRanges) {
    SetText("ab/*cdefgh*/ij");
    m_marks.Removed(4, 6); // inside the block
    EXPECT_EQ(Marks(), (std::vector<std::vector<int>>{{2, 1, 1}, {8, 0, 1}}));
    m_marks.Inserted(3, 5); // into the opening delimiter
    EXPECT_EQ(Marks(), (std::vector<std::vector<int>>{{10, 0, 1}}));
    SetText("ab/*cdefgh*/ij");
    m_marks.Removed(5, 10); // up to the closing delimiter, which now meets other bytes
    EXPECT_EQ(Marks(), (std::vector<std::vector<int>>{{2, 1, 1}}));
}

TEST_F(BlockMarks, TypingAndDeletingTheClosingDelimiterOfAThreeLineBlock) {
    SetText("/* a\r\nb\r\nc");
    EXPECT_EQ(Marks(), (std::vector<std::vector<int>>{{0, 1, 0}}));
    const int end = static_cast<int>(m_text.size());
    EXPECT_EQ(Replace(end, end, "*/"), (std::vector<CQRBlockMarks::Stretch>{{0, end + 2}}));
    EXPECT_EQ(Marks(), (std::vector<std::vector<int>>{{0, 1, 1}, {end, 0, 1}}));
    EXPECT_EQ(Replace(end, end + 2, ""), (std::vector<CQRBlockMarks::Stretch>{{0, end}}));
    EXPECT_EQ(Marks(), (std::vector<std::vector<int>>{{0, 1, 0}}));
}

TEST_F(BlockMarks, StretchesWhenBlocksChange) {
    // A second opening inside a block belongs to it; without the first it starts the block.
    SetText("x\r\n/* a /* b */");
    EXPECT_EQ(Replace(3, 5, "  "), (std::vector<CQRBlockMarks::Stretch>{{0, 8}}));
    EXPECT_EQ(Marks(), (std::vector<std::vector<int>>{{8, 1, 1}, {13, 0, 1}}));

    // A closing delimiter that loses its block.
    SetText("/* a */ b");
    EXPECT_EQ(Replace(0, 2, ""), (std::vector<CQRBlockMarks::Stretch>{{0, 5}}));

    // A block that grows too long: what was comment is coloured again in pieces.
    SetText("/*" + std::string(998, 'a') + "*/ x");
    EXPECT_EQ(Replace(500, 500, std::string(30, 'b')),
              (std::vector<CQRBlockMarks::Stretch>{{0, 1024}, {1024, 1030}, {1030, 1032}}));

    // A typed quote makes an opening delimiter part of a string: the rescan drops its mark,
    // and the next line's closing delimiter, now of no block, is coloured again.
    SetText("x /* y\r\nz */");
    EXPECT_EQ(Replace(0, 0, "\""), (std::vector<CQRBlockMarks::Stretch>{{0, 13}}));
    EXPECT_EQ(Marks(), (std::vector<std::vector<int>>{{11, 0, 0}}));
}

} // namespace
