#include "pages/text_shapes.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPaintEngine>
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
    for (SRecentRun& recent : m_recent) recent.key.clear();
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

void CTextShapes::Probe(const QFont& font, std::string_view utf8) {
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
    m_probeHash = std::hash<std::string>()(m_probe);
}

CTextShapes::SEntry* CTextShapes::Kept(const QFont& font, std::string_view utf8) {
    Probe(font, utf8);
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
    size_t mark = m_probeHash;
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
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        AddGlyphInk(run.rawFont(), glyphs.data(), positions.data(), std::min(glyphs.size(), positions.size()), ink);
    }
    return WidenedInk(ink.translated(0, -ascent), font);
}

void CTextShapes::AddGlyphInk(const QRawFont& raw, const quint32* glyphs, const QPointF* positions, qsizetype count,
                              QRectF& ink) {
    auto boxes = std::find_if(m_glyphBoxes.begin(), m_glyphBoxes.end(),
                              [&](const std::unique_ptr<SGlyphBoxes>& known) { return known->font == raw; });
    if (boxes == m_glyphBoxes.end()) {
        if (m_glyphBoxes.size() == kMaxFonts) m_glyphBoxes.clear();
        m_glyphBoxes.push_back(std::make_unique<SGlyphBoxes>(SGlyphBoxes{raw, {}}));
        boxes = m_glyphBoxes.end() - 1;
    }
    for (qsizetype i = 0; i < count; ++i) {
        auto [box, made] = (*boxes)->boxes.try_emplace(glyphs[i]);
        if (made) box->second = raw.pathForGlyph(glyphs[i]).boundingRect();
        if (!box->second.isEmpty()) ink |= box->second.translated(positions[i]);
    }
}

QRect CTextShapes::WidenedInk(const QRectF& ink, const QFont& font) {
    if (ink.isEmpty()) return QRect();
    const int margin = 2 + QFontInfo(font).pixelSize() / 32;
    return ink.toAlignedRect().adjusted(-margin, -margin, margin, margin);
}

