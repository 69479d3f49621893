/*
 * Implements the pens, brushes, fonts, bitmaps and regions that are selected into drawing
 * contexts. A Create method fills an object once and marks it created, and a second call on it
 * answers false and changes nothing. The Stock methods hand out shared objects that live until the
 * program ends. An object also remembers the recordings whose handle tables hold it, and its
 * destructor tells them that it is going.
 */
#include "pages/gdi_objects.h"

#include <QImage>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "pages/dc_recording.h"
#include "pages/kv_dc.h"

namespace {
std::atomic<int> g_fontCharSet{DEFAULT_CHARSET};
} // namespace

int FontCharSet() { return g_fontCharSet.load(); }
// Kept to one byte, the size of a font's character set field: 460 becomes 204.
void SetFontCharSet(int charSet) { g_fontCharSet.store(charSet & 0xFF); }

CGdiObject::~CGdiObject() {
    // A recording that holds the object writes its delete record and frees the slot.
    const std::vector<CDcRecording*> recordings = std::move(m_recordings);
    // The list was moved out first, so a RemoveRecording call made from inside this loop cannot
    // disturb it. The derived part of the object is already destroyed here, so a recording may use
    // the pointer to find its slot but not to read a pen's or font's data.
    for (CDcRecording* recording : recordings) recording->ObjectDestroyed(this);
}

void CGdiObject::AddRecording(CDcRecording* recording) {
    // A recording is entered once however often the object is selected, so it is told once when
    // the object goes.
    if (std::find(m_recordings.begin(), m_recordings.end(), recording) == m_recordings.end())
        m_recordings.push_back(recording);
}

void CGdiObject::RemoveRecording(CDcRecording* recording) {
    m_recordings.erase(std::remove(m_recordings.begin(), m_recordings.end(), recording), m_recordings.end());
}

bool CPen::CreatePen(int style, int width, COLORREF color) {
    if (IsCreated()) return false;
    m_style = style;
    m_width = width;
    // Drops the top byte and keeps the 24 colour bits: 0xFF112233 becomes 0x112233.
    m_color = color & 0xFFFFFF;
    SetCreated();
    return true;
}

// The objects are function statics, built at the first call and shared by every caller, so a
// caller must not delete them. An index that is not a pen gives null.
CPen* CPen::Stock(int index) {
    struct SStockPen : CPen {
        SStockPen(int index, int style, COLORREF color) {
            m_style = style;
            m_width = 1;
            m_color = color;
            MakeStock(index);
        }
    };
    static SStockPen white(WHITE_PEN, PS_SOLID, 0xFFFFFF), black(BLACK_PEN, PS_SOLID, 0), null(NULL_PEN, PS_NULL, 0),
        dc(DC_PEN, PS_SOLID, 0);
    switch (index) {
    case WHITE_PEN: return &white;
    case BLACK_PEN: return &black;
    case NULL_PEN: return &null;
    case DC_PEN: return &dc;
    default: return nullptr;
    }
}

bool CBrush::CreateSolidBrush(COLORREF color) {
    if (IsCreated()) return false;
    m_style = BS_SOLID;
    m_color = color & 0xFFFFFF;
    SetCreated();
    return true;
}

