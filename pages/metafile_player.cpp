/*
 * Decodes a Windows metafile held in memory and replays it on a drawing context. Load copies the
 * bytes, steps through the records and hands each to ParseRecord, which drops records too short
 * for their fields and stores the rest with their points decoded. Play walks that list and turns
 * the records into CDC calls. Both passes read parameters from the same byte copy, and each keeps
 * its own object table; the two tables must hand out slots alike, because records name pens,
 * brushes, fonts and regions by slot number. Embedded bitmaps go through DecodeDib while the
 * picture plays.
 */
#include "pages/metafile_player.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <memory>

#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"

namespace {

// Assembled from single bytes, so neither alignment nor the host's byte order matters: the bytes
// 34 12 give 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return static_cast<uint32_t>(U16(p)) | (static_cast<uint32_t>(U16(p + 2)) << 16); }

// The largest bitmap a picture may decode to, in pixels: a forged header asks for no more.
constexpr uint64_t kMaxDibPixels = uint64_t(1) << 26;

// Metafile texts are single-byte; we keep texts as UTF-8.
std::string Latin1ToUtf8(const uint8_t* p, size_t n) {
    // A zero byte ends the text before n is reached, which trims padded fields such as font face
    // names. Bytes from 0x80 up become two: 0xE9 gives 0xC3 0xA9.
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n && p[i]; ++i) {
        const uint8_t c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Number of zero bits below the mask: 10 for 0x7C00. The zero test comes first because the loop
// would never end on an empty mask.
int MaskShift(uint32_t mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Takes one colour channel out of a pixel and stretches it to 0..255 by the mask's own maximum.
// With mask 0x7C00 the maximum is 31, so pixel 0x7C00 gives 255 and 0x4000, value 16, gives 16 *
// 255 / 31 = 131. An empty mask gives 0, which also avoids dividing by zero.
int Channel(uint32_t pixel, uint32_t mask) {
    if (!mask) return 0;
    const uint32_t value = (pixel & mask) >> MaskShift(mask);
    const uint32_t max = mask >> MaskShift(mask);
    return static_cast<int>(value * 255u / max);
}

} // namespace

// Decodes a packed bitmap (header, optional masks, palette, rows) into a 32-bit image. Each size
// is checked against the bytes left before anything is read by it, and *image is assigned only at
// the very end, so a false answer leaves the caller's image as it was.
bool DecodeDib(const uint8_t* data, size_t size, QImage* image) {
    if (!data || size < 40 || !image) return false;
    const uint32_t headerSize = U32(data);
    if (headerSize < 40 || headerSize > size) return false;
    const int32_t width = static_cast<int32_t>(U32(data + 4));
    const int32_t rawHeight = static_cast<int32_t>(U32(data + 8));
    const uint16_t planes = U16(data + 12);
    const uint16_t bits = U16(data + 14);
    const uint32_t compression = U32(data + 16);
    const uint32_t used = U32(data + 32);
    // INT32_MIN has to go here, since negating it below would overflow.
    if (planes != 1 || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return false;
    // A negative height says that the first stored row is the top one; a positive height means
    // that the rows are stored from the bottom up.
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxDibPixels) return false;
    constexpr uint32_t kRgb = 0, kBitfields = 3;
    if (compression != kRgb && !(compression == kBitfields && (bits == 16 || bits == 32))) return false;

    size_t offset = headerSize;
    // Default channel masks in the order red, green, blue: eight bits each for 32-bit pixels, five
    // bits each for 16-bit ones. A bitfields header replaces them. The other depths do not use
    // them.
    uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    if (bits == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (compression == kBitfields) {
        // The three masks follow a 40-byte header, or sit inside a later one.
        const size_t at = headerSize == 40 ? offset : 40;
        if (at + 12 > size) return false;
        for (int i = 0; i < 3; ++i) masks[i] = U32(data + at + 4 * i);
        // Only masks that follow the header move the start of the pixels; masks inside a longer
        // header are already counted in headerSize.
        if (headerSize == 40) offset += 12;
    }
    std::vector<QRgb> palette;
    if (bits <= 8) {
        if (bits != 1 && bits != 4 && bits != 8) return false;
        const uint32_t full = 1u << bits;
        // Zero means a full palette, and a count above what the depth can address is cut to it: at
        // 4 bits, both 0 and 300 give 16 entries.
        const uint32_t count = used == 0 || used > full ? full : used;
        if (offset + static_cast<uint64_t>(count) * 4 > size) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* q = data + offset + 4 * i;
            // Palette entries are stored blue, green, red and a fourth byte that is ignored.
            palette.push_back(qRgb(q[2], q[1], q[0]));
        }
        offset += static_cast<size_t>(count) * 4;
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return false;
    }
    // Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, so (240 + 31) / 32
    // = 8 words or 32 bytes. The arithmetic is 64-bit, and the pixel limit above keeps the product
    // with the height from wrapping.
    const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    if (offset > size || rowBytes * static_cast<uint64_t>(height) > size - offset) return false;

    QImage out(width, height, QImage::Format_RGB32);
    if (out.isNull()) return false;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* src = data + offset + rowBytes * static_cast<uint64_t>(row);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(topDown ? row : height - 1 - row));
        for (int32_t x = 0; x < width; ++x) {
            QRgb rgb = 0;
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                const uint64_t bit = static_cast<uint64_t>(x) * bits;
                const uint8_t byte = src[bit / 8];
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8,
                // so byte 1 is shifted by 4 and gives its high half; x = 3 starts at bit 12 and
                // takes the low half with no shift.
                const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // A shortened palette can be smaller than the index range; pixels beyond it turn
                // black.
                rgb = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
                break;
            }
            case 16: {
                const uint32_t pixel = U16(src + 2 * x);
                rgb = qRgb(Channel(pixel, masks[0]), Channel(pixel, masks[1]), Channel(pixel, masks[2]));
                break;
            }
            case 24:
                rgb = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
                break;
            case 32: {
                const uint32_t pixel = U32(src + 4 * x);
                rgb = qRgb(Channel(pixel, masks[0]), Channel(pixel, masks[1]), Channel(pixel, masks[2]));
                break;
            }
            }
            line[x] = rgb;
        }
    }
    *image = std::move(out);
    return true;
}

