#pragma once
// Our player of standard 16-bit Windows metafiles (the 18-byte header, then records of a
// 32-bit size in words, a 16-bit function and its parameters) onto a drawing context.
//
// The bytes come from documents, the clipboard and drops, so nothing in them is trusted:
// the parser keeps the records whose size fits in the bytes left and whose parameters
// hold every count, point list, string and bitmap they announce; the first record whose
// size does not fit ends the picture, a record too short for its own fields is dropped.
// Object indices are checked against the header's table size and the table's contents
// when the record plays. A damaged picture so draws what is sound and never reads outside
// its bytes.
//
// The points of the drawing and clipping records are decoded into 32-bit values that
// callers may transform in place (the picture state rotates, measures and fits them)
// before the records play. No Qt here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pages/gdi_types.h"

class CDC;
class CBrush;
class QImage;

// Record functions (the low byte is the function, the high byte its parameter count in
// the format's own table).
namespace wmf {
constexpr uint16_t kEof = 0x0000;
constexpr uint16_t kSaveDC = 0x001E;
constexpr uint16_t kSetBkMode = 0x0102;
constexpr uint16_t kSetMapMode = 0x0103;
constexpr uint16_t kSetRop2 = 0x0104;
constexpr uint16_t kSetPolyFillMode = 0x0106;
constexpr uint16_t kSetStretchBltMode = 0x0107;
constexpr uint16_t kRestoreDC = 0x0127;
constexpr uint16_t kInvertRegion = 0x012A;
constexpr uint16_t kPaintRegion = 0x012B;
constexpr uint16_t kSelectClipRegion = 0x012C;
constexpr uint16_t kSelectObject = 0x012D;
constexpr uint16_t kSetTextAlign = 0x012E;
constexpr uint16_t kDibCreatePatternBrush = 0x0142;
constexpr uint16_t kDeleteObject = 0x01F0;
constexpr uint16_t kCreatePatternBrush = 0x01F9;
constexpr uint16_t kSetBkColor = 0x0201;
constexpr uint16_t kSetTextColor = 0x0209;
constexpr uint16_t kSetWindowOrg = 0x020B;
constexpr uint16_t kSetWindowExt = 0x020C;
constexpr uint16_t kSetViewportOrg = 0x020D;
constexpr uint16_t kSetViewportExt = 0x020E;
constexpr uint16_t kOffsetWindowOrg = 0x020F;
constexpr uint16_t kOffsetViewportOrg = 0x0211;
constexpr uint16_t kLineTo = 0x0213;
constexpr uint16_t kMoveTo = 0x0214;
constexpr uint16_t kOffsetClipRgn = 0x0220;
constexpr uint16_t kFillRegion = 0x0228;
constexpr uint16_t kCreatePalette = 0x00F7;
constexpr uint16_t kCreatePenIndirect = 0x02FA;
constexpr uint16_t kCreateFontIndirect = 0x02FB;
constexpr uint16_t kCreateBrushIndirect = 0x02FC;
constexpr uint16_t kPolygon = 0x0324;
constexpr uint16_t kPolyline = 0x0325;
constexpr uint16_t kScaleWindowExt = 0x0410;
constexpr uint16_t kScaleViewportExt = 0x0412;
constexpr uint16_t kExcludeClipRect = 0x0415;
constexpr uint16_t kIntersectClipRect = 0x0416;
constexpr uint16_t kEllipse = 0x0418;
constexpr uint16_t kFloodFill = 0x0419;
constexpr uint16_t kRectangle = 0x041B;
constexpr uint16_t kSetPixel = 0x041F;
constexpr uint16_t kFrameRegion = 0x0429;
constexpr uint16_t kTextOut = 0x0521;
constexpr uint16_t kPolyPolygon = 0x0538;
constexpr uint16_t kRoundRect = 0x061C;
constexpr uint16_t kPatBlt = 0x061D;
constexpr uint16_t kEscape = 0x0626;
constexpr uint16_t kCreateRegion = 0x06FF;
constexpr uint16_t kArc = 0x0817;
constexpr uint16_t kPie = 0x081A;
constexpr uint16_t kChord = 0x0830;
constexpr uint16_t kBitBlt = 0x0922;
constexpr uint16_t kDibBitBlt = 0x0940;
constexpr uint16_t kExtTextOut = 0x0A32;
constexpr uint16_t kStretchBlt = 0x0B23;
constexpr uint16_t kDibStretchBlt = 0x0B41;
constexpr uint16_t kStretchDib = 0x0F43;

// The key of the optional 22-byte header that metafile files often start with.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kHeaderSize = 18;
} // namespace wmf

// Decodes a device-independent bitmap (an information header, its colour table and the
// pixel rows, as a BMP file holds them after its 14-byte file header, or a metafile's
// bitmap record) into an image of 32-bit pixels. Uncompressed 1, 4, 8, 16, 24 and 32 bits
// per pixel with the 40-byte header or a later one; false for anything else, or when the
// rows announced do not fit in the bytes given.
bool DecodeDib(const uint8_t* data, size_t size, QImage* image);

// One record, decoded.
struct SWmfRecord {
    uint16_t function = 0;
    size_t paramOffset = 0; // where its parameter words start in the metafile's bytes
    size_t paramWords = 0;  // how many there are
    // The points that the rotation, bounds and fit passes transform and measure, in the
    // order of the record's parameters (for rectangles: left-top, then right-bottom).
    std::vector<CPoint> points;
    // A stretched bitmap's destination size (changed by the fit pass instead of its points).
    CSize destSize;
    // The object slot a region record names, resolved against the table as it stands
    // when the record is reached; its region's lower-right corner is measured.
    std::optional<CPoint> regionCorner;
    // A region record's rectangles (its scans' spans) and bounding box.
    std::vector<CRect> regionRects;
    CRect regionBox;
};

class CMetafile {
public:
    // Parses the raw bytes of a standard metafile (a leading placeable header is skipped).
    // False when the header itself is not sound; otherwise the sound records are kept.
    bool Load(const uint8_t* data, size_t size);

    // How many object slots the picture's table has (from its header).
    int ObjectCount() const { return m_objectCount; }
    std::vector<SWmfRecord>& Records() { return m_records; }
    const std::vector<SWmfRecord>& Records() const { return m_records; }

    // Whether the record sets or changes the window or viewport origin or extent.
    static bool IsMappingRecord(uint16_t function);

    // Plays every record except the mapping ones onto the context, so that the record
    // points are device coordinates. With a fill brush, every shape is filled with it in
    // place of the picture's own brush. With a clip, drawing stays inside it (also when
    // the picture sets clips of its own). The context's objects, attributes and clip
    // are as before when it returns.
    void Play(CDC& dc, CBrush* fillBrush = nullptr, const CRect* clip = nullptr) const;

    // The parameter word at index i of a record (0 past its end).
    int16_t Word(const SWmfRecord& record, size_t i) const;

private:
    void ParseRecord(SWmfRecord& record, std::vector<int>& slots);

    std::vector<uint8_t> m_bytes;
    std::vector<SWmfRecord> m_records;
    int m_objectCount = 0;
};
