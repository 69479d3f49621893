#include "pages/kv_dc.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QFontMetrics>
#include <QPaintDevice>
#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>
#include <cstring>
#include <string_view>

#include "pages/dc_output.h"
#include "pages/dc_painter_output.h"
#include "pages/dc_qt.h"
#include "pages/text_shapes.h"

namespace {

// The system colours the edges and frame controls use.
constexpr COLORREF k3dFace = KvRgb(240, 240, 240);
constexpr COLORREF k3dLight = KvRgb(227, 227, 227);
constexpr COLORREF k3dHighlight = KvRgb(255, 255, 255);
constexpr COLORREF k3dShadow = KvRgb(160, 160, 160);
constexpr COLORREF k3dDarkShadow = KvRgb(105, 105, 105);
// What GrayString greys when it is given no brush: the window text's colour.
constexpr COLORREF kWindowText = KvRgb(0, 0, 0);

const SLogFont& LogFontOf(const CFont* font) {
    return (font ? font : CFont::Stock(SYSTEM_FONT))->GetLogFont();
}

// A vector of the baseline's frame turned on the page by an angle in tenths of a degree,
// anticlockwise as the page shows it (y grows downwards).
CPoint Turned(int dx, int dy, int tenths) {
    const double radians = tenths * M_PI / 1800.0;
    const double c = std::cos(radians), s = std::sin(radians);
    return CPoint(static_cast<int>(std::lround(dx * c + dy * s)), static_cast<int>(std::lround(-dx * s + dy * c)));
}

// The code points of a UTF-8 text, each with the byte offset where it starts.
// The box of device points, each a pixel; empty without points.
CRect BoxOf(const std::vector<CPoint>& points) {
    if (points.empty()) return CRect();
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (const CPoint& p : points)
        box = CRect(std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x + 1),
                    std::max(box.bottom, p.y + 1));
    return box;
}

std::vector<size_t> CharacterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

} // namespace

// The selected font as Qt holds it, kept while the same font stays selected.
struct CDC::SFontCache {
    SLogFont key;
    QFont font;
    QFontMetrics metrics{QFont()};
    SFontMeasure measure;
    // How far the font's glyphs may reach past a text's cell, left and right, with the
    // pixels that rendering adds (hinting, emboldening) on every side; found when first
    // asked (-1 before).
    int overhangLeft = -1;
    int overhangRight = 0;
    int renderMargin = 0;
    void FindOverhang() {
        if (overhangLeft >= 0) return;
        renderMargin = 2 + measure.height / 32;
        overhangLeft = std::max(0, -metrics.minLeftBearing());
        overhangRight = std::max(0, -metrics.minRightBearing());
    }
    int Width(std::string_view text) const {
        if (text.empty()) return 0;
        return CTextShapes::OfThread().Width(font, metrics, text);
    }
};

const CDC::SFontCache& CDC::Font() const {
    const SLogFont& logFont = LogFontOf(m_state.font);
    if (!m_fontCache || std::memcmp(&m_fontCache->key, &logFont, sizeof logFont) != 0) {
        if (!m_fontCache) m_fontCache = std::make_unique<SFontCache>();
        // Copies of the thread's: they share what Qt made for the font.
        const CTextShapes::SMadeFont& made = CTextShapes::OfThread().MadeFont(logFont);
        m_fontCache->key = logFont;
        m_fontCache->font = made.font;
        m_fontCache->metrics = made.metrics;
        m_fontCache->measure = made.measure;
        m_fontCache->overhangLeft = -1;
    }
    return *m_fontCache;
}

CDC::CDC() {
    m_state.pen = CPen::Stock(BLACK_PEN);
    m_state.brush = CBrush::Stock(WHITE_BRUSH);
    m_state.font = CFont::Stock(SYSTEM_FONT);
}

CDC::~CDC() {
    Detach();
}

bool CDC::Attach(QPaintDevice* device) {
    Detach();
    if (!device) return false;
    auto output = std::make_unique<CDcPainterOutput>(device);
    if (!output->IsActive()) return false;
    m_output = std::move(output);
    return true;
}

CKeptPainter::CKeptPainter() = default;
CKeptPainter::~CKeptPainter() = default;

void CKeptPainter::Clear() {
    m_output.reset();
    m_device = nullptr;
}

bool CDC::AttachKept(CKeptPainter& kept, QPaintDevice* device) {
    Detach();
    if (!device) return false;
    if (!kept.m_output || kept.m_device != device) {
        kept.Clear();
        auto output = std::make_unique<CDcPainterOutput>(device);
        if (!output->IsActive()) return false;
        kept.m_output = std::move(output);
        kept.m_device = device;
    }
    m_output = std::move(kept.m_output);
    m_keptHome = &kept;
    return true;
}

void CDC::Detach() {
    if (m_keptHome) {
        // Back where it is kept unless the context painted elsewhere since (a bitmap was
        // selected into it).
        auto* output = dynamic_cast<CDcPainterOutput*>(m_output.get());
        if (output && output->Device() == m_keptHome->m_device) {
            output->Rest();
            m_output.release();
            m_keptHome->m_output.reset(output);
        } else {
            m_keptHome->Clear();
        }
        m_keptHome = nullptr;
    }
    m_output.reset();
    m_bitmap = nullptr;
}

bool CDC::CreateCompatibleDC(CDC*) {
    Detach();
    m_defaultBitmap = std::make_unique<CBitmap>();
    m_defaultBitmap->CreateCompatibleBitmap(nullptr, 1, 1);
    SelectObject(m_defaultBitmap.get());
    return HasOutput();
}

bool CDC::HasOutput() const { return m_output != nullptr; }
QPaintDevice* CDC::Device() const { return m_output ? m_output->Device() : nullptr; }

bool CDC::IsPrinting() const {
    const QPaintDevice* device = Device();
    return device && device->devType() == QInternal::Printer;
}

bool CDC::IsRecording() const { return m_output && m_output->IsRecording(); }

int CDC::GetDeviceCaps(int index) const {
    const CSize size = m_output ? m_output->Size() : CSize();
    switch (index) {
    case HORZRES: return size.cx;
    case VERTRES: return size.cy;
    case LOGPIXELSX:
    case LOGPIXELSY: return m_output ? m_output->DotsPerInch() : 96;
    default: return 0;
    }
}

QPainter* CDC::GetPainter() {
    if (!m_output) return nullptr;
    NoteDrawn(DeviceClipBox());
    return m_output->Painter(m_state);
}