// --- Parsing

int16_t CMetafile::Word(const SWmfRecord& record, size_t i) const {
    // A word past the end of the record reads as 0, so callers may ask for optional fields without
    // a check. The result is signed, as coordinates need; counts, lengths and colour words must be
    // cast back to uint16_t by the caller, or values from 0x8000 up turn negative.
    if (i >= record.paramWords) return 0;
    return static_cast<int16_t>(U16(m_bytes.data() + record.paramOffset + 2 * i));
}

// Tells the records that set up the window and viewport mapping from the others. Play has no case
// for any of them, so it draws with the points as the records hold them.
bool CMetafile::IsMappingRecord(uint16_t function) {
    switch (function) {
    case wmf::kSetWindowOrg:
    case wmf::kSetWindowExt:
    case wmf::kSetViewportOrg:
    case wmf::kSetViewportExt:
    case wmf::kOffsetWindowOrg:
    case wmf::kOffsetViewportOrg:
    case wmf::kScaleWindowExt:
    case wmf::kScaleViewportExt:
        return true;
    default:
        return false;
    }
}

namespace {
// The functions that take a slot in the object table. Play must add an object for each one listed
// here, even for kinds it cannot draw, or later slot numbers would name different objects in the
// two passes.
bool CreatesObject(uint16_t function) {
    switch (function) {
    case wmf::kCreatePenIndirect:
    case wmf::kCreateBrushIndirect:
    case wmf::kCreateFontIndirect:
    case wmf::kCreateRegion:
    case wmf::kCreatePalette:
    case wmf::kCreatePatternBrush:
    case wmf::kDibCreatePatternBrush:
        return true;
    default:
        return false;
    }
}

// The lowest free slot of the object table, or -1 when it is full.
int FreeSlot(const std::vector<int>& objectSlots) {
    // The search order must stay the same as in SPlayTable::Add. With slots 0 to 2 taken and slot
    // 1 deleted, the next object goes to 1, not 3.
    for (size_t i = 0; i < objectSlots.size(); ++i)
        if (objectSlots[i] < 0) return static_cast<int>(i);
    return -1;
}
} // namespace

