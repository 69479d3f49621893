/*
 * Keeps a sorted list of delimiter marks in step with a text and works out which of them form
 * blocks. An edit first moves or drops marks (Removed, then Inserted), a fresh scan may replace
 * those of a stretch (Rescanned), and Pair then recomputes the states in one pass. Pair compares
 * each new state with the one stored before it, so the stored states are input as well as result.
 */
#include "shell/editor/block_marks.h"

#include <algorithm>

namespace {

int End(const CQRBlockCommentMark& mark) {
    return mark.m_nPos + mark.m_nLength;
}

} // namespace

void CQRBlockMarks::Removed(int start, int end) {
    if (start == end) return;
    const int shift = end - start;
    // A mark that ends exactly at start stays. With [10, 14) removed, one at 8 of length 2 stays,
    // one at 14 goes and one at 15 moves to 11.
    std::erase_if(m_marks, [&](const CQRBlockCommentMark& m) { return m.m_nPos <= end && End(m) > start; });
    for (CQRBlockCommentMark& m : m_marks)
        if (m.m_nPos > end) m.m_nPos -= shift;
}

void CQRBlockMarks::Inserted(int start, int end) {
    if (start == end) return;
    const int shift = end - start;
    std::erase_if(m_marks, [&](const CQRBlockCommentMark& m) { return m.m_nPos < start && End(m) > start; });
    for (CQRBlockCommentMark& m : m_marks)
        if (m.m_nPos >= start) m.m_nPos += shift;
}

void CQRBlockMarks::Rescanned(int linesStart, int linesEnd, const std::vector<CQRBlockCommentMark>& found) {
    const auto first = std::lower_bound(m_marks.begin(), m_marks.end(), linesStart,
                                        [](const CQRBlockCommentMark& m, int pos) { return m.m_nPos < pos; });
    auto last = first;
    while (last != m_marks.end() && last->m_nPos < linesEnd) ++last;
    // The states of marks found again are kept, so pairing sees what really changed.
    std::vector<CQRBlockCommentMark> fresh = found;
    for (CQRBlockCommentMark& f : fresh) {
        f.m_nReserved = 0;
        for (auto it = first; it != last; ++it)
            if (it->m_nPos == f.m_nPos && it->m_nLength == f.m_nLength && it->m_nKind == f.m_nKind)
                f.m_nReserved = it->m_nReserved;
    }
    // The new marks go in where the old ones were, so the list stays sorted as long as found is
    // sorted and lies within the lines.
    m_marks.insert(m_marks.erase(first, last), fresh.begin(), fresh.end());
}

// An opening, one inner opening and the closing mark get the states 1, 2 and 2. first must be
// below last.
void CQRBlockMarks::SetBlockStates(size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) m_marks[i].m_nReserved = static_cast<int>(i - first + 1);
    m_marks[last].m_nReserved = static_cast<int>(last - first);
}

int CQRBlockMarks::PreviousEnd(size_t index) const {
    return index == 0 ? 0 : End(m_marks[index - 1]);
}

std::vector<CQRBlockMarks::Stretch> CQRBlockMarks::Pair(int textLength) {
    std::vector<int> before(m_marks.size());
    for (size_t i = 0; i < m_marks.size(); ++i) before[i] = m_marks[i].m_nReserved;
    std::vector<Stretch> stretches;
    const auto back = [&](size_t i, int to) { // up to kMaxBlock bytes before "to", within limits
        stretches.emplace_back(std::max({to - kMaxBlock, PreviousEnd(i), 0}), to);
    };
    const auto pieces = [&](int from, int to) { // pieces of at most kMaxBlock bytes
        for (; from < to; from += kMaxBlock) stretches.emplace_back(from, std::min(from + kMaxBlock, to));
    };

    size_t open = 0;
    bool isOpen = false;
    for (size_t i = 0; i < m_marks.size(); ++i) {
        CQRBlockCommentMark& mark = m_marks[i];
        if (!isOpen) {
            if (mark.m_nKind == 1) {
                isOpen = true;
                open = i;
                // A former later mark of another block now starts one.
                if (before[i] > 1) back(i, mark.m_nPos);
            } else {
                mark.m_nReserved = 0;
                if (before[i] != 0) back(i, End(mark)); // a closing mark that lost its block
            }
            continue;
        }
        if (mark.m_nKind != 0) continue; // openings inside an open block belong to it
        isOpen = false;
        // Measured from start to start: with the opening at 0, a closing mark at 1023 makes a
        // block and one at 1024 does not. Openings in between are not tried as a new start.
        if (mark.m_nPos - m_marks[open].m_nPos >= kMaxBlock) { // too long: no block
            // What was comment runs from each formerly active mark to the next one.
            for (size_t j = open; j <= i; ++j) {
                m_marks[j].m_nReserved = 0;
                if (before[j] != 0) pieces(m_marks[j].m_nPos, j < i ? m_marks[j + 1].m_nPos : End(mark));
            }
            continue;
        }
        SetBlockStates(open, i);
        // Text between marks that were active already has its colour, so the stretch begins at the
        // first inactive one. Former states 1, 2, 0 lead to the closing mark, and one step back
        // covers the text before it. If all were active, firstInactive ends at i + 1 and no
        // stretch is added.
        size_t firstInactive = open;
        while (firstInactive <= i && before[firstInactive] != 0) ++firstInactive;
        if (firstInactive == i && i > open) firstInactive = i - 1; // only the closing mark was inactive
        if (firstInactive <= i) stretches.emplace_back(m_marks[firstInactive].m_nPos, End(mark));
    }
    if (isOpen) { // a block never closed: no block
        int first = -1;
        int last = -1;
        for (size_t j = open; j < m_marks.size(); ++j) {
            m_marks[j].m_nReserved = 0;
            if (before[j] == 0) continue;
            if (first < 0) first = m_marks[j].m_nPos;
            last = m_marks[j].m_nPos;
        }
        if (first >= 0) stretches.emplace_back(first, std::min(last + kMaxBlock, textLength));
    }
    for (Stretch& s : stretches) {
        s.first = std::clamp(s.first, 0, textLength);
        s.second = std::clamp(s.second, s.first, textLength);
    }
    return stretches;
}
