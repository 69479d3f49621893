#pragma once
// Texts measured and laid out once per font and kept for the thread that drew them: a
// page redrawn with the same texts (a table's rows, a tree's items, labels) measures and
// shapes nothing again, so the warm draw allocates nothing for them. The cache holds a
// bounded number of texts and starts again empty when it is full. The fonts the drawing
// contexts select are kept the same way.
#include <QFont>
#include <QFontMetrics>
#include <QPoint>
#include <QRawFont>
#include <QRect>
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

private:
    struct SEntry {
        int width = -1;
        std::unique_ptr<QTextLayout> layout;
        double ascent = 0;
        // Every pixel the drawn text may touch, from its baseline's start; empty when not known.
        QRect ink;
    };
    SEntry& Find(const QFont& font, std::string_view utf8);
    // Every pixel a text shaped on one line may paint, from its baseline's start.
    QRect InkOf(const QTextLayout& layout, const QFont& font, double ascent);

    // The box of each glyph's outline, by the font (at its size) that draws it: a value
    // shaped anew at every change finds its digits' boxes known.
    struct SGlyphBoxes {
        QRawFont font;
        std::unordered_map<quint32, QRectF> boxes;
    };

    static constexpr size_t kMaxTexts = 4096;
    static constexpr size_t kMaxFonts = 64;
    std::vector<QFont> m_fonts; // a text's key ends with its font's index here
    std::vector<std::unique_ptr<SMadeFont>> m_madeFonts;
    std::vector<std::unique_ptr<SGlyphBoxes>> m_glyphBoxes;
    std::unordered_map<std::string, SEntry> m_entries;
    std::string m_probe; // the key being looked up, its storage kept
    size_t m_workedBytes = 0;
};