// Replaces the current picture. Every failing return comes before the bytes are stored, so a
// failed load leaves an empty picture. A damaged record size does not fail the load: the records
// before it are kept and true is returned.
bool CMetafile::Load(const uint8_t* data, size_t size) {
    m_bytes.clear();
    m_records.clear();
    m_objectCount = 0;
    if (!data) return false;
    // The optional placeable header is skipped and not stored, so record offsets count from the
    // standard header.
    if (size >= 4 && U32(data) == wmf::kPlaceableKey) {
        if (size < wmf::kPlaceableSize) return false;
        data += wmf::kPlaceableSize;
        size -= wmf::kPlaceableSize;
    }
    if (size < wmf::kHeaderSize) return false;
    const uint16_t type = U16(data);
    const uint16_t headerWords = U16(data + 2);
    if ((type != 1 && type != 2) || headerWords != 9) return false;
    // The records keep offsets into this copy instead of pointers into the caller's buffer, which
    // may go once Load returns.
    m_bytes.assign(data, data + size);
    m_objectCount = U16(data + 10);

    // The table as the records fill it: which record made the object in each slot.
    std::vector<int> objectSlots(static_cast<size_t>(m_objectCount), -1);
    size_t at = wmf::kHeaderSize;
    // Six bytes are the smallest record: a 32-bit size and a 16-bit function. The subtraction
    // cannot wrap, because the size was checked against the header and `at` grows only by sizes
    // that fit.
    while (size - at >= 6) {
        const uint64_t words = U32(m_bytes.data() + at);
        const uint16_t function = U16(m_bytes.data() + at + 4);
        // The size counts 16-bit words including these three, so a smaller one is invalid, and
        // zero would keep the loop on the spot. Holding it in 64 bits keeps words * 2 from
        // wrapping.
        if (words < 3 || words * 2 > size - at) break; // the picture ends at a damaged size
        if (function == wmf::kEof) break;
        SWmfRecord record;
        record.function = function;
        record.paramOffset = at + 6;
        // A record of 5 words, 10 bytes in all, has 2 parameter words, which begin 6 bytes into
        // it.
        record.paramWords = static_cast<size_t>(words - 3);
        at += static_cast<size_t>(words * 2);
        ParseRecord(record, objectSlots);
    }
    return true;
}

