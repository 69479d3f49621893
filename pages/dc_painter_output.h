#pragma once
// The output that paints with a QPainter of its own on an image, a picture or a printer,
// keeping the Windows pixel rules: shapes without anti-aliasing, right and bottom edges
// excluded from fills, lines without their end point, pens of width 0 and 1 one pixel wide.
#include <QPainter>
#include <cstdint>
#include <memory>

#include "pages/dc_output.h"

class CDcPainterOutput : public CDcOutput {
public:
    explicit CDcPainterOutput(QPaintDevice* device);
    // Paints on a bitmap's pixels, keeping them alive while it does.
    explicit CDcPainterOutput(std::shared_ptr<QImage> image);
    ~CDcPainterOutput() override;

    bool IsActive() const { return m_painter.isActive(); }
    // Puts the painter as a new output begins one, for the next context that paints
    // through it: nothing lent, no clip. What the painter holds (pen, brush, font) is
    // known and stays.
    void Rest();
    // The image painted on, or none for a picture or a printer.
    QImage* Image() const { return m_image; }

    QPaintDevice* Device() const override { return m_device; }
    CSize Size() const override;
    int DotsPerInch() const override;
    QPainter* Painter(const SState& state) override;
    void ClipChanged(const SState& state) override;

    void MoveTo(CPoint) override {}
    void LineTo(const SState& state, CPoint from, CPoint to) override;
    void Rectangle(const SState& state, const CRect& rect) override;
    void RoundRect(const SState& state, const CRect& rect, CSize corner) override;
    void Ellipse(const SState& state, const CRect& rect) override;
    void ArcShape(const SState& state, int kind, const CRect& rect, CPoint start, CPoint end) override;
    void Polygon(const SState& state, const std::vector<CPoint>& points) override;
    void Polyline(const SState& state, const std::vector<CPoint>& points) override;
    void SetPixel(const SState& state, CPoint point, COLORREF color) override;
    COLORREF GetPixel(CPoint point) const override;
    void PatBlt(const SState& state, const CRect& rect, const CBrush* brush, uint32_t rop) override;
    void BitBlt(const SState& state, const CRect& rect, CDcOutput* source, const CRect& sourceRect,
                uint32_t rop) override;
    void FillRegion(const SState& state, const SClipPart& region, const CBrush& brush) override;
    void InvertFocusRect(const SState& state, const CRect& rect) override;
    bool NeedsTextWidth(const SState& state) const override;
    void Text(const SState& state, CPoint topLeft, const std::string& text, int width, int height,
              unsigned options, const CRect* rect, const std::vector<int>& advances, const QFont& font, int ascent) override;

private:
    // Text of a font whose escapement or orientation turns it.
    void TurnedText(const SState& state, CPoint topLeft, const std::string& text, int width, int height,
                    const SLogFont& logFont, int ascent);
    // Takes the painter back from code that painted with it, for a fill that takes neither
    // the pen nor the brush.
    void Reclaim();
    // The same, and sets the pen and brush.
    void Prepare(const SState& state, bool withPen, bool withBrush);
    // Sets the pen of the text colour on the painter's own state.
    void SetTextPen(COLORREF color);
    QPen MakePen(const CPen* pen) const;
    QPen MakeNewPen(const CPen* pen) const;
    // Sets the font on the painter's current state unless it holds it already.
    void SetPainterFont(const QFont& font);
    QBrush MakeBrush(const SState& state, const CBrush* brush);
    void ApplyClip(const SState& state);
    int PenWidth(const CPen* pen) const;

    std::shared_ptr<QImage> m_kept; // declared before the painter: it ends first
    QPaintDevice* m_device;
    QImage* m_image = nullptr;
    QPainter m_painter;
    bool m_lent = false; // GetPainter handed the painter out
    // Text: the string drawn, its storage kept; the font last given to the painter and the
    // painter's own copy of it, which it keeps while nothing sets or restores another; the
    // pen of the text colour.
    QString m_text;
    QFont m_textFont;
    QFont m_painterTextFont;
    QPen m_textPen;
    // What the painter's own state (under any lent one) holds, by value: a draw in the pen,
    // brush and background mode of the last one sets none of them again. By value, not by
    // the selected object's address: a brush made for one fill may be freed and another
    // made at its address in another colour.
    enum class EHeld : uint8_t { Unknown, None, Made, Text };
    struct SHeld {
        EHeld kind = EHeld::Unknown;
        int style = 0;
        int width = 0;
        COLORREF color = 0;
        bool operator==(const SHeld&) const = default;
    };
    SHeld m_heldPen;
    SHeld m_heldBrush;
    bool m_heldTransparent = false;
    // The pen and solid brush made last, and the font of the last lend with its key.
    mutable QPen m_madePen;
    mutable int m_madePenStyle = 0;
    mutable int m_madePenWidth = 0;
    mutable COLORREF m_madePenColor = 0;
    mutable bool m_hasMadePen = false;
    QBrush m_madeBrush;
    SLogFont m_lentFontKey;
    QFont m_lentFont;
    bool m_hasLentFont = false;
};