QPainter* CDC::GetPainter(const CRect& reach) {
    if (!m_output) return nullptr;
    CRect normal = reach;
    normal.NormalizeRect();
    NoteDrawn(ToDevice(normal));
    QPainter* painter = m_output->Painter(m_state);
    // The lent painter's state goes with the next call of the context, and the clip with it.
    if (painter && !m_output->IsRecording())
        painter->setClipRect(QRect(normal.left, normal.top, normal.Width(), normal.Height()),
                             painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    return painter;
}

// --- What the drawing reaches

CRect CDC::DeviceClipBox() const {
    const CSize size = m_output ? m_output->Size() : CSize();
    CRect box(0, 0, size.cx, size.cy);
    for (const SClipPart& part : m_state.clip) {
        CRect partBox = part.rect;
        if (part.shape == CRgn::EShape::Polygon) {
            partBox = BoxOf(part.points);
        }
        box.IntersectRect(box, partBox);
    }
    return box;
}

void CDC::NoteDrawn(CRect box) {
    if (!m_drawnExtent) return;
    box.NormalizeRect();
    if (!box.IntersectRect(box, DeviceClipBox())) return;
    CRect& extent = *m_drawnExtent;
    if (extent.IsRectEmpty())
        extent = box;
    else
        extent = CRect(std::min(extent.left, box.left), std::min(extent.top, box.top),
                       std::max(extent.right, box.right), std::max(extent.bottom, box.bottom));
}

void CDC::NoteDrawnShape(CRect box) {
    if (!m_drawnExtent) return;
    // A wide pen is centred on the outline; a one-pixel one may take the last pixel of a
    // line's end as well.
    const CPen* pen = m_state.pen;
    const int reach = pen && pen->m_style != PS_NULL && pen->m_width > 1 ? pen->m_width / 2 + 1 : 1;
    box.NormalizeRect();
    box.InflateRect(reach, reach);
    NoteDrawn(box);
}

void CDC::NoteDrawnText(CPoint topLeft, int width, bool spaced, unsigned options, const CRect* rect) {
    if (!m_drawnExtent) return;
    Font();
    SFontCache& font = *m_fontCache;
    font.FindOverhang();
    const int height = font.measure.height;
    // A glyph placed by its own advance may be wider than the step to the next one.
    const int right = font.overhangRight + (spaced ? font.measure.maxWidth : 0);
    CRect box;
    if (const int escapement = LogFontOf(m_state.font).escapement) {
        // The cell turns about its top left corner.
        box = CRect(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        for (const CPoint corner :
             {CPoint(0, 0), CPoint(width, 0), CPoint(0, height), CPoint(width, height)}) {
            const CPoint turned = Turned(corner.x, corner.y, escapement);
            box = CRect(std::min(box.left, turned.x), std::min(box.top, turned.y),
                        std::max(box.right, turned.x), std::max(box.bottom, turned.y));
        }
        const int reach = std::max({font.overhangLeft, right, height / 2}) + font.renderMargin;
        box.OffsetRect(topLeft.x, topLeft.y);
        box.InflateRect(reach, reach);
    } else {
        box = CRect(topLeft.x - font.overhangLeft, topLeft.y, topLeft.x + width + right, topLeft.y + height);
        box.InflateRect(font.renderMargin, font.renderMargin);
    }
    if (rect && (options & ETO_CLIPPED)) {
        CRect normal = *rect;
        normal.NormalizeRect();
        box.IntersectRect(box, normal);
    }
    NoteDrawn(ToDevice(box));
    if (rect && (options & ETO_OPAQUE)) NoteDrawn(ToDevice(*rect));
}

void CDC::SetOutput(std::unique_ptr<CDcOutput> output) {
    m_output = std::move(output);
    m_bitmap = nullptr;
}

// --- Objects

void CDC::SelectIntoOutput(CGdiObject* object) {
    if (m_output) m_output->Selected(object);
}

CPen* CDC::SelectObject(CPen* pen) {
    return SelectInto(m_state.pen, pen);
}

CBrush* CDC::SelectObject(CBrush* brush) {
    return SelectInto(m_state.brush, brush);
}

CFont* CDC::SelectObject(CFont* font) {
    return SelectInto(m_state.font, font);
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    if (!bitmap || !bitmap->Image()) return nullptr;
    CBitmap* previous = m_bitmap;
    m_output = std::make_unique<CDcPainterOutput>(bitmap->SharedImage());
    m_bitmap = bitmap;
    if (m_output && !m_state.clip.empty()) m_output->ClipChanged(m_state);
    return previous;
}

CGdiObject* CDC::SelectStockObject(int index) {
    if (CPen* pen = CPen::Stock(index)) return SelectObject(pen);
    if (CBrush* brush = CBrush::Stock(index)) return SelectObject(brush);
    if (CFont* font = CFont::Stock(index)) return SelectObject(font);
    return nullptr;
}

CPen* CDC::GetCurrentPen() const { return m_state.pen; }
CBrush* CDC::GetCurrentBrush() const { return m_state.brush; }
CFont* CDC::GetCurrentFont() const { return m_state.font; }
CBitmap* CDC::GetCurrentBitmap() const { return m_bitmap; }

// --- Attributes

COLORREF CDC::SetTextColor(COLORREF color) {
    const COLORREF previous = m_state.textColor;
    m_state.textColor = color & 0xFFFFFF;
    if (m_output) m_output->TextColorChanged(m_state.textColor);
    return previous;
}
COLORREF CDC::GetTextColor() const { return m_state.textColor; }

COLORREF CDC::SetBkColor(COLORREF color) {
    const COLORREF previous = m_state.bkColor;
    m_state.bkColor = color & 0xFFFFFF;
    if (m_output) m_output->BkColorChanged(m_state.bkColor);
    return previous;
}
COLORREF CDC::GetBkColor() const { return m_state.bkColor; }

int CDC::SetBkMode(int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    const int previous = m_state.bkMode;
    m_state.bkMode = mode;
    if (m_output) m_output->BkModeChanged(mode);
    return previous;
}
int CDC::GetBkMode() const { return m_state.bkMode; }

unsigned CDC::SetTextAlign(unsigned align) {
    const unsigned previous = m_state.textAlign;
    m_state.textAlign = align;
    return previous;
}
unsigned CDC::GetTextAlign() const { return m_state.textAlign; }

int CDC::SetPolyFillMode(int mode) {
    if (mode != ALTERNATE && mode != WINDING) return 0;
    const int previous = m_state.polyFillMode;
    m_state.polyFillMode = mode;
    return previous;
}
int CDC::GetPolyFillMode() const { return m_state.polyFillMode; }

CPoint CDC::SetViewportOrg(int x, int y) {
    const CPoint previous = m_state.viewportOrg;
    m_state.viewportOrg = CPoint(x, y);
    return previous;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    const CPoint previous = GetViewportOrg();
    SetViewportOrg(previous.x + dx, previous.y + dy);
    return previous;
}

CPoint CDC::GetViewportOrg() const { return m_state.viewportOrg; }

int CDC::SaveDC() {
    m_saved.push_back(m_state);
    if (m_output) m_output->Saved();
    return static_cast<int>(m_saved.size());
}

bool CDC::RestoreDC(int savedDC) {
    const int levels = static_cast<int>(m_saved.size());
    const int level = savedDC < 0 ? levels + savedDC + 1 : savedDC;
    if (level < 1 || level > levels) return false;
    m_state = m_saved[static_cast<size_t>(level - 1)];
    m_saved.resize(static_cast<size_t>(level - 1));
    if (m_output) {
        m_output->Restored(savedDC);
        m_output->ClipChanged(m_state);
    }
    return true;
}

// --- Clipping

CPoint CDC::ToDevice(int x, int y) const {
    return CPoint(x + m_state.viewportOrg.x, y + m_state.viewportOrg.y);
}

CRect CDC::ToDevice(const CRect& rect) const {
    CRect device = rect;
    device.OffsetRect(m_state.viewportOrg.x, m_state.viewportOrg.y);
    return device;
}

int CDC::SelectClipRgn(const CRgn* region) {
    m_state.clip.clear();
    if (region && region->m_shape != CRgn::EShape::None) {
        SClipPart part;
        part.shape = region->m_shape;
        part.rect = ToDevice(region->m_rect);
        part.fillMode = region->m_fillMode;
        for (const CPoint& p : region->m_points) part.points.push_back(ToDevice(p.x, p.y));
        m_state.clip.push_back(std::move(part));
    }
    if (m_output) m_output->ClipChanged(m_state);
    if (m_state.clip.empty()) return 1;
    return m_state.clip.front().shape == CRgn::EShape::Rect ? 2 : 3;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
    SClipPart part;
    part.rect = ToDevice(CRect(left, top, right, bottom));
    part.rect.NormalizeRect();
    m_state.clip.push_back(std::move(part));
    if (m_output) m_output->ClipChanged(m_state);
    CRect box;
    return GetClipBox(&box) == 1 ? 1 : 2;
}

int CDC::GetClipBox(CRect* rect) const {
    const CSize size = m_output ? m_output->Size() : CSize();
    CRect box(0, 0, size.cx, size.cy);
    bool other = false;
    for (const SClipPart& part : m_state.clip) {
        CRect partBox = part.rect;
        if (part.shape == CRgn::EShape::Polygon) {
            CRgn region;
            region.CreatePolygonRgn(part.points.data(), static_cast<int>(part.points.size()), part.fillMode);
            partBox = region.GetRgnBox();
        }
        if (part.shape != CRgn::EShape::Rect) other = true;
        CRect common;
        common.IntersectRect(box, partBox);
        box = common;
    }
    box.OffsetRect(-m_state.viewportOrg.x, -m_state.viewportOrg.y);
    if (rect) *rect = box;
    if (box.IsRectEmpty()) return 1; // nothing to draw
    return other ? 3 : 2;
}

bool CDC::PtVisible(int x, int y) const {
    CRect box;
    GetClipBox(&box);
    return box.PtInRect(CPoint(x, y));
}

bool CDC::RectVisible(const CRect& rect) const {
    CRect box, normal = rect, common;
    normal.NormalizeRect();
    GetClipBox(&box);
    return common.IntersectRect(box, normal);
}

// --- Lines and shapes

CPoint CDC::MoveTo(int x, int y) {
    const CPoint previous = m_state.position;
    m_state.position = CPoint(x, y);
    if (m_output) m_output->MoveTo(ToDevice(x, y));
    return previous;
}

bool CDC::LineTo(int x, int y) {
    const CPoint from = m_state.position;
    m_state.position = CPoint(x, y);
    if (!m_output) return false;
    const CPoint start = ToDevice(from.x, from.y), end = ToDevice(x, y);
    NoteDrawnShape(CRect(start.x, start.y, end.x, end.y));
    m_output->LineTo(m_state, start, end);
    return true;
}

CPoint CDC::GetCurrentPosition() const { return m_state.position; }

bool CDC::Rectangle(int left, int top, int right, int bottom) {
    if (!m_output) return false;
    CRect rect(left, top, right, bottom);
    rect.NormalizeRect();
    NoteDrawnShape(ToDevice(rect));
    m_output->Rectangle(m_state, ToDevice(rect));
    return true;
}

bool CDC::RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    if (!m_output) return false;
    CRect rect(left, top, right, bottom);
    rect.NormalizeRect();
    NoteDrawnShape(ToDevice(rect));
    m_output->RoundRect(m_state, ToDevice(rect), CSize(cornerWidth, cornerHeight));
    return true;
}

bool CDC::Ellipse(int left, int top, int right, int bottom) {
    if (!m_output) return false;
    CRect rect(left, top, right, bottom);
    rect.NormalizeRect();
    NoteDrawnShape(ToDevice(rect));
    m_output->Ellipse(m_state, ToDevice(rect));
    return true;
}

bool CDC::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    if (!m_output) return false;
    NoteDrawnShape(ToDevice(CRect(left, top, right, bottom)));
    m_output->ArcShape(m_state, 0, ToDevice(CRect(left, top, right, bottom)), ToDevice(xStart, yStart),
                       ToDevice(xEnd, yEnd));
    return true;
}

