/*
 * Writes drawing down as a list of enhanced metafile records instead of painting it. Calls on the
 * drawing context append their records directly; code that wants a QPainter gets one on CDevice,
 * whose CEngine maps what is drawn to device coordinates and hands it to the Engine methods. Both
 * ways share m_records, the handle table m_slots and the flag m_engineSelected, which makes a
 * later direct draw select the context's own objects again. The header record comes first and
 * EndRecording appends the closing one; after that nothing more is recorded.
 */
#include "pages/dc_recording.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainter>
#include <QTextItem>
#include <algorithm>
#include <climits>
#include <cstring>

#include "pages/dc_qt.h"

namespace {

// What a recording answers about its surface: large enough that nothing is refused.
constexpr int kRecordingExtent = 32767;

std::u16string ToUtf16(const std::string& utf8) { return KvToQString(utf8).toStdU16String(); }

// The box includes its right and bottom points: (2,3) and (10,5) give 2, 3, 10, 5. With no points,
// right and bottom are -1, the same empty mark that Text uses.
CRect BoundsOf(const std::vector<CPoint>& points) {
    if (points.empty()) return CRect(0, 0, -1, -1);
    CRect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (const CPoint& p : points) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    return box;
}

COLORREF FromQColor(const QColor& color) { return KvRgb(color.red(), color.green(), color.blue()); }

} // namespace

// The paint device behind GetPainter: its engine turns what QPainter draws into records.
class CDcRecording::CEngine : public QPaintEngine {
public:
    // AllFeatures tells QPainter not to emulate anything, so coordinates arrive untransformed and
    // the engine has to apply m_transform itself.
    explicit CEngine(CDcRecording& recording) : QPaintEngine(QPaintEngine::AllFeatures), m_recording(recording) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // A value in the state is valid only when its dirty flag is set, so the other members keep
    // what an earlier call stored.
    void updateState(const QPaintEngineState& state) override {
        const QPaintEngine::DirtyFlags flags = state.state();
        if (flags & DirtyPen) m_pen = state.pen();
        if (flags & DirtyBrush) m_brush = state.brush();
        if (flags & DirtyFont) m_font = state.font();
        if (flags & DirtyTransform) m_transform = state.transform();
    }

