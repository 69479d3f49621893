#include "pages/text_shapes.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

CTextShapes::~CTextShapes() {
    if (QCoreApplication::instance()) return;
    for (auto& [key, entry] : m_entries) static_cast<void>(entry.layout.release());
    for (auto& made : m_madeFonts) static_cast<void>(made.release());
    for (auto& boxes : m_glyphBoxes) static_cast<void>(boxes.release());
    for (auto& run : m_runFonts) static_cast<void>(run.release());
}

namespace {

void ClearApplicationThreadShapes() {
    CTextShapes::OfThread().Clear();
}

} // namespace

CTextShapes& CTextShapes::OfThread() {
    thread_local CTextShapes shapes;
    // Once per application, on its own thread: the cache is emptied as it ends.
    thread_local const QCoreApplication* watched = nullptr;
    const QCoreApplication* application = QCoreApplication::instance();
    if (application != watched) {
        watched = application;
        if (application && application->thread() == QThread::currentThread()) qAddPostRoutine(&ClearApplicationThreadShapes);
    }
    return shapes;
}

void CTextShapes::Clear() {
    ForgetTexts();
    m_madeFonts.clear();
    m_glyphBoxes.clear();
}

void CTextShapes::ForgetTexts() {
    m_entries.clear();
    m_keptThisRound = m_keptBefore = 0;
    m_fonts.clear();
    m_runFonts.clear();
    std::fill(m_met.begin(), m_met.end(), 0);
    for (SMeasured& measured : m_measured) measured.width = -1;
}

const CTextShapes::SMadeFont& CTextShapes::MadeFont(const SLogFont& logFont) {
    for (const auto& made : m_madeFonts)
        if (std::memcmp(&made->key, &logFont, sizeof logFont) == 0) return *made;
    if (m_madeFonts.size() == kMaxFonts) m_madeFonts.clear();
    auto made = std::make_unique<SMadeFont>();
    made->key = logFont;
    made->font = KvToQFont(logFont);
    made->metrics = QFontMetrics(made->font);
    made->measure = KvMeasureFont(made->metrics);
    m_madeFonts.push_back(std::move(made));
    return *m_madeFonts.back();
}

CTextShapes::SEntry* CTextShapes::Kept(const QFont& font, std::string_view utf8) {
    size_t index = 0;
    while (index < m_fonts.size() && !(m_fonts[index].isCopyOf(font) || m_fonts[index] == font)) ++index;
    if (index == m_fonts.size()) {
        if (m_fonts.size() == kMaxFonts) {
            // The indices name other fonts from here on: what was keyed by them goes.
            ForgetTexts();
            index = 0;
        }
        m_fonts.push_back(font);
    }
    m_fontIndex = index;
    m_probe.assign(utf8);
    m_probe.append(reinterpret_cast<const char*>(&index), sizeof index);
    const auto found = m_entries.find(m_probe);
    if (found == m_entries.end()) return nullptr;
    found->second.round = m_round;
    return &found->second;
}

CTextShapes::SEntry& CTextShapes::Keep() {
    if (m_entries.size() >= kMaxTexts) {
        m_entries.clear();
        m_keptThisRound = m_keptBefore = 0;
    } else if (m_keptThisRound >= std::max(kSweepAfter, m_keptBefore)) {
        std::erase_if(m_entries, [this](const auto& item) { return item.second.round != m_round; });
        ++m_round;
        m_keptThisRound = 0;
        m_keptBefore = m_entries.size();
    }
    ++m_keptThisRound;
    SEntry& entry = m_entries[m_probe];
    entry.round = m_round;
    return entry;
}

bool CTextShapes::MetBefore(EUse use) {
    if (m_met.empty()) m_met.assign(kMetSlots, 0);
    // Each use has its own mark; 0 marks an empty slot.
    size_t mark = std::hash<std::string>()(m_probe);
    if (use == EUse::Draw) mark = ~mark;
    if (mark == 0) mark = 1;
    size_t& slot = m_met[mark % kMetSlots];
    if (slot == mark) return true;
    slot = mark;
    return false;
}

