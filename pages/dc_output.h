#pragma once
// The output behind a drawing context: what the context's calls become once it has
// settled their coordinates (device pixels, the viewport origin added) and its state.
// Two kinds: painting with a QPainter (dc_painter_output.cpp) and the recording that the
// PDF writer reads (dc_recording.h). The context owns its output.
#include <string>
#include <vector>

#include "pages/kv_dc.h"

class QFont;
class QPaintDevice;
class QPainter;

class CDcOutput {
public:
    using SState = CDC::SState;
    using SClipPart = CDC::SClipPart;

    virtual ~CDcOutput() = default;

    virtual QPaintDevice* Device() const = 0;
    virtual bool IsRecording() const { return false; }
    // The device's size in pixels (a recording: the frame it records in).
    virtual CSize Size() const = 0;
    virtual int DotsPerInch() const { return 96; }
    // The painter of GetPainter, with the state's origin and clip applied.
    virtual QPainter* Painter(const SState& state) = 0;

    // State the output may need to note as it changes (a recording writes records).
    virtual void Selected(CGdiObject* /*object*/) {}
    virtual void TextColorChanged(COLORREF /*color*/) {}
    virtual void BkColorChanged(COLORREF /*color*/) {}
    virtual void BkModeChanged(int /*mode*/) {}
    virtual void ClipChanged(const SState& /*state*/) {}
    virtual void Saved() {}
    virtual void Restored(int /*savedDC*/) {}

    // Drawing, in device coordinates.
    virtual void MoveTo(CPoint point) = 0;
    virtual void LineTo(const SState& state, CPoint from, CPoint to) = 0;
    virtual void Rectangle(const SState& state, const CRect& rect) = 0;
    virtual void RoundRect(const SState& state, const CRect& rect, CSize corner) = 0;
    virtual void Ellipse(const SState& state, const CRect& rect) = 0;
    // kind: 0 arc, 1 pie, 2 chord
    virtual void ArcShape(const SState& state, int kind, const CRect& rect, CPoint start, CPoint end) = 0;
    virtual void Polygon(const SState& state, const std::vector<CPoint>& points) = 0;
    virtual void Polyline(const SState& state, const std::vector<CPoint>& points) = 0;
    virtual void SetPixel(const SState& state, CPoint point, COLORREF color) = 0;
    virtual COLORREF GetPixel(CPoint point) const = 0;
    // A fill of the rectangle with the brush (PATCOPY), with white or black.
    virtual void PatBlt(const SState& state, const CRect& rect, const CBrush* brush, uint32_t rop) = 0;
    // A copy of the source's rectangle into this one's (both device coordinates).
    virtual void BitBlt(const SState& state, const CRect& rect, CDcOutput* source, const CRect& sourceRect,
                        uint32_t rop) = 0;
    virtual void FillRegion(const SState& state, const SClipPart& region, const CBrush& brush) = 0;
    virtual void InvertFocusRect(const SState& state, const CRect& rect) = 0;
    // Whether Text uses the width it is given in this state; when not, the context may
    // pass 0 instead of measuring.
    virtual bool NeedsTextWidth(const SState& /*state*/) const { return true; }
    // One line of text at its reference point (the alignment already applied: the top
    // left of the text's cell), with its measured width and height; the opaque or
    // clipping rectangle when the options ask for one; the font as Qt holds it.
    virtual void Text(const SState& state, CPoint topLeft, const std::string& text, int width, int height,
                      unsigned options, const CRect* rect, const std::vector<int>& advances, const QFont& font, int ascent) = 0;
};