    void drawRects(const QRect* rects, int count) override {
        // QRectF takes over the width, not QRect's right(), which is one less: a QRect at 0 of
        // width 10 ends at 10 here.
        for (int i = 0; i < count; ++i) drawRectF(QRectF(rects[i]));
    }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) drawRectF(rects[i]);
    }
    void drawLines(const QLine* lines, int count) override {
        for (int i = 0; i < count; ++i) drawLineF(QLineF(lines[i]));
    }
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i) drawLineF(lines[i]);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (mode == PolylineMode && IsDotted()) {
            for (int i = 0; i + 1 < count; ++i)
                drawLineF(QLineF(points[i], points[i + 1]));
            return;
        }
        std::vector<CPoint> mapped;
        for (int i = 0; i < count; ++i) mapped.push_back(Map(points[i]));
        CPen pen;
        CBrush brush;
        MakeObjects(pen, brush);
        if (mode == PolylineMode) brush.m_style = BS_NULL;
        m_recording.EnginePolygon(mapped, pen, brush, mode != PolylineMode);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        std::vector<QPointF> real(points, points + count);
        drawPolygon(real.data(), count, mode);
    }
    void drawTextItem(const QPointF& p, const QTextItem& textItem) override {
        const QFont font = textItem.font();
        SLogFont logFont;
        const QByteArray face = font.family().toUtf8().left(31);
        std::memcpy(logFont.faceName, face.constData(), static_cast<size_t>(face.size()));
        // pixelSize() is -1 for a font set in points; at 96 dots per inch 12 points become 12 * 96
        // / 72 = 16 pixels.
        const int pixels = font.pixelSize() > 0 ? font.pixelSize()
                                                : static_cast<int>(font.pointSizeF() * 96.0 / 72.0 + 0.5);
        // Negative marks a character height. The font is scaled with the painter: 16 pixels under
        // a vertical scale of 2 are stored as -32. The lower limit of 1 keeps the height from
        // becoming 0, which KvToQFont reads as its default size.
        logFont.height = -std::max(1, static_cast<int>(pixels * m_transform.m22() + 0.5));
        logFont.weight = font.weight();
        logFont.italic = font.italic() ? 1 : 0;
        logFont.underline = font.underline() ? 1 : 0;
        logFont.charSet = static_cast<uint8_t>(FontCharSet());
        const CPoint baseline = Map(p);
        // QPainter places text by its baseline, the record by its top left corner. The ascent
        // comes from the font as recorded: a baseline at 100 and an ascent of 14 put the top at
        // 86.
        const int ascent = KvMeasureFont(logFont).ascent;
        m_recording.EngineText(CPoint(baseline.x, baseline.y - ascent), textItem.text().toStdString(), logFont,
                               FromQColor(m_pen.color()));
    }
    // A path of straight lines (a picture plays its fills as paths) becomes rectangles and
    // polygons; one with curves is not recorded.
    void drawPath(const QPainterPath& path) override {
        // The elements are checked before anything is written, so a path with a curve in it is not
        // recorded in part.
        for (int i = 0; i < path.elementCount(); ++i)
            if (path.elementAt(i).isCurveTo()) return;
        CPen pen;
        CBrush brush;
        MakeObjects(pen, brush);
        // The polygons come out already transformed, so their points are only rounded; Map would
        // apply the transform a second time.
        for (const QPolygonF& polygon : path.toSubpathPolygons(m_transform)) {
            std::vector<CPoint> points;
            for (const QPointF& p : polygon)
                points.push_back(CPoint(static_cast<int32_t>(std::lround(p.x())), static_cast<int32_t>(std::lround(p.y()))));
            const bool closed = polygon.isClosed();
            // A closed polygon repeats its first point at the end. A rectangle thus has 5 points
            // and must lose one to pass IsAxisRectangle, and EnginePolygon adds the closing point
            // itself.
            if (closed) points.pop_back();
            if (closed && IsAxisRectangle(points)) {
                CRect rect(points[0].x, points[0].y, points[2].x, points[2].y);
                rect.NormalizeRect();
                m_recording.EngineRectangle(rect, pen, brush);
            } else {
                m_recording.EnginePolygon(points, pen, brush, closed);
            }
        }
    }
    // Curves and images are not recorded.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}

