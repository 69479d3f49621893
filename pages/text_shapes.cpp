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
#include <cstring>
#include <functional>

CTextShapes::~CTextShapes() {
    if (QCoreApplication::instance()) return;
    for (auto& [key, entry] : m_entries) static_cast<void>(entry.layout.release());
    for (auto& made : m_madeFonts) static_cast<void>(made.release());
    for (auto& boxes : m_glyphBoxes) static_cast<void>(boxes.release());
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