bool CDC::Pie(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    if (!m_output) return false;
    NoteDrawnShape(ToDevice(CRect(left, top, right, bottom)));
    m_output->ArcShape(m_state, 1, ToDevice(CRect(left, top, right, bottom)), ToDevice(xStart, yStart),
                       ToDevice(xEnd, yEnd));
    return true;
}

bool CDC::Chord(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    if (!m_output) return false;
    NoteDrawnShape(ToDevice(CRect(left, top, right, bottom)));
    m_output->ArcShape(m_state, 2, ToDevice(CRect(left, top, right, bottom)), ToDevice(xStart, yStart),
                       ToDevice(xEnd, yEnd));
    return true;
}

bool CDC::Polygon(const CPoint* points, int count) {
    if (!m_output || !points || count < 0) return false;
    std::vector<CPoint> device;
    device.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) device.push_back(ToDevice(points[i].x, points[i].y));
    if (!device.empty()) NoteDrawnShape(BoxOf(device));
    m_output->Polygon(m_state, device);
    return true;
}

bool CDC::Polyline(const CPoint* points, int count) {
    if (!m_output || !points || count < 0) return false;
    std::vector<CPoint> device;
    device.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) device.push_back(ToDevice(points[i].x, points[i].y));
    if (!device.empty()) NoteDrawnShape(BoxOf(device));
    m_output->Polyline(m_state, device);
    return true;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
    if (!SetPixelV(x, y, color)) return 0xFFFFFFFF;
    return color & 0xFFFFFF;
}