private:
    static bool IsAxisRectangle(const std::vector<CPoint>& p) {
        if (p.size() != 4) return false;
        return (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x) ||
               (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y);
    }
    // Rounds after transforming, to the nearest pixel with halves away from zero: 2.5 becomes 3,
    // -2.5 becomes -3.
    CPoint Map(const QPointF& p) const {
        const QPointF mapped = m_transform.map(p);
        return CPoint(static_cast<int32_t>(std::lround(mapped.x())), static_cast<int32_t>(std::lround(mapped.y())));
    }
    void MakeObjects(CPen& pen, CBrush& brush) const {
        if (m_pen.style() == Qt::NoPen) {
            pen.CreatePen(PS_NULL, 0, 0);
        } else {
            int style = PS_SOLID;
            switch (m_pen.style()) {
            case Qt::DashLine: style = PS_DASH; break;
            case Qt::DotLine: style = PS_DOT; break;
            case Qt::DashDotLine: style = PS_DASHDOT; break;
            case Qt::DashDotDotLine: style = PS_DASHDOTDOT; break;
            default: break;
            }
            pen.CreatePen(style, m_pen.isCosmetic() ? 1 : std::max(1, m_pen.width()), FromQColor(m_pen.color()));
        }
        if (m_brush.style() == Qt::NoBrush) brush.CreateNullBrush();
        else brush.CreateSolidBrush(FromQColor(m_brush.color()));
    }
    void drawRectF(const QRectF& rect) {
        CPen pen;
        CBrush brush;
        MakeObjects(pen, brush);
        // A turned or sheared rectangle no longer fits a rectangle record, so its corners go out
        // as a polygon. QPolygonF(rect) has five points, the last equal to the first, and only
        // four are taken.
        if (m_transform.isRotating()) {
            const QPolygonF polygon = m_transform.map(QPolygonF(rect));
            std::vector<CPoint> mapped;
            for (int i = 0; i < 4; ++i) mapped.push_back(CPoint(static_cast<int32_t>(std::lround(polygon[i].x())),
                                                                 static_cast<int32_t>(std::lround(polygon[i].y()))));
            m_recording.EnginePolygon(mapped, pen, brush, true);
            return;
        }
        const CPoint a = Map(rect.topLeft()), b = Map(rect.bottomRight());
        CRect mapped(a.x, a.y, b.x, b.y);
        mapped.NormalizeRect();
        m_recording.EngineRectangle(mapped, pen, brush);
    }
    // A dotted pen has no dash pattern of its own in what the recording's reader writes:
    // its dots are recorded as the short solid lines they are.
    bool IsDotted() const { return m_pen.style() == Qt::DotLine; }
    void drawLineF(const QLineF& line) {
        CPen pen;
        CBrush brush;
        MakeObjects(pen, brush);
        if (!IsDotted()) {
            m_recording.EngineLine(Map(line.p1()), Map(line.p2()), pen);
            return;
        }
        pen.m_style = PS_SOLID;
        // One unit of the pen's width drawn, two left, along the line on the device.
        const QLineF device = m_transform.map(line);
        // A width of 1 and a length of 10 give dots at 0-1, 3-4, 6-7 and 9-10. The lower limit of
        // 1 keeps the step above zero; with a pen of width 0 the loop would not end. A line of
        // length 0 never enters the loop, so nothing is divided by 0.
        const double length = device.length(), width = std::max(1.0, m_pen.widthF());
        for (double at = 0; at < length; at += 3 * width) {
            const QPointF from = device.pointAt(at / length),
                          to = device.pointAt(std::min(at + width, length) / length);
            m_recording.EngineLine(Round(from), Round(to), pen);
        }
    }
    static CPoint Round(const QPointF& p) {
        return CPoint(static_cast<int32_t>(std::lround(p.x())), static_cast<int32_t>(std::lround(p.y())));
    }

    CDcRecording& m_recording;
    QPen m_pen;
    QBrush m_brush;
    QFont m_font;
    QTransform m_transform;
};

// Exists to give QPainter an engine and to answer its questions about size and resolution. It owns
// the engine, which paintEngine() hands out for writing although it is const, hence the mutable
// member.
class CDcRecording::CDevice : public QPaintDevice {
public:
    explicit CDevice(CDcRecording& recording) : m_engine(recording) {}
    ~CDevice() override = default;
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
        case PdmHeight: return kRecordingExtent;
        case PdmWidthMM:
        // The extent in millimetres at 96 dots per inch, with 25.4 / 96 written in whole numbers:
        // 32767 * 254 / 960 = 8669.
        case PdmHeightMM: return kRecordingExtent * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    mutable CEngine m_engine;
};

CDcRecording::CDcRecording() {
    SMetaRecord header;
    header.type = kEmrHeader;
    m_records.push_back(std::move(header));
}

CDcRecording::~CDcRecording() {
    // The painter has to end before the device it paints on goes, and while the members its engine
    // writes to still exist.
    if (m_painter && m_painter->isActive()) m_painter->end();
    m_painter.reset();
    m_device.reset();
    LetGoOfObjects();
}

// Slot registered this recording with each object in the table, and here that is taken back. The
// loop must run before m_engineObjects is emptied, because slots point to those objects too.
void CDcRecording::LetGoOfObjects() {
    for (CGdiObject* object : m_slots)
        if (object) object->RemoveRecording(this);
    m_slots.clear();
    m_engineObjects.clear();
}

