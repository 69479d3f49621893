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
//
// A text drawn as a glyph run keeps its run once kept. The runs of the last texts met once
// are kept in a few slots by their key's hash: a text drawn again unchanged (a value that
// did not move since the last refresh), in the same font, draws its run as it was without
// being looked up or assembled again.
//
// A text met for the first time that holds only printable ASCII (a value with its caption
// and units) is not shaped either when the font allows: it is drawn as a run of glyphs put
// where shaping puts them, from each character's glyph and from the step between each pair
// of neighbours, both learnt once per font by shaping that character or pair (alone, or
// after a letter for a text that holds one, as the letters' script then shapes all of it).
// Kerning between neighbours is thus kept; a pair that shapes into anything other than its
// two characters' glyphs on one baseline, a glyph of another font, or a font with
// decorations or extra spacing, leaves the text to drawText. A kept text is drawn the same
// way, and shaped once and kept as a layout only when it cannot be.
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPoint>
#include <QRawFont>
#include <QRect>
#include <array>
#include <climits>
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
    // Texts it drew as runs of learnt glyphs, without shaping them.
    size_t AssembledTexts() const { return m_assembledTexts; }

private:
    struct SEntry {
        int width = -1;
        std::unique_ptr<QTextLayout> layout;
        double ascent = 0;
        // Every pixel the drawn text may touch, from its baseline's start, found at the
        // first clipped draw; empty when the outlines do not tell.
        QRect ink;
        bool inkKnown = false;
        // Not drawn as a glyph run (see DrawAssembled): shaped and kept as a layout.
        bool shapeOnly = false;
        // Drawn as a glyph run: the run, kept from its first assembly.
        bool hasRun = false;
        std::vector<quint32> glyphs;
        std::vector<QPointF> positions;
        uint32_t round = 0; // the sweep round of its last use
    };
    // What a text is used for: each use keeps it from its own second time.
    enum class EUse : uint8_t { Measure, Draw };
    // Puts the key of the text in the font into m_probe, with its hash, and the font's
    // index into m_fontIndex.
    void Probe(const QFont& font, std::string_view utf8);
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
    // Adds the outlines' boxes of the glyphs at their positions to the ink.
    void AddGlyphInk(const QRawFont& raw, const quint32* glyphs, const QPointF* positions, qsizetype count,
                     QRectF& ink);
    // The ink widened by a margin for what rendering adds (hinting, emboldening).
    static QRect WidenedInk(const QRectF& ink, const QFont& font);

    // What one font's texts of printable ASCII are assembled from: each character's glyph
    // and each pair's step (1/64 pixel), learnt when first needed.
    static constexpr int kRunChars = 0x7F - 0x20;
    static constexpr int32_t kUnknown = -1, kRefused = -2, kNoGlyph = -3; // glyphs
    static constexpr int32_t kUnknownStep = INT32_MIN, kRefusedStep = INT32_MIN + 1;
    struct SRunFont {
        QRawFont raw;      // the font's first engine: what drawText draws the characters with
        bool plain = false; // no decoration or spacing of its own
        std::array<int32_t, kRunChars> glyphs;
        std::vector<int32_t> steps; // kRunChars x kRunChars, for texts without a letter, then with one
        bool numbersLearnt[2] = {false, false}; // LearnNumberSteps, without a letter and with one
    };
    // The run font of the font at m_fontIndex (the last one Kept looked up).
    SRunFont& RunFont(const QFont& font);
    int32_t Glyph(SRunFont& run, const QFont& font, int c);
    int32_t Step(SRunFont& run, const QFont& font, int a, int b, bool lettered);
    // The characters numbers are written with, whose pairs are learnt together.
    static constexpr const char* kNumberCharacters = "0123456789.,+-:% ";
    void LearnNumberSteps(SRunFont& run, const QFont& font, bool lettered);
    // Draws the text as a glyph run when the font and every pair allow; false otherwise
    // (nothing drawn). A kept text's entry keeps the run, and its ink for clipped draws; a
    // text met once leaves its run in the recent runs.
    bool DrawAssembled(QPainter& painter, QPoint baseline, std::string_view utf8, const QRect* clip, SEntry* entry);
    // Whether the painter draws a run of glyphs as drawText draws the characters.
    static bool DrawsRuns(const QPainter& painter);
    // Draws `count` glyphs of the run font at their positions from the baseline. With a
    // clip, the run is cut to it unless its ink lies inside: the ink of a kept text
    // (`ink` given) is found at its first clipped draw, a text met once is always cut.
    void DrawRun(QPainter& painter, QPoint baseline, const SRunFont& run, const quint32* glyphs,
                 const QPointF* positions, size_t count, const QRect* clip, QRect* ink, bool* inkKnown);

    // A text met once and drawn as a run: its key, glyphs and positions (their storage kept).
    struct SRecentRun {
        std::string key; // empty: none
        size_t hash = 0;
        bool kept = false; // an entry was made for it at its second draw
        QRect ink;
        bool inkKnown = false;
        std::vector<quint32> glyphs;
        std::vector<QPointF> positions;
    };
    // Keeps the run just drawn (in m_runGlyphs and m_runPositions) for the key in m_probe.
    void RememberRun(size_t count);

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
    size_t m_fontIndex = 0;
    std::vector<std::unique_ptr<SRunFont>> m_runFonts; // by the index in m_fonts
    // The run being drawn, its storage kept.
    static constexpr size_t kMaxRunLength = 128;
    QGlyphRun m_run;
    std::array<quint32, kMaxRunLength> m_runGlyphs;
    std::array<QPointF, kMaxRunLength> m_runPositions;
    size_t m_assembledTexts = 0;
    std::vector<std::unique_ptr<SMadeFont>> m_madeFonts;
    std::vector<std::unique_ptr<SGlyphBoxes>> m_glyphBoxes;
    std::unordered_map<std::string, SEntry> m_entries;
    std::string m_probe; // the key being looked up, its storage kept
    size_t m_probeHash = 0;
    static constexpr size_t kRecentRuns = 16;
    std::vector<SRecentRun> m_recent; // by the key's hash; made at the first run drawn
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
