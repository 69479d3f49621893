#pragma once
// The recording output of a drawing context: each call becomes records of the enhanced
// metafile kinds, in order, for the PDF writer to read back. Pens, brushes and fonts
// enter the handle table when first selected (a create record, then the select) and
// leave it when destroyed (a delete record); stock objects are selected by their stock
// index with the high bit set. What the writer does not map (ellipses, arcs, regions,
// clipping, bitmaps) is recorded as records of kinds it skips.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pages/dc_output.h"

class QPaintDevice;
class QPainter;

// The record kinds, by their metafile numbers.
enum EMetaRecord : uint32_t {
    kEmrHeader = 1,
    kEmrSetBkMode = 18,
    kEmrSetTextColor = 24,
    kEmrSetBkColor = 25,
    kEmrMoveToEx = 27,
    kEmrIntersectClipRect = 30,
    kEmrSaveDC = 33,
    kEmrRestoreDC = 34,
    kEmrSetWorldTransform = 35,
    kEmrModifyWorldTransform = 36,
    kEmrSelectObject = 37,
    kEmrCreatePen = 38,
    kEmrCreateBrushIndirect = 39,
    kEmrDeleteObject = 40,
    kEmrRectangle = 43,
    kEmrRoundRect = 44,
    kEmrArc = 45,
    kEmrChord = 46,
    kEmrPie = 47,
    kEmrEllipse = 42,
    kEmrLineTo = 54,
    kEmrFillRgn = 71,
    kEmrExtSelectClipRgn = 75,
    kEmrBitBlt = 76,
    kEmrStretchBlt = 77,
    kEmrExtCreateFontIndirectW = 82,
    kEmrExtTextOutW = 84,
    kEmrPolygon16 = 86,
    kEmrPolyline16 = 87,
    kEmrSetPixelV = 15,
    kEmrEof = 14,
};

constexpr uint32_t kStockObjectFlag = 0x80000000u;

// One record. Which fields count depends on the kind:
// colour records: color; move-to and line-to: points[0]; select and delete: index;
// pens: index, style, width, color; brushes: index, style, color, hatch; fonts: index,
// font; rectangles and shapes: rect; block transfers: rect (x, y, width, height in
// left, top, right, bottom), rop; text: rect (bounds, inclusive; right −1 when empty),
// points[0] (reference point), text (UTF-16); polygons and polylines: rect (bounds),
// points; world transforms: transform (m11, m12, m21, m22, dx, dy), mode.
struct SMetaRecord {
    uint32_t type = 0;
    uint32_t index = 0;
    int32_t style = 0;
    int32_t width = 0;
    COLORREF color = 0;
    int32_t hatch = 0;
    uint32_t rop = 0;
    uint32_t mode = 0;
    CRect rect;
    std::vector<CPoint> points;
    std::u16string text;
    SLogFont font;
    std::array<float, 6> transform{1, 0, 0, 1, 0, 0};
};

class CDcRecording : public CDcOutput {
public:
    CDcRecording();
    ~CDcRecording() override;

    // The records so far, from the header record on; EndRecording adds the end record,
    // stops recording and lets go of the objects.
    const std::vector<SMetaRecord>& Records() const { return m_records; }
    std::vector<SMetaRecord> EndRecording();
    bool IsOpen() const { return m_open; }
    // Adds a record as it is (for what no drawing call makes, and for tests).
    void Append(SMetaRecord record);
    // An object in the handle table goes: its delete record, and its slot frees.
    void ObjectDestroyed(CGdiObject* object);

    QPaintDevice* Device() const override { return nullptr; }
    bool IsRecording() const override { return true; }
    CSize Size() const override;
    QPainter* Painter(const SState& state) override;

    void Selected(CGdiObject* object) override;
    void TextColorChanged(COLORREF color) override;
    void BkColorChanged(COLORREF color) override;
    void BkModeChanged(int mode) override;
    void ClipChanged(const SState& state) override;
    void Saved() override;
    void Restored(int savedDC) override;

    void MoveTo(CPoint point) override;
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
    void Text(const SState& state, CPoint topLeft, const std::string& text, int width, int height,
              unsigned options, const CRect* rect, const std::vector<int>& advances, const QFont& font, int ascent) override;

    // Used by the paint engine of GetPainter: a shape in device coordinates with a pen and
    // brush of its own, selected for it and left selected.
    void EngineRectangle(const CRect& rect, const CPen& pen, const CBrush& brush);
    void EngineLine(CPoint from, CPoint to, const CPen& pen);
    void EnginePolygon(const std::vector<CPoint>& points, const CPen& pen, const CBrush& brush, bool closed);
    void EngineText(CPoint topLeft, const std::string& text, const SLogFont& font, COLORREF color);

private:
    // One polygon or polyline record over the points.
    void AppendPoints(const SState& state, uint32_t type, const std::vector<CPoint>& points);

    class CEngine;
    class CDevice;

    // The slot of the object, entering it (with its create record) on first use.
    uint32_t Slot(CGdiObject* object);
    void Select(CGdiObject* object);
    void LetGoOfObjects();
    // After the engine selected objects of its own, the context's come back before its
    // next drawing.
    void Reselect(const SState& state);
    void EngineSelect(const CPen& pen, const CBrush& brush);

    bool m_open = true;
    std::vector<SMetaRecord> m_records;
    std::vector<CGdiObject*> m_slots; // index 1 up; slot 0 is the metafile itself
    std::unique_ptr<CDevice> m_device;
    std::unique_ptr<QPainter> m_painter;
    // The objects the engine selects for its own shapes, kept until the recording ends so
    // that their slots stay valid.
    std::vector<std::unique_ptr<CGdiObject>> m_engineObjects;
    CPen* m_enginePen = nullptr;
    CBrush* m_engineBrush = nullptr;
    bool m_engineSelected = false;
};