int CTextShapes::Width(const QFont& font, const QFontMetrics& metrics, std::string_view utf8) {
    const auto measure = [&] {
        m_workedBytes += utf8.size();
        return metrics.horizontalAdvance(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    };
    SEntry* entry = Kept(font, utf8);
    if (!entry) {
        for (const SMeasured& measured : m_measured)
            if (measured.width >= 0 && measured.key == m_probe) return measured.width;
        if (!MetBefore(EUse::Measure)) {
            SMeasured& measured = m_measured[m_nextMeasured++ % kMeasuredSlots];
            measured.key.assign(m_probe);
            measured.width = measure();
            return measured.width;
        }
        entry = &Keep();
    }
    if (entry->width < 0) entry->width = measure();
    return entry->width;
}

namespace {

void ClipAndDraw(QPainter& painter, const QRect& clip, const auto& draw) {
    painter.save();
    painter.setClipRect(clip, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    draw();
    painter.restore();
}

} // namespace

// The glyphs' outlines, widened by a margin for what rendering adds (hinting, emboldening).
// Empty when the outlines do not tell: a line drawn underlined, struck out or overlined.
QRect CTextShapes::InkOf(const QTextLayout& layout, const QFont& font, double ascent) {
    if (font.underline() || font.strikeOut() || font.overline()) return QRect();
    QRectF ink;
    for (const QGlyphRun& run : layout.lineAt(0).glyphRuns()) {
        const QRawFont raw = run.rawFont();
        auto boxes = std::find_if(m_glyphBoxes.begin(), m_glyphBoxes.end(),
                                  [&](const std::unique_ptr<SGlyphBoxes>& known) { return known->font == raw; });
        if (boxes == m_glyphBoxes.end()) {
            if (m_glyphBoxes.size() == kMaxFonts) m_glyphBoxes.clear();
            m_glyphBoxes.push_back(std::make_unique<SGlyphBoxes>(SGlyphBoxes{raw, {}}));
            boxes = m_glyphBoxes.end() - 1;
        }
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            auto [box, made] = (*boxes)->boxes.try_emplace(glyphs[i]);
            if (made) box->second = raw.pathForGlyph(glyphs[i]).boundingRect();
            if (!box->second.isEmpty()) ink |= box->second.translated(positions[i]);
        }
    }
    if (ink.isEmpty()) return QRect();
    const int margin = 2 + QFontInfo(font).pixelSize() / 32;
    return ink.translated(0, -ascent).toAlignedRect().adjusted(-margin, -margin, margin, margin);
}

void CTextShapes::Draw(QPainter& painter, QPoint baseline, std::string_view utf8, const QRect* clip) {
    if (utf8.empty() || painter.pen().style() == Qt::NoPen) return;
    const QFont& font = painter.font();
    const auto drawPlain = [&](const QString& text) {
        const auto draw = [&] { painter.drawText(baseline, text); };
        if (clip) ClipAndDraw(painter, *clip, draw);
        else draw();
    };
    SEntry* entry = Kept(font, utf8);
    if (!entry) {
        if (!MetBefore(EUse::Draw)) {
            // Met for the first time: drawn as drawText draws it, nothing kept.
            m_workedBytes += utf8.size();
            if (DrawAssembled(painter, baseline, utf8, clip)) return;
            drawPlain(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
            return;
        }
        entry = &Keep();
    }
    if (!entry->layout) {
        // One line, never broken, shaped as drawText shapes a text at a point.
        m_workedBytes += utf8.size();
        auto layout = std::make_unique<QTextLayout>(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), font);
        QTextOption option;
        option.setTextDirection(painter.layoutDirection());
        option.setWrapMode(QTextOption::NoWrap);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        if (line.isValid()) line.setPosition(QPointF(0, 0));
        layout->endLayout();
        if (layout->lineCount() != 1) {
            drawPlain(layout->text());
            return;
        }
        entry->ascent = layout->lineAt(0).ascent();
        entry->layout = std::move(layout);
    }
    const auto draw = [&] { entry->layout->lineAt(0).draw(&painter, QPointF(baseline.x(), baseline.y() - entry->ascent)); };
    if (!clip) {
        draw();
        return;
    }
    if (!entry->inkKnown) {
        entry->ink = InkOf(*entry->layout, font, entry->ascent);
        entry->inkKnown = true;
    }
    if (entry->ink.isEmpty() || !clip->contains(entry->ink.translated(baseline))) ClipAndDraw(painter, *clip, draw);
    else draw();
}

namespace {

// The glyphs of a text shaped on one line as drawText shapes it (left to right), with their
// pen positions from the baseline's start; the x of the cursor after each of the first `cursors` characters. False
// when a glyph comes from another font than `raw`.
struct SShaped {
    std::vector<quint32> glyphs;
    std::vector<QPointF> positions;
    std::array<double, 3> cursors{};
};

bool ShapeLine(const QString& text, const QFont& font, const QRawFont& raw, SShaped& shaped) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) return false;
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    if (layout.lineCount() != 1) return false;
    for (const QGlyphRun& run : line.glyphRuns()) {
        if (run.rawFont() != raw) return false;
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (glyphs.size() != positions.size()) return false;
        shaped.glyphs.insert(shaped.glyphs.end(), glyphs.begin(), glyphs.end());
        // From the baseline's start.
        for (const QPointF& at : positions) shaped.positions.push_back(at - QPointF(0, line.ascent()));
    }
    for (size_t i = 0; i < shaped.cursors.size() && static_cast<qsizetype>(i) < text.size(); ++i)
        shaped.cursors[i] = line.cursorToX(static_cast<int>(i + 1));
    return true;
}

