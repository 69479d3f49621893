/*
 * Keeps the marks in a plain vector searched from the front. Set and Remove edit the kind bits and
 * erase a record once its bits reach 0. TextChanged treats the stored start position as the value
 * that follows an edit and derives the line number from it again, so it needs the text as it
 * stands after the change, and the position given to Set must be a real line start.
 */
#include "shell/editor/line_marks.h"

#include <algorithm>

#include "shell/editor/rich_text.h"

uint8_t CQRLineMarks::Get(int line) const {
    for (const CQRLineMark& mark : m_marks)
        if (mark.m_nLine == line) return mark.m_nKinds;
    return 0;
}

void CQRLineMarks::Set(int line, int lineStart, uint8_t kinds, EOperation operation) {
    const auto found = std::find_if(m_marks.begin(), m_marks.end(), [line](const CQRLineMark& m) { return m.m_nLine == line; });
    if (found == m_marks.end()) {
        if (operation != kClear) m_marks.push_back({line, lineStart, kinds});
        return;
    }
    switch (operation) {
    case kClear: found->m_nKinds = static_cast<uint8_t>(found->m_nKinds & ~kinds); break;
    case kSet: found->m_nKinds = static_cast<uint8_t>(found->m_nKinds | kinds); break;
    case kToggle: found->m_nKinds = static_cast<uint8_t>(found->m_nKinds ^ kinds); break;
    }
    if (found->m_nKinds == 0) m_marks.erase(found);
}

bool CQRLineMarks::Remove(uint8_t kinds) {
    bool changed = false;
    for (CQRLineMark& mark : m_marks)
        if (mark.m_nKinds & kinds) {
            mark.m_nKinds = static_cast<uint8_t>(mark.m_nKinds & ~kinds);
            changed = true;
        }
    std::erase_if(m_marks, [](const CQRLineMark& m) { return m.m_nKinds == 0; });
    return changed;
}

void CQRLineMarks::TextChanged(const CQRRichText& text, bool removed, int start, int end) {
    if (start == end) return;
    bool lineChanged = false;
    for (auto it = m_marks.begin(); it != m_marks.end();) {
        int& p = it->m_nLineStart;
        if (removed) {
            // With a line start of 10, deleting [4, 12) drops the record, while deleting only the
            // line break [9, 10) keeps it: the position becomes 9 and is snapped below to the
            // start of the joined line.
            if (start < p - 1 && end > p) {
                it = m_marks.erase(it);
                continue;
            }
            if (start < p) p -= end - start;
        } else if (start <= p) {
            p += end - start;
        }
        const int line = text.LineFromChar(std::clamp(p, 0, text.GetTextLength()));
        p = text.LineIndex(line);
        if (line != it->m_nLine) {
            it->m_nLine = line;
            lineChanged = true;
        }
        ++it;
    }
    // Lines held at most one record each before the edit, so two can meet only if some line number
    // changed.
    if (!lineChanged) return;
    for (size_t i = 0; i < m_marks.size(); ++i)
        for (size_t j = i + 1; j < m_marks.size();) {
            if (m_marks[j].m_nLine == m_marks[i].m_nLine) {
                m_marks[i].m_nKinds = static_cast<uint8_t>(m_marks[i].m_nKinds | m_marks[j].m_nKinds);
                m_marks.erase(m_marks.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                ++j;
            }
        }
}