bool CDC::SetPixelV(int x, int y, COLORREF color) {
    if (!m_output) return false;
    const CPoint point = ToDevice(x, y);
    NoteDrawn(CRect(point.x, point.y, point.x + 1, point.y + 1));
    m_output->SetPixel(m_state, point, color & 0xFFFFFF);
    return true;
}

COLORREF CDC::GetPixel(int x, int y) const {
    if (!m_output) return 0xFFFFFFFF;
    return m_output->GetPixel(ToDevice(x, y));
}

// --- Fills and frames

void CDC::FillRect(const CRect& rect, CBrush* brush) {
    if (!m_output || !brush) return;
    CRect normal = rect;
    normal.NormalizeRect();
    // A brush fill is a pattern transfer with the brush selected.
    CBrush* previous = SelectObject(brush);
    NoteDrawn(ToDevice(normal));
    m_output->PatBlt(m_state, ToDevice(normal), brush, PATCOPY);
    SelectObject(previous);
}

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
    CBrush brush(color);
    FillRect(rect, &brush);
}

void CDC::FillSolidRect(int left, int top, int width, int height, COLORREF color) {
    FillSolidRect(CRect(left, top, left + width, top + height), color);
}

void CDC::FrameRect(const CRect& rect, CBrush* brush) {
    if (!brush || rect.IsRectEmpty()) return;
    FillRect(CRect(rect.left, rect.top, rect.right, rect.top + 1), brush);
    FillRect(CRect(rect.left, rect.bottom - 1, rect.right, rect.bottom), brush);
    FillRect(CRect(rect.left, rect.top, rect.left + 1, rect.bottom), brush);
    FillRect(CRect(rect.right - 1, rect.top, rect.right, rect.bottom), brush);
}

void CDC::Draw3dRect(const CRect& rect, COLORREF topLeft, COLORREF bottomRight) {
    Draw3dRect(rect.left, rect.top, rect.Width(), rect.Height(), topLeft, bottomRight);
}

void CDC::Draw3dRect(int left, int top, int width, int height, COLORREF topLeft, COLORREF bottomRight) {
    FillSolidRect(left, top, width - 1, 1, topLeft);
    FillSolidRect(left, top, 1, height - 1, topLeft);
    FillSolidRect(left + width - 1, top, 1, height, bottomRight);
    FillSolidRect(left, top + height - 1, width, 1, bottomRight);
}

bool CDC::FillRgn(const CRgn* region, CBrush* brush) {
    if (!m_output || !region || !brush || region->m_shape == CRgn::EShape::None) return false;
    SClipPart part;
    part.shape = region->m_shape;
    part.rect = ToDevice(region->m_rect);
    part.fillMode = region->m_fillMode;
    for (const CPoint& p : region->m_points) part.points.push_back(ToDevice(p.x, p.y));
    NoteDrawn(part.shape == CRgn::EShape::Polygon ? BoxOf(part.points) : part.rect);
    m_output->FillRegion(m_state, part, *brush);
    return true;
}

void CDC::DrawFocusRect(const CRect& rect) {
    if (!m_output) return;
    NoteDrawn(ToDevice(rect));
    m_output->InvertFocusRect(m_state, ToDevice(rect));
}

bool CDC::DrawEdge(CRect* rect, unsigned edge, unsigned flags) {
    if (!rect) return false;
    CRect r = *rect;
    // Outer line first, then the inner one inside it.
    const struct {
        unsigned raised, sunken;
        COLORREF raisedTopLeft, raisedBottomRight, sunkenTopLeft, sunkenBottomRight;
    } lines[2] = {{BDR_RAISEDOUTER, BDR_SUNKENOUTER, k3dLight, k3dDarkShadow, k3dShadow, k3dHighlight},
                  {BDR_RAISEDINNER, BDR_SUNKENINNER, k3dHighlight, k3dShadow, k3dDarkShadow, k3dLight}};
    for (const auto& line : lines) {
        COLORREF topLeft, bottomRight;
        if (edge & line.raised) {
            topLeft = line.raisedTopLeft;
            bottomRight = line.raisedBottomRight;
        } else if (edge & line.sunken) {
            topLeft = line.sunkenTopLeft;
            bottomRight = line.sunkenBottomRight;
        } else {
            continue;
        }
        if (r.IsRectEmpty()) break;
        // The top-left lines stop one short, so the far corners take the bottom-right colour.
        if (flags & BF_TOP) FillSolidRect(CRect(r.left, r.top, r.right - 1, r.top + 1), topLeft);
        if (flags & BF_LEFT) FillSolidRect(CRect(r.left, r.top, r.left + 1, r.bottom - 1), topLeft);
        if (flags & BF_BOTTOM) FillSolidRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), bottomRight);
        if (flags & BF_RIGHT) FillSolidRect(CRect(r.right - 1, r.top, r.right, r.bottom), bottomRight);
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    }
    if ((flags & BF_MIDDLE) && !r.IsRectEmpty()) FillSolidRect(r, k3dFace);
    if (flags & BF_ADJUST) *rect = r;
    return true;
}