// A length in whole 64ths of a pixel, as shaping gives them; false for any other.
bool ToSixtyFourths(double length, int32_t& out) {
    const double scaled = length * 64;
    if (!(std::fabs(scaled) < 1e9) || scaled != std::floor(scaled)) return false;
    out = static_cast<int32_t>(scaled);
    return true;
}

} // namespace

CTextShapes::SRunFont& CTextShapes::RunFont(const QFont& font) {
    if (m_runFonts.size() <= m_fontIndex) m_runFonts.resize(m_fontIndex + 1);
    std::unique_ptr<SRunFont>& run = m_runFonts[m_fontIndex];
    if (!run) {
        run = std::make_unique<SRunFont>();
        run->raw = QRawFont::fromFont(font);
        const bool noSpacing = font.letterSpacing() == 0 ||
                               (font.letterSpacingType() == QFont::PercentageSpacing && font.letterSpacing() == 100);
        run->plain = run->raw.isValid() && !font.underline() && !font.strikeOut() && !font.overline() &&
                     noSpacing && font.wordSpacing() == 0 && font.capitalization() == QFont::MixedCase;
        run->glyphs.fill(kUnknown);
    }
    return *run;
}

// A character's glyph as shaping it alone gives it: kNoGlyph when it makes none.
int32_t CTextShapes::Glyph(SRunFont& run, const QFont& font, int c) {
    int32_t& glyph = run.glyphs[static_cast<size_t>(c)];
    if (glyph != kUnknown) return glyph;
    SShaped shaped;
    glyph = kRefused;
    if (!ShapeLine(QString(QChar(c + 0x20)), font, run.raw, shaped) || shaped.glyphs.size() > 1) return glyph;
    if (shaped.glyphs.empty()) glyph = kNoGlyph;
    else if (shaped.positions[0] == QPointF(0, 0) && shaped.glyphs[0] <= 0x7FFFFFFF)
        glyph = static_cast<int32_t>(shaped.glyphs[0]);
    return glyph;
}

