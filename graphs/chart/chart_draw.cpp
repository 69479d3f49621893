// The chart's lay-out and drawing: titles, legend, rows of chart axes with their left and
// right Y scales, the X axis, grids, the subsets in their plotting methods, bound lines
// and annotations, and the hot spots of what it drew. Curves are polylines and polygons
// (circles too), so a PDF page keeps them as vectors.
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QRegion>
#include <QTextLayout>
#include <QTime>
#include <QTransform>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <thread>

#include "graphs/chart/chart_impl.h"

namespace kvchart {

double SScale::ToValue(double p) const {
    double t = p1 == p0 ? 0.0 : (p - p0) / (p1 - p0);
    if (inverted) t = 1.0 - t;
    if (log) return std::pow(10.0, std::log10(lo) + t * (std::log10(hi) - std::log10(lo)));
    return lo + t * (hi - lo);
}

namespace {

QColor Col(double c) {
    auto v = static_cast<uint32_t>(static_cast<int64_t>(c));
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

constexpr uint32_t kPalette[] = {0x0000C8, 0xC80000, 0x00A000, 0xC000C0, 0x00A0C8, 0x808000,
                                 0x404040, 0x0060FF, 0xFF6060, 0x60C060, 0x8000FF, 0x008080};

constexpr double kDay = 86400.0;

// Candidate spacings of date-and-time ticks, in seconds.
constexpr double kTimeSteps[] = {1,      2,      5,       10,      15,      30,       60,      120,   300,
                                 600,    900,    1800,    3600,    7200,    10800,    21600,   43200, 86400,
                                 172800, 604800, 1209600, 2592000, 7776000, 15552000, 31536000};

// A spacing of 1, 2 or 5 times a power of ten (only powers of ten when decadesOnly) that
// gives about count steps over the span.
double NiceStep(double span, double count, bool decadesOnly = false) {
    if (!(span > 0) || !(count > 0)) return 1.0;
    double raw = span / count;
    double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double f = raw / mag;
    double nice = f <= 1 ? 1 : decadesOnly ? 10 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
    return nice * mag;
}

// Range repairs: equal ends widen, reversed ends swap, unusable ends give 0 to 1.
void Repair(double& lo, double& hi, bool log) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || std::fabs(lo) > 9e20 || std::fabs(hi) > 9e20) {
        lo = 0;
        hi = 1;
    }
    if (lo > hi) std::swap(lo, hi);
    if (lo == hi) {
        double d = lo == 0 ? 0.5 : std::fabs(lo) * 0.05;
        lo -= d;
        hi += d;
    }
    if (log) {
        if (hi <= 0) {
            lo = 1;
            hi = 10;
        } else if (lo <= 0) {
            lo = hi / 1000;
        }
    }
}

// A printf format with exactly one floating conversion, or none.
bool ValidNumberFormat(const std::string& f) {
    int conversions = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < f.size() && std::strchr("-+ #0", f[j]))
            ++j;
        while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])))
            ++j;
        if (j < f.size() && f[j] == '.') {
            ++j;
            while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])))
                ++j;
        }
        if (j >= f.size() || !std::strchr("fFeEgG", f[j]) || j - i > 8) return false;
        ++conversions;
        i = j;
    }
    return conversions == 1 && f.size() < 64;
}

QString FormatNumber(double v, double step, const std::string& format, int maxDecimals) {
    char buf[128];
    if (!format.empty() && ValidNumberFormat(format)) {
        std::snprintf(buf, sizeof buf, format.c_str(), v);
        return QString::fromUtf8(buf);
    }
    if (std::fabs(v) < step * 1e-9) v = 0;
    double a = std::fabs(v);
    if (a != 0 && (a >= 1e7 || a < 1e-5)) {
        std::snprintf(buf, sizeof buf, "%g", v);
        return QString::fromUtf8(buf);
    }
    int decimals = step > 0 ? std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9))) : 0;
    decimals = std::min(decimals, maxDecimals);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return QString::fromUtf8(buf);
}

// A text with a blank after every character (as labels for a vertical stack come) read
// as the word it spells; other texts unchanged.
QString Unspaced(const QString& text) {
    if (text.size() < 2 || text.size() % 2 != 0) return text;
    QString word;
    for (qsizetype k = 0; k < text.size(); k += 2) {
        if (text[k + 1] != QLatin1Char(' ')) return text;
        word += text[k];
    }
    return word;
}

// A chart date's local date, and the milliseconds since its local midnight.
struct SChartDay {
    QDate date;
    qint64 ms = 0;
    explicit SChartDay(double days) {
        days = std::clamp(std::isfinite(days) ? days : 0.0, -600000.0, 3000000.0); // years 257 to 10113
        const double whole = std::floor(days);
        ms = static_cast<qint64>(std::llround((days - whole) * kDay * 1000.0));
        date = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole));
    }
};

// The local date and time through the C library's localtime_r, which reads the zone once
// (QDateTime's local time looks it up again on every conversion): false where the offset
// from UTC changes within a day of the date's midnight, or outside the years in which
// QDateTime's local time is the C library's.
bool FastLocalDateTime(const SChartDay& day, QDate& date, QTime& time) {
    if (day.date.year() < 1971 || day.date.year() > 2036) return false;
    std::tm fields{};
    const auto offsetAt = [&fields](qint64 instant) {
        const auto t = static_cast<time_t>(instant);
        return localtime_r(&t, &fields) ? static_cast<qint64>(fields.tm_gmtoff) : qint64{-1000000};
    };
    // The midnight's wall-clock seconds, and the one offset of the days around it.
    const qint64 wall = QDate(1970, 1, 1).daysTo(day.date) * 86400;
    const qint64 offset = offsetAt(wall - 86400);
    if (offsetAt(wall + 86400) != offset) return false;
    const qint64 midnight = wall - offset;
    if (offsetAt(midnight) != offset || fields.tm_hour != 0 || fields.tm_min != 0 || fields.tm_sec != 0)
        return false;
    const qint64 instant = midnight * 1000 + day.ms;
    const qint64 seconds = instant / 1000; // the years checked keep it positive
    offsetAt(seconds);
    date = QDate(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
    time = QTime(fields.tm_hour, fields.tm_min, fields.tm_sec, static_cast<int>(instant - seconds * 1000));
    return true;
}

} // namespace

namespace {
std::atomic<uint64_t> g_zoneReads{0};
} // namespace

uint64_t NoticeZoneChange() {
    // tzset looks at the zone file on every call, so it runs only when TZ reads
    // differently or the wall clock has entered a new minute since this thread last ran it.
    thread_local std::string lastZone;
    thread_local bool hadZone = false;
    thread_local time_t lastMinute = -1;
    const char* zone = std::getenv("TZ");
    const time_t minute = std::time(nullptr) / 60;
    if (minute == lastMinute && (zone != nullptr) == hadZone && (!zone || lastZone == zone))
        return g_zoneReads.load();
    tzset();
    lastMinute = minute;
    hadZone = zone != nullptr;
    lastZone = zone ? zone : "";
    return ++g_zoneReads;
}

QString DateText(double days, const QString& format) {
    const SChartDay day(days);
    QDate date;
    QTime time;
    // The zone's name ("t") is not among the fields.
    if (!format.contains(QLatin1Char('t')) && FastLocalDateTime(day, date, time))
        return QDateTime(date, time, Qt::UTC).toString(format);
    return QDateTime(day.date, QTime(0, 0)).addMSecs(day.ms).toString(format);
}

namespace {

// Where the filled rectangles of a two-pixel line go: straight into the pixels of a 32-bit
// image where every clip of the painter surely lets them through, otherwise to the painter,
// which fills and clips the rest in one call.
class CWideLineFill {
public:
    CWideLineFill(QPainter& painter, const QColor& color, std::vector<QRect>& rest);
    // The whole pixels the painter moves by.
    QPoint Shift() const { return m_shift; }
    // The rectangle, in the painter's coordinates.
    void Add(const QRect& rect);
    // Writes the pixel at the point (in the painter's coordinates) and every third one after
    // it in the direction, up to, not into, the length; only where Writes holds for them all.
    void WriteEveryThird(QPoint from, QPoint direction, int length) {
        const QPoint pixel = from + m_shift;
        auto* first = reinterpret_cast<quint32*>(m_bits + pixel.y() * m_stride) + pixel.x();
        const qsizetype next = direction.x() + direction.y() * (m_stride / 4);
        for (int k = 0; k < length; k += 3)
            first[k * next] = m_pixel;
    }
    // Whether Add writes the rectangle's pixels itself.
    bool Writes(const QRect& rect) const { return m_bits && Inside(rect.translated(m_shift)); }

private:
    // Whether the image's pixels lie within m_inside; inline, as Add asks for every
    // rectangle of a line.
    bool Inside(const QRect& pixels) const {
        return pixels.left() >= m_inside.left() && pixels.right() <= m_inside.right() &&
               pixels.top() >= m_inside.top() && pixels.bottom() <= m_inside.bottom();
    }

    std::vector<QRect>& m_rest;
    QPoint m_shift;
    uchar* m_bits = nullptr;
    qsizetype m_stride = 0;
    QRect m_inside; // in the image's pixels
    quint32 m_pixel = 0;
};

CWideLineFill::CWideLineFill(QPainter& painter, const QColor& color, std::vector<QRect>& rest)
    : m_rest(rest) {
    const QTransform t = painter.combinedTransform();
    m_shift = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    QPaintDevice* device = painter.device();
    // Written pixels replace what is there: only where the painter would too.
    if (!device || device->devType() != QInternal::Image || !painter.paintEngine() ||
        painter.paintEngine()->type() != QPaintEngine::Raster || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || color.alpha() != 255)
        return;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return;
    QRect inside = image->rect();
    if (painter.hasClipping()) {
        const QRegion clip = painter.clipRegion();
        if (clip.rectCount() != 1) return;
        // The painter's account of a clip rounds a fractional rectangle's edges up to a
        // pixel away from where its engine clips it.
        inside &= clip.boundingRect().translated(m_shift).adjusted(1, 1, -1, -1);
    }
    if (inside.isEmpty()) return;
    // The pixels the engine writes: bits() would part an image shared since the painter
    // began from the buffer the engine holds.
    m_bits = const_cast<uchar*>(image->constBits());
    m_stride = image->bytesPerLine();
    m_inside = inside;
    m_pixel = color.rgba64().toArgb32(); // opaque: the same in all three formats
}

void CWideLineFill::Add(const QRect& rect) {
    const QRect pixels = rect.translated(m_shift);
    if (!m_bits || !Inside(pixels)) {
        m_rest.push_back(rect);
        return;
    }
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        std::fill_n(reinterpret_cast<quint32*>(m_bits + y * m_stride) + pixels.left(), pixels.width(),
                    m_pixel);
}

// Fills the pixels that an aliased fill of the parallelogram (corners in the painter's
// coordinates) covers on a raster target, a rectangle per run of equal rows. These are the
// pixels the raster engine's scan converter sets: the corners rounded to 1/64 pixel once
// moved; a row takes the edges whose span of heights holds its centre, the top excluded;
// an edge crosses the row at its centre in 16.16 fixed point, from a slope truncated to
// that precision, and the crossing falls to the pixel whose centre lies at or left of it
// plus half a pixel; the row's pixels run from the left crossing up to, not into, the right.
// Moving the corners by whole pixels moves those rows alike, so the rows found for the
// corners' places relative to the whole pixel `start` serve every segment of that shape.
void FillParallelogram(const std::array<QPointF, 4>& corners, QPoint start, CWideLineFill& fill,
                       SWideLine& buffers) {
    const QPoint shift = fill.Shift();
    std::array<int64_t, 4> x{}, y{};
    for (size_t k = 0; k < 4; ++k) {
        x[k] = qRound((corners[k].x() + shift.x()) * 64);
        y[k] = qRound((corners[k].y() + shift.y()) * 64);
    }
    // The shape: the corners relative to the start pixel, where they fit the table.
    const int64_t originX = (int64_t{start.x()} + shift.x()) * 64, originY = (int64_t{start.y()} + shift.y()) * 64;
    std::array<int32_t, 8> shape{};
    bool keep = true;
    uint32_t hash = 0;
    for (size_t k = 0; k < 8; ++k) {
        const int64_t place = k < 4 ? x[k] - originX : y[k - 4] - originY;
        keep = keep && place > -(1 << 30) && place < (1 << 30);
        shape[k] = static_cast<int32_t>(place);
        hash = hash * 0x9E3779B1u + static_cast<uint32_t>(shape[k]);
    }
    constexpr size_t kShapes = 256;
    if (buffers.shapes.size() != kShapes) buffers.shapes.assign(kShapes, {});
    SWideLine::SSegmentShape& known = buffers.shapes[(hash ^ (hash >> 16)) % kShapes];
    if (keep && known.count >= 0 && known.corners == shape) {
        for (int k = 0; k < known.count; ++k)
            fill.Add(known.rects[static_cast<size_t>(k)].translated(start));
        return;
    }
    SWideLine::SSegmentShape found;
    found.corners = shape;
    found.count = 0;
    const auto add = [&](const QRect& rect) {
        fill.Add(rect);
        if (found.count >= 0 && static_cast<size_t>(found.count) < found.rects.size())
            found.rects[static_cast<size_t>(found.count++)] = rect.translated(-start);
        else
            found.count = -1; // more rows than an entry holds
    };
    const auto [minY, maxY] = std::minmax_element(y.begin(), y.end());
    const int64_t firstRow = (*minY + 32) >> 6, lastRow = (*maxY - 32) >> 6;
    if (firstRow <= lastRow) {
        const auto rows = static_cast<size_t>(lastRow - firstRow + 1);
        // Most segments span a few rows: their spans stay on the stack.
        constexpr size_t kFewRows = 64;
        std::array<int, kFewRows> fewFrom, fewTo;
        int* from = fewFrom.data();
        int* to = fewTo.data();
        if (rows > kFewRows) {
            buffers.spanFrom.resize(rows);
            buffers.spanTo.resize(rows);
            from = buffers.spanFrom.data();
            to = buffers.spanTo.data();
        }
        std::fill_n(from, rows, std::numeric_limits<int>::max());
        std::fill_n(to, rows, std::numeric_limits<int>::min());
        for (size_t k = 0; k < 4; ++k) {
            size_t a = k, b = (k + 1) % 4;
            if (y[a] > y[b]) std::swap(a, b);
            const int64_t top = (y[a] + 32) >> 6, bottom = (y[b] - 32) >> 6;
            if (top > bottom) continue;
            const int64_t begin = 32768 + x[a] * 1024;
            const auto slope = static_cast<int64_t>(static_cast<double>(x[b] - x[a]) /
                                                    static_cast<double>(y[b] - y[a]) * 65536.0);
            int64_t at = begin + ((slope * ((top << 16) + 32768 - y[a] * 1024)) >> 16);
            for (int64_t row = top; row <= bottom; ++row, at += slope) {
                const auto column = static_cast<int>(at >> 16);
                const auto r = static_cast<size_t>(row - firstRow);
                from[r] = std::min(from[r], column);
                to[r] = std::max(to[r], column);
            }
        }
        // Runs of equal rows, back in the painter's coordinates.
        size_t run = 0;
        for (size_t r = 1; r <= rows; ++r) {
            if (r < rows && from[r] == from[run] && to[r] == to[run]) continue;
            if (from[run] < to[run])
                add(QRect(from[run] - shift.x(), static_cast<int>(firstRow + static_cast<int64_t>(run)) - shift.y(),
                          to[run] - from[run], static_cast<int>(r - run)));
            run = r;
        }
    }
    if (keep && found.count >= 0) known = found;
}

// Fills the path and the rectangles in the colour, without an outline, leaving the painter's
// pen and brush as they were; the fill's brush is kept in `fill`.
void FillInColor(QPainter& painter, const QColor& color, const QPainterPath& outline,
                 const std::vector<QRect>& rects, QBrush& fill) {
    if (outline.isEmpty() && rects.empty()) return;
    const QPen pen = painter.pen();
    const QBrush brush = painter.brush();
    painter.setPen(Qt::NoPen);
    if (fill.style() != Qt::SolidPattern || fill.color() != color) fill = QBrush(color);
    painter.setBrush(fill);
    if (!outline.isEmpty()) painter.drawPath(outline);
    painter.drawRects(rects.data(), static_cast<int>(rects.size()));
    painter.setPen(pen);
    painter.setBrush(brush);
}

} // namespace

