/*
 * Orders and searches the entries of a completion list, and works out where the list and its tip
 * go on screen. The functions keep no state; PlaceList's tipY and tipAbove follow the same
 * convention as LayoutTip's y and above. Only ASCII letters are compared without regard to case.
 */
#include "shell/editor/auto_complete.h"

#include <algorithm>

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

bool ListItemLess(const CQRListItem& a, const CQRListItem& b, bool groupByColor) {
    if (groupByColor && a.ColorSelector() != b.ColorSelector()) return a.ColorSelector() < b.ColorSelector();
    // Texts that differ only in case are equivalent, and a prefix sorts before the longer text.
    return std::lexicographical_compare(a.m_strText.begin(), a.m_strText.end(), b.m_strText.begin(), b.m_strText.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

int ListRows(int entries) {
    return std::min(entries, kMaxListRows);
}

int ListHeight(int entries, int itemHeight) {
    return ListRows(entries) * itemHeight + 2;
}

SListPlacement PlaceList(QPoint anchor, int lineHeight, int listHeight, int screenHeight) {
    SListPlacement placement;
    // With lines of 16 and a list of 200 on a screen of 400, an anchor at y 100 puts the list
    // below at 117; at y 300 it goes above, at 99.
    if (anchor.y() + lineHeight + listHeight + 1 < screenHeight) {
        placement.list = QPoint(anchor.x(), anchor.y() + lineHeight + 1);
        placement.tipY = anchor.y() - 1;
        placement.tipAbove = true;
    } else {
        placement.list = QPoint(anchor.x(), anchor.y() - listHeight - 1);
        placement.tipY = anchor.y() + lineHeight + 1;
        placement.tipAbove = false;
    }
    return placement;
}

std::string GetTypedWord(std::string_view text, int anchor, int caret) {
    if (anchor < 0 || anchor > static_cast<int>(text.size())) return {};
    int end = anchor;
    // A caret before the anchor gives an empty word; one past the end is cut to the text's length.
    const int limit = std::min(caret, static_cast<int>(text.size()));
    while (end < limit && IsWordChar(text[static_cast<size_t>(end)])) ++end;
    return std::string(text.substr(static_cast<size_t>(anchor), static_cast<size_t>(end - anchor)));
}

int FindListItem(const std::vector<std::string>& entries, std::string_view text) {
    if (text.empty()) return -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        // std::equal reads text.size() characters of the entry, so shorter entries must be skipped
        // first.
        if (entry.size() < text.size()) continue;
        if (std::equal(text.begin(), text.end(), entry.begin(), [](char a, char b) { return Lower(a) == Lower(b); }))
            return static_cast<int>(i);
    }
    return -1;
}

QRect LayoutTip(QSize textSize, int x, int y, bool& above, int ownerRight, int screenBottom) {
    const int width = textSize.width() + 7;
    const int height = textSize.height() + 4;
    x = std::min(x, ownerRight - width);
    // Only ever switches to above; y is then the tip's bottom edge, otherwise its top.
    if (y + height >= screenBottom) above = true;
    return QRect(x, above ? y - height : y, width, height);
}