// The pen's step from the first character of a pair to the second, as shaping the pair
// gives it, alone and after a letter (a pair of digits alone is shaped in no script, within
// a caption in the letters'): both must give the two characters' own glyphs, on the
// baseline, at the same step.
int32_t CTextShapes::Step(SRunFont& run, const QFont& font, int a, int b) {
    if (run.steps.empty()) run.steps.assign(size_t{kRunChars} * kRunChars, kUnknownStep);
    int32_t& step = run.steps[static_cast<size_t>(a) * kRunChars + static_cast<size_t>(b)];
    if (step != kUnknownStep) return step;
    step = kRefusedStep;
    const int32_t glyphA = Glyph(run, font, a), glyphB = Glyph(run, font, b);
    if (glyphA == kRefused || glyphB == kRefused) return step;
    const QChar first(a + 0x20), second(b + 0x20);
    int32_t found = kRefusedStep;
    for (const QString& text : {QString(first) + second, QString(QChar('x')) + first + second}) {
        const size_t lead = static_cast<size_t>(text.size()) - 2; // characters before the pair
        SShaped shaped;
        if (!ShapeLine(text, font, run.raw, shaped)) return step;
        // The glyphs of the pair, after the lead's one.
        std::vector<int32_t> expected;
        for (int32_t glyph : {glyphA, glyphB})
            if (glyph != kNoGlyph) expected.push_back(glyph);
        const size_t skip = shaped.glyphs.size() >= expected.size() ? shaped.glyphs.size() - expected.size() : 0;
        if (shaped.glyphs.size() != expected.size() + lead || skip != lead) return step;
        const double start = lead ? shaped.cursors[0] : 0.0;
        const double next = shaped.cursors[lead];
        int32_t pairStep = 0;
        if (!ToSixtyFourths(next - start, pairStep)) return step;
        size_t k = skip;
        for (int which = 0; which < 2; ++which) {
            const int32_t glyph = which == 0 ? glyphA : glyphB;
            if (glyph == kNoGlyph) continue;
            const QPointF at = shaped.positions[k];
            if (static_cast<int32_t>(shaped.glyphs[k]) != glyph || at.y() != 0 || at.x() != (which == 0 ? start : next))
                return step;
            ++k;
        }
        if (found != kRefusedStep && found != pairStep) return step;
        found = pairStep;
    }
    step = found;
    return step;
}

bool CTextShapes::DrawAssembled(QPainter& painter, QPoint baseline, std::string_view utf8, const QRect* clip) {
    // Printable ASCII has no right-to-left character: an automatic direction is left to right.
    if (utf8.size() > kMaxRunLength || painter.layoutDirection() == Qt::RightToLeft ||
        painter.backgroundMode() != Qt::TransparentMode || painter.transform().type() > QTransform::TxTranslate)
        return false;
    for (char c : utf8)
        if (c < 0x20 || c > 0x7E) return false;
    const QFont& font = painter.font();
    SRunFont& run = RunFont(font);
    if (!run.plain) return false;
    size_t count = 0;
    int32_t x = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const int c = utf8[i] - 0x20;
        const int32_t glyph = Glyph(run, font, c);
        if (glyph == kRefused) return false;
        if (glyph != kNoGlyph) {
            m_runGlyphs[count] = static_cast<quint32>(glyph);
            m_runPositions[count] = QPointF(x / 64.0, 0);
            ++count;
        }
        if (i + 1 < utf8.size()) {
            const int32_t step = Step(run, font, c, utf8[i + 1] - 0x20);
            if (step == kRefusedStep) return false;
            x += step;
        }
    }
    ++m_assembledTexts;
    if (count == 0) return true;
    m_run.setRawFont(run.raw);
    m_run.setRawData(m_runGlyphs.data(), m_runPositions.data(), static_cast<int>(count));
    const auto draw = [&] { painter.drawGlyphRun(QPointF(baseline), m_run); };
    if (clip) ClipAndDraw(painter, *clip, draw);
    else draw();
    return true;
}
