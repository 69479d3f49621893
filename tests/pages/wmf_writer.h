/*
 * Builds a metafile in memory through chained calls: the drawing methods turn their arguments into
 * 16-bit words and hand them to Record(), which queues them in call order. Nothing is serialised
 * until Bytes(), which measures the queue first, since the header carries the sizes ahead of the
 * records. Methods that create a pen, brush or region also raise the object count, and later
 * records refer to those objects by table slot, so the caller has to keep track of slot numbers.
 */
#pragma once
// A small writer of standard 16-bit metafiles for the picture tests: records are added
// with their parameter words in the order the format stores them, and Bytes() puts the
// header (object table size, record sizes) and the end record around them.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "pages/gdi_types.h"
#include "pages/metafile_player.h"

class CWmfWriter {
public:
    CWmfWriter& Record(uint16_t function, std::vector<uint16_t> params) {
        m_records.push_back({function, std::move(params)});
        return *this;
    }
    CWmfWriter& WindowExt(int x, int y) { return Record(wmf::kSetWindowExt, {W(y), W(x)}); }
    CWmfWriter& WindowOrg(int x, int y) { return Record(wmf::kSetWindowOrg, {W(y), W(x)}); }
    // The 0 is the unused y half of the pen width, which the format stores as a point. The colour
    // goes out low word first: 0x00FF8040 becomes 0x8040, then 0x00FF.
    CWmfWriter& Pen(int style, int width, COLORREF color) {
        ++m_objects;
        return Record(wmf::kCreatePenIndirect, {W(style), W(width), 0, W(color & 0xFFFF), W(color >> 16)});
    }
    CWmfWriter& Brush(COLORREF color, int style = BS_SOLID, int hatch = 0) {
        ++m_objects;
        return Record(wmf::kCreateBrushIndirect, {W(style), W(color & 0xFFFF), W(color >> 16), W(hatch)});
    }
    // The index is the object's slot in the player's table, counted from 0 in creation order as
    // long as nothing is deleted. It is written unchecked, so a test can also name a slot that was
    // not filled.
    CWmfWriter& Select(int index) { return Record(wmf::kSelectObject, {W(index)}); }
    CWmfWriter& Delete(int index) { return Record(wmf::kDeleteObject, {W(index)}); }
    // The format stores the corners backwards, bottom and right before top and left.
    CWmfWriter& Rectangle(int l, int t, int r, int b) { return Record(wmf::kRectangle, {W(b), W(r), W(t), W(l)}); }
    CWmfWriter& Ellipse(int l, int t, int r, int b) { return Record(wmf::kEllipse, {W(b), W(r), W(t), W(l)}); }
    CWmfWriter& MoveTo(int x, int y) { return Record(wmf::kMoveTo, {W(y), W(x)}); }
    CWmfWriter& LineTo(int x, int y) { return Record(wmf::kLineTo, {W(y), W(x)}); }
    CWmfWriter& Polygon(std::initializer_list<CPoint> points) { return Poly(wmf::kPolygon, points); }
    CWmfWriter& Polyline(std::initializer_list<CPoint> points) { return Poly(wmf::kPolyline, points); }
    CWmfWriter& TextOut(int x, int y, const std::string& text) {
        std::vector<uint16_t> params{W(static_cast<int>(text.size()))};
        // Two characters share a word, the first in the low byte, and an odd last one is padded
        // with a zero byte: "abc" gives the count 3, then 0x6261 and 0x0063. The casts to uint8_t
        // keep characters above 127 from spreading sign bits into the other half.
        for (size_t i = 0; i < text.size(); i += 2)
            params.push_back(W(static_cast<uint8_t>(text[i]) |
                               (i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) << 8 : 0)));
        params.push_back(W(y));
        params.push_back(W(x));
        return Record(wmf::kTextOut, params);
    }
    // A region of rectangles, one scan each (they must not share rows).
    CWmfWriter& Region(std::initializer_list<CRect> rects) {
        ++m_objects;
        // The bounding box grows from the first rectangle, so the list must hold at least one.
        CRect box = *rects.begin();
        for (const CRect& r : rects)
            box = CRect(std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                        std::max(box.bottom, r.bottom));
        std::vector<uint16_t> params{0, 6, 0, 0, 0, W(static_cast<int>(rects.size())), 0,
                                     W(box.left), W(box.top), W(box.right), W(box.bottom)};
        for (const CRect& r : rects) {
            // A scan is its count of x values, top, bottom, the left and right ends, and the count
            // again: (10, 20, 30, 40) gives 2, 20, 40, 10, 30, 2.
            for (int v : {2, r.top, r.bottom, r.left, r.right, 2}) params.push_back(W(v));
        }
        return Record(wmf::kCreateRegion, params);
    }
    CWmfWriter& FillRegion(int region, int brush) { return Record(wmf::kFillRegion, {W(region), W(brush)}); }

    // The object table size written in the header; by default one slot per object made.
    CWmfWriter& Objects(int count) {
        // A negative count brings back the automatic one.
        m_forcedObjects = count;
        return *this;
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        // Sizes are in 16-bit words, not bytes. A record takes 3 words, two for its size and one
        // for its function, plus its parameters; total starts with the 9-word header and the
        // 3-word end record. QuartersPicture() comes to 88 words, the largest record being the
        // pen's with 8.
        uint32_t largest = 3;
        uint32_t total = 9 + 3;
        for (const SRec& r : m_records) {
            largest = std::max<uint32_t>(largest, 3 + static_cast<uint32_t>(r.params.size()));
            total += 3 + static_cast<uint32_t>(r.params.size());
        }
        Put16(out, 1);
        Put16(out, 9);
        Put16(out, 0x0300);
        Put32(out, total);
        Put16(out, static_cast<uint16_t>(m_forcedObjects >= 0 ? m_forcedObjects : m_objects));
        Put32(out, largest);
        Put16(out, 0);
        for (const SRec& r : m_records) {
            Put32(out, 3 + static_cast<uint32_t>(r.params.size()));
            Put16(out, r.function);
            for (uint16_t word : r.params) Put16(out, word);
        }
        Put32(out, 3);
        Put16(out, wmf::kEof);
        return out;
    }

    // Keeps the low 16 bits, so negative coordinates survive as two's complement: -1 becomes
    // 0xFFFF.
    static uint16_t W(int v) { return static_cast<uint16_t>(v); }
    static void Put16(std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    // Low word first, to match the little-endian bytes of Put16().
    static void Put32(std::vector<uint8_t>& out, uint32_t v) {
        Put16(out, static_cast<uint16_t>(v));
        Put16(out, static_cast<uint16_t>(v >> 16));
    }

private:
    struct SRec {
        uint16_t function;
        std::vector<uint16_t> params;
    };
    // Points go out x before y, unlike the y-first order of MoveTo() and LineTo().
    CWmfWriter& Poly(uint16_t function, std::initializer_list<CPoint> points) {
        std::vector<uint16_t> params{W(static_cast<int>(points.size()))};
        for (const CPoint& p : points) {
            params.push_back(W(p.x));
            params.push_back(W(p.y));
        }
        return Record(function, params);
    }

    std::vector<SRec> m_records;
    int m_objects = 0;
    int m_forcedObjects = -1;
};

// The picture most drawing tests use, in a 100 x 100 window: a red top-left quarter, a
// blue top-right quarter and a white lower half, drawn without outlines, so that turns and
// mirrors show where each part lands.
inline std::vector<uint8_t> QuartersPicture() {
    CWmfWriter w;
    w.WindowOrg(0, 0).WindowExt(100, 100);
    // The null pen takes slot 0, so the three brushes below land in slots 1, 2 and 3, the numbers
    // their Select() calls use.
    w.Pen(PS_NULL, 0, 0).Select(0);
    w.Brush(KvRgb(255, 255, 255)).Select(1).Rectangle(0, 50, 100, 100);
    w.Brush(KvRgb(255, 0, 0)).Select(2).Rectangle(0, 0, 50, 50);
    w.Brush(KvRgb(0, 0, 255)).Select(3).Rectangle(50, 0, 100, 50);
    return w.Bytes();
}