// Decodes the points (and regions) of one record and follows the object table. A record
// too short for the fields it announces is left out.
void CMetafile::ParseRecord(SWmfRecord& r, std::vector<int>& objectSlots) {
    // Works with parameter word indices, each checked against n before use; Play relies on these
    // minimum lengths when it reads the same record again. Returning without keep() drops the
    // record. Once keep() has run, r is moved from and must not be read.
    const size_t n = r.paramWords;
    auto w = [&](size_t i) { return static_cast<int32_t>(Word(r, i)); };
    auto point = [&](size_t xi, size_t yi) { r.points.emplace_back(w(xi), w(yi)); };
    auto keep = [&]() { m_records.push_back(std::move(r)); };

    const uint16_t f = r.function;
    if (CreatesObject(f)) {
        if (f == wmf::kCreateRegion) {
            // next, type, count (32-bit), size, scan count, max scan, box, scans.
            if (n < 11) return;
            // Word 5 is the number of scans, words 7 to 10 are the box, and the scans start at
            // word 11.
            const size_t scans = static_cast<uint16_t>(w(5));
            r.regionBox = CRect(w(7), w(8), w(9), w(10));
            size_t i = 11;
            for (size_t s = 0; s < scans; ++s) {
                if (i + 3 > n) return;
                const size_t count = static_cast<uint16_t>(w(i));
                const int32_t top = w(i + 1), bottom = w(i + 2);
                // A scan holds its count, top, bottom, `count` x values in left and right pairs,
                // and the count once more. A count of 4 thus makes two rectangles of the same
                // height and takes 3 + 4 + 1 = 8 words. An odd count cannot be paired, so the
                // whole region is dropped.
                if (count % 2 || i + 3 + count + 1 > n) return;
                for (size_t k = 0; k < count; k += 2)
                    r.regionRects.emplace_back(w(i + 3 + k), top, w(i + 4 + k), bottom);
                i += 3 + count + 1;
            }
        }
        // These returns come before a slot is taken. A dropped record never reaches Play either,
        // so the two tables still agree.
        if (f == wmf::kCreatePenIndirect && n < 5) return;
        if (f == wmf::kCreateBrushIndirect && n < 4) return;
        if (f == wmf::kCreateFontIndirect && n < 9) return;
        const int slot = FreeSlot(objectSlots);
        // m_records.size() is the index this record gets from keep() just below, so the slot must
        // be filled before the call. With a full table the record is still kept but holds no slot,
        // as in SPlayTable::Add.
        if (slot >= 0) objectSlots[static_cast<size_t>(slot)] = static_cast<int>(m_records.size());
        keep();
        return;
    }
    if (f == wmf::kDeleteObject) {
        if (n < 1) return;
        const size_t index = static_cast<uint16_t>(w(0));
        if (index < objectSlots.size()) objectSlots[index] = -1;
        keep();
        return;
    }
    if (f == wmf::kFillRegion || f == wmf::kPaintRegion || f == wmf::kInvertRegion || f == wmf::kFrameRegion) {
        const size_t need = f == wmf::kFillRegion ? 2 : f == wmf::kFrameRegion ? 4 : 1;
        if (n < need) return;
        const size_t index = static_cast<uint16_t>(w(0));
        if (index < objectSlots.size() && objectSlots[index] >= 0) {
            // The region is looked up now, while the table stands as it does at this record; later
            // the slot may be freed and reused. If the slot holds no region, regionCorner is left
            // as it was.
            const SWmfRecord& made = m_records[static_cast<size_t>(objectSlots[index])];
            if (made.function == wmf::kCreateRegion) r.regionCorner = made.regionBox.BottomRight();
        }
        keep();
        return;
    }

    switch (f) {
    case wmf::kLineTo:
    case wmf::kMoveTo:
    case wmf::kOffsetClipRgn:
        if (n < 2) return;
        // Most records store their parameters last first, so y comes before x and the bottom right
        // corner before the top left. Here word 1 is x and word 0 is y.
        point(1, 0);
        break;
    case wmf::kSetPixel:
    case wmf::kFloodFill:
        if (n < 4) return;
        point(3, 2);
        break;
    case wmf::kExcludeClipRect:
    case wmf::kIntersectClipRect:
    case wmf::kEllipse:
    case wmf::kRectangle:
        if (n < 4) return;
        point(3, 2);
        point(1, 0);
        break;
    case wmf::kRoundRect:
        // Words 0 and 1 are the corner height and width, which Play reads itself; only the two
        // corners of the rectangle become points.
        if (n < 6) return;
        point(5, 4);
        point(3, 2);
        break;
    case wmf::kPatBlt:
        if (n < 6) return;
        point(5, 4);
        break;
    case wmf::kArc:
    case wmf::kPie:
    case wmf::kChord:
        if (n < 8) return;
        // Pushed as top left, bottom right, start and end, the order in which Play passes them to
        // Arc, Pie and Chord.
        point(7, 6);
        point(5, 4);
        point(3, 2);
        point(1, 0);
        break;
    case wmf::kPolygon:
    case wmf::kPolyline: {
        if (n < 1) return;
        const size_t count = static_cast<uint16_t>(w(0));
        // Polygon points are stored x first. A triangle needs 1 + 2 * 3 = 7 words.
        if (1 + 2 * count > n) return;
        for (size_t i = 0; i < count; ++i) point(1 + 2 * i, 2 + 2 * i);
        break;
    }
    case wmf::kPolyPolygon: {
        if (n < 1) return;
        const size_t polygons = static_cast<uint16_t>(w(0));
        if (1 + polygons > n) return;
        size_t total = 0;
        for (size_t i = 0; i < polygons; ++i) total += static_cast<uint16_t>(w(1 + i));
        // One count per polygon comes first, then the points of all of them in a single run.
        // Counts of 3 and 4 put the first point at word 3 and need 3 + 2 * 7 = 17 words.
        const size_t first = 1 + polygons;
        if (first + 2 * total > n) return;
        for (size_t i = 0; i < total; ++i) point(first + 2 * i, first + 1 + 2 * i);
        break;
    }
    case wmf::kTextOut: {
        if (n < 1) return;
        const size_t length = static_cast<uint16_t>(w(0));
        // The position follows the text, which is padded to whole words. For 5 characters the text
        // fills words 1 to 3, y is word 4 and x is word 5.
        const size_t after = 1 + (length + 1) / 2;
        if (after + 2 > n) return;
        point(after + 1, after);
        break;
    }
    case wmf::kExtTextOut: {
        if (n < 4) return;
        const size_t length = static_cast<uint16_t>(w(2));
        // The rectangle is present only when one of these options is set, and it pushes the text
        // from word 4 to word 8. Its corners are stored x first, unlike the position. Play
        // recognises the rectangle by the three points this leaves.
        const bool rect = (static_cast<uint16_t>(w(3)) & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        const size_t text = rect ? 8 : 4;
        if (text + (length + 1) / 2 > n) return;
        point(1, 0);
        if (rect) {
            point(4, 5);
            point(6, 7);
        }
        break;
    }
    case wmf::kBitBlt:
    case wmf::kDibBitBlt: {
        // Without a bitmap the record holds a reserved word before the sizes.
        if (n < 8) return;
        // With a bitmap the height is word 4, the width 5, y 6 and x 7; the reserved word moves
        // each up by one. A record of exactly 9 words is taken as the form without a bitmap, and
        // Play makes the same test.
        const size_t base = n == 9 ? 5 : 4;
        if (base + 4 > n) return;
        r.destSize = CSize(w(base + 1), w(base));
        point(base + 3, base + 2);
        break;
    }
    case wmf::kStretchBlt:
    case wmf::kDibStretchBlt: {
        if (n < 10) return;
        const size_t base = n == 11 ? 7 : 6;
        if (base + 4 > n) return;
        r.destSize = CSize(w(base + 1), w(base));
        point(base + 3, base + 2);
        break;
    }
    case wmf::kStretchDib:
        if (n < 11) return;
        r.destSize = CSize(w(8), w(7));
        point(10, 9);
        break;
    case wmf::kSetWindowExt:
    case wmf::kSetWindowOrg:
    case wmf::kSetViewportOrg:
    case wmf::kSetViewportExt:
    case wmf::kOffsetWindowOrg:
    case wmf::kOffsetViewportOrg:
        if (n < 2) return;
        break;
    case wmf::kScaleWindowExt:
    case wmf::kScaleViewportExt:
        if (n < 4) return;
        break;
    case wmf::kSetBkColor:
    case wmf::kSetTextColor:
        if (n < 2) return;
        break;
    case wmf::kSetBkMode:
    case wmf::kSetPolyFillMode:
    case wmf::kSetTextAlign:
    case wmf::kSelectObject:
    case wmf::kSelectClipRegion:
    case wmf::kRestoreDC:
        if (n < 1) return;
        break;
    default:
        break; // kept; plays as nothing unless the player knows it
    }
    keep();
}

// --- Playing

namespace {

// Joins two words, low one first, into a colour: 0x80FF and 0x0040 give 0x004080FF. The casts to
// uint16_t stop a negative low word from filling the upper bits with ones.
COLORREF ColorAt(const CMetafile& mf, const SWmfRecord& r, size_t i) {
    return (static_cast<uint16_t>(mf.Word(r, i)) | (static_cast<uint32_t>(static_cast<uint16_t>(mf.Word(r, i + 1))) << 16)) &
           0x00FFFFFFu;
}

// The bytes of a record's parameters from word i on.
std::string TextAt(const std::vector<uint8_t>& bytes, const SWmfRecord& r, size_t wordIndex, size_t length) {
    const size_t start = r.paramOffset + 2 * wordIndex;
    const size_t end = r.paramOffset + 2 * r.paramWords;
    // A length beyond the record gives an empty text. Testing start first keeps end - start from
    // wrapping.
    if (start > end || length > end - start) return {};
    return Latin1ToUtf8(bytes.data() + start, length);
}

// The object table while a picture plays. Deleted objects stay alive until the play
// ends: the context (or a state it saved) may still hold them selected.
struct SPlayTable {
    // The slots are borrowed pointers into `owned`. Deleting an object clears its slot and leaves
    // the object in `owned`.
    std::vector<CGdiObject*> objectSlots;
    std::vector<std::unique_ptr<CGdiObject>> owned;
    std::vector<const SWmfRecord*> regions; // the region record of each region slot

    // Takes the lowest free slot, as FreeSlot does while parsing. When no slot is free the object
    // is destroyed on return and the answer is null.
    CGdiObject* Add(std::unique_ptr<CGdiObject> object, const SWmfRecord* region = nullptr) {
        for (size_t i = 0; i < objectSlots.size(); ++i) {
            if (!objectSlots[i]) {
                objectSlots[i] = object.get();
                regions[i] = region;
                owned.push_back(std::move(object));
                return objectSlots[i];
            }
        }
        return nullptr;
    }
    CGdiObject* At(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= objectSlots.size()) return nullptr;
        return objectSlots[static_cast<size_t>(index)];
    }
    // Answers the record, not the object, because the scan rectangles are only in the record; the
    // region object is made from the box alone. The pointer stays valid during a play, which does
    // not change m_records.
    const SWmfRecord* RegionAt(int index) const {
        if (!At(index) || At(index)->Kind() != CGdiObject::EKind::Region) return nullptr;
        return regions[static_cast<size_t>(index)];
    }
};

} // namespace