std::vector<SMetaRecord> CDcRecording::EndRecording() {
    // The order matters: the painter ends first so that what it draws precedes the end record, the
    // end record needs m_open still true, and the objects are let go only after closing, when
    // Append drops whatever that might add.
    if (m_painter && m_painter->isActive()) m_painter->end();
    SMetaRecord end;
    end.type = kEmrEof;
    Append(std::move(end));
    m_open = false;
    LetGoOfObjects();
    return std::move(m_records);
}

// Every record but the header passes through here, so clearing m_open is enough to freeze the
// list; later records are dropped silently.
void CDcRecording::Append(SMetaRecord record) {
    if (m_open) m_records.push_back(std::move(record));
}

CSize CDcRecording::Size() const { return CSize(kRecordingExtent, kRecordingExtent); }

QPainter* CDcRecording::Painter(const SState& state) {
    if (!m_open) return nullptr;
    if (!m_device) m_device = std::make_unique<CDevice>(*this);
    if (!m_painter) m_painter = std::make_unique<QPainter>();
    if (!m_painter->isActive() && !m_painter->begin(m_device.get())) return nullptr;
    // The painter is kept between calls, so without the reset the origin would add up: (10,20)
    // asked for twice would shift by (20,40).
    m_painter->resetTransform();
    m_painter->setClipping(false);
    m_painter->translate(state.viewportOrg.x, state.viewportOrg.y);
    m_painter->setPen(QPen(KvToQColor(state.pen ? state.pen->m_color : 0)));
    m_painter->setBrush(state.brush && state.brush->m_style != BS_NULL ? QBrush(KvToQColor(state.brush->m_color))
                                                                         : QBrush(Qt::NoBrush));
    m_painter->setFont(KvToQFont(state.font ? state.font->GetLogFont() : SLogFont()));
    m_engineSelected = true;
    return m_painter.get();
}

// Finds the handle of an object, or gives it one and writes its create record, which therefore
// stands before the select record that uses the handle. A handle is the slot's position plus 1,
// since 0 stands for the metafile itself in this format.
uint32_t CDcRecording::Slot(CGdiObject* object) {
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i] == object) return static_cast<uint32_t>(i + 1);
    // An emptied slot is reused before the table grows: with slots A, empty, C the new object gets
    // handle 2.
    size_t free = 0;
    while (free < m_slots.size() && m_slots[free]) ++free;
    if (free == m_slots.size()) m_slots.push_back(nullptr);
    m_slots[free] = object;
    object->AddRecording(this);
    const uint32_t index = static_cast<uint32_t>(free + 1);
    SMetaRecord create;
    create.index = index;
    switch (object->Kind()) {
    case CGdiObject::EKind::Pen: {
        const auto* pen = static_cast<const CPen*>(object);
        create.type = kEmrCreatePen;
        create.style = pen->m_style;
        create.width = pen->m_width;
        create.color = pen->m_color;
        break;
    }
    case CGdiObject::EKind::Brush: {
        const auto* brush = static_cast<const CBrush*>(object);
        create.type = kEmrCreateBrushIndirect;
        create.style = brush->m_style;
        create.color = brush->m_color;
        create.hatch = brush->m_hatch;
        break;
    }
    // Select lets only pens, brushes and fonts through, so what is left is a font; another kind
    // would make this cast wrong.
    default:
        create.type = kEmrExtCreateFontIndirectW;
        create.font = static_cast<const CFont*>(object)->GetLogFont();
        break;
    }
    Append(std::move(create));
    return index;
}

void CDcRecording::Select(CGdiObject* object) {
    // Testing m_open here is needed besides the test in Append: Slot would still register the
    // recording with the object.
    if (!object || !m_open) return;
    const CGdiObject::EKind kind = object->Kind();
    if (kind != CGdiObject::EKind::Pen && kind != CGdiObject::EKind::Brush && kind != CGdiObject::EKind::Font) return;
    SMetaRecord select;
    select.type = kEmrSelectObject;
    // Stock objects need no slot and no create record; the flag marks the number as a stock index.
    select.index = object->StockIndex() >= 0 ? kStockObjectFlag | static_cast<uint32_t>(object->StockIndex())
                                             : Slot(object);
    Append(std::move(select));
}

