#pragma once
#include <cstdint>
#include <vector>

class CQRRichText;

// One line's marks: the line, the position of its first character and its kinds.
struct CQRLineMark {
    static constexpr uint8_t kBreakpoint = 1, kBookmark = 2, kThird = 4;

    int m_nLine = 0;
    int m_nLineStart = 0;
    uint8_t m_nKinds = 0;
};

// The marks of a text, at most one record per line in the order they were made, kept on
// their lines while the text is edited. A record whose kinds become 0 goes.
class CQRLineMarks {
public:
    enum EOperation { kClear = 0, kSet = 1, kToggle = 2 };

    const std::vector<CQRLineMark>& Marks() const { return m_marks; }
    // The kinds of the line's record, 0 without one.
    uint8_t Get(int line) const;
    // Clears, sets or toggles kinds on the line whose first character is lineStart; a
    // toggle on a line without a record sets them.
    void Set(int line, int lineStart, uint8_t kinds, EOperation operation);
    // Clears the kinds in every record; answers whether a record changed.
    bool Remove(uint8_t kinds);
    // After the text changed over [start, end) (removed, or inserted): records whose line
    // start was deleted go, the others move with their lines, and records that came to
    // share a line merge into the first. The text is the one after the change.
    void TextChanged(const CQRRichText& text, bool removed, int start, int end);

private:
    std::vector<CQRLineMark> m_marks;
};
