/*
 * Keeps drawing objects from one paint to the next. Pens and brushes sit in a table per thread: a
 * hash picks a set, a comparison of the real attributes finds the entry, and a miss overwrites the
 * ways of the set in turn. A painted text pairs a finished layout with the key, font and
 * resolution it was made for. Its setters compare these and lay out again on a difference; Draw
 * only places the result, so a setter has to run first.
 */
#include "instruments/controls/paint_cache.h"

#include <QBrush>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace PaintCache {

namespace {

// Four ways in each of 64 sets: the few colours of a page's controls stay found, and a
// miss replaces the way of its set made longest ago.
constexpr size_t kSets = 64;
constexpr size_t kWays = 4;

struct SPenSlot {
    QPen pen;
    bool made = false;
};
struct SBrushSlot {
    QBrush brush;
    // Without this flag a request for black would match an unused slot, since a default QBrush is
    // black but has the style NoBrush.
    bool made = false;
};

struct SCache {
    std::array<SPenSlot, kSets * kWays> pens;
    std::array<uint8_t, kSets> nextPen{};
    std::array<SBrushSlot, kSets * kWays> brushes;
    std::array<uint8_t, kSets> nextBrush{};
};

SCache& Cache() {
    thread_local SCache cache;
    return cache;
}

size_t SetOf(uint64_t key) {
    // The shift leaves the top 6 bits of the product, 0 to 63, which is just the range of 64 sets;
    // a larger kSets would need a smaller shift as well.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 58) % kSets;
}

} // namespace

// The hash only chooses the set, so two keys that clash share its ways but are still told apart
// below. The reference points into the table, where a later miss in the same set can overwrite it:
// hand it to the painter at once rather than keep it.
const QPen& Pen(const QColor& color, double width, Qt::PenCapStyle cap) {
    SCache& cache = Cache();
    uint64_t widthBits = 0;
    std::memcpy(&widthBits, &width, sizeof width);
    const size_t set = SetOf(uint64_t{color.rgba()} ^ widthBits ^ (uint64_t(cap) << 40));
    SPenSlot* ways = &cache.pens[set * kWays];
    for (size_t i = 0; i < kWays; ++i) {
        const QPen& pen = ways[i].pen;
        if (ways[i].made && pen.widthF() == width && pen.capStyle() == cap && pen.color() == color) return pen;
    }
    SPenSlot& slot = ways[cache.nextPen[set]];
    cache.nextPen[set] = static_cast<uint8_t>((cache.nextPen[set] + 1) % kWays);
    slot.pen = QPen(color, width, Qt::SolidLine, cap);
    slot.made = true;
    return slot.pen;
}

const QBrush& Brush(const QColor& color) {
    SCache& cache = Cache();
    const size_t set = SetOf(uint64_t{color.rgba()});
    SBrushSlot* ways = &cache.brushes[set * kWays];
    for (size_t i = 0; i < kWays; ++i)
        if (ways[i].made && ways[i].brush.color() == color) return ways[i].brush;
    SBrushSlot& slot = ways[cache.nextBrush[set]];
    cache.nextBrush[set] = static_cast<uint8_t>((cache.nextBrush[set] + 1) % kWays);
    slot.brush = QBrush(color);
    slot.made = true;
    return slot.brush;
}

} // namespace PaintCache

const QFont& CPixelFont::At(int pixels) {
    // The size starts at -1, so the first call with a real size builds the font. The reference
    // returned is to the member, which a call with another size changes.
    if (pixels != m_pixels) {
        m_font = QFont(QString::fromLatin1(m_family));
        m_font.setPixelSize(pixels);
        m_pixels = pixels;
    }
    return m_font;
}

namespace {
// The text as drawText takes it for one line of a box: carriage returns as spaces, line
// feeds as line separators, tabs as spaces.
QString BoxText(QString text) {
    for (QChar& c : text) {
        // The length stays the same: "A\r\nB" becomes A, a space, a line separator and B, which
        // lays out as two lines.
        if (c == u'\r' || c == u'\t') c = u' ';
        else if (c == u'\n') c = QChar::LineSeparator;
    }
    return text;
}
} // namespace

// These are defaulted here and not in the header because unique_ptr needs the complete QTextLayout
// to delete it.
CPaintedText::CPaintedText() = default;
CPaintedText::~CPaintedText() = default;
CPaintedText::CPaintedText(CPaintedText&&) noexcept = default;
CPaintedText& CPaintedText::operator=(CPaintedText&&) noexcept = default;