// The pointer is only compared, never followed, so the object may already be partly gone. The
// delete record frees the handle for the reader, and the emptied slot lets Slot give the same
// handle to a later object.
void CDcRecording::ObjectDestroyed(CGdiObject* object) {
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i] != object) continue;
        m_slots[i] = nullptr;
        SMetaRecord remove;
        remove.type = kEmrDeleteObject;
        remove.index = static_cast<uint32_t>(i + 1);
        Append(std::move(remove));
    }
}

void CDcRecording::Selected(CGdiObject* object) { Select(object); }

void CDcRecording::TextColorChanged(COLORREF color) {
    SMetaRecord record;
    record.type = kEmrSetTextColor;
    record.color = color;
    Append(std::move(record));
}

void CDcRecording::BkColorChanged(COLORREF color) {
    SMetaRecord record;
    record.type = kEmrSetBkColor;
    record.color = color;
    Append(std::move(record));
}

void CDcRecording::BkModeChanged(int mode) {
    SMetaRecord record;
    record.type = kEmrSetBkMode;
    record.mode = static_cast<uint32_t>(mode);
    Append(std::move(record));
}

void CDcRecording::ClipChanged(const SState&) {
    SMetaRecord record;
    record.type = kEmrExtSelectClipRgn;
    Append(std::move(record));
}

void CDcRecording::Saved() {
    SMetaRecord record;
    record.type = kEmrSaveDC;
    Append(std::move(record));
}

void CDcRecording::Restored(int savedDC) {
    SMetaRecord record;
    record.type = kEmrRestoreDC;
    record.style = savedDC;
    Append(std::move(record));
}

// Needed after QPainter work, which leaves the engine's pen, brush, font or text colour selected.
// The flag is cleared at once, so a run of direct draws pays for this only once. Background colour
// and mode are left out because the engine never sets them. Null objects are passed over by
// Select.
void CDcRecording::Reselect(const SState& state) {
    if (!m_engineSelected) return;
    m_engineSelected = false;
    Select(state.pen);
    Select(state.brush);
    Select(state.font);
    TextColorChanged(state.textColor);
}

void CDcRecording::MoveTo(CPoint point) {
    SMetaRecord record;
    record.type = kEmrMoveToEx;
    record.points = {point};
    Append(std::move(record));
}

// The start point is not stored: a line record runs from where the last move or line record left
// the position.
void CDcRecording::LineTo(const SState& state, CPoint, CPoint to) {
    Reselect(state);
    SMetaRecord record;
    record.type = kEmrLineTo;
    record.points = {to};
    Append(std::move(record));
}

void CDcRecording::Rectangle(const SState& state, const CRect& rect) {
    Reselect(state);
    SMetaRecord record;
    record.type = kEmrRectangle;
    record.rect = rect;
    Append(std::move(record));
}

void CDcRecording::RoundRect(const SState& state, const CRect& rect, CSize corner) {
    Reselect(state);
    SMetaRecord record;
    record.type = kEmrRoundRect;
    record.rect = rect;
    record.points = {CPoint(corner.cx, corner.cy)};
    Append(std::move(record));
}

void CDcRecording::Ellipse(const SState& state, const CRect& rect) {
    Reselect(state);
    SMetaRecord record;
    record.type = kEmrEllipse;
    record.rect = rect;
    Append(std::move(record));
}

void CDcRecording::ArcShape(const SState& state, int kind, const CRect& rect, CPoint start, CPoint end) {
    Reselect(state);
    SMetaRecord record;
    record.type = kind == 0 ? kEmrArc : kind == 1 ? kEmrPie : kEmrChord;
    record.rect = rect;
    record.points = {start, end};
    Append(std::move(record));
}

void CDcRecording::AppendPoints(const SState& state, uint32_t type, const std::vector<CPoint>& points) {
    Reselect(state);
    SMetaRecord record;
    record.type = type;
    record.rect = BoundsOf(points);
    record.points = points;
    Append(std::move(record));
}

