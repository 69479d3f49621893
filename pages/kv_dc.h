#pragma once
// The drawing context every page, component, instrument and graph draws through, so that
// a page looks the same on screen, in a page image for the web server, in print and in
// PDF. `CDC` is one interface in the shape of the Windows drawing calls over one output:
// Qt's painting on an image, a picture or a printer, or a recording that the PDF writer
// turns into vector operators. It keeps the Windows pixel rules (right and bottom edges
// exclusive, LineTo leaves its end point, pen widths 0 and 1 draw one pixel, no
// anti-aliasing of shapes) and colours as 0x00BBGGRR. It never uses a widget, so it works
// on any thread on a device of that thread; one context is used by one thread at a time.
//
// This header includes no Qt: the component headers include it, and the headless
// folders include those.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pages/gdi_objects.h"
#include "pages/gdi_types.h"

class QColor;
class QPainter;
class QWidget;
class QPaintDevice;
class CDcOutput;
class CDcPainterOutput;

// A painter kept begun on one device from one pass of drawing to the next (CDC::AttachKept):
// beginning a painter costs more than a small pass draws. The device and its pixels must
// outlive it: Clear ends it before an image is given other pixels or goes. (A copy of an
// image being painted on is a deep copy: the painter never draws on a copy's pixels.)
class CKeptPainter {
public:
    CKeptPainter();
    ~CKeptPainter();
    CKeptPainter(const CKeptPainter&) = delete;
    CKeptPainter& operator=(const CKeptPainter&) = delete;
    void Clear();

private:
    friend class CDC;
    std::unique_ptr<CDcPainterOutput> m_output;
    QPaintDevice* m_device = nullptr;
};

class CDC {
public:
    // A context without output: drawing does nothing and measuring uses an image of ours,
    // until Attach or CreateCompatibleDC gives it one.
    CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC();

    // Paints on the device with a QPainter of the context's own (an image, a picture or a
    // printer). False when the device cannot be painted on; a previous output is ended.
    bool Attach(QPaintDevice* device);
    // As Attach, through the painter kept from the last pass on this device, begun only
    // when there is none; Detach gives it back to `kept` as Attach would find a new one
    // (nothing lent, no clip).
    bool AttachKept(CKeptPainter& kept, QPaintDevice* device);
    // Ends painting on the device (the QPainter finishes, or goes back to where it was
    // kept).
    void Detach();
    // A memory context: draws into the bitmap selected into it (none at first, a
    // one-pixel one as Windows does). The reference only lends its resolution.
    bool CreateCompatibleDC(CDC* reference);
    bool HasOutput() const;
    // The device the context paints on, or none (a recording has none).
    QPaintDevice* Device() const;
    bool IsPrinting() const;
    // Whether the output is a recording (drawing that only a picture can show, such as
    // bitmaps of a component, is left out of one).
    bool IsRecording() const;
    int GetDeviceCaps(int index) const;

    // Code that paints with QPainter itself: the context's painter with its viewport
    // origin and clip applied, or none without output. On a recording it is a painter on a
    // paint engine of ours that records rectangles, lines, polygons and text and drops the
    // rest. Valid until the next call of the context; the painter's state is the
    // context's to reset. While the drawn extent is noted, all that the painter may reach
    // counts as drawn on: the whole clip box.
    QPainter* GetPainter();
    // The same, for code that paints only within `reach` (logical coordinates): the
    // painter is clipped to it (but on a recording), and only it counts as drawn on.
    QPainter* GetPainter(const CRect& reach);

    // --- What the drawing reaches. While a rectangle is given, every drawing call joins
    // to it the device pixels that it may change, cut to the clip: a shape's box with the
    // pen's reach, a text's cell with the font's overhang, a fill's or a copy's target. A
    // page refresh composes again all that this draw and the last one reached, wherever
    // components draw. Null stops the noting; the rectangle is the caller's to empty.
    void NoteDrawnExtent(CRect* extent) { m_drawnExtent = extent; }