bool CDC::DrawFrameControl(CRect* rect, unsigned type, unsigned state) {
    if (!rect || type != DFC_BUTTON) return false;
    CRect r = *rect;
    const bool pushed = (state & DFCS_PUSHED) != 0;
    const bool inactive = (state & DFCS_INACTIVE) != 0;
    const COLORREF mark = inactive ? k3dShadow : 0;
    if (state & DFCS_BUTTONPUSH) {
        DrawEdge(&r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
        return true;
    }
    // Check boxes and radio buttons take the largest centred square.
    const int side = std::min(r.Width(), r.Height());
    if (side <= 0) return true;
    CRect box(r.left + (r.Width() - side) / 2, r.top + (r.Height() - side) / 2, 0, 0);
    box.right = box.left + side;
    box.bottom = box.top + side;
    const COLORREF inside = pushed || inactive ? k3dFace : 0xFFFFFF;
    if (state & DFCS_BUTTONRADIO) {
        CBrush fill(inside);
        CPen outline(PS_SOLID, 1, k3dShadow);
        CBrush* oldBrush = SelectObject(&fill);
        CPen* oldPen = SelectObject(&outline);
        Ellipse(box);
        if (state & DFCS_CHECKED) {
            CBrush dot(mark);
            CPen dotPen(PS_SOLID, 1, mark);
            SelectObject(&dot);
            SelectObject(&dotPen);
            const int inset = std::max(1, side * 3 / 10);
            Ellipse(box.left + inset, box.top + inset, box.right - inset, box.bottom - inset);
        }
        SelectObject(oldBrush);
        SelectObject(oldPen);
        return true;
    }
    CRect inner = box;
    DrawEdge(&inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillSolidRect(inner, inside);
    if ((state & DFCS_CHECKED) && inner.Width() >= 3 && inner.Height() >= 3) {
        // A tick: down from the left third to the bottom third, then up to the right.
        const int w = inner.Width(), h = inner.Height();
        const int thickness = std::max(1, side / 6);
        const CPoint start(inner.left + w / 5, inner.top + h / 2);
        const CPoint low(inner.left + w * 2 / 5, inner.top + h * 7 / 10);
        const CPoint end(inner.left + w * 4 / 5, inner.top + h / 4);
        CPen tick(PS_SOLID, 1, mark);
        CPen* oldPen = SelectObject(&tick);
        for (int i = 0; i < thickness; ++i) {
            const CPoint line[3] = {CPoint(start.x, start.y + i), CPoint(low.x, low.y + i), CPoint(end.x, end.y + i)};
            Polyline(line, 3);
        }
        SelectObject(oldPen);
    }
    return true;
}

// --- Block transfers

bool CDC::PatBlt(int x, int y, int width, int height, uint32_t rop) {
    if (!m_output) return false;
    if (rop != PATCOPY && rop != WHITENESS && rop != BLACKNESS) return false;
    CRect rect(x, y, x + width, y + height);
    rect.NormalizeRect();
    NoteDrawn(ToDevice(rect));
    m_output->PatBlt(m_state, ToDevice(rect), m_state.brush, rop);
    return true;
}

bool CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, uint32_t rop) {
    return StretchBlt(x, y, width, height, source, xSource, ySource, width, height, rop);
}

bool CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource,
                     int sourceWidth, int sourceHeight, uint32_t rop) {
    if (!m_output) return false;
    if (rop != SRCCOPY) return PatBlt(x, y, width, height, rop);
    if (!source || !source->m_output) return false;
    const CRect target = ToDevice(CRect(x, y, x + width, y + height));
    const CRect from = source->ToDevice(CRect(xSource, ySource, xSource + sourceWidth, ySource + sourceHeight));
    NoteDrawn(target);
    m_output->BitBlt(m_state, target, source->m_output.get(), from, rop);
    return true;
}

// --- Text

void CDC::AdvanceForText(int width) {
    if (!(m_state.textAlign & TA_UPDATECP)) return;
    const unsigned horizontal = m_state.textAlign & TA_CENTER;
    if (horizontal == TA_CENTER) return;
    // Along the baseline, which a font's escapement turns.
    const CPoint step = Turned(horizontal == TA_RIGHT ? -width : width, 0, LogFontOf(m_state.font).escapement);
    m_state.position.x += step.x;
    m_state.position.y += step.y;
}

void CDC::TextLine(int x, int y, const std::string& text, unsigned options, const CRect* rect, const int* spacing) {
    const SFontCache& font = Font();
    const SFontMeasure& measure = font.measure;
    const bool updateCp = (m_state.textAlign & TA_UPDATECP) != 0;
    const unsigned horizontal = m_state.textAlign & TA_CENTER;
    std::vector<int> advances;
    int width = 0;
    if (spacing) {
        const size_t count = CharacterStarts(text).size();
        advances.assign(spacing, spacing + count);
        for (int advance : advances) width += advance;
    } else if (updateCp || horizontal != TA_LEFT || m_drawnExtent ||
               (m_output && m_output->NeedsTextWidth(m_state))) {
        // Measuring is the dearest part of a short text: only when something uses the width.
        width = font.Width(text);
    }
    CPoint reference = updateCp ? m_state.position : CPoint(x, y);
    CPoint topLeft = reference;
    if (horizontal == TA_RIGHT) topLeft.x -= width;
    else if (horizontal == TA_CENTER) topLeft.x -= width / 2;
    const unsigned vertical = m_state.textAlign & TA_BASELINE;
    if (vertical == TA_BASELINE) topLeft.y -= measure.ascent;
    else if (vertical == TA_BOTTOM) topLeft.y -= measure.height;
    // A font with an escapement turns the text about its reference point: the cell's top
    // left turns with it, and the output draws the cell turned about that corner.
    if (const int escapement = LogFontOf(m_state.font).escapement) {
        const CPoint turned = Turned(topLeft.x - reference.x, topLeft.y - reference.y, escapement);
        topLeft = CPoint(reference.x + turned.x, reference.y + turned.y);
    }
    if (m_output) {
        NoteDrawnText(topLeft, width, spacing != nullptr, options, rect);
        CRect deviceRect;
        if (rect) deviceRect = ToDevice(*rect);
        m_output->Text(m_state, ToDevice(topLeft.x, topLeft.y), text, width, measure.height, options,
                       rect ? &deviceRect : nullptr, advances, font.font, measure.ascent);
    }
    AdvanceForText(width);
}

bool CDC::TextOut(int x, int y, const std::string& text) {
    TextLine(x, y, text, 0, nullptr, nullptr);
    return m_output != nullptr;
}

bool CDC::ExtTextOut(int x, int y, unsigned options, const CRect* rect, const std::string& text, const int* spacing) {
    TextLine(x, y, text, options & (ETO_OPAQUE | ETO_CLIPPED), rect, spacing);
    return m_output != nullptr;
}

namespace {

// The next tab stop beyond x.
int NextTabStop(int x, int tabCount, const int* tabStops, int tabOrigin, int defaultTab) {
    if (tabCount == 1 && tabStops) {
        const int step = tabStops[0] == 0 ? 1 : std::abs(tabStops[0]);
        return tabOrigin + ((x - tabOrigin) / step + 1) * step;
    }
    for (int i = 0; tabStops && i < tabCount; ++i)
        if (tabOrigin + tabStops[i] > x) return tabOrigin + tabStops[i];
    const int step = std::max(1, defaultTab);
    return tabOrigin + ((x - tabOrigin) / step + 1) * step;
}

int32_t PackExtent(int width, int height) {
    return static_cast<int32_t>((static_cast<uint32_t>(height & 0xFFFF) << 16) | static_cast<uint32_t>(width & 0xFFFF));
}

} // namespace