bool CBrush::CreateHatchBrush(int hatch, COLORREF color) {
    // The range check relies on the hatch constants being consecutive. A refused call leaves the
    // brush uncreated, so it can still be created afterwards.
    if (IsCreated() || hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return false;
    m_style = BS_HATCHED;
    m_hatch = hatch;
    m_color = color & 0xFFFFFF;
    SetCreated();
    return true;
}

bool CBrush::CreateNullBrush() {
    if (IsCreated()) return false;
    m_style = BS_NULL;
    SetCreated();
    return true;
}

CBrush* CBrush::Stock(int index) {
    struct SStockBrush : CBrush {
        SStockBrush(int index, int style, COLORREF color) {
            m_style = style;
            m_color = color;
            MakeStock(index);
        }
    };
    // The DC brush starts white, whereas the DC pen starts black.
    static SStockBrush white(WHITE_BRUSH, BS_SOLID, 0xFFFFFF), light(LTGRAY_BRUSH, BS_SOLID, 0xC0C0C0),
        gray(GRAY_BRUSH, BS_SOLID, 0x808080), dark(DKGRAY_BRUSH, BS_SOLID, 0x404040), black(BLACK_BRUSH, BS_SOLID, 0),
        null(NULL_BRUSH, BS_NULL, 0), dc(DC_BRUSH, BS_SOLID, 0xFFFFFF);
    switch (index) {
    case WHITE_BRUSH: return &white;
    case LTGRAY_BRUSH: return &light;
    case GRAY_BRUSH: return &gray;
    case DKGRAY_BRUSH: return &dark;
    case BLACK_BRUSH: return &black;
    case NULL_BRUSH: return &null;
    case DC_BRUSH: return &dc;
    default: return nullptr;
    }
}

bool CFont::CreateFontIndirect(const SLogFont& logFont) {
    if (IsCreated()) return false;
    m_logFont = logFont;
    // The caller's name may fill the whole array without an end, so the last byte is forced to
    // zero.
    m_logFont.faceName[sizeof m_logFont.faceName - 1] = 0;
    SetCreated();
    return true;
}

bool CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, uint8_t italic,
                       uint8_t underline, uint8_t strikeOut, uint8_t charSet, uint8_t outPrecision,
                       uint8_t clipPrecision, uint8_t quality, uint8_t pitchAndFamily, const std::string& face) {
    SLogFont logFont;
    logFont.height = height;
    logFont.width = width;
    logFont.escapement = escapement;
    logFont.orientation = orientation;
    logFont.weight = weight;
    logFont.italic = italic;
    logFont.underline = underline;
    logFont.strikeOut = strikeOut;
    logFont.charSet = charSet;
    logFont.outPrecision = outPrecision;
    logFont.clipPrecision = clipPrecision;
    logFont.quality = quality;
    logFont.pitchAndFamily = pitchAndFamily;
    // At most 31 bytes, never splitting a UTF-8 sequence.
    size_t length = std::min(face.size(), sizeof logFont.faceName - 1);
    while (length > 0 && length < face.size() && (static_cast<unsigned char>(face[length]) & 0xC0) == 0x80) --length;
    // The terminator is not copied, so this relies on the array starting out zeroed. A face of 16
    // two-byte letters has 32 bytes: the cut at 31 would fall inside the last letter, so 30 bytes
    // are kept.
    std::memcpy(logFont.faceName, face.data(), length);
    return CreateFontIndirect(logFont);
}

bool CFont::CreatePointFont(int tenthsOfPoint, const std::string& face, CDC* reference) {
    const int dpi = reference ? reference->GetDeviceCaps(LOGPIXELSY) : 96;
    // A point is 1/72 inch, so tenths of a point are divided by 720, and the added 360 rounds a
    // positive size to the nearest pixel. 100 tenths at 96 dpi give 9960 / 720 = 13, stored as
    // -13, where the minus sign asks for the character height instead of the cell height. The
    // product is 64-bit so that it cannot overflow an int.
    const int height = -static_cast<int>((static_cast<long long>(tenthsOfPoint) * dpi + 360) / 720);
    return CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, static_cast<uint8_t>(FontCharSet()), 0, 0, 0, 0, face);
}