    // --- Objects. Each returns the object selected before (for a bitmap, the one-pixel
    // bitmap of a new memory context, or null on a context that had none). A null
    // argument selects nothing and returns null.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    // WHITE_BRUSH ... DEFAULT_GUI_FONT; returns the object it replaced.
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    // --- Attributes. Each setter returns the previous value.
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode); // TRANSPARENT or OPAQUE
    int GetBkMode() const;
    unsigned SetTextAlign(unsigned align);
    unsigned GetTextAlign() const;
    int SetPolyFillMode(int mode); // ALTERNATE or WINDING
    int GetPolyFillMode() const;
    virtual CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(CPoint point) { return SetViewportOrg(point.x, point.y); }
    virtual CPoint OffsetViewportOrg(int dx, int dy);
    virtual CPoint GetViewportOrg() const;

    // Saves every attribute, the selected objects, the clip and the current position;
    // returns the level (1 for the first save) or 0 on failure. RestoreDC(-1) restores the
    // last save, a positive level that save and drops the later ones.
    virtual int SaveDC();
    virtual bool RestoreDC(int savedDC);

    // --- Clipping, in logical coordinates (the viewport origin applies when set).
    // A null region removes the clip; otherwise the region replaces it. Returns the
    // kind of the new clip: 1 none, 2 a rectangle, 3 another shape (0 on failure).
    int SelectClipRgn(const CRgn* region);
    int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(const CRect& rect) { return IntersectClipRect(rect.left, rect.top, rect.right, rect.bottom); }
    // The smallest rectangle around what may be drawn (the whole device without a clip).
    virtual int GetClipBox(CRect* rect) const;
    virtual bool PtVisible(int x, int y) const;
    virtual bool RectVisible(const CRect& rect) const;

    // --- Lines and shapes. Current pen for lines and outlines, current brush inside.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint point) { return MoveTo(point.x, point.y); }
    bool LineTo(int x, int y);
    bool LineTo(CPoint point) { return LineTo(point.x, point.y); }
    CPoint GetCurrentPosition() const;
    bool Rectangle(int left, int top, int right, int bottom);
    bool Rectangle(const CRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
    bool RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
    bool Ellipse(int left, int top, int right, int bottom);
    bool Ellipse(const CRect& r) { return Ellipse(r.left, r.top, r.right, r.bottom); }
    // Arcs run anticlockwise from the ray through the start point to the ray through the
    // end point, on the ellipse inscribed in the rectangle.
    bool Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    bool Pie(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    bool Chord(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    bool Polygon(const CPoint* points, int count);
    bool Polyline(const CPoint* points, int count);
    COLORREF SetPixel(int x, int y, COLORREF color);
    bool SetPixelV(int x, int y, COLORREF color);
    // The pixel's colour; 0xFFFFFFFF outside the device or without pixels to read.
    COLORREF GetPixel(int x, int y) const;

    // --- Fills and frames (right and bottom edges excluded).
    void FillRect(const CRect& rect, CBrush* brush);
    void FillSolidRect(const CRect& rect, COLORREF color);
    void FillSolidRect(int left, int top, int width, int height, COLORREF color);
    // One-pixel frame drawn with the brush.
    void FrameRect(const CRect& rect, CBrush* brush);
    void Draw3dRect(const CRect& rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int left, int top, int width, int height, COLORREF topLeft, COLORREF bottomRight);
    bool FillRgn(const CRgn* region, CBrush* brush);
    // The dotted focus rectangle (drawn by inverting, so a second call removes it).
    void DrawFocusRect(const CRect& rect);
    // EDGE_RAISED, EDGE_SUNKEN ... on the BF_ sides; BF_ADJUST shrinks the rectangle.
    bool DrawEdge(CRect* rect, unsigned edge, unsigned flags);
    // DFC_BUTTON with DFCS_BUTTONCHECK, DFCS_BUTTONRADIO or DFCS_BUTTONPUSH, and the
    // DFCS_PUSHED, DFCS_CHECKED and DFCS_INACTIVE states.
    bool DrawFrameControl(CRect* rect, unsigned type, unsigned state);

    // --- Block transfers: WHITENESS, BLACKNESS, PATCOPY (the current brush) and SRCCOPY.
    bool PatBlt(int x, int y, int width, int height, uint32_t rop);
    bool BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, uint32_t rop);
    bool StretchBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource,
                    int sourceWidth, int sourceHeight, uint32_t rop);

    // --- Text, UTF-8, in the current font, text colour, background mode and alignment.
    virtual bool TextOut(int x, int y, const std::string& text);
    // Options ETO_OPAQUE (fills the rectangle with the background colour first) and
    // ETO_CLIPPED (clips to it); spacing, when given, holds one advance per character.
    virtual bool ExtTextOut(int x, int y, unsigned options, const CRect* rect, const std::string& text,
                            const int* spacing);
    // Tabs move to the next stop: one value makes stops at its multiples from the
    // origin (0 counts as 1), a list the first stop beyond x, none or past the list
    // multiples of eight average characters. Returns the width in the low 16 bits (signed)
    // and the height in the high 16 bits.
    virtual int32_t TabbedTextOut(int x, int y, const std::string& text, int tabCount, const int* tabStops,
                                  int tabOrigin);
    // The DT_ formats; returns the height of the text. DT_CALCRECT only measures and
    // sets the rectangle's right and bottom (single line) or bottom (word break).
    virtual int DrawText(const std::string& text, CRect* rect, unsigned format);
    int DrawText(const std::string& text, const CRect& rect, unsigned format) {
        CRect copy = rect;
        return DrawText(text, &copy, format);
    }
    // Draws the text greyed; the brush, when given, colours it.
    virtual bool GrayString(CBrush* brush, const std::string& text, int x, int y, int width, int height);
    // Device escapes: none is supported on a painter or recording output (answers 0).
    virtual int Escape(int escape, int inputSize, const char* input, void* output);

    CSize GetTextExtent(const std::string& text) const;
    CSize GetOutputTextExtent(const std::string& text) const { return GetTextExtent(text); }
    CSize GetTabbedTextExtent(const std::string& text, int tabCount, const int* tabStops) const;
    bool GetTextMetrics(STextMetric* metrics) const;

protected:
    // What SaveDC keeps.
    struct SClipPart {
        CRgn::EShape shape = CRgn::EShape::Rect;
        CRect rect;                 // device coordinates
        std::vector<CPoint> points; // device coordinates
        int fillMode = ALTERNATE;
    };
    struct SState {
        CPen* pen = nullptr;
        CBrush* brush = nullptr;
        CFont* font = nullptr;
        COLORREF textColor = 0;
        COLORREF bkColor = 0xFFFFFF;
        int bkMode = OPAQUE;
        unsigned textAlign = TA_LEFT | TA_TOP;
        int polyFillMode = ALTERNATE;
        CPoint viewportOrg;
        CPoint position; // logical
        std::vector<SClipPart> clip; // their intersection; empty: none
    };

    // The output, for the subclasses that replace it (the recording).
    void SetOutput(std::unique_ptr<CDcOutput> output);
    CDcOutput* Output() const { return m_output.get(); }
    const SState& State() const { return m_state; }
    // Moves the current position along x by a drawn width, as text alignment with
    // TA_UPDATECP asks (negated for right alignment, none when centred).
    void AdvanceForText(int width);

private:
    friend class CDcOutput;
    friend class CkvDC;
    struct SFontCache;
    const SFontCache& Font() const;
    CPoint ToDevice(int x, int y) const;
    CRect ToDevice(const CRect& rect) const;
    void TextLine(int x, int y, const std::string& text, unsigned options, const CRect* rect, const int* spacing);
    // Joins the device rectangle, cut to the clip, to the drawn extent being noted.
    void NoteDrawn(CRect box);
    // The same for a shape's box (device coordinates) widened by the current pen's reach.
    void NoteDrawnShape(CRect box);
    // The same for a line of text whose cell's top left is `topLeft` (logical).
    void NoteDrawnText(CPoint topLeft, int width, bool spaced, unsigned options, const CRect* rect);
    // The clip's box in device coordinates, within the device.
    CRect DeviceClipBox() const;
    void SelectIntoOutput(CGdiObject* object);
    // Puts the object in its slot and tells the output; answers what the slot held (null
    // and no change for a null object).
    template <class T>
    T* SelectInto(T*& slot, T* object) {
        if (!object) return nullptr;
        T* previous = slot;
        slot = object;
        SelectIntoOutput(object);
        return previous;
    }

    std::unique_ptr<CDcOutput> m_output;
    CKeptPainter* m_keptHome = nullptr; // where a kept painter goes back to on Detach
    SState m_state;
    std::vector<SState> m_saved;
    CBitmap* m_bitmap = nullptr;
    std::unique_ptr<CBitmap> m_defaultBitmap;
    mutable std::unique_ptr<SFontCache> m_fontCache;
    // Set by the page drawing context: ScaleOf, asked by every component at every draw,
    // knows one without a cast.
    bool m_isPageContext = false;
    CRect* m_drawnExtent = nullptr; // see NoteDrawnExtent
};

// The page drawing context: a CDC with the page zoom (1.0 for screen drawing; components
// multiply page coordinates by it) and the rectangle being painted (empty at first).
// Drawing routines ask whether a context is one with CkvDC::ScaleOf.
class CkvDC : public CDC {
public:
    CkvDC() { m_isPageContext = true; }
    explicit CkvDC(QPaintDevice* device) : CkvDC() { Attach(device); }

    // The zoom of a page drawing context, 1.0 for any other context or none.
    static double ScaleOf(const CDC* dc);
    static QColor ToColor(COLORREF color);

    double m_dZoom = 1.0;
    CRect m_rect;
    // The page window (page view or popup page window) whose own paint on the GUI thread
    // draws through this context, else null: only such a draw places the editors that
    // components lay over the window.
    QWidget* m_pPaintWindow = nullptr;
};