void CDcRecording::Polygon(const SState& state, const std::vector<CPoint>& points) {
    AppendPoints(state, kEmrPolygon16, points);
}

void CDcRecording::Polyline(const SState& state, const std::vector<CPoint>& points) {
    AppendPoints(state, kEmrPolyline16, points);
}

void CDcRecording::SetPixel(const SState&, CPoint point, COLORREF color) {
    SMetaRecord record;
    record.type = kEmrSetPixelV;
    record.points = {point};
    record.color = color;
    Append(std::move(record));
}

// A recording has no pixels to read. The value is CLR_INVALID, which GetPixel gives in Windows
// when it fails.
COLORREF CDcRecording::GetPixel(CPoint) const { return 0xFFFFFFFF; }

void CDcRecording::PatBlt(const SState& state, const CRect& rect, const CBrush*, uint32_t rop) {
    Reselect(state);
    SMetaRecord record;
    record.type = kEmrBitBlt;
    // The last two fields hold width and height here, not right and bottom: 10, 20, 110, 70 is
    // stored as 10, 20, 100, 50. BitBlt does the same.
    record.rect = CRect(rect.left, rect.top, rect.Width(), rect.Height());
    record.rop = rop;
    Append(std::move(record));
}

void CDcRecording::BitBlt(const SState&, const CRect& rect, CDcOutput*, const CRect& sourceRect, uint32_t rop) {
    SMetaRecord record;
    record.type = rect.Width() == sourceRect.Width() && rect.Height() == sourceRect.Height() ? kEmrBitBlt
                                                                                             : kEmrStretchBlt;
    record.rect = CRect(rect.left, rect.top, rect.Width(), rect.Height());
    record.rop = rop;
    Append(std::move(record));
}

void CDcRecording::FillRegion(const SState&, const SClipPart& region, const CBrush&) {
    SMetaRecord record;
    record.type = kEmrFillRgn;
    record.rect = region.rect;
    record.points = region.points;
    Append(std::move(record));
}

void CDcRecording::InvertFocusRect(const SState&, const CRect&) {}

void CDcRecording::Text(const SState& state, CPoint topLeft, const std::string& text, int width, int height,
                        unsigned options, const CRect* rect, const std::vector<int>&, const QFont&, int) {
    Reselect(state);
    SMetaRecord record;
    record.type = kEmrExtTextOutW;
    record.points = {topLeft};
    record.text = ToUtf16(text);
    // The bounds of what shows, inclusive; right -1 when nothing does.
    CRect bounds(topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + height);
    if (rect && (options & ETO_CLIPPED)) {
        CRect common;
        common.IntersectRect(bounds, *rect);
        bounds = common;
    }
    // Text at (10,20), 30 wide and 16 high, gives 10, 20, 39, 35; clipped at right 25 it ends at
    // 24. Text that is clipped away entirely is still recorded, with empty bounds.
    if (text.empty() || bounds.IsRectEmpty()) record.rect = CRect(0, 0, -1, -1);
    else record.rect = CRect(bounds.left, bounds.top, bounds.right - 1, bounds.bottom - 1);
    record.mode = options;
    Append(std::move(record));
}

// Fill and outline go out as separate records, the fill only for a brush that paints and the
// outline only for a pen that draws; with neither, nothing is written.
void CDcRecording::EngineRectangle(const CRect& rect, const CPen& pen, const CBrush& brush) {
    if (brush.m_style != BS_NULL) {
        EngineSelect(pen, brush);
        SMetaRecord record;
        record.type = kEmrRectangle;
        record.rect = rect;
        Append(std::move(record));
    }
    if (pen.m_style != PS_NULL) {
        EngineSelect(pen, brush);
        SMetaRecord record;
        record.type = kEmrPolyline16;
        record.points = {rect.TopLeft(), CPoint(rect.right, rect.top), rect.BottomRight(), CPoint(rect.left, rect.bottom),
                         rect.TopLeft()};
        record.rect = BoundsOf(record.points);
        Append(std::move(record));
    }
}