int32_t CDC::TabbedTextOut(int x, int y, const std::string& text, int tabCount, const int* tabStops, int tabOrigin) {
    const SFontCache& font = Font();
    const SFontMeasure& measure = font.measure;
    // The runs are drawn at their own x; the current position moves once, by the whole.
    const unsigned align = m_state.textAlign;
    const int startX = (align & TA_UPDATECP) ? m_state.position.x : x;
    const int startY = (align & TA_UPDATECP) ? m_state.position.y : y;
    m_state.textAlign = align & ~TA_UPDATECP;
    int cursor = startX;
    size_t begin = 0;
    while (true) {
        const size_t tab = text.find('\t', begin);
        const std::string run = text.substr(begin, tab == std::string::npos ? std::string::npos : tab - begin);
        TextLine(cursor, startY, run, 0, nullptr, nullptr);
        cursor += font.Width(run);
        if (tab == std::string::npos) break;
        cursor = NextTabStop(cursor, tabCount, tabStops, tabOrigin, 8 * measure.averageWidth);
        begin = tab + 1;
    }
    m_state.textAlign = align;
    const int width = cursor - startX;
    AdvanceForText(width);
    return PackExtent(width, measure.height);
}

CSize CDC::GetTabbedTextExtent(const std::string& text, int tabCount, const int* tabStops) const {
    const SFontCache& font = Font();
    const SFontMeasure& measure = font.measure;
    int cursor = 0;
    size_t begin = 0;
    while (true) {
        const size_t tab = text.find('\t', begin);
        cursor += font.Width(text.substr(begin, tab == std::string::npos ? std::string::npos : tab - begin));
        if (tab == std::string::npos) break;
        cursor = NextTabStop(cursor, tabCount, tabStops, 0, 8 * measure.averageWidth);
        begin = tab + 1;
    }
    return CSize(cursor, measure.height);
}

namespace {

// Lines up to this many bytes are laid out and drawn whole; a longer one is first tried by
// its start and, when it overflows what shows, drawn only where it shows.
constexpr size_t kLongLine = 256;

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The start of the character holding the byte at `at` (the text's end stays its end).
size_t CharStartAt(std::string_view text, size_t at) {
    while (at > 0 && at < text.size() && IsContinuationByte(text[at])) --at;
    return at;
}

size_t NextCharStart(std::string_view text, size_t at) {
    if (at >= text.size()) return text.size();
    ++at;
    while (at < text.size() && IsContinuationByte(text[at])) ++at;
    return at;
}

size_t PreviousCharStart(std::string_view text, size_t at) {
    return at == 0 ? 0 : CharStartAt(text, at - 1);
}

// The longest start of the text, in whole characters, that `fits` takes: fits(n) is asked
// of the first n bytes, and a start longer than one that does not fit never fits. Lengths
// double until one does not fit, then halve towards the cut, so the work grows with the
// part that fits and never with the whole text.
template <class Fits>
size_t LongestStart(std::string_view text, const Fits& fits) {
    size_t good = 0;
    size_t bad = 0;
    for (size_t probe = NextCharStart(text, 0);;) {
        if (!fits(probe)) {
            bad = probe;
            break;
        }
        good = probe;
        if (probe == text.size()) return good;
        const size_t doubled = CharStartAt(text, std::min(text.size(), probe * 2));
        probe = doubled > probe ? doubled : NextCharStart(text, probe);
    }
    for (;;) {
        size_t middle = CharStartAt(text, good + (bad - good) / 2);
        if (middle <= good) middle = NextCharStart(text, good);
        if (middle >= bad) return good;
        (fits(middle) ? good : bad) = middle;
    }
}

// The earliest start of a tail of the text, in whole characters, that `fits` takes:
// fits(s) is asked of the bytes from s to the end, and a tail longer than one that does
// not fit never fits. The mirror of LongestStart.
template <class Fits>
size_t EarliestTail(std::string_view text, const Fits& fits) {
    if (text.empty()) return 0;
    size_t good = text.size();
    size_t bad = 0;
    for (size_t length = 1;; length *= 2) {
        const size_t probe = length >= text.size() ? 0 : CharStartAt(text, text.size() - length);
        if (probe >= good) continue;
        if (!fits(probe)) {
            bad = probe;
            break;
        }
        good = probe;
        if (probe == 0) return 0;
    }
    for (;;) {
        size_t middle = CharStartAt(text, bad + (good - bad) / 2);
        if (middle <= bad) middle = NextCharStart(text, bad);
        if (middle >= good) return good;
        (fits(middle) ? good : bad) = middle;
    }
}

// Whether the text is no wider than the width. A long text is first tried by its start,
// which settles most of them without measuring the whole.
template <class Font>
bool FitsIn(const Font& font, std::string_view text, int width) {
    for (size_t probe = kLongLine; probe < text.size(); probe *= 16)
        if (font.Width(text.substr(0, CharStartAt(text, probe))) > width) return false;
    return font.Width(text) <= width;
}

// "&x" shows x underlined, "&&" shows "&", a lone "&" at the end shows nothing. `marks`
// gets one entry per byte of the result: whether it belongs to an underlined character
// (left empty when none is).
std::string StripPrefixes(std::string_view text, std::vector<char>& marks) {
    std::string out;
    out.reserve(text.size());
    marks.clear();
    bool underlining = false;
    bool marking = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continuation) underlining = false;
        if (text[i] == '&') {
            if (i + 1 == text.size()) continue;
            ++i;
            underlining = text[i] != '&';
            // Marks only once a character is underlined: most texts have none.
            if (underlining && !marking) {
                marks.assign(out.size(), 0);
                marking = true;
            }
        }
        out += text[i];
        if (marking) marks.push_back(underlining ? 1 : 0);
    }
    return out;
}

// Where the bytes of a piece of text lie in a text they may have been taken from.
const char* MarksWithin(std::string_view piece, std::string_view whole, const std::vector<char>& marks) {
    const std::less<const char*> before;
    if (marks.empty() || before(piece.data(), whole.data()) || before(whole.data() + whole.size(), piece.data() + piece.size()))
        return nullptr;
    return marks.data() + (piece.data() - whole.data());
}

