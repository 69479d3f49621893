#pragma once
#include <utility>
#include <vector>

#include "shell/editor/formater.h"

// The block-comment delimiters of a whole text, sorted by position, and how they pair.
// The formatter only sees the few lines an edit touches, so a line inside a block comment
// does not look like a comment by itself; the editor keeps every delimiter here, pairs
// them and forces the comment class over each paired block when it colours a range.
//
// The pairing state of a mark (its reserved field): 0 for a mark of no block; in a block
// the opening mark holds 1, each further mark its 1-based place and the closing mark the
// number of marks before it. Blocks do not nest, and a block whose closing delimiter
// starts kMaxBlock or more bytes after its opening one is no block.
class CQRBlockMarks {
public:
    static constexpr int kMaxBlock = 1024;

    // A stretch of text whose colouring changed with the pairing: the lines from the line
    // of the first position to the line of the second are coloured again.
    using Stretch = std::pair<int, int>;

    std::vector<CQRBlockCommentMark>& Marks() { return m_marks; }
    const std::vector<CQRBlockCommentMark>& Marks() const { return m_marks; }
    void Clear() { m_marks.clear(); }

    // The range [start, end) was removed: marks touching it (one starting exactly at end
    // included, since the bytes around it now meet) are dropped; later marks move back.
    void Removed(int start, int end);
    // end - start bytes were inserted at start: later marks move on; a mark the insertion
    // falls into is dropped.
    void Inserted(int start, int end);
    // The marks found by a fresh scan of the lines [linesStart, linesEnd), positions
    // already in text coordinates, replace the marks that lay within those lines.
    void Rescanned(int linesStart, int linesEnd, const std::vector<CQRBlockCommentMark>& found);
    // Recomputes every pairing state. Answers the stretches whose marks changed between
    // active (state not 0) and inactive, for a text of that length.
    std::vector<Stretch> Pair(int textLength);

private:
    // Marks [first, last] get the states of a closed block.
    void SetBlockStates(size_t first, size_t last);
    // The end of the mark before index, or 0.
    int PreviousEnd(size_t index) const;

    std::vector<CQRBlockCommentMark> m_marks;
};
