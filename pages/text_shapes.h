#pragma once
// Texts measured and laid out once per font and kept for the thread that drew them: a
// page redrawn with the same texts (a table's rows, a tree's items, labels) measures and
// shapes nothing again, so the warm draw allocates nothing for them. A text is kept from
// the second time it is drawn (or measured): a live value shows a text it never shows
// again, and keeping each would only grow the heap until the cache is full. Such a text
// is drawn as drawText draws it and remembered by a hash alone, in a table of fixed size;
// a text measured and then drawn in one draw is measured once. A value that shows one text
// a few times and then another is kept a while: once as many texts were kept since as
// were kept before (at least kSweepAfter), those not used meanwhile go, so the cache stays
// near what the pages show. It holds a bounded number of texts and starts again empty when
// it is full. The fonts the drawing contexts select are kept the same way.
#include <QFont>
#include <QFontMetrics>
#include <QPoint>
#include <QRawFont>
#include <QRect>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pages/dc_qt.h"

class QPainter;
class QTextLayout;

class CTextShapes {
public:
    CTextShapes() = default;
    // The application's thread empties its cache as the application ends, while the font
    // engines its layouts refer to are still there. Any other thread that ends after the
    // application leaves its layouts: those engines went with it.
    ~CTextShapes();
    CTextShapes(const CTextShapes&) = delete;
    CTextShapes& operator=(const CTextShapes&) = delete;

    // The calling thread's cache.
    static CTextShapes& OfThread();

    // metrics.horizontalAdvance of the text (UTF-8); `font` is the font of the metrics.
    int Width(const QFont& font, const QFontMetrics& metrics, std::string_view utf8);
    // What painter.drawText(baseline, text) draws, in the painter's font and pen; with a
    // clip, what it draws with that rectangle intersected with the painter's clip (device
    // pixels, the painter untransformed), which is set only when the text's pixels reach
    // beyond it.
    void Draw(QPainter& painter, QPoint baseline, std::string_view utf8, const QRect* clip = nullptr);
    // A logical font as Qt holds it, with its metrics and measures.
    struct SMadeFont {
        SLogFont key;
        QFont font;
        QFontMetrics metrics{QFont()};
        SFontMeasure measure;
    };
    // The font a description makes, made once while it stays among the last fonts made:
    // a context made for each repaint or page image finds the fonts it selects made. The
    // answer holds until the next call.
    const SMadeFont& MadeFont(const SLogFont& logFont);
    // Forgets every text and font.
    void Clear();
    // Bytes this cache has measured or shaped so far: the work its texts cost.
    size_t WorkedBytes() const { return m_workedBytes; }
    // The texts it keeps measured or shaped.
    size_t KeptTexts() const { return m_entries.size(); }

private:
    struct SEntry {
        int width = -1;
        std::unique_ptr<QTextLayout> layout;
        double ascent = 0;
        // Every pixel the drawn text may touch, from its baseline's start, found at the
        // first clipped draw; empty when the outlines do not tell.
        QRect ink;
        bool inkKnown = false;
        uint32_t round = 0; // the sweep round of its last use
    };
    // What a text is used for: each use keeps it from its own second time.
    enum class EUse : uint8_t { Measure, Draw };
    // The kept entry of the text in the font, or null; the key is left in m_probe.
    SEntry* Kept(const QFont& font, std::string_view utf8);
    // Forgets the texts and the fonts they were keyed by.
    void ForgetTexts();
    // A new entry for the key in m_probe.
    SEntry& Keep();
    // Whether the key in m_probe was met before in the use; remembers it.
    bool MetBefore(EUse use);
    // Every pixel a text shaped on one line may paint, from its baseline's start.
    QRect InkOf(const QTextLayout& layout, const QFont& font, double ascent);

    // The box of each glyph's outline, by the font (at its size) that draws it: a value
    // shaped anew at every change finds its digits' boxes known.
    struct SGlyphBoxes {
        QRawFont font;
        std::unordered_map<quint32, QRectF> boxes;
    };

    static constexpr size_t kMaxTexts = 4096;
    static constexpr size_t kSweepAfter = 256;
    uint32_t m_round = 0;
    size_t m_keptThisRound = 0;
    size_t m_keptBefore = 0; // what the last sweep left
    static constexpr size_t kMaxFonts = 64;
    std::vector<QFont> m_fonts; // a text's key ends with its font's index here
    std::vector<std::unique_ptr<SMadeFont>> m_madeFonts;
    std::vector<std::unique_ptr<SGlyphBoxes>> m_glyphBoxes;
    std::unordered_map<std::string, SEntry> m_entries;
    std::string m_probe; // the key being looked up, its storage kept
    // Hashes of the keys met once, one per slot (a later key may take an earlier one's
    // slot: that text is then kept a draw later). Made at the first such text.
    static constexpr size_t kMetSlots = 4096;
    std::vector<size_t> m_met;
    // The widths of the last texts measured once, by key: a draw that measures a text
    // twice (to place it, then to fill behind it) measures it once.
    struct SMeasured {
        std::string key;
        int width = -1;
    };
    static constexpr size_t kMeasuredSlots = 8;
    SMeasured m_measured[kMeasuredSlots];
    size_t m_nextMeasured = 0;
    size_t m_workedBytes = 0;
};