void FillTwoPixelPolyline(QPainter& painter, const QPolygon& points, const QColor& color, SWideLine& buffers) {
    // Runs straight across or straight down become one segment: their rectangles join
    // without a seam, where a bend between other segments could shift an edge.
    std::vector<QPoint>& merged = buffers.merged;
    merged.clear();
    for (const QPoint& point : points) {
        if (merged.size() >= 2) {
            const QPoint a = merged[merged.size() - 2], b = merged.back();
            const bool across = a.y() == b.y() && b.y() == point.y() && (b.x() - a.x() > 0) == (point.x() - b.x() > 0);
            const bool down = a.x() == b.x() && b.x() == point.x() && (b.y() - a.y() > 0) == (point.y() - b.y() > 0);
            if (across || down) {
                merged.back() = point;
                continue;
            }
        }
        merged.push_back(point);
    }
    // Each segment a rectangle one pixel either side, all turning the same way so the
    // winding fill keeps their overlaps; those across or down cover whole pixels. On a
    // raster target the slanted ones become the rows of pixels their fill would set, which
    // the opaque colour makes the same however often they overlap; elsewhere they are one
    // path.
    const bool rows = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    std::vector<QRect>& rects = buffers.rects;
    rects.clear();
    CWideLineFill fill(painter, color, rects);
    QPainterPath& outline = buffers.outline;
    outline.clear();
    outline.setFillRule(Qt::WindingFill);
    for (size_t k = 0; k + 1 < merged.size(); ++k) {
        const QPoint a = merged[k], b = merged[k + 1];
        if (a.x() == b.x()) {
            fill.Add(QRect(a.x() - 1, std::min(a.y(), b.y()), 2, std::abs(b.y() - a.y())));
            continue;
        }
        if (a.y() == b.y()) {
            fill.Add(QRect(std::min(a.x(), b.x()), a.y() - 1, std::abs(b.x() - a.x()), 2));
            continue;
        }
        const double ax = a.x(), ay = a.y(), bx = b.x(), by = b.y();
        const double length = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
        const double nx = -(by - ay) / length, ny = (bx - ax) / length;
        const std::array<QPointF, 4> corners = {QPointF(ax + nx, ay + ny), QPointF(bx + nx, by + ny),
                                                QPointF(bx - nx, by - ny), QPointF(ax - nx, ay - ny)};
        if (rows) {
            FillParallelogram(corners, a, fill, buffers);
            continue;
        }
        outline.moveTo(corners[0]);
        outline.lineTo(corners[1]);
        outline.lineTo(corners[2]);
        outline.lineTo(corners[3]);
        outline.closeSubpath();
    }
    for (size_t k = 1; k + 1 < merged.size(); ++k)
        fill.Add(QRect(merged[k].x() - 1, merged[k].y() - 1, 2, 2));
    FillInColor(painter, color, outline, rects, buffers.brush);
}