CFont* CFont::Stock(int index) {
    struct SStockFont : CFont {
        SStockFont(int index, int height, const char* face) {
            SLogFont logFont;
            logFont.height = height;
            std::strncpy(logFont.faceName, face, sizeof logFont.faceName - 1);
            // Goes through the normal creation, so a stock font obeys the same rule for the end of
            // the face name.
            CreateFontIndirect(logFont);
            MakeStock(index);
        }
    };
    static SStockFont oemFixed(OEM_FIXED_FONT, 12, "Courier New"), ansiFixed(ANSI_FIXED_FONT, 13, "Courier New"),
        ansiVar(ANSI_VAR_FONT, 13, "Arial"), system(SYSTEM_FONT, 16, "Arial"),
        deviceDefault(DEVICE_DEFAULT_FONT, 16, "Arial"), systemFixed(SYSTEM_FIXED_FONT, 16, "Courier New"),
        gui(DEFAULT_GUI_FONT, -11, "Arial");
    switch (index) {
    case OEM_FIXED_FONT: return &oemFixed;
    case ANSI_FIXED_FONT: return &ansiFixed;
    case ANSI_VAR_FONT: return &ansiVar;
    case SYSTEM_FONT: return &system;
    case DEVICE_DEFAULT_FONT: return &deviceDefault;
    case SYSTEM_FIXED_FONT: return &systemFixed;
    case DEFAULT_GUI_FONT: return &gui;
    default: return nullptr;
    }
}

CBitmap::CBitmap() : CGdiObject(EKind::Bitmap) {}
CBitmap::~CBitmap() = default;

// The context is not looked at: the bitmap gets 32-bit pixels whatever it is meant to be
// compatible with.
bool CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
    if (IsCreated() || width <= 0 || height <= 0) return false;
    m_image = std::make_shared<QImage>(width, height, QImage::Format_RGB32);
    // Qt gives a null image when the memory cannot be had. Dropping it leaves the bitmap
    // uncreated, so a later call may try again.
    if (m_image->isNull()) {
        m_image.reset();
        return false;
    }
    // A new QImage holds undefined pixels until it is filled.
    m_image->fill(Qt::black);
    SetCreated();
    return true;
}

bool CBitmap::CreateFromImage(const QImage& image) {
    if (IsCreated() || image.isNull()) return false;
    // Converted so that both ways of creation end in the same pixel format, one without alpha. If
    // the format already matches, Qt shares the pixels until one side writes to them.
    m_image = std::make_shared<QImage>(image.convertToFormat(QImage::Format_RGB32));
    SetCreated();
    return true;
}

CSize CBitmap::GetSize() const {
    return m_image ? CSize(m_image->width(), m_image->height()) : CSize();
}

bool CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
    if (IsCreated()) return false;
    m_shape = EShape::Rect;
    m_rect = CRect(left, top, right, bottom);
    // Corners may come in either order: 50, 40, 10, 20 becomes 10, 20, 50, 40.
    m_rect.NormalizeRect();
    SetCreated();
    return true;
}

bool CRgn::CreateEllipticRgn(int left, int top, int right, int bottom) {
    if (IsCreated()) return false;
    m_shape = EShape::Ellipse;
    m_rect = CRect(left, top, right, bottom);
    m_rect.NormalizeRect();
    SetCreated();
    return true;
}

bool CRgn::CreatePolygonRgn(const CPoint* points, int count, int fillMode) {
    // Fewer than three points enclose no area.
    if (IsCreated() || !points || count < 3) return false;
    m_shape = EShape::Polygon;
    m_points.assign(points, points + count);
    // A fill mode other than WINDING counts as ALTERNATE.
    m_fillMode = fillMode == WINDING ? WINDING : ALTERNATE;
    // Needs the shape and points set above; with another shape GetRgnBox would just return the old
    // rectangle.
    m_rect = GetRgnBox();
    SetCreated();
    return true;
}

CRect CRgn::GetRgnBox() const {
    if (m_shape != EShape::Polygon) return m_rect;
    // Starts inside out, so the first point sets all four sides. Points (0,0), (10,0), (0,5) give
    // 0, 0, 10, 5.
    CRect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (const CPoint& p : m_points) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    // Without points the extreme starting values would still be in the box, so an empty rectangle
    // is answered instead.
    return m_points.empty() ? CRect() : box;
}
