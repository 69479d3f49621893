#pragma once
// The drawing objects a context selects: pens, brushes, fonts, bitmaps and regions. An
// object is a plain description, created once and selected into any number of contexts;
// a recording context gives it a slot of its handle table when first selected, and the
// object's destruction frees that slot (the recording then holds a delete record). Stock
// objects live for the whole run and are never deleted. Objects are used on one thread at
// a time, like the contexts they are selected into. No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "pages/gdi_types.h"

class CDcRecording;
class QImage;

class CGdiObject {
public:
    enum class EKind { Pen, Brush, Font, Bitmap, Region };

    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject();

    EKind Kind() const { return m_kind; }
    // The stock index (WHITE_BRUSH ... DC_PEN) of a stock object, else -1.
    int StockIndex() const { return m_stockIndex; }
    // Whether the object has been created (a default-constructed pen, brush or font has not).
    bool IsCreated() const { return m_created; }

    // A recording that holds the object in its handle table hears of its destruction.
    void AddRecording(CDcRecording* recording);
    void RemoveRecording(CDcRecording* recording);

protected:
    explicit CGdiObject(EKind kind) : m_kind(kind) {}
    void SetCreated() { m_created = true; }
    void MakeStock(int index) { m_stockIndex = index; m_created = true; }

private:
    EKind m_kind;
    int m_stockIndex = -1;
    bool m_created = false;
    std::vector<CDcRecording*> m_recordings;
};

class CPen : public CGdiObject {
public:
    CPen() : CGdiObject(EKind::Pen) {}
    CPen(int style, int width, COLORREF color) : CGdiObject(EKind::Pen) { CreatePen(style, width, color); }
    bool CreatePen(int style, int width, COLORREF color);

    int m_style = PS_SOLID;
    int m_width = 1;
    COLORREF m_color = 0;

    static CPen* Stock(int index); // WHITE_PEN, BLACK_PEN, NULL_PEN, DC_PEN
};

class CBrush : public CGdiObject {
public:
    CBrush() : CGdiObject(EKind::Brush) {}
    explicit CBrush(COLORREF color) : CGdiObject(EKind::Brush) { CreateSolidBrush(color); }
    CBrush(int hatch, COLORREF color) : CGdiObject(EKind::Brush) { CreateHatchBrush(hatch, color); }
    bool CreateSolidBrush(COLORREF color);
    bool CreateHatchBrush(int hatch, COLORREF color);
    bool CreateNullBrush();

    int m_style = BS_SOLID;
    COLORREF m_color = 0;
    int m_hatch = 0;

    static CBrush* Stock(int index); // WHITE_BRUSH ... NULL_BRUSH, DC_BRUSH
};

// Every font the program creates carries the program-wide character set (FontCharSet)
// unless the caller names another.
class CFont : public CGdiObject {
public:
    CFont() : CGdiObject(EKind::Font) {}
    bool CreateFontIndirect(const SLogFont& logFont);
    bool CreateFont(int height, int width, int escapement, int orientation, int weight, uint8_t italic,
                    uint8_t underline, uint8_t strikeOut, uint8_t charSet, uint8_t outPrecision,
                    uint8_t clipPrecision, uint8_t quality, uint8_t pitchAndFamily, const std::string& face);
    // A font of the given height in tenths of a point, on the reference context's
    // resolution (96 pixels per inch without one).
    bool CreatePointFont(int tenthsOfPoint, const std::string& face, class CDC* reference = nullptr);
    const SLogFont& GetLogFont() const { return m_logFont; }

    static CFont* Stock(int index); // the stock fonts

private:
    SLogFont m_logFont;
};

// A picture of 32-bit pixels that a memory context selects to draw into, and that
// BitBlt and StretchBlt copy from.
class CBitmap : public CGdiObject {
public:
    CBitmap();
    ~CBitmap() override;
    bool CreateCompatibleBitmap(class CDC* reference, int width, int height);
    bool CreateFromImage(const QImage& image);
    CSize GetSize() const;
    // The pixels, or none before creation. A context that draws into them shares them,
    // so they outlive the bitmap while it is still selected.
    QImage* Image() { return m_image.get(); }
    const QImage* Image() const { return m_image.get(); }
    std::shared_ptr<QImage> SharedImage() const { return m_image; }

private:
    std::shared_ptr<QImage> m_image;
};

// An area to fill or to clip to: a rectangle, an ellipse inscribed in one, or a polygon
// with its fill mode.
class CRgn : public CGdiObject {
public:
    enum class EShape { None, Rect, Ellipse, Polygon };
    CRgn() : CGdiObject(EKind::Region) {}
    bool CreateRectRgn(int left, int top, int right, int bottom);
    bool CreateEllipticRgn(int left, int top, int right, int bottom);
    bool CreatePolygonRgn(const CPoint* points, int count, int fillMode);
    // The smallest rectangle holding the region.
    CRect GetRgnBox() const;

    EShape m_shape = EShape::None;
    CRect m_rect;
    std::vector<CPoint> m_points;
    int m_fillMode = ALTERNATE;
};

// The program-wide character set of created fonts: 1 (the default set) until the
// program sets it from its settings and language pack at start-up.
int FontCharSet();
void SetFontCharSet(int charSet);