bool DrawDottedLines(QPainter& painter, const std::vector<QLineF>& lines, SWideLine& buffers) {
    const QPen& pen = painter.pen();
    const QTransform t = painter.combinedTransform();
    if (pen.style() != Qt::DotLine || pen.widthF() != 1.0 || pen.capStyle() != Qt::FlatCap ||
        pen.isCosmetic() || pen.dashOffset() != 0 || pen.brush().style() != Qt::SolidPattern ||
        pen.color().alpha() != 255 || !painter.paintEngine() ||
        painter.paintEngine()->type() != QPaintEngine::Raster || painter.opacity() != 1.0 ||
        painter.renderHints().testFlag(QPainter::Antialiasing) ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return false;
    const auto whole = [](double v) { return v == std::round(v) && std::fabs(v) < 1e6; };
    const auto across = [&whole](const QLineF& l) {
        return l.y1() == l.y2() && whole(l.y1()) && l.x2() - l.x1() >= 1;
    };
    const auto down = [&whole](const QLineF& l) {
        return l.x1() == l.x2() && whole(l.x1()) && l.y2() - l.y1() >= 1;
    };
    for (const QLineF& line : lines)
        if (!(across(line) || down(line)) || !(std::fabs(line.x2()) < 1e6 && std::fabs(line.y2()) < 1e6))
            return false;
    const QColor color = pen.color();
    std::vector<QRect>& rects = buffers.rects;
    rects.clear();
    CWideLineFill fill(painter, color, rects);
    const auto rounded = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
    // A line the painter clips may start its dots elsewhere: only lines wholly inside.
    for (const QLineF& line : lines) {
        const QRect span = across(line) ? QRect(QPoint(rounded(line.x1()), static_cast<int>(line.y1())),
                                                QPoint(rounded(line.x2()) - 1, static_cast<int>(line.y1())))
                                        : QRect(QPoint(static_cast<int>(line.x1()), rounded(line.y1())),
                                                QPoint(static_cast<int>(line.x1()), rounded(line.y2()) - 1));
        if (!fill.Writes(span)) return false;
    }
    for (const QLineF& line : lines) {
        if (across(line)) {
            const int y = static_cast<int>(line.y1());
            fill.WriteEveryThird(QPoint(rounded(line.x1()), y), QPoint(1, 0), rounded(line.x2()) - rounded(line.x1()));
        } else {
            const int x = static_cast<int>(line.x1());
            fill.WriteEveryThird(QPoint(x, rounded(line.y1())), QPoint(0, 1), rounded(line.y2()) - rounded(line.y1()));
        }
    }
    return true;
}

void SAxisDraw::Reset() {
    SAxisDraw fresh;
    fresh.ticks = std::move(ticks);
    fresh.ticks.clear();
    fresh.labels = std::move(labels);
    fresh.labelKeys = std::move(labelKeys);
    fresh.labelFormat = std::move(labelFormat);
    fresh.format = std::move(format);
    fresh.format.clear();
    *this = std::move(fresh);
}

namespace {

class CDrawer {
public:
    // asPlayed: the painter is the target's, not a picture's; what a picture would draw
    // differently when played is drawn as it would be played.
    CDrawer(const SStore& s, SScratch& k, QPainter& p, int w, int h, SGeometry& g, bool asPlayed = false)
        : m_s(s), m_k(k), m_p(p), m_w(w), m_h(h), m_g(g), m_asPlayed(asPlayed), m_axisOf(k.axisOf),
          m_rightOf(k.rightOf), m_rowOf(k.rowOf), m_rowAxes(k.rowAxes), m_left(k.left), m_right(k.right),
          m_xa(k.x), m_legendSubsets(k.legendSubsets) {
        for (SAxisDraw& a : m_left)
            a.Reset();
        for (SAxisDraw& a : m_right)
            a.Reset();
        m_xa.Reset();
    }
    void Run();

private:
    int I(int id, int fallback, int axis = -1) const { return m_s.Int(id, fallback, axis); }
    double N(int id, double fallback, int axis = -1) const { return m_s.Num(id, fallback, axis); }
    QFont MakeFont(double px, int faceId, int boldId, int italicId, int underlineId) const;
    void Subsets();
    void Fonts();
    void Scales(int axis, bool right, double length, bool force);
    void XScale(double length);
    void LinearTicks(SAxisDraw& a, double length, double spacing);
    void LogTicks(SAxisDraw& a);
    void DateTicks(SAxisDraw& a, double length);
    void DataRange(int axis, bool right, double& lo, double& hi) const;
    void Legend(QRectF& area);
    void DrawGrid(int axis);
    void DrawSubsets(int axis);
    // One subset in its plotting method: its points become pixels in runs (SubsetPixels),
    // then the method's strokes, fills or markers draw them, and the data labels go on top.
    void DrawSubset(int s, const SScale& ys, int method, int barIndex, int barCount, bool negativeFromX);
    // What the steps of one subset's drawing share besides the scratch's pixels and runs.
    struct SSubsetPass {
        int s;
        const QRectF& plot;
        int lineType;
        int pointType;
        bool shadows;
        bool perPoint;
        QColor color;
        double base; // the baseline of bars, areas and sticks
    };
    int SubsetStyle(int id, int s, int fallback) const;
    double Baseline(const QRectF& plot, const SScale& ys, bool negativeFromX) const;
    void SubsetPixels(int s, const SScale& ys);
    QColor PointColor(const SSubsetPass& pass, size_t k) const;
    void PixelPolyline(size_t from, size_t to);
    // Drawing straight on the target, aliased, moved by whole pixels only: where fills may
    // stand in for strokes and for what later fills cover.
    bool OnTargetByWholePixels() const;
    // The painter's pen and state are those FillTwoPixelPolyline draws as the stroker does.
    bool FillsTwoPixelPen() const;
    // The desk's colour over the chart but where the plotting area's fill will cover it.
    void FillDesk();
    // The painter's pen is the plain one-pixel one and the drawing goes straight on the
    // target by whole pixels: where fills may stand in for its frames and upright lines.
    bool FillsPlainPen() const;
    // The outline of the rectangle in the painter's pen, as drawRect draws it.
    void DrawFrame(const QRectF& rect);
    // The line from (x, top) down to (x, bottom) in the painter's pen, as drawLine draws it.
    void DrawUpright(double x, double top, double bottom);
    void ColorRunPolylines(int s, size_t from, size_t to, const QPen& pen, QPointF offset);
    void RunPolyline(const SSubsetPass& pass, size_t from, size_t to, const QPen& pen, QPointF offset);
    void StrokeWithShadow(const SSubsetPass& pass, const QPolygonF& poly, const QPen& pen);
    void SplinePolygon(size_t from, size_t to);
    void StepPolygon(size_t from, size_t to);
    void DrawLines(const SSubsetPass& pass, bool spline, bool step);
    void DrawPointMarkers(const SSubsetPass& pass);
    void DrawFitLine(const SSubsetPass& pass, int degree);
    void DrawBars(const SSubsetPass& pass, int barIndex, int barCount);
    void DrawArea(const SSubsetPass& pass);
    void DrawSticks(const SSubsetPass& pass);
    void DrawBubbles(const SSubsetPass& pass);
    void DrawRibbon(const SSubsetPass& pass);
    void DrawDataLabels(int s);
    void DrawMarker(const QPointF& c, int type, const QColor& color);
    void DrawYScale(int axis, bool right, double x);
    void DrawXScale();
    void DrawBoundsAndLines();
    void DrawLegend();
    QPen LinePen(int type, const QColor& color);
    // The pen or brush as made anew, from those the scratch keeps.
    QPen Pen(const QColor& color, double width = 1, Qt::PenStyle style = Qt::SolidLine,
             Qt::PenCapStyle cap = Qt::SquareCap, Qt::PenJoinStyle join = Qt::BevelJoin);
    QBrush Brush(const QColor& color);
    // Sets the font unless the painter has it already: each setting resolves a new copy.
    void SetFont(const QFont& font) {
        if (!(m_p.font() == font)) m_p.setFont(font);
    }
    // DateText of the chart date in the format, kept in the scratch: the ticks of one
    // lay-out mostly come again in the next.
    QString KeptDateText(double days, const QString& format);
    // NiceStep of the span and count, kept in the scratch: a scale's range mostly stays as it
    // was, and the logarithm and power it takes are slow to come back to after a pause.
    double KeptNiceStep(double span, double count, bool decadesOnly);
    // What the scratch keeps of the font's texts.
    STextWidths& Texts(const QFont& font);
    // The text's advance in the font, measured once and kept in the scratch.
    double Width(const QFont& font, const QString& text);
    // The text laid out once as a one-line text box lays it out, with its line's glyph runs,
    // or null where the box would rewrite it first.
    const STextWidths::SLaidOut* BoxLayout(STextWidths& entry, const QString& text);
    // Writes the text in the painter's font with its baseline starting at the point; when
    // drawing straight on a context, placed as a played picture places it.
    void Text(const QPointF& baseline, const QString& text);
    double Y(int s, int i) const;
    double X(int s, int i) const;
    QColor SubsetColor(int s, int i) const;
    void Hot(const QRectF& r, int kind, int d1 = 0, int d2 = 0) {
        SHotRect h;
        h.rect = r;
        h.spot = {static_cast<int32_t>(std::floor(r.left())),
                  static_cast<int32_t>(std::floor(r.top())),
                  static_cast<int32_t>(std::ceil(r.right())),
                  static_cast<int32_t>(std::ceil(r.bottom())),
                  kind,
                  d1,
                  d2};
        m_g.hots.push_back(h);
    }

    const SStore& m_s;
    SScratch& m_k;
    QPainter& m_p;
    int m_w, m_h;
    SGeometry& m_g;
    bool m_asPlayed;

    int m_subsets = 0, m_points = 0, m_axes = 1;
    // Kept in the scratch, as the scales are.
    std::vector<int>& m_axisOf;
    std::vector<int>& m_rightOf;
    std::vector<int>& m_rowOf; // per chart axis
    std::vector<std::vector<int>>& m_rowAxes;
    const std::vector<double>* m_x = nullptr;
    const std::vector<double>* m_y = nullptr;
    const std::vector<double>* m_pointColors = nullptr;
    const std::vector<double>* m_subsetColors = nullptr;
    QFont m_labelFont, m_titleFont, m_subFont, m_legendFont, m_annotFont;
    double m_labelH = 10;
    QColor m_text, m_fore, m_back, m_desk, m_shadow;
    SAxisDraw (&m_left)[kAxisSlots];
    SAxisDraw (&m_right)[kAxisSlots];
    SAxisDraw& m_xa;
    QRectF m_plotAll;
    QRectF m_rows[kAxisSlots];
    double m_xScaleH = 0;
    bool m_gapsBreak = true;
    double m_gapThreshold = 0;
    int m_precision = 3;
    int m_pointSize = 1;
    int m_legendLoc = 3;
    std::vector<int>& m_legendSubsets;
    QRectF m_legendRect;
};

QFont CDrawer::MakeFont(double px, int faceId, int boldId, int italicId, int underlineId) const {
    const std::string& face = m_s.Text(faceId);
    const int pixels = std::max(5, static_cast<int>(std::lround(px)));
    const bool bold = I(boldId, 0) != 0, italic = I(italicId, 0) != 0, underline = I(underlineId, 0) != 0;
    // A font made anew looks its engine up in the font database again the first time it
    // is measured or drawn, so the fonts of earlier lay-outs are used again.
    for (const SKeptFont& kept : m_k.fonts)
        if (kept.pixels == pixels && kept.bold == bold && kept.italic == italic &&
            kept.underline == underline && kept.face == face)
            return kept.font;
    QFont f(face.empty() ? QStringLiteral("Liberation Sans") : QString::fromUtf8(face.c_str()));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    if (m_k.fonts.size() >= 16) m_k.fonts.clear(); // a lay-out makes five
    m_k.fonts.push_back({face, pixels, bold, italic, underline, f});
    return f;
}

void CDrawer::Fonts() {
    auto scale = [&](int id) {
        double v = N(id, 1.0);
        return std::isfinite(v) && v > 0.1 && v < 10 ? v : 1.0;
    };
    int sizeCode = std::clamp(I(prop::kFontSize, 1), 0, 2);
    double base = std::max(8.0, std::min(m_w, m_h) / 32.0) *
                  (sizeCode == 0   ? 1.15
                   : sizeCode == 2 ? 0.85
                                   : 1.0) *
                  scale(prop::kFontScaleGlobal);
    m_labelFont =
        MakeFont(base, prop::kLabelFont, prop::kLabelBold, prop::kLabelItalic, prop::kLabelUnderline);
    m_titleFont = MakeFont(base * 1.5 * scale(prop::kFontScaleTitle), prop::kMainTitleFont,
                           prop::kMainTitleBold, prop::kMainTitleItalic, prop::kMainTitleUnderline);
    m_subFont = MakeFont(base * 1.15 * scale(prop::kFontScaleTitle), prop::kSubTitleFont, prop::kSubTitleBold,
                         prop::kSubTitleItalic, prop::kSubTitleUnderline);
    m_legendFont = MakeFont(base * scale(prop::kFontScaleLegend), prop::kLabelFont, prop::kLabelBold,
                            prop::kLabelItalic, prop::kLabelUnderline);
    // Annotation texts: 50 is the labels' size, other values in proportion.
    double annot = std::clamp(N(prop::kAnnotationSize, 50) / 50.0, 0.4, 3.0);
    if (!std::isfinite(annot)) annot = 1.0;
    m_annotFont =
        MakeFont(base * annot, prop::kLabelFont, prop::kLabelBold, prop::kLabelItalic, prop::kLabelUnderline);
    m_labelH = QFontMetricsF(m_labelFont).height();
}

void CDrawer::Subsets() {
    m_x = m_s.Array(prop::kXData);
    m_y = m_s.Array(prop::kYData);
    m_points = std::clamp(I(prop::kPointCount, 0), 0, kMaxElements);
    size_t have = std::min(m_x ? m_x->size() : 0, m_y ? m_y->size() : 0);
    int fromData = m_points > 0 ? static_cast<int>(have / static_cast<size_t>(m_points)) : 0;
    m_subsets = std::clamp(I(prop::kSubsetCount, fromData), 0, 4096);
    const std::vector<double>* perAxis = m_s.Array(prop::kSubsetsPerAxis);
    m_axes = perAxis && !perAxis->empty() ? std::min<int>(static_cast<int>(perAxis->size()), kAxisSlots) : 1;
    m_axisOf.assign(static_cast<size_t>(m_subsets), 0);
    m_rightOf.assign(static_cast<size_t>(m_subsets), 0);
    int s = 0;
    if (perAxis && !perAxis->empty()) {
        for (int a = 0; a < m_axes && s < m_subsets; ++a) {
            int count = std::clamp(static_cast<int>((*perAxis)[static_cast<size_t>(a)]), 0, m_subsets - s);
            int right = std::clamp(I(prop::kRightSubsets, 0, a), 0, count);
            for (int k = 0; k < count; ++k, ++s) {
                m_axisOf[static_cast<size_t>(s)] = a;
                m_rightOf[static_cast<size_t>(s)] = k >= count - right ? 1 : 0;
            }
        }
    }
    // Subsets beyond the counts stay on the left of chart axis 0.
    if (!perAxis || perAxis->empty()) {
        int right = std::clamp(I(prop::kRightSubsets, 0, 0), 0, m_subsets);
        for (int k = 0; k < m_subsets; ++k)
            m_rightOf[static_cast<size_t>(k)] = k >= m_subsets - right ? 1 : 0;
    }
    // Rows.
    const std::vector<double>* perRow = m_s.Array(prop::kAxesPerRow);
    m_rowOf.assign(static_cast<size_t>(m_axes), 0);
    // The rows' lists are emptied, not dropped, so that their buffers serve the next lay-out.
    for (std::vector<int>& row : m_rowAxes)
        row.clear();
    int a = 0;
    size_t r = 0;
    while (a < m_axes) {
        int n = perRow && r < perRow->size() ? std::clamp(static_cast<int>((*perRow)[r]), 1, m_axes - a) : 1;
        if (r == m_rowAxes.size()) m_rowAxes.emplace_back();
        for (int k = 0; k < n; ++k, ++a) {
            m_rowOf[static_cast<size_t>(a)] = static_cast<int>(r);
            m_rowAxes[r].push_back(a);
        }
        ++r;
    }
    m_rowAxes.resize(r);
    m_pointColors = m_s.Array(prop::kPointColors);
    if (m_pointColors && m_pointColors->empty()) m_pointColors = nullptr;
    m_subsetColors = m_s.Array(prop::kSubsetColors);
}

double CDrawer::Y(int s, int i) const {
    size_t k = static_cast<size_t>(s) * static_cast<size_t>(m_points) + static_cast<size_t>(i);
    return m_y && k < m_y->size() ? (*m_y)[k] : kGap;
}

double CDrawer::X(int s, int i) const {
    size_t k = static_cast<size_t>(s) * static_cast<size_t>(m_points) + static_cast<size_t>(i);
    return m_x && k < m_x->size() ? (*m_x)[k] : kGap;
}

QColor CDrawer::SubsetColor(int s, int i) const {
    if (m_pointColors) {
        size_t k =
            static_cast<size_t>(s) * static_cast<size_t>(m_points) + static_cast<size_t>(std::max(i, 0));
        if (k < m_pointColors->size()) return Col((*m_pointColors)[k]);
    }
    if (m_subsetColors && static_cast<size_t>(s) < m_subsetColors->size())
        return Col((*m_subsetColors)[static_cast<size_t>(s)]);
    return Col(kPalette[static_cast<size_t>(s) % std::size(kPalette)]);
}

// The range of the Y values of one side of a chart axis, or of all X values (axis -1),
// over the points that are no gaps; 0 to 1 when there are none.
void CDrawer::DataRange(int axis, bool right, double& lo, double& hi) const {
    lo = 1e300;
    hi = -1e300;
    for (int s = 0; s < m_subsets; ++s) {
        if (axis >= 0 && (m_axisOf[static_cast<size_t>(s)] != axis ||
                          m_rightOf[static_cast<size_t>(s)] != (right ? 1 : 0)))
            continue;
        for (int i = 0; i < m_points; ++i) {
            double x = X(s, i), y = Y(s, i);
            if (IsGap(x) || IsGap(y)) continue;
            double v = axis >= 0 ? y : x;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (lo > hi) {
        lo = 0;
        hi = 1;
    }
}

void CDrawer::LinearTicks(SAxisDraw& a, double length, double spacing) {
    double lo = a.scale.lo, hi = a.scale.hi, span = hi - lo;
    const bool decadesOnly = I(prop::kNoGridMultiples, 0) != 0;
    double major = KeptNiceStep(span, std::max(1.0, length / spacing), decadesOnly);
    double minor = major / 5;
    if (a.manualGrid && a.gridStep > 0 && span / a.gridStep <= 1000) {
        major = a.gridStep;
        minor = a.minorStep > 0 && span / a.minorStep <= 5000 ? a.minorStep : 0;
        if (!decadesOnly) {
            // Numbers that would overlap take every 2nd, 5th, 10th ... spacing.
            double need = std::max(1.0, length / spacing);
            for (int k : {2, 5, 10, 20, 50, 100, 200, 500, 1000})
                if (span / major > need * 1.5) major = a.gridStep * k;
        }
    }
    a.majorStep = major;
    a.ticks.clear();
    // The labels of the last lay-out stay where their number, step and format are the
    // same: most of them are, and a label made again is formatted and allocated anew.
    if (a.labelFormat != a.format || a.labelKeys.size() != a.labels.size()) {
        a.labels.clear();
        a.labelKeys.clear();
        a.labelFormat = a.format;
    }
    size_t label = 0;
    if (minor > 0) {
        double first = std::ceil(lo / minor - 1e-9);
        for (int n = 0; n < 6000 && (first + n) * minor <= hi + minor * 1e-9; ++n) {
            double v = (first + n) * minor;
            double q = v / major;
            bool isMajor = std::fabs(q - std::round(q)) < 1e-6;
            if (!isMajor) a.ticks.push_back({v, false});
        }
    }
    double first = std::ceil(lo / major - 1e-9);
    for (int n = 0; n < 2000 && (first + n) * major <= hi + major * 1e-9; ++n) {
        double v = (first + n) * major;
        a.ticks.push_back({v, true});
        const SNumberLabelKey key{v, major, m_precision + 3};
        if (label == a.labels.size()) {
            a.labels.push_back(FormatNumber(v, major, a.format, key.maxDecimals));
            a.labelKeys.push_back(key);
        } else if (!(a.labelKeys[label] == key)) {
            a.labels[label] = FormatNumber(v, major, a.format, key.maxDecimals);
            a.labelKeys[label] = key;
        }
        ++label;
    }
    a.labels.resize(label);
    a.labelKeys.resize(label);
}

void CDrawer::LogTicks(SAxisDraw& a) {
    a.ticks.clear();
    a.labels.clear();
    a.labelKeys.clear();
    int d0 = static_cast<int>(std::floor(std::log10(a.scale.lo) + 1e-9));
    int d1 = static_cast<int>(std::ceil(std::log10(a.scale.hi) - 1e-9));
    int decades = std::max(1, d1 - d0);
    int every = decades > 12 ? (decades + 11) / 12 : 1;
    bool minors = decades < std::max(1, I(prop::kLogTickThreshold, 7)) || decades < 2;
    bool exp = I(prop::kLogExpLabels, 1) != 0;
    for (int d = d0; d <= d1 && d - d0 < 400; ++d) {
        double v = std::pow(10.0, d);
        if (v >= a.scale.lo * (1 - 1e-9) && v <= a.scale.hi * (1 + 1e-9) && (d - d0) % every == 0) {
            a.ticks.push_back({v, true});
            char buf[64];
            if (!a.format.empty() && ValidNumberFormat(a.format))
                std::snprintf(buf, sizeof buf, a.format.c_str(), v);
            else if (exp)
                std::snprintf(buf, sizeof buf, "1e%d", d);
            else
                std::snprintf(buf, sizeof buf, "%.*f", std::max(0, -d), v);
            a.labels.push_back(QString::fromUtf8(buf));
        }
        if (minors)
            for (int m = 2; m <= 9; ++m) {
                double mv = m * v;
                if (mv > a.scale.lo && mv < a.scale.hi) a.ticks.push_back({mv, false});
            }
    }
    a.majorStep = 1;
}

void CDrawer::DateTicks(SAxisDraw& a, double length) {
    a.ticks.clear();
    a.labels.clear();
    a.labelKeys.clear();
    // Date texts kept from earlier lay-outs hold while the zone has not been read again.
    const uint64_t zone = NoticeZoneChange();
    if (zone != m_k.dateZone) {
        m_k.dateTexts.clear();
        m_k.dateZone = zone;
    }
    double spanS = (a.scale.hi - a.scale.lo) * kDay;
    double labelW = Width(m_labelFont, QStringLiteral("00:00:00")) * 1.6;
    double want = std::max(1.0, length / labelW);
    double major = kTimeSteps[std::size(kTimeSteps) - 1];
    for (double st : kTimeSteps)
        if (spanS / st <= want) {
            major = st;
            break;
        }
    double minor =
        major / (major >= 3600 && std::fmod(major, 3600) == 0 && major <= 43200 ? major / 3600 * 4 : 5);
    if (a.manualGrid && a.gridStep > 0 && (a.scale.hi - a.scale.lo) / a.gridStep <= 1000) {
        major = a.gridStep * kDay;
        minor = a.minorStep > 0 && (a.scale.hi - a.scale.lo) / a.minorStep <= 5000 ? a.minorStep * kDay : 0;
    }
    a.majorStep = major / kDay;
    QString fmt = !a.format.empty() ? QString::fromUtf8(a.format.c_str())
                  : major < 60      ? QStringLiteral("hh:mm:ss")
                  : major < kDay    ? QStringLiteral("hh:mm")
                                    : QStringLiteral("MM/dd/yy");
    // Ticks at whole multiples from midnight of day 0.
    auto addTicks = [&](double stepS, bool isMajor) {
        if (stepS <= 0) return;
        double stepD = stepS / kDay;
        double k = std::ceil(a.scale.lo / stepD - 1e-7);
        for (int n = 0; n < 6000 && (k + n) * stepD <= a.scale.hi + stepD * 1e-7; ++n) {
            double v = (k + n) * stepD;
            if (!isMajor) {
                double q = v / (major / kDay);
                if (std::fabs(q - std::round(q)) < 1e-6) continue;
            }
            a.ticks.push_back({v, isMajor});
            if (isMajor) a.labels.push_back(KeptDateText(v, fmt));
        }
    };
    addTicks(minor, false);
    addTicks(major, true);
}

void CDrawer::Scales(int axis, bool right, double length, bool force) {
    SAxisDraw& a = right ? m_right[axis] : m_left[axis];
    a.used = force;
    for (int s = 0; s < m_subsets; ++s)
        if (m_axisOf[static_cast<size_t>(s)] == axis && m_rightOf[static_cast<size_t>(s)] == (right ? 1 : 0))
            a.used = true;
    int idMin = right ? prop::kRightMin : prop::kLeftMin, idMax = right ? prop::kRightMax : prop::kLeftMax;
    bool manual = I(right ? prop::kRightScaleControl : prop::kLeftScaleControl, 0, axis) == 3 ||
                  (m_s.Find(idMin, axis) && m_s.Find(idMax, axis));
    double lo, hi;
    if (manual) {
        lo = N(idMin, 0.0, axis);
        hi = N(idMax, 1.0, axis);
    } else {
        DataRange(axis, right, lo, hi);
    }
    bool log = I(right ? prop::kRightScaleType : prop::kLeftScaleType, 1, axis) == 2;
    Repair(lo, hi, log);
    if (!manual && !log) {
        double st = KeptNiceStep(hi - lo, 5, false);
        lo = std::floor(lo / st) * st;
        hi = std::ceil(hi / st) * st;
    }
    a.scale.lo = lo;
    a.scale.hi = hi;
    a.scale.log = log;
    a.scale.inverted = I(right ? prop::kRightInverted : prop::kLeftInverted, 0, axis) != 0;
    a.color = Col(N(right ? prop::kRightColor : prop::kLeftColor, 0, axis));
    a.format = m_s.Text(right ? prop::kRightFormat : prop::kLeftFormat, axis);
    a.label =
        Unspaced(QString::fromUtf8(m_s.Text(right ? prop::kRightLabel : prop::kLeftLabel, axis).c_str()))
            .trimmed();
    a.method = I(right ? prop::kRightMethod : prop::kLeftMethod, 0, axis);
    a.longTicks = I(right ? prop::kRightLongTicks : prop::kLeftLongTicks, 0, axis) != 0;
    a.manualGrid = I(right ? prop::kRightManualGrid : prop::kLeftManualGrid, 0, axis) != 0;
    a.minorStep = N(right ? prop::kRightMinorTick : prop::kLeftMinorTick, 0, axis);
    a.gridStep = N(right ? prop::kRightMajorGrid : prop::kLeftMajorGrid, 0, axis);
    if (log)
        LogTicks(a);
    else
        LinearTicks(a, length, m_labelH * 2.2);
    double numbers = 0;
    for (const QString& t : a.labels)
        numbers = std::max(numbers, Width(m_labelFont, t));
    a.width = a.used ? numbers + m_labelH * 0.8 + (a.label.isEmpty() ? 0 : m_labelH * 1.2) : 0;
}

void CDrawer::XScale(double length) {
    SAxisDraw& a = m_xa;
    a.used = true;
    a.dateTime = I(prop::kXDateTime, 0) != 0;
    bool manual = I(prop::kXScaleControl, 0) == 3 || (m_s.Find(prop::kXMin) && m_s.Find(prop::kXMax));
    double lo, hi;
    if (manual) {
        lo = N(prop::kXMin, 0.0);
        hi = N(prop::kXMax, 1.0);
    } else {
        DataRange(-1, false, lo, hi);
    }
    bool log = !a.dateTime && I(prop::kXScaleType, 1) == 2;
    Repair(lo, hi, log);
    a.scale.lo = lo;
    a.scale.hi = hi;
    a.scale.log = log;
    a.scale.inverted = I(prop::kXInverted, 0) != 0;
    a.color = Col(N(prop::kXColor, 0));
    a.format = m_s.Text(prop::kXFormat);
    a.label = QString::fromUtf8(m_s.Text(prop::kXLabel).c_str()).trimmed();
    a.longTicks = I(prop::kXLongTicks, 0) != 0;
    a.manualGrid = I(prop::kXManualGrid, 0) != 0;
    a.minorStep = N(prop::kXMinorTick, 0);
    a.gridStep = N(prop::kXMajorGrid, 0);
    if (a.dateTime)
        DateTicks(a, length);
    else if (log)
        LogTicks(a);
    else
        LinearTicks(a, length, Width(m_labelFont, QStringLiteral("-0.000e+00")) * 1.2);
}

QPen CDrawer::LinePen(int type, const QColor& color) {
    // Width in units of the picture's height (a one-pixel line is 0), and the dashes.
    struct SLine {
        int type;
        double width;
        Qt::PenStyle style;
    };
    static constexpr SLine kLines[] = {
        {kThinSolid, 0, Qt::SolidLine},
        {kDashed, 0, Qt::DashLine},
        {kDot, 0, Qt::DotLine},
        {kDashDot, 0, Qt::DashDotLine},
        {kDashDotDot, 0, Qt::DashDotDotLine},
        {kMediumSolid, 2, Qt::SolidLine},
        {kThickSolid, 3, Qt::SolidLine},
        {kMediumThinSolid, 1.5, Qt::SolidLine},
        {kMediumThickSolid, 2.5, Qt::SolidLine},
        {kExtraThickSolid, 4, Qt::SolidLine},
    };
    SLine line = kLines[5]; // medium solid, also for any other code
    for (const SLine& l : kLines)
        if (l.type == type) line = l;
    return Pen(color, line.width == 0 ? 1.0 : line.width * std::max(1.0, m_h / 300.0), line.style, Qt::FlatCap,
               Qt::RoundJoin);
}

QPen CDrawer::Pen(const QColor& color, double width, Qt::PenStyle style, Qt::PenCapStyle cap,
                  Qt::PenJoinStyle join) {
    for (const QPen& pen : m_k.pens)
        if (pen.color() == color && pen.widthF() == width && pen.style() == style && pen.capStyle() == cap &&
            pen.joinStyle() == join)
            return pen;
    if (m_k.pens.size() >= 32) m_k.pens.clear(); // a lay-out sets a handful
    QPen pen(color);
    pen.setWidthF(width);
    pen.setStyle(style);
    pen.setCapStyle(cap);
    pen.setJoinStyle(join);
    m_k.pens.push_back(pen);
    return pen;
}

QBrush CDrawer::Brush(const QColor& color) {
    for (const QBrush& brush : m_k.brushes)
        if (brush.color() == color) return brush;
    if (m_k.brushes.size() >= 32) m_k.brushes.clear();
    m_k.brushes.emplace_back(color);
    return m_k.brushes.back();
}

void CDrawer::DrawMarker(const QPointF& c, int type, const QColor& color) {
    // Small, medium, large, micro.
    double r = std::array<double, 4>{3.0, 4.0, 5.5, 1.5}[static_cast<size_t>(std::clamp(m_pointSize, 0, 3))] *
               std::max(1.0, m_h / 400.0);
    if (type < 0 || type > 11) type = kCircle;
    bool solid = type == kSolidCircle || type == kSolidSquare || type == kSolidDiamond ||
                 type == kSolidUpTriangle || type == kSolidDownTriangle;
    m_p.setPen(Pen(color));
    if (solid)
        m_p.setBrush(Brush(color));
    else
        m_p.setBrush(Qt::NoBrush);
    QPolygonF& poly = m_k.poly;
    poly.clear();
    switch (type) {
    case kPlus:
        m_p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
        m_p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
        return;
    case kCross:
        m_p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
        m_p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
        return;
    case kCircle:
    case kSolidCircle:
        for (int k = 0; k < 12; ++k)
            poly << QPointF(c.x() + r * std::cos(k * M_PI / 6), c.y() + r * std::sin(k * M_PI / 6));
        break;
    case kSquare:
    case kSolidSquare:
        poly << QPointF(c.x() - r, c.y() - r) << QPointF(c.x() + r, c.y() - r)
             << QPointF(c.x() + r, c.y() + r) << QPointF(c.x() - r, c.y() + r);
        break;
    case kDiamond:
    case kSolidDiamond:
        poly << QPointF(c.x(), c.y() - r * 1.3) << QPointF(c.x() + r * 1.3, c.y())
             << QPointF(c.x(), c.y() + r * 1.3) << QPointF(c.x() - r * 1.3, c.y());
        break;
    case kUpTriangle:
    case kSolidUpTriangle:
        poly << QPointF(c.x(), c.y() - r * 1.2) << QPointF(c.x() + r * 1.2, c.y() + r)
             << QPointF(c.x() - r * 1.2, c.y() + r);
        break;
    default:
        poly << QPointF(c.x(), c.y() + r * 1.2) << QPointF(c.x() + r * 1.2, c.y() - r)
             << QPointF(c.x() - r * 1.2, c.y() - r);
        break;
    }
    m_p.drawPolygon(poly);
}

// Least-squares polynomial of the degree through the points (x scaled to [-1, 1]).
bool Fit(const std::vector<QPointF>& pts, int degree, std::vector<double>& coef, double& x0, double& xs) {
    size_t n = pts.size();
    if (n < static_cast<size_t>(degree) + 1) return false;
    double lo = pts.front().x(), hi = lo;
    for (const QPointF& p : pts) {
        lo = std::min(lo, p.x());
        hi = std::max(hi, p.x());
    }
    if (hi <= lo) return false;
    x0 = (lo + hi) / 2;
    xs = (hi - lo) / 2;
    int m = degree + 1;
    double a[4][5] = {};
    for (const QPointF& p : pts) {
        double t = (p.x() - x0) / xs;
        double pw[8];
        pw[0] = 1;
        for (int k = 1; k < 2 * m; ++k)
            pw[k] = pw[k - 1] * t;
        for (int r = 0; r < m; ++r) {
            for (int c = 0; c < m; ++c)
                a[r][c] += pw[r + c];
            a[r][m] += pw[r] * p.y();
        }
    }
    for (int c = 0; c < m; ++c) {
        int piv = c;
        for (int r = c + 1; r < m; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
        if (std::fabs(a[piv][c]) < 1e-12) return false;
        for (int k = 0; k <= m; ++k)
            std::swap(a[c][k], a[piv][k]);
        for (int r = 0; r < m; ++r) {
            if (r == c) continue;
            double f = a[r][c] / a[c][c];
            for (int k = c; k <= m; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    coef.resize(static_cast<size_t>(m));
    for (int r = 0; r < m; ++r)
        coef[static_cast<size_t>(r)] = a[r][m] / a[r][r];
    return true;
}

int CDrawer::SubsetStyle(int id, int s, int fallback) const {
    const std::vector<double>* t = m_s.Array(id);
    return t && static_cast<size_t>(s) < t->size() ? static_cast<int>((*t)[static_cast<size_t>(s)])
                                                   : fallback;
}

double CDrawer::Baseline(const QRectF& plot, const SScale& ys, bool negativeFromX) const {
    double base = plot.bottom();
    if (negativeFromX) {
        double p;
        if (!ys.log && ys.ToPixel(0.0, &p)) base = std::clamp(p, plot.top(), plot.bottom());
    } else if (ys.inverted) {
        base = plot.top();
    }
    return base;
}

void CDrawer::SubsetPixels(int s, const SScale& ys) {
    const SScale& xs = m_xa.scale;
    std::vector<QPointF>& pts = m_k.points;
    std::vector<std::pair<size_t, int>>& runs = m_k.runs;
    std::vector<int>& index = m_k.index;
    pts.clear();
    runs.clear();
    index.clear();
    bool newRun = true;
    double lastX = 0;
    for (int i = 0; i < m_points; ++i) {
        double x = X(s, i), y = Y(s, i), px, py;
        if (IsGap(x) || IsGap(y) || !xs.ToPixel(x, &px) || !ys.ToPixel(y, &py)) {
            if (m_gapsBreak) newRun = true;
            continue;
        }
        if (m_gapThreshold > 0 && !pts.empty() && std::fabs(x - lastX) > m_gapThreshold) newRun = true;
        lastX = x;
        px = std::clamp(px, -1e5, 1e5);
        py = std::clamp(py, -1e5, 1e5);
        if (newRun) runs.push_back({pts.size(), i});
        newRun = false;
        pts.emplace_back(px, py);
        index.push_back(i);
    }
    runs.push_back({pts.size(), 0});
}

QColor CDrawer::PointColor(const SSubsetPass& pass, size_t k) const {
    return pass.perPoint ? SubsetColor(pass.s, m_k.index[k]) : pass.color;
}

// The whole pixel of a point's coordinate (clamped to ±1e5), halves away from zero as
// std::lround rounds, without the library call made twice for every point.
int PixelOf(double v) {
    const auto whole = static_cast<int>(v); // toward zero
    const double rest = v - whole;          // exact
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

void CDrawer::PixelPolyline(size_t from, size_t to) {
    // Whole pixels, and of the points falling in one pixel column only the first, the
    // lowest, the highest and the last: the same strokes with far fewer vertices in the
    // picture.
    const std::vector<QPointF>& pts = m_k.points;
    QPolygon& poly = m_k.pixels;
    poly.clear();
    size_t k = from;
    while (k < to) {
        const int column = PixelOf(pts[k].x());
        size_t e = k, lo = k, hi = k;
        while (e + 1 < to && PixelOf(pts[e + 1].x()) == column) {
            ++e;
            if (pts[e].y() < pts[lo].y()) lo = e;
            if (pts[e].y() > pts[hi].y()) hi = e;
        }
        size_t keep[4] = {k, std::min(lo, hi), std::max(lo, hi), e};
        for (size_t q : keep) {
            QPoint point(column, PixelOf(pts[q].y()));
            if (poly.isEmpty() || poly.back() != point) poly << point;
        }
        k = e + 1;
    }
    if (poly.size() >= 2 && FillsTwoPixelPen()) {
        FillTwoPixelPolyline(m_p, poly, m_p.pen().color(), m_k.wide);
        return;
    }
    m_p.drawPolyline(poly);
}

bool CDrawer::OnTargetByWholePixels() const {
    // A picture may be played at another scale.
    if (!m_asPlayed || m_p.renderHints().testFlag(QPainter::Antialiasing) ||
        m_p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform t = m_p.combinedTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy());
}

bool CDrawer::FillsTwoPixelPen() const {
    const QPen& pen = m_p.pen();
    return OnTargetByWholePixels() && pen.style() == Qt::SolidLine && pen.widthF() == 2.0 &&
           pen.capStyle() == Qt::FlatCap && pen.joinStyle() == Qt::RoundJoin && !pen.isCosmetic() &&
           pen.brush().style() == Qt::SolidPattern && pen.color().alpha() == 255;
}

void CDrawer::FillDesk() {
    // A single plotting area covers the desk within it: there the desk is left out, all but
    // a pixel's margin inside the area's edges.
    const QRect whole(0, 0, m_w, m_h);
    if (m_rowAxes.size() != 1 || !OnTargetByWholePixels() || m_back.alpha() != 255) {
        m_p.fillRect(whole, m_desk);
        return;
    }
    const QRectF& plot = m_rows[0];
    const QRect inner(QPoint(static_cast<int>(std::ceil(plot.left())) + 1, static_cast<int>(std::ceil(plot.top())) + 1),
                      QPoint(static_cast<int>(std::floor(plot.right())) - 2,
                             static_cast<int>(std::floor(plot.bottom())) - 2));
    if (inner.isEmpty() || !whole.contains(inner)) {
        m_p.fillRect(whole, m_desk);
        return;
    }
    const QRect bands[] = {QRect(QPoint(0, 0), QPoint(m_w - 1, inner.top() - 1)),
                           QRect(QPoint(0, inner.bottom() + 1), QPoint(m_w - 1, m_h - 1)),
                           QRect(QPoint(0, inner.top()), QPoint(inner.left() - 1, inner.bottom())),
                           QRect(QPoint(inner.right() + 1, inner.top()), QPoint(m_w - 1, inner.bottom()))};
    for (const QRect& band : bands)
        if (!band.isEmpty()) m_p.fillRect(band, m_desk);
}

bool CDrawer::FillsPlainPen() const {
    const QPen& pen = m_p.pen();
    return OnTargetByWholePixels() && pen.style() == Qt::SolidLine && pen.widthF() == 1.0 && !pen.isCosmetic() &&
           pen.capStyle() == Qt::SquareCap && pen.joinStyle() == Qt::BevelJoin &&
           pen.brush().style() == Qt::SolidPattern && pen.color().alpha() == 255 && m_p.opacity() == 1.0;
}

void CDrawer::DrawUpright(double x, double top, double bottom) {
    // The plain pen's line down from a whole pixel to a whole pixel is the column x falls
    // in (rounded down), both ends included.
    if (!FillsPlainPen() || top != std::floor(top) || bottom != std::floor(bottom) || bottom < top ||
        !(std::fabs(x) < 1e6 && std::fabs(top) < 1e6 && std::fabs(bottom) < 1e6)) {
        m_p.drawLine(QPointF(x, top), QPointF(x, bottom));
        return;
    }
    const int column = static_cast<int>(std::floor(x));
    m_p.fillRect(QRect(QPoint(column, static_cast<int>(top)), QPoint(column, static_cast<int>(bottom))),
                 m_p.pen().color());
}

void CDrawer::DrawFrame(const QRectF& rect) {
    // Straight on the target by whole pixels, the plain one-pixel pen outlines a rectangle
    // with whole top and bottom in the pixels its edges fall in, fractional sides rounded
    // down: four fills, without the stroker's set-up. They do not overlap, so an outline in
    // any colour is the same.
    if (!FillsPlainPen() || rect.top() != std::floor(rect.top()) ||
        rect.bottom() != std::floor(rect.bottom()) || rect.width() < 2 || rect.height() < 2 ||
        !(std::fabs(rect.left()) < 1e6 && std::fabs(rect.right()) < 1e6 && std::fabs(rect.top()) < 1e6 &&
          std::fabs(rect.bottom()) < 1e6)) {
        m_p.drawRect(rect);
        return;
    }
    const int left = static_cast<int>(std::floor(rect.left())), right = static_cast<int>(std::floor(rect.right()));
    const int top = static_cast<int>(rect.top()), bottom = static_cast<int>(rect.bottom());
    const QColor color = m_p.pen().color();
    m_p.fillRect(QRect(QPoint(left, top), QPoint(right, top)), color);
    m_p.fillRect(QRect(QPoint(left, bottom), QPoint(right, bottom)), color);
    m_p.fillRect(QRect(QPoint(left, top + 1), QPoint(left, bottom - 1)), color);
    m_p.fillRect(QRect(QPoint(right, top + 1), QPoint(right, bottom - 1)), color);
}

void CDrawer::ColorRunPolylines(int s, size_t from, size_t to, const QPen& pen, QPointF offset) {
    // Each run of one colour is one polyline (a segment takes the colour of its end point).
    const std::vector<QPointF>& pts = m_k.points;
    const std::vector<int>& index = m_k.index;
    size_t k = from;
    while (k + 1 < to) {
        QColor c = SubsetColor(s, index[k + 1]);
        size_t e = k + 1;
        while (e + 1 < to && SubsetColor(s, index[e + 1]) == c)
            ++e;
        QPen p2 = pen;
        p2.setColor(offset.isNull() ? c : pen.color());
        m_p.setPen(p2);
        QPolygonF& poly = m_k.poly;
        poly.clear();
        for (size_t q = k; q <= e; ++q)
            poly << pts[q] + offset;
        m_p.drawPolyline(poly);
        k = e;
    }
}

void CDrawer::RunPolyline(const SSubsetPass& pass, size_t from, size_t to, const QPen& pen, QPointF offset) {
    const std::vector<QPointF>& pts = m_k.points;
    if (to - from < 2) {
        if (to - from == 1) {
            m_p.setPen(pen);
            m_p.drawPoint(pts[from] + offset);
        }
        return;
    }
    if (pass.perPoint) {
        ColorRunPolylines(pass.s, from, to, pen, offset);
        return;
    }
    m_p.setPen(pen);
    if (offset.isNull()) {
        PixelPolyline(from, to);
        return;
    }
    QPolygonF& poly = m_k.poly;
    poly.clear();
    for (size_t k = from; k < to; ++k)
        poly << pts[k] + offset;
    m_p.drawPolyline(poly);
}

void CDrawer::StrokeWithShadow(const SSubsetPass& pass, const QPolygonF& poly, const QPen& pen) {
    if (pass.shadows) {
        m_p.setPen(LinePen(pass.lineType, m_shadow));
        m_p.drawPolyline(poly.translated(2, 2));
    }
    m_p.setPen(pen);
    m_p.drawPolyline(poly);
}

void CDrawer::SplinePolygon(size_t from, size_t to) {
    // Catmull-Rom segments of eight steps through the run's points.
    const std::vector<QPointF>& pts = m_k.points;
    QPolygonF& poly = m_k.poly;
    poly.clear();
    for (size_t k = from; k + 1 < to; ++k) {
        QPointF p0 = pts[k > from ? k - 1 : k], p1 = pts[k], p2 = pts[k + 1],
                p3 = pts[k + 2 < to ? k + 2 : k + 1];
        for (int j = 0; j < 8; ++j) {
            double t = j / 8.0, t2 = t * t, t3 = t2 * t;
            poly << 0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                           (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
        }
    }
    poly << pts[to - 1];
}

void CDrawer::StepPolygon(size_t from, size_t to) {
    const std::vector<QPointF>& pts = m_k.points;
    QPolygonF& poly = m_k.poly;
    poly.clear();
    for (size_t k = from; k < to; ++k) {
        if (k > from) poly << QPointF(pts[k].x(), pts[k - 1].y());
        poly << pts[k];
    }
}

void CDrawer::DrawLines(const SSubsetPass& pass, bool spline, bool step) {
    const std::vector<std::pair<size_t, int>>& runs = m_k.runs;
    QPen pen = LinePen(pass.lineType, pass.color);
    for (size_t r = 0; r + 1 < runs.size(); ++r) {
        size_t from = runs[r].first, to = runs[r + 1].first;
        if (spline && to - from >= 3) {
            SplinePolygon(from, to);
            StrokeWithShadow(pass, m_k.poly, pen);
            continue;
        }
        if (step) {
            StepPolygon(from, to);
            StrokeWithShadow(pass, m_k.poly, pen);
            continue;
        }
        if (pass.shadows) RunPolyline(pass, from, to, LinePen(pass.lineType, m_shadow), QPointF(2, 2));
        RunPolyline(pass, from, to, pen, QPointF());
    }
}

void CDrawer::DrawPointMarkers(const SSubsetPass& pass) {
    const std::vector<QPointF>& pts = m_k.points;
    for (size_t k = 0; k < pts.size(); ++k) {
        if (pass.shadows) DrawMarker(pts[k] + QPointF(2, 2), pass.pointType, m_shadow);
        DrawMarker(pts[k], pass.pointType, PointColor(pass, k));
    }
}

void CDrawer::DrawFitLine(const SSubsetPass& pass, int degree) {
    std::vector<double> coef;
    double x0 = 0, xsc = 1;
    if (!Fit(m_k.points, degree, coef, x0, xsc)) return;
    QPolygonF& poly = m_k.poly;
    poly.clear();
    int steps = degree == 1 ? 1 : 100;
    for (int k = 0; k <= steps; ++k) {
        double t = -1 + 2.0 * k / steps, y = 0;
        for (size_t c = coef.size(); c-- > 0;)
            y = y * t + coef[c];
        poly << QPointF(x0 + t * xsc, y);
    }
    m_p.setPen(LinePen(pass.lineType, pass.color));
    m_p.drawPolyline(poly);
}

void CDrawer::DrawBars(const SSubsetPass& pass, int barIndex, int barCount) {
    const std::vector<QPointF>& pts = m_k.points;
    double step = m_points > 0 ? pass.plot.width() / m_points : pass.plot.width();
    double share = N(prop::kBarWidth, 0.8);
    if (!(share > 0.05)) share = 0.8;
    share = std::min(share, 1.0);
    double w = std::max(1.0, step * share / std::max(1, barCount));
    for (size_t k = 0; k < pts.size(); ++k) {
        double left = pts[k].x() - step * share / 2 + w * barIndex;
        QRectF bar(QPointF(left, std::min(pts[k].y(), pass.base)),
                   QPointF(left + w, std::max(pts[k].y(), pass.base)));
        QColor c = PointColor(pass, k);
        if (pass.shadows) m_p.fillRect(bar.translated(2, 2), m_shadow);
        m_p.setPen(QPen(c.darker(140), 1));
        m_p.setBrush(c);
        m_p.drawPolygon(QPolygonF(bar));
    }
}

void CDrawer::DrawArea(const SSubsetPass& pass) {
    const std::vector<QPointF>& pts = m_k.points;
    const std::vector<std::pair<size_t, int>>& runs = m_k.runs;
    for (size_t r = 0; r + 1 < runs.size(); ++r) {
        size_t from = runs[r].first, to = runs[r + 1].first;
        if (to == from) continue;
        QPolygonF& poly = m_k.poly;
        poly.clear();
        poly << QPointF(pts[from].x(), pass.base);
        for (size_t k = from; k < to; ++k)
            poly << pts[k];
        poly << QPointF(pts[to - 1].x(), pass.base);
        m_p.setPen(QPen(pass.color.darker(140), 1));
        m_p.setBrush(pass.color);
        m_p.drawPolygon(poly);
    }
}

void CDrawer::DrawSticks(const SSubsetPass& pass) {
    const std::vector<QPointF>& pts = m_k.points;
    QPen pen = LinePen(pass.lineType, pass.color);
    for (size_t k = 0; k < pts.size(); ++k) {
        if (pass.perPoint) pen.setColor(SubsetColor(pass.s, m_k.index[k]));
        m_p.setPen(pen);
        m_p.drawLine(QPointF(pts[k].x(), pass.base), pts[k]);
    }
}

void CDrawer::DrawBubbles(const SSubsetPass& pass) {
    const std::vector<QPointF>& pts = m_k.points;
    const std::vector<int>& index = m_k.index;
    double biggest = 0;
    for (int i : index)
        biggest = std::max(biggest, std::fabs(Y(pass.s, i)));
    double rmax = (std::clamp(I(prop::kBubbleSize, 0), 0, 2) + 2) * std::max(2.0, m_h / 100.0);
    for (size_t k = 0; k < pts.size(); ++k) {
        double r =
            biggest > 0 ? std::max(2.0, rmax * std::sqrt(std::fabs(Y(pass.s, index[k])) / biggest)) : 2.0;
        QColor c = PointColor(pass, k);
        QPolygonF& poly = m_k.poly;
        poly.clear();
        for (int q = 0; q < 24; ++q)
            poly << pts[k] + QPointF(r * std::cos(q * M_PI / 12), r * std::sin(q * M_PI / 12));
        m_p.setPen(QPen(c.darker(150), 1));
        m_p.setBrush(c);
        m_p.drawPolygon(poly);
    }
}

void CDrawer::DrawRibbon(const SSubsetPass& pass) {
    // A band of fixed height standing on the curve, each segment one quadrilateral.
    const std::vector<QPointF>& pts = m_k.points;
    const std::vector<std::pair<size_t, int>>& runs = m_k.runs;
    QPointF depth(0, -std::max(4.0, m_h / 50.0));
    for (size_t r = 0; r + 1 < runs.size(); ++r)
        for (size_t k = runs[r].first; k + 1 < runs[r + 1].first; ++k) {
            QPolygonF& poly = m_k.poly;
            poly.clear();
            poly << pts[k] << pts[k + 1] << pts[k + 1] + depth << pts[k] + depth;
            QColor c = pass.perPoint ? SubsetColor(pass.s, m_k.index[k + 1]) : pass.color;
            m_p.setPen(QPen(c.darker(160), 1));
            m_p.setBrush(c);
            m_p.drawPolygon(poly);
        }
}

void CDrawer::DrawDataLabels(int s) {
    const std::vector<QPointF>& pts = m_k.points;
    SetFont(m_annotFont);
    m_p.setPen(Pen(m_text));
    for (size_t k = 0; k < pts.size(); ++k)
        Text(pts[k] + QPointF(3, -3),
             FormatNumber(Y(s, m_k.index[k]), std::pow(10.0, -m_precision), "", m_precision));
}

void CDrawer::DrawSubset(int s, const SScale& ys, int method, int barIndex, int barCount,
                         bool negativeFromX) {
    const QRectF& plot = m_g.plot[m_axisOf[static_cast<size_t>(s)]];
    // Baseline of bars, areas and sticks: zero when wanted and shown, else the bottom.
    const double base = Baseline(plot, ys, negativeFromX);
    // Points as pixels, with the index of each; gaps split runs.
    SubsetPixels(s, ys);
    const bool perPoint = m_pointColors != nullptr;
    QColor color = SubsetColor(s, -1);
    if (perPoint) color = SubsetColor(s, m_k.index.empty() ? 0 : m_k.index.front());
    const SSubsetPass pass{s,
                           plot,
                           SubsetStyle(prop::kLineTypes, s, kMediumSolid),
                           SubsetStyle(prop::kPointTypes, s, kCircle),
                           I(prop::kDataShadows, 0) != 0,
                           perPoint,
                           color,
                           base};
    switch (method) {
    case kBar:
        DrawBars(pass, barIndex, barCount);
        break;
    case kArea:
        DrawArea(pass);
        break;
    case kStick:
        DrawSticks(pass);
        break;
    case kPoint:
        DrawPointMarkers(pass);
        break;
    case kPointsFitLine:
        DrawPointMarkers(pass);
        DrawFitLine(pass, 1);
        break;
    case kPointsFitCurve:
        DrawPointMarkers(pass);
        DrawFitLine(pass, 3);
        break;
    case kBubble:
        DrawBubbles(pass);
        break;
    case kPointSpline:
        DrawLines(pass, true, false);
        DrawPointMarkers(pass);
        break;
    case kSpline:
        DrawLines(pass, true, false);
        break;
    case kPointLine:
        DrawLines(pass, false, false);
        DrawPointMarkers(pass);
        break;
    case kStep:
        DrawLines(pass, false, true);
        break;
    case kRibbon:
        DrawRibbon(pass);
        break;
    default:
        DrawLines(pass, false, false);
        break; // line, and any other code
    }
    if (I(prop::kDataLabels, 0) != 0) DrawDataLabels(s);
}

void CDrawer::DrawGrid(int axis) {
    int lines = std::clamp(I(prop::kGridLines, 0), 0, 3);
    if (lines == 3) return;
    int style = std::clamp(I(prop::kGridStyle, 2), 0, 3);
    m_p.setPen(Pen(m_fore, style == 1 ? 2 : 1, style == 2 ? Qt::DotLine : style == 3 ? Qt::DashLine : Qt::SolidLine,
                   Qt::FlatCap));
    const QRectF& plot = m_g.plot[axis];
    std::vector<QLineF>& grid = m_k.lines;
    grid.clear();
    if (lines == 0 || lines == 1) {
        SAxisDraw& y = m_left[axis].used || !m_right[axis].used ? m_left[axis] : m_right[axis];
        for (const STick& t : y.ticks) {
            if (!t.major && !y.longTicks) continue;
            double p;
            if (y.scale.ToPixel(t.value, &p) && p > plot.top() && p < plot.bottom())
                grid.emplace_back(QPointF(plot.left(), std::round(p)), QPointF(plot.right(), std::round(p)));
        }
    }
    if (lines == 0 || lines == 2) {
        for (const STick& t : m_xa.ticks) {
            if (!t.major && !m_xa.longTicks) continue;
            double p;
            if (m_xa.scale.ToPixel(t.value, &p) && p > plot.left() && p < plot.right())
                grid.emplace_back(QPointF(std::round(p), plot.top()), QPointF(std::round(p), plot.bottom()));
        }
    }
    // The dots written straight where the painter would write them alike; otherwise in one
    // call: each line starts its dashes afresh, as drawn one by one.
    if (!DrawDottedLines(m_p, grid, m_k.wide)) m_p.drawLines(grid.data(), static_cast<int>(grid.size()));
}

void CDrawer::DrawSubsets(int axis) {
    bool negativeFromX = I(prop::kNegativeFromX, 1, axis) != 0;
    for (int side = 0; side < 2; ++side) {
        const SAxisDraw& a = side ? m_right[axis] : m_left[axis];
        int bars = 0;
        for (int s = 0; s < m_subsets; ++s)
            if (m_axisOf[static_cast<size_t>(s)] == axis && m_rightOf[static_cast<size_t>(s)] == side) ++bars;
        int barIndex = 0;
        for (int s = 0; s < m_subsets; ++s) {
            if (m_axisOf[static_cast<size_t>(s)] != axis || m_rightOf[static_cast<size_t>(s)] != side)
                continue;
            DrawSubset(s, a.scale, a.method, barIndex++, bars, negativeFromX);
        }
    }
}

void CDrawer::DrawYScale(int axis, bool right, double x) {
    SAxisDraw& a = right ? m_right[axis] : m_left[axis];
    const QRectF& plot = m_g.plot[axis];
    double tick = m_labelH * 0.35;
    double dir = right ? 1 : -1;
    m_p.setPen(Pen(a.color));
    DrawUpright(x, plot.top(), plot.bottom());
    SetFont(m_labelFont);
    QFontMetricsF fm(m_labelFont);
    size_t li = 0;
    // The ticks go in one call after the numbers, in the numbers' pen.
    std::vector<QLineF>& ticks = m_k.lines;
    ticks.clear();
    for (const STick& t : a.ticks) {
        double p;
        if (!a.scale.ToPixel(t.value, &p) || p < plot.top() - 0.5 || p > plot.bottom() + 0.5) {
            if (t.major) ++li;
            continue;
        }
        ticks.emplace_back(QPointF(x, p), QPointF(x + dir * (t.major ? tick : tick / 2), p));
        if (t.major && li < a.labels.size()) {
            const QString& text = a.labels[li++];
            double w = Width(m_labelFont, text);
            double tx = right ? x + tick * 1.5 : x - tick * 1.5 - w;
            Text(QPointF(tx, p + fm.ascent() / 2 - 1), text);
        }
    }
    m_p.drawLines(ticks.data(), static_cast<int>(ticks.size()));
    QRectF scaleRect = right ? QRectF(x, plot.top(), a.width, plot.height())
                             : QRectF(x - a.width, plot.top(), a.width, plot.height());
    double labelBand = a.label.isEmpty() ? 0 : m_labelH * 1.2;
    QRectF numbers = right ? QRectF(x, plot.top(), a.width - labelBand, plot.height())
                           : QRectF(x - a.width + labelBand, plot.top(), a.width - labelBand, plot.height());
    Hot(numbers, kHotYAxis, axis, right ? 1 : 0);
    if (!a.label.isEmpty()) {
        double w = Width(m_labelFont, a.label);
        double cx = right ? scaleRect.right() - m_labelH * 0.6 : scaleRect.left() + m_labelH * 0.6;
        double cy = plot.center().y();
        m_p.save();
        m_p.translate(cx, cy);
        m_p.rotate(right ? 90 : -90);
        Text(QPointF(-w / 2, fm.ascent() / 2 - 1), a.label);
        m_p.restore();
        double h = std::min(w, plot.height());
        Hot(QRectF(cx - m_labelH * 0.6, cy - h / 2, m_labelH * 1.2, h), kHotYAxisLabel, axis, right ? 1 : 0);
    }
}

void CDrawer::DrawXScale() {
    SAxisDraw& a = m_xa;
    QRectF bottomPlot = m_rows[m_rowAxes.size() - 1];
    double y = bottomPlot.bottom();
    double tick = m_labelH * 0.35;
    m_p.setPen(Pen(a.color));
    m_p.drawLine(QPointF(bottomPlot.left(), y), QPointF(bottomPlot.right(), y));
    SetFont(m_labelFont);
    QFontMetricsF fm(m_labelFont);
    size_t li = 0;
    double lastRight = -1e9;
    QString lastDay;
    std::vector<QLineF>& ticks = m_k.lines;
    ticks.clear();
    for (const STick& t : a.ticks) {
        double p;
        if (!a.scale.ToPixel(t.value, &p) || p < bottomPlot.left() - 0.5 || p > bottomPlot.right() + 0.5) {
            if (t.major) ++li;
            continue;
        }
        ticks.emplace_back(QPointF(p, y), QPointF(p, y + (t.major ? tick : tick / 2)));
        if (t.major && li < a.labels.size()) {
            const QString& text = a.labels[li++];
            double w = Width(m_labelFont, text);
            if (p - w / 2 < lastRight + 2) continue;
            Text(QPointF(p - w / 2, y + tick + fm.ascent()), text);
            lastRight = p + w / 2;
            if (a.dateTime && a.majorStep < 1.0) {
                // The day under the first time of each day.
                QString day = KeptDateText(t.value, QStringLiteral("MM/dd/yy"));
                if (day != lastDay) {
                    Text(QPointF(p - Width(m_labelFont, day) / 2, y + tick + fm.ascent() + m_labelH), day);
                    lastDay = day;
                }
            }
        }
    }
    m_p.drawLines(ticks.data(), static_cast<int>(ticks.size()));
    double numbersH = tick + m_labelH * (a.dateTime ? 2 : 1);
    Hot(QRectF(bottomPlot.left(), y, bottomPlot.width(), numbersH), kHotXAxis);
    if (!a.label.isEmpty()) {
        double w = Width(m_labelFont, a.label);
        double lx = bottomPlot.center().x() - w / 2, ly = y + numbersH + m_labelH * 0.1;
        Text(QPointF(lx, ly + fm.ascent()), a.label);
        Hot(QRectF(lx, ly, w, m_labelH), kHotXAxisLabel);
    }
}

void CDrawer::DrawBoundsAndLines() {
    QFontMetricsF fm(m_annotFont);
    SetFont(m_annotFont);
    // Bound lines on chart axis 0's left scale.
    int shown = I(prop::kBoundsShown, 0);
    for (int b = 0; b < 2; ++b) {
        if (!(shown & (1 << b)) || m_g.axes < 1) continue;
        const SScale& ys = m_left[0].used || !m_right[0].used ? m_left[0].scale : m_right[0].scale;
        double v = N(b == 0 ? prop::kUpperBoundValue : prop::kLowerBoundValue, kGap), p;
        if (!ys.ToPixel(v, &p)) continue;
        p = std::round(p); // the pixel that conversions answer for the value
        const QRectF& plot = m_g.plot[0];
        if (p < plot.top() || p > plot.bottom()) continue;
        QPen pen(QColor(200, 0, 0), 1, Qt::DashLine);
        m_p.setPen(pen);
        m_p.drawLine(QPointF(plot.left(), p), QPointF(plot.right(), p));
        QString text =
            QString::fromUtf8(m_s.Text(b == 0 ? prop::kUpperBoundText : prop::kLowerBoundText).c_str());
        if (!text.isEmpty()) {
            m_p.setPen(Pen(m_text));
            Text(QPointF(plot.left() + 3, b == 0 ? p - 2 : p + fm.ascent() + 1), text);
        }
        Hot(QRectF(plot.left(), p - 3, plot.width(), 6), kHotBound, b);
    }
    auto lineTexts = [&](int id, size_t k) {
        const std::vector<std::string>* t = m_s.Texts(id);
        return t && k < t->size() ? QString::fromUtf8((*t)[k].c_str()) : QString();
    };
    auto arrayAt = [&](int id, size_t k, double fallback) {
        const std::vector<double>* v = m_s.Array(id);
        return v && k < v->size() ? (*v)[k] : fallback;
    };
    double top = m_rows[0].top(), bottom = m_rows[m_rowAxes.size() - 1].bottom();
    // Vertical line annotations.
    if (const std::vector<double>* pos = m_s.Array(prop::kXLinePositions)) {
        for (size_t k = 0; k < pos->size(); ++k) {
            double p;
            if (!m_xa.scale.ToPixel((*pos)[k], &p) || p < m_plotAll.left() || p > m_plotAll.right()) continue;
            p = std::round(p);
            QColor c = Col(arrayAt(prop::kXLineColors, k, 0));
            QPen pen = LinePen(static_cast<int>(arrayAt(prop::kXLineStyles, k, kThinSolid)), c);
            m_p.setPen(pen);
            m_p.drawLine(QPointF(p, top), QPointF(p, bottom));
            QString text = lineTexts(prop::kXLineTexts, k);
            if (!text.isEmpty()) {
                m_p.setPen(c);
                m_p.save();
                m_p.translate(p + pen.widthF() / 2 + 2, top + 3);
                m_p.rotate(90);
                Text(QPointF(0, 0), text);
                m_p.restore();
            }
            Hot(QRectF(p - 3, top, 6, bottom - top), kHotXLineAnnotation, static_cast<int>(k));
        }
    }
    // Horizontal line annotations.
    if (const std::vector<double>* pos = m_s.Array(prop::kYLinePositions)) {
        for (size_t k = 0; k < pos->size(); ++k) {
            int axis = static_cast<int>(arrayAt(prop::kYLineAxes, k, 0));
            if (axis < 0 || axis >= m_g.axes) continue;
            const SScale& ys =
                m_left[axis].used || !m_right[axis].used ? m_left[axis].scale : m_right[axis].scale;
            const QRectF& plot = m_g.plot[axis];
            double p;
            if (!ys.ToPixel((*pos)[k], &p) || p < plot.top() || p > plot.bottom()) continue;
            p = std::round(p);
            QColor c = Col(arrayAt(prop::kYLineColors, k, 0));
            m_p.setPen(LinePen(static_cast<int>(arrayAt(prop::kYLineStyles, k, kThinSolid)), c));
            m_p.drawLine(QPointF(plot.left(), p), QPointF(plot.right(), p));
            QString text = lineTexts(prop::kYLineTexts, k);
            if (!text.isEmpty()) {
                m_p.setPen(c);
                Text(QPointF(plot.right() - Width(m_annotFont, text) - 3, p - 2), text);
            }
            Hot(QRectF(plot.left(), p - 3, plot.width(), 6), kHotYLineAnnotation, static_cast<int>(k), axis);
        }
    }
    // Time marks: a line over every row and the text beside it.
    if (const std::vector<double>* pos = m_s.Array(prop::kAxisMarkPositions)) {
        for (size_t k = 0; k < pos->size(); ++k) {
            double p;
            if (!m_xa.scale.ToPixel((*pos)[k], &p) || p < m_plotAll.left() || p > m_plotAll.right()) continue;
            p = std::round(p);
            QColor c = Col(arrayAt(prop::kAxisMarkColors, k, 0));
            m_p.setPen(QPen(c, 1));
            m_p.drawLine(QPointF(p, top), QPointF(p, bottom));
            QPolygonF tri;
            tri << QPointF(p - 4, bottom) << QPointF(p + 4, bottom) << QPointF(p, bottom - 6);
            m_p.setBrush(c);
            m_p.drawPolygon(tri);
            QString text = Unspaced(lineTexts(prop::kAxisMarkTexts, k)).trimmed();
            if (!text.isEmpty()) {
                m_p.save();
                m_p.translate(p + 2, top + 3);
                m_p.rotate(90);
                Text(QPointF(0, 0), text);
                m_p.restore();
            }
            Hot(QRectF(p - 3, top, 6, bottom - top), kHotAxisAnnotation, static_cast<int>(k));
        }
    }
}

void CDrawer::Legend(QRectF& area) {
    m_legendSubsets.clear();
    const std::vector<double>* which = m_s.Array(prop::kLegendSubsets);
    const std::vector<std::string>* labels = m_s.Texts(prop::kSubsetLabels);
    if (which && !which->empty()) {
        for (double v : *which) {
            int s = static_cast<int>(v);
            if (v >= 0 && s < m_subsets &&
                std::find(m_legendSubsets.begin(), m_legendSubsets.end(), s) == m_legendSubsets.end())
                m_legendSubsets.push_back(s);
        }
    } else if (!which && labels) {
        for (int s = 0; s < m_subsets && static_cast<size_t>(s) < labels->size(); ++s)
            if (!(*labels)[static_cast<size_t>(s)].empty()) m_legendSubsets.push_back(s);
    }
    m_legendRect = QRectF();
    if (m_legendSubsets.empty()) return;
    m_legendLoc = I(prop::kLegendLocation, 3);
    if (m_legendLoc < 0 || m_legendLoc > 3) m_legendLoc = 3;
    QFontMetricsF fm(m_legendFont);
    double h = fm.height(), sample = h * 2.2;
    double widest = 0, total = 0;
    for (int s : m_legendSubsets) {
        QString t = labels && static_cast<size_t>(s) < labels->size()
                        ? QString::fromUtf8((*labels)[static_cast<size_t>(s)].c_str())
                        : QString();
        double w = sample + h * 0.4 + Width(m_legendFont, t) + h;
        widest = std::max(widest, w);
        total += w;
    }
    double pad = h * 0.3;
    if (m_legendLoc == 0 || m_legendLoc == 1) {
        int perLine = std::max(1, static_cast<int>(area.width() / std::max(1.0, widest)));
        int linesN = (static_cast<int>(m_legendSubsets.size()) + perLine - 1) / perLine;
        double lh = linesN * h + 2 * pad;
        double w = std::min(area.width(), total <= area.width() ? total : perLine * widest) + 2 * pad;
        double top = m_legendLoc == 0 ? area.top() : area.bottom() - lh;
        m_legendRect = QRectF(area.center().x() - w / 2, top, w, lh);
        if (m_legendLoc == 0)
            area.setTop(area.top() + lh + pad);
        else
            area.setBottom(area.bottom() - lh - pad);
    } else {
        double lh = m_legendSubsets.size() * h + 2 * pad, w = widest + 2 * pad;
        double left = m_legendLoc == 2 ? area.left() : area.right() - w;
        m_legendRect =
            QRectF(left, area.center().y() - std::min(lh, area.height()) / 2, w, std::min(lh, area.height()));
        if (m_legendLoc == 2)
            area.setLeft(area.left() + w + pad);
        else
            area.setRight(area.right() - w - pad);
    }
}

void CDrawer::DrawLegend() {
    if (m_legendSubsets.empty()) return;
    const std::vector<std::string>* labels = m_s.Texts(prop::kSubsetLabels);
    QFontMetricsF fm(m_legendFont);
    double h = fm.height(), sample = h * 2.2, pad = h * 0.3;
    m_p.setPen(Pen(m_fore));
    m_p.setBrush(Qt::NoBrush);
    m_p.drawRect(m_legendRect);
    SetFont(m_legendFont);
    double x = m_legendRect.left() + pad, y = m_legendRect.top() + pad;
    bool across = m_legendLoc == 0 || m_legendLoc == 1;
    const std::vector<double>* lt = m_s.Array(prop::kLineTypes);
    const std::vector<double>* pt = m_s.Array(prop::kPointTypes);
    for (int s : m_legendSubsets) {
        QString t = labels && static_cast<size_t>(s) < labels->size()
                        ? QString::fromUtf8((*labels)[static_cast<size_t>(s)].c_str())
                        : QString();
        double w = sample + h * 0.4 + Width(m_legendFont, t) + h;
        if (across && x + w > m_legendRect.right() - pad + 0.5 && x > m_legendRect.left() + pad) {
            x = m_legendRect.left() + pad;
            y += h;
        }
        QColor c = SubsetColor(s, 0);
        int axis = m_axisOf[static_cast<size_t>(s)];
        int method = m_rightOf[static_cast<size_t>(s)] ? m_right[axis].method : m_left[axis].method;
        double cy = y + h / 2;
        int lineType = lt && static_cast<size_t>(s) < lt->size()
                           ? static_cast<int>((*lt)[static_cast<size_t>(s)])
                           : kMediumSolid;
        bool drawsPoints = method == kPoint || method == kPointsFitLine || method == kPointsFitCurve ||
                           method == kPointSpline || method == kPointLine;
        if (method == kBar || method == kArea || method == kBubble || method == kRibbon) {
            m_p.fillRect(QRectF(x, y + h * 0.2, sample, h * 0.6), c);
        } else if (method != kPoint) {
            m_p.setPen(LinePen(lineType, c));
            m_p.drawLine(QPointF(x, cy), QPointF(x + sample, cy));
        }
        if (drawsPoints)
            DrawMarker(QPointF(x + sample / 2, cy),
                       pt && static_cast<size_t>(s) < pt->size()
                           ? static_cast<int>((*pt)[static_cast<size_t>(s)])
                           : kCircle,
                       c);
        m_p.setPen(Pen(m_text));
        Text(QPointF(x + sample + h * 0.4, y + fm.ascent()), t);
        Hot(QRectF(x, y, w - h, h), kHotLegend, s);
        if (across)
            x += w;
        else
            y += h;
    }
}

STextWidths& CDrawer::Texts(const QFont& font) {
    std::vector<STextWidths>& fonts = m_k.textWidths;
    auto entry =
        std::find_if(fonts.begin(), fonts.end(), [&font](const STextWidths& e) { return e.font == font; });
    if (entry != fonts.end()) return *entry;
    if (fonts.size() >= 8) fonts.clear();
    fonts.emplace_back().font = font;
    return fonts.back();
}

double CDrawer::KeptNiceStep(double span, double count, bool decadesOnly) {
    for (const SScratch::SNiceStep& known : m_k.niceSteps)
        if (known.span == span && known.count == count && known.decadesOnly == decadesOnly) return known.step;
    SScratch::SNiceStep& entry = m_k.niceSteps[m_k.nextNiceStep++ % m_k.niceSteps.size()];
    entry = {span, count, decadesOnly, NiceStep(span, count, decadesOnly)};
    return entry.step;
}

QString CDrawer::KeptDateText(double days, const QString& format) {
    if (m_k.dateTexts.size() >= 8 && !m_k.dateTexts.contains(format)) m_k.dateTexts.clear();
    QHash<double, QString>& texts = m_k.dateTexts[format];
    const auto known = texts.constFind(days);
    if (known != texts.constEnd()) return *known;
    if (texts.size() >= 1024) texts.clear();
    return *texts.insert(days, DateText(days, format));
}

double CDrawer::Width(const QFont& font, const QString& text) {
    STextWidths& entry = Texts(font);
    const auto known = entry.widths.constFind(text);
    if (known != entry.widths.constEnd()) return *known;
    if (entry.widths.size() >= 1024) entry.widths.clear();
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    entry.widths.insert(text, width);
    return width;
}

namespace {
// Texts a one-line text box lays out as they stand: no line breaks, tabs, mnemonics or
// length variants, which the box would rewrite first.
bool LaysOutAsItStands(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c == QLatin1Char('&') || c.unicode() == 0x9c ||
               c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}
} // namespace

const STextWidths::SLaidOut* CDrawer::BoxLayout(STextWidths& entry, const QString& text) {
    // A lay-out holds font engines of the thread that made it, which keeps them for itself:
    // a chart drawn on another thread lays its texts out again there.
    if (m_k.layoutThread != std::this_thread::get_id()) {
        for (STextWidths& other : m_k.textWidths)
            other.layouts.clear();
        m_k.layoutThread = std::this_thread::get_id();
    }
    const auto known = entry.layouts.find(text);
    if (known != entry.layouts.end()) return &known->second;
    if (!LaysOutAsItStands(text)) return nullptr;
    if (entry.layouts.size() >= 256) entry.layouts.clear(); // a lay-out shows a few dozen
    // As a one-line, left-to-right text box at the top left lays it out.
    auto layout = std::make_unique<QTextLayout>(text, entry.font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    if (layout->lineCount() != 1) return nullptr;
    STextWidths::SLaidOut laidOut;
    laidOut.runs = layout->lineAt(0).glyphRuns();
    laidOut.layout = std::move(layout);
    return &entry.layouts.emplace(text, std::move(laidOut)).first->second;
}

void CDrawer::Text(const QPointF& baseline, const QString& text) {
    if (!m_asPlayed) {
        m_p.drawText(baseline, text);
        return;
    }
    const QFont& font = m_p.font();
    if (font.underline() || font.overline() || font.strikeOut()) {
        // A picture keeps the lines apart from the text, where the text would have them:
        // this text alone is recorded and played.
        QPicture one;
        {
            QPainter recorder(&one);
            recorder.setRenderHints(m_p.renderHints());
            recorder.setFont(font);
            recorder.setPen(m_p.pen());
            recorder.drawText(baseline, text);
        }
        m_p.drawPicture(0, 0, one);
        return;
    }
    // A played picture sets its text from the top of a one-pixel box the whole ascent
    // above the baseline, the ascent in whole pixels. The box's lay-out is kept: the same
    // labels come in every lay-out.
    STextWidths& entry = Texts(font);
    if (entry.ascent < 0) entry.ascent = QFontMetrics(font).ascent();
    const QPointF top(baseline.x(), baseline.y() - entry.ascent);
    if (const STextWidths::SLaidOut* laidOut = BoxLayout(entry, text)) {
        // Glyph runs carry no characters: an engine that keeps the text (a PDF page's
        // recording, a printer) is given the line, which hands them on with the glyphs.
        if (m_p.paintEngine() && m_p.paintEngine()->type() == QPaintEngine::Raster) {
            for (const QGlyphRun& run : laidOut->runs)
                m_p.drawGlyphRun(top, run);
        } else {
            laidOut->layout->lineAt(0).draw(&m_p, top);
        }
        return;
    }
    m_p.drawText(QRectF(top, QSizeF(1, 1)), Qt::TextSingleLine | Qt::TextDontClip | Qt::TextForceLeftToRight,
                 text);
}

void CDrawer::Run() {
    // A new geometry, whose hot spots take the old ones' buffer.
    std::vector<SHotRect> hots = std::move(m_g.hots);
    hots.clear();
    m_g = SGeometry();
    m_g.hots = std::move(hots);
    m_g.width = m_w;
    m_g.height = m_h;
    if (m_w <= 0 || m_h <= 0) return;
    m_p.setRenderHint(QPainter::Antialiasing, false);
    m_p.setRenderHint(QPainter::TextAntialiasing, false);
    m_text = Col(N(prop::kTextColor, 0x000000));
    m_fore = Col(N(prop::kGraphForeColor, 0x000000));
    m_back = Col(N(prop::kGraphBackColor, 0xFFFFFF));
    m_desk = Col(N(prop::kDeskColor, 0xE0E0E0));
    m_shadow = Col(N(prop::kShadowColor, 0x808080));
    m_gapsBreak = I(prop::kShowNullGaps, 1) != 0;
    m_gapThreshold = N(prop::kLineGapThreshold, 0);
    if (!std::isfinite(m_gapThreshold) || m_gapThreshold < 0) m_gapThreshold = 0;
    m_precision = std::clamp(I(prop::kDataPrecision, 3), 0, 7);
    m_pointSize = std::clamp(I(prop::kPointSize, 0), 0, 3);
    Fonts();
    Subsets();
    m_g.axes = m_axes;

    double margin = std::max(4.0, m_h / 60.0);
    QRectF area(margin, margin, m_w - 2 * margin, m_h - 2 * margin);
    // Titles, drawn on the desk once the plotting areas are known.
    QString titles[2];
    QPointF titleAt[2];
    for (int k = 0; k < 2; ++k) {
        QString t = QString::fromUtf8(m_s.Text(k == 0 ? prop::kMainTitle : prop::kSubTitle).c_str());
        if (t.isEmpty()) continue;
        QFont& f = k == 0 ? m_titleFont : m_subFont;
        QFontMetricsF fm(f);
        double w = Width(f, t);
        QRectF r(m_w / 2.0 - w / 2, area.top(), w, fm.height());
        titles[k] = t;
        titleAt[k] = QPointF(r.left(), r.top() + fm.ascent());
        Hot(r, k == 0 ? kHotMainTitle : kHotSubTitle);
        area.setTop(r.bottom() + margin / 2);
    }
    Legend(area);
    // X axis band at the bottom.
    m_xScaleH = m_labelH * 0.35 + m_labelH * (I(prop::kXDateTime, 0) ? 2 : 1) +
                (m_s.Text(prop::kXLabel).empty() ? 0 : m_labelH * 1.2) + m_labelH * 0.2;
    double plotTop = area.top() + m_labelH * 0.5, plotBottom = area.bottom() - m_xScaleH;
    if (plotBottom - plotTop < 10) plotBottom = plotTop + 10;
    // Row heights by share.
    size_t rows = m_rowAxes.size();
    const std::vector<double>* shares = m_s.Array(prop::kRowShares);
    double sum = 0;
    std::vector<double>& share = m_k.rowShares;
    share.assign(rows, 1.0);
    for (size_t r = 0; r < rows; ++r) {
        double v = shares && r < shares->size() ? (*shares)[r] : 1.0;
        share[r] = std::isfinite(v) && v > 0.01 ? std::min(v, 100.0) : 1.0;
        sum += share[r];
    }
    double gap = m_labelH * 0.6;
    double avail = plotBottom - plotTop - gap * static_cast<double>(rows - 1);
    if (avail < 10.0 * rows) avail = 10.0 * rows;
    double y = plotTop;
    std::vector<std::pair<double, double>>& rowSpan = m_k.rowSpans;
    rowSpan.assign(rows, {0.0, 0.0});
    for (size_t r = 0; r < rows; ++r) {
        double h = avail * share[r] / sum;
        rowSpan[r] = {y, y + h};
        y += h + gap;
    }
    // Y scales need the rows' heights; the side widths come from them.
    double leftW = 0, rightW = 0;
    for (size_t r = 0; r < rows; ++r) {
        double lw = 0, rw = 0;
        for (int a : m_rowAxes[r]) {
            double h = rowSpan[r].second - rowSpan[r].first;
            Scales(a, true, h, false);
            // A chart axis without subsets still shows its left scale.
            Scales(a, false, h, !m_right[a].used);
            lw += m_left[a].width;
            rw += m_right[a].width;
        }
        leftW = std::max(leftW, lw);
        rightW = std::max(rightW, rw);
    }
    // Room for half of a number or time centred under the X axis's last tick.
    double halfLabel = Width(m_labelFont, QStringLiteral("00/00/00")) / 2;
    double plotLeft = area.left() + std::max(leftW, halfLabel),
           plotRight = area.right() - std::max(rightW, halfLabel);
    if (plotRight - plotLeft < 10) plotRight = plotLeft + 10;
    m_plotAll = QRectF(QPointF(plotLeft, plotTop), QPointF(plotRight, rowSpan[rows - 1].second));
    for (size_t r = 0; r < rows; ++r) {
        m_rows[r] = QRectF(QPointF(plotLeft, std::round(rowSpan[r].first)),
                           QPointF(plotRight, std::round(rowSpan[r].second)));
        for (int a : m_rowAxes[r])
            m_g.plot[a] = m_rows[r];
    }
    // Pixel spans of the scales: the plot's edge pixels.
    double px0 = std::round(plotLeft), px1 = std::round(plotRight) - 1;
    for (int a = 0; a < m_axes; ++a) {
        const QRectF& pr = m_g.plot[a];
        for (SAxisDraw* s : {&m_left[a], &m_right[a]}) {
            s->scale.p0 = pr.bottom() - 1;
            s->scale.p1 = pr.top();
            s->scale.valid = true;
        }
        m_g.left[a] = m_left[a].scale;
        m_g.right[a] = m_right[a].scale;
    }
    XScale(px1 - px0);
    m_xa.scale.p0 = px0;
    m_xa.scale.p1 = px1;
    m_xa.scale.valid = true;
    m_g.x = m_xa.scale;

    FillDesk();
    for (int k = 0; k < 2; ++k) {
        if (titles[k].isEmpty()) continue;
        SetFont(k == 0 ? m_titleFont : m_subFont);
        m_p.setPen(Pen(m_text));
        Text(titleAt[k], titles[k]);
    }

    // Plotting areas, grids, data.
    bool gridFront = I(prop::kGridInFront, 0) != 0;
    for (size_t r = 0; r < rows; ++r) {
        m_p.fillRect(m_rows[r], m_back);
        for (int a : m_rowAxes[r]) {
            m_p.save();
            // Within the target's own clip when drawing on it.
            m_p.setClipRect(m_rows[r].adjusted(-1, -1, 1, 1),
                            m_asPlayed ? Qt::IntersectClip : Qt::ReplaceClip);
            if (!gridFront) DrawGrid(a);
            DrawSubsets(a);
            if (gridFront) DrawGrid(a);
            m_p.restore();
        }
        m_p.setPen(Pen(m_fore));
        m_p.setBrush(Qt::NoBrush);
        DrawFrame(m_rows[r].adjusted(0, 0, -1, -1));
        double lx = plotLeft, rx = plotRight - 1;
        for (int a : m_rowAxes[r]) {
            if (m_left[a].used) {
                DrawYScale(a, false, lx);
                lx -= m_left[a].width;
            }
            if (m_right[a].used) {
                DrawYScale(a, true, rx);
                rx += m_right[a].width;
            }
        }
    }
    DrawBoundsAndLines();
    DrawXScale();
    DrawLegend();
    m_g.valid = true;
}

} // namespace

void DrawChartAt(HChart chart, QPainter& painter, int width, int height) {
    if (chart) chart->DrawAt(painter, width, height);
}

CSize LastLayOutSize(HChart chart) {
    if (!chart) return {};
    std::lock_guard lock(chart->m_mutex);
    return chart->m_geometry.valid ? CSize(chart->m_geometry.width, chart->m_geometry.height) : CSize();
}

namespace {
bool UsableSize(int width, int height) {
    return width > 0 && height > 0 && width <= 30000 && height <= 30000;
}
} // namespace

void CChart::DrawAt(QPainter& painter, int width, int height) {
    if (!UsableSize(width, height)) return;
    std::lock_guard layout(m_layoutMutex);
    {
        std::lock_guard lock(m_mutex);
        m_next.CopyFrom(m_live);
    }
    SGeometry scratch;
    CDrawer(m_next, m_scratch, painter, width, height, scratch).Run();
}

void CChart::LayOut(int width, int height) {
    LayOutOn(nullptr, QPoint(), width, height);
}

void CChart::LayOutInto(QPainter& painter, QPoint at, int width, int height) {
    LayOutOn(&painter, at, width, height);
}

void CChart::LayOutOn(QPainter* painter, QPoint at, int width, int height) {
    std::lock_guard layout(m_layoutMutex);
    if (!UsableSize(width, height)) {
        std::lock_guard lock(m_mutex);
        m_geometry = SGeometry();
        m_picture = QPicture();
        m_hasPicture = false;
        m_pictureBehind = false;
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_next.CopyFrom(m_live);
    }
    if (painter) {
        painter->save();
        painter->translate(at);
        CDrawer(m_next, m_scratch, *painter, width, height, m_nextGeometry, true).Run();
        painter->restore();
    } else {
        m_nextPicture = QPicture();
        {
            QPainter recorder(&m_nextPicture);
            CDrawer(m_next, m_scratch, recorder, width, height, m_nextGeometry).Run();
        }
        m_nextPicture.setBoundingRect(QRect(0, 0, width, height));
    }
    std::lock_guard lock(m_mutex);
    if (!painter) std::swap(m_picture, m_nextPicture);
    std::swap(m_geometry, m_nextGeometry);
    std::swap(m_drawn, m_next);
    m_hasPicture = true;
    m_pictureBehind = painter != nullptr;
}

const QPicture* CChart::Picture() {
    std::lock_guard layout(m_layoutMutex);
    std::lock_guard lock(m_mutex);
    if (!m_hasPicture) return nullptr;
    if (m_pictureBehind) {
        // What the last lay-out drew from, drawn again at its size.
        m_picture = QPicture();
        {
            QPainter recorder(&m_picture);
            SGeometry same;
            CDrawer(m_drawn, m_scratch, recorder, m_geometry.width, m_geometry.height, same).Run();
        }
        m_picture.setBoundingRect(QRect(0, 0, m_geometry.width, m_geometry.height));
        m_pictureBehind = false;
    }
    return &m_picture;
}

int CChart::HotSpotAt(int x, int y) {
    m_hot = SHotSpot();
    const SGeometry& g = m_geometry;
    if (!g.valid) return 0;
    QPointF pt(x + 0.5, y + 0.5);
    // Legend, titles, annotations and bounds before data, data before the axes.
    auto find = [&](std::initializer_list<int> kinds) {
        for (const SHotRect& h : g.hots)
            if (std::find(kinds.begin(), kinds.end(), h.spot.kind) != kinds.end() && h.rect.contains(pt)) {
                m_hot = h.spot;
                return true;
            }
        return false;
    };
    if (find({kHotLegend, kHotMainTitle, kHotSubTitle})) return 1;
    // Data points within a few pixels, the nearest.
    const std::vector<double>* xs = m_drawn.Array(prop::kXData);
    const std::vector<double>* ys = m_drawn.Array(prop::kYData);
    int points = std::clamp(m_drawn.Int(prop::kPointCount, 0), 0, kMaxElements);
    if (xs && ys && points > 0) {
        size_t have = std::min(xs->size(), ys->size());
        int subsets = std::clamp(
            m_drawn.Int(prop::kSubsetCount, static_cast<int>(have / static_cast<size_t>(points))), 0, 4096);
        const std::vector<double>* perAxis = m_drawn.Array(prop::kSubsetsPerAxis);
        double best = 5.0 * 5.0;
        int s = 0;
        int axes =
            perAxis && !perAxis->empty() ? std::min<int>(static_cast<int>(perAxis->size()), g.axes) : 1;
        for (int a = 0; a < axes && s < subsets; ++a) {
            int count = perAxis && !perAxis->empty()
                            ? std::clamp(static_cast<int>((*perAxis)[static_cast<size_t>(a)]), 0, subsets - s)
                            : subsets;
            int right = std::clamp(m_drawn.Int(prop::kRightSubsets, 0, a), 0, count);
            for (int k = 0; k < count; ++k, ++s) {
                const SScale& sc = k >= count - right ? g.right[a] : g.left[a];
                for (int i = 0; i < points; ++i) {
                    size_t idx =
                        static_cast<size_t>(s) * static_cast<size_t>(points) + static_cast<size_t>(i);
                    if (idx >= have) break;
                    double px, py;
                    if (!g.x.ToPixel((*xs)[idx], &px) || !sc.ToPixel((*ys)[idx], &py)) continue;
                    if (!g.plot[a].adjusted(-2, -2, 2, 2).contains(QPointF(px, py))) continue;
                    double d = (px - x) * (px - x) + (py - y) * (py - y);
                    if (d <= best) {
                        best = d;
                        m_hot = {static_cast<int32_t>(px) - 2,
                                 static_cast<int32_t>(py) - 2,
                                 static_cast<int32_t>(px) + 3,
                                 static_cast<int32_t>(py) + 3,
                                 kHotData,
                                 s,
                                 i};
                    }
                }
            }
        }
        if (m_hot.kind == kHotData) return 1;
    }
    if (find({kHotBound, kHotAxisAnnotation, kHotXLineAnnotation, kHotYLineAnnotation})) return 1;
    if (find({kHotYAxis, kHotYAxisLabel, kHotXAxis, kHotXAxisLabel})) return 1;
    return 0;
}

} // namespace kvchart
