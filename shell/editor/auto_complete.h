#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>
#include <string>
#include <string_view>
#include <vector>

// One entry of the completion list: its text and flags (bits 0-13 the image, bits 14-15
// the colour selector: 0 the default text colour, 1 to 3 the list's item colours).
struct CQRListItem {
    static constexpr int kImageMask = 0x3FFF;
    static constexpr int kColorShift = 14;

    std::string m_strText;
    int m_nFlags = 0;

    int Image() const { return m_nFlags & kImageMask; }
    int ColorSelector() const { return (m_nFlags >> kColorShift) & 3; }
};

// The list's order: with group by colour the smaller colour selector first; then (and
// otherwise) the texts without regard to letter case. Answers a < b.
bool ListItemLess(const CQRListItem& a, const CQRListItem& b, bool groupByColor);

// The rows a list of that many entries shows (at most 20) and its height in pixels.
constexpr int kMaxListRows = 20;
constexpr int kListWidth = 300;
int ListRows(int entries);
int ListHeight(int entries, int itemHeight);

// Where the list and the tip go for the anchor character at a screen point: below the
// line with the tip above it while the list fits above the screen's bottom, else above the
// line with the tip below.
struct SListPlacement {
    QPoint list;
    int tipY = 0;
    bool tipAbove = false;
};
SListPlacement PlaceList(QPoint anchor, int lineHeight, int listHeight, int screenHeight);

// The word typed from the anchor: up to the first byte that is no letter, digit or "_",
// never past the caret.
std::string GetTypedWord(std::string_view text, int anchor, int caret);

// The first entry that begins with the text, without regard to letter case; -1 for an
// empty text or none.
int FindListItem(const std::vector<std::string>& entries, std::string_view text);

// The tip window's rectangle (screen) for a text of that measured size: 7 pixels wider and
// 4 higher than the text, moved left so it does not pass the owner's right edge, and above
// y when asked or when its bottom would reach the screen's bottom (which then sets above).
QRect LayoutTip(QSize textSize, int x, int y, bool& above, int ownerRight, int screenBottom);