bool CPaintedText::Holds(QPainter& painter, const QFont& font, std::string_view key) const {
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 0;
    // Before the first layout nothing matches, so even an empty first text is laid out.
    return m_layout && dpi == m_dpi && std::string_view(m_key) == key && font == m_font;
}

void CPaintedText::Set(QPainter& painter, const QFont& font, std::string_view utf8) {
    if (!Holds(painter, font, utf8))
        Lay(painter, font, utf8, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

void CPaintedText::SetNumber(QPainter& painter, const QFont& font, double value, int precision) {
    // The key is the raw bytes of both arguments, so a repeated NaN still matches and an unchanged
    // number is not formatted again. It may contain zero bytes, hence the explicit length below.
    char key[sizeof value + sizeof precision];
    std::memcpy(key, &value, sizeof value);
    std::memcpy(key + sizeof value, &precision, sizeof precision);
    Set(painter, font, std::string_view(key, sizeof key), [&] { return QString::number(value, 'f', precision); });
}

void CPaintedText::Lay(QPainter& painter, const QFont& font, std::string_view key, const QString& original) {
    m_key.assign(key);
    m_font = font;
    m_dpi = painter.device() ? painter.device()->logicalDpiY() : 0;
    m_empty = original.isEmpty();
    const QString text = BoxText(original);
    const QFontMetricsF metrics(font);
    // The public measures come from the original text in the caller's font, while the layout below
    // uses the replaced characters and the resolved font.
    m_advance = metrics.horizontalAdvance(original);
    m_lineHeight = metrics.height();
    // drawText lays out in the painter's copy of the font, resolved for its device.
    const QFont previous = painter.font();
    painter.setFont(font);
    const QFont resolved = painter.font();
    painter.setFont(previous);
    m_layout = std::make_unique<QTextLayout>(text, resolved);
    QTextOption option;
    option.setTextDirection(painter.layoutDirection());
    option.setAlignment(Qt::AlignLeft);
    m_layout->setTextOption(option);
    // Without this, QTextLayout drops most of its shaping results at endLayout() and would have to
    // redo them for each draw.
    m_layout->setCacheEnabled(true);
    // Lines on whole pixels, each after the leading, as drawText places them.
    const double leading = QFontMetricsF(resolved).leading();
    m_width = 0;
    m_height = -leading;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        // A width this large prevents wrapping, so only line separators start a new line.
        line.setLineWidth(0x01000000);
        m_height = std::ceil(m_height + leading);
        line.setPosition(QPointF(0.0, m_height));
        m_height += line.ascent() + line.descent();
        m_width = std::max(m_width, line.naturalTextWidth());
    }
    m_layout->endLayout();
}

void CPaintedText::Draw(QPainter& painter, const QRectF& r, int flags) const {
    if (!m_layout || m_empty || painter.pen().style() == Qt::NoPen) return;
    if (m_layout->lineCount() != 1) {
        // Several lines stop where the box is full: drawText itself, seldom.
        painter.setFont(m_font);
        painter.drawText(r, flags, m_layout->text());
        return;
    }
    double yoff = 0;
    if (flags & Qt::AlignBottom) yoff = r.height() - m_height;
    else if (flags & Qt::AlignVCenter) yoff = (r.height() - m_height) / 2;
    double xoff = 0;
    if (flags & Qt::AlignRight) xoff = r.width() - m_width;
    else if (flags & Qt::AlignHCenter) xoff = (r.width() - m_width) / 2;
    // Saving the painter's state is kept for text that overflows its box. A text 14 high centred
    // in a box of 10 gets yoff -2, sticks out above and below, and is clipped unless the flags
    // forbid it.
    const bool clip = !(flags & Qt::TextDontClip) && !r.contains(QRectF(r.x() + xoff, r.y() + yoff, m_width, m_height));
    if (clip) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    const QTextLine line = m_layout->lineAt(0);
    const double advance = line.horizontalAdvance();
    // m_width served the clip test only; the position is worked out afresh from the line's
    // advance.
    xoff = 0;
    if (flags & Qt::AlignRight) xoff = r.width() - advance;
    else if (flags & Qt::AlignHCenter) xoff = (r.width() - advance) / 2;
    line.draw(&painter, QPointF(r.x() + xoff, r.y() + yoff));
    if (clip) painter.restore();
}