template <class Font>
std::string ExpandTabs(std::string_view text, const Font& font, int averageWidth) {
    std::string out;
    for (char c : text) {
        if (c != '\t') {
            out += c;
            continue;
        }
        // Spaces up to the next multiple of eight average characters.
        const int spaceWidth = std::max(1, font.Width(" "));
        const int x = font.Width(out);
        const int step = std::max(1, 8 * averageWidth);
        const int next = (x / step + 1) * step;
        out.append(static_cast<size_t>(std::max(1, (next - x + spaceWidth - 1) / spaceWidth)), ' ');
    }
    return out;
}

// The longest start of the text that fits with "..." after it.
template <class Font>
std::string WithEllipsis(std::string_view text, const Font& font, int width) {
    if (FitsIn(font, text, width)) return std::string(text);
    std::string candidate;
    const size_t cut = LongestStart(text, [&](size_t n) {
        candidate.assign(text.substr(0, n));
        candidate += "...";
        return font.Width(candidate) <= width;
    });
    return std::string(text.substr(0, cut)) + "...";
}

// Breaks one paragraph into lines no wider than the width: at blanks, and inside a word
// only when the word alone is wider and the edit-control format asks for it. Each line, a
// piece of the paragraph, goes to `take` in turn; answers false when `take` wanted no more.
template <class Font, class Take>
bool WrapParagraph(std::string_view paragraph, const Font& font, int width, bool breakWords, const Take& take) {
    // The line being filled: the paragraph's bytes [lineStart, lineEnd), its words with
    // the blanks between them.
    size_t lineStart = 0;
    size_t lineEnd = 0;
    bool any = false;
    for (size_t i = 0; i < paragraph.size();) {
        size_t wordEnd = paragraph.find(' ', i);
        if (wordEnd == std::string_view::npos) wordEnd = paragraph.size();
        if (lineEnd == lineStart) {
            lineStart = i;
        } else if (!FitsIn(font, paragraph.substr(lineStart, wordEnd - lineStart), width)) {
            if (!take(paragraph.substr(lineStart, lineEnd - lineStart))) return false;
            any = true;
            lineStart = i;
        }
        lineEnd = wordEnd;
        // A word wider than the line is cut where its start fits: each cut is found by
        // doubling and halving, never by measuring every shorter start again.
        while (breakWords && lineEnd > lineStart) {
            const std::string_view line = paragraph.substr(lineStart, lineEnd - lineStart);
            if (line.size() <= kLongLine && font.Width(line) <= width) break;
            size_t cut = LongestStart(line, [&](size_t n) { return font.Width(line.substr(0, n)) <= width; });
            if (cut == line.size()) break;
            if (cut == 0) cut = NextCharStart(line, 0); // one character, however wide
            if (!take(line.substr(0, cut))) return false;
            any = true;
            lineStart += cut;
        }
        i = wordEnd + 1;
    }
    if (lineEnd > lineStart || !any) return take(paragraph.substr(lineStart, lineEnd - lineStart));
    return true;
}

} // namespace

int CDC::DrawText(const std::string& input, CRect* rect, unsigned format) {
    if (!rect) return 0;
    const SFontCache& font = Font();
    const int lineHeight = font.measure.height;
    const int width = rect->Width();
    const bool measuring = (format & DT_CALCRECT) != 0;
    const bool shorten = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
    std::string stripped;
    std::string_view text = input;
    // Which bytes of the text belong to a character that "&" underlines.
    std::vector<char> marks;
    if (!(format & DT_NOPREFIX)) {
        stripped = StripPrefixes(input, marks);
        text = stripped;
    }
    // Underlines follow the baseline of an unturned font only.
    if (LogFontOf(m_state.font).escapement != 0) marks.clear();

    // What a draw can show: the clip box (a recording keeps everything), within the
    // rectangle unless the text may leave it. Lines below it are not even laid out, and a
    // long line is drawn only where it shows.
    CRect band(INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2);
    if (!IsRecording()) GetClipBox(&band);
    if (!(format & DT_NOCLIP)) {
        CRect inside;
        inside.IntersectRect(band, *rect);
        band = inside;
    }
    if (!measuring && band.IsRectEmpty()) return 0;

    int top = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) top = rect->top + (rect->Height() - lineHeight) / 2;
        else if (format & DT_BOTTOM) top = rect->bottom - lineHeight;
    }
    const unsigned align = m_state.textAlign;
    m_state.textAlign = TA_LEFT | TA_TOP;
    const unsigned options = (format & DT_NOCLIP) ? 0u : static_cast<unsigned>(ETO_CLIPPED);

    // Underlines the marked characters of line[from, to) drawn from x; the marks cover
    // the line's first `marked` bytes.
    const auto underline = [&](std::string_view line, size_t from, size_t to, int x, int y, const char* lineMarks,
                               size_t marked) {
        if (!lineMarks) return;
        const int top = y + font.measure.ascent + std::max(1, font.metrics.underlinePos());
        const int thickness = std::max(1, font.metrics.lineWidth());
        for (size_t i = from; i < std::min(to, marked); i = NextCharStart(line, i)) {
            if (!lineMarks[i]) continue;
            const size_t end = NextCharStart(line, i);
            CRect bar(x + font.Width(line.substr(from, i - from)), top, x + font.Width(line.substr(from, end - from)),
                      top + thickness);
            if (options & ETO_CLIPPED) bar.IntersectRect(bar, *rect);
            if (!bar.IsRectEmpty()) FillSolidRect(bar, m_state.textColor);
        }
    };
    const auto drawLine = [&](std::string_view line, int y, const char* lineMarks, size_t marked) {
        if (line.empty()) return;
        int x = rect->left;
        if (line.size() <= kLongLine || FitsIn(font, line, band.Width())) {
            const int lineWidth = font.Width(line);
            if (format & DT_CENTER) x = rect->left + (width - lineWidth) / 2;
            else if (format & DT_RIGHT) x = rect->right - lineWidth;
            TextLine(x, y, std::string(line), options, rect, nullptr);
            underline(line, 0, line.size(), x, y, lineMarks, marked);
            return;
        }
        // Wider than all that shows: the part that shows, one character more at each cut
        // edge, where the whole line would put it.
        const auto widthOf = [&](size_t from, size_t to) { return font.Width(line.substr(from, to - from)); };
        size_t from = 0;
        size_t to = line.size();
        if (format & DT_CENTER) {
            // The middle character stays at the rectangle's centre.
            const int centre = rect->left + width / 2;
            const int half = std::max(centre - band.left, band.right - centre);
            const size_t middle = CharStartAt(line, line.size() / 2);
            from = PreviousCharStart(line, EarliestTail(line.substr(0, middle),
                                                        [&](size_t s) { return widthOf(s, middle) <= half; }));
            to = NextCharStart(line, middle + LongestStart(line.substr(middle), [&](size_t n) {
                                         return widthOf(middle, middle + n) <= half;
                                     }));
            x = centre - widthOf(from, middle);
        } else if (format & DT_RIGHT) {
            const int shown = rect->right - band.left;
            from = PreviousCharStart(line, EarliestTail(line, [&](size_t s) { return widthOf(s, line.size()) <= shown; }));
            x = rect->right - widthOf(from, line.size());
        } else {
            const int shown = band.right - x;
            to = NextCharStart(line, LongestStart(line, [&](size_t n) { return widthOf(0, n) <= shown; }));
        }
        TextLine(x, y, std::string(line.substr(from, to - from)), options, rect, nullptr);
        underline(line, from, to, x, y, lineMarks, marked);
    };

    int y = top;
    int count = 0;
    int widest = 0;
    std::string shortened;
    std::string single;
    std::vector<char> singleMarks;
    // Each line in turn; false once nothing below can show.
    const auto take = [&](std::string_view line) {
        const char* lineMarks = MarksWithin(line, text, marks);
        if (!lineMarks) lineMarks = MarksWithin(line, single, singleMarks);
        size_t marked = line.size();
        if (shorten) {
            shortened = WithEllipsis(line, font, width);
            // A shortened line keeps a start of the line, then "...".
            if (shortened.size() != line.size() || shortened != line) marked = shortened.size() - 3;
            line = shortened;
        }
        ++count;
        if (measuring) {
            widest = std::max(widest, font.Width(line));
            return true;
        }
        if (y + lineHeight > band.top) drawLine(line, y, lineMarks, marked);
        y += lineHeight;
        return y < band.bottom;
    };
    if (format & DT_SINGLELINE) {
        single.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') continue;
            single += text[i];
            if (!marks.empty()) singleMarks.push_back(marks[i]);
        }
        if (format & DT_EXPANDTABS) {
            single = ExpandTabs(single, font, font.measure.averageWidth);
            singleMarks.clear();
        }
        take(single);
    } else {
        for (size_t begin = 0;;) {
            const size_t end = text.find('\n', begin);
            std::string_view paragraph = text.substr(begin, end == std::string_view::npos ? end : end - begin);
            if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
            std::string expanded;
            if (format & DT_EXPANDTABS) {
                // Tab stops count from the start of the line.
                expanded = ExpandTabs(paragraph, font, font.measure.averageWidth);
                paragraph = expanded;
            }
            const bool more = (format & DT_WORDBREAK)
                                  ? WrapParagraph(paragraph, font, width, (format & DT_EDITCONTROL) != 0, take)
                                  : take(paragraph);
            if (!more || end == std::string_view::npos) break;
            begin = end + 1;
        }
    }
    m_state.textAlign = align;

    const int total = lineHeight * count;
    if (measuring) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    // A draw answers the height of the lines it laid out: all of them when they show.
    return (format & DT_SINGLELINE) ? (top - rect->top) + lineHeight : total;
}