void CTextShapes::Draw(QPainter& painter, QPoint baseline, std::string_view utf8, const QRect* clip) {
    if (utf8.empty() || painter.pen().style() == Qt::NoPen) return;
    const QFont& font = painter.font();
    const auto drawPlain = [&](const QString& text) {
        const auto draw = [&] { painter.drawText(baseline, text); };
        if (clip) ClipAndDraw(painter, *clip, draw);
        else draw();
    };
    Probe(font, utf8);
    if (!m_recent.empty() && DrawsRuns(painter)) {
        SRecentRun& recent = m_recent[m_probeHash % kRecentRuns];
        if (recent.hash == m_probeHash && recent.key == m_probe) {
            // Drawn again as it was last drawn. Its second draw keeps it, as any text's.
            if (!recent.kept) {
                SEntry& kept = Keep();
                kept.glyphs = recent.glyphs;
                kept.positions = recent.positions;
                kept.hasRun = true;
                recent.kept = true;
            }
            ++m_assembledTexts;
            DrawRun(painter, baseline, *m_runFonts[m_fontIndex], recent.glyphs.data(), recent.positions.data(),
                    recent.glyphs.size(), clip, &recent.ink, &recent.inkKnown);
            return;
        }
    }
    SEntry* entry = nullptr;
    if (const auto found = m_entries.find(m_probe); found != m_entries.end()) {
        found->second.round = m_round;
        entry = &found->second;
    }
    if (!entry) {
        if (!MetBefore(EUse::Draw)) {
            // Met for the first time: drawn as drawText draws it, nothing kept.
            m_workedBytes += utf8.size();
            if (DrawAssembled(painter, baseline, utf8, clip, nullptr)) return;
            drawPlain(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
            return;
        }
        entry = &Keep();
    }
    if (entry->hasRun && DrawsRuns(painter)) {
        ++m_assembledTexts;
        DrawRun(painter, baseline, *m_runFonts[m_fontIndex], entry->glyphs.data(), entry->positions.data(),
                entry->glyphs.size(), clip, &entry->ink, &entry->inkKnown);
        return;
    }
    if (!entry->layout && !entry->shapeOnly) {
        if (DrawAssembled(painter, baseline, utf8, clip, entry)) return;
        entry->shapeOnly = true;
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
    else if (shaped.positions[0].x() == 0 && shaped.positions[0].y() == 0 && shaped.glyphs[0] <= 0x7FFFFFFF)
        glyph = static_cast<int32_t>(shaped.glyphs[0]);
    return glyph;
}

// The pen's step from the first character of a pair to the second, as shaping the pair
// gives it in the text's script: after a letter in a text that holds one (all of it is then
// shaped as the letters' script), alone in one that does not. The pair must shape into the
// two characters' own glyphs, on the baseline, the second at the step.
int32_t CTextShapes::Step(SRunFont& run, const QFont& font, int a, int b, bool lettered) {
    if (run.steps.empty()) run.steps.assign(size_t{2} * kRunChars * kRunChars, kUnknownStep);
    int32_t& step = run.steps[(lettered ? size_t{kRunChars} * kRunChars : 0) + static_cast<size_t>(a) * kRunChars +
                              static_cast<size_t>(b)];
    if (step != kUnknownStep) return step;
    const std::string_view numbers = kNumberCharacters;
    if (!run.numbersLearnt[lettered ? 1 : 0] && numbers.find(static_cast<char>(a + 0x20)) != numbers.npos &&
        numbers.find(static_cast<char>(b + 0x20)) != numbers.npos) {
        LearnNumberSteps(run, font, lettered);
        if (step != kUnknownStep) return step;
    }
    step = kRefusedStep;
    const int32_t glyphs[2] = {Glyph(run, font, a), Glyph(run, font, b)};
    if (glyphs[0] == kRefused || glyphs[1] == kRefused) return step;
    const size_t lead = lettered ? 1 : 0; // characters before the pair
    QString text = lettered ? QString(QChar('x')) : QString();
    text += QChar(a + 0x20);
    text += QChar(b + 0x20);
    SShaped shaped;
    if (!ShapeLine(text, font, run.raw, shaped)) return step;
    const size_t drawn = (glyphs[0] != kNoGlyph ? 1 : 0) + (glyphs[1] != kNoGlyph ? 1 : 0);
    if (shaped.glyphs.size() != lead + drawn) return step;
    const double start = lettered ? shaped.cursors[0] : 0.0;
    const double next = shaped.cursors[lead];
    int32_t pairStep = 0;
    if (!ToSixtyFourths(next - start, pairStep)) return step;
    size_t k = lead;
    for (int which = 0; which < 2; ++which) {
        if (glyphs[which] == kNoGlyph) continue;
        const QPointF at = shaped.positions[k];
        if (static_cast<int32_t>(shaped.glyphs[k]) != glyphs[which] || at.y() != 0 ||
            at.x() != (which == 0 ? start : next))
            return step;
        ++k;
    }
    step = pairStep;
    return step;
}

// The steps of every pair of the characters a number is written with, from one shaping of
// all the pairs side by side (after a letter for texts that hold one): a value's digits
// need them all soon, and shaping each pair alone would cost a shaping each. A pair that
// steps otherwise in two places is refused; any glyph other than its character's own, or
// off the baseline, leaves every pair to be learnt alone.
void CTextShapes::LearnNumberSteps(SRunFont& run, const QFont& font, bool lettered) {
    run.numbersLearnt[lettered ? 1 : 0] = true;
    const std::string_view numbers = kNumberCharacters;
    for (char c : numbers)
        if (Glyph(run, font, c - 0x20) < 0) return;
    QString text = lettered ? QString(QChar('x')) : QString();
    for (char a : numbers)
        for (char b : numbers) {
            text += QChar(a);
            text += QChar(b);
        }
    SShaped shaped;
    if (!ShapeLine(text, font, run.raw, shaped) || shaped.glyphs.size() != static_cast<size_t>(text.size())) return;
    const size_t lead = lettered ? 1 : 0;
    std::vector<int32_t> found(size_t{kRunChars} * kRunChars, kUnknownStep);
    for (size_t i = lead; i < shaped.glyphs.size(); ++i) {
        const int c = text[static_cast<qsizetype>(i)].unicode() - 0x20;
        if (static_cast<int32_t>(shaped.glyphs[i]) != run.glyphs[static_cast<size_t>(c)] ||
            shaped.positions[i].y() != 0)
            return;
        if (i + 1 == shaped.glyphs.size()) break;
        int32_t step = 0;
        if (!ToSixtyFourths(shaped.positions[i + 1].x() - shaped.positions[i].x(), step)) return;
        const int next = text[static_cast<qsizetype>(i + 1)].unicode() - 0x20;
        int32_t& pair = found[static_cast<size_t>(c) * kRunChars + static_cast<size_t>(next)];
        pair = pair == kUnknownStep || pair == step ? step : kRefusedStep;
    }
    int32_t* steps = run.steps.data() + (lettered ? size_t{kRunChars} * kRunChars : 0);
    for (size_t k = 0; k < found.size(); ++k)
        if (found[k] != kUnknownStep && steps[k] == kUnknownStep) steps[k] = found[k];
}

bool CTextShapes::DrawsRuns(const QPainter& painter) {
    // Printable ASCII has no right-to-left character: an automatic direction is left to right.
    // The glyphs go where drawText puts them while the painter moves by whole pixels only.
    // Only the raster engine draws a run of glyphs as drawText would; a printer's engine
    // wants the characters.
    const QTransform& move = painter.deviceTransform();
    return painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster &&
           painter.layoutDirection() != Qt::RightToLeft && painter.backgroundMode() == Qt::TransparentMode &&
           move.type() <= QTransform::TxTranslate && move.dx() == std::floor(move.dx()) &&
           move.dy() == std::floor(move.dy());
}

bool CTextShapes::DrawAssembled(QPainter& painter, QPoint baseline, std::string_view utf8, const QRect* clip,
                                SEntry* entry) {
    if (utf8.size() > kMaxRunLength || !DrawsRuns(painter)) return false;
    bool lettered = false;
    for (char c : utf8) {
        if (c < 0x20 || c > 0x7E) return false;
        lettered = lettered || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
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
            const int32_t step = Step(run, font, c, utf8[i + 1] - 0x20, lettered);
            if (step == kRefusedStep) return false;
            x += step;
        }
    }
    ++m_assembledTexts;
    if (entry) {
        entry->glyphs.assign(m_runGlyphs.begin(), m_runGlyphs.begin() + static_cast<std::ptrdiff_t>(count));
        entry->positions.assign(m_runPositions.begin(), m_runPositions.begin() + static_cast<std::ptrdiff_t>(count));
        entry->hasRun = true;
    } else {
        RememberRun(count);
    }
    DrawRun(painter, baseline, run, m_runGlyphs.data(), m_runPositions.data(), count, clip,
            entry ? &entry->ink : nullptr, entry ? &entry->inkKnown : nullptr);
    return true;
}

void CTextShapes::DrawRun(QPainter& painter, QPoint baseline, const SRunFont& run, const quint32* glyphs,
                          const QPointF* positions, size_t count, const QRect* clip, QRect* ink, bool* inkKnown) {
    if (count == 0) return;
    m_run.setRawFont(run.raw);
    m_run.setRawData(glyphs, positions, static_cast<int>(count));
    const auto draw = [&] { painter.drawGlyphRun(QPointF(baseline), m_run); };
    if (clip && ink && !*inkKnown) {
        QRectF box;
        AddGlyphInk(run.raw, glyphs, positions, static_cast<qsizetype>(count), box);
        *ink = WidenedInk(box, painter.font());
        *inkKnown = true;
    }
    // A kept text is cut only where its pixels reach beyond the rectangle.
    if (clip && (!ink || ink->isEmpty() || !clip->contains(ink->translated(baseline))))
        ClipAndDraw(painter, *clip, draw);
    else
        draw();
}

void CTextShapes::RememberRun(size_t count) {
    if (m_recent.empty()) m_recent.resize(kRecentRuns);
    SRecentRun& recent = m_recent[m_probeHash % kRecentRuns];
    recent.key.assign(m_probe);
    recent.hash = m_probeHash;
    recent.kept = false;
    recent.ink = QRect();
    recent.inkKnown = false;
    recent.glyphs.assign(m_runGlyphs.begin(), m_runGlyphs.begin() + static_cast<std::ptrdiff_t>(count));
    recent.positions.assign(m_runPositions.begin(), m_runPositions.begin() + static_cast<std::ptrdiff_t>(count));
}