// Replays the records on dc and puts its state back afterwards. A fill brush, when given, replaces
// the picture's own brushes for filling, while pens, text and region frames keep theirs; a clip
// rectangle bounds all the drawing.
void CMetafile::Play(CDC& dc, CBrush* fillBrush, const CRect* clip) const {
    const int saved = dc.SaveDC();
    SPlayTable table;
    table.objectSlots.assign(static_cast<size_t>(m_objectCount), nullptr);
    table.regions.assign(static_cast<size_t>(m_objectCount), nullptr);
    int saveDepth = 0;
    // SelectClipRgn replaces the whole clip, so the caller's rectangle must be cut in again after
    // each call. IntersectClipRect only narrows the clip and needs no such step.
    auto reclip = [&]() {
        if (clip) dc.IntersectClipRect(*clip);
    };
    reclip();
    if (fillBrush) dc.SelectObject(fillBrush);
    auto selectBrush = [&](CBrush* brush) {
        if (!fillBrush) dc.SelectObject(brush);
    };
    auto fillOf = [&](CBrush* brush) { return fillBrush ? fillBrush : brush; };
    auto fillRegion = [&](const SWmfRecord* region, CBrush* brush) {
        if (!region || !brush) return;
        for (const CRect& rect : region->regionRects) dc.FillRect(rect, brush);
    };

    for (const SWmfRecord& r : m_records) {
        const size_t n = r.paramWords;
        auto w = [&](size_t i) { return static_cast<int32_t>(Word(r, i)); };
        const std::vector<CPoint>& p = r.points;
        switch (r.function) {
        case wmf::kSaveDC:
            if (dc.SaveDC()) ++saveDepth;
            break;
        case wmf::kRestoreDC: {
            const int level = w(0);
            // Only relative levels within the picture's own saves are followed, so it cannot pop
            // the state saved at the start or one of the caller's. After two saves, -2 brings the
            // depth to 0, while -3 is ignored.
            if (level < 0 && -level <= saveDepth) {
                dc.RestoreDC(level);
                saveDepth += level;
                if (fillBrush) dc.SelectObject(fillBrush);
            }
            break;
        }
        case wmf::kSetBkMode:
            dc.SetBkMode(w(0));
            break;
        case wmf::kSetPolyFillMode:
            dc.SetPolyFillMode(w(0) == WINDING ? WINDING : ALTERNATE);
            break;
        case wmf::kSetTextAlign:
            dc.SetTextAlign(static_cast<uint16_t>(w(0)));
            break;
        case wmf::kSetBkColor:
            dc.SetBkColor(ColorAt(*this, r, 0));
            break;
        case wmf::kSetTextColor:
            dc.SetTextColor(ColorAt(*this, r, 0));
            break;
        case wmf::kCreatePenIndirect: {
            auto pen = std::make_unique<CPen>();
            // Only the low four bits name the line style, so 0x0102 plays as style 2; unknown
            // styles become solid. A negative width becomes 0, which the context draws as one
            // pixel.
            const int style = w(0) & 0x0F;
            pen->CreatePen(style <= PS_INSIDEFRAME ? style : PS_SOLID, std::max(0, w(1)), ColorAt(*this, r, 3));
            table.Add(std::move(pen));
            break;
        }
        case wmf::kCreateBrushIndirect: {
            auto brush = std::make_unique<CBrush>();
            const int style = w(0);
            const COLORREF color = ColorAt(*this, r, 1);
            if (style == BS_NULL) brush->CreateNullBrush();
            else if (style == BS_HATCHED && w(3) >= HS_HORIZONTAL && w(3) <= HS_DIAGCROSS)
                brush->CreateHatchBrush(w(3), color);
            else brush->CreateSolidBrush(color);
            table.Add(std::move(brush));
            break;
        }
        case wmf::kCreatePatternBrush:
        case wmf::kDibCreatePatternBrush: {
            // Patterns are drawn as a grey solid brush; the slot is taken as the table needs.
            auto brush = std::make_unique<CBrush>(KvRgb(128, 128, 128));
            table.Add(std::move(brush));
            break;
        }
        case wmf::kCreateFontIndirect: {
            SLogFont font;
            font.height = w(0);
            font.width = w(1);
            font.escapement = w(2);
            font.orientation = w(3);
            font.weight = w(4);
            // Five words of sizes and angles come first, 10 bytes, then eight single-byte fields,
            // then the face name.
            const size_t start = r.paramOffset + 10;
            const uint8_t* b = m_bytes.data() + start;
            font.italic = b[0];
            font.underline = b[1];
            font.strikeOut = b[2];
            font.charSet = b[3];
            font.outPrecision = b[4];
            font.clipPrecision = b[5];
            font.quality = b[6];
            font.pitchAndFamily = b[7];
            // Cannot wrap: ParseRecord drops font records under 9 words, which is 18 bytes. With
            // exactly 9 words the face name is empty.
            const size_t faceBytes = 2 * n - 18;
            const std::string face = Latin1ToUtf8(b + 8, std::min<size_t>(faceBytes, 32));
            std::strncpy(font.faceName, face.c_str(), sizeof font.faceName - 1);
            auto made = std::make_unique<CFont>();
            made->CreateFontIndirect(font);
            table.Add(std::move(made));
            break;
        }
        case wmf::kCreateRegion: {
            auto region = std::make_unique<CRgn>();
            region->CreateRectRgn(r.regionBox.left, r.regionBox.top, r.regionBox.right, r.regionBox.bottom);
            table.Add(std::move(region), &r);
            break;
        }
        case wmf::kCreatePalette:
            table.Add(std::make_unique<CBrush>()); // holds the slot; nothing selects it
            break;
        case wmf::kSelectObject: {
            CGdiObject* object = table.At(w(0));
            // An empty slot selects nothing, and neither does a palette's placeholder brush, which
            // is never created.
            if (!object || !object->IsCreated()) break;
            switch (object->Kind()) {
            case CGdiObject::EKind::Pen:
                dc.SelectObject(static_cast<CPen*>(object));
                break;
            case CGdiObject::EKind::Brush:
                selectBrush(static_cast<CBrush*>(object));
                break;
            case CGdiObject::EKind::Font:
                dc.SelectObject(static_cast<CFont*>(object));
                break;
            case CGdiObject::EKind::Region:
                dc.SelectClipRgn(static_cast<CRgn*>(object));
                reclip();
                break;
            default:
                break;
            }
            break;
        }
        case wmf::kDeleteObject: {
            const int index = w(0);
            if (table.At(index)) {
                table.objectSlots[static_cast<size_t>(index)] = nullptr;
                table.regions[static_cast<size_t>(index)] = nullptr;
            }
            break;
        }
        case wmf::kSelectClipRegion: {
            CGdiObject* object = table.At(w(0));
            // A slot without a region removes the picture's clip; reclip then leaves just the
            // caller's rectangle.
            if (object && object->Kind() == CGdiObject::EKind::Region) dc.SelectClipRgn(static_cast<CRgn*>(object));
            else dc.SelectClipRgn(nullptr);
            reclip();
            break;
        }
        case wmf::kIntersectClipRect:
            if (p.size() == 2) dc.IntersectClipRect(p[0].x, p[0].y, p[1].x, p[1].y);
            break;
        case wmf::kMoveTo:
            if (p.size() == 1) dc.MoveTo(p[0]);
            break;
        case wmf::kLineTo:
            if (p.size() == 1) dc.LineTo(p[0]);
            break;
        case wmf::kSetPixel:
            if (p.size() == 1) dc.SetPixelV(p[0].x, p[0].y, ColorAt(*this, r, 0));
            break;
        case wmf::kRectangle:
            if (p.size() == 2) dc.Rectangle(p[0].x, p[0].y, p[1].x, p[1].y);
            break;
        case wmf::kEllipse:
            if (p.size() == 2) dc.Ellipse(p[0].x, p[0].y, p[1].x, p[1].y);
            break;
        case wmf::kRoundRect:
            if (p.size() == 2) dc.RoundRect(p[0].x, p[0].y, p[1].x, p[1].y, w(1), w(0));
            break;
        case wmf::kArc:
        case wmf::kPie:
        case wmf::kChord:
            if (p.size() != 4) break;
            if (r.function == wmf::kArc)
                dc.Arc(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
            else if (r.function == wmf::kPie)
                dc.Pie(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
            else
                dc.Chord(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
            break;
        case wmf::kPolygon:
            if (!p.empty()) dc.Polygon(p.data(), static_cast<int>(p.size()));
            break;
        case wmf::kPolyline:
            if (!p.empty()) dc.Polyline(p.data(), static_cast<int>(p.size()));
            break;
        case wmf::kPolyPolygon: {
            const size_t polygons = static_cast<uint16_t>(w(0));
            size_t first = 0;
            for (size_t i = 0; i < polygons; ++i) {
                const size_t count = static_cast<uint16_t>(w(1 + i));
                // Each polygon is drawn by itself from its part of the shared run: counts of 3 and
                // 4 draw points 0 to 2, then 3 to 6.
                if (first + count > p.size()) break;
                if (count) dc.Polygon(p.data() + first, static_cast<int>(count));
                first += count;
            }
            break;
        }
        case wmf::kTextOut:
            if (p.size() == 1) dc.TextOut(p[0].x, p[0].y, TextAt(m_bytes, r, 1, static_cast<uint16_t>(w(0))));
            break;
        case wmf::kExtTextOut: {
            if (p.empty()) break;
            const unsigned options = static_cast<uint16_t>(w(3));
            const bool hasRect = p.size() == 3;
            const CRect rect = hasRect ? CRect(p[1].x, p[1].y, p[2].x, p[2].y) : CRect();
            const std::string text = TextAt(m_bytes, r, hasRect ? 8 : 4, static_cast<uint16_t>(w(2)));
            // Only the two options that CDC::ExtTextOut documents are passed on. The null spacing
            // leaves the advances to the font.
            dc.ExtTextOut(p[0].x, p[0].y, options & (ETO_OPAQUE | ETO_CLIPPED), hasRect ? &rect : nullptr, text,
                          nullptr);
            break;
        }
        case wmf::kPatBlt:
            // The raster operation's high byte is always zero, as a colour's is.
            if (p.size() == 1) dc.PatBlt(p[0].x, p[0].y, w(3), w(2), ColorAt(*this, r, 0));
            break;
        case wmf::kFillRegion:
            // With a fill brush the brush slot does not matter; without one, a slot that holds no
            // brush makes the record draw nothing.
            fillRegion(table.RegionAt(w(0)), fillOf(dynamic_cast<CBrush*>(table.At(w(1)))));
            break;
        case wmf::kPaintRegion:
            fillRegion(table.RegionAt(w(0)), fillOf(dc.GetCurrentBrush()));
            break;
        case wmf::kFrameRegion: {
            const SWmfRecord* region = table.RegionAt(w(0));
            CBrush* brush = dynamic_cast<CBrush*>(table.At(w(1)));
            if (region && brush)
                for (const CRect& rect : region->regionRects) dc.FrameRect(rect, brush);
            break;
        }
        case wmf::kInvertRegion: {
            const SWmfRecord* region = table.RegionAt(w(0));
            if (!region || region->regionRects.empty()) break;
            // Starts inside out so that the first rectangle sets all four edges; the test above
            // ensures there is one. Rectangles (10,10,20,20) and (15,5,30,12) give (10,5,30,20).
            // GetPainter clips to this box and counts only it as drawn on.
            CRect reach(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
            for (CRect rect : region->regionRects) {
                rect.NormalizeRect();
                reach = CRect(std::min(reach.left, rect.left), std::min(reach.top, rect.top),
                              std::max(reach.right, rect.right), std::max(reach.bottom, rect.bottom));
            }
            QPainter* painter = dc.GetPainter(reach);
            if (!painter) break;
            painter->save();
            // This mode inverts the pixels already there, so the black below has no effect. The
            // painter belongs to the context, and without save and restore later records would go
            // on inverting.
            painter->setCompositionMode(QPainter::RasterOp_NotDestination);
            for (const CRect& rect : region->regionRects)
                painter->fillRect(rect.left, rect.top, rect.Width(), rect.Height(), Qt::black);
            painter->restore();
            break;
        }
        case wmf::kDibBitBlt:
        case wmf::kDibStretchBlt:
        case wmf::kStretchDib: {
            if (p.size() != 1 || dc.IsRecording()) break;
            // The bitmap follows the destination origin; without one the record is a fill.
            size_t dib = 0;
            if (r.function == wmf::kStretchDib) dib = 11;
            else if (r.function == wmf::kDibBitBlt) dib = n == 9 ? 0 : 8;
            else dib = n == 11 ? 0 : 10;
            // dib is the word where the bitmap starts, and 0 marks a record without one. The
            // minimum lengths checked in ParseRecord keep n - dib from wrapping.
            if (!dib) break;
            QImage image;
            const size_t start = r.paramOffset + 2 * dib;
            if (!DecodeDib(m_bytes.data() + start, 2 * (n - dib), &image)) break;
            // Declared before the memory context so that it is destroyed after the context it is
            // selected into.
            CBitmap bitmap;
            if (!bitmap.CreateFromImage(image)) break;
            CDC memory;
            if (!memory.CreateCompatibleDC(&dc)) break;
            CBitmap* old = memory.SelectObject(&bitmap);
            // Source origin and size sit after the raster operation (and the colour usage).
            const size_t src = r.function == wmf::kStretchDib ? 3 : 2;
            int sx = 0, sy = 0, sw = image.width(), sh = image.height();
            // This record has no source size: the copy is unscaled, so the destination size serves
            // for both. The stretching records store source height, width, y and x in that order.
            if (r.function == wmf::kDibBitBlt) {
                sy = w(2);
                sx = w(3);
                sw = r.destSize.cx;
                sh = r.destSize.cy;
            } else {
                sh = w(src);
                sw = w(src + 1);
                sy = w(src + 2);
                sx = w(src + 3);
            }
            dc.StretchBlt(p[0].x, p[0].y, r.destSize.cx, r.destSize.cy, &memory, sx, sy, sw, sh, SRCCOPY);
            memory.SelectObject(old);
            break;
        }
        default:
            break; // mapping records, bitmap records without a device-independent bitmap, escapes
        }
    }
    // Drops whatever saves the picture left open and unselects its objects. It must run before
    // `table` goes out of scope, because the context would otherwise still hold pointers to
    // destroyed pens, brushes and fonts.
    dc.RestoreDC(saved);
}