bool CDC::GrayString(CBrush* brush, const std::string& text, int x, int y, int width, int height) {
    if (!m_output) return false;
    const COLORREF color = brush ? brush->m_color : kWindowText;
    // A width or height of 0 is the text's own.
    const CSize extent = GetTextExtent(text);
    if (width == 0) width = extent.cx;
    if (height == 0) height = extent.cy;
    if (width <= 0 || height <= 0 || text.empty()) return true;
    QPainter* painter = IsRecording() ? nullptr : GetPainter(CRect(x, y, x + width, y + height));
    if (!painter) {
        // A recording keeps the text in the grey's colour.
        const COLORREF previousColor = SetTextColor(color);
        const int previousMode = SetBkMode(TRANSPARENT);
        const unsigned previousAlign = SetTextAlign(TA_LEFT | TA_TOP);
        TextOut(x, y, text);
        SetTextAlign(previousAlign);
        SetBkMode(previousMode);
        SetTextColor(previousColor);
        return true;
    }
    // The text drawn alone at the top left of a width x height cell, then every other
    // pixel of it taken away in a checkerboard fixed to the device, as a grey brush does;
    // the background stays as it was whatever the background mode.
    const SFontCache& font = Font();
    QImage cell(width, height, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::transparent);
    {
        QPainter cellPainter(&cell);
        cellPainter.setFont(font.font);
        cellPainter.setPen(CkvDC::ToColor(color));
        cellPainter.drawText(QPoint(0, font.measure.ascent), QString::fromStdString(text));
    }
    const CPoint origin = ToDevice(x, y);
    for (int row = 0; row < height; ++row) {
        auto* pixels = reinterpret_cast<QRgb*>(cell.scanLine(row));
        for (int column = (origin.x + origin.y + row) & 1; column < width; column += 2) pixels[column] = 0;
    }
    painter->drawImage(QPoint(x, y), cell);
    return true;
}

int CDC::Escape(int, int, const char*, void*) { return 0; }

CSize CDC::GetTextExtent(const std::string& text) const {
    const SFontCache& font = Font();
    return CSize(font.Width(text), font.measure.height);
}

bool CDC::GetTextMetrics(STextMetric* metrics) const {
    if (!metrics) return false;
    const SLogFont& font = LogFontOf(m_state.font);
    const SFontMeasure& measure = Font().measure;
    *metrics = STextMetric();
    metrics->tmHeight = measure.height;
    metrics->tmAscent = measure.ascent;
    metrics->tmDescent = measure.descent;
    metrics->tmInternalLeading = std::max(0, measure.height - (font.height < 0 ? -font.height : measure.height));
    metrics->tmExternalLeading = measure.externalLeading;
    metrics->tmAveCharWidth = measure.averageWidth;
    metrics->tmMaxCharWidth = measure.maxWidth;
    metrics->tmWeight = font.weight <= 0 ? FW_NORMAL : font.weight;
    metrics->tmItalic = font.italic;
    metrics->tmUnderlined = font.underline;
    metrics->tmCharSet = font.charSet;
    return true;
}

// --- The page drawing context

double CkvDC::ScaleOf(const CDC* dc) {
    return dc && dc->m_isPageContext ? static_cast<const CkvDC*>(dc)->m_dZoom : 1.0;
}

QColor CkvDC::ToColor(COLORREF color) { return KvToQColor(color); }
