#include "pages/dc_painter_output.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPolygon>
#include <cmath>
#include <cstring>

#include "pages/dc_qt.h"
#include "pages/text_shapes.h"

namespace {

QRect ToQRect(const CRect& rect) { return QRect(rect.left, rect.top, rect.Width(), rect.Height()); }

QPainterPath RegionPath(const CDcOutput::SClipPart& part) {
    QPainterPath path;
    switch (part.shape) {
    case CRgn::EShape::Rect: path.addRect(ToQRect(part.rect)); break;
    case CRgn::EShape::Ellipse: path.addEllipse(QRectF(ToQRect(part.rect))); break;
    case CRgn::EShape::Polygon: {
        QPolygon polygon;
        for (const CPoint& p : part.points) polygon << QPoint(p.x, p.y);
        path.addPolygon(QPolygonF(polygon));
        path.closeSubpath();
        path.setFillRule(part.fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        break;
    }
    case CRgn::EShape::None: break;
    }
    return path;
}

QPolygon ToQPolygon(const std::vector<CPoint>& points) {
    QPolygon polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (const CPoint& p : points) polygon << QPoint(p.x, p.y);
    return polygon;
}

bool IsNullPen(const CPen* pen) { return !pen || pen->m_style == PS_NULL; }
bool IsNullBrush(const CBrush* brush) { return !brush || brush->m_style == BS_NULL; }

} // namespace

CDcPainterOutput::CDcPainterOutput(std::shared_ptr<QImage> image) : CDcPainterOutput(image.get()) {
    m_kept = std::move(image);
}

CDcPainterOutput::CDcPainterOutput(QPaintDevice* device) : m_device(device) {
    if (device->devType() == QInternal::Image) m_image = static_cast<QImage*>(device);
    if (!m_painter.begin(device)) return;
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

CDcPainterOutput::~CDcPainterOutput() {
    if (!m_painter.isActive()) return;
    // The state saved under a lent painter is given back first: the painter ends with
    // none left.
    if (m_lent) m_painter.restore();
    m_painter.end();
}

void CDcPainterOutput::Rest() {
    if (!m_painter.isActive()) return;
    if (m_lent) {
        m_painter.restore();
        m_lent = false;
    }
    m_painter.setClipping(false);
}

CSize CDcPainterOutput::Size() const {
    // An image tells its size without the device's query by metric (asked at every clip test).
    if (m_image) return CSize(m_image->width(), m_image->height());
    return CSize(m_device->width(), m_device->height());
}

int CDcPainterOutput::DotsPerInch() const { return m_device->logicalDpiY(); }

QPainter* CDcPainterOutput::Painter(const SState& state) {
    if (!m_painter.isActive()) return nullptr;
    if (m_lent) m_painter.restore();
    // The font goes into the state under the lent one, where it stays for the next lend
    // (and for text) unless another replaces it: made and set only when it changes.
    const SLogFont logFont = state.font ? state.font->GetLogFont() : SLogFont();
    if (!m_hasLentFont || std::memcmp(&logFont, &m_lentFontKey, sizeof logFont) != 0) {
        m_lentFont = CTextShapes::OfThread().MadeFont(logFont).font;
        m_lentFontKey = logFont;
        m_hasLentFont = true;
    }
    SetPainterFont(m_lentFont);
    m_painter.save();
    m_lent = true;
    m_painter.translate(state.viewportOrg.x, state.viewportOrg.y);
    m_painter.setPen(MakePen(state.pen));
    m_painter.setBrush(MakeBrush(state, state.brush));
    return &m_painter;
}

void CDcPainterOutput::SetPainterFont(const QFont& font) {
    // Setting a font makes the painter resolve a copy of it and find its glyphs again:
    // skipped while the painter still holds the copy it made of this font (or of an equal
    // one: the lent painter's font and the text's are made apart from one description).
    if ((font.isCopyOf(m_textFont) || font == m_textFont) && m_painter.font().isCopyOf(m_painterTextFont)) return;
    m_painter.setFont(font);
    m_textFont = font;
    m_painterTextFont = m_painter.font();
}

void CDcPainterOutput::ApplyClip(const SState& state) {
    m_painter.setClipping(false);
    bool first = true;
    for (const SClipPart& part : state.clip) {
        const Qt::ClipOperation operation = first ? Qt::ReplaceClip : Qt::IntersectClip;
        if (part.shape == CRgn::EShape::Rect) m_painter.setClipRect(ToQRect(part.rect), operation);
        else m_painter.setClipPath(RegionPath(part), operation);
        first = false;
    }
}

void CDcPainterOutput::ClipChanged(const SState& state) {
    if (!m_painter.isActive()) return;
    if (m_lent) {
        m_painter.restore();
        m_lent = false;
    }
    ApplyClip(state);
}

int CDcPainterOutput::PenWidth(const CPen* pen) const { return pen ? std::max(1, pen->m_width) : 1; }

QPen CDcPainterOutput::MakePen(const CPen* pen) const {
    if (IsNullPen(pen)) return QPen(Qt::NoPen);
    // The pen made last is kept: a painter shares it instead of taking a new one.
    if (m_hasMadePen && pen->m_style == m_madePenStyle && pen->m_width == m_madePenWidth &&
        pen->m_color == m_madePenColor)
        return m_madePen;
    m_madePenStyle = pen->m_style;
    m_madePenWidth = pen->m_width;
    m_madePenColor = pen->m_color;
    m_hasMadePen = true;
    m_madePen = MakeNewPen(pen);
    return m_madePen;
}

QPen CDcPainterOutput::MakeNewPen(const CPen* pen) const {
    QPen qpen(KvToQColor(pen->m_color));
    const int width = PenWidth(pen);
    // One pixel wide whatever the device: a cosmetic pen.
    qpen.setWidth(width <= 1 ? 0 : width);
    qpen.setCapStyle(width <= 1 ? Qt::FlatCap : Qt::RoundCap);
    qpen.setJoinStyle(width <= 1 ? Qt::MiterJoin : Qt::RoundJoin);
    switch (pen->m_style) {
    case PS_DASH: qpen.setStyle(Qt::DashLine); break;
    case PS_DOT: qpen.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: qpen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: qpen.setStyle(Qt::DashDotDotLine); break;
    default: qpen.setStyle(Qt::SolidLine); break;
    }
    return qpen;
}

QBrush CDcPainterOutput::MakeBrush(const SState& state, const CBrush* brush) {
    if (IsNullBrush(brush)) return QBrush(Qt::NoBrush);
    if (brush->m_style != BS_HATCHED) {
        // The solid brush made last is kept, as the pen.
        const QColor color = KvToQColor(brush->m_color);
        if (m_madeBrush.style() != Qt::SolidPattern || m_madeBrush.color() != color) m_madeBrush = QBrush(color);
        return m_madeBrush;
    }
    // The gaps of a hatch show the background colour in opaque mode.
    m_painter.setBackgroundMode(state.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    m_painter.setBackground(KvToQColor(state.bkColor));
    m_heldTransparent = false;
    static const Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                              Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(KvToQColor(brush->m_color), kHatches[std::clamp(brush->m_hatch, 0, 5)]);
}

void CDcPainterOutput::Reclaim() {
    if (m_lent) {
        m_painter.restore();
        m_lent = false;
    }
    if (!m_heldTransparent) {
        m_painter.setBackgroundMode(Qt::TransparentMode);
        m_heldTransparent = true;
    }
}

void CDcPainterOutput::Prepare(const SState& state, bool withPen, bool withBrush) {
    Reclaim();
    const CPen* pen = withPen ? state.pen : nullptr;
    const SHeld heldPen =
        IsNullPen(pen) ? SHeld{EHeld::None} : SHeld{EHeld::Made, pen->m_style, pen->m_width, pen->m_color};
    if (heldPen != m_heldPen) {
        m_painter.setPen(MakePen(pen));
        m_heldPen = heldPen;
    }
    const CBrush* brush = withBrush ? state.brush : nullptr;
    // A hatch is set every time: it takes the background mode and colour of the state.
    const SHeld heldBrush = IsNullBrush(brush)                ? SHeld{EHeld::None}
                            : brush->m_style != BS_HATCHED ? SHeld{EHeld::Made, 0, 0, brush->m_color}
                                                           : SHeld{EHeld::Unknown};
    if (heldBrush.kind == EHeld::Unknown || heldBrush != m_heldBrush) {
        m_painter.setBrush(MakeBrush(state, brush));
        m_heldBrush = heldBrush;
    }
}

void CDcPainterOutput::SetTextPen(COLORREF color) {
    const SHeld held{EHeld::Text, 0, 0, color};
    if (held == m_heldPen) return;
    const QColor qcolor = KvToQColor(color);
    if (m_textPen.color() != qcolor) m_textPen = QPen(qcolor);
    m_painter.setPen(m_textPen);
    m_heldPen = held;
}

void CDcPainterOutput::LineTo(const SState& state, CPoint from, CPoint to) {
    if (!m_painter.isActive() || IsNullPen(state.pen) || from == to) return;
    Prepare(state, true, false);
    m_painter.drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
}

void CDcPainterOutput::Rectangle(const SState& state, const CRect& rect) {
    if (!m_painter.isActive() || rect.IsRectEmpty()) return;
    if (IsNullPen(state.pen)) {
        // Without an outline the fill stops one pixel short on the right and bottom.
        Prepare(state, false, true);
        m_painter.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
        return;
    }
    Prepare(state, false, true);
    m_painter.drawRect(ToQRect(rect));
    Prepare(state, true, false);
    m_painter.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

void CDcPainterOutput::RoundRect(const SState& state, const CRect& rect, CSize corner) {
    if (!m_painter.isActive() || rect.IsRectEmpty()) return;
    Prepare(state, true, true);
    m_painter.drawRoundedRect(QRectF(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1), corner.cx / 2.0,
                              corner.cy / 2.0);
}

void CDcPainterOutput::Ellipse(const SState& state, const CRect& rect) {
    if (!m_painter.isActive() || rect.IsRectEmpty()) return;
    Prepare(state, true, true);
    m_painter.drawEllipse(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

void CDcPainterOutput::ArcShape(const SState& state, int kind, const CRect& input, CPoint start, CPoint end) {
    CRect rect = input;
    rect.NormalizeRect();
    if (!m_painter.isActive() || rect.IsRectEmpty()) return;
    const QRectF box(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1);
    const double cx = box.center().x(), cy = box.center().y();
    const double a = box.width() / 2, b = box.height() / 2;
    // The arc ends where the rays through the two points meet the ellipse. The painter
    // takes angles of the ellipse's parameter (a circle's angle, then stretched), so each
    // ray's angle is turned into that, in degrees anticlockwise from three o'clock, unrounded.
    auto angleOf = [&](CPoint p) {
        const double dx = p.x - cx, dy = cy - p.y;
        double degrees = (a > 0 && b > 0 ? std::atan2(dy / b, dx / a) : std::atan2(dy, dx)) * 180.0 / M_PI;
        if (degrees < 0) degrees += 360.0;
        return degrees;
    };
    const double from = angleOf(start);
    double span = angleOf(end) - from;
    // Anticlockwise; the same ray twice is the whole ellipse.
    if (span <= 0) span += 360.0;
    QPainterPath path;
    if (kind == 1) {
        path.moveTo(box.center());
        path.arcTo(box, from, span);
        path.closeSubpath();
    } else {
        path.arcMoveTo(box, from);
        path.arcTo(box, from, span);
        if (kind == 2) path.closeSubpath();
    }
    Prepare(state, true, kind != 0);
    m_painter.drawPath(path);
}

void CDcPainterOutput::Polygon(const SState& state, const std::vector<CPoint>& points) {
    if (!m_painter.isActive() || points.size() < 2) return;
    Prepare(state, true, true);
    m_painter.drawPolygon(ToQPolygon(points), state.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
}

void CDcPainterOutput::Polyline(const SState& state, const std::vector<CPoint>& points) {
    if (!m_painter.isActive() || points.size() < 2 || IsNullPen(state.pen)) return;
    Prepare(state, true, false);
    m_painter.drawPolyline(ToQPolygon(points));
}

void CDcPainterOutput::SetPixel(const SState&, CPoint point, COLORREF color) {
    if (!m_painter.isActive()) return;
    Reclaim();
    m_painter.fillRect(QRect(point.x, point.y, 1, 1), KvToQColor(color));
}

COLORREF CDcPainterOutput::GetPixel(CPoint point) const {
    if (!m_image || !m_image->valid(point.x, point.y)) return 0xFFFFFFFF;
    return KvFromQRgb(m_image->pixel(point.x, point.y));
}

void CDcPainterOutput::PatBlt(const SState& state, const CRect& rect, const CBrush* brush, uint32_t rop) {
    if (!m_painter.isActive() || rect.IsRectEmpty()) return;
    Reclaim();
    if (rop == WHITENESS) m_painter.fillRect(ToQRect(rect), Qt::white);
    else if (rop == BLACKNESS) m_painter.fillRect(ToQRect(rect), Qt::black);
    else if (!IsNullBrush(brush) && brush->m_style == BS_SOLID) m_painter.fillRect(ToQRect(rect), KvToQColor(brush->m_color));
    else if (!IsNullBrush(brush)) m_painter.fillRect(ToQRect(rect), MakeBrush(state, brush));
}

void CDcPainterOutput::BitBlt(const SState&, const CRect& rect, CDcOutput* source, const CRect& sourceRect,
                              uint32_t) {
    auto* painterSource = dynamic_cast<CDcPainterOutput*>(source);
    if (!m_painter.isActive() || !painterSource || !painterSource->m_image || rect.IsRectEmpty() ||
        sourceRect.IsRectEmpty())
        return;
    Reclaim();
    // A copy first: the source may be this very image.
    const QImage piece = painterSource->m_image->copy(ToQRect(sourceRect));
    m_painter.drawImage(ToQRect(rect), piece);
}

void CDcPainterOutput::FillRegion(const SState& state, const SClipPart& region, const CBrush& brush) {
    if (!m_painter.isActive() || IsNullBrush(&brush)) return;
    Reclaim();
    m_painter.fillPath(RegionPath(region), MakeBrush(state, &brush));
}

void CDcPainterOutput::InvertFocusRect(const SState&, const CRect& rect) {
    if (!m_painter.isActive() || rect.IsRectEmpty()) return;
    Reclaim();
    // Every other pixel of the frame, inverted.
    m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor white(Qt::white);
    for (int x = rect.left; x < rect.right; ++x) {
        if (((x - rect.left) & 1) == 0) {
            m_painter.fillRect(QRect(x, rect.top, 1, 1), white);
            if (rect.Height() > 1) m_painter.fillRect(QRect(x, rect.bottom - 1, 1, 1), white);
        }
    }
    for (int y = rect.top + 1; y < rect.bottom - 1; ++y) {
        if (((y - rect.top) & 1) == 0) {
            m_painter.fillRect(QRect(rect.left, y, 1, 1), white);
            if (rect.Width() > 1) m_painter.fillRect(QRect(rect.right - 1, y, 1, 1), white);
        }
    }
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

bool CDcPainterOutput::NeedsTextWidth(const SState& state) const { return state.bkMode == OPAQUE; }

void CDcPainterOutput::Text(const SState& state, CPoint topLeft, const std::string& text, int width, int height,
                            unsigned options, const CRect* rect, const std::vector<int>& advances,
                            const QFont& font, int ascent) {
    if (!m_painter.isActive()) return;
    Reclaim();
    const SLogFont logFont = state.font ? state.font->GetLogFont() : SLogFont();
    const bool turned = logFont.escapement != 0 || logFont.orientation != 0;
    const bool clipped = rect && (options & ETO_CLIPPED);
    const bool fills = (rect && (options & ETO_OPAQUE)) || (state.bkMode == OPAQUE && !text.empty() && !turned);
    if (!turned && !fills && advances.empty()) {
        // A line of text alone: cut to the rectangle only where its pixels reach beyond it,
        // which spares the painter a state of its own for every clipped value.
        SetPainterFont(font);
        SetTextPen(state.textColor);
        const QRect clip = clipped ? ToQRect(*rect) : QRect();
        CTextShapes::OfThread().Draw(m_painter, QPoint(topLeft.x, topLeft.y + ascent), text, clipped ? &clip : nullptr);
        return;
    }
    // The pen of the painter's own state goes back with the clip's state.
    const SHeld heldPen = m_heldPen;
    if (clipped) {
        m_painter.save();
        m_painter.setClipRect(ToQRect(*rect), m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    if (rect && (options & ETO_OPAQUE)) m_painter.fillRect(ToQRect(*rect), KvToQColor(state.bkColor));
    if (state.bkMode == OPAQUE && !text.empty() && !turned)
        m_painter.fillRect(QRect(topLeft.x, topLeft.y, width, height), KvToQColor(state.bkColor));
    SetPainterFont(font);
    SetTextPen(state.textColor);
    const int baseline = topLeft.y + ascent;
    if (turned) {
        TurnedText(state, topLeft, text, width, height, logFont, ascent);
    } else if (advances.empty()) {
        CTextShapes::OfThread().Draw(m_painter, QPoint(topLeft.x, baseline), text);
    } else {
        KvToQString(text, m_text);
        int x = topLeft.x;
        size_t i = 0;
        for (const uint c : m_text.toUcs4()) {
            m_painter.drawText(QPoint(x, baseline), QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
            x += i < advances.size() ? advances[i] : 0;
            ++i;
        }
    }
    if (clipped) {
        m_painter.restore();
        m_heldPen = heldPen;
    }
}

void CDcPainterOutput::TurnedText(const SState& state, CPoint topLeft, const std::string& text, int width, int height,
                                  const SLogFont& logFont, int ascent) {
    // The baseline runs at the escapement, each character stands at the orientation (both
    // in tenths of a degree, anticlockwise): the cell is drawn in the baseline's frame,
    // turned about its top left corner, which the context has placed.
    m_painter.save();
    m_painter.translate(topLeft.x, topLeft.y);
    m_painter.rotate(-logFont.escapement / 10.0);
    if (state.bkMode == OPAQUE && !text.empty()) m_painter.fillRect(QRect(0, 0, width, height), KvToQColor(state.bkColor));
    KvToQString(text, m_text);
    if (logFont.orientation == logFont.escapement) {
        m_painter.drawText(QPointF(0, ascent), m_text);
    } else {
        // Each character on its own, turned by what the orientation adds to the baseline.
        const QFontMetricsF metrics(m_painter.font());
        const double turn = -(logFont.orientation - logFont.escapement) / 10.0;
        double x = 0;
        for (const uint c : m_text.toUcs4()) {
            const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
            m_painter.save();
            m_painter.translate(x, ascent);
            m_painter.rotate(turn);
            m_painter.drawText(QPointF(0, 0), character);
            m_painter.restore();
            x += metrics.horizontalAdvance(character);
        }
    }
    m_painter.restore();
}