void CDcRecording::EngineLine(CPoint from, CPoint to, const CPen& pen) {
    if (pen.m_style == PS_NULL) return;
    CBrush none;
    none.CreateNullBrush();
    EngineSelect(pen, none);
    SMetaRecord move;
    // The move has to come directly before the line, whose record holds only its end.
    move.type = kEmrMoveToEx;
    move.points = {from};
    Append(std::move(move));
    SMetaRecord line;
    line.type = kEmrLineTo;
    line.points = {to};
    Append(std::move(line));
}

void CDcRecording::EnginePolygon(const std::vector<CPoint>& points, const CPen& pen, const CBrush& brush, bool closed) {
    if (closed && brush.m_style != BS_NULL) {
        EngineSelect(pen, brush);
        SMetaRecord record;
        record.type = kEmrPolygon16;
        record.points = points;
        record.rect = BoundsOf(points);
        Append(std::move(record));
    }
    if (pen.m_style != PS_NULL) {
        EngineSelect(pen, brush);
        SMetaRecord record;
        record.type = kEmrPolyline16;
        record.points = points;
        // A polyline does not close itself, so the first point is repeated: a triangle is written
        // with 4 points.
        if (closed && !points.empty()) record.points.push_back(points.front());
        record.rect = BoundsOf(record.points);
        Append(std::move(record));
    }
}

// Each text gets a font object of its own, without the comparison that EngineSelect makes for pens
// and brushes. The object is kept in m_engineObjects because m_slots holds only a bare pointer to
// it.
void CDcRecording::EngineText(CPoint topLeft, const std::string& text, const SLogFont& font, COLORREF color) {
    auto object = std::make_unique<CFont>();
    object->CreateFontIndirect(font);
    Select(object.get());
    m_engineObjects.push_back(std::move(object));
    m_engineSelected = true;
    TextColorChanged(color);
    SMetaRecord record;
    record.type = kEmrExtTextOutW;
    record.points = {topLeft};
    record.text = ToUtf16(text);
    const QFontMetrics metrics(KvToQFont(font));
    const int width = text.empty() ? 0 : metrics.horizontalAdvance(KvToQString(text));
    const int height = KvMeasureFont(metrics).height;
    record.rect = text.empty() ? CRect(0, 0, -1, -1)
                               : CRect(topLeft.x, topLeft.y, topLeft.x + width - 1, topLeft.y + height - 1);
    Append(std::move(record));
}

// Remembers the last engine pen and brush so that equal ones reuse their handles. They are still
// selected again, since direct draws may have selected others in between. Hatches are not compared
// because the engine makes only null and solid brushes.
void CDcRecording::EngineSelect(const CPen& pen, const CBrush& brush) {
    // The same pen and brush as last time select nothing new.
    auto samePen = [&](const CPen* p) { return p && p->m_style == pen.m_style && p->m_width == pen.m_width && p->m_color == pen.m_color; };
    auto sameBrush = [&](const CBrush* b) { return b && b->m_style == brush.m_style && b->m_color == brush.m_color; };
    m_engineSelected = true;
    if (!samePen(m_enginePen)) {
        auto object = std::make_unique<CPen>(pen.m_style, pen.m_width, pen.m_color);
        // Moving the unique_ptr leaves the object where it is, so this pointer stays valid as long
        // as m_engineObjects holds the pen.
        m_enginePen = object.get();
        Select(object.get());
        m_engineObjects.push_back(std::move(object));
    } else {
        Select(m_enginePen);
    }
    if (!sameBrush(m_engineBrush)) {
        auto object = std::make_unique<CBrush>();
        if (brush.m_style == BS_NULL) object->CreateNullBrush();
        else object->CreateSolidBrush(brush.m_color);
        m_engineBrush = object.get();
        Select(object.get());
        m_engineObjects.push_back(std::move(object));
    } else {
        Select(m_engineBrush);
    }
}
